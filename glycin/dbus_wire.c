/*
 * Encodes and decodes D-Bus messages in memory and, at the end, carries them with their
 * descriptors over a socket. Decoding runs on a bounded cursor: dbus_message_length finds where a
 * message ends, dbus_parse_message checks the whole of it against its signature, and the dbus_read
 * functions then pick arguments out of a message that has passed. Encoding appends to a caller's
 * buffer, goes back to fill in lengths, and remembers the first overflow in `failed`, so that only
 * dbus_send has to test it. A connection must authenticate in dbus_connect before dbus_receive and
 * dbus_send are used. Message strings point into the connection's buffer, which the next
 * dbus_receive moves.
 */
#define _GNU_SOURCE
#include "glycin/dbus_wire.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

/* ---- Reading: every position is checked against the message's end. ---- */

/* The wire format nests at most 32 arrays and 32 structures. */
#define MAX_DEPTH 64

enum header_field {
  FIELD_PATH = 1,
  FIELD_INTERFACE = 2,
  FIELD_MEMBER = 3,
  FIELD_ERROR_NAME = 4,
  FIELD_REPLY_SERIAL = 5,
  FIELD_SIGNATURE = 8,
  FIELD_UNIX_FDS = 9
};

/* A cursor over one message. `data` is the message's first byte even when only the body is read,
   because alignment counts from there. `at` never passes `end`, so `end - at` cannot wrap;
   skip_value and dbus_parse_message narrow `end` for a while to confine what they read. */
struct reader {
  const uint8_t *data;
  size_t end, at;
  int big_endian;
};

/* Rounds the position up to a power of two: at 13 with alignment 8, (13 + 7) & ~7 gives 16. A
   position that is already aligned stays. On failure the cursor does not move. */
static int align_to(struct reader *r, size_t alignment) {
  size_t padded = (r->at + alignment - 1) & ~(alignment - 1);
  if (padded > r->end) return 0;
  r->at = padded;
  return 1;
}

static int read_u8(struct reader *r, uint8_t *value) {
  if (r->at >= r->end) return 0;
  *value = r->data[r->at++];
  return 1;
}

/* Assembles the value byte by byte, so neither the host's byte order nor the address of `data`
   matters. Signed integers and descriptor indexes go through here too when they are only skipped. */
static int read_u32(struct reader *r, uint32_t *value) {
  if (!align_to(r, 4) || r->end - r->at < 4) return 0;
  const uint8_t *p = r->data + r->at;
  *value = r->big_endian
               ? (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3]
               : (uint32_t)p[3] << 24 | (uint32_t)p[2] << 16 | (uint32_t)p[1] << 8 | p[0];
  r->at += 4;
  return 1;
}

/* `length` bytes and their terminating zero, with no zero among them. */
static int read_text_of(struct reader *r, size_t length, const char **text) {
  /* The text needs length + 1 bytes, so equality already fails: a length of 5 wants 6 bytes left.
     Comparing this way round also avoids adding to a length taken from the message. */
  if (r->end - r->at <= length) return 0;
  const char *start = (const char *)r->data + r->at;
  if (start[length] != '\0' || memchr(start, '\0', length) != NULL) return 0;
  r->at += length + 1;
  if (text) *text = start;
  return 1;
}

static int read_string(struct reader *r, const char **text) {
  uint32_t length;
  return read_u32(r, &length) && read_text_of(r, length, text);
}

/* Unlike a string, a signature has a one-byte length and so needs no alignment. */
static int read_signature(struct reader *r, const char **text) {
  uint8_t length;
  return read_u8(r, &length) && read_text_of(r, length, text);
}

/* The default covers 'y', and also 'g' and 'v', which both begin with a signature's length byte. */
static size_t alignment_of(char type) {
  switch (type) {
    case 'n': case 'q': return 2;
    case 'b': case 'i': case 'u': case 'h': case 's': case 'o': case 'a': return 4;
    case 'x': case 't': case 'd': case '(': case '{': return 8;
    default: return 1;
  }
}

