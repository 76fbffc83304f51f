/*
 * Turns the arguments of ifquill-info into InfoOptions and holds the program's help and version
 * texts. ParseInfoCommandLine hands ParseCommand a table of the options that are this program's
 * own, together with Take, which stores one such option in the InfoOptions. Take returns an empty
 * string when it accepts the option and the message to show otherwise.
 */
#include "info/command_line.h"

const char kInfoHelpText[] =
    "Usage: ifquill-info [OPTION]... PATH...\n"
    "Lists best shots: each one's file, kind, size, score, slow rate and spell name.\n"
    "Each PATH is a best-shot file or a folder, which is searched through; files\n"
    "are told by their content (their first 104 bytes), whatever their names.\n"
    "\n"
    "      --csv         write CSV (UTF-8 with a byte-order mark, CRLF line ends)\n"
    "      --json        write one JSON array\n"
    "      --sort KEY    name (the default), score (highest first), slow (lowest\n"
    "                    first) or spell (by name, then highest score)\n"
    "      --best        one row a spell name: the file of its highest score, and\n"
    "                    its shots (sorted by spell unless --sort is given)\n"
    "  -q, --quiet       report only failures\n"
    "  -v, --verbose     also report each skipped file\n"
    "  -h, --help        show this help and exit\n"
    "  -V, --version     show the version and exit\n"
    "\n"
    "Exit status: 0 when every file was read, 1 when any could not be,\n"
    "2 on a usage error.\n";

const char kInfoVersionText[] = "ifquill-info " IFQUILL_VERSION "\n";

namespace {

// The last field marks an option that takes a value; Take reads `value` for --sort alone.
const std::vector<OptionSpec> kOptions = {
    {0, "--csv", false}, {0, "--json", false}, {0, "--sort", true}, {0, "--best", false}};

// Take's message and the help text spell these words out too, so a new key belongs in all three.
const std::pair<const char *, SortOrder> kSortKeys[] = {{"name", SortOrder::kName},
                                                        {"score", SortOrder::kScore},
                                                        {"slow", SortOrder::kSlow},
                                                        {"spell", SortOrder::kSpell}};

std::string Take(InfoOptions &options, const OptionSpec &option, const std::string &,
                 const Argument *value) {
  std::string name = option.name;
  if (name == "--best") {
    options.best = true;
  } else if (name == "--sort") {
    for (const auto &[key, order] : kSortKeys) {
      if (value->text == key) {
        options.sort = order;
        return "";
      }
    }
    return "--sort takes name, score, slow or spell, not '" + value->text + "'";
  } else {
    // Whatever is neither --best nor --sort lands here, so a new entry in kOptions needs its own
    // branch, or it would count as --json.
    ListFormat format = name == "--csv" ? ListFormat::kCsv : ListFormat::kJson;
    // kTable means that no format was chosen yet: --csv twice passes, while --csv with --json is
    // refused in either order.
    if (options.format != ListFormat::kTable && options.format != format) {
      return "--csv and --json exclude each other";
    }
    options.format = format;
  }
  return "";
}

}  // namespace

ParsedInfoCommandLine ParseInfoCommandLine(const std::vector<Argument> &arguments) {
  return ParseCommand<InfoOptions>(arguments, kOptions, Take);
}
