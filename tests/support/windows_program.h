#pragma once

// A Windows program of ours, started as a user would start it, and the
// files it reads and writes, by their UTF-16 names.
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

// Its exit status, and what it wrote to stdout and stderr, through one pipe.
struct FinishedProgram {
  DWORD status = 0xFFFFFFFF;
  std::string output;
};

// `command_line` as Explorer or a shell passes it, the program's name first.
FinishedProgram RunProgram(const std::wstring &command_line);

std::wstring Quoted(const std::wstring &path);

// A folder for tests below the temporary folder, made if it is missing.
std::wstring TemporaryTestFolder(const std::wstring &name);

bool WriteWholeFile(const std::wstring &path, const std::vector<std::uint8_t> &bytes);
