#pragma once

// Fixtures for the tests, made by our own encoder and generator.
#include <cstdint>
#include <vector>

#include "tools/best_shot_writer.h"

// Top-down rows of BGR bytes with a different value in every byte.
std::vector<std::uint8_t> CountingPixels(std::uint32_t width, std::uint32_t height);

// A whole best-shot file of `pixels`, at least 104 bytes long.
std::vector<std::uint8_t> BestShotFile(int kind, std::uint16_t width, std::uint16_t height,
                                       const std::vector<std::uint8_t> &pixels);
