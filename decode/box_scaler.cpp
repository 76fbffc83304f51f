#include "decode/box_scaler.h"

#include <cstring>

namespace {

// The rule's rounding for a box of n values that add up to `sum`:
// floor((sum + n / 2) / n), which is at most 255. A division per channel is
// dear, and 64-bit arithmetic in a 32-bit build, so boxes of 2 to 2^24 - 1
// pixels, whose totals fit in 32 bits, multiply by a 32-bit reciprocal
// instead.
class BoxAverage {
 public:
  explicit BoxAverage(std::uint64_t n)
      : n_(n),
        reciprocal_(n >= 2 && n < kReciprocalLimit
                        ? static_cast<std::uint32_t>((std::uint64_t{1} << 32) / n)
                        : 0) {}

  std::uint8_t operator()(std::uint64_t sum) const {
    if (reciprocal_ == 0) return static_cast<std::uint8_t>((sum + n_ / 2) / n_);
    auto n = static_cast<std::uint32_t>(n_);
    auto total = static_cast<std::uint32_t>(sum) + n / 2;
    // At most one short of the quotient, as the reciprocal is rounded down.
    auto quotient = static_cast<std::uint32_t>((std::uint64_t{total} * reciprocal_) >> 32);
    if ((quotient + 1) * n <= total) ++quotient;
    return static_cast<std::uint8_t>(quotient);
  }

 private:
  static constexpr std::uint64_t kReciprocalLimit = std::uint64_t{1} << 24;
  std::uint64_t n_;
  std::uint32_t reciprocal_;
};

}  // namespace

BoxScaler::BoxScaler(std::uint32_t source_width, std::uint32_t source_height,
                     const ScaledRows &rows, BoxColumn *columns, BoxSpanSummer sum_spans)
    : source_width_(source_width),
      source_height_(source_height),
      rows_(rows),
      columns_(columns),
      sum_spans_(sum_spans),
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
  const std::uint32_t row_bytes = source_width_ * kStoredPixelBytes;
  while (count != 0) {
    if (column_ == 0 && pending_ == 0 && count >= row_bytes + kBoxSumReach) {
      // Whole rows of one output row at once: each box's sums across them
      // go to its column once.
      std::uint32_t rows = (count - kBoxSumReach) / row_bytes;
      if (rows > row_bottom_ - source_row_) rows = row_bottom_ - source_row_;
      sum_spans_(bytes, count, columns_, 0, 0, source_width_, rows, row_bytes);
      for (std::uint32_t k = 0; k < rows; ++k) EndSourceRow();
      bytes += rows * row_bytes;
      count -= rows * row_bytes;
      continue;
    }
    if (pending_ != 0 || count < kStoredPixelBytes) {
      std::uint32_t take =
          kStoredPixelBytes - pending_ < count ? kStoredPixelBytes - pending_ : count;
      std::memcpy(pixel_ + pending_, bytes, take);
      pending_ += take;
      bytes += take;
      count -= take;
      if (pending_ == kStoredPixelBytes) {
        PutPixels(pixel_, 1, kStoredPixelBytes);
        pending_ = 0;
      }
      continue;
    }
    std::uint32_t whole = count / kStoredPixelBytes;
    if (whole > source_width_ - column_) whole = source_width_ - column_;
    PutPixels(bytes, whole, count);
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

// Whole pixels within the current source row, with `readable` bytes at bgr.
void BoxScaler::PutPixels(const std::uint8_t *bgr, std::uint32_t count, std::uint32_t readable) {
  std::uint32_t column = column_, box = box_;
  const std::uint32_t end = column + count;
  // Whole boxes go to the fast sums; a box cut by the stretch's end, pixel
  // by pixel.
  if (column == (box == 0 ? 0 : columns_[box - 1].right)) {
    std::uint32_t added = sum_spans_(bgr, readable, columns_, box, column, end, 1, 0);
    if (added != 0) {
      box += added;
      std::uint32_t right = columns_[box - 1].right;
      bgr += (right - column) * kStoredPixelBytes;
      column = right;
    }
  }
  std::uint32_t blue = span_sum_[0], green = span_sum_[1], red = span_sum_[2];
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
  const std::uint32_t narrow_columns = source_width_ / rows_.width;
  const BoxAverage narrow(std::uint64_t{narrow_columns} * box_rows);
  const BoxAverage wide(std::uint64_t{narrow_columns + 1} * box_rows);
  const bool red_first = rows_.layout == PixelLayout::kRgb || rows_.layout == PixelLayout::kRgba;
  const std::uint32_t pixel_bytes = BytesPerPixel(rows_.layout);
  std::uint8_t *out = rows_.first_row + static_cast<std::ptrdiff_t>(row_) * rows_.stride;
  std::uint32_t left = 0;
  for (std::uint32_t x = 0; x < rows_.width; ++x, out += pixel_bytes) {
    BoxColumn &box = columns_[x];
    const BoxAverage &average = box.right - left == narrow_columns ? narrow : wide;
    std::uint8_t blue = average(box.sum[0]), green = average(box.sum[1]),
                 red = average(box.sum[2]);
    out[0] = red_first ? red : blue;
    out[1] = green;
    out[2] = red_first ? blue : red;
    if (pixel_bytes == 4) out[3] = 255;
    box.sum[0] = box.sum[1] = box.sum[2] = 0;
    left = box.right;
  }
}
