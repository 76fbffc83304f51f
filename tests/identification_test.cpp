// What a host learns before it opens a picture: the information strings,
// whether a file is ours, and that there is no preview.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/pictures.h"
#include "tests/support/plugin_under_test.h"
#include "tests/support/test_files.h"

namespace {

// buffer_length is what the export is told. The real buffer has 300 bytes in every case, so a
// write past the stated length lands in memory the test can inspect.
struct InformationCase {
  int number;
  int buffer_length;
  const char *expected;  // nullptr: buffer untouched
  int expected_result;
};

class GetPluginInfoTest : public testing::TestWithParam<InformationCase> {};

TEST_P(GetPluginInfoTest, CopiesBoundedString) {
  const InformationCase &c = GetParam();
  char buffer[300];
  std::memset(buffer, '#', sizeof buffer);
  EXPECT_EQ(Plugin().GetPluginInfo(c.number, buffer, c.buffer_length), c.expected_result);
  if (c.expected == nullptr) {
    for (char byte : buffer) ASSERT_EQ(byte, '#');
  } else {
    EXPECT_STREQ(buffer, c.expected);
    // The byte after the terminating zero must still be the filler. For the case of length 10,
    // nine characters and the zero fill indexes 0 to 9, and index 10 is checked.
    EXPECT_EQ(buffer[std::strlen(c.expected) + 1], '#') << "wrote past the string";
  }
}

// The result counts the characters copied without the terminating zero: 9 for a length of 10, and
// 0 for a length of 1, where only the zero fits. A length of 0 or less, or a number outside 0 to
// 3, leaves the buffer alone. 1 << 30 times four wraps to 0 in 32 bits, so a range check made
// after such scaling would take it for number 0.
INSTANTIATE_TEST_SUITE_P(
    Strings, GetPluginInfoTest,
    testing::Values(
        InformationCase{0, 256, "00IN", 4},
        InformationCase{1, 256, "\"Mirrowind\" BestShotImage import plug-in ver0.04", 48},
        InformationCase{2, 256, "*.dat", 5},
        InformationCase{3, 256, "\"Mirrowind\" BestShotImage(*.dat)", 32},
        InformationCase{1, 10, "\"Mirrowin", 9},
        InformationCase{0, 4, "00I", 3},
        InformationCase{0, 1, "", 0},
        InformationCase{0, 0, nullptr, 0},
        InformationCase{0, -5, nullptr, 0},
        InformationCase{4, 256, nullptr, 0},
        InformationCase{-1, 256, nullptr, 0},
        InformationCase{1 << 30, 256, nullptr, 0}));

struct HeaderCase {
  const char *name;
  std::vector<std::uint8_t> bytes;  // the first 16 bytes; the rest are zero
  int expected_kind;
};

// Builds the 16 bytes that decide whether a file is ours. Width and height are stored low byte
// first: 640 is 0x0280 and becomes 0x80, 0x02. Only four bytes of magic are copied, without the
// terminating zero of the literal.
std::vector<std::uint8_t> Header(const char magic[4], int kind, int fixed, int width,
                                 int height) {
  std::vector<std::uint8_t> bytes(16, 0);
  std::memcpy(bytes.data(), magic, 4);
  bytes[4] = static_cast<std::uint8_t>(kind);
  bytes[5] = static_cast<std::uint8_t>(fixed);
  bytes[12] = static_cast<std::uint8_t>(width);
  bytes[13] = static_cast<std::uint8_t>(width >> 8);
  bytes[14] = static_cast<std::uint8_t>(height);
  bytes[15] = static_cast<std::uint8_t>(height >> 8);
  return bytes;
}

std::vector<std::uint8_t> WithNoise(std::vector<std::uint8_t> bytes) {
  for (int i = 6; i < 12; ++i) bytes[i] = 0xEE;  // never interpreted
  return bytes;
}

// An expected kind of 0 means refused. The rules are the exact magic, kind 1 or 2, a fixed byte of
// 3 and a height other than 0; a width of 0 is accepted at this stage. HeightHighByteOnly has 256,
// stored as 0x00, 0x01, which a check of the low byte alone would take for zero.
const HeaderCase kHeaderCases[] = {
    {"ShortKind", Header("BSTS", 1, 3, 640, 1), 1},
    {"LongKind", Header("BSTS", 2, 3, 640, 1), 2},
    {"ShortFixedTwo", Header("BSTS", 1, 2, 640, 480), 0},
    {"ShortFixedFour", Header("BSTS", 1, 4, 640, 480), 0},
    {"LongFixedTwo", Header("BSTS", 2, 2, 640, 480), 0},
    {"LongFixedFour", Header("BSTS", 2, 4, 640, 480), 0},
    {"KindZero", Header("BSTS", 0, 3, 640, 480), 0},
    {"KindThree", Header("BSTS", 3, 3, 640, 480), 0},
    {"KindMax", Header("BSTS", 255, 3, 640, 480), 0},
    {"KindThreeFixedTwo", Header("BSTS", 3, 2, 640, 480), 0},
    {"HeightZero", Header("BSTS", 1, 3, 640, 0), 0},
    {"HeightZeroLong", Header("BSTS", 2, 3, 640, 0), 0},
    {"HeightMax", Header("BSTS", 1, 3, 640, 65535), 1},
    {"HeightHighByteOnly", Header("BSTS", 2, 3, 640, 256), 2},
    {"WidthZero", Header("BSTS", 1, 3, 0, 480), 1},
    {"MagicOneLetter", Header("BSTT", 1, 3, 640, 480), 0},
    {"MagicLowerCase", Header("bsts", 1, 3, 640, 480), 0},
    {"MagicOneLowerCase", Header("BsTS", 1, 3, 640, 480), 0},
    {"MagicReordered", Header("STSB", 1, 3, 640, 480), 0},
    {"MagicSwapped", Header("BTSS", 2, 3, 640, 480), 0},
    {"UninterpretedBytes", WithNoise(Header("BSTS", 2, 3, 640, 480)), 2},
};

class IsSupportedTest : public testing::TestWithParam<HeaderCase> {};

// The second argument of IsSupported is either an address or a file handle. This test passes the
// address of a block in memory, the next one runs the same cases through a handle, and both must
// agree.
TEST_P(IsSupportedTest, ChecksHeaderAtAddress) {
  std::vector<std::uint8_t> block = GetParam().bytes;
  block.resize(2048, 0xAB);  // what follows the 16 bytes has no influence
  EXPECT_EQ(Plugin().IsSupported("shot.dat", reinterpret_cast<DWORD_PTR>(block.data())),
            GetParam().expected_kind);
}

TEST_P(IsSupportedTest, ChecksHeaderReadFromHostHandle) {
  std::vector<std::uint8_t> bytes = GetParam().bytes;
  // A handle has to yield 104 bytes, so the header is padded to exactly that; with fewer, every
  // case would be refused for its length.
  bytes.resize(104, 0);
  TempFile file(bytes);
  HANDLE handle = CreateFileA(file.Path(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE);
  EXPECT_EQ(Plugin().IsSupported(file.Path(), reinterpret_cast<DWORD_PTR>(handle)),
            GetParam().expected_kind);
  CloseHandle(handle);
}

// The case name becomes part of the test name, where GoogleTest permits no spaces or punctuation,
// so the names in the table are single words.
INSTANTIATE_TEST_SUITE_P(Headers, IsSupportedTest, testing::ValuesIn(kHeaderCases),
                         [](const testing::TestParamInfo<HeaderCase> &info) {
                           return std::string(info.param.name);
                         });

// The filler before the header is not a valid magic, so a read from the start of the file would be
// refused. The 300 bytes from the offset on leave room for two reads of 104.
std::vector<std::uint8_t> FileWithHeaderAt(std::size_t offset, int kind) {
  std::vector<std::uint8_t> bytes(offset, 'x');
  std::vector<std::uint8_t> header = Header("BSTS", kind, 3, 2, 2);
  bytes.insert(bytes.end(), header.begin(), header.end());
  bytes.resize(offset + 300, 0);
  return bytes;
}

TEST(IsSupportedHandle, ReadsFromCurrentPositionAndLeavesHandle104BytesOn) {
  TempFile file(FileWithHeaderAt(50, 1));
  HANDLE handle = CreateFileA(file.Path(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE);
  // Moves the host's handle to the header, so a result of 1 below proves that reading began at the
  // current position.
  ASSERT_EQ(SetFilePointer(handle, 50, nullptr, FILE_BEGIN), 50u);
  EXPECT_EQ(Plugin().IsSupported(nullptr, reinterpret_cast<DWORD_PTR>(handle)), 1);
  // Not repositioned, not closed: the handle is the host's.
  EXPECT_EQ(SetFilePointer(handle, 0, nullptr, FILE_CURRENT), 154u);
  // The second call reads on from 154, where there are only zeros. It is refused for its content,
  // since 196 bytes are still left to read.
  EXPECT_EQ(Plugin().IsSupported(nullptr, reinterpret_cast<DWORD_PTR>(handle)), 0);
  CloseHandle(handle);
}

TEST(IsSupportedHandle, RefusesFewerThan104Bytes) {
  // 16 bytes hold every field that is checked and are refused all the same; 103 is one byte short
  // of enough.
  for (std::size_t size : {0u, 15u, 16u, 103u}) {
    std::vector<std::uint8_t> bytes = Header("BSTS", 1, 3, 2, 2);
    bytes.resize(size, 0);
    TempFile file(bytes);
    HANDLE handle = CreateFileA(file.Path(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    EXPECT_EQ(Plugin().IsSupported(nullptr, reinterpret_cast<DWORD_PTR>(handle)), 0)
        << size << " bytes";
    CloseHandle(handle);
  }
}

TEST(GetPreview, IsNotImplemented) {
  // Made-up handles that are never used as such: finding them unchanged at the end proves that
  // nothing was stored through the pointers.
  HLOCAL info = reinterpret_cast<HLOCAL>(0x1234);
  HLOCAL bits = reinterpret_cast<HLOCAL>(0x5678);
  // A picture that is otherwise valid, so the -1 cannot be put down to bad input. The second call
  // passes null for every pointer, which must give the same answer.
  std::vector<std::uint8_t> file = BestShotFile(1, 2, 2, CountingPixels(2, 2));
  EXPECT_EQ(Plugin().GetPreview(reinterpret_cast<const char *>(file.data()),
                                static_cast<LONG>(file.size()), 1, &info, &bits, nullptr, 0),
            -1);
  EXPECT_EQ(Plugin().GetPreview(nullptr, 0, 0, nullptr, nullptr, nullptr, 0), -1);
  EXPECT_EQ(info, reinterpret_cast<HLOCAL>(0x1234));
  EXPECT_EQ(bits, reinterpret_cast<HLOCAL>(0x5678));
}

}  // namespace
