/*
 * Walks the UTF-16 units once, joins each surrogate pair into one code point and appends it as one
 * to four UTF-8 bytes.
 */
#include "format/utf8.h"

#include <cstdint>

bool AppendUtf8(const char16_t *wide, std::size_t length, std::string &utf8) {
  for (const char16_t *end = wide + length; wide != end; ++wide) {
    std::uint32_t c = *wide;
    if (c >= 0xD800 && c < 0xDC00) {
      // The end test comes first, so a high half in the last unit is refused without reading
      // beyond it.
      if (wide + 1 == end || wide[1] < 0xDC00 || wide[1] >= 0xE000) return false;
      // Taking the low half here leaves the loop's step to reach the next character: D83D DE00
      // gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (*++wide - 0xDC00);
    } else if (c >= 0xDC00 && c < 0xE000) {
      return false;
    }
    if (c < 0x80) {
      utf8 += static_cast<char>(c);
    } else if (c < 0x800) {
      utf8 += static_cast<char>(0xC0 | c >> 6);
      utf8 += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      utf8 += static_cast<char>(0xE0 | c >> 12);
      utf8 += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      utf8 += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      utf8 += static_cast<char>(0xF0 | c >> 18);
      utf8 += static_cast<char>(0x80 | (c >> 12 & 0x3F));
      utf8 += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      utf8 += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return true;
}