/* strchr also finds the terminating zero of its list, so without the first test the end of a
   signature would count as a basic type. */
static int is_basic(char type) { return type != '\0' && strchr("ybnqiuxtdhsog", type) != NULL; }

/* Steps past one complete type in `signature`; 0 for one that is not. */
static int skip_type(const char *signature, size_t *at, int depth) {
  /* Bounds the recursion, whose depth is otherwise set by the message. */
  if (depth > MAX_DEPTH) return 0;
  char type = signature[*at];
  if (is_basic(type) || type == 'v') {
    ++*at;
    return 1;
  }
  if (type == 'a') {
    ++*at;
    /* A '{' is accepted only here, right after 'a'; anywhere else it falls through to the refusal
       at the end. For "a{sv}" the key 's' must be basic, the value 'v' may be any complete type,
       and `at` ends up 5 further on. */
    if (signature[*at] != '{') return skip_type(signature, at, depth + 1);
    ++*at;
    if (!is_basic(signature[*at])) return 0;
    ++*at;
    if (!skip_type(signature, at, depth + 1) || signature[*at] != '}') return 0;
    ++*at;
    return 1;
  }
  if (type == '(') {
    ++*at;
    /* A structure must have at least one member. skip_value relies on this: each array element
       then takes at least one byte, and its loop comes to an end. */
    if (signature[*at] == ')') return 0;
    /* An unclosed structure ends this loop as well, since skip_type refuses the terminating zero. */
    while (signature[*at] != ')')
      if (!skip_type(signature, at, depth + 1)) return 0;
    ++*at;
    return 1;
  }
  return 0;
}

/* A signature of exactly one complete type. */
static int is_single_type(const char *signature) {
  size_t at = 0;
  return skip_type(signature, &at, 0) && signature[at] == '\0';
}

/* A body's signature: complete types one after another. */
static int is_signature(const char *signature) {
  size_t at = 0;
  while (signature[at] != '\0')
    if (!skip_type(signature, &at, 0)) return 0;
  return 1;
}

/* Reads past one value of the type at signature[*at], checking it. */
static int skip_value(struct reader *r, const char *signature, size_t *at, int depth) {
  if (depth > MAX_DEPTH) return 0;
  char type = signature[*at];
  uint32_t length;
  uint8_t byte;
  switch (type) {
    case 'y': ++*at; return read_u8(r, &byte);
    case 'n': case 'q':
      ++*at;
      if (!align_to(r, 2) || r->end - r->at < 2) return 0;
      r->at += 2;
      return 1;
    /* A boolean travels as a full 32-bit number, of which only 0 and 1 are valid. */
    case 'b': ++*at; return read_u32(r, &length) && length <= 1;
    case 'i': case 'u': case 'h': ++*at; return read_u32(r, &length);
    case 'x': case 't': case 'd':
      ++*at;
      if (!align_to(r, 8) || r->end - r->at < 8) return 0;
      r->at += 8;
      return 1;
    case 's': case 'o': ++*at; return read_string(r, NULL);
    case 'g': {
      const char *inner;
      ++*at;
      return read_signature(r, &inner);
    }
    case 'v': {
      const char *inner;
      size_t inner_at = 0;
      ++*at;
      /* A variant brings its own signature, so the nested call walks `inner` from its start while
         the outer `at` moves past the 'v' alone. Depth carries on through it, as variants can nest
         without the outer signature growing. */
      return read_signature(r, &inner) && is_single_type(inner) &&
             skip_value(r, inner, &inner_at, depth + 1);
    }
    case 'a': {
      /* `after` is found from the signature alone, because an empty array never walks its element
         type. For "a{sv}" starting at 0, `element` is 1 and `after` is 5. */
      size_t element = *at + 1, after = *at;
      /* The padding before the first element is not part of the array's length, and it is there
         even when the array is empty. The length is therefore compared only after aligning. */
      if (!skip_type(signature, &after, depth + 1) || !read_u32(r, &length) ||
          !align_to(r, alignment_of(signature[element])) || r->end - r->at < length)
        return 0;
      size_t array_end = r->at + length;
      while (r->at < array_end) {
        size_t element_at = element;
        size_t saved_end = r->end;
        /* While an element is read the message seems to end where the array does, so no element
           can run over into what follows. The old end is put back before the result is looked at. */
        r->end = array_end;
        int ok = skip_value(r, signature, &element_at, depth + 1);
        r->end = saved_end;
        if (!ok) return 0;
      }
      *at = after;
      return 1;
    }
    case '(': case '{': {
      char close = type == '(' ? ')' : '}';
      if (!align_to(r, 8)) return 0;
      ++*at;
      /* A dictionary entry is read like a structure, member by member up to its closing sign. The
         members move `at` themselves. */
      while (signature[*at] != close)
        if (signature[*at] == '\0' || !skip_value(r, signature, at, depth + 1)) return 0;
      ++*at;
      return 1;
    }
    default: return 0;
  }
}

