#pragma once

// A folder of best shots as a score book: one row a shot, or a spell, in
// the orders and the three forms that ifquill-info writes. The page's list
// writes its CSV with this code, compiled to WebAssembly.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include <ifquill.h>

struct ListedShot {
  std::string file;  // as the walk names it
  ifquill_info info;
  std::string slow;                       // as the information text writes it, without '%'
  std::optional<std::string> spell_name;  // as the PNG text reads it; none in a short header
  std::size_t shots = 1;                  // with --best: the shots of this spell
};

// The row of a header that ifquill_read_info accepted.
ListedShot ListedShotOf(std::string file, const ifquill_info &info);
// The same from texts that the library wrote for that header: the slow rate
// by ifquill_slow_text, the spell name by ifquill_spell_name_utf8.
ListedShot ListedShotOf(std::string file, const ifquill_info &info, std::string slow_text,
                        std::optional<std::string> spell_name);

enum class SortOrder { kName, kScore, kSlow, kSpell };

// Rows given in name order, sorted: score highest first, slow lowest first
// (not-a-number last), spell by the name as it reads (code points, short
// headers as empty names), then highest score. Ties keep name order.
void SortShots(std::vector<ListedShot> &shots, SortOrder order);

// One row a spell name as it reads (every nameless shot under the empty
// name): its highest score, the first by name on a tie, counting the
// spell's shots. Rows given in name order; the result is in the name order
// of the files it shows, each row standing where its best shot does.
std::vector<ListedShot> BestPerSpell(const std::vector<ListedShot> &shots);

// An aligned table with a header line, names as ReadableName writes them,
// no wider than `columns` where the names allow it (0: no limit): the file
// and spell names, the longer first, are cut in the middle with "…".
std::string TableText(const std::vector<ListedShot> &shots, bool best, std::size_t columns);

// RFC 4180, UTF-8 with a byte-order mark, CRLF after every line: what
// spreadsheet programs on Japanese Windows read right. A name that begins
// with =, +, -, @, a tab or a carriage return gets a leading ', so that a
// spreadsheet takes it as text, never as a formula.
std::string CsvText(const std::vector<ListedShot> &shots, bool best);

// One array of objects, UTF-8, with a final line feed.
std::string JsonText(const std::vector<ListedShot> &shots, bool best);
