#pragma once

// The command line that every ifquill command reads the same way: PATHs,
// "--", -q, -v, -h, -V, and the command's own options.
#include <functional>
#include <string>
#include <vector>

#include "cli/file_system.h"

// One argument as given: the text (UTF-8 on Windows) for options and
// messages, the native string for names.
struct Argument {
  std::string text;
  Path::string_type native;
};

struct CommonOptions {
  std::vector<Path> paths;
  bool quiet = false;
  bool verbose = false;
  bool help = false;
  bool version = false;
};

// One of a command's own options.
struct OptionSpec {
  char letter;       // 0: a long name only
  const char *name;  // with its "--"
  bool takes_value;
};

// Takes one of the command's own options: `given` as typed (-o or --output),
// `value` null for a flag. Returns a usage error, or "".
using TakeOption = std::function<std::string(const OptionSpec &option, const std::string &given,
                                             const Argument *value)>;

// The arguments after the program's name. Flags may be bundled (-fq); a
// short option's value is the rest of its argument or the next one, a long
// option's follows '=' or comes next. Returns the usage error, or "".
std::string ParseArguments(const std::vector<Argument> &arguments,
                           const std::vector<OptionSpec> &own, const TakeOption &take,
                           CommonOptions &common);

// A command's options, given those it takes of its own and `take`, which is
// take(options, option, given, value) and returns a usage error, or "".
template <class Options>
struct ParsedCommandLineOf {
  Options options;
  std::string usage_error;  // empty when the arguments are sound
};

template <class Options, class Take>
ParsedCommandLineOf<Options> ParseCommand(const std::vector<Argument> &arguments,
                                          const std::vector<OptionSpec> &own, Take take) {
  ParsedCommandLineOf<Options> parsed;
  parsed.usage_error = ParseArguments(
      arguments, own,
      [&](const OptionSpec &option, const std::string &given, const Argument *value) {
        return take(parsed.options, option, given, value);
      },
      parsed.options);
  return parsed;
}

// A number of `text`'s decimal digits alone, from `low` to `high`.
bool ParseNumber(const std::string &text, long low, long high, long &value);
