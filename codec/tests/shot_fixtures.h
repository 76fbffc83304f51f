#pragma once

// Best shots for the codec's tests, and the pixels the plug-in shows for them.
#include <cstdint>
#include <vector>

#include "tests/support/shot_files.h"
#include "tests/support/reference_lzss.h"

inline std::vector<std::uint8_t> Shot(int kind, std::uint16_t width, std::uint16_t height,
                                      PictureContent content = PictureContent::kMixed) {
  return BestShotFile(kind, width, height, MakeSyntheticPicture(width, height, content, 3));
}
