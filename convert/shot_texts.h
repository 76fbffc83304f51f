#pragma once

// The PNG text chunks of a best shot, apart from the PNG writer, so that
// everything that writes a shot's PNG (the converter, the browser module)
// gives the same ones.
#include <string>
#include <vector>

#include <ifquill.h>

#include "cli/library_text.h"

struct PngText {
  std::string keyword;  // 1 to 79 printable Latin-1 characters
  std::string text;     // stored byte for byte; no zero byte
  // iTXt, with the text in UTF-8 and this language tag; tEXt when empty,
  // with the text in Latin-1.
  std::string language;
};

// Score, Slow, SpellName (long headers only) and Comment, which is the whole
// information text, as the library reads them. A name read as Japanese text
// goes into iTXt, in SpellName and in Comment; every other name is ASCII,
// which tEXt holds and every viewer shows.
std::vector<PngText> ShotTexts(const ifquill_info &info);
