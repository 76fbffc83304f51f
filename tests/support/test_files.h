#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A file of the test's own in the temporary folder, removed at the end.
class TempFile {
 public:
  explicit TempFile(const std::vector<std::uint8_t> &bytes);
  TempFile(const TempFile &) = delete;
  TempFile &operator=(const TempFile &) = delete;
  ~TempFile();

  const char *Path() const { return path_.c_str(); }
  // Deletes the file now; false if that cannot be done.
  bool Remove();

 private:
  std::string path_;
  bool removed_ = false;
};

// True when no handle of ours still holds the file: on Windows it can then
// be opened without sharing; natively the stand-in has no file open.
bool FileIsReleased(const char *path);
