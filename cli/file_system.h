#pragma once

// The commands' few dealings with files, for POSIX systems and for Windows,
// where names are UTF-16 and any name works.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "texts/readable_name.h"

using Path = std::filesystem::path;

// The name in UTF-8 on Windows; elsewhere the name's own bytes.
std::string DisplayName(const Path &path);
// The name for text meant for people.
inline std::string MessageName(const Path &path) { return ReadableName(DisplayName(path)); }

enum class ReadOutcome { kRead, kNotRegularFile, kFailed };

// Reads the file's first `limit` bytes, or all of it when it is shorter.
// Opening never blocks, even on a FIFO, which is no regular file.
// On kFailed, `error` says why.
ReadOutcome ReadFileBytes(const Path &path, std::uint64_t limit, std::vector<std::uint8_t> &bytes,
                          std::string &error);

enum class WriteOutcome { kWritten, kTargetExists, kFailed };

// Writes `bytes` to `target` without ever leaving a partial file there: they
// go to a temporary file beside it, which is then renamed. Without
// `replace`, an existing target is kept, and the check is part of the rename
// itself, so a file that appears meanwhile is never overwritten either.
// On kFailed, `error` says why and no temporary file is left.
WriteOutcome WriteFileSafely(const Path &target, const std::vector<std::uint8_t> &bytes,
                             bool replace, std::string &error);

// Equal for two names of the same file, as far as the names tell: absolute
// and normalised, and on Windows without regard to letter case.
Path::string_type CollisionKey(const Path &path);
