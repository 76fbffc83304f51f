#pragma once

// The shot's text for everything that shows Unicode: every front-end of the
// library. A plug-in host gets the stored bytes instead (InfoText), and reads
// them in its own code page.
#include <string>
#include <string_view>

#include "format/best_shot_header.h"
#include "format/info_text.h"

enum class SpellNameForm {
  kAscii,     // printable ASCII without a backslash: the bytes are the text
  kJapanese,  // code page 932 (Shift JIS as Windows reads it) that reads back to the same bytes
  kEscaped,   // neither: printable ASCII as it is; every other byte, and the backslash, as \xHH
};

struct ReadableSpellName {
  SpellNameForm form = SpellNameForm::kAscii;
  std::string text;  // UTF-8; ASCII unless the form is kJapanese
};

// The one rule for how a spell name reads outside a Windows host. Every form
// gives back the exact bytes: kJapanese through code page 932, kEscaped by
// undoing the escapes. Codes that platforms might write back differently
// never count as text, so every platform gives the same answer.
ReadableSpellName ReadSpellName(std::string_view bytes);

// Score, slow rate and, in a long header, the spell name by ReadSpellName:
// the lines of the plug-in's text, joined by line feeds, in UTF-8.
std::string ReadableInfoText(const BestShotHeader &header);
std::string ReadableInfoText(const InfoText &info);
