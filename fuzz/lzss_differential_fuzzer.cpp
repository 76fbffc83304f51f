// Every decoder path the processor has against the bit-by-bit reference:
// the same bytes out, whatever the stream, from DecodeLzss and from the row
// decoder that GetPicture uses, both ways up, with padded rows, and the same
// count of bytes supplied.
#include <cstring>
#include <vector>

#include "decode/lzss.h"
#include "decode/lzss_paths.h"
#include "decode/picture.h"
#include "fuzz/fuzz_input.h"
#include "tests/support/reference_lzss.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

void Check(bool holds) {
  if (!holds) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size < 2) return 0;
  // Up to 256 × 256 pixels, 192 KiB: rows of every padding, and pictures
  // that run through several of the row decoder's windows.
  const std::uint32_t width = data[0] + 1u, height = data[1] + 1u;
  const std::uint32_t row_bytes = width * 3, output_length = row_bytes * height;
  const std::uint32_t stride = static_cast<std::uint32_t>(BitmapStride(row_bytes));
  const std::uint8_t *stream = data + 2;
  const std::uint32_t stream_length = static_cast<std::uint32_t>(size - 2);
  std::uint32_t expected_produced = 0;
  Bytes expected = DecodeLzssReference(stream, stream_length, output_length, &expected_produced);
  Bytes bottom_up(std::size_t{stride} * height);
  for (LzssPath path : {LzssPath::kPlain, LzssPath::kSse2, LzssPath::kSsse3}) {
    if (!LzssPathSupported(path)) continue;
    ForceLzssPath(path);
    ByteBuffer output;
    DecodeLzss(stream, stream_length, output, output_length);
    Check(output.Size() == output_length &&
          std::memcmp(output.Data(), expected.data(), output_length) == 0);

    // GetPicture's way: bottom-up rows, checked against CopyRowsBottomUp of
    // the reference's output; the padding keeps its marker.
    Bytes want(bottom_up.size(), 0xA5);
    CopyRowsBottomUp(want.data(), expected.data(), width, height, 24);
    std::memset(bottom_up.data(), 0xA5, bottom_up.size());
    std::uint32_t produced = 0;
    Check(DecodeLzssRows(stream, stream_length, &bottom_up[std::size_t{height - 1} * stride],
                         -static_cast<std::ptrdiff_t>(stride), row_bytes, height, &produced));
    Check(produced == expected_produced && bottom_up == want);

    // Top-down, packed rows: the converters' way.
    Bytes top_down(output_length);
    Check(DecodeLzssRows(stream, stream_length, top_down.data(), row_bytes, row_bytes, height,
                         &produced));
    Check(produced == expected_produced && top_down == expected);
  }
  return 0;
}
