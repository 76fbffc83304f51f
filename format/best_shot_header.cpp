/*
 * Recognises a best-shot header and reads its little-endian fields byte by byte, so neither the
 * machine's byte order nor the alignment of the data matters. CheckHeader settles the kind, and
 * HeaderLength turns that kind into the offset of the pixels. The accessors check nothing
 * themselves, so their values mean something only once Kind() has accepted the header.
 */
#include "format/best_shot_header.h"

#include <cstring>

namespace {

constexpr std::uint8_t kMagic[4] = {'B', 'S', 'T', 'S'};
constexpr std::uint8_t kFixedByte = 3;

std::uint16_t ReadLe16(const std::uint8_t *p) {
  return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

// Each byte is widened before its shift: a top byte of 0x80 or more, shifted by 24 as a signed
// int, would not fit.
std::uint32_t ReadLe32(const std::uint8_t *p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

}  // namespace

int CheckHeader(const std::uint8_t *bytes) {
  if (std::memcmp(bytes, kMagic, sizeof kMagic) != 0) return kNotBestShot;
  if (ReadLe16(bytes + 14) == 0) return kNotBestShot;
  if (bytes[5] != kFixedByte) return kNotBestShot;
  // Read once: the bytes may be changing under a host's memory source.
  std::uint8_t kind = bytes[4];
  return kind == kShortHeader || kind == kLongHeader ? kind : kNotBestShot;
}

std::uint32_t HeaderLength(int kind) {
  return kind == kLongHeader ? kLongHeaderLength : kShortHeaderLength;
}

bool BestShotHeader::HasMagic() const { return std::memcmp(bytes_, kMagic, sizeof kMagic) == 0; }

std::uint16_t BestShotHeader::Width() const { return ReadLe16(bytes_ + 12); }
std::uint16_t BestShotHeader::Height() const { return ReadLe16(bytes_ + 14); }
std::uint32_t BestShotHeader::Score() const { return ReadLe32(bytes_ + 16); }

float BestShotHeader::Slow() const {
  std::uint32_t bits = ReadLe32(bytes_ + 20);
  float slow;
  std::memcpy(&slow, &bits, sizeof slow);
  return slow;
}

// The view points into this object, so it must not outlive the header.
std::string_view BestShotHeader::SpellName() const {
  const char *name = reinterpret_cast<const char *>(bytes_ + kShortHeaderLength);
  const void *end = std::memchr(name, '\0', kSpellNameLength);
  std::size_t length = end ? static_cast<const char *>(end) - name : kSpellNameLength;
  return std::string_view(name, length);
}
