#include "tests/support/shot_files.h"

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
