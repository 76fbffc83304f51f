#include "format/info_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <system_error>

std::optional<std::string_view> SpellNameOf(const BestShotHeader &header) {
  if (header.Kind() != kLongHeader) return std::nullopt;
  return header.SpellName();
}

InfoText::InfoText(const BestShotHeader &header)
    : InfoText(header.Score(), header.Slow(), SpellNameOf(header)) {}

InfoText::InfoText(std::uint32_t score, float slow, std::optional<std::string_view> spell_name) {
  Append("Score: ");
  std::size_t begin = length_;
  AppendUnsigned(score);
  score_ = Since(begin);
  Append("\r\nSlow: ");
  begin = length_;
  AppendFixedSix(slow);
  Append("%");
  slow_ = Since(begin);
  if (spell_name) {
    Append("\r\nSpellName: ");
    begin = length_;
    Append(*spell_name);
    spell_name_ = Since(begin);
  }
}

void InfoText::Append(std::string_view part) {
  std::size_t room = sizeof chars_ - length_;
  std::size_t count = part.size() < room ? part.size() : room;
  std::memcpy(chars_ + length_, part.data(), count);
  length_ += count;
}

void InfoText::AppendUnsigned(std::uint32_t value) {
  char digits[16];
  auto result = std::to_chars(digits, digits + sizeof digits, value);
  Append(std::string_view(digits, result.ptr - digits));
}

// "%f" of the value widened to double, always with a full stop: the host may
// have called setlocale, and a shared C runtime would pass that on to us.
void InfoText::AppendFixedSix(float value) {
  if (std::isnan(value)) return Append("nan");  // whatever its sign bit says
  char digits[64];  // FLT_MAX has 39 integer digits
#ifdef __EMSCRIPTEN__
  // Emscripten's C++ library has no floating-point to_chars; its C library
  // has no locale but C's, so printf writes the full stop.
  int count = std::snprintf(digits, sizeof digits, "%.6f", static_cast<double>(value));
  if (count > 0 && count < static_cast<int>(sizeof digits)) Append(std::string_view(digits, count));
#else
  auto result = std::to_chars(digits, digits + sizeof digits, static_cast<double>(value),
                              std::chars_format::fixed, 6);
  if (result.ec == std::errc()) Append(std::string_view(digits, result.ptr - digits));
#endif
}
