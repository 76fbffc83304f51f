#include "format/picture_info.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "plugin/exports.h"
#include "plugin/picture_source.h"
#include "plugin/result_codes.h"

namespace {
constexpr int kDepth = 24;
}  // namespace

InfoText::InfoText(const BestShotHeader &header) {
  Append("Score: ");
  std::size_t begin = length_;
  AppendUnsigned(header.Score());
  score_ = Since(begin);
  Append("\r\nSlow: ");
  begin = length_;
  AppendFixedSix(header.Slow());
  Append("%");
  slow_ = Since(begin);
  if (header.Kind() == kLongHeader) {
    Append("\r\nSpellName: ");
    begin = length_;
    Append(header.SpellName());
    spell_name_ = Since(begin);
  }
}

void InfoText::Append(std::string_view part) {
  std::size_t room = sizeof chars_ - length_;
  std::size_t count = part.size() < room ? part.size() : room;
  std::memcpy(chars_ + length_, part.data(), count);
  length_ += count;
}

void InfoText::AppendUnsigned(std::uint32_t value) {
  char digits[16];
  auto result = std::to_chars(digits, digits + sizeof digits, value);
  Append(std::string_view(digits, result.ptr - digits));
}

// "%f" of the value widened to double, always with a full stop: the host may
// have called setlocale, and a shared C runtime would pass that on to us.
void InfoText::AppendFixedSix(float value) {
  if (std::isnan(value)) return Append("nan");  // whatever its sign bit says
  char digits[64];  // FLT_MAX has 39 integer digits
#ifdef __EMSCRIPTEN__
  // Emscripten's C++ library has no floating-point to_chars; its C library
  // has no locale but C's, so printf writes the full stop.
  int count = std::snprintf(digits, sizeof digits, "%.6f", static_cast<double>(value));
  if (count > 0 && count < static_cast<int>(sizeof digits)) Append(std::string_view(digits, count));
#else
  auto result = std::to_chars(digits, digits + sizeof digits, static_cast<double>(value),
                              std::chars_format::fixed, 6);
  if (result.ec == std::errc()) Append(std::string_view(digits, result.ptr - digits));
#endif
}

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
    if (read < sizeof file_header) return SPI_NOT_SUPPORTED;
  }
  if (CheckHeader(header) == kNotBestShot) return SPI_NOT_SUPPORTED;
  return FillPictureInfo(BestShotHeader(header), info);
}

extern "C" int WINAPI GetPictureInfo(LPCSTR buffer, SourceLength length, UINT flag,
                                     PictureInfo *info) noexcept {
  return PictureInfoOf(PictureSource{buffer, length, flag}, info);
}

extern "C" int WINAPI GetPictureInfoW(LPCWSTR buffer, SourceLength length, UINT flag,
                                      PictureInfo *info) noexcept {
  return PictureInfoOf(PictureSource{buffer, length, flag, true}, info);
}
