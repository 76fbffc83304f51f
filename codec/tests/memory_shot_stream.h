#pragma once

// A stream over bytes in memory that behaves as IStreams may: it hands out
// at most `chunk` bytes a read, and can fail from a given offset on.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "codec/shot_frame.h"

class MemoryShotStream : public ShotStream {
 public:
  explicit MemoryShotStream(std::vector<std::uint8_t> bytes, std::uint32_t chunk = UINT32_MAX)
      : bytes_(std::move(bytes)), chunk_(std::max<std::uint32_t>(chunk, 1)) {}

  // Reads that reach `offset` fail.
  void FailFrom(std::uint64_t offset) { fail_from_ = offset; }
  // Tell and SeekTo fail.
  void FailSeeks() { seeks_fail_ = true; }

  bool Read(std::uint8_t *into, std::uint32_t size, std::uint32_t *got) override {
    *got = 0;
    std::uint64_t left = position_ < bytes_.size() ? bytes_.size() - position_ : 0;
    auto count = static_cast<std::uint32_t>(std::min<std::uint64_t>({size, chunk_, left}));
    if (count > 0 && position_ + count > fail_from_) return false;
    if (count > 0) std::memcpy(into, bytes_.data() + position_, count);
    position_ += count;
    bytes_read_ += count;
    *got = count;
    return true;
  }
  bool Tell(std::uint64_t *position) override {
    *position = position_;
    return !seeks_fail_;
  }
  bool SeekTo(std::uint64_t position) override {
    if (seeks_fail_) return false;
    position_ = position;
    return true;
  }

  std::uint64_t Position() const { return position_; }
  std::uint64_t BytesRead() const { return bytes_read_; }

 private:
  std::vector<std::uint8_t> bytes_;
  std::uint32_t chunk_;
  std::uint64_t position_ = 0;
  std::uint64_t bytes_read_ = 0;
  std::uint64_t fail_from_ = UINT64_MAX;
  bool seeks_fail_ = false;
};
