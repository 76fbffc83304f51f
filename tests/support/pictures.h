#pragma once

// The plug-in's bitmaps, for its tests; the fixtures themselves are in
// shot_files.h.
#include <cstdint>
#include <vector>

#include "plugin/platform.h"
#include "tests/support/shot_files.h"

// The two blocks GetPicture hands over, freed at the end.
struct HandedBitmap {
  HLOCAL info = nullptr;
  HLOCAL bits = nullptr;
  HandedBitmap() = default;
  HandedBitmap(const HandedBitmap &) = delete;
  HandedBitmap &operator=(const HandedBitmap &) = delete;
  ~HandedBitmap() { Free(); }
  void Free();
};

// The pixel rows of a handed-over bitmap, top-down and without row padding,
// for comparison with what was encoded.
std::vector<std::uint8_t> TopDownPixels(const HandedBitmap &bitmap, std::uint32_t width,
                                        std::uint32_t height);
