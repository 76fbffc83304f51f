// The library's face: ifquill.h's calls translated onto the core. Nothing
// here may throw past the C boundary, so the calls that build strings catch.
#include "include/ifquill.h"

#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "decode/picture_rows.h"
#include "decode/pixel_formats.h"
#include "format/best_shot_header.h"
#include "format/info_text.h"
#include "format/readable_text.h"

namespace {

// Callers size their reads by the public constant while ReadHeaderOnce tests the core's, so the
// two must not drift apart.
static_assert(IFQUILL_MINIMUM_SIZE == kMinimumPictureLength, "the plug-in's minimum");
static_assert(sizeof(ifquill_info::spell_name) == kSpellNameLength + 1, "room for the zero");

// CheckHeader's own steps, so that each refusal has its status.
int HeaderStatus(const BestShotHeader &header) {
  // From here on one of the checks has failed. The order decides which is named: a file with a
  // wrong magic and a height of 0 gives WRONG_MAGIC. What passes the first two tests can only have
  // an unknown kind.
  if (header.Kind() != kNotBestShot) return IFQUILL_OK;
  if (!header.HasMagic()) return IFQUILL_ERR_WRONG_MAGIC;
  if (header.Height() == 0) return IFQUILL_ERR_ZERO_HEIGHT;
  return IFQUILL_ERR_UNKNOWN_KIND;
}

// The fields of a header that HeaderStatus accepts.
ifquill_info InfoOf(const BestShotHeader &header) {
  // Starts all zero, which gives a short header its empty name and a long one the zero after its
  // name: the copy below adds none.
  ifquill_info read{};
  read.width = header.Width();
  read.height = header.Height();
  read.kind = static_cast<std::uint32_t>(header.Kind());
  read.score = header.Score();
  read.slow = header.Slow();
  if (read.kind == kLongHeader) {
    std::string_view name = header.SpellName();
    read.spell_name_length = static_cast<std::uint32_t>(name.size());
    std::memcpy(read.spell_name, name.data(), name.size());
  }
  return read;
}

// A call's one read of the header: the copy it decodes by, and its fields.
// The bytes at `data` may change during the call; nothing after this looks
// at the header there again.
struct ReadHeader {
  std::optional<BestShotHeader> header;
  ifquill_info info{};
};

// `data` must not be null; the callers check that. A width of 0 passes here, and `info` stays all
// zero unless the status is IFQUILL_OK.
int ReadHeaderOnce(const void *data, std::size_t size, ReadHeader *read) {
  // Must come before the header is built, since its constructor gets a pointer and no length.
  if (size < kMinimumPictureLength) return IFQUILL_ERR_TOO_SHORT;
  read->header.emplace(static_cast<const std::uint8_t *>(data));
  int status = HeaderStatus(*read->header);
  if (status == IFQUILL_OK) read->info = InfoOf(*read->header);
  return status;
}

// No value means a header without a spell name, which is not the same as a long header whose name
// is empty. The view points into `info` and must not outlive it.
std::optional<std::string_view> SpellNameOf(const ifquill_info &info) {
  if (info.kind != kLongHeader) return std::nullopt;
  // `info` comes from the caller and may hold any length: 500 is cut to kSpellNameLength, so
  // nothing past the array is read.
  std::uint32_t length = info.spell_name_length < kSpellNameLength ? info.spell_name_length
                                                                    : kSpellNameLength;
  return std::string_view(reinterpret_cast<const char *>(info.spell_name), length);
}

InfoText InfoTextOf(const ifquill_info &info) {
  return InfoText(info.score, info.slow, SpellNameOf(info));
}

// snprintf's rule: as much as fits with a zero after it, and the whole length.
std::size_t CopyOut(std::string_view text, char *out, std::size_t out_size) {
  if (out != nullptr && out_size != 0) {
    // One byte is kept for the zero. The 9 characters of "2.500000%" with an out_size of 5 give
    // "2.50" and the result 9; an out_size of 9 still cuts the last character, and 10 holds it
    // all.
    std::size_t count = text.size() < out_size ? text.size() : out_size - 1;
    std::memcpy(out, text.data(), count);
    out[count] = '\0';
  }
  return text.size();
}

// Runs `make_text` inside the try, as an exception must not reach a C caller. `out` is written
// only once the whole text exists, so running out of memory leaves an empty text, never half of
// one.
template <class MakeText>
std::size_t WriteText(const ifquill_info *info, char *out, std::size_t out_size,
                      MakeText make_text) {
  if (info == nullptr) return CopyOut("", out, out_size);
  try {
    return CopyOut(make_text(*info), out, out_size);
  } catch (const std::bad_alloc &) {
    return CopyOut("", out, out_size);
  }
}

// Takes an int because a C caller can pass any number as the enum. The test relies on the formats
// being consecutive, from IFQUILL_RGB to IFQUILL_BGRA.
bool IsFormat(int format) { return format >= IFQUILL_RGB && format <= IFQUILL_BGRA; }

// A value that is no format also ends up as kBgr, so IsFormat has to be asked first.
PixelLayout LayoutOf(ifquill_format format) {
  switch (format) {
    case IFQUILL_RGB:
      return PixelLayout::kRgb;
    case IFQUILL_BGR:
      break;
    case IFQUILL_RGBA:
      return PixelLayout::kRgba;
    case IFQUILL_BGRA:
      return PixelLayout::kBgra;
  }
  return PixelLayout::kBgr;
}

// The bytes that rows of this shape span, or 0 when size_t cannot hold them.
std::size_t SpanOfRows(std::size_t stride, std::uint32_t height, std::size_t row_bytes) {
  // `height` must be 1 at least: 0 would wrap around to 4294967295 rows.
  std::size_t last = height - 1;
  // Divides instead of multiplying, so that the test itself cannot overflow.
  if (last != 0 && stride > (SIZE_MAX - row_bytes) / last) return 0;
  // The last row counts without its padding: 3 rows of 12 bytes, 16 apart, span 2 * 16 + 12 = 44.
  // The result is 0 only if `row_bytes` is, which leaves 0 free to report an overflow.
  return last * stride + row_bytes;
}

void Report(const ifquill_info &info, std::uint32_t produced, ifquill_decoded *decoded) {
  if (decoded == nullptr) return;
  // The product is kept in 32 bits, so the size must have passed ifquill_decoded_size first: 40000
  // × 40000 × 3 would be 4,800,000,000. A 64 × 48 picture has 9216 bytes, and with 5000 of them
  // supplied `complete` is 0.
  decoded->picture_bytes = info.width * kStoredPixelBytes * info.height;
  decoded->supplied_bytes = produced;
  decoded->complete = produced == decoded->picture_bytes;
}

// ifquill_decode after its header is read.
int DecodeWhole(const ReadHeader &read, const void *data, std::size_t size, ifquill_format format,
                void *pixels, std::size_t stride, ifquill_decoded *decoded) {
  std::size_t span;
  // Called for its refusals alone, before anything is written; the span itself is not used.
  int status = ifquill_decoded_size(&read.info, format, stride, &span);
  if (status != IFQUILL_OK) return status;
  // The plug-in's lengths are 32 bits wide: it can have no larger file.
  if (size > UINT32_MAX) return IFQUILL_ERR_TOO_LARGE;

  // The decoder needs the real distance between rows: 47 pixels in IFQUILL_BGR make it 141.
  if (stride == 0) stride = std::size_t{read.info.width} * ifquill_bytes_per_pixel(format);
  std::uint32_t produced = 0;
  // Both casts rest on checks made above: the size fits 32 bits, and ifquill_decoded_size refuses
  // a stride beyond PTRDIFF_MAX. The header goes in as the copy, so its fields are not taken from
  // `data` again.
  if (!DecodePictureRows(*read.header, static_cast<const std::uint8_t *>(data),
                         static_cast<std::uint32_t>(size), static_cast<std::uint8_t *>(pixels),
                         static_cast<std::ptrdiff_t>(stride), &produced, LayoutOf(format))) {
    return IFQUILL_ERR_NO_MEMORY;
  }
  // A cut stream arrives here too, with a smaller `produced`; only a lack of memory returns early
  // and leaves `*decoded` as it was.
  Report(read.info, produced, decoded);
  return IFQUILL_OK;
}

}  // namespace

