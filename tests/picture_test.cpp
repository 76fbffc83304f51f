// GetPicture: the bitmap a viewer receives, and what is left behind on
// every way out.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "decode/picture.h"
#include "tests/support/pictures.h"
#include "tests/support/plugin_under_test.h"
#include "tests/support/test_files.h"

namespace {

// GetPicture takes a path or a memory address through the same const char * parameter; this cast
// is for the memory case.
const char *AsBuffer(const std::vector<std::uint8_t> &bytes) {
  return reinterpret_cast<const char *>(bytes.data());
}

LONG Length(const std::vector<std::uint8_t> &bytes) { return static_cast<LONG>(bytes.size()); }

// One recorded callback call. The comparison lets a test check the whole sequence of calls, their
// order and their number, in a single EXPECT_EQ.
struct ProgressCall {
  int numerator, denominator;
  HostData user_data;
  bool operator==(const ProgressCall &o) const {
    return numerator == o.numerator && denominator == o.denominator && user_data == o.user_data;
  }
};

// A plain function pointer carries no state, so the callback keeps its calls here. They outlive a
// test, which is why ProgressTest clears them before each one.
thread_local std::vector<ProgressCall> progress_calls;
thread_local int stop_at_call = 0;  // 1: stop before the work, 2: after it

int WINAPI RecordProgress(int numerator, int denominator, HostData user_data) {
  // The call is recorded before it is counted, so the count is already 1 on the first call and a
  // stop_at_call of 0 never matches. Returning 1 asks for a stop.
  progress_calls.push_back({numerator, denominator, user_data});
  return static_cast<int>(progress_calls.size()) == stop_at_call ? 1 : 0;
}

class ProgressTest : public testing::Test {
 protected:
  void SetUp() override {
    progress_calls.clear();
    stop_at_call = 0;
  }
};

// Checks both blocks against a picture given top row first and without padding. A failed ASSERT
// ends only this helper, so the calling test goes on.
void ExpectBitmap(const HandedBitmap &bitmap, std::uint16_t width, std::uint16_t height,
                  const std::vector<std::uint8_t> &pixels) {
  ASSERT_NE(bitmap.info, nullptr);
  ASSERT_NE(bitmap.bits, nullptr);
  // 40 bytes are the BITMAPINFOHEADER alone: a bitmap with 24 bits per pixel needs no colour
  // table.
  ASSERT_EQ(LocalSize(bitmap.info), 40u);
  // Rows are padded to a multiple of four bytes: five pixels are 15 bytes and take 16.
  ASSERT_EQ(LocalSize(bitmap.bits), height * BitmapStride(width * 3u));
  BITMAPINFOHEADER header;
  // The header is copied so that the block can be unlocked before the checks, some of which may
  // end the function.
  std::memcpy(&header, LocalLock(bitmap.info), sizeof header);
  LocalUnlock(bitmap.info);
  EXPECT_EQ(header.biSize, 40u);
  EXPECT_EQ(header.biWidth, width);
  // A positive height means rows stored from the bottom up, so TopDownPixels has to turn them
  // round before the comparison.
  EXPECT_EQ(header.biHeight, height);
  EXPECT_EQ(header.biPlanes, 1);
  EXPECT_EQ(header.biBitCount, 24);
  EXPECT_EQ(header.biCompression, 0u);
  // The exact size of the pixel block: some hosts copy this many bytes.
  EXPECT_EQ(header.biSizeImage, height * BitmapStride(width * 3u));
  EXPECT_EQ(header.biXPelsPerMeter, 0);
  EXPECT_EQ(header.biYPelsPerMeter, 0);
  EXPECT_EQ(header.biClrUsed, 0u);
  EXPECT_EQ(header.biClrImportant, 0u);
  EXPECT_EQ(TopDownPixels(bitmap, width, height), pixels);
}

struct SizeCase {
  int kind;
  std::uint16_t width, height;
};

class GetPictureSizes : public testing::TestWithParam<SizeCase> {};

// The second argument changes its meaning between the two halves: with flag 1 it is the length in
// memory, with flag 0 the offset in the file.
TEST_P(GetPictureSizes, FromMemoryAndFromFile) {
  const SizeCase &c = GetParam();
  std::vector<std::uint8_t> pixels = CountingPixels(c.width, c.height);
  std::vector<std::uint8_t> file_bytes = BestShotFile(c.kind, c.width, c.height, pixels);
  {
    HandedBitmap bitmap;
    ASSERT_EQ(Plugin().GetPicture(AsBuffer(file_bytes), Length(file_bytes), 1, &bitmap.info,
                                  &bitmap.bits, nullptr, 0),
              0);
    ExpectBitmap(bitmap, c.width, c.height, pixels);
  }
  {
    TempFile file(file_bytes);
    HandedBitmap bitmap;
    ASSERT_EQ(Plugin().GetPicture(file.Path(), 0, 0, &bitmap.info, &bitmap.bits, nullptr, 0), 0);
    EXPECT_TRUE(FileIsReleased(file.Path()));
    ExpectBitmap(bitmap, c.width, c.height, pixels);
  }
}

// The padding of a row is width modulo 4, since 3 * width + width is a multiple of four. Widths 1,
// 2, 3 and 4 give 1, 2, 3 and 0 padding bytes, so every remainder is covered.
INSTANTIATE_TEST_SUITE_P(Pictures, GetPictureSizes,
                         testing::Values(SizeCase{1, 1, 1}, SizeCase{2, 1, 3}, SizeCase{1, 2, 2},
                                         SizeCase{2, 2, 2}, SizeCase{1, 3, 1}, SizeCase{2, 4, 2},
                                         SizeCase{1, 5, 3}, SizeCase{2, 7, 5},
                                         SizeCase{1, 33, 17}, SizeCase{2, 641, 3},
                                         SizeCase{2, 640, 480}));

TEST(GetPictureLayout, TwoByTwoRowsLandBottomUp) {
  std::vector<std::uint8_t> pixels = CountingPixels(2, 2);
  std::vector<std::uint8_t> bytes = BestShotFile(1, 2, 2, pixels);
  HandedBitmap bitmap;
  ASSERT_EQ(Plugin().GetPicture(AsBuffer(bytes), Length(bytes), 1, &bitmap.info, &bitmap.bits,
                                nullptr, 0),
            0);
  // Six pixel bytes per row take eight with padding, 16 for both rows. The top row therefore
  // starts at offset 8, and comparing six bytes leaves the padding out.
  ASSERT_EQ(LocalSize(bitmap.bits), 16u);
  const auto *bits = static_cast<const std::uint8_t *>(LocalLock(bitmap.bits));
  EXPECT_EQ(std::memcmp(bits + 8, pixels.data(), 6), 0) << "top row goes last";
  EXPECT_EQ(std::memcmp(bits, pixels.data() + 6, 6), 0) << "bottom row goes first";
  LocalUnlock(bitmap.bits);
}

TEST(GetPictureLayout, SizeImageIsThePixelBlock) {
  // The sizes are written out as numbers so that this check does not lean on BitmapStride. At 641
  // x 3 a row of 1923 bytes takes 1924, and three rows make 5772.
  struct {
    std::uint16_t width, height;
    std::uint32_t size_image;
  } cases[] = {{1, 1, 4}, {2, 2, 16}, {4, 3, 36}, {641, 3, 5772}};
  for (const auto &c : cases) {
    std::vector<std::uint8_t> bytes = BestShotFile(2, c.width, c.height,
                                                   CountingPixels(c.width, c.height));
    HandedBitmap bitmap;
    ASSERT_EQ(Plugin().GetPicture(AsBuffer(bytes), Length(bytes), 1, &bitmap.info, &bitmap.bits,
                                  nullptr, 0),
              0);
    BITMAPINFOHEADER header;
    std::memcpy(&header, LocalLock(bitmap.info), sizeof header);
    LocalUnlock(bitmap.info);
    EXPECT_EQ(header.biSizeImage, c.size_image) << c.width << " x " << c.height;
    EXPECT_EQ(LocalSize(bitmap.bits), c.size_image);
  }
}

TEST(GetPictureSource, SamePictureFromEveryKindOfSource) {
  std::vector<std::uint8_t> pixels = MakeSyntheticPicture(37, 23, PictureContent::kMixed, 5);
  std::vector<std::uint8_t> bytes = BestShotFile(2, 37, 23, pixels);

  // Some hosts pad a memory source with zeros to 2048 bytes.
  std::vector<std::uint8_t> padded = bytes;
  // The + 1 guarantees some padding even when the picture is already longer than 2048 bytes. The
  // padded length is what gets passed, so the zeros count as part of the stream and must not
  // change the picture.
  padded.resize(std::max<std::size_t>(2048, bytes.size() + 1), 0);
  HandedBitmap from_padded;
  // Flag 2 means memory just as 1 does, since its low three bits are not all zero.
  ASSERT_EQ(Plugin().GetPicture(AsBuffer(padded), Length(padded), 2, &from_padded.info,
                                &from_padded.bits, nullptr, 0),
            0);
  ExpectBitmap(from_padded, 37, 23, pixels);

  // The thousand bytes in front are no picture, so the call can succeed only by starting at the
  // offset.
  std::vector<std::uint8_t> with_prefix(1000, 'p');
  with_prefix.insert(with_prefix.end(), bytes.begin(), bytes.end());
  TempFile file(with_prefix);
  HandedBitmap from_offset;
  ASSERT_EQ(Plugin().GetPicture(file.Path(), 1000, 0, &from_offset.info, &from_offset.bits,
                                nullptr, 0),
            0);
  EXPECT_TRUE(FileIsReleased(file.Path()));
  ExpectBitmap(from_offset, 37, 23, pixels);
}

TEST(GetPictureSource, ShortStreamLeavesBottomBlack) {
  std::vector<std::uint8_t> pixels = CountingPixels(16, 16);
  std::vector<std::uint8_t> bytes = BestShotFile(2, 16, 16, pixels);
  // The 104-byte header stays whole; only the pixel stream behind it is cut, to a third of its
  // length.
  bytes.resize(104 + (bytes.size() - 104) / 3);
  HandedBitmap bitmap;
  // A stream that ends early is not an error: the result is 0 and the bitmap has its full size.
  ASSERT_EQ(Plugin().GetPicture(AsBuffer(bytes), Length(bytes), 1, &bitmap.info, &bitmap.bits,
                                nullptr, 0),
            0);
  std::vector<std::uint8_t> got = TopDownPixels(bitmap, 16, 16);
  // A row is 16 * 3 = 48 bytes. The first must be intact and the last all zero; the exact place in
  // between where the stream gives out is not checked.
  EXPECT_EQ(std::vector<std::uint8_t>(got.begin(), got.begin() + 48),
            std::vector<std::uint8_t>(pixels.begin(), pixels.begin() + 48));
  EXPECT_EQ(std::vector<std::uint8_t>(got.end() - 48, got.end()),
            std::vector<std::uint8_t>(48, 0));
}

TEST_F(ProgressTest, CalledBeforeAndAfterTheWork) {
  std::vector<std::uint8_t> bytes = BestShotFile(1, 3, 3, CountingPixels(3, 3));
  HandedBitmap bitmap;
  ASSERT_EQ(Plugin().GetPicture(AsBuffer(bytes), Length(bytes), 1, &bitmap.info, &bitmap.bits,
                                RecordProgress, 77),
            0);
  // The denominator is 1, so progress goes from 0 of 1 to 1 of 1, and the caller's 77 comes back
  // unchanged each time.
  EXPECT_EQ(progress_calls, (std::vector<ProgressCall>{{0, 1, 77}, {1, 1, 77}}));
}

TEST_F(ProgressTest, StopBeforeTheWorkAllocatesNothing) {
  std::vector<std::uint8_t> bytes = BestShotFile(1, 3, 3, CountingPixels(3, 3));
  TempFile file(bytes);
  for (bool from_file : {false, true}) {
    // The callback compares stop_at_call with the number of recorded calls, so the entry from the
    // first pass has to go before the second.
    progress_calls.clear();
    stop_at_call = 1;
    // These made-up handles are never used as blocks. They only show whether the call wrote to its
    // output parameters, which it must not do when stopped this early.
    HLOCAL info = reinterpret_cast<HLOCAL>(0x1111);
    HLOCAL bits = reinterpret_cast<HLOCAL>(0x2222);
    int result = from_file
                     ? Plugin().GetPicture(file.Path(), 0, 0, &info, &bits, RecordProgress, -5)
                     : Plugin().GetPicture(AsBuffer(bytes), Length(bytes), 1, &info, &bits,
                                           RecordProgress, -5);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(progress_calls, (std::vector<ProgressCall>{{0, 1, -5}}));
    EXPECT_EQ(info, reinterpret_cast<HLOCAL>(0x1111));
    EXPECT_EQ(bits, reinterpret_cast<HLOCAL>(0x2222));
    EXPECT_TRUE(FileIsReleased(file.Path()));
  }
}

TEST_F(ProgressTest, StopAfterTheWorkHandsOverTheCompletePicture) {
  std::vector<std::uint8_t> pixels = CountingPixels(5, 4);
  std::vector<std::uint8_t> bytes = BestShotFile(2, 5, 4, pixels);
  // A stop at the second call returns 1, yet both blocks are handed over as on success. A host
  // that looks for blocks only after a result of 0 would leak them.
  stop_at_call = 2;
  HandedBitmap bitmap;
  ASSERT_EQ(Plugin().GetPicture(AsBuffer(bytes), Length(bytes), 1, &bitmap.info, &bitmap.bits,
                                RecordProgress, 0),
            1);
  ExpectBitmap(bitmap, 5, 4, pixels);
}

struct RefusalCase {
  const char *name;
  std::vector<std::uint8_t> bytes;
  int expected;
};

// The vector is taken by value, so kGood itself stays as it is. A smaller size cuts the end off, a
// larger one adds zeros.
std::vector<std::uint8_t> Resized(std::vector<std::uint8_t> bytes, std::size_t size) {
  bytes.resize(size, 0);
  return bytes;
}

// Changes a byte in a copy. The index has to lie inside the vector, because operator[] neither
// checks it nor grows the vector.
std::vector<std::uint8_t> WithByte(std::vector<std::uint8_t> bytes, std::size_t at, int value) {
  bytes[at] = static_cast<std::uint8_t>(value);
  return bytes;
}

// A row of 65535 pixels is 196,605 bytes, 196,608 with padding, and 65535 rows make 12,884,705,280
// bytes, more than 32 bits can hold. The header itself is accepted, so the expected result is 4
// and not 2.
std::vector<std::uint8_t> Huge() {
  BestShotFields fields;
  fields.width = 65535;
  fields.height = 65535;
  return Resized(MakeBestShotHeader(fields), 200);
}

// This has to stand above kRefusals, whose rows copy it during static initialization; within one
// source file that runs in order of definition.
const std::vector<std::uint8_t> kGood = BestShotFile(1, 4, 4, CountingPixels(4, 4));

// Byte 0 belongs to the magic, byte 4 to the kind, and 12 and 14 are the low bytes of width and
// height. A zero height is refused with the header, but a zero width gets further: the pixel block
// is then 0 * 4 = 0 bytes, which cannot be locked, hence 5.
const RefusalCase kRefusals[] = {
    {"TooShort", Resized(kGood, 103), 2},
    {"BadMagic", WithByte(kGood, 0, 'b'), 2},
    {"BadKind", WithByte(kGood, 4, 3), 2},
    {"HeightZero", WithByte(kGood, 14, 0), 2},
    {"WidthZeroCannotBeLocked", WithByte(kGood, 12, 0), 5},
    {"TooLargeToAllocate", Huge(), 4},
};

class GetPictureRefusal : public testing::TestWithParam<RefusalCase> {};

TEST_P(GetPictureRefusal, FromMemoryAndFromFile) {
  const RefusalCase &c = GetParam();
  TempFile file(c.bytes);
  for (bool from_file : {false, true}) {
    HLOCAL info = reinterpret_cast<HLOCAL>(0x1111);
    HLOCAL bits = reinterpret_cast<HLOCAL>(0x2222);
    int result = from_file ? Plugin().GetPicture(file.Path(), 0, 0, &info, &bits, nullptr, 0)
                           : Plugin().GetPicture(AsBuffer(c.bytes), Length(c.bytes), 1, &info,
                                                 &bits, nullptr, 0);
    EXPECT_EQ(result, c.expected) << (from_file ? "file" : "memory");
    EXPECT_TRUE(FileIsReleased(file.Path()));
    // Result 2 comes before either output parameter is written. With 4 and 5 the work has already
    // begun, so both must be set to null.
    if (c.expected == 2) {
      EXPECT_EQ(info, reinterpret_cast<HLOCAL>(0x1111));
      EXPECT_EQ(bits, reinterpret_cast<HLOCAL>(0x2222));
    } else {
      // Freed, and not left for a host that frees whatever it is handed.
      EXPECT_EQ(info, nullptr);
      EXPECT_EQ(bits, nullptr);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Pictures, GetPictureRefusal, testing::ValuesIn(kRefusals),
                         [](const testing::TestParamInfo<RefusalCase> &info) {
                           return std::string(info.param.name);
                         });

TEST(GetPictureFile, OffsetsThatYieldNoPicture) {
  TempFile file(kGood);
  // At size - 103 just 103 bytes remain, one short of a header, which gives 2 like an offset at or
  // past the end. Negative offsets give 6 instead.
  struct {
    LONG offset;
    int expected;
  } cases[] = {
      {-1, 6}, {-104, 6}, {INT_MIN, 6},  // never reachable
      {static_cast<LONG>(kGood.size()) - 103, 2},
      {static_cast<LONG>(kGood.size()), 2},
      {static_cast<LONG>(kGood.size()) + 1, 2},  // past the end
      {INT_MAX, 2},
  };
  for (const auto &c : cases) {
    HLOCAL info = nullptr, bits = nullptr;
    EXPECT_EQ(Plugin().GetPicture(file.Path(), c.offset, 0, &info, &bits, nullptr, 0), c.expected)
        << "offset " << c.offset;
    EXPECT_EQ(info, nullptr);
    EXPECT_TRUE(FileIsReleased(file.Path()));
  }
  HLOCAL info = nullptr, bits = nullptr;
  EXPECT_EQ(Plugin().GetPicture("no such picture.dat", 0, 0, &info, &bits, nullptr, 0), 6);
}

}  // namespace
