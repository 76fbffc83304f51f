#pragma once

// Native stand-in for the few kernel32 operations the plug-in uses, with the
// guarantees the plug-in relies on: a movable block is reached only through
// LocalLock, a movable block of 0 bytes cannot be locked, a failed call
// returns the documented failure value. Blocks and file handles are tracked,
// so tests can see leaks, and any call can be made to fail on request. The
// types follow the pointer size, so on x86-64 the exports take the 64-bit
// interface, as ifquill.sph does.
#include <cstddef>
#include <cstdint>

#include "decode/heap.h"

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using LONG = std::int32_t;
using UINT = unsigned int;
using BOOL = int;
using SIZE_T = std::size_t;
using DWORD_PTR = std::uintptr_t;
using LONG_PTR = std::intptr_t;
using ULONG_PTR = std::uintptr_t;
using WCHAR = char16_t;
using HANDLE = void *;
using HLOCAL = void *;
using LPVOID = void *;
using LPSTR = char *;
using LPCSTR = const char *;
using LPWSTR = WCHAR *;
using LPCWSTR = const WCHAR *;
using LPDWORD = DWORD *;
using PLONG = LONG *;
using HINSTANCE = void *;

#define WINAPI
#define TRUE 1
#define FALSE 0

#define GENERIC_READ 0x80000000u
#define FILE_SHARE_READ 0x00000001u
#define OPEN_EXISTING 3u
#define FILE_BEGIN 0u
#define FILE_CURRENT 1u
#define FILE_END 2u
#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1)))
#define INVALID_SET_FILE_POINTER (static_cast<DWORD>(-1))
#define INVALID_FILE_SIZE (static_cast<DWORD>(-1))
#define LMEM_FIXED 0x0000u
#define LMEM_MOVEABLE 0x0002u
#define LMEM_ZEROINIT 0x0040u
#define BI_RGB 0u
#define MB_ERR_INVALID_CHARS 0x00000008u
#define WC_NO_BEST_FIT_CHARS 0x00000400u
#define CP_UTF8 65001u

struct BITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth;
  LONG biHeight;
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40, "BITMAPINFOHEADER is 40 bytes");

// Only the 64-bit view of the union is used here.
struct LARGE_INTEGER {
  std::int64_t QuadPart;
};

HANDLE CreateFileA(LPCSTR file_name, DWORD access, DWORD share_mode, void *security,
                   DWORD disposition, DWORD attributes, HANDLE template_file);
// The name is UTF-16, opened by its UTF-8 form.
HANDLE CreateFileW(LPCWSTR file_name, DWORD access, DWORD share_mode, void *security,
                   DWORD disposition, DWORD attributes, HANDLE template_file);
DWORD GetFileSize(HANDLE file, LPDWORD size_high);
BOOL GetFileSizeEx(HANDLE file, LARGE_INTEGER *size);
DWORD SetFilePointer(HANDLE file, LONG distance, PLONG distance_high, DWORD method);
BOOL SetFilePointerEx(HANDLE file, LARGE_INTEGER distance, LARGE_INTEGER *position,
                      DWORD method);
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD wanted, LPDWORD read, void *overlapped);
BOOL CloseHandle(HANDLE file);

HLOCAL LocalAlloc(UINT flags, SIZE_T bytes);
LPVOID LocalLock(HLOCAL block);
BOOL LocalUnlock(HLOCAL block);
HLOCAL LocalFree(HLOCAL block);
SIZE_T LocalSize(HLOCAL block);

LPSTR lstrcpynA(LPSTR destination, LPCSTR source, int capacity);
int lstrlenA(LPCSTR text);

// Code page 932, by the platform's own converter (code_page_932.h), and
// WideCharToMultiByte to UTF-8 as well. A sequence without a character
// always fails, flag or not.
int MultiByteToWideChar(UINT code_page, DWORD flags, LPCSTR multi_byte, int multi_byte_length,
                        LPWSTR wide, int wide_length);
int WideCharToMultiByte(UINT code_page, DWORD flags, LPCWSTR wide, int wide_length,
                        LPSTR multi_byte, int multi_byte_length, LPCSTR default_char,
                        BOOL *used_default_char);

// The core's heap (decode/heap.h) is the stand-in's too, so that its
// failures can be injected.

namespace stand_in {

// The A and W, plain and Ex forms of one operation count as one call.
enum class Call {
  kCreateFile,
  kGetFileSize,
  kSetFilePointer,
  kReadFile,
  kCloseHandle,
  kLocalAlloc,
  kLocalLock,
  kLocalUnlock,
  kLocalFree,
  kLstrcpyn,
  kLstrlen,
  kMultiByteToWideChar,
  kWideCharToMultiByte,
  kAllocateHeap,
};

enum class Failure {
  kFail,       // the call returns its failure value
  kShortRead,  // ReadFile succeeds but delivers one byte less than asked
};

// Makes the nth call (1 = the next one) of `call` fail, counting from now.
void InjectFailure(Call call, int nth, Failure failure = Failure::kFail);
// Forgets injected failures and call counts; tracked blocks stay tracked.
void ResetInjection();
int CallCount(Call call);

int OpenFileCount();
int LiveLocalBlockCount();
int LiveHeapBlockCount();

// The most bytes held at once in local and heap blocks since the last reset.
std::size_t PeakBytes();
void ResetPeakBytes();

// Blocks above this size cannot be had, as in a 32-bit process.
void SetAllocationLimit(std::size_t bytes);

// The largest size LocalAlloc and AllocateHeap were asked for since the last
// reset, whether the allocation limit granted it or not.
std::uint64_t LargestRequest();
void ResetLargestRequest();

}  // namespace stand_in
