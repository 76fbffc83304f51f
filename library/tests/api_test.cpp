// The C API as a program sees it: every case through ifquill.h alone, the
// pixels against the reference decoder, and every byte outside the rows
// checked untouched.
#include <gtest/gtest.h>
#include <ifquill.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "library/tests/api_fixtures.h"
#include "plugin/win32_stand_in.h"
#include "tests/support/reference_lzss.h"

namespace {

// One decode to try and what must come of it. DecodeTest and the thread test decode every case;
// the ReadInfo refusal test uses just the file, status and name.
struct DecodeCase {
  const char *name;
  std::vector<std::uint8_t> file;
  ifquill_format format;
  std::size_t padding;  // bytes between rows, beyond the row itself
  int status;
  // 1 when the stream supplies the whole picture, 0 when it is cut or ends early. A refused case
  // never has it compared, because the test returns first.
  int complete;
};

// Builds the list afresh on each call, and each case holds its own copy of its file. Most refused
// cases change a sound short-header shot in one place: byte 0 is the magic, byte 4 the kind, bytes
// 12 and 13 the width, 14 and 15 the height. Each must fail with the status for that field alone.
std::vector<DecodeCase> DecodeCases() {
  std::vector<std::uint8_t> kind1 = Shot(1, 5, 3);
  std::vector<std::uint8_t> kind2 = Shot(2, 7, 5);
  // 301 × 97 pixels of three bytes are 87591 bytes, more than the 65536 the window holds.
  std::vector<std::uint8_t> large =
      BestShotFile(2, 301, 97, MakeSyntheticPicture(301, 97, PictureContent::kNoisyTexture, 4));
  // The cuts count from a long header of 104 bytes: 103 is one byte too few to read it, while 104
  // + 200 keeps the header whole and leaves 200 bytes of stream, so the decode succeeds with
  // complete at 0.
  return {
      {"ShortHeaderRgb", kind1, IFQUILL_RGB, 0, IFQUILL_OK, 1},
      {"ShortHeaderBgr", kind1, IFQUILL_BGR, 0, IFQUILL_OK, 1},
      {"ShortHeaderRgba", kind1, IFQUILL_RGBA, 0, IFQUILL_OK, 1},
      {"ShortHeaderBgra", kind1, IFQUILL_BGRA, 0, IFQUILL_OK, 1},
      {"LongHeaderOddWidthRgbPadded", kind2, IFQUILL_RGB, 3, IFQUILL_OK, 1},
      {"LongHeaderOddWidthBgrPadded", kind2, IFQUILL_BGR, 1, IFQUILL_OK, 1},
      {"LongHeaderOddWidthRgbaPadded", kind2, IFQUILL_RGBA, 5, IFQUILL_OK, 1},
      {"LongHeaderOddWidthBgraPadded", kind2, IFQUILL_BGRA, 8, IFQUILL_OK, 1},
      {"WideRowsRgba", Shot(2, 37, 3), IFQUILL_RGBA, 0, IFQUILL_OK, 1},
      {"WideRowsBgra", Shot(1, 37, 3), IFQUILL_BGRA, 2, IFQUILL_OK, 1},
      {"OnePixel", Shot(1, 1, 1), IFQUILL_RGBA, 0, IFQUILL_OK, 1},
      // Beyond the decoder's 64 KiB window, which hands its bytes over in
      // pieces that end inside pixels.
      {"LargerThanTheWindowRgb", large, IFQUILL_RGB, 1, IFQUILL_OK, 1},
      {"LargerThanTheWindowBgr", large, IFQUILL_BGR, 0, IFQUILL_OK, 1},
      {"LargerThanTheWindowRgba", large, IFQUILL_RGBA, 0, IFQUILL_OK, 1},
      {"LargerThanTheWindowBgra", large, IFQUILL_BGRA, 3, IFQUILL_OK, 1},
      {"LargerThanTheWindowCut", Cut(large, large.size() * 2 / 3 + 1), IFQUILL_RGBA, 0,
       IFQUILL_OK, 0},
      {"CutStream", Cut(Shot(2, 64, 16), 104 + 200), IFQUILL_RGB, 2, IFQUILL_OK, 0},
      {"CutStreamRgba", Cut(Shot(2, 64, 16), 104 + 200), IFQUILL_RGBA, 0, IFQUILL_OK, 0},
      {"EarlyEnd", EndsEarly(), IFQUILL_BGRA, 0, IFQUILL_OK, 0},
      {"TooShort", Cut(kind2, 103), IFQUILL_RGB, 0, IFQUILL_ERR_TOO_SHORT, 0},
      {"WrongMagic", WithByte(kind1, 0, 'X'), IFQUILL_RGB, 0, IFQUILL_ERR_WRONG_MAGIC, 0},
      {"UnknownKind", WithByte(kind1, 4, 3), IFQUILL_RGB, 0, IFQUILL_ERR_UNKNOWN_KIND, 0},
      {"ByteFiveNotThree", WithByte(kind1, 5, 4), IFQUILL_RGB, 0, IFQUILL_ERR_UNKNOWN_KIND, 0},
      {"ZeroHeight", WithByte(WithByte(kind1, 14, 0), 15, 0), IFQUILL_RGB, 0,
       IFQUILL_ERR_ZERO_HEIGHT, 0},
      {"ZeroWidth", WithByte(WithByte(kind1, 12, 0), 13, 0), IFQUILL_RGB, 0,
       IFQUILL_ERR_ZERO_WIDTH, 0},
      // 65535 rows of 196608 bytes: more than 32 bits count, as the plug-in
      // refuses it.
      {"TooLarge", MakeBestShotFile({1, 65535, 65535, 0, 0.0f, ""}, {}, 104), IFQUILL_RGB, 0,
       IFQUILL_ERR_TOO_LARGE, 0},
  };
}

// ExpectEightThreadsAgree reads the members status and buffer by these names; it does not compare
// result.
struct Decoded {
  int status;
  ifquill_decoded result;
  std::vector<std::uint8_t> buffer;
};

// Into a buffer of the rows, their padding and a guard, all filled with
// kUntouched first.
Decoded Decode(const DecodeCase &c) {
  // Zeroed because a refused read leaves it alone: the width is then 0 and the stride is just the
  // padding. The status is not checked here, so that a refused file still reaches ifquill_decode,
  // whose status is the one under test.
  ifquill_info info{};
  ifquill_read_info(c.file.data(), c.file.size(), &info);
  std::size_t row_bytes = std::size_t{info.width} * ifquill_bytes_per_pixel(c.format);
  std::size_t stride = row_bytes + c.padding;
  std::size_t size = 0;
  // With no size to be had, the buffer is the guard alone, and any byte a refused decode wrote
  // into it would show.
  if (ifquill_decoded_size(&info, c.format, stride, &size) != IFQUILL_OK) size = 0;
  // The -1 in complete is neither of the values a decode gives, so finding it afterwards shows
  // that the result was not written.
  Decoded decoded{-1, {-1, 0, 0}, std::vector<std::uint8_t>(size + kGuard, kUntouched)};
  decoded.status = ifquill_decode(c.file.data(), c.file.size(), c.format, decoded.buffer.data(),
                                  stride, &decoded.result);
  return decoded;
}

class DecodeTest : public testing::TestWithParam<DecodeCase> {};

// Decodes once, then takes one of two paths: a refusal must leave both result and buffer as they
// were, and a success must match the reference in pixels, padding, guard and byte counts.
TEST_P(DecodeTest, GivesTheReferencePixelsAndWritesOnlyTheRows) {
  const DecodeCase &c = GetParam();
  Decoded decoded = Decode(c);
  ASSERT_EQ(decoded.status, c.status) << ifquill_status_name(decoded.status);
  if (c.status != IFQUILL_OK) {
    EXPECT_EQ(decoded.result.complete, -1) << "a refusal leaves the result alone";
    for (std::uint8_t byte : decoded.buffer) ASSERT_EQ(byte, kUntouched);
    return;
  }
  // Decode does not hand back its info, so the header is read again. The stride worked out below
  // must be the same sum as in Decode, or the rows would be looked for in the wrong places.
  ifquill_info info;
  ASSERT_EQ(ifquill_read_info(c.file.data(), c.file.size(), &info), IFQUILL_OK);
  std::size_t pixel_bytes = ifquill_bytes_per_pixel(c.format);
  std::size_t row_bytes = info.width * pixel_bytes;
  std::size_t stride = row_bytes + c.padding;
  // The reference gives packed red, green, blue; InFormat reorders it and adds 255 as the fourth
  // byte where the format has one. For a cut stream this compares the pixels that were never
  // supplied as well.
  std::vector<std::uint8_t> expected = InFormat(ReferenceRgb(c.file), c.format);
  ExpectOnlyTheRows(decoded.buffer, expected, info.height, row_bytes, stride);
  std::uint32_t supplied = 0;
  ReferencePicture(c.file, &supplied);
  EXPECT_EQ(decoded.result.complete, c.complete);
  EXPECT_EQ(decoded.result.supplied_bytes, supplied);
  // Counted at three bytes a pixel whatever the output format. EarlyEnd asks for BGRA, yet its 4 ×
  // 2 pixels count as 24 bytes, of which the stream holds 6.
  EXPECT_EQ(decoded.result.picture_bytes, info.width * info.height * 3);
}

// The case name becomes the end of the test's name, so names must be unique and hold just letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, DecodeTest, testing::ValuesIn(DecodeCases()),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(DecodeThreads, EightAtOnceGiveTheSameResults) {
  // Eight threads of 20 rounds run each case 160 times, refusals included. Decode makes its own
  // buffer on every call, so the threads share nothing but the cases, which they only read.
  ExpectEightThreadsAgree(DecodeCases(), Decode, 20);
}

