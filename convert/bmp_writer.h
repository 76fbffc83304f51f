#pragma once

// 24-bit BMP files: a file header, a BITMAPINFOHEADER and bottom-up rows.
#include <cstdint>
#include <vector>

// Bytes in one row: three a pixel, padded to a multiple of four.
constexpr std::uint64_t BmpStride(std::uint32_t width) {
  return (std::uint64_t{width} * 3 + 3) & ~std::uint64_t{3};
}

// The file's size for a picture: both headers and height × stride bytes.
std::uint64_t BmpFileSize(std::uint32_t width, std::uint32_t height);

// Fills the first 54 bytes of `file` (BmpFileSize bytes long) with the two
// headers. The rows follow, bottom row first, each padded to four bytes.
void PutBmpHeaders(std::vector<std::uint8_t> &file, std::uint32_t width, std::uint32_t height);

constexpr std::uint32_t kBmpHeadersLength = 14 + 40;