int dbus_message_length(const uint8_t *data, size_t size, size_t *length) {
  /* The fixed part is 16 bytes: byte order, type, flags and version, then the body's length, the
     serial and the length of the header fields. */
  if (size < 16) return 0;
  if ((data[0] != 'l' && data[0] != 'B') || data[3] != 1) return -1;
  struct reader r = {data, 16, 4, data[0] == 'B'};
  uint32_t body, serial, fields;
  if (!read_u32(&r, &body) || !read_u32(&r, &serial) || !read_u32(&r, &fields)) return -1;
  /* Summed in 64 bits, so that two large 32-bit lengths cannot wrap round to a small total. With
     109 bytes of fields and a body of 10, the header is 125, padded to 128, and the total is 138. */
  uint64_t header = 16 + (uint64_t)fields;
  uint64_t total = ((header + 7) & ~(uint64_t)7) + body;
  if (total > DBUS_MAX_INCOMING) return -1;
  *length = (size_t)total;
  return 1;
}

/* A header field whose value has the one signature its code allows. */
static int read_field(struct reader *r, struct dbus_message *m) {
  uint8_t code;
  const char *signature;
  if (!align_to(r, 8) || !read_u8(r, &code) || !read_signature(r, &signature)) return 0;
  const char *expected = NULL, **text = NULL;
  uint32_t *number = NULL;
  switch (code) {
    case FIELD_PATH: expected = "o"; text = &m->path; break;
    case FIELD_INTERFACE: expected = "s"; text = &m->interface; break;
    case FIELD_MEMBER: expected = "s"; text = &m->member; break;
    case FIELD_ERROR_NAME: expected = "s"; text = &m->error_name; break;
    case FIELD_REPLY_SERIAL: expected = "u"; number = &m->reply_serial; break;
    case FIELD_SIGNATURE: expected = "g"; text = &m->signature; break;
    case FIELD_UNIX_FDS: expected = "u"; number = &m->unix_fds; break;
    default: break;
  }
  /* An unknown code is no error: its value is checked for form and passed over. */
  if (expected == NULL) {
    size_t at = 0;
    return is_single_type(signature) && skip_value(r, signature, &at, 1);
  }
  if (strcmp(signature, expected) != 0) return 0;
  if (number) return read_u32(r, number);
  return expected[0] == 'g' ? read_signature(r, text) : read_string(r, text);
}

