// The pixel-stream decoder: its stop rules byte by byte, and round trips
// through our own encoder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "decode/lzss.h"
#include "tests/support/pictures.h"
#include "tools/lzss_encoder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The buffer must come back with exactly output_length bytes however few the stream supplied, so
// later comparisons cover the zero tail too. The bytes are copied out because output ends with
// this function.
Bytes Decode(const Bytes &stream, std::uint32_t output_length) {
  ByteBuffer output;
  DecodeLzss(stream.data(), static_cast<std::uint32_t>(stream.size()), output, output_length);
  EXPECT_EQ(output.Size(), output_length);
  return Bytes(output.Data(), output.Data() + output.Size());
}

// The expected output: the bytes produced, then zeros up to the length.
Bytes Produced(Bytes bytes, std::size_t output_length) {
  bytes.resize(output_length, 0);
  return bytes;
}

// The produced field lists just the bytes the tokens yield; Produced() adds the zeros up to
// output_length. A row that yields fewer than its length therefore checks the zero fill as well.
struct StreamCase {
  const char *name;
  Bytes stream;
  Bytes produced;
  std::uint32_t output_length = 32;
};

// Writes the literals, then one reference. The default position 0 is the end marker, so Tokens({1,
// 2, 3}) ends its stream explicitly, while reference = false lets it simply run out of data. A
// copy is length_field + 3 bytes long: 0 gives 3 and 15 gives 18.
Bytes Tokens(std::initializer_list<std::uint8_t> literals, std::uint32_t position = 0,
             std::uint32_t length_field = 0, bool reference = true) {
  LzssStreamWriter writer;
  for (std::uint8_t literal : literals) writer.Literal(literal);
  if (reference) writer.Reference(position, length_field);
  return writer.Finish();
}

Bytes Repeat(std::uint8_t byte, std::size_t count) { return Bytes(count, byte); }

Bytes Concat(Bytes a, const Bytes &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Each token is nine bits, a flag and a byte, so the last byte has no spare bits and the decoder
// must stop at the end of the data without any padding to look at.
Bytes EightLiterals() {
  LzssStreamWriter writer;
  for (int i = 1; i <= 8; ++i) writer.Literal(static_cast<std::uint8_t>(i));
  return writer.Finish();  // 72 bits: exactly nine bytes
}

// A literal is a 1 bit and eight data bits; a reference is a 0 bit, 13 bits of ring position and
// four of length, high bits first. The first row puts 0x11, 0x22, 0x33 at positions 1 to 3, then
// reads position 3 and length field 15: 18 bytes, each copied from the one just written. Without
// the last byte, the position loses its final 1 and becomes 2, the length field becomes 0, and the
// copy yields 0x22, 0x33, 0x22.
const StreamCase kStreams[] = {
    {"ThreeLiteralsThenLongCopy", {0x88, 0xC8, 0xA6, 0x60, 0x01, 0xF8},
     Concat({0x11, 0x22, 0x33}, Repeat(0x33, 18))},
    {"CutReferenceReadsMissingBitsAsZero", {0x88, 0xC8, 0xA6, 0x60, 0x01},
     {0x11, 0x22, 0x33, 0x22, 0x33, 0x22}},
    {"LiteralWithMissingBits", {0x88}, {0x10}},
    {"LiteralOfOnes", {0xFF}, {0xFE}},
    {"ReferenceFlagInOnlyByteIsDropped", {0x7F}, {}},
    {"EmptyStream", {}, {}},
    {"CopyRepeatsPattern", Tokens({'A', 'B', 'C'}, 1, 2), {'A', 'B', 'C', 'A', 'B', 'C', 'A', 'B'}},
    {"ShortestCopy", Tokens({'A', 'B', 'C'}, 1, 0), {'A', 'B', 'C', 'A', 'B', 'C'}},
    {"UnwrittenPositionsReadZero", Tokens({'x'}, 3, 0), {'x', 0, 0, 0}},
    {"CopyOverItsOwnOutput", Tokens({'x'}, 1, 15), Repeat('x', 19)},
    {"EndMarkerFirst", Concat(Tokens({}, 0, 0), {0xFF, 0xFF}), {}},
    {"EndMarkerStopsEarly", Concat(Tokens({'a', 'b'}, 0, 0), {0xFF, 0xFF, 0xFF}), {'a', 'b'}},
    {"LiteralsEndingOnByteBoundary", EightLiterals(), {1, 2, 3, 4, 5, 6, 7, 8}},
    {"OutputFullStopsMidCopy", {0x88, 0xC8, 0xA6, 0x60, 0x01, 0xF8},
     {0x11, 0x22, 0x33, 0x33, 0x33}, 5},
    {"OutputFullStopsBeforeNextToken", Tokens({'a', 'b', 'c'}, 1, 0), {'a', 'b'}, 2},
    {"NothingAtLengthZero", {0x88, 0xC8}, {}, 0},
};

class DecodeLzssStreams : public testing::TestWithParam<StreamCase> {};

TEST_P(DecodeLzssStreams, ProduceExactly) {
  const StreamCase &c = GetParam();
  EXPECT_EQ(Decode(c.stream, c.output_length), Produced(c.produced, c.output_length));
}

// The row's name becomes part of the test name, so it has to be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Examples, DecodeLzssStreams, testing::ValuesIn(kStreams),
                         [](const testing::TestParamInfo<StreamCase> &info) {
                           return std::string(info.param.name);
                         });

