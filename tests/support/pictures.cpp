#include "tests/support/pictures.h"

#include <cstring>

#include "decode/picture.h"

std::vector<std::uint8_t> CountingPixels(std::uint32_t width, std::uint32_t height) {
  std::vector<std::uint8_t> pixels(std::size_t{width} * height * 3);
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 7 + 1);
  return pixels;
}

std::vector<std::uint8_t> BestShotFile(int kind, std::uint16_t width, std::uint16_t height,
                                       const std::vector<std::uint8_t> &pixels) {
  BestShotFields fields;
  fields.kind = kind;
  fields.width = width;
  fields.height = height;
  fields.score = 123456;
  fields.slow = 1.25f;
  fields.spell_name = "Fixture Sign";
  return MakeBestShotFile(fields, pixels, 104);
}

void HandedBitmap::Free() {
  LocalFree(info);
  LocalFree(bits);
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
    std::memcpy(&pixels[r * row_bytes], bits + (height - 1 - r) * stride, row_bytes);
  }
  LocalUnlock(bitmap.bits);
  return pixels;
}
