#pragma once

// A best shot as a GdkPixbuf, for the GTK desktop: the pixels GetPicture
// hands a plug-in host, in red, green, blue order, with the information text's
// values as the pixbuf options "Score", "Slow" and "SpellName".
#include <ifquill.h>

#include <cstddef>
#include <cstdint>

typedef struct _GdkPixbuf GdkPixbuf;
typedef struct _GError GError;

// A new pixbuf of the picture in source[0, length), or null with `error` set
// (GDK_PIXBUF_ERROR) for anything the plug-in refuses or that cannot be had.
// Safe for any bytes. A damaged or cut pixel stream still gives a picture
// whose missing part is black, as in the plug-in.
// It is `width` × `height` pixels, decoded at that size, when that is within
// the picture on both sides (a thumbnail); otherwise the whole picture, which
// gdk-pixbuf scales to whatever was asked.
GdkPixbuf *DecodeBestShotPixbuf(const std::uint8_t *source, std::size_t length, int width,
                                int height, GError **error);

// Whether a picture can be made of source[0, length) as far as its header
// tells, before any memory is sought: false, with `error` set, for whatever
// DecodeBestShotPixbuf would refuse. The first 104 bytes are enough to know;
// once it is true, ifquill_read_info reads them.
bool CheckBestShot(const std::uint8_t *source, std::size_t length, GError **error);