TEST(DecodeLzss, PositionsWrapAroundTheRing) {
  // 8190 literals fill ring positions 1 to 8190; a copy from 8191 then reads
  // 8191 (never written), 0 (never written before this copy) and 1.
  LzssStreamWriter writer;
  // The remainder plus 1 is never zero, so a zero in the output can come only from an unwritten
  // position. The literal at position 1 has the value 1.
  for (int i = 0; i < 8190; ++i) writer.Literal(static_cast<std::uint8_t>(i % 251 + 1));
  // The three copied bytes are stored at positions 8191, 0 and 1, which makes 8190 + 3 + 1 = 8194
  // bytes of output with the last literal.
  writer.Reference(8191, 0);
  writer.Literal(0xEE);
  Bytes out = Decode(writer.Finish(), 8194);
  EXPECT_EQ(Bytes(out.end() - 4, out.end()), (Bytes{0, 0, 1, 0xEE}));
}

TEST(DecodeLzss, PositionIsAbsoluteNotADistance) {
  // After 8192 literals the ring has come round: position 5 now holds the
  // byte written 8192 - 4 bytes ago, not one at distance 5.
  LzssStreamWriter writer;
  Bytes literals;
  for (int i = 0; i < 8200; ++i) {
    // i * 13 alone repeats every 256 bytes, so both rounds of the ring would hold equal values; i
    // / 256 tells them apart. literals[4] is 52, while literals[8196], which replaced it at
    // position 5, is 52 + 32 = 84.
    literals.push_back(static_cast<std::uint8_t>(i * 13 + i / 256));
    writer.Literal(literals.back());
  }
  // Taken as a distance, 5 would start the copy at literals[8195], which is 39 + 32 = 71 and not
  // 84.
  writer.Reference(5, 0);
  Bytes out = Decode(writer.Finish(), 8203);
  // Output byte i sits at ring position (i + 1) mod 8192.
  EXPECT_EQ(Bytes(out.begin() + 8200, out.end()),
            (Bytes{literals[8196], literals[8197], literals[8198]}));
}

TEST(DecodeLzss, AllocationFailureLeavesBufferEmpty) {
  ByteBuffer output;
  // The buffer starts with ten bytes so that the failed decode has something to drop: old contents
  // must not pass for decoded output.
  output.Allocate(10);
  ASSERT_EQ(output.Size(), 10u);
  stand_in::InjectFailure(stand_in::Call::kAllocateHeap, 1);
  const Bytes stream = {0x88};
  DecodeLzss(stream.data(), 1, output, 64);
  EXPECT_EQ(output.Size(), 0u);
  EXPECT_EQ(output.Data(), nullptr);
  // The count cell is the second allocation.
  stand_in::InjectFailure(stand_in::Call::kAllocateHeap, 2);
  DecodeLzss(stream.data(), 1, output, 64);
  EXPECT_EQ(output.Data(), nullptr);
}

