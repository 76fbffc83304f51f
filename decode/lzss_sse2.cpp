// Compiled with -msse2; reached only when the processor has SSE2.
#include <emmintrin.h>

#include "decode/box_sums.h"
#include "decode/lzss_kernel.h"
#include "decode/lzss_paths.h"

namespace {

void Copy16(std::uint8_t *destination, const std::uint8_t *source) {
  _mm_storeu_si128(reinterpret_cast<__m128i *>(destination),
                   _mm_loadu_si128(reinterpret_cast<const __m128i *>(source)));
}

// For the eight 9-bit tokens from bit r of 16 stream bytes on (bits counted
// from the top of byte 0): token i's flag is bit r + i of the 16-bit
// big-endian word of bytes i and i + 1, and its literal the 8 bits from
// t = r + i + 1 on, in that word when t < 8, else t - 8 bits into the word of
// bytes i + 1 and i + 2. A multiplier of 2^t or 2^(t - 8) moves the literal
// to bits 15..8 of the word that holds it; 0 drops the other word.
struct WideLiteralMasks {
  alignas(16) std::uint16_t flag[8][8];
  alignas(16) std::uint16_t first_scale[8][8];
  alignas(16) std::uint16_t second_scale[8][8];
  constexpr WideLiteralMasks() : flag(), first_scale(), second_scale() {
    for (int r = 0; r < 8; ++r) {
      for (int i = 0; i < 8; ++i) {
        int t = r + i + 1;
        flag[r][i] = static_cast<std::uint16_t>(0x8000u >> (r + i));
        first_scale[r][i] = static_cast<std::uint16_t>(t < 8 ? 1u << t : 0);
        second_scale[r][i] = static_cast<std::uint16_t>(t < 8 ? 0 : 1u << (t - 8));
      }
    }
  }
};
constexpr WideLiteralMasks kWideLiteralMasks;

__m128i Load16(const std::uint16_t *p) {
  return _mm_load_si128(reinterpret_cast<const __m128i *>(p));
}

struct Sse2Copier {
  static constexpr bool kWideGroup = true;
  static std::uint32_t Literals(const std::uint8_t *bytes, std::uint32_t r, std::uint8_t *out) {
    __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes));
    __m128i next = _mm_srli_si128(in, 1);
    __m128i first = _mm_unpacklo_epi8(next, in);  // lane i: bytes i, i + 1
    __m128i second = _mm_unpacklo_epi8(_mm_srli_si128(in, 2), next);
    // A reference's flag is 0; a sentinel past lane 7 stops the count.
    std::uint32_t references = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi16(
                                   _mm_and_si128(first, Load16(kWideLiteralMasks.flag[r])),
                                   _mm_setzero_si128()))) |
                               0x10000u;
    __m128i literals = _mm_srli_epi16(
        _mm_add_epi16(_mm_mullo_epi16(first, Load16(kWideLiteralMasks.first_scale[r])),
                      _mm_mullo_epi16(second, Load16(kWideLiteralMasks.second_scale[r]))),
        8);
    _mm_storel_epi64(reinterpret_cast<__m128i *>(out), _mm_packus_epi16(literals, literals));
    return static_cast<std::uint32_t>(__builtin_ctz(references)) / 2;
  }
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

std::uint32_t DecodeToSinkSse2(const std::uint8_t *stream, std::uint32_t stream_length,
                               std::uint8_t *window, std::uint32_t output_length,
                               PictureByteSink &sink) {
  return DecodeStreamInto<Sse2Copier>(stream, stream_length, window, output_length, sink);
}

std::uint32_t SumBoxSpansSse2(const std::uint8_t *bgr, std::uint32_t readable,
                              BoxColumn *columns, std::uint32_t box, std::uint32_t left,
                              std::uint32_t end, std::uint32_t rows, std::uint32_t row_bytes) {
  return SumBoxSpans<SumSpan>(bgr, readable, columns, box, left, end, rows,
                                        row_bytes);
}
