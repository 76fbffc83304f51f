#pragma once

// A best shot's picture as rows of pixels, with nothing of a plug-in host.
#include <cstddef>
#include <cstdint>

#include "decode/box_scaler.h"
#include "decode/pixel_formats.h"
#include "format/best_shot_header.h"

// The plug-in's bitmaps hold the pixels as stored: 24 bits each.
constexpr std::uint32_t kBitsPerPixel = 8 * kStoredPixelBytes;

// Bytes in one row of a bitmap: rows are padded to a multiple of four.
constexpr std::uint64_t BitmapStride(std::uint64_t row_bytes) {
  return (row_bytes + 3) & ~std::uint64_t{3};
}

// Whether the plug-in's bitmap of a picture this size fits in the 32 bits
// that count its bytes: every other picture cannot be had anywhere.
bool FitsInBitmap(std::uint16_t width, std::uint16_t height);

// Decodes the picture of an accepted header, read from `source` (header and
// stream, source_length bytes, at least kMinimumPictureLength), into rows of
// blue, green, red, or of another layout: top-down row r goes to
// first_row + r * stride. The rows are the header's, whatever the bytes at
// `source` say by now. These are exactly the pixels GetPicture hands
// over. False, with nothing written, when the working memory cannot be had;
// `produced` as for DecodeLzssRows.
bool DecodePictureRows(const BestShotHeader &header, const std::uint8_t *source,
                       std::uint32_t source_length, std::uint8_t *first_row,
                       std::ptrdiff_t stride, std::uint32_t *produced = nullptr,
                       PixelLayout layout = PixelLayout::kBgr);

// Decodes an accepted picture as DecodePictureRows does, shrunk to
// rows.width × rows.height (1 to the picture's own size on each side) by
// BoxScaler's rule; at the picture's own size, exactly DecodePictureRows'
// pixels. Its working memory is the row decoder's window and one BoxColumn
// an output column. False, with nothing written, when that cannot be had;
// `produced` counts the whole picture's bytes, as there.
bool DecodeScaledPictureRows(const BestShotHeader &header, const std::uint8_t *source,
                             std::uint32_t source_length, const ScaledRows &rows,
                             std::uint32_t *produced = nullptr);

// Copies `height` packed top-down rows into bitmap rows of a padded stride,
// the top row last. The padding at the end of each row is not written.
void CopyRowsBottomUp(std::uint8_t *destination, const std::uint8_t *rows, std::uint32_t width,
                      std::uint32_t height, std::uint32_t bits_per_pixel);
