#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "texts/score_list.h"

enum class ListFormat { kTable, kCsv, kJson };

struct InfoOptions : CommonOptions {
  ListFormat format = ListFormat::kTable;
  std::optional<SortOrder> sort;  // none: by name, or by spell with --best
  bool best = false;
};

using ParsedInfoCommandLine = ParsedCommandLineOf<InfoOptions>;

// The arguments after the program's name.
ParsedInfoCommandLine ParseInfoCommandLine(const std::vector<Argument> &arguments);

extern const char kInfoHelpText[];
extern const char kInfoVersionText[];
