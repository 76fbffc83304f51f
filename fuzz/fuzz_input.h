#pragma once

// Shared by the fuzz targets: each target defines LLVMFuzzerTestOneInput,
// which libFuzzer drives, and which the replay driver runs on kept inputs.
#include <cstddef>
#include <cstdint>

#include "plugin/platform.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size);

// The host's call that frees what the plug-in handed over.
inline void FreeHanded(void *a, void *b = nullptr) {
  LocalFree(a);
  LocalFree(b);
}
