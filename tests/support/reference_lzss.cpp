/*
 * Decodes the pixel stream of a best-shot file and derives the other expected pictures from it.
 * ReferencePicture finds the stream and the size in the file's header and passes them to
 * DecodeLzssReference, which reads tokens through BitReader. ReferenceRgb swaps the channels of
 * that result, and ReferenceScaledRgb averages over the swapped picture. ReferenceFitSize works on
 * sizes alone.
 */
#include "tests/support/reference_lzss.h"

#include <utility>

namespace {

class BitReader {
 public:
  BitReader(const std::uint8_t *stream, std::uint32_t length) : stream_(stream), length_(length) {}

  // Takes the highest bit of each byte first and runs on across bytes. From 0xC0 0x80, Read(1)
  // gives 1 and Read(8) then gives 0x81: seven bits of the first byte and one of the second.
  std::uint32_t Read(int count) {
    std::uint32_t value = 0;
    while (count-- > 0) {
      if (bits_left_ == 0) {
        // A fetch past the end reads nothing and yields zero bits.
        current_ = next_ < length_ ? stream_[next_++] : 0;
        bits_left_ = 8;
      }
      --bits_left_;
      value = value << 1 | ((current_ >> bits_left_) & 1u);
    }
    return value;
  }

  // True once the last byte has been fetched, even while some of its bits are still unread.
  bool Exhausted() const { return next_ == length_; }

 private:
  const std::uint8_t *stream_;
  std::uint32_t length_;
  std::uint32_t next_ = 0;
  std::uint32_t current_ = 0;
  int bits_left_ = 0;
};

}  // namespace

std::vector<std::uint8_t> DecodeLzssReference(const std::uint8_t *stream,
                                              std::uint32_t stream_length,
                                              std::uint32_t output_length,
                                              std::uint32_t *produced_out) {
  std::vector<std::uint8_t> out(output_length, 0);
  if (produced_out != nullptr) *produced_out = 0;
  if (stream_length == 0) return out;
  std::vector<std::uint8_t> ring(8192, 0);
  std::uint32_t write_position = 1;
  std::uint32_t produced = 0;
  BitReader bits(stream, stream_length);
  // Does not check for room, so callers must make sure that `produced` is below output_length.
  auto put = [&](std::uint8_t byte) {
    out[produced++] = byte;
    ring[write_position] = byte;
    write_position = (write_position + 1) & 0x1FFF;
  };
  while (produced < output_length) {
    if (bits.Read(1) == 1) {
      put(static_cast<std::uint8_t>(bits.Read(8)));
    } else {
      // Reached when the flag bit itself brought in the last byte: a match that starts there is
      // dropped, while a literal would still be read.
      if (bits.Exhausted()) break;
      std::uint32_t position = bits.Read(13);
      // Position 0 marks the end of the stream and is no place to copy from.
      if (position == 0) break;
      // Four bits plus 3 give lengths from 3 to 18.
      std::uint32_t count = bits.Read(4) + 3;
      for (std::uint32_t k = 0; k < count && produced < output_length; ++k) {
        // Each byte is written to the ring before the next is read, so a match may overlap its own
        // output: starting at the byte last written, it repeats that byte. The mask wraps 8192 to
        // 0.
        put(ring[(position + k) & 0x1FFF]);
      }
    }
    if (bits.Exhausted()) break;
  }
  if (produced_out != nullptr) *produced_out = produced;
  return out;
}

std::vector<std::uint8_t> ReferencePicture(const std::vector<std::uint8_t> &file,
                                           std::uint32_t *produced) {
  // Byte 4 is the kind, which sets the header's length. Width and height are little-endian 16-bit
  // values at 12 and 14.
  std::uint32_t header = file[4] == 2 ? 104 : 24;
  std::uint32_t width = file[12] | file[13] << 8;
  std::uint32_t height = file[14] | file[15] << 8;
  return DecodeLzssReference(file.data() + header, static_cast<std::uint32_t>(file.size() - header),
                             width * height * 3, produced);
}

std::vector<std::uint8_t> ReferenceRgb(const std::vector<std::uint8_t> &file) {
  std::vector<std::uint8_t> rows = ReferencePicture(file);
  for (std::size_t i = 0; i + 2 < rows.size(); i += 3) std::swap(rows[i], rows[i + 2]);
  return rows;
}

std::vector<std::uint8_t> ReferenceScaledRgb(const std::vector<std::uint8_t> &file,
                                             std::uint32_t width, std::uint32_t height) {
  std::vector<std::uint8_t> full = ReferenceRgb(file);
  const std::uint64_t W = file[12] | file[13] << 8, H = file[14] | file[15] << 8;
  std::vector<std::uint8_t> scaled(std::size_t{width} * height * 3);
  for (std::uint64_t y = 0; y < height; ++y) {
    for (std::uint64_t x = 0; x < width; ++x) {
      for (int channel = 0; channel < 3; ++channel) {
        std::uint64_t sum = 0, count = 0;
        // Each box ends where the next begins, so no source pixel is skipped or counted twice: 5
        // columns scaled to 2 give columns 0 to 1 and 2 to 4. The wanted size must not exceed the
        // source in either direction, or a box could be empty and `count` zero.
        for (std::uint64_t row = y * H / height; row < (y + 1) * H / height; ++row) {
          for (std::uint64_t column = x * W / width; column < (x + 1) * W / width; ++column) {
            sum += full[(row * W + column) * 3 + channel];
            ++count;
          }
        }
        scaled[(y * width + x) * 3 + channel] = static_cast<std::uint8_t>((sum + count / 2) / count);
      }
    }
  }
  return scaled;
}

ReferenceSize ReferenceFitSize(std::uint32_t width, std::uint32_t height,
                               std::uint32_t max_width, std::uint32_t max_height) {
  const std::uint64_t W = width, H = height;
  if (W <= max_width && H <= max_height) return {width, height};
  // Compares the two aspect ratios by cross-multiplying, which avoids rounding; the wider shape is
  // limited by its width.
  if (W * max_height >= H * max_width) {
    // For 640 by 480 in a box of 98 by 98, the height 73.5 becomes (47040 + 320) / 640 = 74. A
    // very flat picture could round to 0 and is kept at 1.
    std::uint64_t h = (H * max_width + W / 2) / W;
    return {max_width, static_cast<std::uint32_t>(h < 1 ? 1 : h)};
  }
  std::uint64_t w = (W * max_height + H / 2) / H;
  return {static_cast<std::uint32_t>(w < 1 ? 1 : w), max_height};
}
