// The W entry points of the 64-bit module: UTF-16 information strings, and
// file sources whose names no ANSI code page holds.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/pictures.h"
#include "tests/support/plugin_under_test.h"
#include "tests/support/test_files.h"

namespace {

// Japanese and an emoji: outside every ANSI code page.
const std::u16string kUnicodeName = u"-\u30d9\u30b9\u30c8\u30b7\u30e7\u30c3\u30c8\U0001F338";

LPCWSTR Wide(const char16_t *text) { return reinterpret_cast<LPCWSTR>(text); }

// One call and its outcome. The result counts UTF-16 units without the terminator, so a buffer of
// 10 units yields 9 characters and the result 9. A length of 1 leaves room for the terminator
// alone and gives 0.
struct WideInformationCase {
  int number;
  int buffer_length;
  const char16_t *expected;  // nullptr: buffer untouched
  int expected_result;
};

class GetPluginInfoWTest : public testing::TestWithParam<WideInformationCase> {};

TEST_P(GetPluginInfoWTest, CopiesBoundedStringInUtf16Units) {
  const WideInformationCase &c = GetParam();
  WCHAR buffer[300];
  // The filler makes a stray write visible, both when the call must leave the buffer alone and
  // just past a copied string.
  for (WCHAR &unit : buffer) unit = u'#';
  EXPECT_EQ(Plugin().GetPluginInfoW(c.number, buffer, c.buffer_length), c.expected_result);
  if (c.expected == nullptr) {
    for (WCHAR unit : buffer) ASSERT_EQ(unit, u'#');
  } else {
    std::u16string expected(c.expected);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t *>(buffer)), expected);
    // The terminator stands at index expected.size(), so the next unit is the first that must
    // still be filler. For the buffer of 10 units that is buffer[10], the first one outside the
    // length given.
    EXPECT_EQ(buffer[expected.size() + 1], u'#') << "wrote past the string";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Strings, GetPluginInfoWTest,
    testing::Values(
        WideInformationCase{0, 256, u"00IN", 4},
        WideInformationCase{1, 256, u"\"Mirrowind\" BestShotImage import plug-in ver0.04", 48},
        WideInformationCase{2, 256, u"*.dat", 5},
        WideInformationCase{3, 256, u"\"Mirrowind\" BestShotImage(*.dat)", 32},
        WideInformationCase{1, 10, u"\"Mirrowin", 9},
        WideInformationCase{0, 1, u"", 0},
        WideInformationCase{0, 0, nullptr, 0},
        WideInformationCase{4, 256, nullptr, 0},
        WideInformationCase{-1, 256, nullptr, 0}));

TEST(WideEntryPoints, PictureFromAFileWithAUnicodeName) {
  std::vector<std::uint8_t> pixels = MakeSyntheticPicture(21, 9, PictureContent::kMixed, 3);
  std::vector<std::uint8_t> picture = BestShotFile(2, 21, 9, pixels);
  // With 0 as the third argument the second is an offset into the file, so the picture starts
  // behind 41 bytes of filler. A reader that ignored the offset would find 'p' where the header
  // should be.
  std::vector<std::uint8_t> bytes(41, 'p');
  bytes.insert(bytes.end(), picture.begin(), picture.end());
  TempFile file(bytes, kUnicodeName, 0);

  PictureInfo info;
  ASSERT_EQ(Plugin().GetPictureInfoW(file.WidePath(), 41, 0, &info), 0);
  EXPECT_EQ(std::int32_t{info.width}, 21);
  EXPECT_EQ(std::int32_t{info.height}, 9);
  HLOCAL text = info.hInfo;
  EXPECT_STREQ(static_cast<const char *>(text),
               "Score: 123456\r\nSlow: 1.250000%\r\nSpellName: Fixture Sign");
  LocalFree(text);
  // Asked after each call separately, so that a handle left open is traced to the call that left
  // it.
  EXPECT_TRUE(FileIsReleased(file));

  HandedBitmap bitmap;
  ASSERT_EQ(Plugin().GetPictureW(file.WidePath(), 41, 0, &bitmap.info, &bitmap.bits, nullptr, 0),
            0);
  EXPECT_TRUE(FileIsReleased(file));
  EXPECT_EQ(TopDownPixels(bitmap, 21, 9), pixels);
}

