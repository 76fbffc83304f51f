#pragma once

#include <cstdint>

#include "plugin/interface_width.h"
#include "plugin/platform.h"

// The three leading arguments of GetPictureInfo and GetPicture: a file name
// with the offset of the picture, or a block of memory that holds it.
struct PictureSource {
  const void *buffer;  // the picture's first byte, or the file's name
  SourceLength length;
  UINT flag;
  bool wide_name = false;  // the name is UTF-16: a W entry point's

  // Only the low three bits of the flag are the interface's.
  bool IsMemory() const { return (flag & 7u) != 0; }
  const std::uint8_t *Bytes() const { return static_cast<const std::uint8_t *>(buffer); }
  // The length taken as unsigned; a 64-bit host's block longer than what a
  // 32-bit one can pass is read as its first 4 GiB - 1 bytes.
  std::uint32_t MemoryLength() const {
    auto unsigned_length = static_cast<ULONG_PTR>(length);
    return unsigned_length > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(unsigned_length);
  }
  SourceLength Offset() const { return length; }
};

// A file handle of our own, closed when it goes out of scope.
class FileHandle {
 public:
  explicit FileHandle(HANDLE handle) : handle_(handle) {}
  FileHandle(FileHandle &&other) noexcept : handle_(other.handle_) {
    other.handle_ = INVALID_HANDLE_VALUE;
  }
  FileHandle(const FileHandle &) = delete;
  FileHandle &operator=(const FileHandle &) = delete;
  ~FileHandle() { Close(); }

  bool IsOpen() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE Get() const { return handle_; }
  void Close();

 private:
  HANDLE handle_;
};

// Opens the file of a file source for reading, shared with other readers,
// positioned at the source's offset. Not open when the file cannot be opened
// or the offset reached; a negative offset is never reached.
FileHandle OpenPictureFile(const PictureSource &source);

// The size of an open file: 32 bits wide in the 32-bit module, whose
// interface has no larger offsets; the full 64 bits in the 64-bit one.
// False when the 64-bit size cannot be had.
bool SizeOfFile(HANDLE file, std::uint64_t *size);
