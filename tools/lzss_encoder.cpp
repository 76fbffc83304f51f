/*
 * Turns bytes into a bit stream of literals and back references, closed by an end marker.
 * EncodeLzss finds earlier copies through chains of positions that share a three-byte hash, and
 * hands each choice to LzssStreamWriter, which packs the bits. The ring size, match lengths and
 * field widths depend on one another and on the decoder, so they can only change together.
 */
#include "tools/lzss_encoder.h"

#include <algorithm>

namespace {

// Must be a power of two for the mask to work, and matches the 13-bit position field: 2^13 = 8192.
constexpr std::size_t kRingSize = 8192;
constexpr std::size_t kRingMask = kRingSize - 1;
// A reference takes 18 bits and a literal 9, so two bytes would gain nothing while three save 9
// bits. The 4-bit length field adds at most 15, hence the maximum of 18.
constexpr std::size_t kMinimumMatch = 3;
constexpr std::size_t kMaximumMatch = 18;
constexpr int kChainDepth = 48;
constexpr int kHashBits = 15;

// Reads three bytes, so callers first check that they exist. The top 15 bits of the product index
// `head`; a collision costs only time, as matches are compared byte by byte.
std::uint32_t Hash3(const std::uint8_t *p) {
  std::uint32_t v = p[0] | p[1] << 8 | p[2] << 16;
  return (v * 2654435761u) >> (32 - kHashBits);
}

}  // namespace

// Takes the low `count` bits of `value`, highest first. A full last byte, which is also the
// starting state, makes room for a new one. Literal(0x41) on an empty writer gives 1 0100 0001,
// stored as A0 80.
void LzssStreamWriter::Bits(std::uint32_t value, int count) {
  while (count-- > 0) {
    if (bits_used_ == 8) {
      bytes_.push_back(0);
      bits_used_ = 0;
    }
    bytes_.back() |= ((value >> count) & 1u) << (7 - bits_used_);
    ++bits_used_;
  }
}

void LzssStreamWriter::Literal(std::uint8_t byte) {
  Bits(1, 1);
  Bits(byte, 8);
}

void LzssStreamWriter::Reference(std::uint32_t position, std::uint32_t length_field) {
  Bits(0, 1);
  Bits(position, 13);
  Bits(length_field, 4);
}

void LzssStreamWriter::EndMarker() {
  Bits(0, 1);
  Bits(0, 13);
}

std::vector<std::uint8_t> LzssStreamWriter::Finish() {
  // Marks the last byte as full, so that a later write appends a byte and does not touch the
  // emptied vector.
  bits_used_ = 8;
  return std::move(bytes_);
}

std::vector<std::uint8_t> EncodeLzss(const std::uint8_t *data, std::size_t size) {
  // Output byte i sits at ring position (i + 1) mod 8192, since the decoder's
  // first write goes to position 1. Position 0 is the end marker, so bytes
  // stored there can never be referenced.
  std::vector<std::int64_t> head(std::size_t{1} << kHashBits, -1);
  std::vector<std::int64_t> previous(kRingSize, -1);
  LzssStreamWriter writer;

  auto insert = [&](std::size_t i) {
    if (i + kMinimumMatch > size) return;
    std::uint32_t h = Hash3(data + i);
    // The old head must be saved as this position's link before the next line replaces it.
    previous[i & kRingMask] = head[h];
    head[h] = static_cast<std::int64_t>(i);
  };

  std::size_t i = 0;
  while (i < size) {
    std::size_t best_length = 0;
    std::size_t best_source = 0;
    if (i + kMinimumMatch <= size) {
      std::size_t limit = std::min(kMaximumMatch, size - i);
      std::int64_t candidate = head[Hash3(data + i)];
      for (int depth = 0; depth < kChainDepth && candidate >= 0; ++depth) {
        std::size_t source = static_cast<std::size_t>(candidate);
        if (i - source > kRingSize) break;
        // Only a match's starting position is tested; the chain is still followed past a source
        // that is ruled out.
        if (((source + 1) & kRingMask) != 0) {
          std::size_t length = 0;
          // An overlapping match is fine: the decoder copies byte by byte.
          while (length < limit && data[source + length] == data[i + length]) ++length;
          // Strictly longer, so among equal lengths the nearest source wins.
          if (length > best_length) {
            best_length = length;
            best_source = source;
            if (length == limit) break;
          }
        }
        std::int64_t next = previous[source & kRingMask];
        if (next >= candidate) break;  // the slot was reused by a newer byte
        candidate = next;
      }
    }
    std::size_t step = 1;
    if (best_length >= kMinimumMatch) {
      writer.Reference(static_cast<std::uint32_t>((best_source + 1) & kRingMask),
                       static_cast<std::uint32_t>(best_length - kMinimumMatch));
      step = best_length;
    } else {
      writer.Literal(data[i]);
    }
    // Bytes inside a match are entered too, so later matches can start there. For six equal bytes
    // the output is one literal, then Reference(1, 2), which copies five bytes from ring position
    // 1, then the end marker.
    for (std::size_t k = 0; k < step; ++k) insert(i + k);
    i += step;
  }
  writer.EndMarker();
  return writer.Finish();
}
