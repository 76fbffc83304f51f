// IsSupported on the first bytes of a file, in a block as large as a
// viewer's (2048 bytes, zero-padded).
#include <cstring>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "plugin/exports.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  std::vector<std::uint8_t> block(2048, 0);
  std::memcpy(block.data(), data, size < block.size() ? size : block.size());
  int kind = IsSupported("fuzz.dat", reinterpret_cast<DWORD_PTR>(block.data()));
  if (kind < 0 || kind > 2) __builtin_trap();
  return 0;
}
