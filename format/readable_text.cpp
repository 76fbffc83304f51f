#include "format/readable_text.h"

#include "format/code_page_932.h"
#include "format/info_text.h"
#include "format/utf8.h"

namespace {

bool IsPlainAscii(unsigned char byte) { return byte >= 0x20 && byte < 0x7F && byte != '\\'; }
bool IsHalfWidthKatakana(unsigned char byte) { return byte >= 0xA1 && byte <= 0xDF; }

// The lead bytes of codes that may be text. Left out: 0xF0 to 0xF9, the
// user-defined codes, whose private-use characters no font shares; and the
// NEC-selected IBM extensions (0xED, 0xEE), whose characters all have an IBM
// extension code (0xFA to 0xFC) too, which is the one Windows, glibc and the
// browsers' encoder write back. The round trip catches the other twins: the
// IBM codes of NEC row 13 characters and of some JIS symbols, and the NEC
// row 13 codes of row 2 symbols, which all write back the lower code.
bool IsTextLeadByte(unsigned char byte) {
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xEC) ||
         (byte >= 0xFA && byte <= 0xFC);
}
bool IsTrailByte(unsigned char byte) { return byte >= 0x40 && byte <= 0xFC && byte != 0x7F; }

// The backslash and the control bytes stay out of the text too: a name read
// as text must never be mistaken for one that is escaped.
bool HasOnlyTextCodes(std::string_view bytes) {
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    auto byte = static_cast<unsigned char>(bytes[at]);
    if (IsPlainAscii(byte) || IsHalfWidthKatakana(byte)) continue;
    if (!IsTextLeadByte(byte) || at + 1 == bytes.size()) return false;
    if (!IsTrailByte(static_cast<unsigned char>(bytes[++at]))) return false;
  }
  return true;
}

// Back to exactly the same bytes: codes that the platform would write
// differently are not taken as text.
bool EncodesBackTo(const std::u16string &wide, std::string_view bytes) {
  std::string back;
  bool used_default = false;
  EncodeCodePage932(wide.data(), wide.size(), back, used_default);
  return !used_default && back == bytes;
}

std::string Escaped(std::string_view bytes) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string text;
  for (char c : bytes) {
    auto byte = static_cast<unsigned char>(c);
    if (IsPlainAscii(byte)) {
      text += c;
    } else {
      text += "\\x";
      text += kHex[byte >> 4];
      text += kHex[byte & 15];
    }
  }
  return text;
}

}  // namespace

ReadableSpellName ReadSpellName(std::string_view bytes) {
  bool ascii = true;
  for (char c : bytes) ascii = ascii && IsPlainAscii(static_cast<unsigned char>(c));
  if (ascii) return {SpellNameForm::kAscii, std::string(bytes)};
  std::u16string wide;
  std::string text;
  // Lossless: no code page 932 character lies outside the Basic Multilingual
  // Plane, so the UTF-16 has no surrogates.
  if (HasOnlyTextCodes(bytes) && DecodeCodePage932(bytes.data(), bytes.size(), wide) &&
      EncodesBackTo(wide, bytes) && AppendUtf8(wide.data(), wide.size(), text)) {
    return {SpellNameForm::kJapanese, text};
  }
  return {SpellNameForm::kEscaped, Escaped(bytes)};
}

std::string ReadableInfoText(const BestShotHeader &header) {
  return ReadableInfoText(InfoText(header));
}

std::string ReadableInfoText(const InfoText &info) {
  std::string_view text = info.View();
  std::string_view name = info.SpellName();
  std::string readable;
  // The lines as the plug-in has them, up to the spell name's bytes, which
  // come last and may hold anything.
  std::string_view lines = text.substr(0, text.size() - name.size());
  for (std::size_t at = 0; at < lines.size();) {
    std::size_t end = lines.find("\r\n", at);
    if (end == std::string_view::npos) end = lines.size();
    readable += lines.substr(at, end - at);
    if (end == lines.size()) break;
    readable += '\n';
    at = end + 2;
  }
  // A short header's text has no name: nothing to append.
  readable += ReadSpellName(name).text;
  return readable;
}
