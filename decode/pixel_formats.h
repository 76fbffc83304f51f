#pragma once

// Pictures are stored blue, green, red, as a DIB wants them; the other
// layouts that hosts ask for are made as the decoder hands its bytes to the
// rows, while they are still in cache.
#include <cstdint>

enum class PixelLayout : std::uint8_t {
  kBgr,   // as stored
  kRgb,
  kBgra,  // alpha 255
  kRgba,
};

constexpr std::uint32_t kStoredPixelBytes = 3;

constexpr std::uint32_t BytesPerPixel(PixelLayout layout) {
  return layout == PixelLayout::kBgra || layout == PixelLayout::kRgba ? 4 : 3;
}

// The conversion itself is part of the decoder's loop (pixel_conversion.h),
// compiled with the loop's own instruction set.
