// ReadSpellName on any name: whatever form it picks gives the exact bytes
// back, and only Japanese text leaves printable ASCII.
#include <iconv.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "format/best_shot_header.h"
#include "format/readable_text.h"
#include "fuzz/fuzz_input.h"

namespace {

// Undoes the escapes and traps on a backslash that does not start a full one. A literal backslash
// is itself escaped, so a\x5Cb gives back a\b.
std::string Unescaped(const std::string &text) {
  std::string bytes;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] == '\\') {
      if (at + 3 >= text.size() || text[at + 1] != 'x') __builtin_trap();
      bytes += static_cast<char>(std::stoi(text.substr(at + 2, 2), nullptr, 16));
      // Stops on the last hex digit; the loop's step then moves past it.
      at += 3;
    } else {
      bytes += text[at];
    }
  }
  return bytes;
}

std::string CodePage932(const std::string &utf8) {
  iconv_t converter = iconv_open("CP932", "UTF-8");
  if (converter == reinterpret_cast<iconv_t>(-1)) __builtin_trap();
  // The UTF-8 length is room enough: ASCII takes one byte in both, and other characters take at
  // least two in UTF-8 and at most two in code page 932.
  std::string bytes(utf8.size(), '\0');
  char *in = const_cast<char *>(utf8.data());
  std::size_t in_left = utf8.size();
  char *out = &bytes[0];
  std::size_t out_left = bytes.size();
  if (iconv(converter, &in, &in_left, &out, &out_left) == static_cast<std::size_t>(-1)) {
    __builtin_trap();
  }
  iconv_close(converter);
  bytes.resize(bytes.size() - out_left);
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  // A stored name ends at its first zero byte, and at 80 bytes at most.
  std::string_view name(reinterpret_cast<const char *>(data),
                        size < kSpellNameLength ? size : kSpellNameLength);
  // With no zero byte, find gives npos and the whole name is kept.
  name = name.substr(0, name.find('\0'));
  ReadableSpellName read = ReadSpellName(name);
  if (read.form == SpellNameForm::kJapanese) {
    if (CodePage932(read.text) != name) __builtin_trap();
    return 0;
  }
  for (char c : read.text) {
    // Bytes from 0x80 up fail whether char is signed or not: they are either negative or above
    // 0x7E.
    if (c < 0x20 || c > 0x7E) __builtin_trap();
  }
  std::string back = read.form == SpellNameForm::kEscaped ? Unescaped(read.text) : read.text;
  if (back != name) __builtin_trap();
  return 0;
}
