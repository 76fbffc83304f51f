/*
 * libifquill: best shots, the screenshots a game saves as *.dat files that
 * begin with "BSTS", read into pixels and text. The same core makes the
 * pixels and text of every ifquill program.
 *
 * The contract, for every function and any input, however damaged:
 * - it reads nothing of `data` past `size` bytes, and writes nothing outside
 *   the caller's buffers, as their sizes and strides describe them;
 * - it allocates nothing that it hands back: every result lands in memory
 *   the caller gives. It keeps no state between calls, so it is reentrant,
 *   and any number of threads may call at once;
 * - it does not depend on the C locale, and prints nothing;
 * - it reads the header once a call and goes by that copy: bytes that change
 *   during a call give at worst wrong pixels or a refusal, never a read or
 *   write out of bounds, a division by zero or a crash.
 *
 * A best shot has a header of 24 bytes (kind 1) or 104 bytes (kind 2, with a
 * spell name), then an LZSS stream of blue, green, red pixels. Whatever its
 * kind, a file shorter than 104 bytes is not taken: hosts of the Windows
 * plug-in never got one either.
 *
 * C99; C++ sees the same declarations.
 */
#ifndef IFQUILL_H
#define IFQUILL_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32) && defined(IFQUILL_DLL)
#define IFQUILL_API __declspec(dllimport)
#elif defined(__GNUC__) && !defined(_WIN32)
#define IFQUILL_API __attribute__((visibility("default")))
#else
#define IFQUILL_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The major version of this API: the number in the shared object's name. */
#define IFQUILL_API_VERSION 1

/* What every function that can fail returns. */
enum ifquill_status {
  IFQUILL_OK = 0,
  IFQUILL_ERR_ARGUMENT,    /* a null pointer, an unknown format, a stride too
                              small, or a buffer whose size overflows size_t */
  IFQUILL_ERR_TOO_SHORT,   /* fewer than IFQUILL_MINIMUM_SIZE bytes */
  IFQUILL_ERR_WRONG_MAGIC, /* does not begin with "BSTS" */
  IFQUILL_ERR_UNKNOWN_KIND,/* byte 4 is neither 1 nor 2, or byte 5 is not 3 */
  IFQUILL_ERR_ZERO_WIDTH,  /* a header of a picture 0 pixels wide: no pixels */
  IFQUILL_ERR_ZERO_HEIGHT, /* a height of 0: not a best shot */
  IFQUILL_ERR_TOO_LARGE,   /* a bitmap, or a file, of more bytes than 32
                              bits count: the plug-in cannot have it either */
  IFQUILL_ERR_NO_MEMORY,   /* the decoder's working memory (64 KiB at most,
                              and 32 bytes an output column when scaled)
                              cannot be had */
  IFQUILL_ERR_SIZE_CHANGED /* the header no longer gives the size that the
                              caller allocated for: the bytes changed since */
};

/* The fewest bytes a best shot has. */
#define IFQUILL_MINIMUM_SIZE 104

/* Pixel layouts: 3 or 4 bytes a pixel, in the order of the name. Alpha is
   always 255. */
enum ifquill_format { IFQUILL_RGB, IFQUILL_BGR, IFQUILL_RGBA, IFQUILL_BGRA };

/* The two kinds of header. */
enum ifquill_kind { IFQUILL_SHORT_HEADER = 1, IFQUILL_LONG_HEADER = 2 };

/* The header's fields, as stored. */
struct ifquill_info {
  uint32_t width, height;
  uint32_t kind;              /* an ifquill_kind: only a long header has a
                                 spell name */
  uint32_t score;
  float slow;                 /* the slow rate in percent */
  uint32_t spell_name_length; /* 0 in a short header */
  uint8_t spell_name[81];     /* the stored bytes up to the first zero (80 at
                                 most), then a zero; all zero in a short header */
};

