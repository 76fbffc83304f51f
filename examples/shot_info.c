/* shot_info: what a best shot holds, through libifquill alone.
 *
 *   shot_info FILE...                 size and text of each shot
 *   shot_info --raw FORMAT FILE       its pixels (rgb, bgr, rgba or bgra),
 *                                     packed rows, top first, to stdout
 *
 *   cc shot_info.c $(pkg-config --cflags --libs ifquill) -o shot_info
 */
#include <ifquill.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

/* The caller frees the block. An empty file still yields one, with `*size` 0, because room is made
   before the first read; NULL means that the file did not open or that not even the first block
   could be had. */
static unsigned char *read_file(const char *name, size_t *size) {
  FILE *file = fopen(name, "rb");
  unsigned char *bytes = NULL;
  size_t room = 0;
  *size = 0;
  if (file == NULL) return NULL;
  for (;;) {
    if (*size == room) {
      /* The first round passes NULL, which makes realloc act as malloc. The room then goes 65536,
         196608, 458752, so a large file takes few moves. */
      unsigned char *grown = realloc(bytes, room = room * 2 + 65536);
      if (grown == NULL) break;
      bytes = grown;
    }
    size_t got = fread(bytes + *size, 1, room - *size, file);
    *size += got;
    /* A short read only leads to another round. The block was grown above if full, so a count of 0
       comes from the stream and not from asking for 0 bytes. */
    if (got == 0) break;
  }
  fclose(file);
  return bytes;
}

/* Decodes into a buffer of the size the library asks for, held to that
   size: bytes that may change in between (a mapped file) cannot overrun it. */
static unsigned char *decode(const unsigned char *bytes, size_t size, enum ifquill_format format,
                             struct ifquill_decoded *decoded, size_t *pixel_size, int *status) {
  struct ifquill_info info;
  unsigned char *pixels;
  if ((*status = ifquill_read_info(bytes, size, &info)) != IFQUILL_OK) return NULL;
  if ((*status = ifquill_decoded_size(&info, format, 0, pixel_size)) != IFQUILL_OK) return NULL;
  if ((pixels = malloc(*pixel_size)) == NULL) {
    *status = IFQUILL_ERR_NO_MEMORY;
    return NULL;
  }
  if ((*status = ifquill_decode_sized(bytes, size, format, info.width, info.height, pixels, 0,
                                      decoded)) != IFQUILL_OK) {
    free(pixels);
    return NULL;
  }
  return pixels;
}

static int show(const char *name, const char *raw) {
  static const char *const formats[] = {"rgb", "bgr", "rgba", "bgra"};
  enum ifquill_format format = IFQUILL_RGB;
  struct ifquill_info info;
  struct ifquill_decoded decoded;
  char text[IFQUILL_TEXT_MAX + 1];
  size_t size, pixel_size;
  int status = IFQUILL_ERR_ARGUMENT;
  unsigned char *bytes = read_file(name, &size);
  unsigned char *pixels;
  if (bytes == NULL) {
    fprintf(stderr, "%s: cannot be read\n", name);
    return 1;
  }
  if (raw != NULL) {
    /* `formats` must keep the order of the enum, which indexes it. The range is tested before
       strcmp, so an unknown name ends one past IFQUILL_BGRA without reading beyond the array, and
       that value goes on to the library. */
    for (format = IFQUILL_RGB; format <= IFQUILL_BGRA && strcmp(raw, formats[format]) != 0;)
      format = (enum ifquill_format)(format + 1);
  }
  pixels = decode(bytes, size, format, &decoded, &pixel_size, &status);
  if (pixels == NULL) {
    fprintf(stderr, "%s: %s (%s)\n", name, ifquill_status_string(status),
            ifquill_status_name(status));
    free(bytes);
    return 1;
  }
  if (raw != NULL) {
#ifdef _WIN32
    _setmode(_fileno(stdout), _O_BINARY); /* no CR before each 10 */
#endif
    fwrite(pixels, 1, pixel_size, stdout);
  } else {
    /* No status is looked at here, since decode has already read the same bytes with success. */
    ifquill_read_info(bytes, size, &info);
    ifquill_info_text(&info, text, sizeof text);
    printf("%s: %u x %u%s\n%s\n", name, (unsigned)info.width, (unsigned)info.height,
           decoded.complete ? "" : ", cut short: black below", text);
  }
  free(pixels);
  free(bytes);
  return 0;
}

int main(int argc, char **argv) {
  int failed = 0;
  if (argc == 4 && strcmp(argv[1], "--raw") == 0) return show(argv[3], argv[2]);
  if (argc < 2) {
    fprintf(stderr, "usage: shot_info FILE... | shot_info --raw rgb|bgr|rgba|bgra FILE\n");
    return 2;
  }
  printf("libifquill %s\n", ifquill_version());
  /* One bad file does not stop the rest: show gives 0 or 1, and the OR keeps a 1 for the exit
     code. */
  for (int i = 1; i < argc; ++i) failed |= show(argv[i], NULL);
  return failed;
}
