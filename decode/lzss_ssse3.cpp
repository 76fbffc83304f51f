// Compiled with -mssse3; reached only when the processor has SSSE3.
#include <tmmintrin.h>

#include "decode/box_sums.h"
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

__m128i Load16(const std::uint8_t *p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
}
void Store16(std::uint8_t *p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i *>(p), v); }

// For the eight 9-bit tokens from bit r of 16 stream bytes on (bits counted
// from the top of byte 0): token i's flag is bit r + 9i, and its literal
// the 8 bits from b = r + 9i + 1 on, which lie in the 16-bit big-endian
// word of bytes b / 8 and b / 8 + 1, b % 8 below its top.
struct WideLiteralMasks {
  alignas(16) std::uint8_t flag_byte[8][16];  // byte of each flag; the rest 0
  alignas(16) std::uint8_t flag_bit[8][16];
  alignas(16) std::uint8_t word[8][16];  // 16-bit lanes, little-endian
  alignas(16) std::uint16_t scale[8][8];  // 2^(b % 8): the literal to bits 15..8
  constexpr WideLiteralMasks() : flag_byte(), flag_bit(), word(), scale() {
    for (int r = 0; r < 8; ++r) {
      for (int i = 0; i < 16; ++i) flag_byte[r][i] = 0x80;  // pshufb: zero
      for (int i = 0; i < 8; ++i) {
        int flag = r + 9 * i, b = flag + 1;
        flag_byte[r][i] = static_cast<std::uint8_t>(flag / 8);
        flag_bit[r][i] = static_cast<std::uint8_t>(0x80 >> flag % 8);
        word[r][2 * i] = static_cast<std::uint8_t>(b / 8 + 1);
        word[r][2 * i + 1] = static_cast<std::uint8_t>(b / 8);
        scale[r][i] = static_cast<std::uint16_t>(1u << b % 8);
      }
    }
  }
};
constexpr WideLiteralMasks kWideLiteralMasks;

struct Ssse3Copier {
  static constexpr bool kWideGroup = true;
  static std::uint32_t Literals(const std::uint8_t *bytes, std::uint32_t r, std::uint8_t *out) {
    __m128i in = Load16(bytes);
    __m128i flags = _mm_and_si128(_mm_shuffle_epi8(in, Load16(kWideLiteralMasks.flag_byte[r])),
                                  Load16(kWideLiteralMasks.flag_bit[r]));
    // A reference's flag is 0; so are lanes 8 to 15, which stop the count.
    std::uint32_t references = static_cast<std::uint32_t>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(flags, _mm_setzero_si128())));
    __m128i words = _mm_shuffle_epi8(in, Load16(kWideLiteralMasks.word[r]));
    __m128i literals = _mm_srli_epi16(
        _mm_mullo_epi16(
            words, _mm_load_si128(reinterpret_cast<const __m128i *>(kWideLiteralMasks.scale[r]))),
        8);
    _mm_storel_epi64(reinterpret_cast<__m128i *>(out), _mm_packus_epi16(literals, literals));
    return static_cast<std::uint32_t>(__builtin_ctz(references));
  }
  // Writes 32 bytes whatever the match's length: a branch costs more.
  static void Match(std::uint8_t *destination, std::uint32_t distance) {
    const std::uint8_t *source = destination - distance;
    if (__builtin_expect(distance >= 16, 1)) {  // the common case runs straight on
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

std::uint32_t DecodeToSinkSsse3(const std::uint8_t *stream, std::uint32_t stream_length,
                                std::uint8_t *window, std::uint32_t output_length,
                                PictureByteSink &sink) {
  return DecodeStreamInto<Ssse3Copier>(stream, stream_length, window, output_length, sink);
}

std::uint32_t SumBoxSpansSsse3(const std::uint8_t *bgr, std::uint32_t readable,
                               BoxColumn *columns, std::uint32_t box, std::uint32_t left,
                               std::uint32_t end, std::uint32_t rows, std::uint32_t row_bytes) {
  return SumBoxSpans<SumSpan>(bgr, readable, columns, box, left, end, rows,
                                        row_bytes);
}
