#pragma once

// The decoding loop of the pixel stream, once for each way of copying bytes.
// Each translation unit that includes this instantiates it with its own
// instruction set, so everything here has internal linkage: no function
// compiled for SSE2 can be picked by the linker for a caller without it.
//
// The format's ring is not kept. Output byte i sits at ring position
// (i + 1) mod 8192 and the ring starts all zero, so a reference to position
// p, made when o bytes are out, copies from distance
// d = (o + 1 - p) mod 8192 (8192 for 0) in the output itself; a source
// before byte 0 reads zeros, as the unwritten ring does.
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace {

constexpr std::uint32_t kRingMask = 8191;
// A token is a flag bit, then 8 bits of literal, or 13 bits of ring position
// (0 ends the stream) and 4 bits of length - 3.
constexpr int kFlagBits = 1;
constexpr int kPositionBits = 13;
constexpr int kLengthBits = 4;
constexpr std::uint32_t kLiteralBits = kFlagBits + 8;
constexpr std::uint32_t kReferenceBits = kFlagBits + kPositionBits + kLengthBits;
constexpr std::uint32_t kMinimumMatch = 3;
// A copy in the fast loop may write this far past its start; the bytes past
// the match are overwritten by what follows, or cleared at the end.
constexpr std::uint32_t kCopySlack = 32;
// The fast loop reads the stream a machine word at a time: a 32-bit build
// pays dearly for 64-bit shifts.
using Window = std::conditional_t<sizeof(void *) >= 8, std::uint64_t, std::uint32_t>;
constexpr std::uint32_t kWindowBytes = sizeof(Window);
// A word loaded at any bit holds at least this many bits after that bit.
constexpr std::uint32_t kWindowBits = 8 * kWindowBytes - 8;
constexpr int kTopBit = 8 * kWindowBytes - 1;

inline Window LoadWindow(const std::uint8_t *p) {
  Window value;
  std::memcpy(&value, p, sizeof value);
  if constexpr (sizeof value == 8) {
    return __builtin_bswap64(value);
  } else {
    return __builtin_bswap32(value);
  }
}

// (produced + 1 - position) mod 8192, taken as 8192 where that is 0.
inline std::uint32_t Distance(std::uint32_t produced, std::uint32_t position) {
  return ((produced - position) & kRingMask) + 1;
}

// A copy whose source starts before the output: those bytes are zero.
inline void CopyFromBeforeStart(std::uint8_t *out, std::uint32_t produced,
                                std::uint32_t distance, std::uint32_t count) {
  for (std::uint32_t k = 0; k < count; ++k, ++produced) {
    out[produced] = produced >= distance ? out[produced - distance] : 0;
  }
}

// The stream's bits one at a time from any bit on, with the format's rules
// at the end: bits past it read as 0, and the stream is exhausted once its
// last byte has been fetched.
class TailBitReader {
 public:
  TailBitReader(const std::uint8_t *stream, std::uint32_t length, std::uint64_t bit)
      : stream_(stream), length_(length), next_(static_cast<std::uint32_t>(bit / 8)) {
    if (bit % 8 != 0) {
      current_ = stream_[next_++];
      bits_left_ = 8 - static_cast<int>(bit % 8);
    }
  }

  std::uint32_t Read(int count) {
    std::uint32_t value = 0;
    while (count-- > 0) {
      if (bits_left_ == 0) {
        current_ = next_ < length_ ? stream_[next_++] : 0;
        bits_left_ = 8;
      }
      --bits_left_;
      value = value << 1 | ((current_ >> bits_left_) & 1u);
    }
    return value;
  }

  bool Exhausted() const { return next_ == length_; }

 private:
  const std::uint8_t *stream_;
  std::uint32_t length_;
  std::uint32_t next_;
  std::uint32_t current_ = 0;
  int bits_left_ = 0;
};

// Decodes into `out` (output_length bytes, all zero) and returns how many
// bytes the stream supplied; the rest stay zero. Copier::Match copies
// the longest match, 18 bytes, from `distance` back, for a distance within
// the output; it may write up to kCopySlack bytes, and what it writes past
// the match is rewritten by later tokens or cleared at the end.
template <class Copier>
std::uint32_t DecodeStream(const std::uint8_t *stream, std::uint32_t stream_length, std::uint8_t *out,
                  std::uint32_t output_length) {
  std::uint64_t bit = 0;
  std::uint32_t produced = 0;

  // The fast loop takes tokens from a window of kWindowBytes stream bytes.
  // It uses at most kWindowBits of a window loaded no later than kWindowBytes
  // before the end, so no token reaches the last byte and the stream cannot
  // run out inside the loop. A window yields at most kWindowOutput bytes,
  // and a copy may write kCopySlack bytes, so the loop starts no window that
  // could reach the end of the output.
  constexpr std::uint32_t kWindowTokens = kWindowBits / kReferenceBits;
  constexpr std::uint32_t kWindowOutput = kWindowTokens * (kMinimumMatch + 15);
  if (stream_length >= kWindowBytes && output_length >= kWindowOutput + kCopySlack) {
    const std::uint64_t last_window_bit = std::uint64_t{stream_length - kWindowBytes} * 8;
    const std::uint32_t last_window_output = output_length - kWindowOutput - kCopySlack;
    while (bit <= last_window_bit && produced <= last_window_output) {
      Window window = LoadWindow(stream + (bit >> 3)) << (bit & 7);
      std::uint32_t used = 0;
      do {
        if (window >> kTopBit) {
          out[produced++] = static_cast<std::uint8_t>(window >> (kTopBit - 8));
          window <<= kLiteralBits;
          used += kLiteralBits;
          continue;
        }
        std::uint32_t position =
            static_cast<std::uint32_t>(window >> (kTopBit - kPositionBits)) & kRingMask;
        if (position == 0) {
          std::memset(out + produced, 0, kCopySlack);
          return produced;
        }
        std::uint32_t count =
            (static_cast<std::uint32_t>(window >> (kTopBit - kPositionBits - kLengthBits)) & 15) +
            kMinimumMatch;
        window <<= kReferenceBits;
        used += kReferenceBits;
        std::uint32_t distance = Distance(produced, position);
        if (distance > produced) {
          CopyFromBeforeStart(out, produced, distance, count);
        } else {
          Copier::Match(out + produced, distance);
        }
        produced += count;
      } while (used <= kWindowBits - kReferenceBits);
      bit += used;
    }
  }
  // Whatever a copy wrote past the fast loop's last byte, the tail rewrites
  // or clears.
  std::uint32_t dirty_end = produced + kCopySlack < output_length ? produced + kCopySlack
                                                                  : output_length;

  TailBitReader bits(stream, stream_length, bit);
  if (stream_length != 0) {
    while (produced < output_length) {
      if (bits.Read(kFlagBits) == 1) {
        out[produced++] = static_cast<std::uint8_t>(bits.Read(8));
      } else {
        // A reference whose flag came from the last byte is dropped.
        if (bits.Exhausted()) break;
        std::uint32_t position = bits.Read(kPositionBits);
        if (position == 0) break;
        std::uint32_t count = bits.Read(kLengthBits) + kMinimumMatch;
        if (count > output_length - produced) count = output_length - produced;
        CopyFromBeforeStart(out, produced, Distance(produced, position), count);
        produced += count;
      }
      if (bits.Exhausted()) break;
    }
  }
  if (produced < dirty_end) std::memset(out + produced, 0, dirty_end - produced);
  return produced;
}

inline void Copy8(std::uint8_t *destination, const std::uint8_t *source) {
  std::memcpy(destination, source, 8);
}

inline void Store32(std::uint8_t *destination, std::uint32_t value) {
  std::memcpy(destination, &value, sizeof value);
}

// A match from 1 to 7 bytes back repeats the last `distance` bytes. Writes
// 20 bytes, enough for the longest match, in 32-bit words (little-endian, as
// on every processor the plug-in runs on). Runs of one pixel, 3 bytes back,
// are common in pictures.
inline void RepeatShortPattern(std::uint8_t *destination, std::uint32_t distance) {
  const std::uint8_t *p = destination - distance;
  std::uint32_t w0, w1, w2;
  switch (distance) {
    case 1:
      w0 = w1 = w2 = p[0] * 0x01010101u;
      break;
    case 2:
      w0 = w1 = w2 = (p[0] | p[1] << 8) * 0x00010001u;
      break;
    case 3: {
      std::uint32_t v = p[0] | p[1] << 8 | p[2] << 16;
      w0 = v | v << 24;
      w1 = v >> 8 | v << 16;
      w2 = v >> 16 | v << 8;
      break;
    }
    default:  // 4 to 7: each 4-byte step reads only bytes already final
      for (int k = 0; k < 20; k += 4) std::memcpy(destination + k, p + k, 4);
      return;
  }
  Store32(destination, w0);
  Store32(destination + 4, w1);
  Store32(destination + 8, w2);
  Store32(destination + 12, w0);
  Store32(destination + 16, w1);
}

}  // namespace
