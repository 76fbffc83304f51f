#include "decode/pixel_formats.h"

#include <cstring>
#ifdef __wasm_simd128__
#include <wasm_simd128.h>
#endif

namespace {

constexpr std::uint32_t kAlpha = 0xFF000000u;

std::uint32_t Load32(const std::uint8_t *p) {
  std::uint32_t value;
  std::memcpy(&value, p, sizeof value);
  return value;
}

void Store32(std::uint8_t *p, std::uint32_t value) { std::memcpy(p, &value, sizeof value); }

// Pixels x to x + 3 are read from width + 3x on before 4x to 4x + 15 are
// written, which stays below the next four's bytes while x + 4 <= width;
// sixteen at a time by the same rule, their 48 bytes read before 64 are
// written, while x + 16 <= width.
template <bool kSwap>
void Spread(std::uint8_t *row, std::uint32_t width) {
  const std::uint8_t *bgr = row + width;
  std::uint32_t x = 0;
#ifdef __wasm_simd128__
  // The shuffles index a pixel's blue, green and red bytes in output order.
  constexpr int B = kSwap ? 2 : 0, R = kSwap ? 0 : 2;
  const v128_t alpha = wasm_i32x4_splat(static_cast<std::int32_t>(kAlpha));
  for (; x + 16 <= width; x += 16, bgr += 48) {
    v128_t a = wasm_v128_load(bgr), b = wasm_v128_load(bgr + 16), c = wasm_v128_load(bgr + 32);
    std::uint8_t *out = row + 4 * x;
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
  // Four pixels from three words: b0 g0 r0 b1 | g1 r1 b2 g2 | r2 b3 g3 r3.
  for (; x + 4 <= width; x += 4, bgr += 12) {
    std::uint32_t a = Load32(bgr), b = Load32(bgr + 4), c = Load32(bgr + 8);
    std::uint8_t *out = row + 4 * x;
    if constexpr (kSwap) {
      Store32(out, (a >> 16 & 0xFF) | (a & 0xFF00) | (a & 0xFF) << 16 | kAlpha);
      Store32(out + 4, (b >> 8 & 0xFF) | (b & 0xFF) << 8 | (a >> 24) << 16 | kAlpha);
      Store32(out + 8, (c & 0xFF) | (b >> 24) << 8 | (b >> 16 & 0xFF) << 16 | kAlpha);
      Store32(out + 12, (c >> 24) | (c >> 16 & 0xFF) << 8 | (c >> 8 & 0xFF) << 16 | kAlpha);
    } else {
      Store32(out, (a & 0xFFFFFF) | kAlpha);
      Store32(out + 4, (a >> 24) | (b & 0xFFFF) << 8 | kAlpha);
      Store32(out + 8, (b >> 16) | (c & 0xFF) << 16 | kAlpha);
      Store32(out + 12, (c >> 8) | kAlpha);
    }
  }
#endif
  for (; x < width; ++x, bgr += 3) {
    std::uint8_t blue = bgr[0], green = bgr[1], red = bgr[2];
    std::uint8_t *out = row + 4 * x;
    out[0] = kSwap ? red : blue;
    out[1] = green;
    out[2] = kSwap ? blue : red;
    out[3] = 255;
  }
}

}  // namespace

void SpreadToFourBytes(std::uint8_t *row, std::uint32_t width, bool swap_red_and_blue) {
  if (swap_red_and_blue) {
    Spread<true>(row, width);
  } else {
    Spread<false>(row, width);
  }
}
