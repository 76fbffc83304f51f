/*
 * Carries the kernel32 calls over to POSIX files and malloc, and lets tests count them, make them
 * fail and look for leaks. A call that can be made to fail asks ShouldFail, which counts it and
 * uses up a pending injection. File and local-memory handles are looked up in tables of what is
 * open or live, and one that is not there aborts the process. One mutex guards the tables,
 * counters and limit. It is not recursive, and ShouldFail and Descriptor take it themselves, so
 * they must not be called while it is held.
 */
#include "plugin/win32_stand_in.h"

#include "format/code_page_932.h"
#include "format/utf8.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace stand_in {
namespace {

// Counted from the last enumerator, so kAllocateHeap has to stay last in Call: a kind added after
// it would index past injections and call_counts.
constexpr int kCallKinds = static_cast<int>(Call::kAllocateHeap) + 1;

struct Injection {
  int calls_until_failure = 0;  // 0: none pending
  Failure failure = Failure::kFail;
};

// What a handle stands for. The size is the one asked for, so a request for 0 bytes keeps 0 here
// although a byte was allocated, and LocalLock knows it by that.
struct LocalBlock {
  unsigned char *data;
  std::size_t size;
  bool movable;
};

// Movable handles are not addresses, so code that forgets to lock faults:
// non-canonical on 64 bits, in the never-mapped first 64 KiB on 32 bits.
std::uintptr_t MovableHandle(std::uintptr_t id) {
  if constexpr (sizeof(std::uintptr_t) >= 8) {
    // Id 1 gives 0xA500000000000010; the shift by 4 keeps handles 16 apart.
    return std::uintptr_t{0xA5} << (8 * sizeof(std::uintptr_t) - 8) | id << 4;
  } else {
    // Runs from 0x1000 to 0xFFF0: the largest remainder, 0xEFF, times 16 is 0xEFF0.
    return 0x1000 + (id % 0xF00) * 16;
  }
}

std::mutex mutex;
Injection injections[kCallKinds];
int call_counts[kCallKinds];
// Keyed by handle: the address of a fixed block, the made-up number of a movable one.
std::unordered_map<std::uintptr_t, LocalBlock> local_blocks;
std::uintptr_t next_movable_id = 1;
std::unordered_set<int> open_files;
std::unordered_map<void *, std::size_t> heap_sizes;
std::size_t live_bytes = 0;
std::size_t peak_bytes = 0;

// Called with the mutex held.
void CountBytes(std::size_t added, std::size_t removed) {
  // Callers pass 0 for one of the two. With 100 bytes live and a peak of 150, adding 60 makes both
  // 160; removing 60 again brings the live count back to 100 and leaves the peak at 160.
  live_bytes = live_bytes + added - removed;
  if (live_bytes > peak_bytes) peak_bytes = live_bytes;
}
// Applies to each block by itself, not to their sum. A request of exactly this size, 1 GiB at the
// start, still passes.
std::size_t allocation_limit = std::size_t{1} << 30;
std::uint64_t largest_request = 0;

// Called with the mutex held.
void CountRequest(std::size_t bytes) {
  if (bytes > largest_request) largest_request = bytes;
}

// Stops the process, where a failure value could be taken for an ordinary failure and handled.
[[noreturn]] void Misuse(const char *what, const void *handle) {
  std::fprintf(stderr, "win32 stand-in: %s %p\n", what, handle);
  std::abort();
}

// Counts the call and tells whether it is the one chosen to fail.
bool ShouldFail(Call call, Failure *failure = nullptr) {
  std::lock_guard<std::mutex> lock(mutex);
  int index = static_cast<int>(call);
  ++call_counts[index];
  Injection &injection = injections[index];
  // With 3 pending, two calls bring the count to 1 and pass; the third brings it to 0 and fails.
  // An injection so fires once, and 0 then reads as none pending.
  if (injection.calls_until_failure == 0 || --injection.calls_until_failure != 0) return false;
  // Only ReadFile passes a pointer; for the other calls kShortRead works like kFail.
  if (failure != nullptr) *failure = injection.failure;
  return true;
}

// Undoes the handle made by OpenForReading: 16 / 4 - 1 is descriptor 3. Null gives -1 and
// INVALID_HANDLE_VALUE is no multiple of 4, so both end in Misuse.
int Descriptor(HANDLE file) {
  std::uintptr_t value = reinterpret_cast<std::uintptr_t>(file);
  int fd = static_cast<int>(value / 4) - 1;
  std::lock_guard<std::mutex> lock(mutex);
  if (value % 4 != 0 || open_files.count(fd) == 0) Misuse("not an open file handle:", file);
  return fd;
}

// Called with the mutex held. The reference is good only until the block's entry is erased.
LocalBlock &FindBlock(HLOCAL handle) {
  auto found = local_blocks.find(reinterpret_cast<std::uintptr_t>(handle));
  if (found == local_blocks.end()) Misuse("not a live local-memory handle:", handle);
  return found->second;
}

}  // namespace

