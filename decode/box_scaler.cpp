#include "decode/box_scaler.h"

#include <cstring>

namespace {

// floor((sum + n / 2) / n) for a box of n values, which is at most 255. A
// 64-bit division is dear (a library call in a 32-bit build), so the
// quotient comes from a reciprocal: exact but for a miss by one where it is
// whole, which the check mends.
inline std::uint8_t Average(std::uint64_t sum, std::uint64_t n, double reciprocal) {
  std::uint64_t total = sum + n / 2;
  auto quotient = static_cast<std::uint64_t>(static_cast<double>(total) * reciprocal);
  if (quotient * n > total) {
    --quotient;
  } else if ((quotient + 1) * n <= total) {
    ++quotient;
  }
  return static_cast<std::uint8_t>(quotient);
}

}  // namespace

BoxScaler::BoxScaler(std::uint32_t source_width, std::uint32_t source_height,
                     const ScaledRows &rows, BoxColumn *columns)
    : source_width_(source_width),
      source_height_(source_height),
      rows_(rows),
      columns_(columns),
      row_top_(0),
      row_bottom_(RowEdge(1)) {
  for (std::uint32_t x = 0; x < rows.width; ++x) {
    columns[x] = BoxColumn{{0, 0, 0},
                           static_cast<std::uint32_t>(std::uint64_t{x + 1} * source_width /
                                                      rows.width)};
  }
}

std::uint32_t BoxScaler::RowEdge(std::uint32_t y) const {
  return static_cast<std::uint32_t>(std::uint64_t{y} * source_height_ / rows_.height);
}

void BoxScaler::Put(const std::uint8_t *bytes, std::uint32_t count) {
  while (count != 0) {
    if (pending_ != 0 || count < kStoredPixelBytes) {
      std::uint32_t take =
          kStoredPixelBytes - pending_ < count ? kStoredPixelBytes - pending_ : count;
      std::memcpy(pixel_ + pending_, bytes, take);
      pending_ += take;
      bytes += take;
      count -= take;
      if (pending_ == kStoredPixelBytes) {
        PutPixels(pixel_, 1);
        pending_ = 0;
      }
      continue;
    }
    std::uint32_t whole = count / kStoredPixelBytes;
    if (whole > source_width_ - column_) whole = source_width_ - column_;
    PutPixels(bytes, whole);
    bytes += whole * kStoredPixelBytes;
    count -= whole * kStoredPixelBytes;
  }
}

void BoxScaler::Zeros(std::uint32_t count) {
  static const std::uint8_t kBlack[256 * kStoredPixelBytes] = {};
  const std::uint32_t row_bytes = source_width_ * kStoredPixelBytes;
  while (count != 0) {
    // Black adds nothing to a sum: a whole row of it only moves on.
    if (column_ == 0 && pending_ == 0 && count >= row_bytes) {
      EndSourceRow();
      count -= row_bytes;
      continue;
    }
    std::uint32_t take = row_bytes - column_ * kStoredPixelBytes - pending_;
    if (take > count) take = count;
    if (take > sizeof kBlack) take = sizeof kBlack;
    Put(kBlack, take);
    count -= take;
  }
}

// Whole pixels within the current source row.
void BoxScaler::PutPixels(const std::uint8_t *bgr, std::uint32_t count) {
  std::uint32_t blue = span_sum_[0], green = span_sum_[1], red = span_sum_[2];
  std::uint32_t column = column_, box = box_;
  const std::uint32_t end = column + count;
  while (column < end) {
    BoxColumn &target = columns_[box];
    std::uint32_t stop = target.right < end ? target.right : end;
    for (; column < stop; ++column, bgr += kStoredPixelBytes) {
      blue += bgr[0];
      green += bgr[1];
      red += bgr[2];
    }
    if (column == target.right) {
      target.sum[0] += blue;
      target.sum[1] += green;
      target.sum[2] += red;
      blue = green = red = 0;
      ++box;
    }
  }
  span_sum_[0] = blue;
  span_sum_[1] = green;
  span_sum_[2] = red;
  column_ = column;
  box_ = box;
  if (column == source_width_) EndSourceRow();
}

void BoxScaler::EndSourceRow() {
  column_ = 0;
  box_ = 0;
  if (++source_row_ != row_bottom_) return;
  WriteRow();
  ++row_;
  row_top_ = row_bottom_;
  row_bottom_ = RowEdge(row_ + 1);
}

// Writes the output row whose boxes are complete, and clears their sums.
void BoxScaler::WriteRow() {
  const std::uint32_t box_rows = row_bottom_ - row_top_;
  // A box is one of two widths: floor(W / w) columns, or one more.
  const std::uint64_t narrow = std::uint64_t{source_width_ / rows_.width} * box_rows;
  const std::uint64_t wide = narrow + box_rows;
  const double narrow_reciprocal = 1.0 / static_cast<double>(narrow);
  const double wide_reciprocal = 1.0 / static_cast<double>(wide);
  const bool red_first = rows_.layout == PixelLayout::kRgb || rows_.layout == PixelLayout::kRgba;
  const std::uint32_t pixel_bytes = BytesPerPixel(rows_.layout);
  std::uint8_t *out = rows_.first_row + static_cast<std::ptrdiff_t>(row_) * rows_.stride;
  std::uint32_t left = 0;
  for (std::uint32_t x = 0; x < rows_.width; ++x, out += pixel_bytes) {
    BoxColumn &box = columns_[x];
    std::uint64_t n = std::uint64_t{box.right - left} * box_rows;
    double reciprocal = n == narrow ? narrow_reciprocal : wide_reciprocal;
    std::uint8_t blue = Average(box.sum[0], n, reciprocal);
    std::uint8_t green = Average(box.sum[1], n, reciprocal);
    std::uint8_t red = Average(box.sum[2], n, reciprocal);
    out[0] = red_first ? red : blue;
    out[1] = green;
    out[2] = red_first ? blue : red;
    if (pixel_bytes == 4) out[3] = 255;
    box.sum[0] = box.sum[1] = box.sum[2] = 0;
    left = box.right;
  }
}