int dbus_parse_message(const uint8_t *data, size_t size, struct dbus_message *message) {
  size_t length;
  /* Besides refusing a partial message, this proves that the fields, their padding and the body
     fit in `size` together. `fields_end` below relies on it. */
  if (dbus_message_length(data, size, &length) != 1 || length != size) return 0;
  /* Filled in locally and copied out at the very end, so the caller's message is untouched when
     parsing fails. */
  struct dbus_message m;
  memset(&m, 0, sizeof m);
  m.data = data;
  m.size = size;
  m.big_endian = data[0] == 'B';
  m.type = data[1];
  m.flags = data[2];
  struct reader r = {data, size, 4, m.big_endian};
  uint32_t body, fields;
  if (!read_u32(&r, &body) || !read_u32(&r, &m.serial) || !read_u32(&r, &fields)) return 0;
  if (m.serial == 0 || m.type < DBUS_METHOD_CALL || m.type > DBUS_SIGNAL) return 0;
  size_t fields_end = r.at + fields;
  /* Keeps the last field from reading on into the padding or the body. The limit has to be lifted
     again before the padding is stepped over. */
  r.end = fields_end;
  while (r.at < fields_end)
    if (!read_field(&r, &m)) return 0;
  r.end = size;
  if (!align_to(&r, 8) || size - r.at != body) return 0;
  m.body_at = r.at;
  m.body_size = body;
  /* Readers of the body can compare the signature without testing for NULL. With no types to walk,
     a body that is not empty fails the final position check. */
  if (m.signature == NULL) m.signature = "";
  /* Whoever answers a call may use `path` and `member` without a test. `interface` may still be
     NULL. */
  if (m.type == DBUS_METHOD_CALL && (m.path == NULL || m.member == NULL)) return 0;
  if ((m.type == DBUS_METHOD_RETURN || m.type == DBUS_ERROR) && m.reply_serial == 0) return 0;
  if (m.type == DBUS_ERROR && m.error_name == NULL) return 0;
  /* The body is read only where its call is known; it must be of its type. */
  if (!is_signature(m.signature)) return 0;
  struct reader b = {data, size, m.body_at, m.big_endian};
  size_t at = 0;
  while (m.signature[at] != '\0')
    if (!skip_value(&b, m.signature, &at, 0)) return 0;
  /* The types must use up the body exactly; bytes left over are refused like missing ones. */
  if (b.at != size) return 0;
  *message = m;
  return 1;
}

/* Starts at `body_at` but keeps `data` at the message's start, so that alignment comes out as it
   did when the body was checked. */
static struct reader body_reader(const struct dbus_message *m) {
  struct reader r = {m->data, m->size, m->body_at, m->big_endian};
  return r;
}

int dbus_read_init(const struct dbus_message *message, uint32_t *fd_index,
                   const char **mime_type) {
  /* zbus sends the request as one structure; its fields alone read alike. */
  if (strcmp(message->signature, "(hsa{sv})") != 0 && strcmp(message->signature, "hsa{sv}") != 0)
    return 0;
  struct reader r = body_reader(message);
  const char *mime;
  uint32_t index;
  if (!read_u32(&r, &index) || !read_string(&r, &mime)) return 0;
  /* The index must lie within the number of descriptors the message declares. The options after
     the MIME type are not looked at; parsing has already checked their form. */
  if (index >= message->unix_fds) return 0;
  *fd_index = index;
  *mime_type = mime;
  return 1;
}

/* The body is walked by hand, as an array of entries each holding a key and a variant. Options
   other than a "scale" of two numbers are skipped, and if "scale" comes twice the last one counts.
   `*request` is written only on success. */
int dbus_read_frame_request(const struct dbus_message *message,
                            struct dbus_frame_request *request) {
  if (strcmp(message->signature, "a{sv}") != 0) return 0;
  struct reader r = body_reader(message);
  uint32_t length;
  struct dbus_frame_request result = {0, 0, 0};
  if (!read_u32(&r, &length) || !align_to(&r, 8) || r.end - r.at < length) return 0;
  size_t end = r.at + length;
  while (r.at < end) {
    const char *key, *signature;
    if (!align_to(&r, 8) || !read_string(&r, &key) || !read_signature(&r, &signature)) return 0;
    if (strcmp(key, "scale") == 0 && strcmp(signature, "(uu)") == 0) {
      if (!align_to(&r, 8) || !read_u32(&r, &result.scale_width) ||
          !read_u32(&r, &result.scale_height))
        return 0;
      result.has_scale = 1;
    } else {
      size_t at = 0;
      if (!is_single_type(signature) || !skip_value(&r, signature, &at, 1)) return 0;
    }
  }
  *request = result;
  return 1;
}

/* ---- Writing ---- */

