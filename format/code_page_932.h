#pragma once

// Code page 932 (Shift JIS as Windows reads it) by the converter of the
// platform the core runs on: kernel32 on Windows, glibc's iconv natively,
// the browser's own decoder in WebAssembly. One file of each supplies these.
#include <cstddef>
#include <string>

// False when some code in the bytes has no character, or is cut off.
bool DecodeCodePage932(const char *bytes, std::size_t length, std::u16string &wide);

// A character without a code becomes '?' and sets `used_default`.
void EncodeCodePage932(const char16_t *wide, std::size_t length, std::string &bytes,
                       bool &used_default);
