#pragma once

#include <cstdint>

// Owns one heap block with a reference count. Nothing in the plug-in shares
// a block, so the count is 1 while a block is held.
class ByteBufferBase {
 public:
  ByteBufferBase() = default;
  ByteBufferBase(const ByteBufferBase &) = delete;
  ByteBufferBase &operator=(const ByteBufferBase &) = delete;
  virtual ~ByteBufferBase() { Release(); }

  // Replaces the block with `size` zero bytes. Leaves the buffer empty when
  // size is 0 or the memory cannot be had.
  void Allocate(std::uint32_t size);
  void Release();

  std::uint8_t *Data() const { return data_; }
  std::uint32_t Size() const { return size_; }

 private:
  std::uint32_t *reference_count_ = nullptr;
  std::uint8_t *data_ = nullptr;
  std::uint32_t size_ = 0;
};

// The buffer a caller keeps on its stack, so the block goes on every way out.
class ByteBuffer : public ByteBufferBase {};
