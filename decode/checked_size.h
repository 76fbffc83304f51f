#pragma once

#include <cstdint>

// A block size as the 32-bit platform sees it: the product of the factors,
// or nothing when it does not fit in 32 bits. Sizes never wrap to something
// smaller that could then be allocated.
class CheckedSize {
 public:
  static CheckedSize Product(std::uint64_t a, std::uint64_t b, std::uint64_t c = 1) {
    CheckedSize size;
    // Each factor here is at most 32 bits, so a and b alone cannot overflow 64.
    if (a > kMax || b > kMax || c > kMax) return size;
    std::uint64_t ab = a * b;
    if (ab > kMax || (c != 0 && ab > kMax / c)) return size;
    size.value_ = ab * c;
    size.valid_ = true;
    return size;
  }

  bool IsValid() const { return valid_; }
  std::uint32_t Value() const { return static_cast<std::uint32_t>(value_); }

 private:
  static constexpr std::uint64_t kMax = UINT32_MAX;
  std::uint64_t value_ = 0;
  bool valid_ = false;
};
