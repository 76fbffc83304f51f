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

 private:
  void Append(std::string_view part);
  void AppendUnsigned(std::uint32_t value);
  void AppendFixedSix(float value);

  char chars_[256];
  std::size_t length_ = 0;
};

// Fills `info` from an accepted header and hands it the text in a new block.
// SPI_OK, or SPI_MEMORY_ERROR when the text block cannot be allocated.
int FillPictureInfo(const BestShotHeader &header, PictureInfo *info);

struct PictureSource;
// GetPictureInfo and GetPictureInfoW, which differ only in their name's type.
int PictureInfoOf(const PictureSource &source, PictureInfo *info);
