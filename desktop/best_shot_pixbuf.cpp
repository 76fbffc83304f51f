#include "desktop/best_shot_pixbuf.h"

#include <cstring>
#include <string>
#include <string_view>

// The core's platform header first: GLib defines TRUE and FALSE only where
// nobody has yet.
#include "decode/checked_size.h"
#include "decode/picture.h"
#include "decode/rgb_rows.h"
#include "format/best_shot_header.h"
#include "format/picture_info.h"
#include "format/readable_text.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

namespace {

constexpr char kMagic[] = "BSTS";

// Option values are UTF-8 for whoever shows them.
void SetOption(GdkPixbuf *pixbuf, const char *key, std::string_view value) {
  gdk_pixbuf_set_option(pixbuf, key, std::string(value).c_str());
}

bool Refuse(GError **error, GdkPixbufError code, const char *message) {
  g_set_error_literal(error, GDK_PIXBUF_ERROR, code, message);
  return false;
}

}  // namespace

bool CheckBestShot(const std::uint8_t *source, std::size_t length, GError **error) {
  if (!IsAcceptedPicture(source, length)) {
    bool has_magic = length >= 4 && std::memcmp(source, kMagic, 4) == 0;
    if (has_magic && length < kMinimumPictureLength) {
      return Refuse(error, GDK_PIXBUF_ERROR_CORRUPT_IMAGE,
                    "Best-shot file cut short: it holds fewer than the 104 bytes every best shot "
                    "begins with");
    }
    return Refuse(error, GDK_PIXBUF_ERROR_UNKNOWN_TYPE,
                  "Not a best shot: the file does not begin with a best-shot header");
  }
  // The plug-in's sources are 32-bit lengths; no real shot comes near that.
  if (length > UINT32_MAX) {
    return Refuse(error, GDK_PIXBUF_ERROR_CORRUPT_IMAGE, "Best-shot file larger than 4 GiB");
  }
  BestShotHeader header(source);
  int width = header.Width();
  int height = header.Height();
  // The plug-in cannot lock a pixel block of 0 bytes either.
  if (width == 0) {
    return Refuse(error, GDK_PIXBUF_ERROR_CORRUPT_IMAGE, "Best-shot picture 0 pixels wide");
  }
  // As in the plug-in, a picture whose pixels do not fit in 32 bits is
  // refused rather than attempted: a small damaged file must not make a
  // thumbnailer reach for many gigabytes.
  int stride = gdk_pixbuf_calculate_rowstride(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
  if (stride <= 0 || !CheckedSize::Product(static_cast<std::uint32_t>(stride), height).IsValid()) {
    g_set_error(error, GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY,
                "Best-shot picture of %d × %d pixels too large to load", width, height);
    return false;
  }
  return true;
}

GdkPixbuf *DecodeBestShotPixbuf(const std::uint8_t *source, std::size_t length, GError **error) {
  if (!CheckBestShot(source, length, error)) return nullptr;
  BestShotHeader header(source);
  int width = header.Width();
  int height = header.Height();
  GdkPixbuf *pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
  if (pixbuf == nullptr) {
    g_set_error(error, GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY,
                "Not enough memory for a best-shot picture of %d × %d pixels", width, height);
    return nullptr;
  }

  guint8 *pixels = gdk_pixbuf_get_pixels(pixbuf);
  int stride = gdk_pixbuf_get_rowstride(pixbuf);
  if (!DecodePictureRows(source, static_cast<std::uint32_t>(length), pixels, stride)) {
    g_object_unref(pixbuf);
    Refuse(error, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY,
           "Not enough memory to decode the best-shot picture");
    return nullptr;
  }
  for (int r = 0; r < height; ++r) {
    SwapRedAndBlue(pixels + static_cast<std::size_t>(r) * stride,
                   static_cast<std::uint32_t>(width));
  }

  InfoText text(header);
  SetOption(pixbuf, "Score", text.Score());
  SetOption(pixbuf, "Slow", text.Slow());
  if (header.Kind() == kLongHeader) {
    SetOption(pixbuf, "SpellName", ReadSpellName(header.SpellName()).text);
  }
  return pixbuf;
}