void dbus_writer_init(struct dbus_writer *writer, uint8_t *buffer, size_t capacity) {
  memset(writer, 0, sizeof *writer);
  writer->data = buffer;
  writer->capacity = capacity;
}

/* Writes all of `length` or nothing. Once `failed` is set later writes do nothing, so callers can
   write a whole message without testing each step. `size` stays within `capacity`, which keeps the
   subtraction from wrapping. */
static void put_bytes(struct dbus_writer *w, const void *bytes, size_t length) {
  if (w->failed || w->capacity - w->size < length) {
    w->failed = 1;
    return;
  }
  memcpy(w->data + w->size, bytes, length);
  w->size += length;
}

static void put_u8(struct dbus_writer *w, uint8_t value) { put_bytes(w, &value, 1); }

/* The outer remainder turns a full step into none: at size 13 with alignment 8 it adds 3 bytes, at
   16 it adds 0 rather than 8. `zeros` limits the alignment to 8. */
static void pad_to(struct dbus_writer *w, size_t alignment) {
  static const uint8_t zeros[8];
  put_bytes(w, zeros, (alignment - w->size % alignment) % alignment);
}

/* Overwrites four bytes that were written earlier and leaves `size` alone. After a failure those
   bytes may not exist, so nothing is done. */
static void put_u32_at(struct dbus_writer *w, size_t at, uint32_t value) {
  if (w->failed) return;
  uint8_t bytes[4] = {(uint8_t)value, (uint8_t)(value >> 8), (uint8_t)(value >> 16),
                      (uint8_t)(value >> 24)};
  memcpy(w->data + at, bytes, 4);
}

static void put_u32(struct dbus_writer *w, uint32_t value) {
  pad_to(w, 4);
  size_t at = w->size;
  put_bytes(w, "\0\0\0\0", 4);
  put_u32_at(w, at, value);
}

/* Little-endian, so the low half goes first. After aligning to 8, neither half needs padding of
   its own. */
static void put_u64(struct dbus_writer *w, uint64_t value) {
  pad_to(w, 8);
  put_u32(w, (uint32_t)value);
  put_u32(w, (uint32_t)(value >> 32));
}

static void put_string(struct dbus_writer *w, const char *text) {
  size_t length = strlen(text);
  if (length > UINT32_MAX) length = UINT32_MAX;
  /* The length leaves out the terminating zero, which is still written after the text. */
  put_u32(w, (uint32_t)length);
  put_bytes(w, text, length);
  put_u8(w, 0);
}

static void put_signature(struct dbus_writer *w, const char *signature) {
  put_u8(w, (uint8_t)strlen(signature));
  put_bytes(w, signature, strlen(signature) + 1);
}

/* An array's length, filled in when it ends; its elements start aligned. */
static size_t begin_array(struct dbus_writer *w, size_t element_alignment) {
  put_u32(w, 0);
  size_t length_at = w->size - 4;
  pad_to(w, element_alignment);
  return length_at;
}

static void end_array(struct dbus_writer *w, size_t length_at, size_t elements_at) {
  if (!w->failed) put_u32_at(w, length_at, (uint32_t)(w->size - elements_at));
}

/* Writes the key and the signature of its variant. The caller must write a value of exactly that
   type next. */
static void begin_dict_entry(struct dbus_writer *w, const char *key, const char *signature) {
  pad_to(w, 8);
  put_string(w, key);
  put_signature(w, signature);
}

static void put_field_text(struct dbus_writer *w, uint8_t code, const char *signature,
                           const char *text) {
  pad_to(w, 8);
  put_u8(w, code);
  put_signature(w, signature);
  /* A signature value has a one-byte length where other texts have four, so the two cannot share a
     writer. */
  if (signature[0] == 'g')
    put_signature(w, text);
  else
    put_string(w, text);
}

/* Takes exactly 8 bytes once aligned: one for the code, three for the signature "u" with its
   length and zero, and four for the value, which falls on a multiple of 4 without padding. */
