#include "desktop/best_shot_pixbuf.h"

#include <cstring>
#include <string>

#include <gdk-pixbuf/gdk-pixbuf.h>

namespace {

// The constant false lets a caller set the error and return in one statement.
bool Refuse(GError **error, GdkPixbufError code, const char *message) {
  g_set_error_literal(error, GDK_PIXBUF_ERROR, code, message);
  return false;
}

bool TooLarge(GError **error, const ifquill_info &info) {
  g_set_error(error, GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY,
              "Best-shot picture of %u × %u pixels too large to load", info.width, info.height);
  return false;
}

// Option values are UTF-8 for whoever shows them.
template <class Text>
void SetTextOption(GdkPixbuf *pixbuf, const char *key, const ifquill_info &info, Text text) {
  char value[IFQUILL_TEXT_MAX + 1];
  text(&info, value, sizeof value);
  // gdk-pixbuf copies the key and value, so the local buffer may end here.
  gdk_pixbuf_set_option(pixbuf, key, value);
}

// Three bytes a pixel, padded to a multiple of four: width 3 gives 12. The result is -1 when
// gdk-pixbuf cannot count the size.
int PixbufStride(const ifquill_info &info) {
  return gdk_pixbuf_calculate_rowstride(GDK_COLORSPACE_RGB, FALSE, 8, static_cast<int>(info.width),
                                        static_cast<int>(info.height));
}

// CheckBestShot, keeping the header it read in *info.
bool ReadBestShotHeader(const std::uint8_t *source, std::size_t length, ifquill_info *info,
                        GError **error) {
  int status = ifquill_read_info(source, length, info);
  if (status == IFQUILL_ERR_TOO_SHORT && length >= 4 && std::memcmp(source, "BSTS", 4) == 0) {
    return Refuse(error, GDK_PIXBUF_ERROR_CORRUPT_IMAGE,
                  "Best-shot file cut short: it holds fewer than the 104 bytes every best shot "
                  "begins with");
  }
  if (status != IFQUILL_OK) {
    return Refuse(error, GDK_PIXBUF_ERROR_UNKNOWN_TYPE,
                  "Not a best shot: the file does not begin with a best-shot header");
  }
  // The plug-in's sources are 32-bit lengths; no real shot comes near that.
  if (length > UINT32_MAX) {
    return Refuse(error, GDK_PIXBUF_ERROR_CORRUPT_IMAGE, "Best-shot file larger than 4 GiB");
  }
  // As in the plug-in, a picture whose pixels do not fit in 32 bits is
  // refused rather than attempted: a small damaged file must not make a
  // thumbnailer reach for many gigabytes.
  std::size_t size;
  // gdk-pixbuf asserts on a width of 0, which the library refuses by name.
  int stride = info->width == 0 ? 0 : PixbufStride(*info);
  switch (ifquill_decoded_size(info, IFQUILL_RGB, stride > 0 ? stride : 0, &size)) {
    case IFQUILL_OK:
      break;
    case IFQUILL_ERR_ZERO_WIDTH:
      return Refuse(error, GDK_PIXBUF_ERROR_CORRUPT_IMAGE, "Best-shot picture 0 pixels wide");
    default:
      return TooLarge(error, *info);
  }
  if (stride <= 0 || size > UINT32_MAX) return TooLarge(error, *info);
  return true;
}

}  // namespace

bool CheckBestShot(const std::uint8_t *source, std::size_t length, GError **error) {
  ifquill_info info;
  return ReadBestShotHeader(source, length, &info, error);
}

GdkPixbuf *DecodeBestShotPixbuf(const std::uint8_t *source, std::size_t length, int width,
                                int height, GError **error) {
  ifquill_info info;
  if (!ReadBestShotHeader(source, length, &info, error)) return nullptr;
  // Any size not within the picture gets all of it, which gdk-pixbuf scales.
  if (width < 1 || height < 1 || static_cast<std::uint32_t>(width) > info.width ||
      static_cast<std::uint32_t>(height) > info.height) {
    width = static_cast<int>(info.width);
    height = static_cast<int>(info.height);
  }
  bool scaled = static_cast<std::uint32_t>(width) != info.width ||
                static_cast<std::uint32_t>(height) != info.height;
  GdkPixbuf *pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
  if (pixbuf == nullptr) {
    g_set_error(error, GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY,
                "Not enough memory for a best-shot picture of %d × %d pixels", width, height);
    return nullptr;
  }

  auto *pixels = gdk_pixbuf_get_pixels(pixbuf);
  auto stride = static_cast<std::size_t>(gdk_pixbuf_get_rowstride(pixbuf));
  int status = scaled ? ifquill_decode_scaled(source, length, IFQUILL_RGB,
                                              static_cast<std::uint32_t>(width),
                                              static_cast<std::uint32_t>(height), pixels, stride,
                                              nullptr)
                      : ifquill_decode_sized(source, length, IFQUILL_RGB, info.width, info.height,
                                             pixels, stride, nullptr);
  if (status != IFQUILL_OK) {
    g_object_unref(pixbuf);
    // The bytes changed since their header was read; the rest is memory.
    if (status == IFQUILL_ERR_SIZE_CHANGED || status == IFQUILL_ERR_ARGUMENT) {
      Refuse(error, GDK_PIXBUF_ERROR_CORRUPT_IMAGE,
             "Best-shot file changed while it was read: its header gives another size");
    } else {
      Refuse(error, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY,
             "Not enough memory to decode the best-shot picture");
    }
    return nullptr;
  }

  gdk_pixbuf_set_option(pixbuf, "Score", std::to_string(info.score).c_str());
  SetTextOption(pixbuf, "Slow", info, ifquill_slow_text);
  if (info.kind == IFQUILL_LONG_HEADER) {
    SetTextOption(pixbuf, "SpellName", info, ifquill_spell_name_utf8);
  }
  return pixbuf;
}
