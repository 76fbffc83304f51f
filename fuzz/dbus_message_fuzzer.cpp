// The glycin loader's reading of D-Bus messages on any bytes: the message at
// the input's start, as the connection cuts it out, read into a buffer of
// its own size so that a read past it shows; whatever is taken must hold
// together. Then the loader's replies, with values from the input, read back
// as they were written.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_target.h"
#include "glycin/dbus_wire.h"

namespace {

void ReadAsTheLoaderDoes(const std::vector<std::uint8_t> &bytes) {
  dbus_message message;
  if (!dbus_parse_message(bytes.data(), bytes.size(), &message)) return;
  if (message.body_at + message.body_size != bytes.size()) __builtin_trap();
  std::uint32_t index;
  const char *mime_type;
  if (dbus_read_init(&message, &index, &mime_type)) {
    if (index >= message.unix_fds) __builtin_trap();
    const auto *at = reinterpret_cast<const std::uint8_t *>(mime_type);
    if (at < bytes.data() || at + std::strlen(mime_type) >= bytes.data() + bytes.size())
      __builtin_trap();
  }
  dbus_frame_request request;
  dbus_read_frame_request(&message, &request);
}

std::uint32_t Word(const std::uint8_t *data, std::size_t size, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4 && at + i < size; ++i) value |= std::uint32_t{data[at + i]} << 8 * i;
  return value;
}

void ExpectReply(const dbus_writer &writer, std::uint8_t type, std::uint32_t reply_serial,
                 const char *signature) {
  std::vector<std::uint8_t> bytes(writer.data, writer.data + writer.size);
  dbus_message message;
  if (writer.failed) return;
  if (!dbus_parse_message(bytes.data(), bytes.size(), &message) || message.type != type ||
      message.reply_serial != reply_serial || std::strcmp(message.signature, signature) != 0)
    __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  std::size_t length;
  if (dbus_message_length(data, size, &length) == 1 && length <= size)
    ReadAsTheLoaderDoes(std::vector<std::uint8_t>(data, data + length));

  // Serials of 0 are no serials; the loader's own start at 1.
  std::uint32_t serial = Word(data, size, 0) | 1, reply_serial = Word(data, size, 4) | 1;
  std::string text(reinterpret_cast<const char *>(data), size);
  text = text.substr(0, text.find('\0'));
  std::vector<std::uint8_t> buffer(1024);
  dbus_writer writer;
  dbus_writer_init(&writer, buffer.data(), buffer.size());
  dbus_write_image_info(&writer, serial, reply_serial, Word(data, size, 8), Word(data, size, 12),
                        text.c_str());
  ExpectReply(writer, DBUS_METHOD_RETURN, reply_serial, "uua{sv}");
  dbus_write_frame(&writer, serial, reply_serial, Word(data, size, 8), Word(data, size, 12),
                   Word(data, size, 16), Word(data, size, 20));
  ExpectReply(writer, DBUS_METHOD_RETURN, reply_serial, "uuuuh(tu)a{sv}");
  if (writer.failed) __builtin_trap();
  dbus_write_error(&writer, serial, reply_serial, "org.gnome.glycin.Error.LoadingError",
                   text.c_str());
  ExpectReply(writer, DBUS_ERROR, reply_serial, "s");
  return 0;
}