static void put_field_u32(struct dbus_writer *w, uint8_t code, uint32_t value) {
  pad_to(w, 8);
  put_u8(w, code);
  put_signature(w, "u");
  put_u32(w, value);
}

static void begin_message(struct dbus_writer *w, uint8_t type, uint32_t serial,
                          uint32_t reply_serial, const char *error_name,
                          const char *signature, uint32_t unix_fds) {
  /* Every message starts the buffer afresh and clears an earlier failure, so a writer holds one
     message at a time. */
  w->size = 0;
  w->failed = 0;
  put_bytes(w, "l", 1);
  put_u8(w, type);
  put_u8(w, 0);
  put_u8(w, 1);
  put_u32(w, 0); /* the body's length, once it is written */
  put_u32(w, serial);
  size_t length_at = begin_array(w, 8);
  size_t fields_at = w->size;
  put_field_u32(w, FIELD_REPLY_SERIAL, reply_serial);
  if (error_name) put_field_text(w, FIELD_ERROR_NAME, "s", error_name);
  put_field_text(w, FIELD_SIGNATURE, "g", signature);
  if (unix_fds) put_field_u32(w, FIELD_UNIX_FDS, unix_fds);
  end_array(w, length_at, fields_at);
  /* This padding belongs to the header but not to the length of the fields, so it comes after
     end_array. The body then starts on a multiple of 8. */
  pad_to(w, 8);
  w->body_at = w->size;
}

static void end_message(struct dbus_writer *w) {
  /* Offset 4 is the body length that begin_message left at zero. It counts from `body_at`, without
     the header. */
  if (!w->failed) put_u32_at(w, 4, (uint32_t)(w->size - w->body_at));
}

void dbus_write_image_info(struct dbus_writer *writer, uint32_t serial, uint32_t reply_serial,
                           uint32_t width, uint32_t height, const char *format_name) {
  /* The signature given here and the writes below must agree in order and type, as nothing
     compares them. */
  begin_message(writer, DBUS_METHOD_RETURN, serial, reply_serial, NULL, "uua{sv}", 0);
  put_u32(writer, width);
  put_u32(writer, height);
  size_t length_at = begin_array(writer, 8);
  size_t elements_at = writer->size;
  begin_dict_entry(writer, "format_name", "s");
  put_string(writer, format_name);
  /* Read as a field that is always there. */
  begin_dict_entry(writer, "transformations_applied", "b");
  put_u32(writer, 0);
  end_array(writer, length_at, elements_at);
  end_message(writer);
}

void dbus_write_frame(struct dbus_writer *writer, uint32_t serial, uint32_t reply_serial,
                      uint32_t width, uint32_t height, uint32_t stride, uint32_t memory_format) {
  /* The five numbers take 20 bytes of body. The structure must start on a multiple of 8, which the
     padding in put_u64 provides: the delay lies at 24 to 36, the length of the empty array at 36
     to 40. The last argument declares the one descriptor that must go to dbus_send with this
     message. */
  begin_message(writer, DBUS_METHOD_RETURN, serial, reply_serial, NULL, "uuuuh(tu)a{sv}", 1);
  put_u32(writer, width);
  put_u32(writer, height);
  put_u32(writer, stride);
  put_u32(writer, memory_format);
  put_u32(writer, 0); /* the first descriptor sent along */
  /* A delay of zero: a still picture. */
  put_u64(writer, 0);
  put_u32(writer, 0);
  size_t length_at = begin_array(writer, 8);
  end_array(writer, length_at, writer->size);
  end_message(writer);
}

void dbus_write_error(struct dbus_writer *writer, uint32_t serial, uint32_t reply_serial,
                      const char *name, const char *text) {
  begin_message(writer, DBUS_ERROR, serial, reply_serial, name, "s", 0);
  put_string(writer, text);
  end_message(writer);
}

int dbus_auth_line_is(const char *line, size_t length, const char *command) {
  size_t n = strlen(command);
  /* The command must be a whole word: "OK" matches "OK" and "OK 1234" but not "OKAY". The line has
     no terminating zero, so its length is tested before any byte is compared. */
  return length >= n && memcmp(line, command, n) == 0 && (length == n || line[n] == ' ');
}