TEST(DecodeArguments, AreRefusedWithNothingWritten) {
  std::vector<std::uint8_t> file = Shot(2, 7, 5);
  // Room for the widest format, 7 × 4 × 5 bytes, with the guard after it.
  std::vector<std::uint8_t> buffer(7 * 4 * 5 + kGuard, kUntouched);
  ifquill_decoded result{-1, 0, 0};
  struct {
    const char *what;
    const void *data;
    void *pixels;
    // An int, so that values outside the enum can be listed; the call below casts it.
    int format;
    std::size_t stride;
  } cases[] = {
      {"no data", nullptr, buffer.data(), IFQUILL_RGB, 21},
      {"no pixels", file.data(), nullptr, IFQUILL_RGB, 21},
      {"an unknown format", file.data(), buffer.data(), 4, 28},
      {"a negative format", file.data(), buffer.data(), -1, 28},
      {"a stride one byte short", file.data(), buffer.data(), IFQUILL_RGB, 20},
      {"a stride one byte short of RGBA", file.data(), buffer.data(), IFQUILL_RGBA, 27},
      {"rows whose span overflows size_t", file.data(), buffer.data(), IFQUILL_RGB, SIZE_MAX / 3},
  };
  // A row of 7 pixels takes 21 bytes as RGB and 28 as RGBA, so 20 and 27 are each one short. With
  // SIZE_MAX / 3 the stride itself fits, but the four strides before the last of the 5 rows
  // already pass SIZE_MAX.
  for (const auto &c : cases) {
    EXPECT_EQ(ifquill_decode(c.data, file.size(), static_cast<ifquill_format>(c.format), c.pixels,
                             c.stride, &result),
              IFQUILL_ERR_ARGUMENT)
        << c.what;
  }
  // All the calls above share one result and one buffer, so a single look after the loop covers
  // them all. It has to come before the last decode, which succeeds and fills the buffer.
  EXPECT_EQ(result.complete, -1);
  for (std::uint8_t byte : buffer) ASSERT_EQ(byte, kUntouched);
  // A null result is allowed: the pixels alone are wanted.
  EXPECT_EQ(ifquill_decode(file.data(), file.size(), IFQUILL_RGB, buffer.data(), 0, nullptr),
            IFQUILL_OK);
}

