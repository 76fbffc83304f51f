#pragma once

// A picture shrunk as its bytes stream out of the decoder: each output pixel
// is, per channel, the rounded-half-up average of its box of source pixels,
// columns floor(X·W/w) to floor((X+1)·W/w) - 1 and rows likewise. Only one
// output row's sums are held, one column at a time, never a source row.
#include <cstddef>
#include <cstdint>

#include "decode/lzss.h"
#include "decode/pixel_formats.h"

// What one output column holds while its row is summed.
struct BoxColumn {
  std::uint64_t sum[kStoredPixelBytes];  // blue, green, red
  std::uint32_t right;                   // the first source column past its box
};
static_assert(sizeof(BoxColumn) <= 32, "the working memory's bound per output column");

// How far past a span's last pixel a summer's loads may reach.
constexpr std::uint32_t kBoxSumReach = 21;

// Adds the spans of whole boxes, from box `box` on, in `rows` source rows
// row_bytes apart, whose first pixel (at source column `left` of the first
// row) is at `bgr`, to their columns: while a box ends by source column
// `end`, and as far as `readable` bytes from bgr let its loads reach.
// Returns how many boxes it added. One for each instruction set, beside the
// decoder's loop (lzss_paths.h).
using BoxSpanSummer = std::uint32_t (*)(const std::uint8_t *bgr, std::uint32_t readable,
                                        BoxColumn *columns, std::uint32_t box, std::uint32_t left,
                                        std::uint32_t end, std::uint32_t rows,
                                        std::uint32_t row_bytes);

// The output rows as BoxScaler writes them.
struct ScaledRows {
  std::uint8_t *first_row;
  std::ptrdiff_t stride;
  std::uint32_t width, height;
  PixelLayout layout;
};

class BoxScaler final : public PictureByteSink {
 public:
  // `columns` holds rows.width entries. 1 <= rows.width <= source_width, and
  // likewise for the heights.
  BoxScaler(std::uint32_t source_width, std::uint32_t source_height, const ScaledRows &rows,
            BoxColumn *columns, BoxSpanSummer sum_spans);

  void Put(const std::uint8_t *bytes, std::uint32_t count) override;
  void Zeros(std::uint32_t count) override;

 private:
  void PutPixels(const std::uint8_t *bgr, std::uint32_t count, std::uint32_t readable);
  void EndSourceRow();
  void WriteRow();
  std::uint32_t RowEdge(std::uint32_t y) const;

  const std::uint32_t source_width_, source_height_;
  const ScaledRows rows_;
  BoxColumn *const columns_;
  const BoxSpanSummer sum_spans_;
  std::uint32_t column_ = 0;      // source pixels into the row
  std::uint32_t box_ = 0;         // the output column they are summed into
  std::uint32_t span_sum_[kStoredPixelBytes] = {};  // of this row's part of that box
  std::uint32_t source_row_ = 0;
  std::uint32_t row_ = 0;         // the output row being summed
  std::uint32_t row_top_, row_bottom_;
  std::uint8_t pixel_[kStoredPixelBytes] = {};  // a pixel cut between two stretches
  std::uint32_t pending_ = 0;
};
