#pragma once

// What the user sees: lines on stdout and stderr, and on a terminal a
// progress line that updates in place. Text is UTF-8; a Windows console gets
// it as UTF-16, so that every name shows as it is.
#include <cstddef>
#include <string>

class Console {
 public:
  Console();

  void Out(const std::string &line);    // stdout, then a line break
  void Error(const std::string &line);  // stderr, then a line break
  void OutAsIs(const std::string &text);  // stdout, with no line break added
  // The columns of the terminal that stdout is, or 0 when it is none.
  std::size_t OutputColumns() const;
  // Shown only when stderr is a terminal; replaced by the next one, and
  // cleared before any other line.
  void Progress(const std::string &text);
  void ClearProgress();
  bool ErrorIsTerminal() const { return error_is_terminal_; }

 private:
  bool error_is_terminal_ = false;
  std::size_t progress_length_ = 0;
};

// True when this program has a console window of its own, as when files are
// dropped onto it in Explorer: the window closes as soon as it ends.
bool HasOwnConsoleWindow();

// Asks for a key and waits for it.
void WaitForKey(Console &console);
