#pragma once

// Bytes rewritten while they are read, as a file mapped by a viewer is when
// something rewrites it in place. POSIX only.
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

// The high bytes of a header's width and height.
constexpr std::size_t kWidthHighByte = 13;
constexpr std::size_t kHeightHighByte = 15;

// A file in memory shared with a child process that rewrites one of its
// bytes over and over, flipping it between two values, until it is told to
// stop. The writes come from another process, so a ThreadSanitizer build
// sees the library's own side alone, as it would with a file mapped while
// another program writes it.
class RewrittenElsewhere {
 public:
  RewrittenElsewhere(const std::vector<std::uint8_t> &file, std::size_t at, std::uint8_t first,
                     std::uint8_t second)
      : size_(file.size()) {
    void *mapping = mmap(nullptr, size_ + kControlBytes, PROT_READ | PROT_WRITE,
                         MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED) return;
    bytes_ = static_cast<std::uint8_t *>(mapping);
    std::memcpy(bytes_, file.data(), size_);
    volatile std::uint8_t *started = bytes_ + size_, *stop = started + 1;
    pid_t parent = getpid();
    child_ = fork();
    if (child_ == 0) {
      // A test that fails by a crash takes its writer with it.
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (getppid() != parent) _exit(0);
      volatile std::uint8_t *byte = bytes_ + at;
      *started = 1;
      // Each value held for a varying while, so that calls of any length
      // find either, and find it changing under them.
      for (std::uint32_t flip = 0; *stop == 0; ++flip) {
        *byte = flip % 2 == 0 ? first : second;
        for (volatile std::uint32_t wait = flip * 2654435761u >> 22; wait != 0; wait = wait - 1) {
        }
      }
      _exit(0);
    }
    while (child_ > 0 && *started == 0) sched_yield();
  }
  RewrittenElsewhere(const RewrittenElsewhere &) = delete;
  RewrittenElsewhere &operator=(const RewrittenElsewhere &) = delete;
  ~RewrittenElsewhere() {
    if (child_ > 0) {
      *static_cast<volatile std::uint8_t *>(bytes_ + size_ + 1) = 1;
      int status;
      waitpid(child_, &status, 0);
    }
    if (bytes_ != nullptr) munmap(bytes_, size_ + kControlBytes);
  }

  bool IsRunning() const { return child_ > 0; }
  const std::uint8_t *Data() const { return bytes_; }
  std::size_t Size() const { return size_; }

 private:
  static constexpr std::size_t kControlBytes = 2;  // started, stop
  std::size_t size_;
  std::uint8_t *bytes_ = nullptr;
  pid_t child_ = -1;
};