TEST(WideEntryPoints, MemorySourceIgnoresTheName) {
  std::vector<std::uint8_t> pixels = CountingPixels(5, 3);
  std::vector<std::uint8_t> bytes = BestShotFile(1, 5, 3, pixels);
  const char *memory = reinterpret_cast<const char *>(bytes.data());
  // With 1 as the third argument the name parameter carries the address of the picture itself. The
  // length beside it counts bytes, not UTF-16 units, although the pointer type suggests otherwise.
  LPCWSTR as_name = reinterpret_cast<LPCWSTR>(bytes.data());
  EXPECT_EQ(
      Plugin().IsSupportedW(Wide(u"\U0001F338.dat"), reinterpret_cast<SupportedSource>(memory)), 1);
  EXPECT_EQ(Plugin().IsSupportedW(nullptr, reinterpret_cast<SupportedSource>(memory)), 1);
  PictureInfo info;
  ASSERT_EQ(Plugin().GetPictureInfoW(as_name, static_cast<SourceLength>(bytes.size()), 1, &info),
            0);
  LocalFree(info.hInfo);
  HandedBitmap bitmap;
  ASSERT_EQ(Plugin().GetPictureW(as_name, static_cast<SourceLength>(bytes.size()), 1, &bitmap.info,
                                 &bitmap.bits, nullptr, 0),
            0);
  EXPECT_EQ(TopDownPixels(bitmap, 5, 3), pixels);
}

TEST(WideEntryPoints, HandleFromAUnicodeNameAndRefusals) {
  std::vector<std::uint8_t> bytes = BestShotFile(2, 4, 4, CountingPixels(4, 4));
  TempFile file(bytes, kUnicodeName, 0);
  HANDLE handle = CreateFileW(file.WidePath(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE);
  // The second argument is a file handle here, where the memory test passes a pointer to the
  // bytes. The test closes the handle itself; otherwise FileIsReleased below would report our own
  // handle.
  EXPECT_EQ(Plugin().IsSupportedW(file.WidePath(), reinterpret_cast<SupportedSource>(handle)), 2);
  CloseHandle(handle);

  PictureInfo info;
  HLOCAL bits = nullptr, header = nullptr;
  EXPECT_EQ(Plugin().GetPictureInfoW(file.WidePath(), -1, 0, &info), 6);
  EXPECT_EQ(Plugin().GetPictureW(file.WidePath(), -1, 0, &header, &bits, nullptr, 0), 6);
  // The offset lies far beyond the end of this 4 x 4 picture's file. That gives 2, while a
  // negative offset or a file that does not exist gives 6.
  EXPECT_EQ(Plugin().GetPictureW(file.WidePath(), 100000, 0, &header, &bits, nullptr, 0), 2);
  EXPECT_EQ(Plugin().GetPictureInfoW(Wide(u"\U0001F338 no such picture.dat"), 0, 0, &info), 6);
  EXPECT_EQ(Plugin().GetPictureW(Wide(u"\U0001F338 no such picture.dat"), 0, 0, &header, &bits,
                                 nullptr, 0),
            6);
  EXPECT_TRUE(FileIsReleased(file));
  EXPECT_EQ(Plugin().GetPreviewW(file.WidePath(), 0, 0, &header, &bits, nullptr, 0), -1);
  // This speaks for the refused GetPictureW calls as well: they were given the same variable, and
  // nothing here resets it.
  EXPECT_EQ(header, nullptr);
}

}  // namespace
