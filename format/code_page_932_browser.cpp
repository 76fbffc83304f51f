// Code page 932 by the JavaScript engine's own Shift_JIS decoder (the
// Encoding Standard's, which reads lead bytes 0x81 to 0xFC as Windows does).
// JavaScript has no Shift_JIS encoder, so a character is written back as the
// first code in byte order that the decoder reads as it, leaving out the
// NEC-selected IBM extensions (lead bytes 0xED and 0xEE), which the
// standard's encoder never writes: their characters all have IBM extension
// codes too. Those are the codes that the standard's encoder, Windows and
// glibc choose among duplicates.
#include <emscripten.h>

#include "format/code_page_932.h"

namespace {

// The bodies are JavaScript.
// clang-format off

// The UTF-16 units of `bytes` into `wide` (room for `length` units, as each
// byte gives one at most); their count, or -1 when a code has no character.
EM_JS(int, DecodeShiftJis, (const char *bytes, int length, char16_t *wide), {
  let text;
  try {
    text = new TextDecoder("shift_jis", {fatal: true}).decode(HEAPU8.subarray(bytes, bytes + length));
  } catch (error) {
    return -1;
  }
  for (let i = 0; i < text.length; ++i) HEAPU16[(wide >> 1) + i] = text.charCodeAt(i);
  return text.length;
});

// The code of one UTF-16 unit (0x00 to 0xFF, or lead << 8 | trail), or -1.
EM_JS(int, EncodeShiftJisUnit, (int unit), {
  if (!Module.shiftJisCodes) {
    // Every one- and two-byte code, in byte order; the first to give a
    // character is its code.
    const written = (lead) => lead !== 0xED && lead !== 0xEE;
    const decoder = new TextDecoder("shift_jis");
    const codes = new Map();
    const one = new Uint8Array(1);
    const two = new Uint8Array(2);
    const take = (bytes, code) => {
      const text = decoder.decode(bytes);
      if (text.length === 1 && text !== "\uFFFD" && !codes.has(text)) codes.set(text, code);
    };
    for (let lead = 0; lead < 256; ++lead) {
      one[0] = lead;
      take(one, lead);
      two[0] = lead;
      for (let trail = 0x40; trail <= 0xFC && written(lead); ++trail) {
        two[1] = trail;
        take(two, lead << 8 | trail);
      }
    }
    Module.shiftJisCodes = codes;
  }
  const code = Module.shiftJisCodes.get(String.fromCharCode(unit));
  return code === undefined ? -1 : code;
});

// clang-format on

}  // namespace

bool DecodeCodePage932(const char *bytes, std::size_t length, std::u16string &wide) {
  std::u16string out(length, u'\0');
  int count = length == 0 ? 0 : DecodeShiftJis(bytes, static_cast<int>(length), &out[0]);
  if (count < 0) return false;
  out.resize(static_cast<std::size_t>(count));
  wide = std::move(out);
  return true;
}

void EncodeCodePage932(const char16_t *wide, std::size_t length, std::string &bytes,
                       bool &used_default) {
  bytes.clear();
  used_default = false;
  for (std::size_t at = 0; at < length; ++at) {
    char16_t unit = wide[at];
    bool pair = unit >= 0xD800 && unit < 0xDC00 && at + 1 < length && wide[at + 1] >= 0xDC00 &&
                wide[at + 1] < 0xE000;
    int code = pair ? -1 : EncodeShiftJisUnit(unit);
    if (pair) ++at;  // no code page 932 character lies outside the BMP
    if (code < 0) {
      bytes += '?';
      used_default = true;
    } else if (code > 0xFF) {
      bytes += static_cast<char>(code >> 8);
      bytes += static_cast<char>(code & 0xFF);
    } else {
      bytes += static_cast<char>(code);
    }
  }
}