extern "C" {

int ifquill_read_info(const void *data, size_t size, ifquill_info *info) {
  if (data == nullptr || info == nullptr) return IFQUILL_ERR_ARGUMENT;
  // Filled in locally and copied at the end, which keeps `*info` untouched on a refusal.
  ReadHeader read;
  int status = ReadHeaderOnce(data, size, &read);
  if (status != IFQUILL_OK) return status;
  *info = read.info;
  return IFQUILL_OK;
}

size_t ifquill_bytes_per_pixel(ifquill_format format) {
  // Without the test an unknown format would get the 3 bytes of kBgr.
  return IsFormat(format) ? BytesPerPixel(LayoutOf(format)) : 0;
}

int ifquill_decoded_size(const ifquill_info *info, ifquill_format format, size_t stride,
                         size_t *size) {
  if (info == nullptr || size == nullptr || !IsFormat(format)) return IFQUILL_ERR_ARGUMENT;
  if (info->width == 0) return IFQUILL_ERR_ZERO_WIDTH;
  if (info->height == 0) return IFQUILL_ERR_ZERO_HEIGHT;
  // Where the plug-in's bitmap cannot be had, no picture is given anywhere.
  if (info->width > UINT16_MAX || info->height > UINT16_MAX ||
      !FitsInBitmap(static_cast<std::uint16_t>(info->width),
                    static_cast<std::uint16_t>(info->height))) {
    // The range tests stand before the casts to 16 bits, where a width of 70000 would turn into
    // 4464 and be judged as that.
    return IFQUILL_ERR_TOO_LARGE;
  }
  std::size_t row_bytes = std::size_t{info->width} * ifquill_bytes_per_pixel(format);
  if (stride == 0) stride = row_bytes;
  // A smaller stride would make rows overlap, and the decoder takes the stride as a signed
  // ptrdiff_t.
  if (stride < row_bytes || stride > static_cast<std::size_t>(PTRDIFF_MAX)) {
    return IFQUILL_ERR_ARGUMENT;
  }
  std::size_t span = SpanOfRows(stride, info->height, row_bytes);
  // The width is not 0 here, so a span of 0 can only mean that size_t overflowed.
  if (span == 0) return IFQUILL_ERR_ARGUMENT;
  *size = span;
  return IFQUILL_OK;
}

int ifquill_fit_size(const ifquill_info *info, uint32_t max_width, uint32_t max_height,
                     uint32_t *width, uint32_t *height) {
  if (info == nullptr || width == nullptr || height == nullptr || max_width == 0 ||
      max_height == 0) {
    return IFQUILL_ERR_ARGUMENT;
  }
  if (info->width == 0) return IFQUILL_ERR_ZERO_WIDTH;
  if (info->height == 0) return IFQUILL_ERR_ZERO_HEIGHT;
  // In 64 bits the products of two 32-bit sides, and the half added for rounding, cannot overflow.
  std::uint64_t w = info->width, h = info->height;
  if (w <= max_width && h <= max_height) {
    *width = info->width;
    *height = info->height;
  } else if (w * max_height >= h * max_width) {
    // The width bounds the picture here; comparing products avoids a division. Adding w / 2 rounds
    // half up: 640 × 480 into 100 × 100 gives (48000 + 320) / 640 = 75. A 1000 × 1 picture gives
    // 600 / 1000 = 0, which is raised to 1.
    std::uint64_t fitted = (h * max_width + w / 2) / w;
    *width = max_width;
    *height = fitted == 0 ? 1 : static_cast<std::uint32_t>(fitted);
  } else {
    // The same with the sides exchanged: 480 × 640 into 100 × 100 becomes 75 × 100.
    std::uint64_t fitted = (w * max_height + h / 2) / h;
    *width = fitted == 0 ? 1 : static_cast<std::uint32_t>(fitted);
    *height = max_height;
  }
  return IFQUILL_OK;
}

int ifquill_decode(const void *data, size_t size, ifquill_format format, void *pixels,
                   size_t stride, ifquill_decoded *decoded) {
  if (data == nullptr || pixels == nullptr || !IsFormat(format)) return IFQUILL_ERR_ARGUMENT;
  ReadHeader read;
  int status = ReadHeaderOnce(data, size, &read);
  if (status != IFQUILL_OK) return status;
  return DecodeWhole(read, data, size, format, pixels, stride, decoded);
}

int ifquill_decode_sized(const void *data, size_t size, ifquill_format format, uint32_t width,
                         uint32_t height, void *pixels, size_t stride, ifquill_decoded *decoded) {
  if (data == nullptr || pixels == nullptr || !IsFormat(format)) return IFQUILL_ERR_ARGUMENT;
  ReadHeader read;
  int status = ReadHeaderOnce(data, size, &read);
  if (status != IFQUILL_OK) return status;
  // Compares the same copy that DecodeWhole decodes by, so the size cannot change in between.
  // Without this, a file rewritten from 64 × 48 to 640 × 480 would be written past the end of the
  // caller's buffer.
  if (read.info.width != width || read.info.height != height) return IFQUILL_ERR_SIZE_CHANGED;
  return DecodeWhole(read, data, size, format, pixels, stride, decoded);
}

int ifquill_decode_scaled(const void *data, size_t size, ifquill_format format, uint32_t width,
                          uint32_t height, void *pixels, size_t stride,
                          ifquill_decoded *decoded) {
  if (data == nullptr || pixels == nullptr || !IsFormat(format)) return IFQUILL_ERR_ARGUMENT;
  ReadHeader read;
  int status = ReadHeaderOnce(data, size, &read);
  if (status != IFQUILL_OK) return status;
  const ifquill_info &info = read.info;
  // The whole picture's refusals, whatever the rows it shrinks into.
  std::size_t whole_span;
  // IFQUILL_RGB and a stride of 0 keep the caller's format and stride out of this answer, which is
  // about the picture's own size. The caller's stride is tested below against the smaller width.
  status = ifquill_decoded_size(&info, IFQUILL_RGB, 0, &whole_span);
  if (status != IFQUILL_OK) return status;
  if (size > UINT32_MAX) return IFQUILL_ERR_TOO_LARGE;
  // Only shrinking gives each output pixel a source pixel to average: 2 columns spread over 3
  // would leave the first with the box from 0 to floor(2/3) - 1, which is empty.
  if (width == 0 || height == 0 || width > info.width || height > info.height) {
    return IFQUILL_ERR_ARGUMENT;
  }
  std::size_t row_bytes = std::size_t{width} * ifquill_bytes_per_pixel(format);
  if (stride == 0) stride = row_bytes;
  // The same limits as in ifquill_decoded_size, but for the rows written: here the buffer holds
  // `width` × `height` pixels, not the whole picture.
  if (stride < row_bytes || stride > static_cast<std::size_t>(PTRDIFF_MAX) ||
      SpanOfRows(stride, height, row_bytes) == 0) {
    return IFQUILL_ERR_ARGUMENT;
  }

  std::uint32_t produced = 0;
  ScaledRows rows{static_cast<std::uint8_t *>(pixels), static_cast<std::ptrdiff_t>(stride), width,
                  height, LayoutOf(format)};
  if (!DecodeScaledPictureRows(*read.header, static_cast<const std::uint8_t *>(data),
                               static_cast<std::uint32_t>(size), rows, &produced)) {
    return IFQUILL_ERR_NO_MEMORY;
  }
  // `info` holds the picture's own size, so `complete` tells whether the stream supplied the whole
  // picture, however small the output is.
  Report(info, produced, decoded);
  return IFQUILL_OK;
}

size_t ifquill_spell_name_utf8(const ifquill_info *info, char *out, size_t out_size) {
  return WriteText(info, out, out_size, [](const ifquill_info &read) {
    // A short header has no name and gives an empty text with the result 0.
    std::optional<std::string_view> name = SpellNameOf(read);
    return name ? ReadSpellName(*name).text : std::string();
  });
}

size_t ifquill_info_text(const ifquill_info *info, char *out, size_t out_size) {
  return WriteText(info, out, out_size,
                   [](const ifquill_info &read) { return ReadableInfoText(InfoTextOf(read)); });
}

size_t ifquill_slow_text(const ifquill_info *info, char *out, size_t out_size) {
  return WriteText(info, out, out_size, [](const ifquill_info &read) {
    // Copied into a string of its own, because the InfoText is a temporary that ends with this
    // statement.
    return std::string(InfoTextOf(read).Slow());
  });
}

// The sentences are string literals: they stay valid for the whole run, and the caller must not
// free them.
const char *ifquill_status_string(int status) {
  switch (status) {
    case IFQUILL_OK:
      return "a best shot";
    case IFQUILL_ERR_ARGUMENT:
      return "an argument is missing or out of range";
    case IFQUILL_ERR_TOO_SHORT:
      return "too short to be a best shot: a best shot has 104 bytes at least";
    case IFQUILL_ERR_WRONG_MAGIC:
      return "not a best shot: it does not begin with BSTS";
    case IFQUILL_ERR_UNKNOWN_KIND:
      return "not a best shot: an unknown kind of header";
    case IFQUILL_ERR_ZERO_WIDTH:
      return "the picture is 0 pixels wide";
    case IFQUILL_ERR_ZERO_HEIGHT:
      return "not a best shot: its height is 0";
    case IFQUILL_ERR_TOO_LARGE:
      return "the picture is too large";
    case IFQUILL_ERR_NO_MEMORY:
      return "not enough memory to decode";
    case IFQUILL_ERR_SIZE_CHANGED:
      return "the header no longer gives the size that was allocated for";
  }
  return "unknown status";
}

// A new status needs a case here and in ifquill_status_string; without one it falls through to the
// "unknown" answers.
const char *ifquill_status_name(int status) {
  switch (status) {
    case IFQUILL_OK:
      return "ok";
    case IFQUILL_ERR_ARGUMENT:
      return "argument";
    case IFQUILL_ERR_TOO_SHORT:
      return "too-short";
    case IFQUILL_ERR_WRONG_MAGIC:
      return "wrong-magic";
    case IFQUILL_ERR_UNKNOWN_KIND:
      return "unknown-kind";
    case IFQUILL_ERR_ZERO_WIDTH:
      return "zero-width";
    case IFQUILL_ERR_ZERO_HEIGHT:
      return "zero-height";
    case IFQUILL_ERR_TOO_LARGE:
      return "too-large";
    case IFQUILL_ERR_NO_MEMORY:
      return "no-memory";
    case IFQUILL_ERR_SIZE_CHANGED:
      return "size-changed";
  }
  return "unknown";
}

// From VERSION, by the build.
const char *ifquill_version(void) { return IFQUILL_VERSION_TEXT; }

}  // extern "C"
