/*
 * Holds the help and version texts and turns the arguments into Options. ParseCommand gets the
 * table of options and the callback Take, which stores one option's value or returns the message
 * for a usage error. An option added to the table needs a branch in Take as well.
 */
#include "convert/command_line.h"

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
    "  -j, --jobs N      convert N files at a time (default: one per processor)\n"
    "  -q, --quiet       report only failures and damaged shots\n"
    "  -v, --verbose     also report skipped files and each picture's size\n"
    "  -h, --help        show this help and exit\n"
    "  -V, --version     show the version and exit\n"
    "\n"
    "Exit status: 0 when every best shot converted, 1 when any failed,\n"
    "2 on a usage error.\n";

// Adjacent literals are joined, so IFQUILL_VERSION has to be a string literal itself.
const char kVersionText[] = "ifquill-convert " IFQUILL_VERSION "\n";

namespace {

// A 0 stands for no short letter; true marks an option that takes a value.
const std::vector<OptionSpec> kOptions = {
    {'o', "--output", true}, {0, "--level", true}, {'j', "--jobs", true},
    {'f', "--force", false}, {0, "--bmp", false},
};

// An empty result means the option was accepted. `value` is dereferenced unchecked for --output,
// --level and --jobs, so it must not be null for them.
std::string Take(Options &options, const OptionSpec &option, const std::string &given,
                 const Argument *value) {
  std::string name = option.name;
  long number = 0;
  if (name == "--force") {
    options.force = true;
  } else if (name == "--bmp") {
    options.format = ImageFormat::kBmp;
  } else if (name == "--output") {
    options.output_folder = Path(value->native);
    if (value->native.empty()) return "option " + given + " needs a folder";
  } else if (name == "--level") {
    if (!ParseNumber(value->text, 0, 9, number))
      return "--level takes 0 to 9, not '" + value->text + "'";
    options.level = static_cast<int>(number);
  } else {
    // --jobs is the one name left here. 0 is outside the range because Options uses it for one job
    // per processor.
    if (!ParseNumber(value->text, 1, 4096, number)) {
      return given + " takes a number of jobs from 1 to 4096, not '" + value->text + "'";
    }
    options.jobs = static_cast<unsigned>(number);
  }
  return "";
}

}  // namespace

ParsedCommandLine ParseCommandLine(const std::vector<Argument> &arguments) {
  return ParseCommand<Options>(arguments, kOptions, Take);
}
