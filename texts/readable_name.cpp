#include "texts/readable_name.h"

std::size_t Utf8SequenceAt(const std::string &text, std::size_t at) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(at);
  if (lead < 0x80) return 1;
  std::size_t length = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                       : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
  if (length == 0 || at + length > text.size()) return 0;
  // The second byte's range rules out overlong forms, surrogates and code
  // points past U+10FFFF.
  unsigned char second = byte(at + 1);
  unsigned char low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
  unsigned char high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
  if (second < low || second > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
  }
  return length;
}

std::string ReadableName(const std::string &name) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string text;
  for (std::size_t at = 0; at < name.size();) {
    auto byte = static_cast<unsigned char>(name[at]);
    std::size_t length = Utf8SequenceAt(name, at);
    // U+0080 to U+009F, 0xC2 0x80 to 0xC2 0x9F: a terminal that takes 8-bit
    // controls reads U+009B as the start of a sequence, as it does ESC [.
    bool c1 = length == 2 && byte == 0xC2 && static_cast<unsigned char>(name[at + 1]) < 0xA0;
    if (length == 1 && byte >= 0x20 && byte != 0x7F) {
      text += name[at];
    } else if (length > 1 && !c1) {
      text.append(name, at, length);
    } else {
      if (length == 0) length = 1;
      for (std::size_t i = 0; i < length; ++i) {
        auto escaped = static_cast<unsigned char>(name[at + i]);
        text += "\\x";
        text += kHex[escaped >> 4];
        text += kHex[escaped & 15];
      }
    }
    at += length;
  }
  return text;
}
