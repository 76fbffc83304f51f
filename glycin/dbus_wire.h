/*
 * The little of the D-Bus wire protocol that a glycin loader speaks: the
 * client's side of a peer-to-peer connection with ANONYMOUS authentication,
 * method calls in, method returns and errors out, and descriptors passed
 * alongside. glycin's sandbox refuses getsockopt and getsockname, which
 * GDBus needs to open a connection, so the loader cannot use it.
 *
 * The reading and writing of messages touch no descriptor: they take bytes
 * and lengths, read nothing past them whatever the bytes say, and can be
 * driven from memory alone. The connection below them is the only part that
 * reads or writes a socket.
 */
#ifndef IFQUILL_GLYCIN_DBUS_WIRE_H
#define IFQUILL_GLYCIN_DBUS_WIRE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum dbus_message_type {
  DBUS_METHOD_CALL = 1,
  DBUS_METHOD_RETURN = 2,
  DBUS_ERROR = 3,
  DBUS_SIGNAL = 4
};

#define DBUS_NO_REPLY_EXPECTED 0x1

/* Incoming messages are small: glycin's calls carry a path, a MIME type and
   a few options. Anything longer is not glycin speaking. */
#define DBUS_MAX_INCOMING 65536
/* Descriptors that one message may carry; the loader wants one at most. */
#define DBUS_MAX_FDS 16

/* A message as read: its strings point into the bytes it was read from, each
   checked to end in its zero and to hold no other; absent ones are NULL. */
struct dbus_message {
  const uint8_t *data;
  size_t size;
  int big_endian;
  uint8_t type, flags;
  uint32_t serial, reply_serial;
  uint32_t unix_fds;
  const char *path, *interface, *member, *error_name, *signature;
  size_t body_at, body_size;
};

/*
 * From the first bytes of a message, its whole length: 1 with *length set
 * when 16 bytes are there, 0 while fewer are, -1 for bytes that begin no
 * message or one longer than DBUS_MAX_INCOMING.
 */
int dbus_message_length(const uint8_t *data, size_t size, size_t *length);

/* Reads the message that fills `data` exactly: 1, or 0 for one that breaks
   the protocol anywhere. */
int dbus_parse_message(const uint8_t *data, size_t size, struct dbus_message *message);

/* glycin's Init call: the index of the picture's descriptor among the
   message's, and the MIME type. 1, or 0 for a body that is not one. */
int dbus_read_init(const struct dbus_message *message, uint32_t *fd_index,
                   const char **mime_type);

/* glycin's Frame call: the size it asks the frame to be scaled to, when it
   asks. 1, or 0 for a body that is not one. */
struct dbus_frame_request {
  int has_scale;
  uint32_t scale_width, scale_height;
};
int dbus_read_frame_request(const struct dbus_message *message,
                            struct dbus_frame_request *request);

/* A message being written, little-endian, into a buffer of the caller's;
   `failed` once it did not fit. */
struct dbus_writer {
  uint8_t *data;
  size_t capacity, size;
  int failed;
  size_t body_at;
};

void dbus_writer_init(struct dbus_writer *writer, uint8_t *buffer, size_t capacity);

/* The reply to Init: the picture's size and its format's name. */
void dbus_write_image_info(struct dbus_writer *writer, uint32_t serial, uint32_t reply_serial,
                           uint32_t width, uint32_t height, const char *format_name);

/* The reply to Frame: rows `stride` bytes apart in glycin's memory format
   `memory_format`, in the one descriptor sent with it. */
void dbus_write_frame(struct dbus_writer *writer, uint32_t serial, uint32_t reply_serial,
                      uint32_t width, uint32_t height, uint32_t stride, uint32_t memory_format);

/* An error reply of `name` with `text` as its message. */
void dbus_write_error(struct dbus_writer *writer, uint32_t serial, uint32_t reply_serial,
                      const char *name, const char *text);

/* The client's side of the authentication: what it sends first, and whether
   a line of the server's (without its "\r\n") is the one it waits for. */
#define DBUS_AUTH_ANONYMOUS "\0AUTH ANONYMOUS 69667175696c6c\r\n"
#define DBUS_AUTH_NEGOTIATE_FDS "NEGOTIATE_UNIX_FD\r\n"
#define DBUS_AUTH_BEGIN "BEGIN\r\n"
int dbus_auth_line_is(const char *line, size_t length, const char *command);

/* One connection over a socket, and the descriptors that came with it. */
struct dbus_connection {
  int socket;
  uint8_t *buffer;
  size_t have;
  int fds[DBUS_MAX_FDS];
  size_t fd_count;
  uint32_t next_serial;
  size_t message_length; /* of the message last handed out, still in `buffer` */
};

/* Authenticates as the client on `socket`, which the connection then owns:
   1, or 0 when the server refused or the socket failed. */
int dbus_connect(struct dbus_connection *connection, int socket);

/* Waits for the next message, with the descriptors it carries handed to the
   caller in `fds` (DBUS_MAX_FDS of room): 1, 0 at the end of the
   connection, -1 when the peer broke the protocol or the socket failed. The
   message lasts until the next call. */
int dbus_receive(struct dbus_connection *connection, struct dbus_message *message, int *fds,
                 size_t *fd_count);

/* Sends a written message with `fd` alongside it (-1 for none): 1, or 0. */
int dbus_send(struct dbus_connection *connection, const struct dbus_writer *writer, int fd);

/* Closes the socket and every descriptor not handed out. */
void dbus_close(struct dbus_connection *connection);

#ifdef __cplusplus
}
#endif

#endif
