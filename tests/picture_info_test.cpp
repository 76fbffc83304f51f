// GetPictureInfo: the record and the text a viewer shows for a picture.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "tests/support/pictures.h"
#include "tests/support/plugin_under_test.h"
#include "tests/support/test_files.h"

namespace {

struct TextCase {
  const char *name;
  BestShotFields fields;
  std::string expected_text;
};

// 640 x 480 is the size that ExpectInfo checks against. The spell name matters for kind 2; the
// kind 1 rows of the table expect no SpellName line.
BestShotFields Fields(int kind, std::uint32_t score, float slow, std::string spell = "") {
  BestShotFields fields;
  fields.kind = kind;
  fields.width = 640;
  fields.height = 480;
  fields.score = score;
  fields.slow = slow;
  fields.spell_name = std::move(spell);
  return fields;
}

// The bytes of a picture whose header is followed by a byte that no text may
// ever contain, so reading past the spell name's field shows.
std::vector<std::uint8_t> PictureBytes(const BestShotFields &fields) {
  std::vector<std::uint8_t> bytes = MakeBestShotHeader(fields);
  bytes.resize(200, '!');
  return bytes;
}

// Eighty letters fill the name field to its last byte and leave no room for a zero, so the reader
// has to stop at the end of the field by itself.
const std::string kEightyLetters(80, 'Q');

// The score is printed as unsigned, so 4294967295 does not become -1. Slow has six decimals in
// plain notation, even for the largest float, and is rounded: 1.5e-6 gives 0.000002, not 0.000001.
// A NaN loses its sign, an infinity keeps it. Kind 2 adds the SpellName line even for an empty
// name, and its bytes go through unconverted. The rows copy kEightyLetters, so that has to be
// defined above them.
const TextCase kTextCases[] = {
    {"Short", Fields(1, 500, 2.5f), "Score: 500\r\nSlow: 2.500000%"},
    {"Long", Fields(2, 500, 2.5f, "Test"), "Score: 500\r\nSlow: 2.500000%\r\nSpellName: Test"},
    {"LargestScore", Fields(1, 4294967295u, 1.0f), "Score: 4294967295\r\nSlow: 1.000000%"},
    {"SlowZero", Fields(1, 0, 0.0f), "Score: 0\r\nSlow: 0.000000%"},
    {"SlowNegative", Fields(1, 7, -12.75f), "Score: 7\r\nSlow: -12.750000%"},
    {"SlowWidenedToDouble", Fields(1, 1, 0.1f), "Score: 1\r\nSlow: 0.100000%"},
    {"SlowRoundedToSixDigits", Fields(1, 1, 1.5e-6f), "Score: 1\r\nSlow: 0.000002%"},
    {"SlowLargest", Fields(1, 1, std::numeric_limits<float>::max()),
     "Score: 1\r\nSlow: 340282346638528859811704183484516925440.000000%"},
    {"SlowNan", Fields(1, 1, std::numeric_limits<float>::quiet_NaN()), "Score: 1\r\nSlow: nan%"},
    {"SlowNegativeNan", Fields(1, 1, -std::numeric_limits<float>::quiet_NaN()),
     "Score: 1\r\nSlow: nan%"},
    {"SlowInfinite", Fields(1, 1, std::numeric_limits<float>::infinity()),
     "Score: 1\r\nSlow: inf%"},
    {"SlowNegativeInfinite", Fields(1, 1, -std::numeric_limits<float>::infinity()),
     "Score: 1\r\nSlow: -inf%"},
    {"EmptySpellName", Fields(2, 3, 4.0f, ""), "Score: 3\r\nSlow: 4.000000%\r\nSpellName: "},
    {"SpellNameFillsField", Fields(2, 3, 4.0f, kEightyLetters),
     "Score: 3\r\nSlow: 4.000000%\r\nSpellName: " + kEightyLetters},
    {"SpellNameBytesAsStored", Fields(2, 3, 4.0f, "Sign \x8e\xa9\xff"),
     "Score: 3\r\nSlow: 4.000000%\r\nSpellName: Sign \x8e\xa9\xff"},
};

class InfoTextTest : public testing::TestWithParam<TextCase> {
 protected:
  // Call this once, after a successful GetPictureInfo: the text block belongs to the caller, and
  // this helper frees it at the end. A failed ASSERT leaves only the helper, not the test.
  void ExpectInfo(const PictureInfo &info) {
    const TextCase &c = GetParam();
    // EXPECT_EQ binds references to its arguments, which a packed field does not allow, so the
    // braces make a temporary copy. They also refuse to compile if the field is wider than the
    // type named.
    EXPECT_EQ(std::int32_t{info.left}, 0);
    EXPECT_EQ(std::int32_t{info.top}, 0);
    EXPECT_EQ(std::int32_t{info.width}, 640);
    EXPECT_EQ(std::int32_t{info.height}, 480);
    EXPECT_EQ(int{info.x_density}, 0);
    EXPECT_EQ(int{info.y_density}, 0);
    EXPECT_EQ(int{info.colorDepth}, 24);
    HLOCAL block = info.hInfo;  // a packed field: copied, never referenced
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(LocalSize(block), c.expected_text.size() + 1);
    // A fixed block: its handle is its address.
    const char *text = static_cast<const char *>(block);
    // One byte more than the text is compared, so that a missing terminating zero shows.
    EXPECT_EQ(std::string(text, c.expected_text.size() + 1),
              std::string(c.expected_text.c_str(), c.expected_text.size() + 1));
    LocalFree(block);
  }
};

TEST_P(InfoTextTest, FromMemory) {
  std::vector<std::uint8_t> bytes = PictureBytes(GetParam().fields);
  PictureInfo info;
  // With flag 1 the first argument is the address of the picture and the second is its length.
  ASSERT_EQ(Plugin().GetPictureInfo(reinterpret_cast<const char *>(bytes.data()),
                                    static_cast<LONG>(bytes.size()), 1, &info),
            0);
  ExpectInfo(info);
}

TEST_P(InfoTextTest, FromFileAtOffset) {
  // The 37 bytes in front are no valid header, so a read from the start of the file instead of the
  // offset would be refused.
  std::vector<std::uint8_t> bytes(37, 'x');
  std::vector<std::uint8_t> picture = PictureBytes(GetParam().fields);
  bytes.insert(bytes.end(), picture.begin(), picture.end());
  TempFile file(bytes);
  PictureInfo info;
  // With flag 0 the first argument is a path and the second is the offset at which the picture
  // starts.
  ASSERT_EQ(Plugin().GetPictureInfo(file.Path(), 37, 0, &info), 0);
  // The file is already closed when ExpectInfo reads the text, so the text has to live in a block
  // of its own.
  EXPECT_TRUE(FileIsReleased(file.Path()));
  ExpectInfo(info);
}

INSTANTIATE_TEST_SUITE_P(Texts, InfoTextTest, testing::ValuesIn(kTextCases),
                         [](const testing::TestParamInfo<TextCase> &info) {
                           return std::string(info.param.name);
                         });

// 26 packed bytes for 32-bit hosts; for 64-bit ones two bytes of zeros after
// colorDepth put the text handle at 24, 32 bytes in all.
TEST(PictureInfoRecord, HasTheInterfaceLayout) {
  std::vector<std::uint8_t> bytes = PictureBytes(Fields(1, 500, 2.5f));
  // Two different nonzero bytes show both where the field lies and its byte order.
  bytes[12] = 0x34;  // width 0x1234
  bytes[13] = 0x12;
  constexpr std::size_t kRecordSize = kWideInterface ? 32 : 26;
  constexpr std::size_t kTextAt = kWideInterface ? 24 : 22;
  ASSERT_EQ(sizeof(PictureInfo), kRecordSize);
  // Four spare bytes behind the record catch a write past its end.
  unsigned char record[kRecordSize + 4];
  std::memset(record, 0xEE, sizeof record);
  ASSERT_EQ(Plugin().GetPictureInfo(reinterpret_cast<const char *>(bytes.data()), 104, 1,
                                    reinterpret_cast<PictureInfo *>(record)),
            0);
  // Width is at offset 8, height at 12 (0x01E0 is 480) and the colour depth, 24, at 20. Only
  // kTextAt bytes are compared, so the two zeros at 22 count just for the wide layout, where they
  // are padding.
  const unsigned char expected[24] = {0, 0, 0, 0, 0, 0, 0, 0, 0x34, 0x12, 0, 0, 0xE0, 1, 0, 0,
                                      0, 0, 0, 0, 24, 0, 0, 0};
  EXPECT_EQ(std::memcmp(record, expected, kTextAt), 0);
  HLOCAL text;
  // The handle is copied byte by byte because offset 22 is not aligned for a pointer.
  std::memcpy(&text, record + kTextAt, sizeof text);
  EXPECT_EQ(LocalSize(text), 28u);
  for (std::size_t i = kRecordSize; i < sizeof record; ++i) {
    EXPECT_EQ(record[i], 0xEE) << "wrote past the record";
  }
  LocalFree(text);
}

// The same bytes are offered with different stated lengths and flags. The flag 0xFFFFFFF8 | 4 is
// 0xFFFFFFFC, whose low three bits are 4; that is not zero, so the source is memory.
TEST(GetPictureInfoSource, NeedsTheWhole104Bytes) {
  std::vector<std::uint8_t> bytes = PictureBytes(Fields(2, 1, 1.0f, "x"));
  PictureInfo info;
  // The array really holds 200 bytes, so this tests the stated length.
  EXPECT_EQ(Plugin().GetPictureInfo(reinterpret_cast<const char *>(bytes.data()), 103, 1, &info),
            2);
  ASSERT_EQ(Plugin().GetPictureInfo(reinterpret_cast<const char *>(bytes.data()), 104, 1, &info),
            0);
  // Each success hands over a new text block, which must be freed before the next call overwrites
  // hInfo.
  LocalFree(info.hInfo);
  // Only the low three bits of the flag tell a memory source.
  ASSERT_EQ(Plugin().GetPictureInfo(reinterpret_cast<const char *>(bytes.data()), 104,
                                    0xFFFFFFF8u | 4u, &info),
            0);
  LocalFree(info.hInfo);
  EXPECT_EQ(Plugin().GetPictureInfo(reinterpret_cast<const char *>(bytes.data()), -1, 1, &info),
            0) << "a length of -1 is a very large unsigned length";
  LocalFree(info.hInfo);

  // A long header with an empty pixel stream is still a picture here.
  bytes.resize(104);
  TempFile exact(bytes);
  ASSERT_EQ(Plugin().GetPictureInfo(exact.Path(), 0, 0, &info), 0);
  LocalFree(info.hInfo);
  // One byte less is refused, and the file has to be closed on that way out too.
  bytes.resize(103);
  TempFile short_file(bytes);
  EXPECT_EQ(Plugin().GetPictureInfo(short_file.Path(), 0, 0, &info), 2);
  EXPECT_TRUE(FileIsReleased(short_file.Path()));
}

TEST(GetPictureInfoSource, FileErrors) {
  std::vector<std::uint8_t> bytes = PictureBytes(Fields(1, 1, 1.0f));
  TempFile file(bytes);
  PictureInfo info;
  // A negative offset gives 6, as a missing file does. An offset past the end of this 200-byte
  // file gives 2 instead: the file opens, but there is no header to read there.
  for (LONG offset : {-1, -104, INT_MIN}) {
    EXPECT_EQ(Plugin().GetPictureInfo(file.Path(), offset, 0, &info), 6) << offset;
    EXPECT_TRUE(FileIsReleased(file.Path()));
  }
  EXPECT_EQ(Plugin().GetPictureInfo(file.Path(), 100000, 0, &info), 2) << "past the end";
  EXPECT_EQ(Plugin().GetPictureInfo("no such picture.dat", 0, 0, &info), 6);
  EXPECT_TRUE(FileIsReleased(file.Path()));
}

TEST(GetPictureInfoSource, RefusedHeaderLeavesRecordUntouched) {
  std::vector<std::uint8_t> bytes = PictureBytes(Fields(1, 1, 1.0f));
  // The kind in byte 4 is left as it was, so the header check has to look at byte 5 as well.
  bytes[5] = 4;
  TempFile file(bytes);
  unsigned char record[sizeof(PictureInfo)];
  std::memset(record, 0xEE, sizeof record);
  auto *info = reinterpret_cast<PictureInfo *>(record);
  EXPECT_EQ(Plugin().GetPictureInfo(reinterpret_cast<const char *>(bytes.data()), 200, 1, info),
            2);
  EXPECT_EQ(Plugin().GetPictureInfo(file.Path(), 0, 0, info), 2);
  EXPECT_TRUE(FileIsReleased(file.Path()));
  // Untouched includes hInfo, so a refused call leaves the caller nothing to free.
  for (unsigned char byte : record) EXPECT_EQ(byte, 0xEE);
}

}  // namespace
