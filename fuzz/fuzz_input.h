#pragma once

// Shared by the fuzz targets of the plug-in's exports.
#include "fuzz/fuzz_target.h"
#include "plugin/platform.h"

// The host's call that frees what the plug-in handed over.
inline void FreeHanded(void *a, void *b = nullptr) {
  LocalFree(a);
  LocalFree(b);
}