TEST(DecodedSize, IsTheSpanOfTheRows) {
  ifquill_info info{};
  std::vector<std::uint8_t> file = Shot(1, 7, 5);
  ASSERT_EQ(ifquill_read_info(file.data(), file.size(), &info), IFQUILL_OK);
  std::size_t size = 0;
  ASSERT_EQ(ifquill_decoded_size(&info, IFQUILL_RGB, 0, &size), IFQUILL_OK);
  // A stride of 0 means packed rows.
  EXPECT_EQ(size, 7u * 3 * 5);
  ASSERT_EQ(ifquill_decoded_size(&info, IFQUILL_BGRA, 40, &size), IFQUILL_OK);
  // The last row counts without its padding: four strides of 40 and then 28 bytes of pixels, 188
  // in all, not 200.
  EXPECT_EQ(size, 40u * 4 + 28);
  // A marker that the refused calls below must leave in place.
  size = 123;
  EXPECT_EQ(ifquill_decoded_size(&info, IFQUILL_BGRA, 27, &size), IFQUILL_ERR_ARGUMENT);
  EXPECT_EQ(ifquill_decoded_size(nullptr, IFQUILL_RGB, 0, &size), IFQUILL_ERR_ARGUMENT);
  EXPECT_EQ(ifquill_decoded_size(&info, IFQUILL_RGB, 0, nullptr), IFQUILL_ERR_ARGUMENT);
  EXPECT_EQ(size, 123u);
}

