#pragma once

#include <cstddef>
#include <string>

// Appends the UTF-8 of `length` UTF-16 units. False at an unpaired
// surrogate, which has no UTF-8; what came before it is appended.
bool AppendUtf8(const char16_t *wide, std::size_t length, std::string &utf8);
