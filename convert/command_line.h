#pragma once

#include <optional>
#include <string>
#include <vector>

#include "convert/file_system.h"
#include "convert/shot_conversion.h"

// One argument as given: the text (UTF-8 on Windows) for options and
// messages, the native string for names.
struct Argument {
  std::string text;
  Path::string_type native;
};

struct Options {
  std::vector<Path> paths;
  std::optional<Path> output_folder;
  ImageFormat format = ImageFormat::kPng;
  int level = 6;
  std::optional<MaxSize> max_size;  // none: the picture's own size
  unsigned jobs = 0;  // 0: one per processor
  bool force = false;
  bool quiet = false;
  bool verbose = false;
  bool help = false;
  bool version = false;
};

struct ParsedCommandLine {
  Options options;
  std::string usage_error;  // empty when the arguments are sound
};

// The arguments after the program's name.
ParsedCommandLine ParseCommandLine(const std::vector<Argument> &arguments);

extern const char kHelpText[];
extern const char kVersionText[];
