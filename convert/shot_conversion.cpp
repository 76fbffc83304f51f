#include "convert/shot_conversion.h"

#include <cstdint>
#include <cstring>
#include <new>

#include "convert/bmp_writer.h"
#include "convert/shot_texts.h"
#include "decode/picture.h"
#include "decode/rgb_rows.h"

namespace {

constexpr std::uint32_t kBytesPerPixel = 3;

ShotConversion Failure(std::string problem) {
  ShotConversion result;
  result.problem = std::move(problem);
  return result;
}

// Decodes into `pixels` with the rows at first_row + r × stride; false when
// the decoder's working memory cannot be had.
bool DecodeInto(const std::uint8_t *bytes, std::size_t length, std::uint8_t *first_row,
                std::ptrdiff_t stride, ShotConversion &result) {
  std::uint32_t produced = 0;
  if (!DecodePictureRows(bytes, static_cast<std::uint32_t>(length), first_row, stride,
                         &produced)) {
    return false;
  }
  result.supplied_bytes = produced;
  return true;
}

}  // namespace

bool HasBestShotHeader(const std::uint8_t *bytes, std::size_t length) {
  // CheckHeader reads 16 bytes; a shorter file has no height, so no header.
  std::uint8_t padded[kIdentifyingLength] = {};
  if (length != 0) std::memcpy(padded, bytes, length < sizeof padded ? length : sizeof padded);
  return CheckHeader(padded) != kNotBestShot;
}

ShotConversion ConvertShot(const std::uint8_t *bytes, std::size_t length, ImageFormat format,
                           int level) {
  if (!HasBestShotHeader(bytes, length)) {
    ShotConversion result;
    result.outcome = ShotConversion::Outcome::kNotBestShot;
    return result;
  }
  if (!IsAcceptedPicture(bytes, length)) {
    return Failure("cut short: " + std::to_string(length) + " bytes, where a best shot has " +
                   std::to_string(kMinimumPictureLength) + " at least");
  }
  // The plug-in takes a file's size as 32 bits; it has nothing to show of more.
  if (length > UINT32_MAX) return Failure("larger than 4 GiB, which no best shot is");

  BestShotHeader header(bytes);
  ShotConversion result;
  result.kind = header.Kind();
  result.width = header.Width();
  result.height = header.Height();
  result.picture_bytes = std::uint64_t{result.width} * result.height * kBytesPerPixel;
  if (result.width == 0) return Failure("the picture is 0 pixels wide; there is nothing to show");
  // Beyond 32 bits the plug-in cannot allocate the picture either.
  if (result.picture_bytes > UINT32_MAX) {
    return Failure("the picture of " + std::to_string(result.width) + " x " +
                   std::to_string(result.height) + " pixels is too large");
  }

  try {
    std::size_t row_bytes = std::size_t{result.width} * kBytesPerPixel;
    if (format == ImageFormat::kPng) {
      // Each scanline is a filter byte (0, none) and the row; the decoder
      // leaves the filter bytes alone.
      std::size_t scanline = 1 + row_bytes;
      std::uint64_t scanlines_size = std::uint64_t{scanline} * result.height;
      if (scanlines_size > SIZE_MAX) throw std::bad_alloc();
      std::vector<std::uint8_t> scanlines(static_cast<std::size_t>(scanlines_size));
      if (!DecodeInto(bytes, length, scanlines.data() + 1, static_cast<std::ptrdiff_t>(scanline),
                      result)) {
        throw std::bad_alloc();
      }
      for (std::uint32_t r = 0; r < result.height; ++r) {
        SwapRedAndBlue(scanlines.data() + 1 + r * scanline, result.width);
      }
      result.image = EncodePng(result.width, result.height, scanlines, ShotTexts(header), level);
      if (result.image.empty()) throw std::bad_alloc();
    } else {
      std::uint64_t file_size = BmpFileSize(result.width, result.height);
      if (file_size > UINT32_MAX) return Failure("the picture is too large for a BMP file");
      if (file_size > SIZE_MAX) throw std::bad_alloc();
      result.image.assign(static_cast<std::size_t>(file_size), 0);
      PutBmpHeaders(result.image, result.width, result.height);
      auto stride = static_cast<std::ptrdiff_t>(BitmapStride(row_bytes));
      std::uint8_t *top_row =
          result.image.data() + kBmpHeadersLength + (result.height - 1) * stride;
      if (!DecodeInto(bytes, length, top_row, -stride, result)) throw std::bad_alloc();
    }
  } catch (const std::bad_alloc &) {
    return Failure("not enough memory for a picture of " + std::to_string(result.width) + " x " +
                   std::to_string(result.height) + " pixels");
  }
  result.outcome = ShotConversion::Outcome::kConverted;
  return result;
}
