// The core as the JavaScript module sees it: one call decodes a whole file
// into a ShotView, which the module reads field by field from memory. Calls
// come one at a time from the module, so the view of the last one is kept
// here until the next.
#include <emscripten.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#ifdef __wasm_simd128__
#include <wasm_simd128.h>
#endif

#include "convert/shot_texts.h"
#include "decode/picture.h"
#include "decode/rgb_rows.h"
#include "format/best_shot_header.h"
#include "format/readable_text.h"

namespace {

// Why a file gives no picture; the module words each one.
enum Refusal : std::uint32_t {
  kAccepted = 0,
  kWrongMagic,   // does not begin with BSTS
  kZeroHeight,   // CheckHeader refuses a height of 0
  kUnknownKind,  // byte 4 is neither 1 nor 2, or byte 5 is not 3
  kTooShort,     // a header, but fewer bytes than the plug-in reads
  kZeroWidth,    // the plug-in cannot lock a pixel block of 0 bytes
  kTooLarge,     // more than 32 bits of pixels, as the plug-in counts them
  kNoMemory,
};

enum class PixelLayout : std::uint32_t {
  kRgba = 0,          // width × 4 bytes a row, alpha 255
  kPngScanlines = 1,  // a filter byte 0 and width × 3 bytes of RGB a row
};

// Read by the module as 32-bit words, in this order.
struct ShotView {
  std::uint32_t refusal = kAccepted;
  std::uint32_t kind = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t score = 0;
  float slow = 0;
  std::uint32_t picture_bytes = 0;   // width × height × 3
  std::uint32_t supplied_bytes = 0;  // what the pixel stream supplied of them
  std::uint8_t *pixels = nullptr;
  std::uint32_t pixels_length = 0;
  const char *spell_name = nullptr;  // null in a short header
  std::uint32_t spell_name_length = 0;
  const char *text = nullptr;
  std::uint32_t text_length = 0;
  // The PNG's text chunks: for each, its type (4 bytes, tEXt or iTXt), then
  // its keyword, its language tag (empty for tEXt) and its text, each
  // followed by a zero byte.
  const char *png_texts = nullptr;
  std::uint32_t png_texts_length = 0;
};

ShotView view;
std::string spell_name;
std::string text;
std::string png_texts;

void Release() {
  std::free(view.pixels);
  view = ShotView();
  spell_name.clear();
  text.clear();
  png_texts.clear();
}

// CheckHeader's own steps, so the module can say which one refused.
Refusal HeaderRefusal(const std::uint8_t *bytes, std::uint32_t length) {
  std::uint8_t header[kMinimumPictureLength] = {};
  std::memcpy(header, bytes, length < sizeof header ? length : sizeof header);
  if (CheckHeader(header) != kNotBestShot) return kAccepted;
  if (std::memcmp(header, "BSTS", 4) != 0) return kWrongMagic;
  if (header[14] == 0 && header[15] == 0) return length < 16 ? kTooShort : kZeroHeight;
  return kUnknownKind;
}

// The rows from first_row on, stride bytes apart, hold width × 3 bytes of
// blue, green, red each.
bool Decode(const std::uint8_t *bytes, std::uint32_t length, std::uint8_t *first_row,
            std::ptrdiff_t stride) {
  return DecodePictureRows(bytes, length, first_row, stride, &view.supplied_bytes);
}

std::uint32_t Load32(const std::uint8_t *p) {
  std::uint32_t value;
  std::memcpy(&value, p, sizeof value);
  return value;
}

void Store32(std::uint8_t *p, std::uint32_t value) { std::memcpy(p, &value, sizeof value); }

// In place: each row's blue, green, red, decoded into its last width × 3
// bytes, spread to red, green, blue, alpha from its start, four pixels at a
// time from three words (WebAssembly is little-endian). Pixels x to x + 3
// are read from width + 3x on before 4x to 4x + 15 are written, which stays
// below the next four's bytes while x + 4 <= width. With WebAssembly SIMD,
// sixteen pixels at a time from three vectors by the same rule: their 48
// bytes are read before 64 are written, below width + 3x + 48 while
// x + 16 <= width. It halves the spread's time on a 1080p picture.
void SpreadToRgba(std::uint8_t *rgba, std::uint32_t width, std::uint32_t height) {
  constexpr std::uint32_t kAlpha = 0xFF000000u;
  for (std::uint32_t y = 0; y < height; ++y) {
    std::uint8_t *row = rgba + std::size_t{y} * width * 4;
    const std::uint8_t *bgr = row + width;
    std::uint32_t x = 0;
#ifdef __wasm_simd128__
    const v128_t alpha = wasm_i32x4_splat(static_cast<std::int32_t>(kAlpha));
    for (; x + 16 <= width; x += 16, bgr += 48) {
      v128_t a = wasm_v128_load(bgr), b = wasm_v128_load(bgr + 16), c = wasm_v128_load(bgr + 32);
      std::uint8_t *out = row + 4 * x;
      wasm_v128_store(out, wasm_v128_or(wasm_i8x16_shuffle(a, a, 2, 1, 0, 0, 5, 4, 3, 0, 8, 7, 6, 0,
                                                           11, 10, 9, 0),
                                        alpha));
      wasm_v128_store(out + 16, wasm_v128_or(wasm_i8x16_shuffle(a, b, 14, 13, 12, 0, 17, 16, 15, 0,
                                                                20, 19, 18, 0, 23, 22, 21, 0),
                                             alpha));
      wasm_v128_store(out + 32, wasm_v128_or(wasm_i8x16_shuffle(b, c, 10, 9, 8, 0, 13, 12, 11, 0,
                                                                16, 15, 14, 0, 19, 18, 17, 0),
                                             alpha));
      wasm_v128_store(out + 48, wasm_v128_or(wasm_i8x16_shuffle(c, c, 6, 5, 4, 0, 9, 8, 7, 0, 12,
                                                                11, 10, 0, 15, 14, 13, 0),
                                             alpha));
    }
#endif
    for (; x + 4 <= width; x += 4, bgr += 12) {
      std::uint32_t a = Load32(bgr), b = Load32(bgr + 4), c = Load32(bgr + 8);
      Store32(row + 4 * x, (a >> 16 & 0xFF) | (a & 0xFF00) | (a & 0xFF) << 16 | kAlpha);
      Store32(row + 4 * x + 4, (b >> 8 & 0xFF) | (b & 0xFF) << 8 | (a >> 24) << 16 | kAlpha);
      Store32(row + 4 * x + 8, (c & 0xFF) | (b >> 24) << 8 | (b >> 16 & 0xFF) << 16 | kAlpha);
      Store32(row + 4 * x + 12, (c >> 24) | (c >> 16 & 0xFF) << 8 | (c >> 8 & 0xFF) << 16 | kAlpha);
    }
    for (; x < width; ++x, bgr += 3) {
      std::uint8_t blue = bgr[0], green = bgr[1], red = bgr[2];
      row[4 * x] = red;
      row[4 * x + 1] = green;
      row[4 * x + 2] = blue;
      row[4 * x + 3] = 255;
    }
  }
}

void DescribeTexts(const BestShotHeader &header) {
  for (const PngText &chunk : ShotTexts(header)) {
    png_texts += chunk.language.empty() ? "tEXt" : "iTXt";
    png_texts += chunk.keyword;
    png_texts += '\0';
    png_texts += chunk.language;
    png_texts += '\0';
    png_texts += chunk.text;
    png_texts += '\0';
  }
  view.png_texts = png_texts.data();
  view.png_texts_length = static_cast<std::uint32_t>(png_texts.size());
}

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE ShotView *ifquill_decode(const std::uint8_t *bytes, std::uint32_t length,
                                              PixelLayout layout) {
  Release();
  view.refusal = HeaderRefusal(bytes, length);
  if (view.refusal != kAccepted) return &view;
  if (length < kMinimumPictureLength) {
    view.refusal = kTooShort;
    return &view;
  }
  BestShotHeader header(bytes);
  view.kind = static_cast<std::uint32_t>(header.Kind());
  view.width = header.Width();
  view.height = header.Height();
  view.score = header.Score();
  view.slow = header.Slow();
  if (view.kind == kLongHeader) {
    spell_name = ReadSpellName(header.SpellName()).text;
    view.spell_name = spell_name.data();
    view.spell_name_length = static_cast<std::uint32_t>(spell_name.size());
  }
  text = ReadableInfoText(header);
  view.text = text.data();
  view.text_length = static_cast<std::uint32_t>(text.size());
  if (view.width == 0) {
    view.refusal = kZeroWidth;
    return &view;
  }
  std::uint64_t pixel_count = std::uint64_t{view.width} * view.height;
  std::uint64_t row_bytes = layout == PixelLayout::kRgba ? 4 * view.width : 1 + 3 * view.width;
  if (pixel_count * 3 > UINT32_MAX || row_bytes * view.height > SIZE_MAX) {
    view.refusal = kTooLarge;
    return &view;
  }
  view.picture_bytes = static_cast<std::uint32_t>(pixel_count * 3);
  view.pixels_length = static_cast<std::uint32_t>(row_bytes * view.height);
  view.pixels = static_cast<std::uint8_t *>(std::malloc(view.pixels_length));
  if (view.pixels == nullptr) {
    view.refusal = kNoMemory;
    return &view;
  }
  bool decoded;
  if (layout == PixelLayout::kRgba) {
    decoded =
        Decode(bytes, length, view.pixels + view.width, static_cast<std::ptrdiff_t>(row_bytes));
    if (decoded) SpreadToRgba(view.pixels, view.width, view.height);
  } else {
    // The decoder leaves the filter bytes alone.
    for (std::uint32_t y = 0; y < view.height; ++y) view.pixels[y * row_bytes] = 0;
    decoded = Decode(bytes, length, view.pixels + 1, static_cast<std::ptrdiff_t>(row_bytes));
    for (std::uint32_t y = 0; decoded && y < view.height; ++y) {
      SwapRedAndBlue(view.pixels + 1 + y * row_bytes, view.width);
    }
    DescribeTexts(header);
  }
  if (!decoded) {
    std::free(view.pixels);
    view.pixels = nullptr;
    view.pixels_length = 0;
    view.refusal = kNoMemory;
  }
  return &view;
}

EMSCRIPTEN_KEEPALIVE void ifquill_release() { Release(); }

// As the converter tells a shot from other files: by a header that
// CheckHeader accepts, the file's bytes padded with zeros to 104.
EMSCRIPTEN_KEEPALIVE int ifquill_is_best_shot(const std::uint8_t *bytes, std::uint32_t length) {
  return HeaderRefusal(bytes, length) == kAccepted;
}

}  // extern "C"
