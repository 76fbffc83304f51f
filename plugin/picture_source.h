#pragma once

#include <cstdint>

#include "plugin/platform.h"

// The three leading arguments of GetPictureInfo and GetPicture: a file name
// with the offset of the picture, or a block of memory that holds it.
struct PictureSource {
  const char *buffer;
  std::int32_t length;
  std::uint32_t flag;

  // Only the low three bits of the flag are the interface's.
  bool IsMemory() const { return (flag & 7u) != 0; }
  std::int32_t Offset() const { return length; }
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
