// The library's scaled decode on any file, in the format, at the stride and
// at the size that the input's first six bytes choose: the size's two 16-bit
// numbers are taken modulo the picture's size plus two, so that a size of 0
// and one beyond the picture come too, which must write nothing. The rows'
// padding and the bytes past the last row must stay as they were; the
// sanitizers judge the rest.
#include <ifquill.h>

#include <vector>

#include "fuzz/api_rows.h"
#include "fuzz/fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size < 6) return 0;
  auto format = static_cast<ifquill_format>(data[0] & 3);
  std::size_t padding = data[1];
  std::uint32_t asked_width = data[2] | data[3] << 8, asked_height = data[4] | data[5] << 8;
  // An exact copy, so the sanitizers see any read past the file.
  std::vector<std::uint8_t> file(data + 6, data + size);

  ifquill_info info;
  if (ifquill_read_info(file.data(), file.size(), &info) != IFQUILL_OK) return 0;
  std::uint32_t width = asked_width % (info.width + 2);
  std::uint32_t height = asked_height % (info.height + 2);
  bool within = width != 0 && height != 0 && width <= info.width && height <= info.height;

  std::size_t row_bytes = std::size_t{width} * ifquill_bytes_per_pixel(format);
  std::size_t stride = row_bytes + padding;
  std::size_t span = height == 0 ? 0 : (height - 1) * stride + row_bytes;
  if (span > kLargestBuffer) return 0;
  std::vector<std::uint8_t> pixels(span + kGuard, kUntouched);
  ifquill_decoded decoded{};
  int status = ifquill_decode_scaled(file.data(), file.size(), format, width, height,
                                     pixels.data(), stride, &decoded);
  if (status != IFQUILL_OK) {
    for (std::uint8_t byte : pixels) {
      if (byte != kUntouched) __builtin_trap();
    }
    return 0;
  }
  if (!within || decoded.supplied_bytes > decoded.picture_bytes) __builtin_trap();
  CheckOnlyRowsWritten(pixels, height, row_bytes, stride);
  // Alpha is 255 in every pixel of the four-byte formats.
  if (ifquill_bytes_per_pixel(format) == 4) {
    for (std::uint32_t row = 0; row < height; ++row) {
      for (std::uint32_t x = 0; x < width; ++x) {
        if (pixels[row * stride + 4 * std::size_t{x} + 3] != 255) __builtin_trap();
      }
    }
  }
  return 0;
}
