// A caller's two calls on bytes that change in between, as a mapped file
// does when something rewrites it: ifquill_read_info, a buffer allocated for
// what it gave, then one header byte rewritten, then ifquill_decode_sized at
// the size allocated for, or ifquill_decode_scaled at half of it. The input's
// first four bytes choose the format and the call, the padding, the byte
// that changes and its new value. Nothing may be written beyond the rows
// allocated for, and nothing at all on a refusal; the sanitizers judge the
// rest.
#include <ifquill.h>

#include <vector>

#include "fuzz/api_rows.h"
#include "fuzz/fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size < 4) return 0;
  auto format = static_cast<ifquill_format>(data[0] & 3);
  bool scaled = (data[0] & 4) != 0;
  std::size_t padding = data[1];
  std::size_t at = data[2] % IFQUILL_MINIMUM_SIZE;
  // An exact copy, so the sanitizers see any read past the file.
  std::vector<std::uint8_t> file(data + 4, data + size);

  ifquill_info info;
  if (ifquill_read_info(file.data(), file.size(), &info) != IFQUILL_OK) return 0;
  std::uint32_t width = scaled ? (info.width + 1) / 2 : info.width;
  std::uint32_t height = scaled ? (info.height + 1) / 2 : info.height;
  if (width == 0 || height > kLargestBuffer / 4 / (width + padding)) return 0;
  std::size_t row_bytes = std::size_t{width} * ifquill_bytes_per_pixel(format);
  std::size_t stride = row_bytes + padding;
  std::vector<std::uint8_t> pixels((height - 1) * stride + row_bytes + kGuard, kUntouched);

  file[at] = data[3];
  ifquill_info changed;
  bool readable = ifquill_read_info(file.data(), file.size(), &changed) == IFQUILL_OK;
  bool same_size = readable && changed.width == info.width && changed.height == info.height;
  ifquill_decoded decoded{};
  int status = scaled ? ifquill_decode_scaled(file.data(), file.size(), format, width, height,
                                              pixels.data(), stride, &decoded)
                      : ifquill_decode_sized(file.data(), file.size(), format, width, height,
                                             pixels.data(), stride, &decoded);
  if (status != IFQUILL_OK) {
    // Another size is told as such, once the header reads at all.
    if (!scaled && readable && !same_size && status != IFQUILL_ERR_SIZE_CHANGED) {
      __builtin_trap();
    }
    for (std::uint8_t byte : pixels) {
      if (byte != kUntouched) __builtin_trap();
    }
    return 0;
  }
  if (!readable || (!scaled && !same_size)) __builtin_trap();
  if (decoded.supplied_bytes > decoded.picture_bytes ||
      decoded.picture_bytes != changed.width * changed.height * 3) {
    __builtin_trap();
  }
  CheckOnlyRowsWritten(pixels, height, row_bytes, stride);
  return 0;
}