/* ---- The connection ---- */

static void keep_fds(struct dbus_connection *c, struct msghdr *header) {
  for (struct cmsghdr *cm = CMSG_FIRSTHDR(header); cm != NULL; cm = CMSG_NXTHDR(header, cm)) {
    if (cm->cmsg_level != SOL_SOCKET || cm->cmsg_type != SCM_RIGHTS) continue;
    size_t count = (cm->cmsg_len - CMSG_LEN(0)) / sizeof(int);
    for (size_t i = 0; i < count; ++i) {
      int fd;
      memcpy(&fd, CMSG_DATA(cm) + i * sizeof(int), sizeof fd);
      if (c->fd_count < DBUS_MAX_FDS)
        c->fds[c->fd_count++] = fd;
      else
        close(fd);
    }
  }
}

/* Reads more into the buffer: 1, 0 at the end, -1 on failure. */
static int fill(struct dbus_connection *c) {
  if (c->have >= DBUS_MAX_INCOMING) return -1;
  /* The union gives the byte array the alignment that the control headers need. */
  union {
    struct cmsghdr align;
    char space[CMSG_SPACE(DBUS_MAX_FDS * sizeof(int))];
  } control;
  struct iovec io = {c->buffer + c->have, DBUS_MAX_INCOMING - c->have};
  struct msghdr header;
  memset(&header, 0, sizeof header);
  header.msg_iov = &io;
  header.msg_iovlen = 1;
  header.msg_control = control.space;
  header.msg_controllen = sizeof control.space;
  ssize_t got;
  do {
    got = recvmsg(c->socket, &header, MSG_CMSG_CLOEXEC);
  } while (got < 0 && errno == EINTR);
  if (got < 0) return -1;
  /* Done before the checks that follow, so that descriptors which did arrive are owned by the
     connection and closed with it even when this read counts as a failure. */
  keep_fds(c, &header);
  /* Descriptors that did not fit are lost: the messages no longer match. */
  if (header.msg_flags & MSG_CTRUNC) return -1;
  if (got == 0) return 0;
  c->have += (size_t)got;
  return 1;
}

/* Moves what is left to the front, so that the next line or message starts at the buffer's first
   byte. `length` must not exceed `have`. */
static void drop(struct dbus_connection *c, size_t length) {
  memmove(c->buffer, c->buffer + length, c->have - length);
  c->have -= length;
}

