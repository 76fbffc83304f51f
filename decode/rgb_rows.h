#pragma once

// Pictures are stored blue, green, red, as a DIB wants them; PNG and
// GdkPixbuf want red first.
#include <cstddef>
#include <cstdint>
#include <utility>

inline void SwapRedAndBlue(std::uint8_t *row, std::uint32_t width) {
  for (std::size_t i = 0; i < std::size_t{width} * 3; i += 3) std::swap(row[i], row[i + 2]);
}
