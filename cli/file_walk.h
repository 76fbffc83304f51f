#pragma once

// The files that a command's PATHs name, in the one order that every
// command reports them in.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cli/file_system.h"

struct FoundFile {
  Path path;            // the PATH itself, or PATH/below_root/name
  Path root;            // the PATH it was found by
  Path below_root;      // the folders between the PATH and the file
  std::string problem;  // not empty: `path` is a folder that could not be read
};

// The PATHs as given, a folder searched through: its entries by name, and a
// folder's contents where its name falls. Links to folders are not followed,
// as they could lead in a circle; a file named twice comes once.
std::vector<FoundFile> FindFiles(const std::vector<Path> &paths);

// The file's first `length` bytes, or all of it when it is shorter. Unless
// it is kRead, `note` says why, as a command reports it.
ReadOutcome ReadFileStart(const Path &path, std::size_t length, std::vector<std::uint8_t> &bytes,
                          std::string &note);

// The threads for `jobs` at a time; 0 asks for one per processor.
unsigned WorkerThreads(unsigned jobs);
