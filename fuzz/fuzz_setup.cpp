#include "fuzz/fuzz_input.h"

// Pictures of up to 65535 × 65535 pixels ask for gigabytes; a smaller limit
// keeps each input fast while still reaching the failed-allocation paths.
extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  stand_in::SetAllocationLimit(std::size_t{16} << 20);
  return 0;
}
