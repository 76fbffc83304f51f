#pragma once

#include "cli/console.h"
#include "info/command_line.h"

// Lists what the options name on stdout and reports skipped and unreadable
// files on stderr; false when any file could not be read.
bool ListShots(const InfoOptions &options, Console &console);
