/*
 * Answers a host's question about a picture with its size, colour depth and a block of text. Both
 * exports wrap their arguments in a PictureSource for PictureInfoOf, which takes the header bytes
 * from memory or from a file. It copies and checks them before FillPictureInfo writes the record,
 * so a refused picture leaves the record untouched.
 */
#include "format/picture_info.h"

#include <cstring>

#include "plugin/exports.h"
#include "plugin/picture_source.h"
#include "plugin/result_codes.h"

namespace {
constexpr int kDepth = 24;
}  // namespace

int FillPictureInfo(const BestShotHeader &header, PictureInfo *info) {
  // Zero first: the 64-bit record's padding is written too.
  std::memset(info, 0, sizeof *info);
  info->width = header.Width();
  info->height = header.Height();
  info->colorDepth = kDepth;

  InfoText text(header);
  // The host owns the block from the moment it is stored.
  info->hInfo = LocalAlloc(LMEM_FIXED | LMEM_ZEROINIT, text.View().size() + 1);
  if (info->hInfo == nullptr) return SPI_MEMORY_ERROR;
  // The block is zeroed and one byte longer than the text, so the text ends in a zero without one
  // being copied.
  std::memcpy(info->hInfo, text.View().data(), text.View().size());
  return SPI_OK;
}

int PictureInfoOf(const PictureSource &picture, PictureInfo *info) {
  std::uint8_t file_header[kMinimumPictureLength];
  const std::uint8_t *header = file_header;
  if (picture.IsMemory()) {
    if (picture.MemoryLength() < kMinimumPictureLength) return SPI_NOT_SUPPORTED;
    header = picture.Bytes();
  } else {
    FileHandle file = OpenPictureFile(picture);
    if (!file.IsOpen()) return SPI_FILE_READ_ERROR;
    DWORD read = 0;
    if (!ReadFile(file.Get(), file_header, sizeof file_header, &read, nullptr)) {
      return SPI_FILE_READ_ERROR;
    }
    file.Close();
    // ReadFile also succeeds when the file ends early, so the count decides: 103 bytes are
    // refused, even with a short header.
    if (read < sizeof file_header) return SPI_NOT_SUPPORTED;
  }
  // One copy, checked and read: a host's memory may change meanwhile.
  BestShotHeader copy(header);
  if (copy.Kind() == kNotBestShot) return SPI_NOT_SUPPORTED;
  return FillPictureInfo(copy, info);
}

extern "C" int WINAPI GetPictureInfo(LPCSTR buffer, SourceLength length, UINT flag,
                                     PictureInfo *info) noexcept {
  return PictureInfoOf(PictureSource{buffer, length, flag}, info);
}

extern "C" int WINAPI GetPictureInfoW(LPCWSTR buffer, SourceLength length, UINT flag,
                                      PictureInfo *info) noexcept {
  return PictureInfoOf(PictureSource{buffer, length, flag, true}, info);
}
