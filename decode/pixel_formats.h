#pragma once

// Pictures decode blue, green, red, as a DIB wants them; the other layouts
// that hosts ask for are made from those rows in place.
#include <cstddef>
#include <cstdint>
#include <utility>

inline void SwapRedAndBlue(std::uint8_t *row, std::uint32_t width) {
  for (std::size_t i = 0; i < std::size_t{width} * 3; i += 3) std::swap(row[i], row[i + 2]);
}

// A row of width × 4 bytes whose last width × 3 hold blue, green, red
// becomes four bytes a pixel with alpha 255: blue, green, red, alpha, or
// with `swap_red_and_blue` red, green, blue, alpha.
void SpreadToFourBytes(std::uint8_t *row, std::uint32_t width, bool swap_red_and_blue);
