#pragma once

#include "convert/command_line.h"
#include "cli/console.h"

struct RunCounts {
  std::size_t converted = 0;
  std::size_t skipped = 0;  // not best shots
  std::size_t failed = 0;
};

// Converts everything the options name, reporting each file on `console`.
RunCounts RunConversions(const Options &options, Console &console);
