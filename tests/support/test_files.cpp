#include "tests/support/test_files.h"

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "plugin/platform.h"

#ifdef _WIN32
#include <process.h>
#define ProcessId _getpid
#else
#include <unistd.h>
#define ProcessId getpid
#endif

TempFile::TempFile(const std::vector<std::uint8_t> &bytes) {
  static std::atomic<int> counter{0};
  path_ = (std::filesystem::temp_directory_path() /
           ("ifquill-" + std::to_string(ProcessId()) + "-" + std::to_string(counter++) + ".dat"))
              .string();
  FILE *out = std::fopen(path_.c_str(), "wb");
  if (out == nullptr) throw std::runtime_error("cannot create " + path_);
  bool written = bytes.empty() || std::fwrite(bytes.data(), bytes.size(), 1, out) == 1;
  if (std::fclose(out) != 0 || !written) throw std::runtime_error("cannot write " + path_);
}

TempFile::~TempFile() { Remove(); }

bool TempFile::Remove() {
  if (!removed_) removed_ = std::remove(path_.c_str()) == 0;
  return removed_;
}

bool FileIsReleased(const char *path) {
#ifdef _WIN32
  HANDLE file = CreateFileA(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  CloseHandle(file);
  return true;
#else
  (void)path;
  return stand_in::OpenFileCount() == 0;
#endif
}
