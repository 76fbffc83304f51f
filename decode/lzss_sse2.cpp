// Compiled with -msse2; reached only when the processor has SSE2.
#include <emmintrin.h>

#include "decode/lzss_kernel.h"
#include "decode/lzss_paths.h"

namespace {

void Copy16(std::uint8_t *destination, const std::uint8_t *source) {
  _mm_storeu_si128(reinterpret_cast<__m128i *>(destination),
                   _mm_loadu_si128(reinterpret_cast<const __m128i *>(source)));
}

struct Sse2Copier {
  static constexpr bool kWideGroup = false;
  static std::uint32_t Literals(const std::uint8_t *, std::uint32_t, std::uint8_t *) { return 0; }
  static void Match(std::uint8_t *destination, std::uint32_t distance) {
    const std::uint8_t *source = destination - distance;
    if (distance >= 16) {
      // Both halves always: a branch on the length costs more than a copy.
      Copy16(destination, source);
      Copy16(destination + 16, source + 16);
    } else if (distance >= 8) {
      Copy8(destination, source);
      Copy8(destination + 8, source + 8);
      Copy8(destination + 16, source + 16);
    } else {
      RepeatShortPattern(destination, distance);
    }
  }
};

}  // namespace

std::uint32_t DecodeStreamSse2(const std::uint8_t *stream, std::uint32_t stream_length,
                               std::uint8_t *out, std::uint32_t output_length) {
  return DecodeStream<Sse2Copier>(stream, stream_length, out, output_length);
}

std::uint32_t DecodeRowsSse2(const std::uint8_t *stream, std::uint32_t stream_length,
                             std::uint8_t *window, const LzssRows &rows) {
  return DecodeStreamRows<Sse2Copier>(stream, stream_length, window, rows);
}
