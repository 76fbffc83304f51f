// The exports on a memory source that the host changes while the plug-in
// reads it (a file it mapped, rewritten in place): each call answers by one
// reading of the header, and the bitmap holds what was allocated for it.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "decode/picture.h"
#include "tests/support/plugin_under_test.h"
#include "tests/support/rewritten_elsewhere.h"
#include "tests/support/shot_files.h"

namespace {

struct ChangingCase {
  const char *name;
  std::size_t at;  // 8 × 4 pixels, and 264 wide or 260 high with this byte 1
  long other_width, other_height;
};

class ChangingMemoryTest : public testing::TestWithParam<ChangingCase> {};

TEST_P(ChangingMemoryTest, EachCallGivesOneHeadersPicture) {
  const ChangingCase &c = GetParam();
  RewrittenElsewhere shared(BestShotFile(2, 8, 4, CountingPixels(8, 4)), c.at, 0, 1);
  ASSERT_TRUE(shared.IsRunning());
  const char *memory = reinterpret_cast<const char *>(shared.Data());
  const auto length = static_cast<LONG>(shared.Size());
  auto side = [&](long width, long height) {
    bool written = width == 8 && height == 4;
    EXPECT_TRUE(written || (width == c.other_width && height == c.other_height))
        << width << " x " << height;
    return written ? 0 : 1;
  };
  // A fixed number of calls, more while they have not yet seen both
  // headers, so that the race surely ran.
  constexpr int kCalls = 3000;
  int seen[2] = {0, 0};
  for (int call = 0; call < 50 * kCalls && (call < kCalls || seen[0] == 0 || seen[1] == 0);
       ++call) {
    PictureInfo info;
    ASSERT_EQ(Plugin().GetPictureInfo(memory, length, 1, &info), 0);
    LocalFree(info.hInfo);
    ++seen[side(info.width, info.height)];

    HLOCAL bitmap_info = nullptr, bitmap_bits = nullptr;
    ASSERT_EQ(Plugin().GetPicture(memory, length, 1, &bitmap_info, &bitmap_bits, nullptr, 0), 0);
    BITMAPINFOHEADER header;
    std::memcpy(&header, LocalLock(bitmap_info), sizeof header);
    LocalUnlock(bitmap_info);
    ++seen[side(header.biWidth, header.biHeight)];
    EXPECT_EQ(header.biSizeImage,
              static_cast<DWORD>(header.biHeight * BitmapStride(header.biWidth * 3)));
    LocalFree(bitmap_info);
    LocalFree(bitmap_bits);
  }
  EXPECT_TRUE(seen[0] != 0 && seen[1] != 0) << "the calls saw one header only";
}

const ChangingCase kChangingCases[] = {
    {"Height", kHeightHighByte, 8, 260},
    {"Width", kWidthHighByte, 264, 4},
};

INSTANTIATE_TEST_SUITE_P(Bytes, ChangingMemoryTest, testing::ValuesIn(kChangingCases),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
