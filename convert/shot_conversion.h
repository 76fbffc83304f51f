#pragma once

// One best shot, as the bytes of a file, to the bytes of a PNG or BMP file:
// the plug-in's own pixels and information, with no file system involved.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <ifquill.h>

#include "convert/png_writer.h"

enum class ImageFormat { kPng, kBmp };

// The box a picture is shrunk to fit, as ifquill_fit_size fits it.
struct MaxSize {
  std::uint32_t width, height;
};

// The leading bytes that decide whether a file is a best shot: no fewer than
// the plug-in insists on for a picture.
constexpr std::size_t kIdentifyingLength = IFQUILL_MINIMUM_SIZE;

// Whether the file starting with `bytes` (length bytes in all, any number)
// has a best-shot header. A file too short for the plug-in still counts: it
// is a shot that cannot be converted, not some other file.
bool HasBestShotHeader(const std::uint8_t *bytes, std::size_t length);

struct ShotConversion {
  enum class Outcome { kConverted, kNotBestShot, kFailed };
  Outcome outcome = Outcome::kFailed;
  std::vector<std::uint8_t> image;  // the whole output file
  std::string problem;              // why it failed
  int kind = 0;
  std::uint32_t width = 0;  // the picture's
  std::uint32_t height = 0;
  std::uint32_t image_width = 0;  // the image's: the picture's, or what fits the box
  std::uint32_t image_height = 0;
  std::uint64_t picture_bytes = 0;  // width × height × 3
  std::uint64_t supplied_bytes = 0;  // of those, what the pixel stream supplied

  // A damaged or cut stream: the rest of the picture is black, as in a viewer.
  bool IsIncomplete() const { return supplied_bytes < picture_bytes; }
};

ShotConversion ConvertShot(const std::uint8_t *bytes, std::size_t length, ImageFormat format,
                           int level, std::optional<MaxSize> max_size = std::nullopt);
