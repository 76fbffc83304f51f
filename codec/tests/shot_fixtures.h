#pragma once

// Best shots for the codec's tests, and the pixels the plug-in shows for them.
#include <cstdint>
#include <utility>
#include <vector>

#include "tests/support/shot_files.h"
#include "tests/support/reference_lzss.h"

inline std::vector<std::uint8_t> Shot(int kind, std::uint16_t width, std::uint16_t height,
                                      PictureContent content = PictureContent::kMixed) {
  return BestShotFile(kind, width, height, MakeSyntheticPicture(width, height, content, 3));
}

// The picture at width × height by the scaling rule, in the codec's blue,
// green, red order.
inline std::vector<std::uint8_t> ReferenceScaledBgr(const std::vector<std::uint8_t> &file,
                                                    std::uint32_t width, std::uint32_t height) {
  std::vector<std::uint8_t> rows = ReferenceScaledRgb(file, width, height);
  for (std::size_t i = 0; i + 2 < rows.size(); i += 3) std::swap(rows[i], rows[i + 2]);
  return rows;
}
