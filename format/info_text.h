#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "format/best_shot_header.h"

// The lines the host shows for a picture: score, slow rate and, in a long
// header, the spell name, joined by CR LF. Independent of the C locale, and
// built without heap memory: the longest text is well below the capacity.
class InfoText {
 public:
  explicit InfoText(const BestShotHeader &header);
  // A short header has no spell name at all, which differs from an empty one.
  InfoText(std::uint32_t score, float slow, std::optional<std::string_view> spell_name);

  std::string_view View() const { return std::string_view(chars_, length_); }
  // The values after the labels, for tools that show them one by one. The
  // spell name is empty in a short header.
  std::string_view Score() const { return Part(score_); }
  std::string_view Slow() const { return Part(slow_); }
  std::string_view SpellName() const { return Part(spell_name_); }

 private:
  struct Span {
    std::size_t begin = 0;
    std::size_t size = 0;
  };
  Span Since(std::size_t begin) const { return Span{begin, length_ - begin}; }
  std::string_view Part(Span span) const {
    return std::string_view(chars_ + span.begin, span.size);
  }
  void Append(std::string_view part);
  void AppendUnsigned(std::uint32_t value);
  void AppendFixedSix(float value);

  char chars_[256];
  std::size_t length_ = 0;
  Span score_;
  Span slow_;
  Span spell_name_;
};

// The spell name of a header as InfoText takes it: none in a short header.
std::optional<std::string_view> SpellNameOf(const BestShotHeader &header);
