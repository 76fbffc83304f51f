// DecodeLzss on any stream, with the output length taken from the input.
#include "decode/lzss.h"
#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size < 3) return 0;
  // Up to 1 MiB of output: longer and shorter than the streams supply.
  std::uint32_t output_length = data[0] | data[1] << 8 | (data[2] & 0x0F) << 16;
  ByteBuffer output;
  DecodeLzss(data + 3, static_cast<std::uint32_t>(size - 3), output, output_length);
  if (output.Size() != output_length && output.Size() != 0) __builtin_trap();
  return 0;
}
