// The scaled decode and the fitted size through ifquill.h alone: the pixels
// against the reference of the rule, every byte outside the rows checked
// untouched, and the working memory counted by the stand-in's heap.
#include <gtest/gtest.h>
#include <ifquill.h>

#include <cstring>
#include <string>
#include <vector>

#include "library/tests/api_fixtures.h"
#include "plugin/win32_stand_in.h"
#include "tests/support/reference_lzss.h"

namespace {

// One row of the table that drives both the parameterized test and the thread test. The refusal
// rows carry sizes of 0 or wider than the picture on purpose, so code that uses a row must cope
// with those before it computes a buffer size or a reference.
struct ScaledCase {
  const char *name;
  std::vector<std::uint8_t> file;
  ifquill_format format;
  std::uint32_t width, height;
  std::size_t padding;  // bytes between rows, beyond the row itself
  // The status the call must return; anything but IFQUILL_OK also means that neither the buffer
  // nor the result may change.
  int status;
};

std::vector<ScaledCase> ScaledCases() {
  // 7 x 5 reduced to 3 x 2 gives boxes of 7/3 by 5/2 pixels, so box edges fall inside pixels; the
  // 8 x 6 picture below reduced to 4 x 3 gives exact 2 x 2 boxes.
  std::vector<std::uint8_t> kind1 = Shot(1, 7, 5);
  std::vector<std::uint8_t> kind2 = Shot(2, 8, 6);
  // Beyond the decoder's 64 KiB window, which hands its bytes over in pieces
  // that end inside pixels and rows.
  std::vector<std::uint8_t> large =
      BestShotFile(2, 301, 97, MakeSyntheticPicture(301, 97, PictureContent::kNoisyTexture, 4));
  // 65535 x 65535 at three bytes a pixel is 12,884,508,675 bytes, more than 32 bits can count. The
  // file has no picture data, so the refusal has to come from the header's dimensions.
  std::vector<std::uint8_t> too_large = MakeBestShotFile({1, 65535, 65535, 0, 0.0f, ""}, {}, 104);
  // Files cut short or ending early still expect IFQUILL_OK, since only the header can make a file
  // refused. Among the refusals, TooShort and WrongMagic ask for a width of 0 and UnknownKind for
  // 9 columns of 7: were the size checked first, they would return IFQUILL_ERR_ARGUMENT instead.
  // Width and height are two bytes each in the header, at 12 and 14, hence the nested WithByte
  // calls.
  return {
      {"ShortHeaderNotWholeRatios", kind1, IFQUILL_RGB, 3, 2, 0, IFQUILL_OK},
      {"LongHeaderWholeRatios", kind2, IFQUILL_RGB, 4, 3, 0, IFQUILL_OK},
      {"OnePixelOfOne", Shot(1, 1, 1), IFQUILL_RGB, 1, 1, 0, IFQUILL_OK},
      {"OnePixelOfAll", kind1, IFQUILL_BGR, 1, 1, 0, IFQUILL_OK},
      {"FullWidthAlone", kind1, IFQUILL_RGB, 7, 2, 0, IFQUILL_OK},
      {"FullHeightAlone", kind1, IFQUILL_RGB, 3, 5, 0, IFQUILL_OK},
      {"FullSize", kind2, IFQUILL_RGBA, 8, 6, 0, IFQUILL_OK},
      {"BoxesOfOneAndTwoPixels", Shot(2, 5, 5), IFQUILL_RGB, 4, 4, 0, IFQUILL_OK},
      {"OneColumn", Shot(1, 1, 9), IFQUILL_RGB, 1, 4, 0, IFQUILL_OK},
      {"RgbPadded", large, IFQUILL_RGB, 64, 21, 3, IFQUILL_OK},
      {"BgrPadded", large, IFQUILL_BGR, 64, 21, 1, IFQUILL_OK},
      {"RgbaPadded", large, IFQUILL_RGBA, 64, 21, 5, IFQUILL_OK},
      {"BgraPadded", large, IFQUILL_BGRA, 64, 21, 8, IFQUILL_OK},
      {"NearlyFullSize", large, IFQUILL_RGB, 300, 96, 0, IFQUILL_OK},
      {"CutInsideTheWindow", Cut(Shot(2, 64, 16), 104 + 200), IFQUILL_RGB, 13, 5, 2, IFQUILL_OK},
      {"CutBeyondTheWindow", Cut(large, large.size() * 2 / 3 + 1), IFQUILL_BGRA, 50, 20, 0,
       IFQUILL_OK},
      {"EarlyEnd", EndsEarly(), IFQUILL_RGB, 3, 1, 0, IFQUILL_OK},
      {"HeaderOnly", Cut(kind2, 104), IFQUILL_RGB, 3, 2, 0, IFQUILL_OK},
      // The refusals of ifquill_decode, in its order, ahead of the size's.
      {"TooShort", Cut(kind2, 103), IFQUILL_RGB, 0, 0, 0, IFQUILL_ERR_TOO_SHORT},
      {"WrongMagic", WithByte(kind1, 0, 'X'), IFQUILL_RGB, 0, 1, 0, IFQUILL_ERR_WRONG_MAGIC},
      {"UnknownKind", WithByte(kind1, 4, 3), IFQUILL_RGB, 9, 1, 0, IFQUILL_ERR_UNKNOWN_KIND},
      {"ZeroHeight", WithByte(WithByte(kind1, 14, 0), 15, 0), IFQUILL_RGB, 1, 1, 0,
       IFQUILL_ERR_ZERO_HEIGHT},
      {"ZeroWidth", WithByte(WithByte(kind1, 12, 0), 13, 0), IFQUILL_RGB, 1, 1, 0,
       IFQUILL_ERR_ZERO_WIDTH},
      {"TooLarge", too_large, IFQUILL_RGB, 256, 256, 0, IFQUILL_ERR_TOO_LARGE},
      {"ZeroWidthAsked", kind1, IFQUILL_RGB, 0, 2, 0, IFQUILL_ERR_ARGUMENT},
      {"ZeroHeightAsked", kind1, IFQUILL_RGB, 2, 0, 0, IFQUILL_ERR_ARGUMENT},
      {"WiderThanThePicture", kind1, IFQUILL_RGB, 8, 2, 0, IFQUILL_ERR_ARGUMENT},
      {"TallerThanThePicture", kind1, IFQUILL_RGBA, 2, 6, 0, IFQUILL_ERR_ARGUMENT},
  };
}

// What one call left behind, kept together so that the status, the counts and the raw bytes can be
// checked after the call.
struct Scaled {
  int status;
  ifquill_decoded result;
  std::vector<std::uint8_t> buffer;
};

// Distance from one row's start to the next. RgbPadded gives 64 * 3 + 3 = 195 bytes, BgraPadded 64
// * 4 + 8 = 264.
std::size_t StrideOf(const ScaledCase &c) {
  return std::size_t{c.width} * ifquill_bytes_per_pixel(c.format) + c.padding;
}

// Into a buffer of the rows, their padding and a guard, all kUntouched first.
Scaled DecodeScaled(const ScaledCase &c) {
  std::size_t stride = StrideOf(c);
  // The last row has no padding after it, so the guard starts right at its end: RgbPadded takes 20
  // * 195 + 192 = 4092 bytes. A height of 0 needs its own branch because c.height - 1 is unsigned
  // and would wrap to 4294967295.
  std::size_t rows = c.height == 0 ? 0 : (c.height - 1) * stride + stride - c.padding;
  // The -1 in `complete` is a marker: a successful call stores 0 or 1 there, so a surviving -1
  // shows that the result was not written.
  Scaled scaled{-1, {-1, 0, 0}, std::vector<std::uint8_t>(rows + kGuard, kUntouched)};
  // The call is never told how long the buffer is; the height, the row width and the stride alone
  // bound its writes, which is why the guard is needed to see an overrun.
  scaled.status = ifquill_decode_scaled(c.file.data(), c.file.size(), c.format, c.width,
                                        c.height, scaled.buffer.data(), stride, &scaled.result);
  return scaled;
}

class ScaledTest : public testing::TestWithParam<ScaledCase> {};

TEST_P(ScaledTest, GivesTheRulesPixelsAndWritesOnlyTheRows) {
  const ScaledCase &c = GetParam();
  Scaled scaled = DecodeScaled(c);
  // Fatal on a mismatch, because the branch below is chosen by the expected status and its checks
  // mean nothing if the call took the other path.
  ASSERT_EQ(scaled.status, c.status) << ifquill_status_name(scaled.status);
  if (c.status != IFQUILL_OK) {
    EXPECT_EQ(scaled.result.complete, -1) << "a refusal leaves the result alone";
    // Covers the rows and the guard alike; ASSERT stops at the first changed byte instead of
    // reporting thousands.
    for (std::uint8_t byte : scaled.buffer) ASSERT_EQ(byte, kUntouched);
    return;
  }
  std::size_t row_bytes = std::size_t{c.width} * ifquill_bytes_per_pixel(c.format);
  std::size_t stride = StrideOf(c);
  // The reference scales in RGB and InFormat then reorders the channels, so one reference serves
  // the four formats.
  std::vector<std::uint8_t> expected =
      InFormat(ReferenceScaledRgb(c.file, c.width, c.height), c.format);
  ExpectOnlyTheRows(scaled.buffer, expected, c.height, row_bytes, stride);
  // The whole picture's counts, as ifquill_decode gives them.
  std::uint32_t supplied = 0;
  // The counts describe the source picture, not the scaled one: a 7 x 5 file reports 105 picture
  // bytes even when the output is a single pixel.
  std::vector<std::uint8_t> picture = ReferencePicture(c.file, &supplied);
  EXPECT_EQ(scaled.result.supplied_bytes, supplied);
  EXPECT_EQ(scaled.result.picture_bytes, picture.size());
  // The comparison yields exactly 0 or 1, so another nonzero value in `complete` would fail too.
  EXPECT_EQ(scaled.result.complete, supplied == picture.size());
}

// GoogleTest builds test names from these strings, so they must be unique and hold only letters
// and digits.
INSTANTIATE_TEST_SUITE_P(Cases, ScaledTest, testing::ValuesIn(ScaledCases()),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(ScaledThreads, EightAtOnceGiveTheSameResults) {
  // Refusals run alongside successful decodes here. DecodeScaled gives each call its own buffer
  // and result, so the threads share no output.
  ExpectEightThreadsAgree(ScaledCases(), DecodeScaled, 10);
}

TEST(ScaledArguments, AreRefusedWithNothingWritten) {
  std::vector<std::uint8_t> file = Shot(2, 7, 5);
  // Room for 3 x 4 pixels at four bytes each, the largest layout the cases below ask for.
  std::vector<std::uint8_t> buffer(3 * 4 * 4 + kGuard, kUntouched);
  ifquill_decoded result{-1, 0, 0};
  // Each row spoils a single argument of an otherwise valid 3 x 4 request on a 7 x 5 picture, so
  // the refusal can be traced to that argument. With SIZE_MAX / 3, three strides already reach
  // SIZE_MAX and the last row's 9 bytes overflow it. SIZE_MAX - 8 would turn into -9 as a signed
  // step, one row backwards.
  struct {
    const char *what;
    const void *data;
    void *pixels;
    // Kept as int so that the table can hold values outside the enumeration; the cast happens at
    // the call.
    int format;
    std::size_t stride;
  } cases[] = {
      {"no data", nullptr, buffer.data(), IFQUILL_RGB, 9},
      {"no pixels", file.data(), nullptr, IFQUILL_RGB, 9},
      {"an unknown format", file.data(), buffer.data(), 4, 12},
      {"a negative format", file.data(), buffer.data(), -1, 12},
      {"a stride one byte short", file.data(), buffer.data(), IFQUILL_RGB, 8},
      {"a stride one byte short of RGBA", file.data(), buffer.data(), IFQUILL_RGBA, 11},
      {"rows whose span overflows size_t", file.data(), buffer.data(), IFQUILL_RGB, SIZE_MAX / 3},
      {"a stride beyond ptrdiff_t", file.data(), buffer.data(), IFQUILL_RGB, SIZE_MAX - 8},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(ifquill_decode_scaled(c.data, file.size(), static_cast<ifquill_format>(c.format),
                                    3, 4, c.pixels, c.stride, &result),
              IFQUILL_ERR_ARGUMENT)
        << c.what;
  }
  // A missing argument comes before the header's refusals.
  EXPECT_EQ(ifquill_decode_scaled(nullptr, 0, IFQUILL_RGB, 3, 2, buffer.data(), 0, &result),
            IFQUILL_ERR_ARGUMENT);
  // One result and one buffer served the refused calls above, so a single check covers them. It
  // has to stand before the last call, which succeeds and writes pixels.
  EXPECT_EQ(result.complete, -1);
  for (std::uint8_t byte : buffer) ASSERT_EQ(byte, kUntouched);
  // A null result is allowed, and so is a stride of 0, which stands for rows without padding.
  EXPECT_EQ(ifquill_decode_scaled(file.data(), file.size(), IFQUILL_RGB, 3, 2, buffer.data(), 0,
                                  nullptr),
            IFQUILL_OK);
}

// The stand-in's heap counts every block: the decoder's window (64 KiB at
// most) and one column's sums for each output column are all there is,
// whatever the size of the picture.
TEST(ScaledMemory, IsTheWindowAndThirtyTwoBytesAColumn) {
  // Cut a little: the road of the zeros is counted too.
  auto shot = [](std::uint16_t width, std::uint16_t height) {
    // Cutting at width * height bytes leaves a file a third the size of the unpacked picture:
    // 307,200 bytes against 921,600 for 640 x 480.
    return Cut(BestShotFile(1, width, height,
                            MakeSyntheticPicture(width, height, PictureContent::kMixed, 3)),
               std::size_t{width} * height);
  };
  const std::vector<std::uint8_t> small = shot(640, 480), large = shot(1920, 1080),
                                  wide = shot(4000, 30);
  // Two pictures of different size share the output width 256, and one picture is reduced to two
  // widths, so a cost that followed the source would show. The limits come to 73,736 bytes at
  // width 256, 65,576 at 1 and 193,512 at 3999.
  struct {
    const std::vector<std::uint8_t> &file;
    std::uint32_t scaled_width, scaled_height;
  } cases[] = {{small, 256, 192}, {large, 256, 144}, {large, 1, 1}, {wide, 3999, 29}};
  for (const auto &c : cases) {
    std::vector<std::uint8_t> rows(std::size_t{c.scaled_width} * c.scaled_height * 4);
    stand_in::ResetPeakBytes();
    stand_in::ResetLargestRequest();
    // Read after the output vector exists, so the difference taken below holds only what the
    // decode itself requests.
    std::size_t before = stand_in::PeakBytes();
    ASSERT_EQ(ifquill_decode_scaled(c.file.data(), c.file.size(), IFQUILL_RGBA, c.scaled_width,
                                    c.scaled_height, rows.data(), 0, nullptr),
              IFQUILL_OK);
    std::size_t peak = stand_in::PeakBytes() - before;
    // Each block carries a 4-byte count of its holders.
    EXPECT_LE(peak, 64 * 1024 + 4 + 32 * std::size_t{c.scaled_width} + 4)
        << c.file.size() << " bytes to " << c.scaled_width << " x " << c.scaled_height;
    // The window is the larger block up to 2048 columns; at 3999 the sums take over with 127,968
    // bytes.
    EXPECT_LE(stand_in::LargestRequest(), std::max<std::uint64_t>(64 * 1024, 32 * c.scaled_width));
    EXPECT_EQ(stand_in::LiveHeapBlockCount(), 0);
  }
}

TEST(ScaledMemory, AFailedBlockIsNoMemoryWithNothingWritten) {
  std::vector<std::uint8_t> file = Shot(1, 7, 5);
  for (int nth : {1, 2, 3, 4}) {  // the columns' two blocks, then the window's
    std::vector<std::uint8_t> buffer(3 * 3 * 2, kUntouched);
    // Later values of `nth` fail after earlier blocks were granted, so they also exercise the
    // release of those blocks.
    stand_in::InjectFailure(stand_in::Call::kAllocateHeap, nth);
    EXPECT_EQ(ifquill_decode_scaled(file.data(), file.size(), IFQUILL_RGB, 3, 2, buffer.data(),
                                    0, nullptr),
              IFQUILL_ERR_NO_MEMORY)
        << "block " << nth;
    // Cleared before the ASSERT below, which could leave the test early and carry the injected
    // failure into a later one.
    stand_in::ResetInjection();
    // Untouched bytes after each failure mean that the memory is obtained before the first pixel
    // is written.
    for (std::uint8_t byte : buffer) ASSERT_EQ(byte, kUntouched);
    EXPECT_EQ(stand_in::LiveHeapBlockCount(), 0);
  }
}

TEST(FitSize, IsTheRulesSize) {
  // The bounding side takes the box's size and the other follows in proportion, rounded to nearest
  // but at least 1: 1920 x 1080 in 256 x 256 gives 1080 * 256 / 1920 = 144, while 65535 x 1 gives
  // 256 / 65535, raised to 1. The rows near 65535 probe the top of the range, where 65534 * 65534
  // / 65535 is just over 65533.
  struct {
    std::uint32_t width, height, max_width, max_height;
    std::uint32_t fitted_width, fitted_height;
  } cases[] = {
      {1920, 1080, 256, 256, 256, 144},
      {1080, 1920, 256, 256, 144, 256},
      {640, 480, 640, 480, 640, 480},    // fits as it is
      {640, 480, 1000, 1000, 640, 480},  // never larger
      {640, 480, 320, 1000, 320, 240},   // the width bounds it
      {640, 480, 1000, 120, 160, 120},   // the height bounds it
      {3, 2, 2, 2, 2, 1},                // 4/3 rounds down
      {5, 2, 2, 9, 2, 1},                // 4/5 rounds up
      {7, 3, 2, 2, 2, 1},                // 6/7 rounds up to 1
      {1920, 1080, 1, 1, 1, 1},
      {65535, 1, 256, 256, 256, 1},  // never 0 rows
      {1, 65535, 256, 256, 1, 256},
      {65535, 65535, 65535, 65534, 65534, 65534},
      {65535, 65534, 65534, 65535, 65534, 65533},
      {65535, 65535, 1, 65535, 1, 1},
  };
  for (const auto &c : cases) {
    ifquill_info info{};
    info.width = c.width;
    info.height = c.height;
    std::uint32_t width = 0, height = 0;
    ASSERT_EQ(ifquill_fit_size(&info, c.max_width, c.max_height, &width, &height), IFQUILL_OK);
    ReferenceSize reference = ReferenceFitSize(c.width, c.height, c.max_width, c.max_height);
    EXPECT_EQ(width, reference.width) << c.width << " x " << c.height << " in " << c.max_width
                                      << " x " << c.max_height;
    EXPECT_EQ(height, reference.height) << c.width << " x " << c.height;
    // The written-out numbers are checked besides the reference, so an error shared by the
    // reference and the library would still show.
    EXPECT_EQ(width, c.fitted_width) << c.width << " x " << c.height;
    EXPECT_EQ(height, c.fitted_height) << c.width << " x " << c.height;
  }
}

TEST(FitSize, RefusesWithTheSizeUntouched) {
  ifquill_info info{};
  info.width = 640;
  info.height = 480;
  // Copied after both dimensions are set, so each copy is wrong in one dimension only.
  ifquill_info zero_width = info, zero_height = info;
  zero_width.width = 0;
  zero_height.height = 0;
  // Shared by the cases and compared once after the loop. The rows with one null pointer still
  // pass the other, so a half-written size would be caught as well.
  std::uint32_t width = 7, height = 9;
  struct {
    const char *what;
    const ifquill_info *info;
    std::uint32_t max_width, max_height;
    std::uint32_t *width, *height;
    int status;
  } cases[] = {
      {"no info", nullptr, 256, 256, &width, &height, IFQUILL_ERR_ARGUMENT},
      {"no width", &info, 256, 256, nullptr, &height, IFQUILL_ERR_ARGUMENT},
      {"no height", &info, 256, 256, &width, nullptr, IFQUILL_ERR_ARGUMENT},
      {"a box 0 wide", &info, 0, 256, &width, &height, IFQUILL_ERR_ARGUMENT},
      {"a box 0 high", &info, 256, 0, &width, &height, IFQUILL_ERR_ARGUMENT},
      {"a picture 0 wide", &zero_width, 256, 256, &width, &height, IFQUILL_ERR_ZERO_WIDTH},
      {"a picture 0 high", &zero_height, 256, 256, &width, &height, IFQUILL_ERR_ZERO_HEIGHT},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(ifquill_fit_size(c.info, c.max_width, c.max_height, c.width, c.height), c.status)
        << c.what;
  }
  EXPECT_EQ(width, 7u);
  EXPECT_EQ(height, 9u);
}

}  // namespace
