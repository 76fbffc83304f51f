/*
 * Declares the converter's settings with their defaults, the parser that fills them and the two
 * texts printed instead of working.
 */
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "convert/shot_conversion.h"

struct Options : CommonOptions {
  // Unset puts each picture next to its shot.
  std::optional<Path> output_folder;
  ImageFormat format = ImageFormat::kPng;
  int level = 6;
  unsigned jobs = 0;  // 0: one per processor
  bool force = false;
};

using ParsedCommandLine = ParsedCommandLineOf<Options>;

// The arguments after the program's name.
ParsedCommandLine ParseCommandLine(const std::vector<Argument> &arguments);

extern const char kHelpText[];
extern const char kVersionText[];
