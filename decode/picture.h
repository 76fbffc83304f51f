#pragma once

#include <cstddef>
#include <cstdint>

#include "plugin/interface_width.h"
#include "plugin/platform.h"

// The host's progress callback; a result other than 0 asks us to stop.
typedef int WINAPI ProgressCallback(int numerator, int denominator, HostData user_data);

// Bytes in one row of a bitmap: rows are padded to a multiple of four.
constexpr std::uint64_t BitmapStride(std::uint64_t row_bytes) {
  return (row_bytes + 3) & ~std::uint64_t{3};
}

// Turns the accepted picture at `source` (its header, then the pixel stream,
// source_length bytes in all) into a 24-bit bottom-up bitmap in two movable
// blocks. On SPI_OK, and on SPI_ABORTED after the work, the blocks are stored
// in the caller's variables and belong to the caller. After SPI_NO_MEMORY and
// SPI_MEMORY_ERROR the variables are null. An abort before the work leaves
// them untouched.
int BuildPicture(std::uint32_t source_length, HLOCAL *bitmap_info, HLOCAL *bitmap_bits,
                 ProgressCallback *callback, HostData user_data, const std::uint8_t *source);

// Whether GetPicture takes `source` as a picture: at least the minimum length,
// and a header that CheckHeader accepts.
bool IsAcceptedPicture(const std::uint8_t *source, std::uint64_t source_length);

// Decodes an accepted picture (header and stream, source_length bytes) into
// rows of blue, green, red: top-down row r goes to first_row + r * stride.
// These are exactly the pixels GetPicture hands over, for the tools that show
// pictures outside a plug-in host. False, with nothing written, when the
// working memory cannot be had; `produced` as for DecodeLzssRows.
bool DecodePictureRows(const std::uint8_t *source, std::uint32_t source_length,
                       std::uint8_t *first_row, std::ptrdiff_t stride,
                       std::uint32_t *produced = nullptr);

// Copies `height` packed top-down rows into bitmap rows of a padded stride,
// the top row last. The padding at the end of each row is not written.
void CopyRowsBottomUp(std::uint8_t *destination, const std::uint8_t *rows, std::uint32_t width,
                      std::uint32_t height, std::uint32_t bits_per_pixel);
