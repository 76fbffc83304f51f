/*
 * Turns best shots into rows and writes them as a table for a terminal, as CSV or as JSON.
 * ListedShotOf makes a row, SortShots orders rows in place, and BestPerSpell folds them to one a
 * spell name in an order that follows its input, so a sort done before it still shows. The
 * writers' `best` flag adds the count that BestPerSpell fills in, and so belongs with its result.
 * Table and CSV take their columns from kColumns, while JsonText spells out its own keys.
 */
#include "texts/score_list.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "texts/library_text.h"
#include "texts/readable_name.h"

namespace {

// A shot without a name reads as one with an empty name, so the two sort and group together;
// JsonText looks at the optional itself to tell them apart. The reference lasts no longer than the
// shot.
const std::string &NameAsItReads(const ListedShot &shot) {
  static const std::string kNone;
  return shot.spell_name ? *shot.spell_name : kNone;
}

// Not-a-number is slower than any rate.
bool Slower(float a, float b) {
  // True when `a` goes before `b`, the less slow one first. The two checks keep this a strict weak
  // ordering, which std::stable_sort requires: with a bare `<`, not-a-number would count as equal
  // to every rate.
  if (std::isnan(a)) return false;
  if (std::isnan(b)) return true;
  return a < b;
}

// `numeric` decides more than alignment: such a column skips ReadableName in the table and the
// formula quote in CSV.
struct Column {
  const char *name;
  bool numeric;  // aligned right
};

// Fields must give its values in this order, and the index constants below count on it. `shots`
// stands last, so leaving it out moves no other column.
const Column kColumns[] = {{"file", false},  {"kind", true}, {"width", true}, {"height", true},
                           {"score", true},  {"slow", true}, {"spell_name", false},
                           {"shots", true}};
constexpr std::size_t kShotColumns = 7;
constexpr std::size_t kFileColumn = 0, kSpellNameColumn = 6;

std::vector<std::string> Fields(const ListedShot &shot, bool best) {
  std::vector<std::string> fields = {shot.file,
                                     std::to_string(shot.info.kind),
                                     std::to_string(shot.info.width),
                                     std::to_string(shot.info.height),
                                     std::to_string(shot.info.score),
                                     shot.slow,
                                     NameAsItReads(shot)};
  if (best) fields.push_back(std::to_string(shot.shots));
  return fields;
}

std::vector<std::string> Header(bool best) {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < kShotColumns + (best ? 1 : 0); ++i) names.push_back(kColumns[i].name);
  return names;
}

// The columns a terminal gives a UTF-8 text: two for the wide forms of East
// Asian scripts, which are what Japanese names hold, one for the rest.
std::size_t DisplayColumns(const std::string &text) {
  std::size_t columns = 0;
  for (std::size_t at = 0; at < text.size();) {
    unsigned char lead = static_cast<unsigned char>(text[at]);
    std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    // The mask keeps the lead byte's payload bits, 0x0F for three bytes: E6 98 9F gives 6, then
    // 0x198, then 0x661F, a kanji two columns wide.
    char32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t i = 1; i < length && at + i < text.size(); ++i) {
      code = code << 6 | (static_cast<unsigned char>(text[at + i]) & 0x3F);
    }
    bool wide = (code >= 0x1100 && code <= 0x115F) || (code >= 0x2E80 && code <= 0xA4CF) ||
                (code >= 0xAC00 && code <= 0xD7A3) || (code >= 0xF900 && code <= 0xFAFF) ||
                (code >= 0xFE30 && code <= 0xFE4F) || (code >= 0xFF00 && code <= 0xFF60) ||
                (code >= 0xFFE0 && code <= 0xFFE6) || code >= 0x1F300;
    columns += wide ? 2 : 1;
    at += length;
  }
  return columns;
}

// The start and end of a name that is too long, its middle left out.
std::string Shortened(const std::string &text, std::size_t columns) {
  const std::string kEllipsis = "\xE2\x80\xA6";
  if (DisplayColumns(text) <= columns || columns < 3) return text;
  std::vector<std::string> characters;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t length = 1;
    while (at + length < text.size() && (static_cast<unsigned char>(text[at + length]) & 0xC0) == 0x80)
      ++length;
    characters.push_back(text.substr(at, length));
    at += length;
  }
  std::string head, tail;
  // One column is kept for the ellipsis. Characters come from whichever end has given fewer bytes
  // so far, until the next does not fit. With 12 columns and only wide characters, 11 are free and
  // five characters take 10, so the result is 11 wide and the caller has to pad it.
  std::size_t room = columns - 1, used = 0;
  for (std::size_t front = 0, back = characters.size(); front < back;) {
    const std::string &next = head.size() <= tail.size() ? characters[front] : characters[back - 1];
    std::size_t width = DisplayColumns(next);
    if (used + width > room) break;
    used += width;
    if (&next == &characters[front]) {
      head += next;
      ++front;
    } else {
      tail = next + tail;
      --back;
    }
  }
  return head + kEllipsis + tail;
}