class RoundTrip : public testing::TestWithParam<std::pair<int, int>> {};

TEST_P(RoundTrip, EncodedPictureDecodesToItself) {
  auto [width, height] = GetParam();
  for (PictureContent content :
       {PictureContent::kFlatPanels, PictureContent::kMixed, PictureContent::kNoisyTexture}) {
    Bytes pixels = MakeSyntheticPicture(width, height, content, width * 31 + height);
    Bytes stream = EncodeLzss(pixels);
    EXPECT_EQ(Decode(stream, static_cast<std::uint32_t>(pixels.size())), pixels)
        << width << " x " << height;
  }
}

// 1 x 1 is a stream for three bytes, while 640 x 480 is 921,600 bytes and takes the 8192-byte ring
// round more than a hundred times.
INSTANTIATE_TEST_SUITE_P(Sizes, RoundTrip,
                         testing::Values(std::pair{1, 1}, std::pair{2, 1}, std::pair{3, 2},
                                         std::pair{4, 3}, std::pair{5, 5}, std::pair{1, 97},
                                         std::pair{97, 1}, std::pair{31, 29},
                                         std::pair{101, 83}, std::pair{640, 480}));

TEST(RoundTrip, CountingPixelsAndRuns) {
  // Runs of 30000 bytes pass the end of the ring three times. The run of zeros is a case of its
  // own, because positions not yet written also read as zero and so match the data.
  for (const Bytes &pixels : {CountingPixels(57, 41), Bytes(30000, 0), Bytes(30000, 0x5A)}) {
    EXPECT_EQ(Decode(EncodeLzss(pixels), static_cast<std::uint32_t>(pixels.size())), pixels);
  }
}

// A cut stream yields the picture up to where it was cut, at most one token
// that the missing bits turned into something else (up to 18 bytes), and
// zeros after that.
TEST(CutStreams, YieldPrefixOfPictureThenZeros) {
  Bytes pixels = MakeSyntheticPicture(12, 9, PictureContent::kMixed, 3);
  Bytes stream = EncodeLzss(pixels);
  std::size_t previous_prefix = 0;
  // The loop takes in cut 0, the empty stream, and ends with the whole stream, whose result stays
  // in previous_prefix for the last check.
  for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
    Bytes out = Decode(Bytes(stream.begin(), stream.begin() + cut),
                       static_cast<std::uint32_t>(pixels.size()));
    // Zero fill can match zero bytes in the picture, so prefix may be longer than what the tokens
    // supplied.
    std::size_t prefix = 0;
    while (prefix < out.size() && out[prefix] == pixels[prefix]) ++prefix;
    // Dropping trailing zeros finds the last byte that cannot be fill. Decoded zeros at the end
    // are dropped too, so this is a lower bound.
    std::size_t produced = out.size();
    while (produced > 0 && out[produced - 1] == 0) --produced;
    // 18 is the longest copy, 15 + 3, and so the most that one token completed with zero bits can
    // get wrong.
    EXPECT_LE(produced, prefix + 18) << "cut at " << cut;
    // A longer cut may match less than the one before it, since a token completed with zeros can
    // be right by chance, but it may fall back by one copy at most.
    EXPECT_GE(prefix + 18, previous_prefix) << "cut at " << cut;
    previous_prefix = prefix;
  }
  EXPECT_EQ(previous_prefix, pixels.size());
}

}  // namespace

