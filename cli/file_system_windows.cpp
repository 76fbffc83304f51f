/*
 * Implements the same reading, safe writing and path comparison with Win32 calls on UTF-16 names.
 * Reading and writing loop over bounded requests, since one call takes only a 32-bit length. A
 * write fills a new file beside the target, closes it and then moves it into place, deleting it
 * when a step fails. GetLastError is turned into UTF-8 text by ErrorText and has to be fetched
 * before the next call replaces it.
 */
#include "cli/file_system.h"

#include <windows.h>

#include <atomic>

namespace {

// The first call only measures and the second converts. The length is passed explicitly, so no
// terminator is counted; a length of 0 gives an empty string.
std::string Utf8(const wchar_t *text, int length) {
  // Unpaired surrogates, which names may hold, become U+FFFD.
  int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
  std::string out(size > 0 ? size : 0, '\0');
  if (size > 0) WideCharToMultiByte(CP_UTF8, 0, text, length, &out[0], size, nullptr, nullptr);
  return out;
}

// System messages end in a full stop and a line break, which are stripped so that the text can
// stand inside a longer line. A code without a system text, such as 99999 if none is found,
// becomes "error 99999".
std::string ErrorText(DWORD error) {
  wchar_t *text = nullptr;
  DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                    FORMAT_MESSAGE_IGNORE_INSERTS,
                                nullptr, error, 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
  std::string message = length ? Utf8(text, static_cast<int>(length)) : std::string();
  LocalFree(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                              message.back() == ' ' || message.back() == '.')) {
    message.pop_back();
  }
  if (message.empty()) message = "error " + std::to_string(error);
  return message;
}

class FileHandle {
 public:
  explicit FileHandle(HANDLE handle) : handle_(handle) {}
  FileHandle(const FileHandle &) = delete;
  FileHandle &operator=(const FileHandle &) = delete;
  ~FileHandle() {
    if (IsOpen()) CloseHandle(handle_);
  }
  bool IsOpen() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE Get() const { return handle_; }
  bool Close() {
    BOOL closed = CloseHandle(handle_);
    // Marks the handle as given up whether or not closing succeeded, so the destructor leaves it
    // alone.
    handle_ = INVALID_HANDLE_VALUE;
    return closed != 0;
  }

 private:
  HANDLE handle_;
};

// The process id keeps two running programs apart and the atomic counter keeps threads apart:
// target "a.bin" in process 42 gives ".a.bin.42-0.tmp", then ".a.bin.42-1.tmp".
Path TemporaryNameFor(const Path &target) {
  static std::atomic<unsigned> counter{0};
  std::wstring unique = std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(counter++);
  Path name = target;
  name.replace_filename(L"." + target.filename().wstring() + L"." + unique + L".tmp");
  return name;
}

}  // namespace

std::string DisplayName(const Path &path) {
  const std::wstring &name = path.native();
  return Utf8(name.data(), static_cast<int>(name.size()));
}

ReadOutcome ReadFileBytes(const Path &path, std::uint64_t limit, std::vector<std::uint8_t> &bytes,
                          std::string &error) {
  bytes.clear();
  // Others may read and write the file meanwhile, so the size fetched below is only a first guess.
  // Deleting or renaming it is refused while this handle is open.
  FileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.IsOpen()) {
    error = ErrorText(GetLastError());
    return ReadOutcome::kFailed;
  }
  // Pipes and consoles open successfully too and are sorted out here.
  if (GetFileType(file.Get()) != FILE_TYPE_DISK) return ReadOutcome::kNotRegularFile;
  LARGE_INTEGER size;
  if (!GetFileSizeEx(file.Get(), &size)) {
    error = ErrorText(GetLastError());
    return ReadOutcome::kFailed;
  }
  std::uint64_t expected = static_cast<std::uint64_t>(size.QuadPart);
  // In a 32-bit build a 64-bit limit could exceed what a vector can index; clamping it first keeps
  // the casts below from cutting it short.
  if (limit > SIZE_MAX) limit = SIZE_MAX;
  bytes.resize(static_cast<std::size_t>(expected < limit ? expected : limit));
  std::size_t done = 0;
  while (done < limit) {
    if (done == bytes.size()) bytes.resize(done + (limit - done < 65536 ? limit - done : 65536));
    std::size_t want = bytes.size() - done;
    DWORD got = 0;
    // At most 1 GiB is asked for at a time so that the length fits a DWORD; a buffer of 3 GiB
    // takes at least three rounds.
    if (!ReadFile(file.Get(), bytes.data() + done, want > (1u << 30) ? (1u << 30) : DWORD(want),
                  &got, nullptr)) {
      error = ErrorText(GetLastError());
      bytes.clear();
      return ReadOutcome::kFailed;
    }
    if (got == 0) break;
    done += got;
  }
  bytes.resize(done);
  return ReadOutcome::kRead;
}

WriteOutcome WriteFileSafely(const Path &target, const std::vector<std::uint8_t> &bytes,
                             bool replace, std::string &error) {
  Path temporary;
  HANDLE handle = INVALID_HANDLE_VALUE;
  do {
    temporary = TemporaryNameFor(target);
    // The share mode of 0 keeps others from opening the unfinished file, and CREATE_NEW fails on a
    // taken name, which sends the loop to the next one.
    handle = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  } while (handle == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS);
  if (handle == INVALID_HANDLE_VALUE) {
    error = ErrorText(GetLastError());
    return WriteOutcome::kFailed;
  }
  FileHandle file(handle);
  bool written = true;
  for (std::size_t done = 0; written && done < bytes.size();) {
    std::size_t want = bytes.size() - done;
    DWORD put = 0;
    written = WriteFile(file.Get(), bytes.data() + done,
                        want > (1u << 30) ? (1u << 30) : DWORD(want), &put, nullptr) != 0;
    if (!written) error = ErrorText(GetLastError());
    done += put;
  }
  // The file has to be closed before the move, because the open handle shares nothing and would
  // block it. An earlier write error is kept in preference to one from closing.
  if (!file.Close() && written) {
    error = ErrorText(GetLastError());
    written = false;
  }
  if (!written) {
    DeleteFileW(temporary.c_str());
    return WriteOutcome::kFailed;
  }
  // Without MOVEFILE_REPLACE_EXISTING the move itself refuses an existing name.
  if (MoveFileExW(temporary.c_str(), target.c_str(), replace ? MOVEFILE_REPLACE_EXISTING : 0)) {
    return WriteOutcome::kWritten;
  }
  // Saved first, since DeleteFileW may replace the last error.
  DWORD failure = GetLastError();
  DeleteFileW(temporary.c_str());
  if (failure == ERROR_ALREADY_EXISTS || failure == ERROR_FILE_EXISTS) {
    return WriteOutcome::kTargetExists;
  }
  error = ErrorText(failure);
  return WriteOutcome::kFailed;
}

Path::string_type CollisionKey(const Path &path) {
  std::error_code error;
  Path absolute = std::filesystem::absolute(path, error);
  std::wstring key = (error ? path : absolute).lexically_normal().native();
  // File names on Windows ignore letter case.
  std::wstring upper(key.size(), L'\0');
  // LCMapStringW rejects an empty source, so an empty key is returned as it is. If the mapping
  // fails, the key keeps its letter case.
  if (key.empty() || LCMapStringW(LOCALE_INVARIANT, LCMAP_UPPERCASE, key.data(),
                                  static_cast<int>(key.size()), &upper[0],
                                  static_cast<int>(upper.size())) == 0) {
    return key;
  }
  return upper;
}
