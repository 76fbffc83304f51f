/*
 * Writes whole lines to standard output and error, and keeps one rewritable progress line on
 * standard error. Each platform branch supplies the same helpers, and the Console methods at the
 * end are built on them. They share progress_length_: Out and Error first blank the progress text,
 * so a line never lands on its remains. Nothing here locks, so threads must take turns.
 */
#include "convert/console.h"

#include <cstdio>

#ifdef _WIN32
#include <windows.h>

namespace {

enum Stream { kOut, kError };

HANDLE StreamHandle(Stream stream) {
  return GetStdHandle(stream == kOut ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
}

// GetConsoleMode fails on pipes and files, which tells them from a console.
bool IsConsole(HANDLE handle) {
  DWORD mode;
  return GetConsoleMode(handle, &mode) != 0;
}

void Write(Stream stream, const std::string &text) {
  HANDLE handle = StreamHandle(stream);
  if (IsConsole(handle)) {
    // The first call only measures: UTF-8 bytes and UTF-16 units differ in number, as with é, two
    // bytes but one unit.
    int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                     nullptr, 0);
    std::wstring wide(length, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &wide[0], length);
    DWORD written;
    WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
  } else {
    // Pipes and files get UTF-8, whatever the console's code page.
    DWORD written;
    WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  }
}

bool StreamIsTerminal(Stream stream) { return IsConsole(StreamHandle(stream)); }

}  // namespace

bool HasOwnConsoleWindow() {
  // A console shared with a shell lists the shell too.
  DWORD processes[2];
  // The call returns the full count even when the array is too small, so 1 means this process
  // alone. Input must be a console too, since WaitForKey reads from it.
  return GetConsoleProcessList(processes, 2) == 1 && IsConsole(GetStdHandle(STD_INPUT_HANDLE));
}

void WaitForKey(Console &console) {
  console.Out("Press any key to close this window.");
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  // Keys pressed during the run would otherwise end the wait at once.
  FlushConsoleInputBuffer(input);
  INPUT_RECORD record;
  DWORD read;
  while (ReadConsoleInputW(input, &record, 1, &read) && read == 1) {
    // Key releases, mouse moves and focus changes arrive as records too.
    if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown) return;
  }
}

#else
#include <unistd.h>

namespace {

enum Stream { kOut, kError };

void Write(Stream stream, const std::string &text) {
  std::FILE *file = stream == kOut ? stdout : stderr;
  std::fwrite(text.data(), 1, text.size(), file);
  std::fflush(file);
}

bool StreamIsTerminal(Stream stream) { return ::isatty(stream == kOut ? 1 : 2) != 0; }

}  // namespace

bool HasOwnConsoleWindow() { return false; }
void WaitForKey(Console &) {}

#endif

Console::Console() : error_is_terminal_(StreamIsTerminal(kError)) {}

void Console::Out(const std::string &line) {
  ClearProgress();
  Write(kOut, line + "\n");
}

void Console::Error(const std::string &line) {
  ClearProgress();
  Write(kError, line + "\n");
}

void Console::Progress(const std::string &text) {
  if (!error_is_terminal_) return;
  // Spaces, not a terminal control sequence: every console understands them.
  std::string line = "\r" + text;
  // Going from 20 characters to 18 adds two spaces, which cover the old tail.
  if (text.size() < progress_length_) line += std::string(progress_length_ - text.size(), ' ');
  Write(kError, line);
  progress_length_ = text.size();
}

void Console::ClearProgress() {
  // Progress leaves the length at 0 when standard error is no terminal, so redirected output gets
  // no blanks.
  if (progress_length_ == 0) return;
  Write(kError, "\r" + std::string(progress_length_, ' ') + "\r");
  progress_length_ = 0;
}
