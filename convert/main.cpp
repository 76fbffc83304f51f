// ifquill-convert: best shots to PNG (or BMP) files, many at a time.
#include "cli/command.h"
#include "convert/command_line.h"
#include "convert/converter.h"

constexpr int kAllConverted = 0;
constexpr int kSomeFailed = 1;

int RunCommand(const std::vector<Argument> &arguments) {
  Console console;
  ParsedCommandLine command_line = ParseCommandLine(arguments);
  const Options &options = command_line.options;
  if (auto status = AnswerBeforeWork("ifquill-convert", command_line.usage_error, options,
                                     kHelpText, kVersionText, console)) {
    return *status;
  }
  // Files dropped onto the program in Explorer get a window that closes at
  // the end; a failure must stay on screen until it has been read.
  bool own_window = HasOwnConsoleWindow();
  RunCounts counts = RunConversions(options, console);
  if (counts.failed != 0 && own_window) WaitForKey(console);
  return counts.failed == 0 ? kAllConverted : kSomeFailed;
}
