/*
 * The glycin loader for best shots: glycin starts it in its sandbox with the
 * D-Bus connection on standard input, calls Init with the picture's
 * descriptor, and Frame for the pixels, which go back in a memory file.
 */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "glycin/dbus_wire.h"
#include <ifquill.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#define LOADER_INTERFACE "org.gnome.glycin.Loader"
#define ERROR_UNSUPPORTED "org.gnome.glycin.Error.UnsupportedImageFormat"
#define ERROR_LOADING "org.gnome.glycin.Error.LoadingError"
#define ERROR_OUT_OF_MEMORY "org.gnome.glycin.Error.OutOfMemory"
#define ERROR_UNKNOWN_METHOD "org.freedesktop.DBus.Error.UnknownMethod"
#define ERROR_INVALID_ARGS "org.freedesktop.DBus.Error.InvalidArgs"
#define FORMAT_NAME "Best-shot screenshot"
/* glycin's memory format of red, green, blue bytes. */
#define GLYCIN_R8G8B8 7u
/* The library refuses a file of more bytes than 32 bits count. */
#define LARGEST_FILE 0xFFFFFFFFu

/* The picture of the last Init, whole in memory. */
struct picture {
  uint8_t *data;
  size_t size;
  struct ifquill_info info;
};

/* An answer to a call: a reply written, or an error to write. */
struct answer {
  const char *error_name;
  char text[256];
};

static void fail(struct answer *answer, const char *name, const char *format, const char *detail) {
  answer->error_name = name;
  snprintf(answer->text, sizeof answer->text, format, detail);
}

static void refuse(struct answer *answer, int status) {
  /* Only a file that is no best shot at all is of a format we do not take. */
  fail(answer, status == IFQUILL_ERR_WRONG_MAGIC ? ERROR_UNSUPPORTED
               : status == IFQUILL_ERR_NO_MEMORY ? ERROR_OUT_OF_MEMORY
                                                 : ERROR_LOADING,
       "Best-shot picture not loaded: %s", ifquill_status_string(status));
}

static int make_blocking(int fd) {
  int flags = fcntl(fd, F_GETFL);
  return flags >= 0 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

/* Reads `fd` to its end, or to one byte past the largest file the library
   takes. 1, or 0 with the answer's error. */
static int read_whole(int fd, struct picture *picture, struct answer *answer) {
  size_t capacity = 1 << 16, size = 0;
  uint8_t *data = malloc(capacity);
  if (data == NULL || !make_blocking(fd)) {
    free(data);
    fail(answer, ERROR_LOADING, "The picture could not be read: %s", strerror(errno));
    return 0;
  }
  for (;;) {
    if (size == capacity) {
      size_t grown = capacity <= LARGEST_FILE / 2 ? capacity * 2 : (size_t)LARGEST_FILE + 1;
      uint8_t *more = grown > capacity ? realloc(data, grown) : NULL;
      if (more == NULL) {
        free(data);
        refuse(answer, grown > capacity ? IFQUILL_ERR_NO_MEMORY : IFQUILL_ERR_TOO_LARGE);
        return 0;
      }
      data = more;
      capacity = grown;
    }
    ssize_t got = read(fd, data + size, capacity - size);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      free(data);
      fail(answer, ERROR_LOADING, "The picture could not be read: %s", strerror(errno));
      return 0;
    }
    if (got == 0) break;
    size += (size_t)got;
  }
  picture->data = data;
  picture->size = size;
  return 1;
}

static void forget(struct picture *picture) {
  free(picture->data);
  memset(picture, 0, sizeof *picture);
}

static int init(int fd, struct picture *picture, struct answer *answer) {
  forget(picture);
  if (!read_whole(fd, picture, answer)) return 0;
  size_t bytes;
  int status = ifquill_read_info(picture->data, picture->size, &picture->info);
  /* What the frame would need, so that a picture that cannot be decoded is
     refused here, before glycin shows its size. */
  if (status == IFQUILL_OK)
    status = ifquill_decoded_size(&picture->info, IFQUILL_RGB, 0, &bytes);
  if (status == IFQUILL_OK && picture->size > LARGEST_FILE) status = IFQUILL_ERR_TOO_LARGE;
  if (status != IFQUILL_OK) {
    forget(picture);
    refuse(answer, status);
    return 0;
  }
  return 1;
}

/* The frame at `width` × `height` in a new memory file whose size the rows
   fix: -1, with the answer's error, when it cannot be made. */
