#pragma once

// Fixtures for the tests, made by our own encoder and generator.
#include <cstdint>
#include <string>
#include <vector>

#include "plugin/platform.h"
#include "tools/best_shot_writer.h"

// Top-down rows of BGR bytes with a different value in every byte.
std::vector<std::uint8_t> CountingPixels(std::uint32_t width, std::uint32_t height);

// A whole best-shot file of `pixels`, at least 104 bytes long.
std::vector<std::uint8_t> BestShotFile(int kind, std::uint16_t width, std::uint16_t height,
                                       const std::vector<std::uint8_t> &pixels);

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
