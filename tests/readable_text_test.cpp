// How spell names read outside a Windows host, by the platform's own code
// page 932: natively through iconv, under Wine through kernel32. Every
// platform must give the same answers, down to the last two-byte code.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "format/readable_text.h"
#include "tests/support/code_page_932_table.h"
#include "tools/best_shot_writer.h"

namespace {

// One name and how it must be read. A literal becomes a std::string only up to its first zero
// byte, so a name that holds one would need an explicit length.
struct NameCase {
  const char *what;
  std::string bytes;
  SpellNameForm form;
  std::string text;
};

const std::vector<NameCase> &NameCases() {
  // A hex escape takes in every hex digit that follows it, so a case whose next plain character is
  // a hex digit must split its literal there. In the expected texts one unreadable byte escapes
  // the whole name: 82 A0 alone reads as あ, but 82 A0 83 gives \x82\xA0\x83. Printable ASCII stays
  // as it is even then, so a trail byte 40 comes out as @, except for the backslash, which becomes
  // \x5C and so differs from the one that starts an escape.
  static const std::vector<NameCase> cases = {
      {"kanji, kana and full-width brackets",
       "\x90\xAF\x95\x84\x81\x75\x83\x68\x83\x8A\x81\x5B\x83\x80\x83\x58\x83\x4A\x83\x43\x81\x76",
       SpellNameForm::kJapanese, "星符「ドリームスカイ」"},
      {"hiragana with a trail byte that is a backslash", "\x82\xA0\x83\x5C", SpellNameForm::kJapanese,
       "あソ"},
      {"half-width katakana and ASCII", "\xB1\xB2 ok", SpellNameForm::kJapanese, "ｱｲ ok"},
      {"full-width tilde and minus as Windows reads them", "\x81\x60\x81\x7C",
       SpellNameForm::kJapanese, "～－"},
      {"NEC row 13 circled digit", "\x87\x40", SpellNameForm::kJapanese, "①"},
      {"NEC row 13 Roman numeral", "\x87\x54", SpellNameForm::kJapanese, "Ⅰ"},
      {"empty", "", SpellNameForm::kAscii, ""},
      {"ASCII", "Star Sign \"Dream Sky\"", SpellNameForm::kAscii, "Star Sign \"Dream Sky\""},
      {"ASCII with a backslash", "a\\b", SpellNameForm::kEscaped, "a\\x5Cb"},
      {"ASCII with a tab", "a\tb", SpellNameForm::kEscaped, "a\\x09b"},
      {"a lone lead byte at the end", "\x82\xA0\x83", SpellNameForm::kEscaped, "\\x82\\xA0\\x83"},
      {"a lead byte before a byte that cannot follow it", "\x82\x20", SpellNameForm::kEscaped,
       "\\x82 "},
      {"Latin-1, not Shift JIS", "caf\xE9", SpellNameForm::kEscaped, "caf\\xE9"},
      {"bytes that no code starts with", "\x80\xA0\xFD\xFE\xFF", SpellNameForm::kEscaped,
       "\\x80\\xA0\\xFD\\xFE\\xFF"},
      {"a code without a character", "\x85\x40", SpellNameForm::kEscaped, "\\x85@"},
      {"NEC row 13 twin of a row 2 symbol", "\x87\x90", SpellNameForm::kEscaped, "\\x87\\x90"},
      {"NEC-selected IBM extension", "\xED\x40", SpellNameForm::kEscaped, "\\xED@"},
      {"NEC-selected IBM twin of an IBM extension", "\xEE\xEF", SpellNameForm::kEscaped,
       "\\xEE\\xEF"},
      {"IBM extension kanji", "\xFB\xFC\xFA\xB1", SpellNameForm::kJapanese, "髙﨑"},
      {"IBM extension small Roman numeral", "\xFA\x40", SpellNameForm::kJapanese, "ⅰ"},
      {"IBM twin of a NEC row 13 character", "\xFA\x4A", SpellNameForm::kEscaped, "\\xFAJ"},
      {"user-defined code", "\xF0\x40", SpellNameForm::kEscaped, "\\xF0@"},
      {"a Japanese name with one stray byte", "\x82\xA0\x80", SpellNameForm::kEscaped,
       "\\x82\\xA0\\x80"},
  };
  return cases;
}

TEST(ReadSpellName, ReadsEachKindOfName) {
  for (const NameCase &name : NameCases()) {
    ReadableSpellName read = ReadSpellName(name.bytes);
    // EXPECT lets the loop go on after a mismatch, so one run reports each failing case by its
    // `what`.
    EXPECT_EQ(read.form, name.form) << name.what;
    EXPECT_EQ(read.text, name.text) << name.what;
  }
}

TEST(ReadSpellName, EveryPlatformReadsEveryCodeAlike) {
  std::string table = CodePage932Table();
  std::string digest = TableDigest(table);
  if (digest != kCodePage932TableDigest) {
    std::string path = testing::TempDir() + "code_page_932_table.txt";
    // Binary mode keeps the line feeds as they are on Windows, so that the tables of two platforms
    // can be compared byte by byte. The test fails whether or not the file opens.
    if (std::FILE *file = std::fopen(path.c_str(), "wb")) {
      std::fwrite(table.data(), 1, table.size(), file);
      std::fclose(file);
    }
    ADD_FAILURE() << "the table of every one- and two-byte name has digest " << digest
                  << ", not " << kCodePage932TableDigest << "; it is in " << path
                  << ", to compare with another platform's";
  }
}

TEST(ReadableInfoText, JoinsTheLinesWithLineFeeds) {
  BestShotFields fields;
  fields.kind = 2;
  fields.width = 1;
  fields.height = 1;
  fields.score = 500;
  fields.slow = 2.5f;
  fields.spell_name = "\x87\x40\\";
  // A header is read from the 104 bytes that every shot has at least.
  auto header_of = [&fields] {
    // The lambda holds `fields` by reference, so each call builds its header from the values set
    // just before it.
    std::vector<std::uint8_t> header = MakeBestShotHeader(fields);
    header.resize(kMinimumPictureLength);
    return BestShotHeader(header.data());
  };
  // The one backslash after the circled digit makes the whole name escaped; without it, below, the
  // same 87 40 reads as ①.
  EXPECT_EQ(ReadableInfoText(header_of()),
            "Score: 500\nSlow: 2.500000%\nSpellName: \\x87@\\x5C");
  fields.spell_name = "\x87\x40";
  EXPECT_EQ(ReadableInfoText(header_of()),
            "Score: 500\nSlow: 2.500000%\nSpellName: ①");
  // The spell name is still set, yet a shot of kind 1 gives neither its line nor a line feed after
  // the slow line.
  fields.kind = 1;
  EXPECT_EQ(ReadableInfoText(header_of()), "Score: 500\nSlow: 2.500000%");
}

}  // namespace
