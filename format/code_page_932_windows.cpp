/*
 * Converts between code page 932 and UTF-16 through kernel32, calling each conversion twice: once
 * without a buffer to learn the length, once to fill a string of that length. Decoding fails as a
 * whole on a bad code, while encoding always yields bytes and reports replacements through
 * `used_default`.
 */
#include <windows.h>

#include "format/code_page_932.h"

namespace {
constexpr UINT kJapaneseCodePage = 932;
}  // namespace

// WCHAR and char16_t are both UTF-16 units on Windows.
bool DecodeCodePage932(const char *bytes, std::size_t length, std::u16string &wide) {
  // The API returns 0 for an empty input as it does for a failure, so this case is settled
  // beforehand.
  if (length == 0) {
    wide.clear();
    return true;
  }
  auto count_in = static_cast<int>(length);
  int count = MultiByteToWideChar(kJapaneseCodePage, MB_ERR_INVALID_CHARS, bytes, count_in,
                                  nullptr, 0);
  if (count <= 0) return false;
  // The bytes 0x83 0x41, for example, count as one unit, U+30A2.
  std::u16string out(static_cast<std::size_t>(count), u'\0');
  if (MultiByteToWideChar(kJapaneseCodePage, MB_ERR_INVALID_CHARS, bytes, count_in,
                          reinterpret_cast<WCHAR *>(&out[0]), count) != count) {
    return false;
  }
  // `wide` changes only once all has succeeded.
  wide = std::move(out);
  return true;
}

void EncodeCodePage932(const char16_t *wide, std::size_t length, std::string &bytes,
                       bool &used_default) {
  bytes.clear();
  used_default = false;
  if (length == 0) return;
  auto units = reinterpret_cast<const WCHAR *>(wide);
  auto count_in = static_cast<int>(length);
  BOOL defaulted = FALSE;
  // Without this flag a character lacking a code could turn into a similar one and not be
  // reported.
  int count = WideCharToMultiByte(kJapaneseCodePage, WC_NO_BEST_FIT_CHARS, units, count_in,
                                  nullptr, 0, nullptr, &defaulted);
  if (count > 0) {
    bytes.assign(static_cast<std::size_t>(count), '\0');
    count = WideCharToMultiByte(kJapaneseCodePage, WC_NO_BEST_FIT_CHARS, units, count_in,
                                &bytes[0], count, nullptr, &defaulted);
  }
  // A failed conversion reads as one that wrote nothing right.
  if (count <= 0) {
    bytes.assign(length, '?');
    defaulted = TRUE;
  }
  used_default = defaulted != FALSE;
}
