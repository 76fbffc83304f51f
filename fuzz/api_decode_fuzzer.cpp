// The library's decode on any file, in the format and at the stride that the
// input's first two bytes choose. The rows' padding and the bytes past the
// last row must stay as they were; the sanitizers judge the rest.
#include <ifquill.h>

#include <vector>

#include "fuzz/api_rows.h"
#include "fuzz/fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size < 2) return 0;
  auto format = static_cast<ifquill_format>(data[0] & 3);
  std::size_t padding = data[1];
  // An exact copy, so the sanitizers see any read past the file.
  std::vector<std::uint8_t> file(data + 2, data + size);

  ifquill_info info;
  if (ifquill_read_info(file.data(), file.size(), &info) != IFQUILL_OK) return 0;
  char text[24];
  ifquill_info_text(&info, text, sizeof text);
  ifquill_spell_name_utf8(&info, text, sizeof text);

  std::size_t row_bytes = std::size_t{info.width} * ifquill_bytes_per_pixel(format);
  std::size_t stride = row_bytes + padding;
  std::size_t span;
  if (ifquill_decoded_size(&info, format, stride, &span) != IFQUILL_OK || span > kLargestBuffer) {
    return 0;
  }
  std::vector<std::uint8_t> pixels(span + kGuard, kUntouched);
  ifquill_decoded decoded;
  if (ifquill_decode(file.data(), file.size(), format, pixels.data(), stride, &decoded) !=
      IFQUILL_OK) {
    return 0;
  }
  if (decoded.supplied_bytes > decoded.picture_bytes) __builtin_trap();
  CheckOnlyRowsWritten(pixels, info.height, row_bytes, stride);
  return 0;
}
