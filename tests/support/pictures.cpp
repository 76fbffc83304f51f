/*
 * Frees the blocks of a handed-over bitmap, and copies its padded, bottom-up rows into a plain
 * top-down array.
 */
#include "tests/support/pictures.h"

#include <cstring>

#include "decode/picture_rows.h"

void HandedBitmap::Free() {
  LocalFree(info);
  LocalFree(bits);
  // Cleared so that the destructor does not free the blocks again after an explicit Free.
  info = nullptr;
  bits = nullptr;
}

std::vector<std::uint8_t> TopDownPixels(const HandedBitmap &bitmap, std::uint32_t width,
                                        std::uint32_t height) {
  std::size_t row_bytes = std::size_t{width} * 3;
  std::size_t stride = BitmapStride(row_bytes);
  const auto *bits = static_cast<const std::uint8_t *>(LocalLock(bitmap.bits));
  std::vector<std::uint8_t> pixels(row_bytes * height);
  for (std::uint32_t r = 0; r < height; ++r) {
    // With a height of 3, row 0 is read from two strides in.
    std::memcpy(&pixels[r * row_bytes], bits + (height - 1 - r) * stride, row_bytes);
  }
  LocalUnlock(bitmap.bits);
  return pixels;
}