static int send_all(int socket, const void *data, size_t size) {
  const uint8_t *p = data;
  while (size > 0) {
    /* With MSG_NOSIGNAL a peer that has gone shows as an error here instead of ending the process
       with SIGPIPE. A short send is carried on by the loop. */
    ssize_t sent = send(socket, p, size, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return 0;
    p += sent;
    size -= (size_t)sent;
  }
  return 1;
}

/* The server's next line of the authentication, without its "\r\n". */
static int read_auth_line(struct dbus_connection *c, size_t *length) {
  for (;;) {
    uint8_t *end = memchr(c->buffer, '\n', c->have);
    if (end != NULL) {
      *length = (size_t)(end - c->buffer);
      if (*length == 0 || c->buffer[*length - 1] != '\r') return 0;
      --*length;
      return 1;
    }
    /* An authentication line is short; a long one is no server of ours. */
    if (c->have > 512 || fill(c) != 1) return 0;
  }
}

int dbus_connect(struct dbus_connection *connection, int socket) {
  struct dbus_connection *c = connection;
  memset(c, 0, sizeof *c);
  c->socket = socket;
  c->next_serial = 1;
  c->buffer = malloc(DBUS_MAX_INCOMING);
  if (c->buffer == NULL) return 0;
  size_t length;
  /* The first string begins with a zero byte, so its size comes from sizeof, less the terminator;
     strlen would give 0. */
  if (!send_all(socket, DBUS_AUTH_ANONYMOUS, sizeof DBUS_AUTH_ANONYMOUS - 1) ||
      !read_auth_line(c, &length) || !dbus_auth_line_is((char *)c->buffer, length, "OK"))
    return 0;
  drop(c, length + 2);
  if (!send_all(socket, DBUS_AUTH_NEGOTIATE_FDS, sizeof DBUS_AUTH_NEGOTIATE_FDS - 1) ||
      !read_auth_line(c, &length) ||
      !dbus_auth_line_is((char *)c->buffer, length, "AGREE_UNIX_FD"))
    return 0;
  drop(c, length + 2);
  /* The server speaks only after BEGIN: nothing of a message is read yet. */
  return c->have == 0 && send_all(socket, DBUS_AUTH_BEGIN, sizeof DBUS_AUTH_BEGIN - 1);
}

int dbus_receive(struct dbus_connection *connection, struct dbus_message *message, int *fds,
                 size_t *fd_count) {
  struct dbus_connection *c = connection;
  /* The previous message is removed only now, because its strings pointed into the buffer until
     this call. */
  drop(c, c->message_length);
  c->message_length = 0;
  *fd_count = 0;
  for (;;) {
    size_t length;
    int known = dbus_message_length(c->buffer, c->have, &length);
    if (known < 0) return -1;
    if (known == 1 && c->have >= length) {
      if (!dbus_parse_message(c->buffer, length, message)) return -1;
      /* The queue holds at most DBUS_MAX_FDS, so passing this test also means that the descriptors
         fit in the caller's `fds`. */
      if (message->unix_fds > c->fd_count) return -1;
      *fd_count = message->unix_fds;
      memcpy(fds, c->fds, *fd_count * sizeof(int));
      /* The handed-out descriptors leave the queue and are the caller's to close. Later ones move
         up and wait for the messages that declare them. */
      c->fd_count -= *fd_count;
      memmove(c->fds, c->fds + *fd_count, c->fd_count * sizeof(int));
      /* The message's bytes stay where they are until the next call. */
      c->message_length = length;
      return 1;
    }
    int got = fill(c);
    /* The connection ends cleanly only between messages. If bytes of an unfinished one are left in
       the buffer, the end counts as a failure. */
    if (got <= 0) return got == 0 && c->have == 0 ? 0 : -1;
  }
}

/* `fd` is only lent: it stays open here, and the caller closes its own copy. A message that did
   not fit its buffer is refused before anything is sent. */
int dbus_send(struct dbus_connection *connection, const struct dbus_writer *writer, int fd) {
  if (writer->failed) return 0;
  union {
    struct cmsghdr align;
    char space[CMSG_SPACE(sizeof(int))];
  } control;
  struct iovec io = {writer->data, writer->size};
  struct msghdr header;
  memset(&header, 0, sizeof header);
  header.msg_iov = &io;
  header.msg_iovlen = 1;
  if (fd >= 0) {
    memset(&control, 0, sizeof control);
    header.msg_control = control.space;
    header.msg_controllen = sizeof control.space;
    struct cmsghdr *cm = CMSG_FIRSTHDR(&header);
    cm->cmsg_level = SOL_SOCKET;
    cm->cmsg_type = SCM_RIGHTS;
    cm->cmsg_len = CMSG_LEN(sizeof(int));
    memcpy(CMSG_DATA(cm), &fd, sizeof fd);
  }
  ssize_t sent;
  do {
    sent = sendmsg(connection->socket, &header, MSG_NOSIGNAL);
  } while (sent < 0 && errno == EINTR);
  if (sent < 0) return 0;
  /* The descriptor went with the first byte; the rest follows plainly. */
  return send_all(connection->socket, writer->data + sent, writer->size - (size_t)sent);
}

void dbus_close(struct dbus_connection *connection) {
  /* These are descriptors that arrived but were never claimed by a message. Ones that dbus_receive
     handed out are no longer in the queue. */
  for (size_t i = 0; i < connection->fd_count; ++i) close(connection->fds[i]);
  connection->fd_count = 0;
  free(connection->buffer);
  connection->buffer = NULL;
  close(connection->socket);
}
