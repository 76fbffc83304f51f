#pragma once

// Best shots for the codec's tests, and the pixels the plug-in shows for them.
#include <cstdint>
#include <vector>

#include "format/best_shot_header.h"
#include "tests/support/shot_files.h"
#include "tests/support/reference_lzss.h"

inline std::vector<std::uint8_t> Shot(int kind, std::uint16_t width, std::uint16_t height,
                                      PictureContent content = PictureContent::kMixed) {
  return BestShotFile(kind, width, height, MakeSyntheticPicture(width, height, content, 3));
}

// By the reference decoder: black past what the stream supplies.
inline std::vector<std::uint8_t> ReferencePixels(const std::vector<std::uint8_t> &file) {
  BestShotHeader header(file.data());
  std::uint32_t start = HeaderLength(header.Kind());
  return DecodeLzssReference(file.data() + start, static_cast<std::uint32_t>(file.size() - start),
                             header.Width() * header.Height() * 3u);
}
