/*
 * Turns a shot's header information into PNG text entries in a fixed order, and tags those that
 * carry a spell name with non-ASCII bytes as Japanese.
 */
#include "convert/shot_texts.h"

#include <string>

namespace {

constexpr char kJapanese[] = "ja";

bool IsAscii(const std::string &text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

}  // namespace

std::vector<PngText> ShotTexts(const ifquill_info &info) {
  // Exactly what a viewer's panel says.
  std::vector<PngText> texts = {{"Score", std::to_string(info.score), ""},
                                {"Slow", LibraryText(info, ifquill_slow_text), ""}};
  std::string language;
  if (info.kind == IFQUILL_LONG_HEADER) {
    std::string name = LibraryText(info, ifquill_spell_name_utf8);
    if (!IsAscii(name)) language = kJapanese;
    texts.push_back({"SpellName", name, language});
  }
  // The information text repeats the spell name, so it takes the same tag, which stays empty for a
  // short header.
  texts.push_back({"Comment", LibraryText(info, ifquill_info_text), language});
  return texts;
}
