#include "convert/command_line.h"

#include <cstdlib>

const char kHelpText[] =
    "Usage: ifquill-convert [OPTION]... PATH...\n"
    "Converts best-shot pictures to PNG, keeping the score, slow rate and spell name.\n"
    "Each PATH is a best-shot file or a folder, which is searched through; files\n"
    "are told by their content, whatever their names.\n"
    "\n"
    "  -o, --output DIR  write under DIR, keeping the folder structure below each\n"
    "                    PATH (default: next to each shot)\n"
    "  -f, --force       overwrite existing files\n"
    "      --bmp         write 24-bit BMP files instead of PNG (no text)\n"
    "      --level N     zlib compression level, 0 to 9 (default 6)\n"
    "  -s, --max-size WxH\n"
    "                    shrink each picture to fit in W x H pixels, keeping its\n"
    "                    shape; a picture that fits keeps its own size\n"
    "  -j, --jobs N      convert N files at a time (default: one per processor)\n"
    "  -q, --quiet       report only failures and damaged shots\n"
    "  -v, --verbose     also report skipped files and each picture's size\n"
    "  -h, --help        show this help and exit\n"
    "  -V, --version     show the version and exit\n"
    "\n"
    "Exit status: 0 when every best shot converted, 1 when any failed,\n"
    "2 on a usage error.\n";

const char kVersionText[] = "ifquill-convert " IFQUILL_VERSION "\n";

namespace {

bool ParseNumber(const std::string &text, long low, long high, long &value) {
  if (text.empty() || text.size() > 9) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  value = std::strtol(text.c_str(), nullptr, 10);
  return value >= low && value <= high;
}

// "WIDTHxHEIGHT", each 1 to 65535.
bool ParseMaxSize(const std::string &text, MaxSize &size) {
  std::size_t x = text.find('x');
  long width = 0, height = 0;
  if (x == std::string::npos || !ParseNumber(text.substr(0, x), 1, 65535, width) ||
      !ParseNumber(text.substr(x + 1), 1, 65535, height)) {
    return false;
  }
  size = {static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)};
  return true;
}

class Parser {
 public:
  explicit Parser(const std::vector<Argument> &arguments) : arguments_(arguments) {}

  ParsedCommandLine Run() {
    bool options_end = false;
    for (index_ = 0; index_ < arguments_.size() && error_.empty(); ++index_) {
      const Argument &argument = arguments_[index_];
      const std::string &text = argument.text;
      if (options_end || text.size() < 2 || text[0] != '-') {
        if (text == "-") {
          error_ = "reading from standard input is not supported";
        } else {
          parsed_.options.paths.emplace_back(argument.native);
        }
      } else if (text == "--") {
        options_end = true;
      } else if (text.compare(0, 2, "--") == 0) {
        LongOption(argument);
      } else {
        ShortOptions(argument);
      }
    }
    if (error_.empty() && !parsed_.options.help && !parsed_.options.version &&
        parsed_.options.paths.empty()) {
      error_ = "no PATH given";
    }
    if (error_.empty() && parsed_.options.quiet && parsed_.options.verbose) {
      error_ = "--quiet and --verbose exclude each other";
    }
    parsed_.usage_error = error_;
    return parsed_;
  }

 private:
  // The value of an option: after '=' or in the next argument.
  bool Value(const Argument &argument, std::size_t value_at, const std::string &name,
             Argument &value) {
    if (value_at < argument.text.size()) {
      value.text = argument.text.substr(value_at);
      value.native = argument.native.substr(value_at);
      return true;
    }
    if (index_ + 1 >= arguments_.size()) {
      error_ = "option " + name + " needs a value";
      return false;
    }
    value = arguments_[++index_];
    return true;
  }

  void TakeValue(const std::string &name, const Argument &value) {
    Options &options = parsed_.options;
    long number = 0;
    if (name == "-o" || name == "--output") {
      if (value.native.empty()) error_ = "option " + name + " needs a folder";
      options.output_folder = Path(value.native);
    } else if (name == "--level") {
      if (!ParseNumber(value.text, 0, 9, number))
        error_ = "--level takes 0 to 9, not '" + value.text + "'";
      options.level = static_cast<int>(number);
    } else if (name == "-s" || name == "--max-size") {
      MaxSize size{};
      if (!ParseMaxSize(value.text, size)) {
        error_ = name + " takes WIDTHxHEIGHT, each 1 to 65535, such as 256x256, not '" +
                 value.text + "'";
      }
      options.max_size = size;
    } else {
      if (!ParseNumber(value.text, 1, 4096, number)) {
        error_ = name + " takes a number of jobs from 1 to 4096, not '" + value.text + "'";
      }
      options.jobs = static_cast<unsigned>(number);
    }
  }

  void LongOption(const Argument &argument) {
    const std::string &text = argument.text;
    std::size_t equals = text.find('=');
    std::string name = text.substr(0, equals);
    Options &options = parsed_.options;
    if (name == "--output" || name == "--level" || name == "--jobs" || name == "--max-size") {
      Argument value;
      std::size_t value_at = equals == std::string::npos ? text.size() : equals + 1;
      if (equals != std::string::npos && value_at == text.size()) {
        error_ = "option " + name + " needs a value";
      } else if (Value(argument, value_at, name, value)) {
        TakeValue(name, value);
      }
      return;
    }
    if (equals != std::string::npos) {
      error_ = "option " + name + " takes no value";
    } else if (name == "--force") {
      options.force = true;
    } else if (name == "--bmp") {
      options.format = ImageFormat::kBmp;
    } else if (name == "--quiet") {
      options.quiet = true;
    } else if (name == "--verbose") {
      options.verbose = true;
    } else if (name == "--help") {
      options.help = true;
    } else if (name == "--version") {
      options.version = true;
    } else {
      error_ = "unknown option " + name;
    }
  }

  // Flags may be bundled (-fq); -o, -j and -s take the rest or the next
  // argument.
  void ShortOptions(const Argument &argument) {
    const std::string &text = argument.text;
    Options &options = parsed_.options;
    for (std::size_t at = 1; at < text.size() && error_.empty(); ++at) {
      char flag = text[at];
      if (flag == 'o' || flag == 'j' || flag == 's') {
        std::string name = std::string("-") + flag;
        Argument value;
        if (Value(argument, at + 1, name, value)) TakeValue(name, value);
        return;
      }
      switch (flag) {
        case 'f': options.force = true; break;
        case 'q': options.quiet = true; break;
        case 'v': options.verbose = true; break;
        case 'h': options.help = true; break;
        case 'V': options.version = true; break;
        default: error_ = std::string("unknown option -") + flag;
      }
    }
  }

  const std::vector<Argument> &arguments_;
  std::size_t index_ = 0;
  ParsedCommandLine parsed_;
  std::string error_;
};

}  // namespace

ParsedCommandLine ParseCommandLine(const std::vector<Argument> &arguments) {
  return Parser(arguments).Run();
}
