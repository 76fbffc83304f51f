#include "decode/lzss.h"

namespace {

// The stream's tokens: a flag bit, then 8 bits of literal, or 13 bits of
// absolute ring position (0 ends the stream) and 4 bits of length - 3.
constexpr std::uint32_t kRingSize = 8192;
constexpr std::uint32_t kRingMask = kRingSize - 1;
constexpr std::uint32_t kFirstWritePosition = 1;
constexpr int kPositionBits = 13;
constexpr int kLengthBits = 4;
constexpr std::uint32_t kMinimumMatch = 3;

// Bits most significant first. Bits past the end read as 0 and fetch nothing.
class BitReader {
 public:
  BitReader(const std::uint8_t *stream, std::uint32_t length) : stream_(stream), length_(length) {}

  std::uint32_t Read(int count) {
    std::uint32_t value = 0;
    while (count-- > 0) value = value << 1 | ReadBit();
    return value;
  }

  // True once the last byte of the stream has been fetched.
  bool Exhausted() const { return next_ == length_; }

 private:
  std::uint32_t ReadBit() {
    if (bits_left_ == 0) {
      current_ = next_ < length_ ? stream_[next_++] : 0;
      bits_left_ = 8;
    }
    --bits_left_;
    return (current_ >> bits_left_) & 1u;
  }

  const std::uint8_t *stream_;
  std::uint32_t length_;
  std::uint32_t next_ = 0;
  std::uint32_t current_ = 0;
  int bits_left_ = 0;
};

}  // namespace

void DecodeLzss(const std::uint8_t *stream, std::uint32_t stream_length, ByteBuffer &output,
                std::uint32_t output_length) {
  output.Allocate(output_length);
  if (output.Size() != output_length || stream_length == 0) return;

  std::uint8_t ring[kRingSize] = {};
  std::uint32_t write_position = kFirstWritePosition;
  std::uint8_t *out = output.Data();
  std::uint32_t produced = 0;
  BitReader bits(stream, stream_length);

  while (produced < output_length) {
    if (bits.Read(1) == 1) {
      std::uint8_t literal = static_cast<std::uint8_t>(bits.Read(8));
      out[produced++] = literal;
      ring[write_position] = literal;
      write_position = (write_position + 1) & kRingMask;
    } else {
      // A reference whose flag came from the last byte is dropped.
      if (bits.Exhausted()) return;
      std::uint32_t position = bits.Read(kPositionBits);
      if (position == 0) return;
      std::uint32_t count = bits.Read(kLengthBits) + kMinimumMatch;
      for (std::uint32_t k = 0; k < count && produced < output_length; ++k) {
        // Read before the store: a copy may run over the bytes it writes.
        std::uint8_t byte = ring[(position + k) & kRingMask];
        out[produced++] = byte;
        ring[write_position] = byte;
        write_position = (write_position + 1) & kRingMask;
      }
    }
    if (bits.Exhausted()) return;
  }
}
