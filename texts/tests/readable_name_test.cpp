// How a name reads in text meant for people: what could drive a terminal or
// break a line is escaped byte by byte, every other character kept.
#include <gtest/gtest.h>

#include <string>

#include "texts/readable_name.h"

namespace {

struct NameCase {
  const char *what;
  std::string name;
  std::string readable;
};

const NameCase kCases[] = {
    {"printable ASCII and a Windows path", "C:\\shots\\a b.dat", "C:\\shots\\a b.dat"},
    {"a title and a colour", "esc\x1B]0;pwned\a\x1B[31mred.dat", "esc\\x1B]0;pwned\\x07\\x1B[31mred.dat"},
    {"line feed, carriage return and tab", "a\nb\rc\td", "a\\x0Ab\\x0Dc\\x09d"},
    {"DEL", "a\x7F", "a\\x7F"},
    {"a C1 control, U+009B", "a\xC2\x9B" "31m", "a\\xC2\\x9B31m"},
    {"U+00A0 and later are text", "\xC2\xA0\xC3\xA9", "\xC2\xA0\xC3\xA9"},
    {"Japanese and an emoji", "星符「ドリーム」\xF0\x9F\x8C\x9F", "星符「ドリーム」\xF0\x9F\x8C\x9F"},
    {"bytes outside UTF-8", "caf\xE9\x9B.dat", "caf\\xE9\\x9B.dat"},
    {"a sequence cut short", "a\xE3\x81", "a\\xE3\\x81"},
    {"an overlong slash", "\xC0\xAF", "\\xC0\\xAF"},
    {"a surrogate", "\xED\xA0\x80", "\\xED\\xA0\\x80"},
    {"a zero byte", std::string("a\0b", 3), "a\\x00b"},
};

TEST(ReadableNameTest, EscapesWhatWouldDriveATerminal) {
  for (const NameCase &c : kCases) EXPECT_EQ(ReadableName(c.name), c.readable) << c.what;
}

}  // namespace
