// The page's texts by the commands' own code: names as people read them,
// and the list saved as CSV. The page holds each row as the core described
// its header (web_read_info); it hands the rows back packed, and gets the
// bytes of `ifquill-info --csv`.
#include <emscripten.h>
#include <ifquill.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "texts/readable_name.h"
#include "texts/score_list.h"

namespace {

// No text is this long; it stands for none.
constexpr std::uint32_t kNoText = 0xFFFFFFFF;

// Little-endian 32-bit numbers, and texts as a number of bytes and the bytes.
class PackedRows {
 public:
  PackedRows(const std::uint8_t *bytes, std::uint32_t length) : at_(bytes), end_(bytes + length) {}

  bool AtEnd() const { return at_ == end_; }
  bool Number(std::uint32_t &number) {
    if (end_ - at_ < 4) return false;
    std::memcpy(&number, at_, 4);
    at_ += 4;
    return true;
  }
  bool Text(std::optional<std::string> &text) {
    std::uint32_t length;
    if (!Number(length)) return false;
    if (length == kNoText) {
      text.reset();
      return true;
    }
    if (static_cast<std::uint32_t>(end_ - at_) < length) return false;
    text.emplace(reinterpret_cast<const char *>(at_), length);
    at_ += length;
    return true;
  }

 private:
  const std::uint8_t *at_;
  const std::uint8_t *end_;
};

// The last text asked for, kept until the next, as {pointer, length}.
std::string text;
std::uint32_t text_view[2];

std::uint32_t *ViewOfText() {
  text_view[0] = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(text.data()));
  text_view[1] = static_cast<std::uint32_t>(text.size());
  return text_view;
}

}  // namespace

extern "C" {

// Rows, each: file name, kind, width, height, score, the slow rate's text,
// the spell name (kNoText for none) and the spell's shots. Null when the
// rows are not so packed.
EMSCRIPTEN_KEEPALIVE std::uint32_t *web_score_csv(const std::uint8_t *bytes, std::uint32_t length,
                                                  int best) {
  std::vector<ListedShot> shots;
  PackedRows rows(bytes, length);
  while (!rows.AtEnd()) {
    std::optional<std::string> file, slow, spell_name;
    ifquill_info info{};
    std::uint32_t count;
    if (!rows.Text(file) || !file || !rows.Number(info.kind) || !rows.Number(info.width) ||
        !rows.Number(info.height) || !rows.Number(info.score) || !rows.Text(slow) || !slow ||
        !rows.Text(spell_name) || !rows.Number(count)) {
      return nullptr;
    }
    shots.push_back(ListedShotOf(std::move(*file), info, std::move(*slow), std::move(spell_name)));
    shots.back().shots = count;
  }
  text = CsvText(shots, best != 0);
  return ViewOfText();
}

// A name in UTF-8 as ReadableName writes it.
EMSCRIPTEN_KEEPALIVE std::uint32_t *web_readable_name(const char *name, std::uint32_t length) {
  text = ReadableName(std::string(name, length));
  return ViewOfText();
}

}  // extern "C"
