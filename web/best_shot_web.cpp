// The core as the JavaScript module sees it: one call decodes a file, whole
// or at a smaller size, into a ShotView, which the module reads field by
// field from memory. Calls come one at a time from the module, so the view
// of the last one is kept here until the next. Everything goes through the
// library's C API.
#include <emscripten.h>
#include <ifquill.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "texts/shot_texts.h"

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
  kSizeChanged,     // the header gave another size when decoded
  kOutsidePicture,  // an exact size beyond the picture's own, or of 0
};

enum class PixelLayout : std::uint32_t {
  kRgba = 0,          // width × 4 bytes a row, alpha 255
  kPngScanlines = 1,  // a filter byte 0 and width × 3 bytes of RGB a row
};

// The size the module asks for; a smaller one comes in RGBA alone.
enum class Sizing : std::uint32_t {
  kWhole = 0,
  kFit = 1,    // the size that fits a box, by ifquill_fit_size
  kExact = 2,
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
  std::uint32_t pixels_width = 0;  // the picture's own size, or the one asked for
  std::uint32_t pixels_height = 0;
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

// The module's own order of refusals: the header's, told on the file's
// first bytes padded with zeros as the converter tells a shot, come before
// a file's being too short.
Refusal HeaderRefusal(const std::uint8_t *bytes, std::uint32_t length) {
  std::uint8_t header[IFQUILL_MINIMUM_SIZE] = {};
  std::memcpy(header, bytes, length < sizeof header ? length : sizeof header);
  ifquill_info info;
  switch (ifquill_read_info(header, sizeof header, &info)) {
    case IFQUILL_OK:
      return kAccepted;
    case IFQUILL_ERR_WRONG_MAGIC:
      return kWrongMagic;
    // Padding cannot make a height; a file that ends before it is too short.
    case IFQUILL_ERR_ZERO_HEIGHT:
      return length < 16 ? kTooShort : kZeroHeight;
    default:
      return kUnknownKind;
  }
}

Refusal DecodeRefusal(int status) {
  switch (status) {
    case IFQUILL_OK:
      return kAccepted;
    case IFQUILL_ERR_ZERO_WIDTH:
      return kZeroWidth;
    case IFQUILL_ERR_SIZE_CHANGED:
      return kSizeChanged;
    case IFQUILL_ERR_TOO_LARGE:
    case IFQUILL_ERR_ARGUMENT:  // rows beyond what 32 bits address
      return kTooLarge;
    default:
      return kNoMemory;
  }
}

void DescribeHeader(const ifquill_info &info) {
  view.kind = info.kind;
  view.width = info.width;
  view.height = info.height;
  view.score = info.score;
  view.slow = info.slow;
  if (info.kind == IFQUILL_LONG_HEADER) {
    spell_name = LibraryText(info, ifquill_spell_name_utf8);
    view.spell_name = spell_name.data();
    view.spell_name_length = static_cast<std::uint32_t>(spell_name.size());
  }
}

void DescribeTexts(const ifquill_info &info) {
  for (const PngText &chunk : ShotTexts(info)) {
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

// The whole picture into view.pixels, in `layout`.
Refusal DecodeWhole(const std::uint8_t *bytes, std::uint32_t length, const ifquill_info &info,
                    PixelLayout layout, ifquill_decoded *decoded) {
  bool rgba = layout == PixelLayout::kRgba;
  // A PNG scanline is a filter byte, then the row.
  std::size_t stride = rgba ? 4 * std::size_t{info.width} : 1 + 3 * std::size_t{info.width};
  std::size_t size;
  int status = ifquill_decoded_size(&info, rgba ? IFQUILL_RGBA : IFQUILL_RGB, stride, &size);
  if (status == IFQUILL_OK && !rgba && size > UINT32_MAX - 1) status = IFQUILL_ERR_TOO_LARGE;
  if (status != IFQUILL_OK) return DecodeRefusal(status);
  view.pixels_width = info.width;
  view.pixels_height = info.height;
  // The first row's filter byte comes before the library's rows.
  view.pixels_length = static_cast<std::uint32_t>(rgba ? size : 1 + size);
  view.pixels = static_cast<std::uint8_t *>(std::malloc(view.pixels_length));
  if (view.pixels == nullptr) return kNoMemory;
  if (rgba) {
    return DecodeRefusal(ifquill_decode_sized(bytes, length, IFQUILL_RGBA, info.width, info.height,
                                              view.pixels, stride, decoded));
  }
  // The library leaves the filter bytes, between its rows, alone.
  for (std::uint32_t y = 0; y < info.height; ++y) view.pixels[y * stride] = 0;
  DescribeTexts(info);
  return DecodeRefusal(ifquill_decode_sized(bytes, length, IFQUILL_RGB, info.width, info.height,
                                            view.pixels + 1, stride, decoded));
}

// The picture at the size `sizing` asks for, in RGBA, never holding it whole.
// `width` and `height` are the box for Sizing::kFit (UINT32_MAX leaves a side
// free), else the exact size. The picture's own refusals come first, as in
// ifquill_decode_scaled.
Refusal DecodeScaled(const std::uint8_t *bytes, std::uint32_t length, const ifquill_info &info,
                     Sizing sizing, std::uint32_t width, std::uint32_t height,
                     ifquill_decoded *decoded) {
  std::size_t whole;
  int status = ifquill_decoded_size(&info, IFQUILL_RGB, 0, &whole);
  if (status != IFQUILL_OK) return DecodeRefusal(status);
  if (sizing == Sizing::kFit) {
    status = ifquill_fit_size(&info, width, height, &width, &height);
    if (status != IFQUILL_OK) return DecodeRefusal(status);
  } else if (width == 0 || height == 0 || width > info.width || height > info.height) {
    return kOutsidePicture;  // told before a buffer of that size is sought
  }
  view.pixels_width = width;
  view.pixels_height = height;
  std::size_t stride = 4 * std::size_t{width};
  if (height > UINT32_MAX / stride) return kNoMemory;
  view.pixels_length = static_cast<std::uint32_t>(stride * height);
  view.pixels = static_cast<std::uint8_t *>(std::malloc(view.pixels_length));
  if (view.pixels == nullptr) return kNoMemory;
  return DecodeRefusal(ifquill_decode_scaled(bytes, length, IFQUILL_RGBA, width, height,
                                             view.pixels, stride, decoded));
}

}  // namespace

extern "C" {

// `width` and `height` are for DecodeScaled; a whole picture ignores them.
EMSCRIPTEN_KEEPALIVE ShotView *web_decode(const std::uint8_t *bytes, std::uint32_t length,
                                          PixelLayout layout, Sizing sizing,
                                          std::uint32_t width, std::uint32_t height) {
  Release();
  view.refusal = HeaderRefusal(bytes, length);
  if (view.refusal != kAccepted) return &view;
  ifquill_info info;
  if (ifquill_read_info(bytes, length, &info) != IFQUILL_OK) {
    view.refusal = kTooShort;
    return &view;
  }
  DescribeHeader(info);
  text = LibraryText(info, ifquill_info_text);
  view.text = text.data();
  view.text_length = static_cast<std::uint32_t>(text.size());

  ifquill_decoded decoded;
  view.refusal = sizing == Sizing::kWhole
                     ? DecodeWhole(bytes, length, info, layout, &decoded)
                     : DecodeScaled(bytes, length, info, sizing, width, height, &decoded);
  if (view.refusal != kAccepted) {
    std::free(view.pixels);
    view.pixels = nullptr;
    view.pixels_length = 0;
    return &view;
  }
  view.picture_bytes = decoded.picture_bytes;
  view.supplied_bytes = decoded.supplied_bytes;
  return &view;
}

EMSCRIPTEN_KEEPALIVE void web_release() { Release(); }

// A header alone, for the page's list: the fields as the decode gives them,
// and the slow rate as the information text writes it, in `text`. A refusal
// of ifquill_read_info, as ifquill-info takes it, is kTooShort here.
EMSCRIPTEN_KEEPALIVE ShotView *web_read_info(const std::uint8_t *bytes, std::uint32_t length) {
  Release();
  ifquill_info info;
  if (ifquill_read_info(bytes, length, &info) != IFQUILL_OK) {
    view.refusal = kTooShort;
    return &view;
  }
  DescribeHeader(info);
  text = LibraryText(info, ifquill_slow_text);
  view.text = text.data();
  view.text_length = static_cast<std::uint32_t>(text.size());
  return &view;
}

// As the converter tells a shot from other files: by a header that
// CheckHeader accepts, the file's bytes padded with zeros to 104.
EMSCRIPTEN_KEEPALIVE int web_is_best_shot(const std::uint8_t *bytes, std::uint32_t length) {
  return HeaderRefusal(bytes, length) == kAccepted;
}

}  // extern "C"
