#pragma once

// What every fuzz target defines: libFuzzer drives it, and the replay driver
// runs it on kept inputs.
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size);