void InjectFailure(Call call, int nth, Failure failure) {
  std::lock_guard<std::mutex> lock(mutex);
  // Replaces a failure still pending for the same kind; an nth of 0 cancels it.
  injections[static_cast<int>(call)] = Injection{nth, failure};
}

void ResetInjection() {
  std::lock_guard<std::mutex> lock(mutex);
  for (int i = 0; i < kCallKinds; ++i) {
    injections[i] = Injection{};
    call_counts[i] = 0;
  }
}

int CallCount(Call call) {
  std::lock_guard<std::mutex> lock(mutex);
  return call_counts[static_cast<int>(call)];
}

int OpenFileCount() {
  std::lock_guard<std::mutex> lock(mutex);
  return static_cast<int>(open_files.size());
}

int LiveLocalBlockCount() {
  std::lock_guard<std::mutex> lock(mutex);
  return static_cast<int>(local_blocks.size());
}

int LiveHeapBlockCount() {
  std::lock_guard<std::mutex> lock(mutex);
  return static_cast<int>(heap_sizes.size());
}

std::size_t PeakBytes() {
  std::lock_guard<std::mutex> lock(mutex);
  return peak_bytes;
}

void ResetPeakBytes() {
  std::lock_guard<std::mutex> lock(mutex);
  // Starts from what is still held, not from 0, so the peak is never below the live bytes.
  peak_bytes = live_bytes;
}

void SetAllocationLimit(std::size_t bytes) {
  std::lock_guard<std::mutex> lock(mutex);
  allocation_limit = bytes;
}

std::uint64_t LargestRequest() {
  std::lock_guard<std::mutex> lock(mutex);
  return largest_request;
}

void ResetLargestRequest() {
  std::lock_guard<std::mutex> lock(mutex);
  largest_request = 0;
}

namespace {

HANDLE OpenForReading(const char *file_name, DWORD access, DWORD share_mode, void *security,
                      DWORD disposition, DWORD attributes, HANDLE template_file) {
  if (ShouldFail(Call::kCreateFile)) return INVALID_HANDLE_VALUE;
  // Only what the plug-in asks for is provided.
  if (access != GENERIC_READ || share_mode != FILE_SHARE_READ || security != nullptr ||
      disposition != OPEN_EXISTING || attributes != 0 || template_file != nullptr) {
    Misuse("CreateFile: unexpected arguments for", file_name);
  }
  int fd = open(file_name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return INVALID_HANDLE_VALUE;
  struct stat status;
  // POSIX lets a directory be opened for reading, which CreateFile with these arguments refuses;
  // pipes and devices are turned away as well.
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    close(fd);
    return INVALID_HANDLE_VALUE;
  }
  std::lock_guard<std::mutex> lock(mutex);
  open_files.insert(fd);
  // Descriptor 0 becomes 4, so no handle is null, and a multiple of 4 cannot equal
  // INVALID_HANDLE_VALUE.
  return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(fd + 1) * 4);
}

}  // namespace

}  // namespace stand_in

using stand_in::Call;
using stand_in::ShouldFail;

HANDLE CreateFileA(LPCSTR file_name, DWORD access, DWORD share_mode, void *security,
                   DWORD disposition, DWORD attributes, HANDLE template_file) {
  return stand_in::OpenForReading(file_name, access, share_mode, security, disposition,
                                  attributes, template_file);
}

