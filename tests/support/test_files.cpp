#include "tests/support/test_files.h"

#include <atomic>
#include <stdexcept>

#include "plugin/platform.h"

#ifdef _WIN32
#include <process.h>
#define ProcessId _getpid
#else
#include <fcntl.h>
#include <unistd.h>
#define ProcessId getpid
#endif

namespace {

// Widens byte by byte, which is right for ASCII only.
std::u16string Utf16(const std::string &ascii) {
  return std::u16string(ascii.begin(), ascii.end());
}

#ifdef _WIN32
// The hole is made by moving the end of the file, as truncate does.
bool WriteTestFile(const std::u16string &path, const std::vector<std::uint8_t> &bytes,
               std::uint64_t hole) {
  // CREATE_NEW fails if the name is already there, so an existing file is not overwritten.
  HANDLE file = CreateFileW(reinterpret_cast<LPCWSTR>(path.c_str()), GENERIC_WRITE, 0, nullptr,
                            CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER end;
  end.QuadPart = static_cast<LONGLONG>(hole);
  DWORD written = 0;
  // Setting the end leaves the file pointer at the hole's end, where the content then goes. Empty
  // content skips the write.
  bool ok = SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && SetEndOfFile(file) &&
            (bytes.empty() || (::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()),
                                           &written, nullptr) &&
                               written == bytes.size()));
  // The close comes first in the condition so that it also happens after a failure.
  return CloseHandle(file) && ok;
}
#else
bool WriteTestFile(const std::string &path, const std::vector<std::uint8_t> &bytes,
               std::uint64_t hole) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  // ftruncate does not move the file offset, so without the seek the content would land at the
  // start of the hole.
  bool ok = ftruncate(fd, static_cast<off_t>(hole)) == 0 &&
            lseek(fd, 0, SEEK_END) == static_cast<off_t>(hole);
  for (std::size_t done = 0; ok && done < bytes.size();) {
    // write may take fewer bytes than asked, so the loop goes on from where it stopped.
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    ok = n > 0;
    if (ok) done += static_cast<std::size_t>(n);
  }
  return close(fd) == 0 && ok;
}
#endif

}  // namespace

TempFile::TempFile(const std::vector<std::uint8_t> &bytes, const std::u16string &name_suffix,
                   std::uint64_t hole) {
  static std::atomic<int> counter{0};
  // The process number separates test programs running side by side, and the atomic counter
  // separates files within one.
  std::string stem = "ifquill-" + std::to_string(ProcessId()) + "-" + std::to_string(counter++);
  narrow_path_ = (std::filesystem::temp_directory_path() / (stem + ".dat")).string();
  // The folder's own name is in the code page; only the suffix may lie outside it.
  wide_path_ = Utf16(narrow_path_.substr(0, narrow_path_.size() - 4)) + name_suffix + u".dat";
  path_ = std::filesystem::path(wide_path_);
#ifdef _WIN32
  bool written = WriteTestFile(wide_path_, bytes, hole);
#else
  bool written = WriteTestFile(path_.string(), bytes, hole);
#endif
  if (!written) throw std::runtime_error("cannot write " + narrow_path_);
  // With a suffix, the file exists only under its wide name, so the narrow path would lead
  // nowhere. It is cleared after the error message has used it.
  if (!name_suffix.empty()) narrow_path_.clear();
}

TempFile::~TempFile() { Remove(); }

// Once a removal has succeeded, later calls, the destructor's included, leave the disk alone. The
// error code overload reports a failed removal as false, without throwing.
bool TempFile::Remove() {
  std::error_code error;
  if (!removed_) removed_ = std::filesystem::remove(path_, error);
  return removed_;
}

bool FileIsReleased(const char *path) {
#ifdef _WIN32
  // A share mode of 0 makes the open fail while another handle to the file is open. A missing file
  // also gives false.
  HANDLE file = CreateFileA(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  CloseHandle(file);
  return true;
#else
  (void)path;
  return stand_in::OpenFileCount() == 0;
#endif
}

bool FileIsReleased(const TempFile &file) {
#ifdef _WIN32
  // Opens by the wide path, which also works for a name outside the code page.
  HANDLE handle = CreateFileW(file.WidePath(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  CloseHandle(handle);
  return true;
#else
  (void)file;
  return stand_in::OpenFileCount() == 0;
#endif
}
