/*
 * Answers a command line that needs no real work: the first match prints its text and gives an
 * exit status.
 */
#include "cli/command.h"

#include "texts/readable_name.h"

namespace {

// Console::Out adds its own line break, so one is dropped here; "a\n\n" still keeps one.
std::string WithoutLastBreak(std::string text) {
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

}  // namespace

std::optional<int> AnswerBeforeWork(const char *program, const std::string &usage_error,
                                    const CommonOptions &options, const char *help_text,
                                    const char *version_text, Console &console) {
  if (!usage_error.empty()) {
    // The error may quote an argument, which may hold anything.
    console.Error(std::string(program) + ": " + ReadableName(usage_error) + " (" + program +
                  " --help lists the options)");
    return kUsageError;
  }
  // Tested before the version, so -h with -V prints only the help.
  if (options.help) {
    console.Out(WithoutLastBreak(help_text));
    return 0;
  }
  if (options.version) {
    console.Out(WithoutLastBreak(version_text));
    return 0;
  }
  return std::nullopt;
}
