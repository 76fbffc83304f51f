// ifquill-info: a folder of best shots as a score book.
#include "cli/command.h"
#include "info/command_line.h"
#include "info/listing.h"

// A status from AnswerBeforeWork ends the run before any path is searched. Otherwise the exit
// status is 1 when ListShots met a failure; skipped files leave it 0.
int RunCommand(const std::vector<Argument> &arguments) {
  Console console;
  ParsedInfoCommandLine command_line = ParseInfoCommandLine(arguments);
  const InfoOptions &options = command_line.options;
  if (auto status = AnswerBeforeWork("ifquill-info", command_line.usage_error, options,
                                     kInfoHelpText, kInfoVersionText, console)) {
    return *status;
  }
  return ListShots(options, console) ? 0 : 1;
}
