// ifquill-convert: best shots to PNG (or BMP) files, many at a time.
#include <cstdio>
#include <vector>

#include "convert/command_line.h"
#include "convert/console.h"
#include "convert/converter.h"

namespace {

constexpr int kAllConverted = 0;
constexpr int kSomeFailed = 1;
constexpr int kUsageError = 2;

std::string WithoutLastBreak(std::string text) {
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

int Run(const std::vector<Argument> &arguments) {
  Console console;
  ParsedCommandLine command_line = ParseCommandLine(arguments);
  if (!command_line.usage_error.empty()) {
    console.Error("ifquill-convert: " + command_line.usage_error +
                  " (ifquill-convert --help lists the options)");
    return kUsageError;
  }
  const Options &options = command_line.options;
  if (options.help) {
    console.Out(WithoutLastBreak(kHelpText));
    return kAllConverted;
  }
  if (options.version) {
    console.Out(WithoutLastBreak(kVersionText));
    return kAllConverted;
  }
  // Files dropped onto the program in Explorer get a window that closes at
  // the end; a failure must stay on screen until it has been read.
  bool own_window = HasOwnConsoleWindow();
  RunCounts counts = RunConversions(options, console);
  if (counts.failed != 0 && own_window) WaitForKey(console);
  return counts.failed == 0 ? kAllConverted : kSomeFailed;
}

}  // namespace

#ifdef _WIN32
#include <windows.h>

// UTF-16 arguments, so that any file name works.
int wmain(int argc, wchar_t **argv) {
  std::vector<Argument> arguments;
  for (int i = 1; i < argc; ++i) {
    Argument argument;
    argument.native = argv[i];
    argument.text = DisplayName(Path(argument.native));
    arguments.push_back(std::move(argument));
  }
  return Run(arguments);
}
#else
int main(int argc, char **argv) {
  std::vector<Argument> arguments;
  for (int i = 1; i < argc; ++i) arguments.push_back({argv[i], argv[i]});
  return Run(arguments);
}
#endif