static int frame_file(const struct picture *picture, uint32_t width, uint32_t height,
                      struct answer *answer) {
  size_t stride = (size_t)width * 3, size = stride * height;
  int fd = memfd_create("ifquill-frame", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0 || ftruncate(fd, (off_t)size) != 0) {
    if (fd >= 0) close(fd);
    fail(answer, ERROR_OUT_OF_MEMORY, "No memory for the frame: %s", strerror(errno));
    return -1;
  }
  void *pixels = mmap(NULL, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (pixels == MAP_FAILED) {
    close(fd);
    fail(answer, ERROR_OUT_OF_MEMORY, "No memory for the frame: %s", strerror(errno));
    return -1;
  }
  int status = width == picture->info.width && height == picture->info.height
                   ? ifquill_decode_sized(picture->data, picture->size, IFQUILL_RGB, width,
                                          height, pixels, stride, NULL)
                   : ifquill_decode_scaled(picture->data, picture->size, IFQUILL_RGB, width,
                                           height, pixels, stride, NULL);
  munmap(pixels, size);
  /* glycin maps the file writable and seals it against writing itself, so
     the loader fixes its size alone, and leaves no mapping behind. */
  if (status == IFQUILL_OK && fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW) != 0) {
    close(fd);
    fail(answer, ERROR_LOADING, "The frame could not be sealed: %s", strerror(errno));
    return -1;
  }
  if (status != IFQUILL_OK) {
    close(fd);
    refuse(answer, status);
    return -1;
  }
  return fd;
}

static int is_call(const struct dbus_message *m, const char *member) {
  return strcmp(m->member, member) == 0 &&
         (m->interface == NULL || strcmp(m->interface, LOADER_INTERFACE) == 0) &&
         strcmp(m->path, "/org/gnome/glycin") == 0;
}

/* Answers one call; the descriptors that came with it are its to close. */
static int answer_call(struct dbus_connection *connection, const struct dbus_message *m,
                       const int *fds, size_t fd_count, struct picture *picture) {
  uint8_t buffer[1024];
  struct dbus_writer writer;
  dbus_writer_init(&writer, buffer, sizeof buffer);
  struct answer answer = {NULL, ""};
  uint32_t serial = connection->next_serial++;
  int frame_fd = -1;
  if (is_call(m, "Init")) {
    uint32_t index;
    const char *mime_type;
    if (!dbus_read_init(m, &index, &mime_type) || index >= fd_count)
      fail(&answer, ERROR_INVALID_ARGS, "%s", "Init takes (hsa{sv})");
    /* By content, whatever type glycin took the file for. */
    else if (init(fds[index], picture, &answer))
      dbus_write_image_info(&writer, serial, m->serial, picture->info.width,
                            picture->info.height, FORMAT_NAME);
  } else if (is_call(m, "Frame")) {
    struct dbus_frame_request request;
    if (!dbus_read_frame_request(m, &request)) {
      fail(&answer, ERROR_INVALID_ARGS, "%s", "Frame takes a{sv}");
    } else if (picture->data == NULL) {
      fail(&answer, ERROR_LOADING, "%s", "Frame before a picture was loaded");
    } else {
      uint32_t width = picture->info.width, height = picture->info.height;
      /* A smaller frame where glycin asks for one that the picture can give. */
      if (request.has_scale && request.scale_width >= 1 && request.scale_width <= width &&
          request.scale_height >= 1 && request.scale_height <= height) {
        width = request.scale_width;
        height = request.scale_height;
      }
      frame_fd = frame_file(picture, width, height, &answer);
      if (frame_fd >= 0)
        dbus_write_frame(&writer, serial, m->serial, width, height, width * 3, GLYCIN_R8G8B8);
    }
  } else {
    fail(&answer, ERROR_UNKNOWN_METHOD, "No method %s here", m->member);
  }
  if (answer.error_name) dbus_write_error(&writer, serial, m->serial, answer.error_name, answer.text);
  int sent = (m->flags & DBUS_NO_REPLY_EXPECTED) || dbus_send(connection, &writer, frame_fd);
  if (frame_fd >= 0) close(frame_fd);
  return sent;
}

/* glycin's allow-list has exit but not exit_group, which exit() ends in. */
static void leave(int status) {
#if defined(__SANITIZE_ADDRESS__)
  __lsan_do_leak_check();
#endif
  syscall(SYS_exit, status);
  _exit(status);
}

int main(void) {
  struct dbus_connection connection;
  if (!make_blocking(STDIN_FILENO) || !dbus_connect(&connection, STDIN_FILENO)) {
    fputs("ifquill glycin loader: no D-Bus connection on standard input\n", stderr);
    leave(1);
  }
  struct picture picture;
  memset(&picture, 0, sizeof picture);
  int status = 0;
  for (;;) {
    struct dbus_message message;
    int fds[DBUS_MAX_FDS];
    size_t fd_count;
    int got = dbus_receive(&connection, &message, fds, &fd_count);
    if (got <= 0) {
      if (got < 0) fputs("ifquill glycin loader: the connection broke\n", stderr);
      status = got < 0;
      break;
    }
    int kept = message.type != DBUS_METHOD_CALL ||
               answer_call(&connection, &message, fds, fd_count, &picture);
    for (size_t i = 0; i < fd_count; ++i) close(fds[i]);
    if (!kept) {
      status = 1;
      break;
    }
  }
  forget(&picture);
  dbus_close(&connection);
  leave(status);
}
