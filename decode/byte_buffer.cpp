/*
 * Keeps the data and its count in two heap allocations and sets the fields only once both succeed,
 * so callers detect failure by Size().
 */
#include "decode/byte_buffer.h"

#include <cstring>

#include "decode/heap.h"

void ByteBufferBase::Release() {
  if (data_ == nullptr) return;
  if (--*reference_count_ == 0) {
    FreeHeap(reference_count_);
    FreeHeap(data_);
  }
  reference_count_ = nullptr;
  data_ = nullptr;
  size_ = 0;
}

void ByteBufferBase::Allocate(std::uint32_t size) {
  Release();
  if (size == 0) return;
  auto *data = static_cast<std::uint8_t *>(AllocateHeap(size));
  if (data == nullptr) return;
  auto *count = static_cast<std::uint32_t *>(AllocateHeap(sizeof(std::uint32_t)));
  if (count == nullptr) {
    // The fields are still null here, so Release could never free this block.
    FreeHeap(data);
    return;
  }
  *count = 1;
  reference_count_ = count;
  data_ = data;
  size_ = size;
  std::memset(data_, 0, size_);
}