/*
 * Reads the header at `data` (the first IFQUILL_MINIMUM_SIZE bytes are
 * enough) into `*info`. Refuses exactly what the Windows plug-in refuses,
 * each refusal with its own status, checked in this order: TOO_SHORT,
 * WRONG_MAGIC, ZERO_HEIGHT, UNKNOWN_KIND. A width of 0 is read, as the
 * plug-in reads it; only ifquill_decode refuses it. On any error `*info` is
 * untouched.
 */
IFQUILL_API int ifquill_read_info(const void *data, size_t size, struct ifquill_info *info);

/*
 * Bytes a pixel in `format`: 3 or 4, or 0 for a value that is not a format.
 */
IFQUILL_API size_t ifquill_bytes_per_pixel(enum ifquill_format format);

/*
 * The bytes that ifquill_decode writes across for this header, in `format`,
 * rows `stride` bytes apart (0: packed, width × bytes a pixel), into *size:
 * (height - 1) * stride + width * bytes a pixel. ZERO_WIDTH, ZERO_HEIGHT or
 * TOO_LARGE where ifquill_decode would refuse the picture, IFQUILL_ERR_ARGUMENT for a
 * null pointer, an unknown format, a stride too small, or a size beyond
 * size_t; *size is untouched then.
 */
IFQUILL_API int ifquill_decoded_size(const struct ifquill_info *info, enum ifquill_format format,
                                     size_t stride, size_t *size);

/* How much of the picture a decode got. */
struct ifquill_decoded {
  int complete;            /* 1 when the stream supplied every pixel, else 0 */
  uint32_t supplied_bytes; /* bytes of the picture's blue, green, red rows
                              that the stream supplied, top row first */
  uint32_t picture_bytes;  /* width × height × 3: all of them */
};

/*
 * Decodes the best shot at `data` (the whole file) into `height` rows of
 * `width` pixels in `format`, the top row first: row r starts at
 * (uint8_t *)pixels + r * stride. The buffer must hold the bytes that
 * ifquill_decoded_size gives.
 * A stride of 0 means packed rows. The bytes between rows are never
 * written. These are exactly the pixels that the Windows plug-in gives.
 *
 * A cut or damaged stream still gives IFQUILL_OK: what the stream supplies,
 * black (alpha 255) below, and `decoded->complete` 0; `decoded` may be NULL.
 * Every refusal leaves `pixels` and `*decoded` untouched. A null pointer or
 * an unknown format is IFQUILL_ERR_ARGUMENT before the header is read; the
 * refusals of ifquill_read_info follow, then those of ifquill_decoded_size,
 * then IFQUILL_ERR_TOO_LARGE for a file of more bytes than 32 bits count
 * (the plug-in cannot have it either), and IFQUILL_ERR_NO_MEMORY last.
 */
IFQUILL_API int ifquill_decode(const void *data, size_t size, enum ifquill_format format,
                               void *pixels, size_t stride, struct ifquill_decoded *decoded);

/*
 * ifquill_decode into a buffer allocated for a `width` × `height` picture,
 * as an earlier ifquill_read_info gave it: IFQUILL_ERR_SIZE_CHANGED, with
 * nothing written, when the header that this call reads gives another size
 * (the file was rewritten in between). It comes after the refusals of
 * ifquill_read_info and before all others, which are ifquill_decode's.
 * A caller whose bytes may change between its calls uses this one.
 */
IFQUILL_API int ifquill_decode_sized(const void *data, size_t size, enum ifquill_format format,
                                     uint32_t width, uint32_t height, void *pixels,
                                     size_t stride, struct ifquill_decoded *decoded);

/*
 * The size that fits a box of at most max_width × max_height, keeping the
 * picture's shape: the picture's own size when it fits; otherwise the side
 * that bounds it gets the box's size and the other side its share, rounded
 * half up and 1 at least. A 1920 × 1080 shot fits 256 × 256 as 256 × 144.
 * IFQUILL_ERR_ARGUMENT for a null pointer or a box of 0; ZERO_WIDTH and
 * ZERO_HEIGHT as ifquill_decoded_size gives them. *width and *height are
 * untouched on any error.
 */
