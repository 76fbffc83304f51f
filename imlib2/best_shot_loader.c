/*
 * The imlib2 loader: best shots for feh, nsxiv and every other program built
 * on imlib2, with the library's pixels as imlib2's opaque ARGB.
 */
#include <Imlib2_Loader.h>
#include <ifquill.h>

/* imlib2 tries these suffixes' loader first; a file of any other name comes
   to every loader in turn, so a shot is taken by its content whatever its
   name, and what is not one goes on to the other loaders. */
static const char *const best_shot_suffixes[] = {"bestshot", "dat"};

/* The library's BGRA is imlib2's ARGB word where the low byte comes first.
   Elsewhere RGBA is, rotated by one byte. */
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
#define ARGB_IN_MEMORY IFQUILL_RGBA
static void RgbaWordsToArgb(uint32_t *pixels, size_t count) {
  for (size_t i = 0; i < count; i++) pixels[i] = pixels[i] >> 8 | pixels[i] << 24;
}
#else
#define ARGB_IN_MEMORY IFQUILL_BGRA
static void RgbaWordsToArgb(uint32_t *pixels, size_t count) {
  (void)pixels;
  (void)count;
}
#endif

static int LoadBestShot(ImlibImage *im, int load_data) {
  const unsigned char *data = im->fi->fdata;
  size_t size = (size_t)im->fi->fsize;
  if (data == NULL || size < 4 || memcmp(data, "BSTS", 4) != 0) return LOAD_FAIL;
  /* The header alone tells the size: a load that asks for no more reads no
     more. */
  struct ifquill_info info;
  switch (ifquill_read_info(data, size < IFQUILL_MINIMUM_SIZE ? size : IFQUILL_MINIMUM_SIZE,
                            &info)) {
    case IFQUILL_OK:
      break;
    case IFQUILL_ERR_TOO_SHORT:  /* a shot cut inside its header */
      return LOAD_BADIMAGE;
    default:
      return LOAD_FAIL;
  }
  size_t bytes;
  if (!IMAGE_DIMENSIONS_OK(info.width, info.height) ||
      ifquill_decoded_size(&info, ARGB_IN_MEMORY, 0, &bytes) != IFQUILL_OK)
    return LOAD_BADIMAGE;
  im->w = (int)info.width;
  im->h = (int)info.height;
  im->has_alpha = 0;
  if (!load_data) return LOAD_SUCCESS;

  uint32_t *pixels = __imlib_AllocateData(im);
  if (pixels == NULL) return LOAD_OOM;
  /* A cut stream still gives its picture, black below. The file is mapped,
     and whatever rewrites it meanwhile, the rows are the ones allocated. */
  int status = ifquill_decode_sized(data, size, ARGB_IN_MEMORY, (uint32_t)im->w, (uint32_t)im->h,
                                    pixels, 0, NULL);
  if (status != IFQUILL_OK) {
    __imlib_FreeData(im);
    return status == IFQUILL_ERR_NO_MEMORY ? LOAD_OOM : LOAD_BADIMAGE;
  }
  RgbaWordsToArgb(pixels, bytes / 4);
  /* The whole picture comes in one decode, so progress is one step of all
     rows, as imlib2's loaders report a picture decoded at once. */
  if (im->lc && __imlib_LoadProgressRows(im, 0, im->h)) return LOAD_BREAK;
  return LOAD_SUCCESS;
}

IMLIB_LOADER(best_shot_suffixes, LoadBestShot, NULL);
