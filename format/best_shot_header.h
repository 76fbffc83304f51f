#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

// Header kinds, as stored at offset 4.
enum HeaderKind : int {
  kNotBestShot = 0,
  kShortHeader = 1,  // 24 bytes: magic to slow rate
  kLongHeader = 2,   // 104 bytes: adds the spell name
};

constexpr std::uint32_t kShortHeaderLength = 24;
constexpr std::uint32_t kLongHeaderLength = 104;
constexpr std::uint32_t kSpellNameLength = 80;
// Every export insists on this many bytes before it looks at a header.
constexpr std::uint32_t kMinimumPictureLength = kLongHeaderLength;

// The kind of header at `bytes`, or kNotBestShot. Reads the first 16 bytes at
// most: offsets 0 to 5 and 14 to 15.
int CheckHeader(const std::uint8_t *bytes);

// Where the pixel stream of a header kind begins.
std::uint32_t HeaderLength(int kind);

// The header at the start of a picture, copied: the bytes may change while
// the picture is decoded (a file mapped while something rewrites it), and
// every size the decode goes by must be the one that was checked and
// allocated for. The bytes must hold kMinimumPictureLength bytes; Kind() is
// kNotBestShot unless the copy passes CheckHeader.
class BestShotHeader {
 public:
  explicit BestShotHeader(const std::uint8_t *bytes) { std::memcpy(bytes_, bytes, sizeof bytes_); }

  int Kind() const { return CheckHeader(bytes_); }
  bool HasMagic() const;
  std::uint16_t Width() const;
  std::uint16_t Height() const;
  std::uint32_t Score() const;
  float Slow() const;
  // The stored bytes up to the first zero, or all 80 when there is none.
  std::string_view SpellName() const;

 private:
  std::uint8_t bytes_[kLongHeaderLength];
};
