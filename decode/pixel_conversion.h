#pragma once

// Stored pixels into the rows' layout, as the row decoder hands them over.
// Included by the decoder's loop only: like it, everything here has internal
// linkage and is compiled once for each instruction set.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "decode/pixel_formats.h"

#if defined(__SSSE3__)
#include <tmmintrin.h>
#elif defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

namespace {

constexpr std::uint32_t kOpaque = 0xFF000000u;

inline std::uint32_t LoadWord(const std::uint8_t *p) {
  std::uint32_t value;
  std::memcpy(&value, p, sizeof value);
  return value;
}

inline void StoreWord(std::uint8_t *p, std::uint32_t value) {
  std::memcpy(p, &value, sizeof value);
}

#if defined(__SSSE3__)
// Sixteen stored pixels (48 bytes) as four vectors of four pixels each, in
// their first twelve bytes.
struct FourQuads {
  __m128i quad[4];
};
inline FourQuads LoadSixteenPixels(const std::uint8_t *bgr) {
  __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bgr));
  __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bgr + 16));
  __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bgr + 32));
  return {{a, _mm_alignr_epi8(b, a, 12), _mm_alignr_epi8(c, b, 8), _mm_srli_si128(c, 4)}};
}
inline void StoreVector(std::uint8_t *out, __m128i value) {
  _mm_storeu_si128(reinterpret_cast<__m128i *>(out), value);
}
#endif

// Red and blue trade places.
inline std::uint32_t SwapToRgb(const std::uint8_t *bgr, std::uint8_t *out, std::uint32_t count) {
  std::uint32_t x = 0;
#if defined(__SSSE3__)
  const __m128i swap = _mm_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, -1, -1, -1, -1);
  for (; x + 16 <= count; x += 16, bgr += 48, out += 48) {
    FourQuads in = LoadSixteenPixels(bgr);
    __m128i q0 = _mm_shuffle_epi8(in.quad[0], swap), q1 = _mm_shuffle_epi8(in.quad[1], swap);
    __m128i q2 = _mm_shuffle_epi8(in.quad[2], swap), q3 = _mm_shuffle_epi8(in.quad[3], swap);
    StoreVector(out, _mm_or_si128(q0, _mm_slli_si128(q1, 12)));
    StoreVector(out + 16, _mm_or_si128(_mm_srli_si128(q1, 4), _mm_slli_si128(q2, 8)));
    StoreVector(out + 32, _mm_or_si128(_mm_srli_si128(q2, 8), _mm_slli_si128(q3, 4)));
  }
#endif
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  // Four pixels in three words: b0 g0 r0 b1 | g1 r1 b2 g2 | r2 b3 g3 r3.
  for (; x + 4 <= count; x += 4, bgr += 12, out += 12) {
    std::uint32_t a = LoadWord(bgr), b = LoadWord(bgr + 4), c = LoadWord(bgr + 8);
    StoreWord(out, (a >> 16 & 0xFF) | (a & 0xFF00) | (a & 0xFF) << 16 | (b >> 8 & 0xFF) << 24);
    StoreWord(out + 4, (b & 0xFF) | (a >> 24) << 8 | (c & 0xFF) << 16 | (b >> 24) << 24);
    StoreWord(out + 8,
              (b >> 16 & 0xFF) | (c >> 24) << 8 | (c >> 16 & 0xFF) << 16 | (c >> 8 & 0xFF) << 24);
  }
#endif
  return x;
}

