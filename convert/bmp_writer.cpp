/*
 * Works out a BMP file's size and writes its header fields into a buffer that the caller has
 * already sized and zeroed.
 */
#include "convert/bmp_writer.h"

namespace {

void PutLittleEndian(std::vector<std::uint8_t> &file, std::size_t at, std::uint32_t value,
                     int bytes) {
  // Lowest byte first: 0x0102 over two bytes is stored as 02 01.
  for (int i = 0; i < bytes; ++i) file[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace

std::uint64_t BmpFileSize(std::uint32_t width, std::uint32_t height) {
  // Widening height keeps the product in 64 bits. A 2 x 3 picture has a stride of 8, so 54 + 24 =
  // 78 bytes.
  return kBmpHeadersLength + std::uint64_t{height} * BmpStride(width);
}

void PutBmpHeaders(std::vector<std::uint8_t> &file, std::uint32_t width, std::uint32_t height) {
  // Needs at least 54 bytes in `file`, or the subtraction wraps.
  std::uint32_t pixel_bytes = static_cast<std::uint32_t>(file.size() - kBmpHeadersLength);
  file[0] = 'B';
  file[1] = 'M';
  PutLittleEndian(file, 2, static_cast<std::uint32_t>(file.size()), 4);
  PutLittleEndian(file, 10, kBmpHeadersLength, 4);  // where the rows begin
  PutLittleEndian(file, 14, 40, 4);                 // biSize
  PutLittleEndian(file, 18, width, 4);
  PutLittleEndian(file, 22, height, 4);  // positive: bottom-up
  PutLittleEndian(file, 26, 1, 2);       // biPlanes
  PutLittleEndian(file, 28, 24, 2);      // biBitCount
  PutLittleEndian(file, 30, 0, 4);       // BI_RGB
  PutLittleEndian(file, 34, pixel_bytes, 4);  // biSizeImage
  // Resolution, palette size and important colours stay 0.
}
