#include "convert/shot_conversion.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#include "convert/bmp_writer.h"
#include "texts/shot_texts.h"

namespace {

ShotConversion Failure(std::string problem) {
  ShotConversion result;
  result.problem = std::move(problem);
  return result;
}

std::string Size(const ShotConversion &result) {
  return std::to_string(result.width) + " x " + std::to_string(result.height) + " pixels";
}

// Why the library gave no picture, in the converter's words.
std::string Problem(int status, const ShotConversion &result, std::size_t length) {
  switch (status) {
    case IFQUILL_ERR_TOO_SHORT:
      return "cut short: " + std::to_string(length) + " bytes, where a best shot has " +
             std::to_string(IFQUILL_MINIMUM_SIZE) + " at least";
    case IFQUILL_ERR_ZERO_WIDTH:
      return "the picture is 0 pixels wide; there is nothing to show";
    case IFQUILL_ERR_TOO_LARGE:
      // The plug-in takes a file's size as 32 bits; it has nothing to show of more.
      if (length > UINT32_MAX) return "larger than 4 GiB, which no best shot is";
      return "the picture of " + Size(result) + " is too large";
    case IFQUILL_ERR_SIZE_CHANGED:
      return ifquill_status_string(status);
    default:
      return "not enough memory for a picture of " + Size(result);
  }
}

// Top-down rows turned bottom-up in place, as a BMP holds them.
void FlipRows(std::uint8_t *first_row, std::size_t stride, std::uint32_t height) {
  for (std::uint32_t top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
    std::swap_ranges(first_row + top * stride, first_row + (top + 1) * stride,
                     first_row + bottom * stride);
  }
}

}  // namespace

bool HasBestShotHeader(const std::uint8_t *bytes, std::size_t length) {
  // A shorter file is read as if zeros followed it: with no height, no header.
  std::uint8_t padded[kIdentifyingLength] = {};
  if (length != 0) std::memcpy(padded, bytes, length < sizeof padded ? length : sizeof padded);
  ifquill_info info;
  return ifquill_read_info(padded, sizeof padded, &info) == IFQUILL_OK;
}

ShotConversion ConvertShot(const std::uint8_t *bytes, std::size_t length, ImageFormat format,
                           int level, std::optional<MaxSize> max_size) {
  if (!HasBestShotHeader(bytes, length)) {
    ShotConversion result;
    result.outcome = ShotConversion::Outcome::kNotBestShot;
    return result;
  }
  ifquill_info info;
  int status = ifquill_read_info(bytes, length, &info);
  if (status != IFQUILL_OK) return Failure(Problem(status, ShotConversion(), length));

  ShotConversion result;
  result.kind = static_cast<int>(info.kind);
  result.width = result.image_width = info.width;
  result.height = result.image_height = info.height;
  result.picture_bytes = std::uint64_t{result.width} * result.height * 3;
  if (max_size) {
    status = ifquill_fit_size(&info, max_size->width, max_size->height, &result.image_width,
                              &result.image_height);
    if (status != IFQUILL_OK) return Failure(Problem(status, result, length));
  }
  const std::uint32_t width = result.image_width, height = result.image_height;
  ifquill_format pixels = format == ImageFormat::kPng ? IFQUILL_RGB : IFQUILL_BGR;
  // A PNG scanline is a filter byte (0, none), then the row; a BMP row is
  // padded to four bytes.
  std::size_t stride = format == ImageFormat::kPng ? 1 + std::size_t{width} * 3
                                                   : static_cast<std::size_t>(BmpStride(width));
  // The whole picture's refusals; then the rows' span, at the image's size.
  std::size_t size = 0;
  status = ifquill_decoded_size(&info, pixels, 0, &size);
  ifquill_info image = info;
  image.width = width;
  image.height = height;
  if (status == IFQUILL_OK) status = ifquill_decoded_size(&image, pixels, stride, &size);
  if (status == IFQUILL_OK && length > UINT32_MAX) status = IFQUILL_ERR_TOO_LARGE;
  if (status == IFQUILL_ERR_ARGUMENT) status = IFQUILL_ERR_NO_MEMORY;  // beyond size_t
  if (status != IFQUILL_OK) return Failure(Problem(status, result, length));
  // Either decode refuses, rather than overruns, rows of another size than
  // these, should the header give one by now.
  const bool whole = width == info.width && height == info.height;
  auto decode = [&](std::uint8_t *rows, ifquill_decoded *decoded) {
    return whole ? ifquill_decode_sized(bytes, length, pixels, width, height, rows, stride, decoded)
                 : ifquill_decode_scaled(bytes, length, pixels, width, height, rows, stride,
                                         decoded);
  };

  try {
    ifquill_decoded decoded;
    if (format == ImageFormat::kPng) {
      // The library leaves the filter bytes, between its rows, alone.
      std::vector<std::uint8_t> scanlines(stride * height, 0);
      status = decode(scanlines.data() + 1, &decoded);
      if (status != IFQUILL_OK) return Failure(Problem(status, result, length));
      result.image = EncodePng(width, height, scanlines, ShotTexts(info), level);
      if (result.image.empty()) throw std::bad_alloc();
    } else {
      std::uint64_t file_size = BmpFileSize(width, height);
      if (file_size > UINT32_MAX) return Failure("the picture is too large for a BMP file");
      if (file_size > SIZE_MAX) throw std::bad_alloc();
      result.image.assign(static_cast<std::size_t>(file_size), 0);
      PutBmpHeaders(result.image, width, height);
      std::uint8_t *rows = result.image.data() + kBmpHeadersLength;
      status = decode(rows, &decoded);
      if (status != IFQUILL_OK) return Failure(Problem(status, result, length));
      FlipRows(rows, stride, height);
    }
    result.supplied_bytes = decoded.supplied_bytes;
  } catch (const std::bad_alloc &) {
    return Failure(Problem(IFQUILL_ERR_NO_MEMORY, result, length));
  }
  result.outcome = ShotConversion::Outcome::kConverted;
  return result;
}
