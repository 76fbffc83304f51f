#pragma once

// Makes best-shot files of either kind from a picture of our own.
#include <cstdint>
#include <string>
#include <vector>

struct BestShotFields {
  int kind = 1;  // 1: 24-byte header, 2: 104-byte header with a spell name
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::uint32_t score = 0;
  float slow = 0.0f;
  std::string spell_name;  // at most 80 bytes; 80 leaves no room for a zero
};

std::vector<std::uint8_t> MakeBestShotHeader(const BestShotFields &fields);

// The header followed by the encoded pixel rows (top-down, BGR), padded with
// zeros to `minimum_size` bytes.
std::vector<std::uint8_t> MakeBestShotFile(const BestShotFields &fields,
                                           const std::vector<std::uint8_t> &pixels,
                                           std::size_t minimum_size = 0);

enum class PictureContent {
  kFlatPanels,    // interface panels and text on a plain background
  kMixed,         // panels and text over a textured scene
  kNoisyTexture,  // a scene that is texture all over
  kScenery,       // gradients, grainy tiled ground and small sprites, as in play
};

// A reproducible picture in the spirit of a game screenshot: width × height
// pixels, top-down rows of blue, green, red.
std::vector<std::uint8_t> MakeSyntheticPicture(std::uint32_t width, std::uint32_t height,
                                               PictureContent content, std::uint32_t seed);

// Writes `bytes` to the file at `path`; false, with the reason on stderr,
// when that cannot be done.
bool WriteFile(const std::string &path, const std::vector<std::uint8_t> &bytes);