// The decoder's working window is the one block it asks for.
TEST(DecodeMemory, AFailedWindowIsNoMemoryWithNothingWritten) {
  std::vector<std::uint8_t> file = Shot(1, 5, 3);
  std::vector<std::uint8_t> buffer(5 * 3 * 3, kUntouched);
  // Armed only once the shot and buffer exist, right before the call that is to meet the failure.
  stand_in::InjectFailure(stand_in::Call::kAllocateHeap, 1);
  EXPECT_EQ(ifquill_decode(file.data(), file.size(), IFQUILL_RGB, buffer.data(), 0, nullptr),
            IFQUILL_ERR_NO_MEMORY);
  // Reset before the checks, because a failed ASSERT leaves the test at once and would otherwise
  // carry the injection into later tests.
  stand_in::ResetInjection();
  for (std::uint8_t byte : buffer) ASSERT_EQ(byte, kUntouched);
  // A block that the failed call still held would be counted here.
  EXPECT_EQ(stand_in::LiveHeapBlockCount(), 0);
}

TEST(ReadInfo, GivesTheStoredFields) {
  // The score is the largest 32-bit value, which a signed or narrower field would not give back.
  // 2.5 is exact in binary, so the slow rate can be compared with plain equality.
  std::vector<std::uint8_t> file =
      MakeBestShotFile({2, 640, 480, 4294967295u, 2.5f, "Star Sign"}, {}, 104);
  ifquill_info info;
  ASSERT_EQ(ifquill_read_info(file.data(), 104, &info), IFQUILL_OK) << "104 bytes are enough";
  EXPECT_EQ(info.width, 640u);
  EXPECT_EQ(info.height, 480u);
  EXPECT_EQ(info.kind, static_cast<std::uint32_t>(IFQUILL_LONG_HEADER));
  EXPECT_EQ(info.score, 4294967295u);
  EXPECT_EQ(info.slow, 2.5f);
  EXPECT_EQ(info.spell_name_length, 9u);
  EXPECT_STREQ(reinterpret_cast<const char *>(info.spell_name), "Star Sign");

  // Eighty bytes without a zero: the whole field, and a zero after it.
  std::string full(80, 'n');
  file = MakeBestShotFile({2, 1, 1, 0, 0.0f, full}, {}, 104);
  ASSERT_EQ(ifquill_read_info(file.data(), file.size(), &info), IFQUILL_OK);
  EXPECT_EQ(info.spell_name_length, 80u);
  // Building the string from a pointer stops at the first zero, so this holds only if a zero
  // follows the eighty bytes directly.
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(info.spell_name)), full);

  // A short header has no name, whatever its bytes 24 on hold.
  file = MakeBestShotFile({1, 1, 1, 0, 0.0f, ""}, {}, 104);
  // Bytes 24 to 103 are where a long header keeps its name.
  std::memset(file.data() + 24, 'x', 80);
  ASSERT_EQ(ifquill_read_info(file.data(), file.size(), &info), IFQUILL_OK);
  EXPECT_EQ(info.spell_name_length, 0u);
  EXPECT_EQ(info.spell_name[0], 0);
}

