#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "format/best_shot_header.h"
#include "plugin/platform.h"

// The record the host passes to GetPictureInfo; its layout is the interface's.
#pragma pack(push, 1)
struct PictureInfo {
  std::int32_t left;
  std::int32_t top;
  std::int32_t width;
  std::int32_t height;
  std::uint16_t x_density;
  std::uint16_t y_density;
  std::int16_t colorDepth;
  HLOCAL hInfo;
};
#pragma pack(pop)

#ifdef _WIN32
static_assert(sizeof(PictureInfo) == 26, "PictureInfo is 26 bytes");
static_assert(offsetof(PictureInfo, width) == 8 && offsetof(PictureInfo, height) == 12,
              "PictureInfo dimensions");
static_assert(offsetof(PictureInfo, x_density) == 16 && offsetof(PictureInfo, y_density) == 18,
              "PictureInfo densities");
static_assert(offsetof(PictureInfo, colorDepth) == 20 && offsetof(PictureInfo, hInfo) == 22,
              "PictureInfo depth and text");
#endif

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
  std::string_view Part(Span span) const { return std::string_view(chars_ + span.begin, span.size); }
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
