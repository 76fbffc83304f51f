// Compiled with -mssse3; reached only when the processor has SSSE3.
#include <tmmintrin.h>

#include "decode/lzss_kernel.h"
#include "decode/lzss_paths.h"

namespace {

// For a distance d below 16, byte i of the repeated pattern is source byte
// i mod d; the second 16 bytes continue the same phase.
struct PatternMasks {
  alignas(16) std::uint8_t first[16][16];
  alignas(16) std::uint8_t second[16][16];
  constexpr PatternMasks() : first(), second() {
    for (int d = 1; d < 16; ++d) {
      for (int i = 0; i < 16; ++i) {
        first[d][i] = static_cast<std::uint8_t>(i % d);
        second[d][i] = static_cast<std::uint8_t>((16 + i) % d);
      }
    }
  }
};
constexpr PatternMasks kPatternMasks;

__m128i Load16(const std::uint8_t *p) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)); }
void Store16(std::uint8_t *p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i *>(p), v); }

struct Ssse3Copier {
  // Writes 32 bytes whatever the match's length: a branch costs more.
  static void Match(std::uint8_t *destination, std::uint32_t distance) {
    const std::uint8_t *source = destination - distance;
    if (distance >= 16) {
      // Both halves always: a branch on the length costs more than a copy.
      Store16(destination, Load16(source));
      Store16(destination + 16, Load16(source + 16));
      return;
    }
    // Only the first `distance` bytes loaded are the pattern's.
    __m128i pattern = Load16(source);
    Store16(destination, _mm_shuffle_epi8(pattern, Load16(kPatternMasks.first[distance])));
    Store16(destination + 16, _mm_shuffle_epi8(pattern, Load16(kPatternMasks.second[distance])));
  }
};

}  // namespace

std::uint32_t DecodeStreamSsse3(const std::uint8_t *stream, std::uint32_t stream_length,
                                std::uint8_t *out, std::uint32_t output_length) {
  return DecodeStream<Ssse3Copier>(stream, stream_length, out, output_length);
}

std::uint32_t DecodeRowsSsse3(const std::uint8_t *stream, std::uint32_t stream_length,
                             std::uint8_t *window, const LzssRows &rows) {
  return DecodeStreamRows<Ssse3Copier>(stream, stream_length, window, rows);
}