std::string CsvField(const std::string &text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

// A spreadsheet reads a cell that begins so as a formula; the quote makes
// it text. Numbers are never text, so a negative one stays a number.
std::string CsvTextField(const std::string &text) {
  bool formula = !text.empty() && std::string("=+-@\t\r").find(text[0]) != std::string::npos;
  // The quote goes on first and so ends up inside the CSV quotes: -a,b becomes "'-a,b".
  return CsvField(formula ? "'" + text : text);
}

// JSON is UTF-8: a file name that is not (a Linux name is any bytes) shows
// U+FFFD for each byte that is not part of a well-formed sequence.
std::string JsonString(const std::string &text) {
  static const char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (std::size_t at = 0; at < text.size(); ++at) {
    char c = text[at];
    unsigned char byte = static_cast<unsigned char>(c);
    std::size_t sequence = Utf8SequenceAt(text, at);
    if (sequence == 0) {
      out += "\xEF\xBF\xBD";
    } else if (sequence > 1) {
      out.append(text, at, sequence);
      // The loop's own step adds the last byte. After a malformed byte it moves on by that byte
      // alone, so a good character right behind it is still read.
      at += sequence - 1;
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (byte < 0x20) {
      out += "\\u00";
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    } else {
      out += c;
    }
  }
  return out + "\"";
}

}  // namespace

ListedShot ListedShotOf(std::string file, const ifquill_info &info) {
  std::optional<std::string> spell_name;
  // For other kinds the name stays unset, which JsonText writes as null; a name that is present
  // but empty becomes an empty string there.
  if (info.kind == IFQUILL_LONG_HEADER) spell_name = LibraryText(info, ifquill_spell_name_utf8);
  return ListedShotOf(std::move(file), info, LibraryText(info, ifquill_slow_text), std::move(spell_name));
}

ListedShot ListedShotOf(std::string file, const ifquill_info &info, std::string slow_text,
                        std::optional<std::string> spell_name) {
  ListedShot shot;
  shot.file = std::move(file);
  shot.info = info;
  shot.slow = std::move(slow_text);
  // The unit goes, so that the field can stand as a bare number in CSV and JSON: 2.5% is kept as
  // 2.5.
  if (!shot.slow.empty() && shot.slow.back() == '%') shot.slow.pop_back();
  shot.spell_name = std::move(spell_name);
  return shot;
}

void SortShots(std::vector<ListedShot> &shots, SortOrder order) {
  auto by = [&](auto before) { std::stable_sort(shots.begin(), shots.end(), before); };
  switch (order) {
    // The list is left as it came, so it is in name order only if the caller made it so.
    case SortOrder::kName:
      return;
    case SortOrder::kScore:
      return by([](const ListedShot &a, const ListedShot &b) { return a.info.score > b.info.score; });
    case SortOrder::kSlow:
      return by([](const ListedShot &a, const ListedShot &b) { return Slower(a.info.slow, b.info.slow); });
    case SortOrder::kSpell:
      // UTF-8 compared byte by byte is code-point order.
      return by([](const ListedShot &a, const ListedShot &b) {
        int names = NameAsItReads(a).compare(NameAsItReads(b));
        return names != 0 ? names < 0 : a.info.score > b.info.score;
      });
  }
}

std::vector<ListedShot> BestPerSpell(const std::vector<ListedShot> &shots) {
  struct Spell {
    std::size_t best;  // index of its best shot
    std::size_t shots;
  };
  std::map<std::string, Spell> spells;
  for (std::size_t i = 0; i < shots.size(); ++i) {
    auto [found, added] = spells.emplace(NameAsItReads(shots[i]), Spell{i, 0});
    Spell &spell = found->second;
    // A new spell starts at 0 and is counted here like a repeated one. Only a higher score
    // replaces the best, so a tie stays with the earlier shot: scores 500, 700, 700 at indexes 0,
    // 1, 2 give best 1 and shots 3.
    ++spell.shots;
    if (!added && shots[i].info.score > shots[spell.best].info.score) spell.best = i;
  }
  // A row is named by its best shot, and so stands where that shot does.
  std::vector<const Spell *> rows;
  // The pointers stay good because the map no longer changes. Each shot has one spell, so no two
  // rows share a `best` and the unstable sort meets no ties.
  for (const auto &[name, spell] : spells) rows.push_back(&spell);
  std::sort(rows.begin(), rows.end(), [](const Spell *a, const Spell *b) { return a->best < b->best; });
  std::vector<ListedShot> best;
  for (const Spell *spell : rows) {
    best.push_back(shots[spell->best]);
    best.back().shots = spell->shots;
  }
  return best;
}

std::string TableText(const std::vector<ListedShot> &shots, bool best, std::size_t columns) {
  std::vector<std::vector<std::string>> lines = {Header(best)};
  for (const ListedShot &shot : shots) {
    lines.push_back(Fields(shot, best));
    for (std::size_t i = 0; i < lines.back().size(); ++i) {
      // Done before the widths are measured, since an escape takes more columns than the byte it
      // replaces. It also keeps a line feed in a name from splitting the row.
      if (!kColumns[i].numeric) lines.back()[i] = ReadableName(lines.back()[i]);
    }
  }
  std::size_t count = lines[0].size();
  std::vector<std::size_t> widths(count, 0);
  for (const auto &line : lines) {
    for (std::size_t i = 0; i < count; ++i) widths[i] = std::max(widths[i], DisplayColumns(line[i]));
  }
  // The two names give way, the longer first, down to what a header needs.
  if (columns != 0) {
    constexpr std::size_t kShortest = 12;
    std::size_t others = 2 * (count - 1);
    for (std::size_t i = 0; i < count; ++i) others += kColumns[i].numeric ? widths[i] : 0;
    std::size_t room = columns > others ? columns - others : 0;
    std::size_t &file = widths[kFileColumn], &spell = widths[kSpellNameColumn];
    // One cap serves both names. With 80 columns, 7 fields and numeric widths that sum to 28,
    // `others` is 40 and `room` 40; names of 20 and 30 bring the cap from 30 down to 20, and only
    // the longer is cut. The loop stops at kShortest even if the names still do not fit, so the
    // table can then be wider than `columns`.
    std::size_t cap = std::max(file, spell);
    while (cap > kShortest && std::min(file, cap) + std::min(spell, cap) > room) --cap;
    for (std::size_t column : {kFileColumn, kSpellNameColumn}) {
      if (widths[column] <= cap) continue;
      widths[column] = cap;
      for (auto &line : lines) line[column] = Shortened(line[column], cap);
    }
  }
  std::string text;
  for (const auto &line : lines) {
    std::string row;
    for (std::size_t i = 0; i < count; ++i) {
      // Measured in display columns, not bytes, so that Japanese names line up. The min keeps the
      // unsigned difference from wrapping.
      std::string padding(widths[i] - std::min(widths[i], DisplayColumns(line[i])), ' ');
      bool last = i + 1 == count;
      if (kColumns[i].numeric) row += padding + line[i];
      else row += line[i] + (last ? "" : padding);
      if (!last) row += "  ";
    }
    while (!row.empty() && row.back() == ' ') row.pop_back();
    text += row + "\n";
  }
  return text;
}

std::string CsvText(const std::vector<ListedShot> &shots, bool best) {
  std::string text = "\xEF\xBB\xBF";
  auto line = [&](const std::vector<std::string> &fields) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
      text += (i ? "," : "") + (kColumns[i].numeric ? CsvField(fields[i]) : CsvTextField(fields[i]));
    }
    text += "\r\n";
  };
  line(Header(best));
  for (const ListedShot &shot : shots) line(Fields(shot, best));
  return text;
}

std::string JsonText(const std::vector<ListedShot> &shots, bool best) {
  if (shots.empty()) return "[]\n";
  std::string text = "[\n";
  for (std::size_t i = 0; i < shots.size(); ++i) {
    const ListedShot &shot = shots[i];
    // JSON has no number for what is not one.
    bool number = shot.slow.find_first_not_of("-0123456789.") == std::string::npos;
    // Only digits, a minus sign and a point pass for a number, so a slow text such as nan or inf
    // turns into an unquoted null.
    text += "  {\"file\": " + JsonString(shot.file) +
            ", \"kind\": " + std::to_string(shot.info.kind) +
            ", \"width\": " + std::to_string(shot.info.width) +
            ", \"height\": " + std::to_string(shot.info.height) +
            ", \"score\": " + std::to_string(shot.info.score) +
            ", \"slow\": " + (number ? shot.slow : "null") +
            ", \"spell_name\": " + (shot.spell_name ? JsonString(*shot.spell_name) : "null");
    if (best) text += ", \"shots\": " + std::to_string(shot.shots);
    text += i + 1 < shots.size() ? "},\n" : "}\n";
  }
  return text + "]\n";
}
