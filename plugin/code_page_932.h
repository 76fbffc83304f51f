#pragma once

// Code page 932 for the stand-in's MultiByteToWideChar and
// WideCharToMultiByte, by the converter of the platform the stand-in runs
// on: glibc's iconv natively (code_page_932_iconv.cpp), the browser's own
// decoder in WebAssembly.
#include <cstddef>
#include <string>

namespace stand_in {

// False when some code in the bytes has no character, or is cut off.
bool DecodeCodePage932(const char *bytes, std::size_t length, std::u16string &wide);

// A character without a code becomes '?' and sets `used_default`, as
// WideCharToMultiByte does.
void EncodeCodePage932(const char16_t *wide, std::size_t length, std::string &bytes,
                       bool &used_default);

}  // namespace stand_in
