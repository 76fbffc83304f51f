#include "plugin/picture_source.h"

void FileHandle::Close() {
  if (handle_ == INVALID_HANDLE_VALUE) return;
  CloseHandle(handle_);
  handle_ = INVALID_HANDLE_VALUE;
}

FileHandle OpenPictureFile(const PictureSource &source) {
  FileHandle file(CreateFileA(source.buffer, GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr));
  if (!file.IsOpen()) return file;
  // SetFilePointer answers a refused move with 0xFFFFFFFF, which would equal
  // an offset of -1, so negative offsets are refused before the call.
  if (source.Offset() < 0 ||
      SetFilePointer(file.Get(), source.Offset(), nullptr, FILE_BEGIN) !=
          static_cast<DWORD>(source.Offset())) {
    file.Close();
  }
  return file;
}
