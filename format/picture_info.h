#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "format/best_shot_header.h"
#include "plugin/interface_width.h"
#include "plugin/platform.h"

// PictureInfo, the record the host passes to GetPictureInfo, is laid out in
// plugin/interface_width.h: its layout differs between 32 and 64 bits.

// The lines the host shows for a picture: score, slow rate and, in a long
// header, the spell name, joined by CR LF. Independent of the C locale, and
// built without heap memory: the longest text is well below the capacity.
class InfoText {
 public:
  explicit InfoText(const BestShotHeader &header);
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

// Fills `info` from an accepted header and hands it the text in a new block.
// SPI_OK, or SPI_MEMORY_ERROR when the text block cannot be allocated.
int FillPictureInfo(const BestShotHeader &header, PictureInfo *info);

struct PictureSource;
// GetPictureInfo and GetPictureInfoW, which differ only in their name's type.
int PictureInfoOf(const PictureSource &source, PictureInfo *info);