IFQUILL_API int ifquill_fit_size(const struct ifquill_info *info, uint32_t max_width,
                                 uint32_t max_height, uint32_t *width, uint32_t *height);

/*
 * Decodes the best shot at `data` as ifquill_decode does, at `width` ×
 * `height` pixels (1 to the picture's own size on each side): each pixel is,
 * per channel, the average of the box of source pixels it covers, columns
 * floor(X·W/w) to floor((X+1)·W/w) - 1 and rows likewise, rounded half up.
 * Pixels that a cut stream does not supply are black and count in the
 * average. At the picture's own size these are ifquill_decode's bytes.
 * The buffer holds (height - 1) * stride + width * bytes a pixel (stride 0:
 * packed). `decoded` counts the whole picture's bytes. The whole picture is
 * never held: the working memory is the decoder's 64 KiB at most and 32
 * bytes an output column, whatever the picture's size.
 * The refusals are ifquill_decode's, in its order, then
 * IFQUILL_ERR_ARGUMENT for a width or height of 0 or beyond the picture's,
 * or a stride too small for `width`; nothing is written on any refusal.
 * The picture's size is the one its header gives in this call: where the
 * bytes changed since the caller chose `width` and `height`, the picture
 * still shrinks into them, or is refused when it is no longer that large.
 */
IFQUILL_API int ifquill_decode_scaled(const void *data, size_t size, enum ifquill_format format,
                                      uint32_t width, uint32_t height, void *pixels,
                                      size_t stride, struct ifquill_decoded *decoded);

/*
 * Both texts below are UTF-8. Each writes at most `out_size` bytes with a
 * terminating zero (nothing when `out_size` is 0, and `out` may then be
 * NULL), and returns the length that the whole text needs without its zero,
 * as snprintf does: a result >= out_size means the text was cut. The whole
 * text is never longer than IFQUILL_TEXT_MAX bytes. Both return 0 with an
 * empty text when their working memory (a few hundred bytes) cannot be had,
 * or when `info` is NULL.
 */
#define IFQUILL_TEXT_MAX 512

/*
 * The spell name as it reads: Japanese (code page 932, as Windows reads it)
 * as UTF-8 where its bytes read back exactly; otherwise printable ASCII as it
 * is and every other byte, and the backslash, as \xHH, which gives the exact
 * bytes back. The text is ASCII unless the name was read as Japanese. Empty
 * in a short header.
 */
IFQUILL_API size_t ifquill_spell_name_utf8(const struct ifquill_info *info, char *out,
                                           size_t out_size);

/*
 * The information text: the Windows plug-in's lines, "Score: 1234567",
 * "Slow: 2.500000%" and, in a long header, "SpellName: " with the name as
 * ifquill_spell_name_utf8 reads it, joined by "\n".
 */
IFQUILL_API size_t ifquill_info_text(const struct ifquill_info *info, char *out,
                                     size_t out_size);

/*
 * The slow rate as the information text writes it, such as "2.500000%"; the
 * same rule for writing as both texts above.
 */
IFQUILL_API size_t ifquill_slow_text(const struct ifquill_info *info, char *out,
                                     size_t out_size);

/* A sentence for a status, in English; "unknown status" for other values. */
IFQUILL_API const char *ifquill_status_string(int status);

/* A short stable name for a status, for programs: "ok", "argument",
   "too-short", "wrong-magic", "unknown-kind", "zero-width", "zero-height",
   "too-large", "no-memory", "size-changed"; "unknown" for other values. */
IFQUILL_API const char *ifquill_status_name(int status);

/* The library's version, such as "0.6.0". */
IFQUILL_API const char *ifquill_version(void);

#ifdef __cplusplus
}
#endif

#endif /* IFQUILL_H */
