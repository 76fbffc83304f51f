#pragma once

// Our own encoder of best-shot pixel streams, for fixtures, tools and
// benchmarks. The plug-in itself only decodes.
#include <cstddef>
#include <cstdint>
#include <vector>

// Writes tokens bit by bit, most significant bit first; the last byte is
// padded with zero bits.
class LzssStreamWriter {
 public:
  void Literal(std::uint8_t byte);
  // `position` is an absolute ring position (0 is the end marker); the copy
  // is length_field + 3 bytes long.
  void Reference(std::uint32_t position, std::uint32_t length_field);
  void EndMarker();
  std::vector<std::uint8_t> Finish();

 private:
  void Bits(std::uint32_t value, int count);

  std::vector<std::uint8_t> bytes_;
  int bits_used_ = 8;  // in the last byte
};

// Greedy longest matches, 3 to 18 bytes, within the last 8192 bytes, then an
// end marker.
std::vector<std::uint8_t> EncodeLzss(const std::uint8_t *data, std::size_t size);
inline std::vector<std::uint8_t> EncodeLzss(const std::vector<std::uint8_t> &data) {
  return EncodeLzss(data.data(), data.size());
}
