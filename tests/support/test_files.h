#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "plugin/platform.h"

// A file of the test's own in the temporary folder, removed at the end.
class TempFile {
 public:
  explicit TempFile(const std::vector<std::uint8_t> &bytes) : TempFile(bytes, u"", 0) {}
  // `bytes` after a hole of `hole` bytes that the file system need not store,
  // in a file whose name ends in `name_suffix`.
  TempFile(const std::vector<std::uint8_t> &bytes, const std::u16string &name_suffix,
           std::uint64_t hole);
  TempFile(const TempFile &) = delete;
  TempFile &operator=(const TempFile &) = delete;
  ~TempFile();

  // The name in the ANSI code page: only for names without a suffix.
  const char *Path() const { return narrow_path_.c_str(); }
  LPCWSTR WidePath() const { return reinterpret_cast<LPCWSTR>(wide_path_.c_str()); }
  // Deletes the file now; false if that cannot be done.
  bool Remove();

 private:
  std::filesystem::path path_;
  std::string narrow_path_;
  std::u16string wide_path_;
  bool removed_ = false;
};

// True when no handle of ours still holds the file: on Windows it can then
// be opened without sharing; natively the stand-in has no file open.
bool FileIsReleased(const char *path);
bool FileIsReleased(const TempFile &file);
