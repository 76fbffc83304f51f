#include "plugin/picture_source.h"

namespace {

bool MoveToOffset(HANDLE file, SourceLength offset) {
  if (offset < 0) return false;
  if constexpr (kWideInterface) {
    LARGE_INTEGER distance, position;
    distance.QuadPart = offset;
    return SetFilePointerEx(file, distance, &position, FILE_BEGIN) && position.QuadPart == offset;
  } else {
    // SetFilePointer answers a refused move with 0xFFFFFFFF, which would
    // equal an offset of -1: negative offsets are refused before the call.
    return SetFilePointer(file, static_cast<LONG>(offset), nullptr, FILE_BEGIN) ==
           static_cast<DWORD>(offset);
  }
}

}  // namespace

void FileHandle::Close() {
  if (handle_ == INVALID_HANDLE_VALUE) return;
  CloseHandle(handle_);
  handle_ = INVALID_HANDLE_VALUE;
}

FileHandle OpenPictureFile(const PictureSource &source) {
  // CreateFileW opens any name; an ANSI name is limited to the code page.
  // The 32-bit module has only ANSI entry points.
  FileHandle file(kWideInterface && source.wide_name
                      ? CreateFileW(static_cast<LPCWSTR>(source.buffer), GENERIC_READ,
                                    FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr)
                      : CreateFileA(static_cast<LPCSTR>(source.buffer), GENERIC_READ,
                                    FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  if (file.IsOpen() && !MoveToOffset(file.Get(), source.Offset())) file.Close();
  return file;
}

bool SizeOfFile(HANDLE file, std::uint64_t *size) {
  if constexpr (kWideInterface) {
    LARGE_INTEGER full;
    if (!GetFileSizeEx(file, &full)) return false;
    *size = static_cast<std::uint64_t>(full.QuadPart);
  } else {
    // No failure value is tested: 0xFFFFFFFF is a size like any other.
    *size = GetFileSize(file, nullptr);
  }
  return true;
}
