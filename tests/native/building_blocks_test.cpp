// The size arithmetic and the row copy on which the bitmap depends.
#include <gtest/gtest.h>

#include <vector>

#include "decode/checked_size.h"
#include "decode/picture_rows.h"

namespace {

// Product multiplies three factors and is valid only if the result fits in 32 bits. The widest
// stride is 65535 * 3 = 196605 rounded up to 196608; 21845 such rows make 4294901760 bytes and
// fit, one row more does not.
TEST(CheckedSize, RefusesWhatDoesNotFitIn32Bits) {
  struct {
    std::uint64_t a, b, c;
    bool valid;
    std::uint32_t value;
  } cases[] = {
      {0, 5, 3, true, 0},
      {21845, 196608, 1, true, 21845u * 196608u},  // rows of the widest stride
      {65535, 196608, 1, false, 0},
      {65536, 65536, 1, false, 0},                  // exactly 2^32
      {65535, 65537, 1, true, 0xFFFFFFFFu},        // the largest that fits
      {1, 1, 0x1'0000'0000ull, false, 0},
      {0x1'0000'0000ull, 0, 1, false, 0},           // a factor alone too wide
      {65535, 65535, 3, false, 0},                  // would wrap to 0x3FFF4FFFB
  };
  for (const auto &c : cases) {
    CheckedSize size = CheckedSize::Product(c.a, c.b, c.c);
    EXPECT_EQ(size.IsValid(), c.valid) << c.a << " * " << c.b << " * " << c.c;
    // A value is asked for only when the size is valid; a refused product has none to compare.
    if (c.valid) {
      EXPECT_EQ(size.Value(), c.value);
    }
  }
}

TEST(BitmapStride, PadsRowsToFourBytes) {
  EXPECT_EQ(BitmapStride(0), 0u);
  EXPECT_EQ(BitmapStride(3), 4u);   // width 1
  EXPECT_EQ(BitmapStride(6), 8u);   // width 2
  EXPECT_EQ(BitmapStride(12), 12u); // width 4: no padding
  EXPECT_EQ(BitmapStride(65535 * 3), 196608u);
}

// The source rows are packed at 6 bytes each while the bitmap's stride is 8. Source row 1 lands at
// offset 0 and row 0 at offset 8, and the two bytes after each keep the 0xEE they had.
TEST(CopyRowsBottomUp, TopRowGoesLastAndPaddingIsNotWritten) {
  const std::vector<std::uint8_t> rows = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  std::vector<std::uint8_t> bitmap(16, 0xEE);
  CopyRowsBottomUp(bitmap.data(), rows.data(), 2, 2, 24);
  EXPECT_EQ(bitmap, (std::vector<std::uint8_t>{6, 7, 8, 9, 10, 11, 0xEE, 0xEE, 0, 1, 2, 3, 4, 5,
                                               0xEE, 0xEE}));
}

TEST(CopyRowsBottomUp, OtherDepthsAndEmptyRows) {
  const std::vector<std::uint8_t> rows = {1, 2, 3, 4, 5, 6};
  std::vector<std::uint8_t> bitmap(12, 0xEE);
  CopyRowsBottomUp(bitmap.data(), rows.data(), 1, 3, 16);  // 2-byte rows, stride 4
  EXPECT_EQ(bitmap, (std::vector<std::uint8_t>{5, 6, 0xEE, 0xEE, 3, 4, 0xEE, 0xEE, 1, 2, 0xEE,
                                               0xEE}));
  // With a width of 0, five rows still copy nothing, so a bitmap without pixels is left as it was.
  std::vector<std::uint8_t> untouched(4, 0xEE);
  CopyRowsBottomUp(untouched.data(), rows.data(), 0, 5, 24);
  EXPECT_EQ(untouched, std::vector<std::uint8_t>(4, 0xEE));
}

}  // namespace