namespace {

// The strided form writes the same bytes as DecodeLzss, row by row, never
// between rows, and says how much the stream supplied.
TEST(DecodeLzssRows, SameBytesInEitherRowOrderAndTellsWhatWasSupplied) {
  // A row is 21 bytes in a stride of 24, which leaves three padding bytes after each row to watch.
  const std::uint32_t width = 7, height = 5, row_bytes = width * 3, stride = 24;
  Bytes pixels = MakeSyntheticPicture(width, height, PictureContent::kMixed, 11);
  Bytes stream = EncodeLzss(pixels);
  // The last two cases yield the same three bytes, one stopped by the end marker and one by
  // running out of data, and both must report 3.
  struct {
    const char *name;
    Bytes stream;
    std::uint32_t produced;
  } cases[] = {
      {"whole", stream, row_bytes * height},
      {"empty", {}, 0},
      {"end marker first", Tokens({}, 0), 0},
      {"three literals then the end", Tokens({1, 2, 3}, 0), 3},
      {"three literals, cut", Tokens({1, 2, 3}, 0, 0, false), 3},
  };
  for (const auto &c : cases) {
    Bytes expected = Decode(c.stream, row_bytes * height);
    for (bool bottom_up : {false, true}) {
      Bytes bitmap(stride * height, 0xEE);
      // Bottom-up, the first picture row is the last one in memory, at offset 4 * 24 = 96, and the
      // negative stride steps back towards offset 0.
      std::uint8_t *first_row = bottom_up ? &bitmap[(height - 1) * stride] : bitmap.data();
      // No case expects 12345, so a call that leaves the count unset is noticed.
      std::uint32_t produced = 12345;
      // The stride is widened to a signed type before it is negated; negating the unsigned 24
      // would give 4294967272.
      ASSERT_TRUE(DecodeLzssRows(c.stream.data(), static_cast<std::uint32_t>(c.stream.size()),
                                 first_row, bottom_up ? -std::ptrdiff_t{stride} : stride,
                                 row_bytes, height, &produced));
      EXPECT_EQ(produced, c.produced) << c.name;
      for (std::uint32_t r = 0; r < height; ++r) {
        const std::uint8_t *row = &bitmap[(bottom_up ? height - 1 - r : r) * stride];
        EXPECT_EQ(Bytes(row, row + row_bytes),
                  Bytes(&expected[r * row_bytes], &expected[(r + 1) * row_bytes]))
            << c.name << ", row " << r;
        EXPECT_EQ(Bytes(row + row_bytes, row + stride), Bytes(stride - row_bytes, 0xEE))
            << c.name << ": padding written";
      }
    }
  }
}

// However large the picture, the rows are decoded through a small window
// and never through a full-size copy.
TEST(DecodeLzssRows, WorksInASmallWindow) {
  const std::uint32_t width = 700, height = 500, row_bytes = width * 3;
  Bytes pixels = MakeSyntheticPicture(width, height, PictureContent::kScenery, 4);
  Bytes stream = EncodeLzss(pixels);
  Bytes rows(pixels.size());
  stand_in::ResetPeakBytes();
  std::size_t before = stand_in::PeakBytes();
  ASSERT_TRUE(DecodeLzssRows(stream.data(), static_cast<std::uint32_t>(stream.size()), rows.data(),
                             row_bytes, row_bytes, height));
  // The limit is 65,600 bytes, about a sixteenth of the picture's 1,050,000, so a full-size copy
  // cannot stay under it.
  EXPECT_LE(stand_in::PeakBytes() - before, 64u * 1024 + 64);
  EXPECT_EQ(rows, pixels);
}

TEST(DecodeLzssRows, WithoutWorkingMemoryWritesNothing) {
  Bytes stream = Tokens({1, 2, 3}, 0);
  Bytes rows(12, 0xEE);
  // The failure has to be found before the first row is touched: the call returns false and the
  // 0xEE fill stays, although the stream itself could supply three literals.
  stand_in::InjectFailure(stand_in::Call::kAllocateHeap, 1);
  EXPECT_FALSE(DecodeLzssRows(stream.data(), static_cast<std::uint32_t>(stream.size()),
                              rows.data(), 6, 6, 2));
  EXPECT_EQ(rows, Bytes(12, 0xEE));
}

}  // namespace
