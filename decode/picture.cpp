#include "decode/picture.h"

#include <cstring>

#include "decode/checked_size.h"
#include "format/best_shot_header.h"
#include "plugin/exports.h"
#include "plugin/picture_source.h"
#include "plugin/result_codes.h"

namespace {

// Some hosts free whatever they are handed even after a failure, so the
// variables never keep a handle that is already gone.
void DiscardBitmap(HLOCAL *bitmap_info, HLOCAL *bitmap_bits) {
  LocalFree(*bitmap_info);
  LocalFree(*bitmap_bits);
  *bitmap_info = nullptr;
  *bitmap_bits = nullptr;
}

void FillBitmapHeader(BITMAPINFOHEADER *header, std::uint16_t width, std::uint16_t height,
                      std::uint32_t pixel_bytes) {
  std::memset(header, 0, sizeof *header);
  header->biSize = sizeof *header;
  header->biWidth = width;
  header->biHeight = height;  // positive: rows are stored bottom-up
  header->biPlanes = 1;
  header->biBitCount = kBitsPerPixel;
  header->biCompression = BI_RGB;
  // 0 would be legal for BI_RGB, but some hosts copy exactly this many bytes.
  header->biSizeImage = pixel_bytes;
}

// A block of our own, freed when it goes out of scope.
class ScratchBlock {
 public:
  explicit ScratchBlock(std::uint32_t size) : handle_(LocalAlloc(LMEM_FIXED, size)) {}
  ScratchBlock(const ScratchBlock &) = delete;
  ScratchBlock &operator=(const ScratchBlock &) = delete;
  ~ScratchBlock() { LocalFree(handle_); }

  // A fixed block's handle is its address.
  std::uint8_t *Data() const { return static_cast<std::uint8_t *>(handle_); }

 private:
  HLOCAL handle_;
};

int BuildIfBestShot(const std::uint8_t *source, std::uint32_t source_length,
                    HLOCAL *bitmap_info, HLOCAL *bitmap_bits, ProgressCallback *callback,
                    HostData user_data) {
  if (source_length < kMinimumPictureLength) return SPI_NOT_SUPPORTED;
  // Checked and decoded by one copy: a host's memory may change meanwhile.
  BestShotHeader header(source);
  if (header.Kind() == kNotBestShot) return SPI_NOT_SUPPORTED;
  return BuildPicture(header, source_length, bitmap_info, bitmap_bits, callback, user_data,
                      source);
}

}  // namespace

int BuildPicture(const BestShotHeader &header, std::uint32_t source_length,
                 HLOCAL *bitmap_info, HLOCAL *bitmap_bits, ProgressCallback *callback,
                 HostData user_data, const std::uint8_t *source) {
  if (callback != nullptr && callback(0, 1, user_data) != 0) return SPI_ABORTED;

  std::uint16_t width = header.Width();
  std::uint16_t height = header.Height();
  CheckedSize pixel_size = CheckedSize::Product(height, BitmapStride(width * kStoredPixelBytes));
  *bitmap_info = LocalAlloc(LMEM_MOVEABLE, sizeof(BITMAPINFOHEADER));
  *bitmap_bits = pixel_size.IsValid() ? LocalAlloc(LMEM_MOVEABLE, pixel_size.Value()) : nullptr;
  if (*bitmap_info == nullptr || *bitmap_bits == nullptr) {
    DiscardBitmap(bitmap_info, bitmap_bits);
    return SPI_NO_MEMORY;
  }

  auto *info = static_cast<BITMAPINFOHEADER *>(LocalLock(*bitmap_info));
  auto *bits = static_cast<std::uint8_t *>(LocalLock(*bitmap_bits));
  // A pixel block of 0 bytes (width 0) cannot be locked and ends here too.
  if (info == nullptr || bits == nullptr) {
    DiscardBitmap(bitmap_info, bitmap_bits);
    return SPI_MEMORY_ERROR;
  }
  FillBitmapHeader(info, width, height, pixel_size.Value());

  // The top row goes last: a bottom-up bitmap.
  std::ptrdiff_t stride = static_cast<std::ptrdiff_t>(BitmapStride(width * kStoredPixelBytes));
  if (!DecodePictureRows(header, source, source_length, bits + (height - 1) * stride, -stride,
                         nullptr)) {
    DiscardBitmap(bitmap_info, bitmap_bits);
    return SPI_NO_MEMORY;
  }
  LocalUnlock(*bitmap_info);
  LocalUnlock(*bitmap_bits);

  if (callback != nullptr && callback(1, 1, user_data) != 0) return SPI_ABORTED;
  return SPI_OK;
}

namespace {

// GetPicture and GetPictureW, which differ only in their name's type.
int PictureOf(const PictureSource &picture, HLOCAL *bitmap_info, HLOCAL *bitmap_bits,
              ProgressCallback *callback, HostData user_data) {
  if (picture.IsMemory()) {
    return BuildIfBestShot(picture.Bytes(), picture.MemoryLength(), bitmap_info, bitmap_bits,
                           callback, user_data);
  }

  FileHandle file = OpenPictureFile(picture);
  if (!file.IsOpen()) return SPI_FILE_READ_ERROR;
  std::uint64_t file_size = 0;
  if (!SizeOfFile(file.Get(), &file_size)) return SPI_FILE_READ_ERROR;
  // An offset past the end is a source with nothing in it.
  auto offset = static_cast<std::uint64_t>(picture.Offset());
  std::uint64_t remaining = offset <= file_size ? file_size - offset : 0;
  if (remaining < kMinimumPictureLength) return SPI_NOT_SUPPORTED;
  // More than 32 bits can count is a block that cannot be allocated, in the
  // 64-bit module as in the 32-bit one.
  if (remaining > UINT32_MAX) return SPI_NO_MEMORY;

  auto source_length = static_cast<std::uint32_t>(remaining);
  ScratchBlock scratch(source_length);
  if (scratch.Data() == nullptr) return SPI_NO_MEMORY;
  DWORD read = 0;
  if (!ReadFile(file.Get(), scratch.Data(), source_length, &read, nullptr)) {
    return SPI_FILE_READ_ERROR;
  }
  file.Close();
  if (read < source_length) return SPI_FILE_READ_ERROR;
  return BuildIfBestShot(scratch.Data(), source_length, bitmap_info, bitmap_bits, callback,
                         user_data);
}

}  // namespace

extern "C" int WINAPI GetPicture(LPCSTR buffer, SourceLength length, UINT flag,
                                 HLOCAL *bitmap_info, HLOCAL *bitmap_bits,
                                 ProgressCallback *callback, HostData user_data) noexcept {
  return PictureOf(PictureSource{buffer, length, flag}, bitmap_info, bitmap_bits, callback,
                   user_data);
}

extern "C" int WINAPI GetPictureW(LPCWSTR buffer, SourceLength length, UINT flag,
                                  HLOCAL *bitmap_info, HLOCAL *bitmap_bits,
                                  ProgressCallback *callback, HostData user_data) noexcept {
  return PictureOf(PictureSource{buffer, length, flag, true}, bitmap_info, bitmap_bits, callback,
                   user_data);
}
