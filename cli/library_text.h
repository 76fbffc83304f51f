#pragma once

// One of the library's texts (ifquill_info_text and the others) as a string.
#include <string>

#include <ifquill.h>

using LibraryTextFunction = size_t (*)(const ifquill_info *, char *, size_t);

inline std::string LibraryText(const ifquill_info &info, LibraryTextFunction text) {
  char out[IFQUILL_TEXT_MAX + 1];
  text(&info, out, sizeof out);
  return out;
}
