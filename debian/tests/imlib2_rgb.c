/* Writes the packed RGB rows of a picture as any imlib2 program loads it,
 * through the loaders imlib2 finds by itself; fails on a pixel that is not
 * opaque, which a best shot never has. */
#define X_DISPLAY_MISSING
#include <Imlib2.h>
#include <stdint.h>
#include <stdio.h>

int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: imlib2_rgb FILE >RGB\n");
    return 2;
  }
  int error = 0;
  Imlib_Image image = imlib_load_image_with_errno_return(argv[1], &error);
  if (!image) {
    fprintf(stderr, "imlib2_rgb: %s: not loaded (%d)\n", argv[1], error);
    return 1;
  }
  imlib_context_set_image(image);
  long count = (long)imlib_image_get_width() * imlib_image_get_height();
  const uint32_t *pixels = imlib_image_get_data_for_reading_only();
  for (long i = 0; i < count; i++) {
    if (pixels[i] >> 24 != 0xFF) {
      fprintf(stderr, "imlib2_rgb: %s: pixel %ld is not opaque\n", argv[1], i);
      return 1;
    }
    unsigned char rgb[3] = {pixels[i] >> 16 & 0xFF, pixels[i] >> 8 & 0xFF, pixels[i] & 0xFF};
    fwrite(rgb, 1, sizeof rgb, stdout);
  }
  imlib_free_image();
  return 0;
}