HANDLE CreateFileW(LPCWSTR file_name, DWORD access, DWORD share_mode, void *security,
                   DWORD disposition, DWORD attributes, HANDLE template_file) {
  // An unpaired surrogate has no UTF-8, so no file has it in its name either.
  std::string utf8;
  if (!AppendUtf8(file_name, std::char_traits<WCHAR>::length(file_name), utf8)) {
    // Counts the call and uses up a pending injection, as OpenForReading would have done; the
    // answer is the same either way.
    ShouldFail(Call::kCreateFile);
    return INVALID_HANDLE_VALUE;
  }
  return stand_in::OpenForReading(utf8.c_str(), access, share_mode, security, disposition,
                                  attributes, template_file);
}

DWORD GetFileSize(HANDLE file, LPDWORD size_high) {
  int fd = stand_in::Descriptor(file);
  if (ShouldFail(Call::kGetFileSize)) return INVALID_FILE_SIZE;
  struct stat status;
  if (fstat(fd, &status) != 0) return INVALID_FILE_SIZE;
  std::uint64_t size = static_cast<std::uint64_t>(status.st_size);
  // A file of 4 GiB + 1 byte gives 1 here and 1 as the result. With a null size_high the upper
  // half is dropped.
  if (size_high != nullptr) *size_high = static_cast<DWORD>(size >> 32);
  return static_cast<DWORD>(size);
}

BOOL GetFileSizeEx(HANDLE file, LARGE_INTEGER *size) {
  int fd = stand_in::Descriptor(file);
  if (ShouldFail(Call::kGetFileSize)) return FALSE;
  struct stat status;
  if (fstat(fd, &status) != 0) return FALSE;
  size->QuadPart = status.st_size;
  return TRUE;
}

DWORD SetFilePointer(HANDLE file, LONG distance, PLONG distance_high, DWORD method) {
  int fd = stand_in::Descriptor(file);
  if (ShouldFail(Call::kSetFilePointer)) return INVALID_SET_FILE_POINTER;
  if (distance_high != nullptr) stand_in::Misuse("SetFilePointer: high part unsupported", file);
  int whence = method == FILE_BEGIN ? SEEK_SET : method == FILE_CURRENT ? SEEK_CUR : SEEK_END;
  // The base is 0 for FILE_BEGIN; otherwise lseek reports the current position or the end, and the
  // target is computed from that.
  off_t base = whence == SEEK_SET ? 0 : lseek(fd, 0, whence);
  // Windows refuses a move before the start; a move past the end succeeds.
  if (base < 0 || base + distance < 0) return INVALID_SET_FILE_POINTER;
  off_t position = lseek(fd, base + distance, SEEK_SET);
  return position < 0 ? INVALID_SET_FILE_POINTER : static_cast<DWORD>(position);
}

BOOL SetFilePointerEx(HANDLE file, LARGE_INTEGER distance, LARGE_INTEGER *position,
                      DWORD method) {
  int fd = stand_in::Descriptor(file);
  if (ShouldFail(Call::kSetFilePointer)) return FALSE;
  int whence = method == FILE_BEGIN ? SEEK_SET : method == FILE_CURRENT ? SEEK_CUR : SEEK_END;
  off_t base = whence == SEEK_SET ? 0 : lseek(fd, 0, whence);
  // From a base of 10, a distance of -10 reaches the start and -11 is refused, with *position left
  // unwritten.
  if (base < 0 || distance.QuadPart < -base) return FALSE;
  off_t moved = lseek(fd, base + distance.QuadPart, SEEK_SET);
  if (moved < 0) return FALSE;
  if (position != nullptr) position->QuadPart = moved;
  return TRUE;
}

BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD wanted, LPDWORD read_count, void *overlapped) {
  int fd = stand_in::Descriptor(file);
  if (overlapped != nullptr) stand_in::Misuse("ReadFile: overlapped unsupported", file);
  stand_in::Failure failure;
  if (ShouldFail(Call::kReadFile, &failure)) {
    if (failure == stand_in::Failure::kFail) return FALSE;
    // Asking for one byte less also leaves the file position one byte earlier, so the next read
    // starts with the byte held back. Where the file has fewer bytes left than asked for, it makes
    // no difference.
    if (wanted > 0) --wanted;
  }
  DWORD done = 0;
  // read may deliver less than asked, so it is repeated until the count is full or the file ends.
  // The end is no failure: the call returns TRUE with a smaller count, 0 when nothing was left.
  while (done < wanted) {
    ssize_t got = read(fd, static_cast<char *>(buffer) + done, wanted - done);
    if (got < 0) return FALSE;
    if (got == 0) break;
    done += static_cast<DWORD>(got);
  }
  *read_count = done;
  return TRUE;
}

