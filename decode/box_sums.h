#pragma once

// The sums of a source row's box spans: the hot loop of a scaled decode,
// compiled once for each instruction set beside the decoder's loop. Included
// by the decoder's path files only: like pixel_conversion.h, everything here
// has internal linkage.
#include <cstdint>

#include "decode/box_scaler.h"

#if defined(__SSSE3__)
#include <tmmintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Each adds the `count` pixels at `bgr`, and at the same columns of the
// rows - 1 rows after it, row_bytes apart, to `box`.
inline void SumSpanPlain(const std::uint8_t *bgr, std::uint32_t count, std::uint32_t rows,
                         std::uint32_t row_bytes, BoxColumn &box) {
  for (std::uint32_t row = 0; row < rows; ++row, bgr += row_bytes) {
    std::uint32_t blue = 0, green = 0, red = 0;
    const std::uint8_t *pixel = bgr;
    for (std::uint32_t k = 0; k < count; ++k, pixel += 3) {
      blue += pixel[0];
      green += pixel[1];
      red += pixel[2];
    }
    box.sum[0] += blue;
    box.sum[1] += green;
    box.sum[2] += red;
  }
}

#if defined(__SSE2__)
inline __m128i LoadBlueGreen(const BoxColumn &box) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i *>(box.sum));
}
// Blue and green in the two 64-bit lanes, red in the low lane of `red`.
inline void AddSums(BoxColumn &box, __m128i blue_green, __m128i red) {
  _mm_storeu_si128(reinterpret_cast<__m128i *>(box.sum),
                   _mm_add_epi64(LoadBlueGreen(box), blue_green));
  __m128i stored_red = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(&box.sum[2]));
  _mm_storel_epi64(reinterpret_cast<__m128i *>(&box.sum[2]), _mm_add_epi64(stored_red, red));
}
#endif

#if defined(__SSE2__) && !defined(__SSSE3__)
// For the first m of five pixels (15 bytes), the bytes of each channel;
// psadbw then adds them up in each 8-byte half.
struct ChannelMasks {
  alignas(16) std::uint8_t channel[6][3][16];
  constexpr ChannelMasks() : channel() {
    for (int m = 0; m <= 5; ++m) {
      for (int i = 0; i < 3 * m; ++i) channel[m][i % 3][i] = 0xFF;
    }
  }
};
constexpr ChannelMasks kChannelMasks;

inline void SumSpanSse2(const std::uint8_t *bgr, std::uint32_t count, std::uint32_t rows,
                        std::uint32_t row_bytes, BoxColumn &box) {
  const __m128i zero = _mm_setzero_si128();
  __m128i blue_green = zero, red = zero;
  for (std::uint32_t done = 0; done < count; done += 5, bgr += 15) {
    std::uint32_t m = count - done < 5 ? count - done : 5;
    auto mask = [m](int channel) {
      return _mm_load_si128(reinterpret_cast<const __m128i *>(kChannelMasks.channel[m][channel]));
    };
    const __m128i blue_mask = mask(0), green_mask = mask(1), red_mask = mask(2);
    const std::uint8_t *pixels = bgr;
    for (std::uint32_t row = 0; row < rows; ++row, pixels += row_bytes) {
      __m128i loaded = _mm_loadu_si128(reinterpret_cast<const __m128i *>(pixels));
      __m128i blue = _mm_sad_epu8(_mm_and_si128(loaded, blue_mask), zero);
      __m128i green = _mm_sad_epu8(_mm_and_si128(loaded, green_mask), zero);
      __m128i reds = _mm_sad_epu8(_mm_and_si128(loaded, red_mask), zero);
      blue_green = _mm_add_epi64(blue_green, _mm_add_epi64(_mm_unpacklo_epi64(blue, green),
                                                           _mm_unpackhi_epi64(blue, green)));
      red = _mm_add_epi64(red, _mm_add_epi64(reds, _mm_srli_si128(reds, 8)));
    }
  }
  AddSums(box, blue_green, red);
}
#endif

