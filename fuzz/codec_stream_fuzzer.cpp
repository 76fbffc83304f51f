// The WIC codec's core on the input as a stream: checked, loaded through
// reads of a few bytes at a time, copied whole, row by row and in part, then
// at a smaller size and whole again. The copies must agree, and the picture
// is decoded once for each size.
#include <cstring>
#include <vector>

#include "codec/shot_frame.h"
#include "codec/tests/memory_shot_stream.h"
#include "fuzz/fuzz_input.h"

namespace {

// Larger pictures only load: their copies would measure the allocator.
constexpr std::uint64_t kLargestCopied = std::uint64_t{4} << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  // The last bytes steer the stream and the rectangle; the picture ignores
  // what lies past its pixel stream anyway.
  auto tail = [&](std::size_t back) { return size > back ? data[size - 1 - back] : 0; };
  std::uint32_t chunk = tail(0) & 0x80 ? UINT32_MAX : 1 + (tail(0) & 0x3F);
  MemoryShotStream stream(std::vector<std::uint8_t>(data, data + size), chunk);
  if (tail(1) == 0xFF) stream.FailFrom(size / 2);
  stream.SeekTo(tail(2));

  ShotStatus checked = CheckShotStream(stream);
  if (stream.Position() != static_cast<std::uint64_t>(tail(2)))
    __builtin_trap();  // the check moved the stream
  ShotFrame frame;
  ShotStatus loaded = frame.Load(stream);
  if (loaded == ShotStatus::kAccepted && checked != ShotStatus::kAccepted) __builtin_trap();
  if (loaded != ShotStatus::kAccepted) return 0;

  std::u16string name = frame.SpellName();
  (void)frame.Score();
  (void)frame.Slow();
  std::uint32_t width = frame.Width(), height = frame.Height();
  std::uint64_t row_bytes = std::uint64_t{width} * 3;
  if (row_bytes * height > kLargestCopied) return 0;

  std::vector<std::uint8_t> whole(row_bytes * height);
  auto stride = static_cast<std::uint32_t>(row_bytes);
  if (frame.CopyPixels(nullptr, stride, static_cast<std::uint32_t>(whole.size()), whole.data()) !=
      CopyStatus::kCopied) {
    __builtin_trap();
  }
  std::vector<std::uint8_t> row(row_bytes);
  for (std::uint32_t y = 0; y < height; ++y) {
    PixelRect line{0, static_cast<std::int32_t>(y), static_cast<std::int32_t>(width), 1};
    if (frame.CopyPixels(&line, stride, stride, row.data()) != CopyStatus::kCopied ||
        std::memcmp(row.data(), &whole[y * row_bytes], row_bytes) != 0) {
      __builtin_trap();
    }
  }
  // A rectangle anywhere, inside or not, at a padded stride.
  PixelRect part{tail(3) % (static_cast<std::int32_t>(width) + 2) - 1,
                 tail(4) % (static_cast<std::int32_t>(height) + 2) - 1, tail(5), tail(6)};
  std::uint32_t part_stride = part.width * 3 + (tail(7) & 7);
  std::vector<std::uint8_t> buffer(std::size_t{part_stride} * part.height + 1);
  CopyStatus status = frame.CopyPixels(&part, part_stride,
                                       static_cast<std::uint32_t>(buffer.size()), buffer.data());
  bool inside = part.x >= 0 && part.y >= 0 && std::uint32_t(part.x + part.width) <= width &&
                std::uint32_t(part.y + part.height) <= height;
  if ((status == CopyStatus::kCopied) != inside) __builtin_trap();
  for (std::int32_t y = 0; status == CopyStatus::kCopied && y < part.height; ++y) {
    if (std::memcmp(&buffer[std::size_t(y) * part_stride],
                    &whole[(part.y + y) * row_bytes + std::size_t(part.x) * 3],
                    std::size_t(part.width) * 3) != 0) {
      __builtin_trap();
    }
  }
  if (frame.DecodeCount() != 1) __builtin_trap();

  // A size within the picture, whole and row by row.
  std::uint32_t small_width = 1 + tail(8) % width, small_height = 1 + tail(9) % height;
  auto small_stride = small_width * 3;
  std::vector<std::uint8_t> small(std::size_t{small_stride} * small_height);
  if (frame.CopyScaledPixels(small_width, small_height, nullptr, small_stride,
                             static_cast<std::uint32_t>(small.size()),
                             small.data()) != CopyStatus::kCopied) {
    __builtin_trap();
  }
  for (std::uint32_t y = 0; y < small_height; ++y) {
    PixelRect line{0, static_cast<std::int32_t>(y), static_cast<std::int32_t>(small_width), 1};
    if (frame.CopyScaledPixels(small_width, small_height, &line, small_stride, small_stride,
                               row.data()) != CopyStatus::kCopied ||
        std::memcmp(row.data(), &small[std::size_t{y} * small_stride], small_stride) != 0) {
      __builtin_trap();
    }
  }
  // Back at its own size: the same picture as before.
  std::vector<std::uint8_t> again(whole.size());
  if (frame.CopyPixels(nullptr, stride, static_cast<std::uint32_t>(again.size()), again.data()) !=
          CopyStatus::kCopied ||
      again != whole) {
    __builtin_trap();
  }
  bool smaller = small_width != width || small_height != height;
  if (frame.DecodeCount() != (smaller ? 3 : 1)) __builtin_trap();
  return 0;
}