BOOL CloseHandle(HANDLE file) {
  int fd = stand_in::Descriptor(file);
  {
    // Forgotten before the close: once closed, the number can go to a file that another thread
    // opens, and erasing it afterwards would drop that new file from the table.
    std::lock_guard<std::mutex> lock(stand_in::mutex);
    stand_in::open_files.erase(fd);
  }
  close(fd);
  // An injected failure is reported after the close, as the plug-in ignores it.
  return ShouldFail(Call::kCloseHandle) ? FALSE : TRUE;
}

HLOCAL LocalAlloc(UINT flags, SIZE_T bytes) {
  if (ShouldFail(Call::kLocalAlloc)) return nullptr;
  if ((flags & ~(LMEM_MOVEABLE | LMEM_ZEROINIT)) != 0)
    stand_in::Misuse("LocalAlloc: flags", nullptr);
  std::lock_guard<std::mutex> lock(stand_in::mutex);
  // Recorded before the limit is tested, so refused sizes count too. An injected failure has
  // already returned, and its size is not recorded.
  stand_in::CountRequest(bytes);
  if (bytes > stand_in::allocation_limit) return nullptr;
  // malloc(0) may return null, which would read as a failure, so an empty block gets one byte.
  auto *data = static_cast<unsigned char *>(std::malloc(bytes == 0 ? 1 : bytes));
  if (data == nullptr) return nullptr;
  // Garbage where the caller did not ask for zeros, so reliance on it shows.
  std::memset(data, (flags & LMEM_ZEROINIT) ? 0 : 0xCD, bytes);
  bool movable = (flags & LMEM_MOVEABLE) != 0;
  // A fixed block's handle is its address, usable without LocalLock.
  std::uintptr_t handle = movable ? stand_in::MovableHandle(stand_in::next_movable_id++)
                                  : reinterpret_cast<std::uintptr_t>(data);
  stand_in::local_blocks[handle] = stand_in::LocalBlock{data, bytes, movable};
  stand_in::CountBytes(bytes, 0);
  return reinterpret_cast<HLOCAL>(handle);
}

LPVOID LocalLock(HLOCAL block) {
  bool fail = ShouldFail(Call::kLocalLock);
  std::lock_guard<std::mutex> lock(stand_in::mutex);
  stand_in::LocalBlock &found = stand_in::FindBlock(block);
  // A movable block of 0 bytes is discarded memory: Windows cannot lock it.
  if (fail || (found.movable && found.size == 0)) return nullptr;
  // No lock count is kept: locking a block again gives the same address.
  return found.data;
}

BOOL LocalUnlock(HLOCAL block) {
  bool fail = ShouldFail(Call::kLocalUnlock);
  std::lock_guard<std::mutex> lock(stand_in::mutex);
  // Looked up only for the check: a handle that is not live aborts here.
  stand_in::FindBlock(block);
  return fail ? FALSE : TRUE;
}

HLOCAL LocalFree(HLOCAL block) {
  // Freeing null is not counted and leaves a pending injection in place.
  if (block == nullptr) return nullptr;
  // Returning the handle is how LocalFree reports failure. The block stays live and shows in
  // LiveLocalBlockCount.
  if (ShouldFail(Call::kLocalFree)) return block;
  std::lock_guard<std::mutex> lock(stand_in::mutex);
  stand_in::LocalBlock &found = stand_in::FindBlock(block);
  // found refers into the table, so its size and data are used before the entry is erased.
  stand_in::CountBytes(0, found.size);
  std::free(found.data);
  stand_in::local_blocks.erase(reinterpret_cast<std::uintptr_t>(block));
  return nullptr;
}

SIZE_T LocalSize(HLOCAL block) {
  std::lock_guard<std::mutex> lock(stand_in::mutex);
  return stand_in::FindBlock(block).size;
}

