#pragma once

// What the library's fuzz targets hold its rows to: the bytes between rows
// and past the last one stay as they were.
#include <cstddef>
#include <cstdint>
#include <vector>

constexpr std::uint8_t kUntouched = 0xA5;
constexpr std::size_t kGuard = 16;  // bytes past the rows
constexpr std::size_t kLargestBuffer = std::size_t{32} << 20;

// Traps unless every byte of `pixels` outside `rows` rows of row_bytes,
// stride apart, is kUntouched.
inline void CheckOnlyRowsWritten(const std::vector<std::uint8_t> &pixels, std::uint32_t rows,
                                 std::size_t row_bytes, std::size_t stride) {
  for (std::uint32_t row = 0; row + 1 < rows; ++row) {
    for (std::size_t k = row_bytes; k < stride; ++k) {
      if (pixels[row * stride + k] != kUntouched) __builtin_trap();
    }
  }
  std::size_t span = rows == 0 ? 0 : (rows - 1) * stride + row_bytes;
  for (std::size_t k = span; k < pixels.size(); ++k) {
    if (pixels[k] != kUntouched) __builtin_trap();
  }
}
