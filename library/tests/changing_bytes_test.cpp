// Bytes that change while the library reads them, as a shot mapped by a
// viewer changes when something rewrites the file in place: the calls hold
// to the buffers the caller allocated, whatever the header says by then.
#include <gtest/gtest.h>
#include <ifquill.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "library/tests/api_fixtures.h"
#include "tests/support/rewritten_elsewhere.h"

namespace {

enum class Call {
  kSized,   // ifquill_read_info, then ifquill_decode_sized at the size it gave
  kWhole,   // ifquill_decode into a buffer for the larger of both headers
  kScaled,  // ifquill_decode_scaled at a size within the larger header
};

struct RaceCase {
  const char *name;
  Call call;
  std::uint16_t width, height;  // of the shot as written
  std::size_t at;               // the byte that flips
  std::uint8_t other;           // its other value
  std::uint32_t scaled_width, scaled_height;
};

const RaceCase kRaceCases[] = {
    {"SizedHeight", Call::kSized, 8, 4, kHeightHighByte, 1, 0, 0},
    {"SizedWidth", Call::kSized, 8, 4, kWidthHighByte, 1, 0, 0},
    // Written at the larger size, a stream supplies more than the smaller
    // picture holds: a call that read two headers reports the one and
    // decodes by the other.
    {"WholeHeight", Call::kWhole, 8, 260, kHeightHighByte, 0, 0, 0},
    {"WholeWidth", Call::kWhole, 264, 4, kWidthHighByte, 0, 0, 0},
    // Narrower or lower than the size asked, boxes were 0 pixels across.
    {"ScaledWidth", Call::kScaled, 264, 4, kWidthHighByte, 0, 100, 4},
    {"ScaledHeight", Call::kScaled, 8, 260, kHeightHighByte, 0, 8, 100},
};

class ChangingBytesTest : public testing::TestWithParam<RaceCase> {};

// Each call's result is one of the two headers', complete or refused, and
// never a write past what was allocated (AddressSanitizer's to tell).
TEST_P(ChangingBytesTest, HoldToTheAllocatedRows) {
  const RaceCase &c = GetParam();
  std::vector<std::uint8_t> file = Shot(2, c.width, c.height);
  const std::uint8_t written = file[c.at];
  std::uint32_t pixel_counts[2];
  for (int k = 0; k < 2; ++k) {
    ifquill_info info;
    ASSERT_EQ(ifquill_read_info(WithByte(file, c.at, k == 0 ? written : c.other).data(),
                                file.size(), &info),
              IFQUILL_OK);
    pixel_counts[k] = info.width * info.height;
  }
  const std::uint32_t most_pixels = std::max(pixel_counts[0], pixel_counts[1]);

  RewrittenElsewhere shared(file, c.at, written, c.other);
  ASSERT_TRUE(shared.IsRunning());
  // A fixed number of calls, more while the calls have not yet seen both
  // headers, so that the race surely ran.
  constexpr int kCalls = 4000;
  bool seen[2] = {false, false};
  auto see = [&](std::uint32_t pixels) { seen[pixels == pixel_counts[0] ? 0 : 1] = true; };
  const std::uint32_t fewest_pixels = std::min(pixel_counts[0], pixel_counts[1]);
  for (int call = 0; call < 50 * kCalls && (call < kCalls || !seen[0] || !seen[1]); ++call) {
    ifquill_decoded decoded{-1, 0, 0};
    int status;
    if (c.call == Call::kSized) {
      ifquill_info info;
      if (ifquill_read_info(shared.Data(), shared.Size(), &info) != IFQUILL_OK) continue;
      see(info.width * info.height);
      std::vector<std::uint8_t> pixels(std::size_t{info.width} * info.height * 4);
      status = ifquill_decode_sized(shared.Data(), shared.Size(), IFQUILL_RGBA, info.width,
                                    info.height, pixels.data(), 0, &decoded);
      ASSERT_TRUE(status == IFQUILL_OK || status == IFQUILL_ERR_SIZE_CHANGED)
          << ifquill_status_name(status);
      if (status == IFQUILL_OK) {
        EXPECT_EQ(decoded.picture_bytes, info.width * info.height * 3);
      }
    } else if (c.call == Call::kWhole) {
      std::vector<std::uint8_t> pixels(std::size_t{most_pixels} * 4);
      status =
          ifquill_decode(shared.Data(), shared.Size(), IFQUILL_RGBA, pixels.data(), 0, &decoded);
      ASSERT_EQ(status, IFQUILL_OK) << ifquill_status_name(status);
    } else {
      std::vector<std::uint8_t> pixels(std::size_t{c.scaled_width} * c.scaled_height * 3);
      status = ifquill_decode_scaled(shared.Data(), shared.Size(), IFQUILL_RGB, c.scaled_width,
                                     c.scaled_height, pixels.data(), 0, &decoded);
      // Smaller than the size asked, the picture is refused.
      ASSERT_TRUE(status == IFQUILL_OK || status == IFQUILL_ERR_ARGUMENT)
          << ifquill_status_name(status);
    }
    if (status != IFQUILL_OK) {
      EXPECT_EQ(decoded.complete, -1) << "a refusal leaves the result alone";
      if (c.call == Call::kScaled) see(fewest_pixels);
      continue;
    }
    // One header's picture, all of whose bytes the stream may supply.
    std::uint32_t pixels = decoded.picture_bytes / 3;
    ASSERT_TRUE(pixels == pixel_counts[0] || pixels == pixel_counts[1]) << pixels;
    ASSERT_LE(decoded.supplied_bytes, decoded.picture_bytes);
    see(pixels);
  }
  EXPECT_TRUE(seen[0] && seen[1]) << "the calls saw one header only";
}

INSTANTIATE_TEST_SUITE_P(Cases, ChangingBytesTest, testing::ValuesIn(kRaceCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(DecodeSized, AtTheHeadersSizeIsTheWholeDecode) {
  std::vector<std::uint8_t> file = Shot(2, 7, 5);
  const std::size_t stride = 7 * 4 + 3;
  std::vector<std::uint8_t> whole(stride * 5 + kGuard, kUntouched), sized = whole;
  ifquill_decoded whole_result, sized_result;
  ASSERT_EQ(
      ifquill_decode(file.data(), file.size(), IFQUILL_BGRA, whole.data(), stride, &whole_result),
      IFQUILL_OK);
  ASSERT_EQ(ifquill_decode_sized(file.data(), file.size(), IFQUILL_BGRA, 7, 5, sized.data(), stride,
                                 &sized_result),
            IFQUILL_OK);
  EXPECT_EQ(sized, whole);
  EXPECT_EQ(std::memcmp(&sized_result, &whole_result, sizeof sized_result), 0);
}

TEST(DecodeSized, RefusesAnotherSizeInItsOrderWithNothingWritten) {
  std::vector<std::uint8_t> file = Shot(2, 7, 5);
  std::vector<std::uint8_t> zero_width = WithByte(file, 12, 0);
  struct {
    const char *what;
    std::vector<std::uint8_t> file;
    std::uint32_t width, height;
    std::size_t stride;
    int status;
  } cases[] = {
      {"one row more", file, 7, 6, 0, IFQUILL_ERR_SIZE_CHANGED},
      {"one row fewer", file, 7, 4, 0, IFQUILL_ERR_SIZE_CHANGED},
      {"one column fewer", file, 6, 5, 0, IFQUILL_ERR_SIZE_CHANGED},
      {"the sides swapped", file, 5, 7, 0, IFQUILL_ERR_SIZE_CHANGED},
      // The header's own refusals come first, then the size, then the rest.
      {"no best shot", WithByte(file, 0, 'X'), 6, 5, 0, IFQUILL_ERR_WRONG_MAGIC},
      {"cut in the header", Cut(file, 103), 6, 5, 0, IFQUILL_ERR_TOO_SHORT},
      {"now 0 wide", zero_width, 7, 5, 0, IFQUILL_ERR_SIZE_CHANGED},
      {"0 wide as allocated", zero_width, 0, 5, 0, IFQUILL_ERR_ZERO_WIDTH},
      {"a stride too small", file, 7, 5, 7 * 4 - 1, IFQUILL_ERR_ARGUMENT},
  };
  for (const auto &c : cases) {
    std::vector<std::uint8_t> buffer(7 * 6 * 4 + kGuard, kUntouched);
    ifquill_decoded result{-1, 0, 0};
    EXPECT_EQ(ifquill_decode_sized(c.file.data(), c.file.size(), IFQUILL_RGBA, c.width, c.height,
                                   buffer.data(), c.stride, &result),
              c.status)
        << c.what;
    EXPECT_EQ(result.complete, -1) << c.what;
    EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](std::uint8_t byte) {
      return byte == kUntouched;
    })) << c.what;
  }
  std::vector<std::uint8_t> buffer(7 * 5 * 4);
  EXPECT_EQ(
      ifquill_decode_sized(nullptr, file.size(), IFQUILL_RGBA, 7, 5, buffer.data(), 0, nullptr),
      IFQUILL_ERR_ARGUMENT);
  EXPECT_EQ(ifquill_decode_sized(file.data(), file.size(), IFQUILL_RGBA, 7, 5, nullptr, 0, nullptr),
            IFQUILL_ERR_ARGUMENT);
}

}  // namespace