TEST(ReadInfo, LeavesTheInfoAloneOnEveryRefusal) {
  for (const DecodeCase &c : DecodeCases()) {
    // These two have a readable header and are refused only when decoded. A height of 0 is not
    // skipped: reading the info already refuses it.
    if (c.status == IFQUILL_OK || c.status == IFQUILL_ERR_ZERO_WIDTH ||
        c.status == IFQUILL_ERR_TOO_LARGE) {
      continue;  // read, as the plug-in reads them
    }
    ifquill_info info;
    // A pattern in every byte lets memcmp notice a write to any field, even one that stores 0.
    std::memset(&info, 0x5A, sizeof info);
    ifquill_info before = info;
    EXPECT_EQ(ifquill_read_info(c.file.data(), c.file.size(), &info), c.status) << c.name;
    EXPECT_EQ(std::memcmp(&info, &before, sizeof info), 0) << c.name;
  }
  ifquill_info info;
  std::vector<std::uint8_t> file = Shot(1, 1, 1);
  EXPECT_EQ(ifquill_read_info(nullptr, 104, &info), IFQUILL_ERR_ARGUMENT);
  EXPECT_EQ(ifquill_read_info(file.data(), file.size(), nullptr), IFQUILL_ERR_ARGUMENT);
}

// The info of a 1 × 1 shot with a fixed score, which the expected texts below repeat. EXPECT is
// used because gtest's ASSERT macros need a function that returns void.
ifquill_info InfoOf(int kind, float slow, const std::string &name) {
  std::vector<std::uint8_t> file = MakeBestShotFile({kind, 1, 1, 1234567, slow, name}, {}, 104);
  ifquill_info info;
  EXPECT_EQ(ifquill_read_info(file.data(), file.size(), &info), IFQUILL_OK);
  return info;
}

// Runs any of the text functions with room for the longest text and its closing zero. The returned
// length then has to equal what was written, which would not hold for a cut text.
std::string Text(size_t (*text)(const ifquill_info *, char *, size_t), const ifquill_info &info) {
  char out[IFQUILL_TEXT_MAX + 1];
  std::size_t length = text(&info, out, sizeof out);
  EXPECT_EQ(length, std::strlen(out));
  return out;
}

TEST(Texts, ReadAsTheConverterWritesThem) {
  // 星符 in code page 932, then a name that is no text.
  ifquill_info japanese = InfoOf(2, 2.5f, "\x90\xAF\x95\x84");
  EXPECT_EQ(Text(ifquill_spell_name_utf8, japanese), "星符");
  EXPECT_EQ(Text(ifquill_info_text, japanese), "Score: 1234567\nSlow: 2.500000%\nSpellName: 星符");
  ifquill_info escaped = InfoOf(2, 0.75f, "a\\b\x01");
  // The backslash is escaped too, as its byte 5C, so a name that spells out \x01 in plain
  // characters reads differently from one holding the byte 1.
  EXPECT_EQ(Text(ifquill_spell_name_utf8, escaped), "a\\x5Cb\\x01");
  EXPECT_EQ(Text(ifquill_slow_text, escaped), "0.750000%");
  ifquill_info empty = InfoOf(2, 1.0f, "");
  EXPECT_EQ(Text(ifquill_info_text, empty), "Score: 1234567\nSlow: 1.000000%\nSpellName: ");
  ifquill_info short_header = InfoOf(1, 1.0f, "");
  EXPECT_EQ(Text(ifquill_spell_name_utf8, short_header), "");
  // A short header drops the SpellName line altogether, while a long header with an empty name
  // keeps the line with nothing after it.
  EXPECT_EQ(Text(ifquill_info_text, short_header), "Score: 1234567\nSlow: 1.000000%");
}