// Four bytes a pixel, alpha 255; red first with kSwap.
template <bool kSwap>
std::uint32_t SpreadToFour(const std::uint8_t *bgr, std::uint8_t *out, std::uint32_t count) {
  std::uint32_t x = 0;
#if defined(__SSSE3__) || defined(__wasm_simd128__)
  // Where a pixel's blue and red bytes go.
  constexpr int B = kSwap ? 2 : 0, R = kSwap ? 0 : 2;
#endif
#if defined(__SSSE3__)
  const __m128i spread = _mm_setr_epi8(B, 1, R, -1, 3 + B, 4, 3 + R, -1, 6 + B, 7, 6 + R, -1,
                                       9 + B, 10, 9 + R, -1);
  const __m128i alpha = _mm_set1_epi32(static_cast<int>(kOpaque));
  for (; x + 16 <= count; x += 16, bgr += 48, out += 64) {
    FourQuads in = LoadSixteenPixels(bgr);
    for (int k = 0; k < 4; ++k) {
      StoreVector(out + 16 * k, _mm_or_si128(_mm_shuffle_epi8(in.quad[k], spread), alpha));
    }
  }
#elif defined(__wasm_simd128__)
  // The shuffles index a pixel's blue, green and red bytes in output order;
  // lane 0 for alpha, which the OR fills.
  const v128_t alpha = wasm_i32x4_splat(static_cast<std::int32_t>(kOpaque));
  for (; x + 16 <= count; x += 16, bgr += 48, out += 64) {
    v128_t a = wasm_v128_load(bgr), b = wasm_v128_load(bgr + 16), c = wasm_v128_load(bgr + 32);
    // clang-format off
    wasm_v128_store(out, wasm_v128_or(wasm_i8x16_shuffle(a, a,
        B, 1, R, 0, 3 + B, 4, 3 + R, 0, 6 + B, 7, 6 + R, 0, 9 + B, 10, 9 + R, 0), alpha));
    wasm_v128_store(out + 16, wasm_v128_or(wasm_i8x16_shuffle(a, b,
        12 + B, 13, 12 + R, 0, 15 + B, 16, 15 + R, 0, 18 + B, 19, 18 + R, 0, 21 + B, 22, 21 + R, 0),
        alpha));
    wasm_v128_store(out + 32, wasm_v128_or(wasm_i8x16_shuffle(b, c,
        8 + B, 9, 8 + R, 0, 11 + B, 12, 11 + R, 0, 14 + B, 15, 14 + R, 0, 17 + B, 18, 17 + R, 0),
        alpha));
    wasm_v128_store(out + 48, wasm_v128_or(wasm_i8x16_shuffle(c, c,
        4 + B, 5, 4 + R, 0, 7 + B, 8, 7 + R, 0, 10 + B, 11, 10 + R, 0, 13 + B, 14, 13 + R, 0),
        alpha));
    // clang-format on
  }
#endif
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  for (; x + 4 <= count; x += 4, bgr += 12, out += 16) {
    std::uint32_t a = LoadWord(bgr), b = LoadWord(bgr + 4), c = LoadWord(bgr + 8);
    if constexpr (kSwap) {
      StoreWord(out, (a >> 16 & 0xFF) | (a & 0xFF00) | (a & 0xFF) << 16 | kOpaque);
      StoreWord(out + 4, (b >> 8 & 0xFF) | (b & 0xFF) << 8 | (a >> 24) << 16 | kOpaque);
      StoreWord(out + 8, (c & 0xFF) | (b >> 24) << 8 | (b >> 16 & 0xFF) << 16 | kOpaque);
      StoreWord(out + 12, (c >> 24) | (c >> 16 & 0xFF) << 8 | (c >> 8 & 0xFF) << 16 | kOpaque);
    } else {
      StoreWord(out, (a & 0xFFFFFF) | kOpaque);
      StoreWord(out + 4, (a >> 24) | (b & 0xFFFF) << 8 | kOpaque);
      StoreWord(out + 8, (b >> 16) | (c & 0xFF) << 16 | kOpaque);
      StoreWord(out + 12, (c >> 8) | kOpaque);
    }
  }
#endif
  return x;
}

// Writes `count` stored pixels from `bgr` to `out` in `layout`: the fast
// paths take what they can, pixel by pixel takes the rest.
inline void ConvertPixels(PixelLayout layout, const std::uint8_t *bgr, std::uint8_t *out,
                          std::uint32_t count) {
  std::uint32_t pixel_bytes = BytesPerPixel(layout);
  std::uint32_t done = 0;
  switch (layout) {
    case PixelLayout::kBgr:
      std::memcpy(out, bgr, std::size_t{count} * kStoredPixelBytes);
      return;
    case PixelLayout::kRgb:
      done = SwapToRgb(bgr, out, count);
      break;
    case PixelLayout::kBgra:
      done = SpreadToFour<false>(bgr, out, count);
      break;
    case PixelLayout::kRgba:
      done = SpreadToFour<true>(bgr, out, count);
      break;
  }
  bool red_first = layout == PixelLayout::kRgb || layout == PixelLayout::kRgba;
  bgr += std::size_t{done} * kStoredPixelBytes;
  out += std::size_t{done} * pixel_bytes;
  for (; done < count; ++done, bgr += kStoredPixelBytes, out += pixel_bytes) {
    out[0] = red_first ? bgr[2] : bgr[0];
    out[1] = bgr[1];
    out[2] = red_first ? bgr[0] : bgr[2];
    if (pixel_bytes == 4) out[3] = 255;
  }
}

}  // namespace
