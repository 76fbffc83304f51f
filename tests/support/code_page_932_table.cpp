/*
 * Runs ReadSpellName over single bytes and byte pairs in a fixed order, writes one text line for
 * each, and reduces the whole text to a digest. The order of names and the line layout both feed
 * the digest, so changing either calls for a new expected value.
 */
#include "tests/support/code_page_932_table.h"

#include <cstdio>

#include "format/readable_text.h"

namespace {

void AddLine(std::string &table, const std::string &name) {
  // Indexed by the numeric value of SpellNameForm, so its enumerators must keep the order of these
  // letters.
  static const char kForms[] = "AJE";
  char hex[8];
  // Unsigned, as a negative char would print as FFFFFF82 and not 82.
  for (unsigned char byte : name) {
    std::snprintf(hex, sizeof hex, "%02X", byte);
    table += hex;
  }
  ReadableSpellName read = ReadSpellName(name);
  table += ' ';
  table += kForms[static_cast<int>(read.form)];
  table += ' ';
  table += read.text;
  table += '\n';
}

}  // namespace

std::string CodePage932Table() {
  std::string table;
  for (int byte = 1; byte <= 0xFF; ++byte) AddLine(table, std::string(1, static_cast<char>(byte)));
  for (int lead = 0x81; lead <= 0xFC; ++lead) {
    for (int trail = 0x40; trail <= 0xFC; ++trail) {
      // 0x7F is not a trail byte in Shift JIS.
      if (trail == 0x7F) continue;
      AddLine(table, {static_cast<char>(lead), static_cast<char>(trail)});
    }
  }
  return table;
}

std::string TableDigest(const std::string &table) {
  std::uint64_t hash = 0xCBF29CE484222325u;
  for (unsigned char byte : table) {
    hash ^= byte;
    hash *= 0x100000001B3u;
  }
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llX", static_cast<unsigned long long>(hash));
  return hex;
}

const char kCodePage932TableDigest[] = CODE_PAGE_932_DIGEST;
