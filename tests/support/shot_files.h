#pragma once

// Fixtures for the tests, made by our own encoder and generator.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/best_shot_writer.h"

// Top-down rows of BGR bytes with a different value in every byte.
std::vector<std::uint8_t> CountingPixels(std::uint32_t width, std::uint32_t height);

// A whole best-shot file of `pixels`, at least 104 bytes long.
std::vector<std::uint8_t> BestShotFile(int kind, std::uint16_t width, std::uint16_t height,
                                       const std::vector<std::uint8_t> &pixels);

// The ways the front-ends' tests damage a shot.
enum class Damage {
  kNone,
  kCut,         // the stream cut to a third
  kEarlyEnd,    // a stream of 10 rows under a header of more
  kHeaderOnly,  // 104 bytes of a long header, nothing after
  kFlipped,     // every 29th byte of the stream with two bits flipped
};

struct ShotCase {
  const char *name;
  int kind;
  std::uint16_t width, height;
  Damage damage;
};

// The table of shots that the front-ends' tests read: both kinds, 1 × 1, odd
// widths, a large header alone, and each damage.
extern const ShotCase kFrontEndShots[9];

// A shot of mixed content, damaged as the case says.
std::vector<std::uint8_t> DamagedShot(const ShotCase &shot);

// 300 bytes that begin no best shot, nor any other picture.
std::vector<std::uint8_t> NotAShot();

// A 2 × 2 shot with a long header that holds `spell_name`.
std::vector<std::uint8_t> ShotNamed(const std::string &spell_name);
