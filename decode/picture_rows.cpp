/*
 * Decodes the pixel stream behind an accepted header into caller-supplied rows, whole or shrunk,
 * and flips packed rows into bitmap order. Both decoders take the size from the header argument,
 * skip the header's bytes in `source` and give the rest to the LZSS decoder. The scaled one hands
 * over to the plain one when nothing needs shrinking.
 */
#include "decode/picture_rows.h"

#include <cstring>

#include "decode/byte_buffer.h"
#include "decode/checked_size.h"
#include "decode/lzss.h"
#include "decode/lzss_paths.h"
#include "format/best_shot_header.h"

bool FitsInBitmap(std::uint16_t width, std::uint16_t height) {
  // The checked product matters: 65535 × 65535 pixels give a stride of 196608 and 12884705280
  // bytes, past 32 bits.
  return CheckedSize::Product(height, BitmapStride(width * kStoredPixelBytes)).IsValid();
}

bool DecodePictureRows(const BestShotHeader &header, const std::uint8_t *source,
                       std::uint32_t source_length, std::uint8_t *first_row,
                       std::ptrdiff_t stride, std::uint32_t *produced, PixelLayout layout) {
  std::uint32_t header_length = HeaderLength(header.Kind());
  // The subtraction is unsigned, so `source_length` must cover the header or it wraps.
  return DecodeLzssRows(source + header_length, source_length - header_length, first_row, stride,
                        header.Width() * kStoredPixelBytes, header.Height(), produced, layout);
}

bool DecodeScaledPictureRows(const BestShotHeader &header, const std::uint8_t *source,
                             std::uint32_t source_length, const ScaledRows &rows,
                             std::uint32_t *produced) {
  const std::uint32_t width = header.Width(), height = header.Height();
  if (rows.width == width && rows.height == height) {
    return DecodePictureRows(header, source, source_length, rows.first_row, rows.stride, produced,
                             rows.layout);
  }
  ByteBuffer columns;
  columns.Allocate(rows.width * static_cast<std::uint32_t>(sizeof(BoxColumn)));
  // At least one column is asked for, so size 0 means the allocation failed.
  if (columns.Size() == 0) return false;
  BoxScaler scaler(width, height, rows, reinterpret_cast<BoxColumn *>(columns.Data()),
                   ChosenBoxSpanSummer());
  std::uint32_t header_length = HeaderLength(header.Kind());
  // The length is the full picture's, since the scaler consumes unshrunk pixels.
  return DecodeLzssToSink(source + header_length, source_length - header_length,
                          width * kStoredPixelBytes * height, scaler, produced);
}

void CopyRowsBottomUp(std::uint8_t *destination, const std::uint8_t *rows, std::uint32_t width,
                      std::uint32_t height, std::uint32_t bits_per_pixel) {
  std::size_t row_bytes = std::size_t{width} * (bits_per_pixel / 8);
  std::size_t stride = BitmapStride(row_bytes);
  // The bitmap is written front to back, as memory likes best; the source
  // rows are read from the bottom up instead.
  const std::uint8_t *row = rows + row_bytes * height;
  for (std::uint32_t r = 0; r < height; ++r) {
    // `row` starts one past the end, so it steps back before copying: 5 × 2 pixels at 24 bits read
    // offsets 15, 0 and write 0, 16.
    row -= row_bytes;
    std::memcpy(destination, row, row_bytes);
    destination += stride;
  }
}