TEST(Texts, AreCutAsSnprintfCutsThem) {
  ifquill_info info = InfoOf(2, 2.5f, "\x90\xAF\x95\x84");
  const std::string whole = "Score: 1234567\nSlow: 2.500000%\nSpellName: 星符";
  char out[8];
  std::memset(out, 'x', sizeof out);
  // The return value is the length of the whole text, not of what fitted. A size of 5 leaves room
  // for four characters and the zero.
  EXPECT_EQ(ifquill_info_text(&info, out, 5), whole.size());
  EXPECT_STREQ(out, "Scor");
  EXPECT_EQ(out[5], 'x') << "nothing past out_size";
  // A size of 0 with no buffer asks for the length alone.
  EXPECT_EQ(ifquill_info_text(&info, nullptr, 0), whole.size());
  // One byte holds just the closing zero; the length returned is still the 6 bytes of two UTF-8
  // characters.
  EXPECT_EQ(ifquill_spell_name_utf8(&info, out, 1), std::string("星符").size());
  EXPECT_STREQ(out, "");
  EXPECT_EQ(ifquill_info_text(nullptr, out, sizeof out), 0u);
  EXPECT_STREQ(out, "");
  // The longest text there is: a slow rate of FLT_MAX and eighty escapes.
  std::vector<std::uint8_t> file =
      MakeBestShotFile({2, 1, 1, 4294967295u, 3.40282347e38f, std::string(80, '\x01')}, {}, 104);
  ifquill_info longest;
  ASSERT_EQ(ifquill_read_info(file.data(), file.size(), &longest), IFQUILL_OK);
  // Each of the eighty control bytes becomes four characters, 320 for the name alone.
  // IFQUILL_TEXT_MAX does not count the closing zero, which is why Text adds one to it.
  EXPECT_LE(ifquill_info_text(&longest, nullptr, 0), std::size_t{IFQUILL_TEXT_MAX});
}

TEST(Statuses, EachHasItsOwnNameAndSentence) {
  const int statuses[] = {IFQUILL_OK,           IFQUILL_ERR_ARGUMENT,     IFQUILL_ERR_TOO_SHORT,
                          IFQUILL_ERR_WRONG_MAGIC, IFQUILL_ERR_UNKNOWN_KIND, IFQUILL_ERR_ZERO_WIDTH,
                          IFQUILL_ERR_ZERO_HEIGHT, IFQUILL_ERR_TOO_LARGE,   IFQUILL_ERR_NO_MEMORY,
                          IFQUILL_ERR_SIZE_CHANGED};
  // Paired with statuses by position, so a new status needs its name at the same place here.
  const char *names[] = {"ok",         "argument",    "too-short", "wrong-magic", "unknown-kind",
                         "zero-width", "zero-height", "too-large", "no-memory", "size-changed"};
  // Held as std::string so that the comparison below is of the words, not of pointers.
  std::vector<std::string> sentences;
  for (std::size_t i = 0; i < std::size(statuses); ++i) {
    EXPECT_STREQ(ifquill_status_name(statuses[i]), names[i]);
    sentences.push_back(ifquill_status_string(statuses[i]));
  }
  for (std::size_t i = 0; i < sentences.size(); ++i) {
    for (std::size_t j = i + 1; j < sentences.size(); ++j) EXPECT_NE(sentences[i], sentences[j]);
  }
  EXPECT_STREQ(ifquill_status_name(99), "unknown");
  EXPECT_STREQ(ifquill_status_string(-1), "unknown status");
}

// Compares the first line of the VERSION file in the source tree, without its newline, with what
// the library reports. If the file can't be opened, the line stays empty.
TEST(Version, IsTheProjectsVersion) {
  std::ifstream file(IFQUILL_SOURCE_DIR "/VERSION");
  std::string version;
  std::getline(file, version);
  EXPECT_EQ(version, ifquill_version());
}

}  // namespace
