/*
 * Writes a command's lines to standard output and error, with a progress line on the error stream
 * that is wiped before other text appears. Two platform sections supply the same helpers, and the
 * Console methods at the end are built on them. The length of the progress text last shown is the
 * state that ties these methods together: Progress sets it, and the other writers clear it through
 * ClearProgress.
 */
#include "cli/console.h"

#include <cstdio>

#ifdef _WIN32
#include <windows.h>

namespace {

enum Stream { kOut, kError };

HANDLE StreamHandle(Stream stream) {
  return GetStdHandle(stream == kOut ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
}

bool IsConsole(HANDLE handle) {
  DWORD mode;
  // The call succeeds only for a console handle, so a redirected stream fails it. The mode itself
  // is not used.
  return GetConsoleMode(handle, &mode) != 0;
}

void Write(Stream stream, const std::string &text) {
  HANDLE handle = StreamHandle(stream);
  if (IsConsole(handle)) {
    // The first call only measures the UTF-16 length and the second fills a string of that size.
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

// Zero means that the output is not a terminal.
std::size_t TerminalColumns() {
  CONSOLE_SCREEN_BUFFER_INFO screen;
  if (!GetConsoleScreenBufferInfo(StreamHandle(kOut), &screen)) return 0;
  return static_cast<std::size_t>(screen.srWindow.Right - screen.srWindow.Left + 1);
}

}  // namespace

bool HasOwnConsoleWindow() {
  // A console shared with a shell lists the shell too.
  DWORD processes[2];
  // Two slots are enough to tell one process from several, since the call returns the full count
  // even when the list does not fit.
  return GetConsoleProcessList(processes, 2) == 1 && IsConsole(GetStdHandle(STD_INPUT_HANDLE));
}

void WaitForKey(Console &console) {
  console.Out("Press any key to close this window.");
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  // Keys typed while the command was working would otherwise close the window at once.
  FlushConsoleInputBuffer(input);
  INPUT_RECORD record;
  DWORD read;
  while (ReadConsoleInputW(input, &record, 1, &read) && read == 1) {
    // Key releases, mouse events and resizes are read and passed over.
    if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown) return;
  }
}

#else
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>

namespace {

enum Stream { kOut, kError };

void Write(Stream stream, const std::string &text) {
  std::FILE *file = stream == kOut ? stdout : stderr;
  std::fwrite(text.data(), 1, text.size(), file);
  // Progress text has no newline, so buffered output might not show until later.
  std::fflush(file);
}

bool StreamIsTerminal(Stream stream) { return ::isatty(stream == kOut ? 1 : 2) != 0; }

std::size_t TerminalColumns() {
  if (!StreamIsTerminal(kOut)) return 0;
  winsize size{};
  if (::ioctl(1, TIOCGWINSZ, &size) == 0 && size.ws_col != 0) return size.ws_col;
  // If the terminal reports no width, a positive COLUMNS is used, then 80.
  const char *columns = std::getenv("COLUMNS");
  return columns != nullptr && std::atoi(columns) > 0 ? std::atoi(columns) : 80;
}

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

void Console::OutAsIs(const std::string &text) {
  ClearProgress();
  Write(kOut, text);
}

std::size_t Console::OutputColumns() const { return TerminalColumns(); }

void Console::Progress(const std::string &text) {
  if (!error_is_terminal_) return;
  // Spaces, not a terminal control sequence: every console understands them.
  std::string line = "\r" + text;
  // The new text must cover the old: 5 bytes after 8 get 3 spaces.
  if (text.size() < progress_length_) line += std::string(progress_length_ - text.size(), ' ');
  Write(kError, line);
  progress_length_ = text.size();
}

void Console::ClearProgress() {
  if (progress_length_ == 0) return;
  // The second return leaves the cursor at the line's start, where the next message begins.
  Write(kError, "\r" + std::string(progress_length_, ' ') + "\r");
  progress_length_ = 0;
}
