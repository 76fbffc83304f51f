/*
 * Turns a command's arguments into paths, common flags and calls to the command's own option
 * handler. ParseArguments runs a short-lived Parser whose loop sorts each argument into a path, a
 * long option or a bundle of short ones. The handlers share the current index, since a value may
 * use up the next argument, and one error string, which ends the loop as soon as it is set. Checks
 * that concern the whole line come after the loop.
 */
#include "cli/command_line.h"

#include <cstdlib>

// Signs and spaces are refused, so negative numbers can't be given. Nine digits reach at most
// 999,999,999, which fits a 32-bit long, so strtol can't overflow. The value is written even when
// the range test then fails, so callers must look at the result first.
bool ParseNumber(const std::string &text, long low, long high, long &value) {
  if (text.empty() || text.size() > 9) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  value = std::strtol(text.c_str(), nullptr, 10);
  return value >= low && value <= high;
}

namespace {

class Parser {
 public:
  Parser(const std::vector<Argument> &arguments, const std::vector<OptionSpec> &own,
         const TakeOption &take, CommonOptions &common)
      : arguments_(arguments), own_(own), take_(take), common_(common) {}

  std::string Run() {
    bool options_end = false;
    for (index_ = 0; index_ < arguments_.size() && error_.empty(); ++index_) {
      const Argument &argument = arguments_[index_];
      const std::string &text = argument.text;
      // A lone "-" and an empty argument are too short to be options and land here. After "--"
      // everything does, so "-x" becomes a path, though "-" is still refused.
      if (options_end || text.size() < 2 || text[0] != '-') {
        if (text == "-") {
          error_ = "reading from standard input is not supported";
        } else {
          common_.paths.emplace_back(argument.native);
        }
      } else if (text == "--") {
        options_end = true;
      } else if (text.compare(0, 2, "--") == 0) {
        LongOption(argument);
      } else {
        ShortOptions(argument);
      }
    }
    // Help and version need no path, so asking for either lifts this requirement.
    if (error_.empty() && !common_.help && !common_.version && common_.paths.empty()) {
      error_ = "no PATH given";
    }
    if (error_.empty() && common_.quiet && common_.verbose) {
      error_ = "--quiet and --verbose exclude each other";
    }
    return error_;
  }

 private:
  const OptionSpec *Own(const std::string &name) const {
    for (const OptionSpec &option : own_) {
      if (name == option.name) return &option;
    }
    return nullptr;
  }

  const OptionSpec *Own(char letter) const {
    for (const OptionSpec &option : own_) {
      if (option.letter != 0 && letter == option.letter) return &option;
    }
    return nullptr;
  }

  // The value of an option: from `value_at` in its argument, or the next one.
  bool Value(const Argument &argument, std::size_t value_at, const std::string &name,
             Argument &value) {
    // One offset cuts both strings, though on Windows they differ in encoding. This works because
    // only the option's ASCII name and perhaps '=' come before the value.
    if (value_at < argument.text.size()) {
      value.text = argument.text.substr(value_at);
      value.native = argument.native.substr(value_at);
      return true;
    }
    if (index_ + 1 >= arguments_.size()) {
      error_ = "option " + name + " needs a value";
      return false;
    }
    // Moving the index on keeps Run from reading the value again as a path or an option. The value
    // may itself begin with '-'.
    value = arguments_[++index_];
    return true;
  }

  void LongOption(const Argument &argument) {
    const std::string &text = argument.text;
    std::size_t equals = text.find('=');
    std::string name = text.substr(0, equals);
    const OptionSpec *own = Own(name);
    if (own != nullptr && own->takes_value) {
      Argument value;
      // Without '=', the offset is the end of the text, which sends Value to the next argument.
      // "--output=" would give the same offset, so it is refused first and does not swallow the
      // argument after it.
      std::size_t value_at = equals == std::string::npos ? text.size() : equals + 1;
      if (equals != std::string::npos && value_at == text.size()) {
        error_ = "option " + name + " needs a value";
      } else if (Value(argument, value_at, name, value)) {
        error_ = take_(*own, name, &value);
      }
      return;
    }
    if (equals != std::string::npos) {
      error_ = "option " + name + " takes no value";
    } else if (own != nullptr) {
      error_ = take_(*own, name, nullptr);
    } else if (name == "--quiet") {
      common_.quiet = true;
    } else if (name == "--verbose") {
      common_.verbose = true;
    } else if (name == "--help") {
      common_.help = true;
    } else if (name == "--version") {
      common_.version = true;
    } else {
      error_ = "unknown option " + name;
    }
  }

  void ShortOptions(const Argument &argument) {
    const std::string &text = argument.text;
    for (std::size_t at = 1; at < text.size() && error_.empty(); ++at) {
      char letter = text[at];
      std::string name = std::string("-") + letter;
      const OptionSpec *own = Own(letter);
      // An option with a value ends the bundle. If o takes one, "-qofile" sets quiet and then
      // passes "file" to o, while "-qo" takes the next argument.
      if (own != nullptr && own->takes_value) {
        Argument value;
        if (Value(argument, at + 1, name, value)) error_ = take_(*own, name, &value);
        return;
      }
      switch (letter) {
        case 'q': common_.quiet = true; break;
        case 'v': common_.verbose = true; break;
        case 'h': common_.help = true; break;
        case 'V': common_.version = true; break;
        default:
          // An own flag is reached only after the common letters, so q, v, h and V keep their
          // common meaning unless an own option with that letter takes a value. Long names work
          // the other way round, with own options looked up first.
          error_ = own != nullptr ? take_(*own, name, nullptr) : "unknown option " + name;
      }
    }
  }

  const std::vector<Argument> &arguments_;
  const std::vector<OptionSpec> &own_;
  const TakeOption &take_;
  CommonOptions &common_;
  std::size_t index_ = 0;
  std::string error_;
};

}  // namespace

std::string ParseArguments(const std::vector<Argument> &arguments,
                           const std::vector<OptionSpec> &own, const TakeOption &take,
                           CommonOptions &common) {
  return Parser(arguments, own, take, common).Run();
}
