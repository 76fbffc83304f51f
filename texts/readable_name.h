#pragma once

// A name in text meant for people (a table, a message, the page's list):
// one rule for every program, so that a file name can neither drive a
// terminal nor break a line.
#include <cstddef>
#include <string>

// The name with every control character (C0, DEL and C1) and every byte that
// is not part of well-formed UTF-8 written as \xHH, byte by byte, as the
// library writes a spell name's; every other character as it is.
std::string ReadableName(const std::string &name);

// The length of the well-formed UTF-8 sequence at text[at], or 0.
std::size_t Utf8SequenceAt(const std::string &text, std::size_t at);