LPSTR lstrcpynA(LPSTR destination, LPCSTR source, int capacity) {
  if (ShouldFail(Call::kLstrcpyn)) return nullptr;
  if (capacity <= 0) return destination;
  int i = 0;
  // The capacity includes the terminator: with 4, "picture" is cut to "pic" and a zero.
  for (; i < capacity - 1 && source[i] != '\0'; ++i) destination[i] = source[i];
  destination[i] = '\0';
  return destination;
}

int lstrlenA(LPCSTR text) {
  if (ShouldFail(Call::kLstrlen) || text == nullptr) return 0;
  return static_cast<int>(std::strlen(text));
}

int MultiByteToWideChar(UINT code_page, DWORD, LPCSTR multi_byte, int multi_byte_length,
                        LPWSTR wide, int wide_length) {
  if (ShouldFail(Call::kMultiByteToWideChar)) return 0;
  // Lengths must be explicit: the -1 that Windows takes for zero-terminated text yields 0 here.
  if (code_page != 932 || multi_byte_length <= 0 || wide_length < 0) return 0;
  std::u16string text;
  if (!DecodeCodePage932(multi_byte, static_cast<std::size_t>(multi_byte_length),
                                   text)) {
    return 0;
  }
  auto count = static_cast<int>(text.size());
  // A wide_length of 0 asks only for the number of WCHARs needed. Otherwise it is all or nothing:
  // a buffer too short is left untouched and the result is 0.
  if (wide_length == 0) return count;
  if (wide_length < count) return 0;
  std::memcpy(wide, text.data(), text.size() * sizeof(WCHAR));
  return count;
}

int WideCharToMultiByte(UINT code_page, DWORD, LPCWSTR wide, int wide_length, LPSTR multi_byte,
                        int multi_byte_length, LPCSTR, BOOL *used_default_char) {
  if (ShouldFail(Call::kWideCharToMultiByte)) return 0;
  if (wide_length <= 0 || multi_byte_length < 0) return 0;
  std::string bytes;
  bool used_default = false;
  if (code_page == CP_UTF8) {
    if (!AppendUtf8(wide, static_cast<std::size_t>(wide_length), bytes)) return 0;
  } else if (code_page == 932) {
    EncodeCodePage932(wide, static_cast<std::size_t>(wide_length), bytes, used_default);
    // Set by a size query as well. The UTF-8 branch leaves it alone, as text without a UTF-8 form
    // fails there instead of getting a default character.
    if (used_default_char != nullptr) *used_default_char = used_default ? TRUE : FALSE;
  } else {
    return 0;
  }
  auto count = static_cast<int>(bytes.size());
  if (multi_byte_length == 0) return count;
  if (multi_byte_length < count) return 0;
  std::memcpy(multi_byte, bytes.data(), bytes.size());
  return count;
}

void *AllocateHeap(std::size_t bytes) noexcept {
  if (ShouldFail(Call::kAllocateHeap)) return nullptr;
  {
    std::lock_guard<std::mutex> lock(stand_in::mutex);
    stand_in::CountRequest(bytes);
    if (bytes > stand_in::allocation_limit) return nullptr;
  }
  void *block = std::malloc(bytes);
  // Only a block that was obtained is recorded, so a failed malloc leaves the live count as it
  // was.
  if (block != nullptr) {
    std::lock_guard<std::mutex> lock(stand_in::mutex);
    stand_in::heap_sizes[block] = bytes;
    stand_in::CountBytes(bytes, 0);
  }
  return block;
}

void FreeHeap(void *block) noexcept {
  if (block == nullptr) return;
  {
    // Forgotten before it is freed, so no other thread's new block of the
    // same address can be mistaken for it.
    std::lock_guard<std::mutex> lock(stand_in::mutex);
    // The caller gives only the address; the size to take off the live count comes from the table.
    auto found = stand_in::heap_sizes.find(block);
    if (found == stand_in::heap_sizes.end()) stand_in::Misuse("FreeHeap: not a heap block", block);
    stand_in::CountBytes(0, found->second);
    stand_in::heap_sizes.erase(found);
  }
  std::free(block);
}
