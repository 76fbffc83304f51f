#pragma once

// What every ifquill command does the same way around its own work.
#include <optional>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/console.h"

constexpr int kUsageError = 2;

// A usage error (with a hint to --help), --help or --version, as every
// command answers them; the exit status when that is all there is to do.
std::optional<int> AnswerBeforeWork(const char *program, const std::string &usage_error,
                                    const CommonOptions &options, const char *help_text,
                                    const char *version_text, Console &console);

// Each command's own entry, given the arguments after the program's name
// (on Windows from UTF-16, so that any file name works). cli/command_main.cpp
// calls it.
int RunCommand(const std::vector<Argument> &arguments);
