/*
 * Implements the reading, safe writing and path comparison of the command line tool with POSIX
 * calls. Reading fills a caller's buffer from a descriptor that closes itself. Writing goes
 * through a uniquely named file in the target's own folder: WriteAll fills it, Close confirms it,
 * and only then does a rename give it the target's name. Failures are carried as errno values
 * until ErrorText turns them into words, so errno must be read before another call can change it.
 */
#include "cli/file_system.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <system_error>

namespace {

std::string ErrorText(int error) { return std::generic_category().message(error); }

// Closes on every way out.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor &) = delete;
  FileDescriptor &operator=(const FileDescriptor &) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int Get() const { return fd_; }
  // The result of close itself: some file systems report a full disk only here.
  int Close() {
    int result = ::close(fd_);
    // Cleared even when close reports an error, so the destructor does not close the same number
    // again; another thread may already have been given it.
    fd_ = -1;
    return result;
  }

 private:
  int fd_;
};

// For target "out/a.bin" in process 42 the first name is "out/.a.bin.42-0.tmp". Staying in the
// same folder matters, because a rename cannot cross file systems.
Path TemporaryNameFor(const Path &target) {
  static std::atomic<unsigned> counter{0};
  std::string unique = std::to_string(::getpid()) + "-" + std::to_string(counter++);
  Path name = target;
  name.replace_filename("." + target.filename().string() + "." + unique + ".tmp");
  return name;
}

bool WriteAll(int fd, const std::vector<std::uint8_t> &bytes, std::string &error) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) {
      error = ErrorText(errno);
      return false;
    }
    // A write may take fewer bytes than offered, so the next round continues after those already
    // taken.
    done += static_cast<std::size_t>(written);
  }
  return true;
}

// Renames without replacing an existing target, atomically where the file
// system allows it; otherwise a hard link, which fails just as atomically.
int RenameNoReplace(const char *from, const char *to) {
#ifdef RENAME_NOREPLACE
  if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
  // These two errors mean that the kernel or file system lacks the flag, so the link is tried
  // instead. Anything else, EEXIST included, is the final answer.
  if (errno != EINVAL && errno != ENOSYS) return errno;
#endif
  if (::link(from, to) != 0) return errno;
  ::unlink(from);
  return 0;
}

}  // namespace

std::string DisplayName(const Path &path) { return path.string(); }

ReadOutcome ReadFileBytes(const Path &path, std::uint64_t limit, std::vector<std::uint8_t> &bytes,
                          std::string &error) {
  bytes.clear();
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (file.Get() < 0) {
    error = ErrorText(errno);
    return ReadOutcome::kFailed;
  }
  struct stat status;
  // Asks the open descriptor rather than the path, so the answer is about the very file that is
  // read below.
  if (::fstat(file.Get(), &status) != 0) {
    error = ErrorText(errno);
    return ReadOutcome::kFailed;
  }
  if (!S_ISREG(status.st_mode)) return ReadOutcome::kNotRegularFile;

  std::uint64_t expected = static_cast<std::uint64_t>(status.st_size);
  bytes.resize(static_cast<std::size_t>(expected < limit ? expected : limit));
  std::size_t done = 0;
  // The size is a hint: the file may change while it is read.
  while (done < limit) {
    // A file that reports 0 bytes, read with a limit of 100000, gets room for 65536 bytes and then
    // for the remaining 34464. A file of 10 bytes also grows the buffer once more, and the read
    // that returns 0 ends the loop.
    if (done == bytes.size()) bytes.resize(done + (limit - done < 65536 ? limit - done : 65536));
    ssize_t got = ::read(file.Get(), bytes.data() + done, bytes.size() - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error = ErrorText(errno);
      bytes.clear();
      return ReadOutcome::kFailed;
    }
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  bytes.resize(done);
  return ReadOutcome::kRead;
}

WriteOutcome WriteFileSafely(const Path &target, const std::vector<std::uint8_t> &bytes,
                             bool replace, std::string &error) {
  Path temporary;
  int fd = -1;
  do {
    temporary = TemporaryNameFor(target);
    // O_EXCL makes creation fail if the name is taken, and the loop then tries the next counter
    // value.
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EEXIST);
  if (fd < 0) {
    error = ErrorText(errno);
    return WriteOutcome::kFailed;
  }
  FileDescriptor file(fd);
  bool written = WriteAll(file.Get(), bytes, error);
  if (file.Close() != 0 && written) {
    error = ErrorText(errno);
    written = false;
  }
  if (!written) {
    ::unlink(temporary.c_str());
    return WriteOutcome::kFailed;
  }
  int failure = 0;
  if (replace) {
    failure = ::rename(temporary.c_str(), target.c_str()) == 0 ? 0 : errno;
  } else {
    failure = RenameNoReplace(temporary.c_str(), target.c_str());
  }
  if (failure == 0) return WriteOutcome::kWritten;
  ::unlink(temporary.c_str());
  if (failure == EEXIST) return WriteOutcome::kTargetExists;
  error = ErrorText(failure);
  return WriteOutcome::kFailed;
}

// Works on the text alone, so links are not resolved: "a/../b.txt" and "b.txt" share a key, a link
// and its target do not. If no absolute path can be formed, the path as given is normalised.
Path::string_type CollisionKey(const Path &path) {
  std::error_code error;
  Path absolute = std::filesystem::absolute(path, error);
  return (error ? path : absolute).lexically_normal().native();
}
