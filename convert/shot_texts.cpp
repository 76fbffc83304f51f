#include "convert/shot_texts.h"

#include "format/picture_info.h"
#include "format/readable_text.h"

namespace {
constexpr char kJapanese[] = "ja";
}  // namespace

std::vector<PngText> ShotTexts(const BestShotHeader &header) {
  InfoText info(header);
  // Exactly what a viewer's panel says.
  std::vector<PngText> texts = {{"Score", std::string(info.Score()), ""},
                                {"Slow", std::string(info.Slow()), ""}};
  std::string language;
  if (header.Kind() == kLongHeader) {
    ReadableSpellName name = ReadSpellName(header.SpellName());
    if (name.form == SpellNameForm::kJapanese) language = kJapanese;
    texts.push_back({"SpellName", name.text, language});
  }
  texts.push_back({"Comment", ReadableInfoText(header), language});
  return texts;
}