#if defined(__SSSE3__)
// For the first m of eight pixels (24 bytes, loaded as 16 and 8), shuffles
// that gather the blues into bytes 0 to 7 and the greens into 8 to 15 of one
// vector, and the reds into bytes 0 to 7 of another; psadbw then adds up each
// half. 0x80 gives a zero.
struct GatherMasks {
  alignas(16) std::uint8_t blue_green[9][2][16];  // from the first 16 bytes, from the last 8
  alignas(16) std::uint8_t red[9][2][16];
  constexpr GatherMasks() : blue_green(), red() {
    for (int m = 0; m <= 8; ++m) {
      for (int half = 0; half < 2; ++half) {
        for (int i = 0; i < 16; ++i) blue_green[m][half][i] = red[m][half][i] = 0x80;
      }
      auto place = [](std::uint8_t (&from)[2][16], int lane, int byte) {
        from[byte < 16 ? 0 : 1][lane] = static_cast<std::uint8_t>(byte < 16 ? byte : byte - 16);
      };
      for (int i = 0; i < m; ++i) {
        place(blue_green[m], i, 3 * i);
        place(blue_green[m], 8 + i, 3 * i + 1);
        place(red[m], i, 3 * i + 2);
      }
    }
  }
};
constexpr GatherMasks kGatherMasks;

inline void SumSpanSsse3(const std::uint8_t *bgr, std::uint32_t count, std::uint32_t rows,
                         std::uint32_t row_bytes, BoxColumn &box) {
  const __m128i zero = _mm_setzero_si128();
  __m128i blue_green = zero, red = zero;
  for (std::uint32_t done = 0; done < count; done += 8, bgr += 24) {
    std::uint32_t m = count - done < 8 ? count - done : 8;
    auto mask = [](const std::uint8_t *bytes) {
      return _mm_load_si128(reinterpret_cast<const __m128i *>(bytes));
    };
    const __m128i blue_green_low = mask(kGatherMasks.blue_green[m][0]);
    const __m128i blue_green_high = mask(kGatherMasks.blue_green[m][1]);
    const __m128i red_low = mask(kGatherMasks.red[m][0]);
    const __m128i red_high = mask(kGatherMasks.red[m][1]);
    const std::uint8_t *pixels = bgr;
    for (std::uint32_t row = 0; row < rows; ++row, pixels += row_bytes) {
      __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i *>(pixels));
      __m128i high = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(pixels + 16));
      __m128i gathered = _mm_or_si128(_mm_shuffle_epi8(low, blue_green_low),
                                      _mm_shuffle_epi8(high, blue_green_high));
      blue_green = _mm_add_epi64(blue_green, _mm_sad_epu8(gathered, zero));
      gathered = _mm_or_si128(_mm_shuffle_epi8(low, red_low), _mm_shuffle_epi8(high, red_high));
      red = _mm_add_epi64(red, _mm_sad_epu8(gathered, zero));
    }
  }
  AddSums(box, blue_green, red);
}
#endif

// The sums of this instruction set's build.
inline void SumSpan(const std::uint8_t *bgr, std::uint32_t count, std::uint32_t rows,
                    std::uint32_t row_bytes, BoxColumn &box) {
#if defined(__SSSE3__)
  SumSpanSsse3(bgr, count, rows, row_bytes, box);
#elif defined(__SSE2__)
  SumSpanSse2(bgr, count, rows, row_bytes, box);
#else
  SumSpanPlain(bgr, count, rows, row_bytes, box);
#endif
}

// BoxSpanSummer's work, with kSumSpan's sums.
template <void (*kSumSpan)(const std::uint8_t *, std::uint32_t, std::uint32_t, std::uint32_t,
                           BoxColumn &)>
std::uint32_t SumBoxSpans(const std::uint8_t *bgr, std::uint32_t readable, BoxColumn *columns,
                          std::uint32_t box, std::uint32_t left, std::uint32_t end,
                          std::uint32_t rows, std::uint32_t row_bytes) {
  const std::uint32_t start = left;
  const std::uint32_t below = (rows - 1) * row_bytes;  // the last row's offset
  std::uint32_t next = box;
  while (left < end) {
    std::uint32_t right = columns[next].right;
    if (right > end || below + 3 * (right - start) + kBoxSumReach > readable) break;
    kSumSpan(bgr + 3 * (left - start), right - left, rows, row_bytes, columns[next]);
    left = right;
    ++next;
  }
  return next - box;
}

}  // namespace
