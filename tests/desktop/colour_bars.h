#pragma once

// A picture of four upright bars that a test can find again on the screen or
// in a thumbnail: red, green, blue and white, 4 : 2 : 1 : 1 wide, so that red
// shown where blue belongs does not go unseen. Top-down rows of BGR.
#include <cstdint>
#include <vector>

constexpr std::uint16_t kBarsWidth = 240;
constexpr std::uint16_t kBarsHeight = 160;

inline std::vector<std::uint8_t> ColourBars() {
  static const std::uint8_t kBgr[4][3] = {{0, 0, 255}, {0, 255, 0}, {255, 0, 0}, {255, 255, 255}};
  std::vector<std::uint8_t> pixels;
  for (int y = 0; y < kBarsHeight; ++y) {
    for (int x = 0; x < kBarsWidth; ++x) {
      int eighth = x * 8 / kBarsWidth;
      const std::uint8_t *bgr = kBgr[eighth < 4 ? 0 : eighth < 6 ? 1 : eighth - 4];
      pixels.insert(pixels.end(), bgr, bgr + 3);
    }
  }
  return pixels;
}
