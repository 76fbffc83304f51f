// Every decoder path the processor has against the bit-by-bit reference:
// the same bytes out, whatever the stream.
#include <cstring>
#include <vector>

#include "decode/lzss.h"
#include "decode/lzss_paths.h"
#include "fuzz/fuzz_input.h"
#include "tests/support/reference_lzss.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size < 2) return 0;
  // Up to 64 KiB of output, so the fast loop, the tail and a full output
  // are all reached at a high rate.
  std::uint32_t output_length = data[0] | data[1] << 8;
  const std::uint8_t *stream = data + 2;
  std::uint32_t stream_length = static_cast<std::uint32_t>(size - 2);
  std::vector<std::uint8_t> expected = DecodeLzssReference(stream, stream_length, output_length);
  for (LzssPath path : {LzssPath::kPlain, LzssPath::kSse2, LzssPath::kSsse3}) {
    if (!LzssPathSupported(path)) continue;
    ForceLzssPath(path);
    ByteBuffer output;
    DecodeLzss(stream, stream_length, output, output_length);
    if (output.Size() != output_length ||
        (output_length != 0 && std::memcmp(output.Data(), expected.data(), output_length) != 0)) {
      __builtin_trap();
    }
  }
  return 0;
}
