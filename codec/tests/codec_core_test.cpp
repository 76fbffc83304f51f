// The codec's core without COM: what it takes from a stream, what it refuses,
// its rectangle copies and its metadata values.
#include <gtest/gtest.h>

#include <vector>

#include "codec/shot_frame.h"
#include "codec/tests/memory_shot_stream.h"
#include "codec/tests/shot_fixtures.h"
#include "tools/lzss_encoder.h"

namespace {

// A null rectangle asks for the whole picture, here at the tightest stride of three bytes a pixel.
// The frame must be loaded, as the buffer takes its size from it. The first factor is widened to
// size_t so that the product is not worked out in 32 bits. The check is an EXPECT because gtest's
// ASSERT macros cannot stand in a function that returns a value.
std::vector<std::uint8_t> WholePicture(ShotFrame &frame) {
  std::vector<std::uint8_t> pixels(std::size_t{frame.Width()} * frame.Height() * 3);
  EXPECT_EQ(frame.CopyPixels(nullptr, frame.Width() * 3, static_cast<std::uint32_t>(pixels.size()),
                             pixels.data()),
            CopyStatus::kCopied);
  return pixels;
}

// Each case goes through both Load and CheckShotStream, which must agree. A stream without the
// four magic bytes, a stream too short for them included, is an unknown format; one that has them
// but breaks a later rule has a bad header.
TEST(ShotFrameLoad, TellsShotsFromEverythingElse) {
  std::vector<std::uint8_t> good = Shot(1, 5, 3);
  // Works on a copy, so each case differs from an accepted file in exactly one byte.
  auto with = [&](std::size_t offset, std::uint8_t byte) {
    std::vector<std::uint8_t> bytes = good;
    bytes[offset] = byte;
    return bytes;
  };
  std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // At 200 bytes the PNG is longer than the least a shot may have, so it is refused for its first
  // bytes and not for its length.
  png.resize(200, 0);
  // The height and width cases clear just one byte, the low one. That gives 0 because the good
  // shot is 5 x 3 and the high bytes at 13 and 15 are 0 already. The case of 103 bytes marks the
  // edge: a shot needs 104, whichever kind it is.
  struct {
    const char *what;
    std::vector<std::uint8_t> bytes;
    ShotStatus status;
  } cases[] = {
      {"short header", good, ShotStatus::kAccepted},
      {"long header", Shot(2, 5, 3), ShotStatus::kAccepted},
      {"1 x 1", Shot(1, 1, 1), ShotStatus::kAccepted},
      {"nothing", {}, ShotStatus::kUnknownFormat},
      {"three bytes of the magic", {'B', 'S', 'T'}, ShotStatus::kUnknownFormat},
      {"a PNG", png, ShotStatus::kUnknownFormat},
      {"magic in lower case", with(0, 'b'), ShotStatus::kUnknownFormat},
      {"unknown kind", with(4, 3), ShotStatus::kBadHeader},
      {"fixed byte not 3", with(5, 2), ShotStatus::kBadHeader},
      {"height 0", with(14, 0), ShotStatus::kBadHeader},
      {"width 0", with(12, 0), ShotStatus::kBadHeader},
      {"103 bytes", std::vector<std::uint8_t>(good.begin(), good.begin() + 103),
       ShotStatus::kBadHeader},
  };
  for (const auto &c : cases) {
    MemoryShotStream stream(c.bytes);
    ShotFrame frame;
    EXPECT_EQ(frame.Load(stream), c.status) << c.what;
    MemoryShotStream checked(c.bytes);
    // A start other than 0 tells a position put back from a mere rewind to the beginning.
    checked.SeekTo(7);
    EXPECT_EQ(CheckShotStream(checked), c.status) << c.what;
    EXPECT_EQ(checked.Position(), 7u) << c.what;
  }
  // The picture would take 65535 * 65535 * 3 = 12,884,508,675 bytes, over the 4,294,967,296 that
  // 32 bits can count. Neither side is 0, so the header passes and the refusal is one of memory; a
  // size that wrapped round would pass for a smaller one.
  std::vector<std::uint8_t> huge = with(12, 0xFF);
  huge[13] = huge[14] = huge[15] = 0xFF;  // 65535 x 65535: more than 32 bits count
  MemoryShotStream stream(huge);
  ShotFrame frame;
  EXPECT_EQ(frame.Load(stream), ShotStatus::kNoMemory);
}

TEST(ShotFrameLoad, ReadsAnyChunkingAndPutsTheCheckedPositionBack) {
  // A stream may give fewer bytes than asked without being at its end, so the loader has to go on
  // until it has enough or gets none. Chunks of 1 and 7 bytes split the header at many places, 104
  // ends one read at the least length of a file, and UINT32_MAX sets no limit.
  std::vector<std::uint8_t> file = Shot(2, 29, 13);
  std::vector<std::uint8_t> expected = ReferencePicture(file);
  for (std::uint32_t chunk : {1u, 7u, 104u, 4096u, UINT32_MAX}) {
    // The picture is the stream's from its start, wherever the stream stands.
    MemoryShotStream stream(file, chunk);
    // The check puts 50 back, so Load too is handed a stream that stands at 50 and has to go to
    // the start by itself.
    stream.SeekTo(50);
    EXPECT_EQ(CheckShotStream(stream), ShotStatus::kAccepted) << chunk;
    EXPECT_EQ(stream.Position(), 50u);
    ShotFrame frame;
    ASSERT_EQ(frame.Load(stream), ShotStatus::kAccepted) << chunk;
    EXPECT_EQ(frame.Width(), 29u);
    EXPECT_EQ(frame.Height(), 13u);
    EXPECT_EQ(WholePicture(frame), expected) << chunk;
  }
}

TEST(ShotFrameLoad, AFailingStreamFailsAndPositionIsStillPutBack) {
  std::vector<std::uint8_t> file = Shot(1, 64, 32);
  // The failures fall in the header, in the pixel stream and on the very last byte. A read that
  // fails is not the same as a read of no bytes: the second is the end of a cut file, which is
  // accepted and shown black below, while the first must refuse the picture.
  for (std::uint64_t fail_at :
       {std::uint64_t{10}, std::uint64_t{200}, std::uint64_t{file.size() - 1}}) {
    MemoryShotStream stream(file, 64);
    stream.FailFrom(fail_at);
    ShotFrame frame;
    EXPECT_EQ(frame.Load(stream), ShotStatus::kStreamFailed) << fail_at;
  }
  // Reading from the start in pieces of at most 16 bytes, the check can get some of the header
  // before a read reaches past 50. By then the stream has moved, and it must return to 30 on the
  // way out of the failure as well.
  MemoryShotStream failing(file, 16);
  failing.FailFrom(50);
  failing.SeekTo(30);
  EXPECT_EQ(CheckShotStream(failing), ShotStatus::kStreamFailed);
  EXPECT_EQ(failing.Position(), 30u);
  // Without Tell the check cannot know which position to restore, so it reports a failed stream
  // and gives no verdict on the format.
  MemoryShotStream unseekable(file);
  unseekable.FailSeeks();
  EXPECT_EQ(CheckShotStream(unseekable), ShotStatus::kStreamFailed);
}

TEST(ShotFrameLoad, CutAndEarlyEndedStreamsAreBlackBelowWhatTheySupply) {
  std::vector<std::uint8_t> file = Shot(1, 31, 17);
  LzssStreamWriter early;
  // The 40 literals fill 40 of the 9 * 4 * 3 = 108 picture bytes, which is 13 pixels and the first
  // byte of the next. The other 68 must be black, so the end marker may cut a pixel in two. The
  // largest value, 39 * 5 = 195, still fits a byte.
  for (int i = 0; i < 40; ++i) early.Literal(static_cast<std::uint8_t>(i * 5));
  early.EndMarker();
  for (int i = 0; i < 40; ++i) early.Literal(0xEE);  // after the end: never shown
  BestShotFields fields;
  fields.width = 9;
  fields.height = 4;
  std::vector<std::uint8_t> ended = MakeBestShotHeader(fields);
  std::vector<std::uint8_t> stream = early.Finish();
  ended.insert(ended.end(), stream.begin(), stream.end());
  // Zeros after the compressed data bring the file up to 104 bytes, below which it would be
  // refused as a bad header. The max keeps a longer file from being cut.
  ended.resize(std::max<std::size_t>(ended.size(), 104), 0);
  std::vector<std::uint8_t> expected_ended(9 * 4 * 3, 0);
  for (int i = 0; i < 40; ++i) expected_ended[i] = static_cast<std::uint8_t>(i * 5);

  struct {
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint8_t> expected;
  } cases[] = {
      {std::vector<std::uint8_t>(file.begin(), file.begin() + 104), {}},
      {std::vector<std::uint8_t>(file.begin(), file.begin() + file.size() / 2), {}},
      {std::vector<std::uint8_t>(file.begin(), file.end() - 1), {}},
      {ended, expected_ended},
  };
  for (auto &c : cases) {
    // An empty expectation stands for the reference decoder's picture. The stream that ends early
    // has its bytes written out by hand, so this case does not lean on the reference.
    std::vector<std::uint8_t> expected = c.expected.empty() ? ReferencePicture(c.bytes) : c.expected;
    MemoryShotStream stream(c.bytes);
    ShotFrame frame;
    ASSERT_EQ(frame.Load(stream), ShotStatus::kAccepted);
    EXPECT_EQ(WholePicture(frame), expected) << c.bytes.size();
  }
  // The bottom rows of the half file are black.
  std::vector<std::uint8_t> half(file.begin(), file.begin() + file.size() / 2);
  // The comparison above would pass if codec and reference were wrong in the same way, so the
  // reference's own last row of 31 * 3 = 93 bytes is checked against plain zeros.
  std::vector<std::uint8_t> pixels = ReferencePicture(half);
  EXPECT_EQ(std::vector<std::uint8_t>(pixels.end() - 31 * 3, pixels.end()),
            std::vector<std::uint8_t>(31 * 3, 0));
}

TEST(ShotFrameLoad, ReadsNoFurtherThanThePixelStreamCanMatter) {
  std::vector<std::uint8_t> file = Shot(1, 16, 8);
  std::vector<std::uint8_t> expected = ReferencePicture(file);
  // The tail is 8,388,608 bytes long. The stream hands out up to 1000 at a time, so the bound
  // below holds only if the loader limits what it asks for.
  file.resize(file.size() + (8u << 20), 0xFF);  // megabytes of literals beyond the picture
  MemoryShotStream stream(file, 1000);
  ShotFrame frame;
  ASSERT_EQ(frame.Load(stream), ShotStatus::kAccepted);
  // The bound is 24 bytes ahead of the pixel stream, nine bits for each of the 16 * 8 * 3 = 384
  // picture bytes, which makes 432, and 2 bytes of slack: 458 in all.
  EXPECT_LE(stream.BytesRead(), 24u + 16 * 8 * 3 * 9 / 8 + 2);
  EXPECT_EQ(WholePicture(frame), expected);
}

TEST(ShotFrameCopy, ChecksItsArgumentsAsWicDoes) {
  MemoryShotStream stream(Shot(1, 10, 6));
  ShotFrame frame;
  ASSERT_EQ(frame.Load(stream), ShotStatus::kAccepted);
  std::vector<std::uint8_t> buffer(1000);
  // A row takes 10 * 3 = 30 bytes, and a copy needs stride * (rows - 1) + 30, so 190 bytes at a
  // stride of 32. Two cases guard the arithmetic. With x = 1, a width of INT32_MAX overflows a
  // signed sum. With a stride of UINT32_MAX, the need in 32 bits would wrap to 25 and seem to fit.
  // An empty rectangle is a success that needs no stride and no buffer.
  struct {
    PixelRect rect;
    std::uint32_t stride;
    std::uint32_t size;
    CopyStatus status;
  } cases[] = {
      {{0, 0, 10, 6}, 30, 180, CopyStatus::kCopied},
      {{0, 0, 10, 6}, 32, 32 * 5 + 30, CopyStatus::kCopied},  // the last row needs no padding
      {{0, 0, 10, 6}, 32, 32 * 5 + 29, CopyStatus::kInsufficientBuffer},
      {{0, 0, 10, 6}, 29, 1000, CopyStatus::kInvalidArgument},
      {{9, 5, 1, 1}, 3, 3, CopyStatus::kCopied},
      {{9, 5, 2, 1}, 6, 6, CopyStatus::kInvalidArgument},
      {{0, 5, 1, 2}, 3, 6, CopyStatus::kInvalidArgument},
      {{-1, 0, 1, 1}, 3, 3, CopyStatus::kInvalidArgument},
      {{0, -1, 1, 1}, 3, 3, CopyStatus::kInvalidArgument},
      {{0, 0, -1, 1}, 3, 3, CopyStatus::kInvalidArgument},
      {{1, 1, INT32_MAX, 1}, 3, 3, CopyStatus::kInvalidArgument},
      {{0, 0, 0, 0}, 0, 0, CopyStatus::kCopied},
      {{0, 0, 10, 6}, UINT32_MAX, UINT32_MAX, CopyStatus::kInsufficientBuffer},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(frame.CopyPixels(&c.rect, c.stride, c.size, buffer.data()), c.status)
        << c.rect.x << "," << c.rect.y << " " << c.rect.width << "x" << c.rect.height << " stride "
        << c.stride << " size " << c.size;
  }
  // Stride and size are right for the whole picture here, so the missing buffer, and then the
  // missing picture, are the sole reasons to refuse.
  EXPECT_EQ(frame.CopyPixels(nullptr, 30, 180, nullptr), CopyStatus::kInvalidArgument);
  ShotFrame unloaded;
  EXPECT_EQ(unloaded.CopyPixels(nullptr, 30, 180, buffer.data()), CopyStatus::kInvalidArgument);
}

TEST(ShotFrameCopy, AnyRectangleAtAnyStrideFromOneDecode) {
  std::vector<std::uint8_t> file = Shot(2, 23, 11);
  std::vector<std::uint8_t> expected = ReferencePicture(file);
  MemoryShotStream stream(file);
  ShotFrame frame;
  ASSERT_EQ(frame.Load(stream), ShotStatus::kAccepted);
  // Loading leaves the decoding to the first copy that is accepted. A stride of 1 is too short for
  // a row of 69 bytes, so this copy has to be refused before that work starts.
  std::vector<std::uint8_t> bad(4);
  EXPECT_EQ(frame.CopyPixels(nullptr, 1, 4, bad.data()), CopyStatus::kInvalidArgument);
  EXPECT_EQ(frame.DecodeCount(), 0) << "a refused copy decodes nothing";

  const PixelRect rects[] = {{0, 0, 23, 11}, {3, 2, 7, 5}, {22, 10, 1, 1}, {0, 4, 23, 1}};
  for (const PixelRect &rect : rects) {
    for (std::uint32_t padding : {0u, 1u, 5u}) {
      std::uint32_t stride = rect.width * 3 + padding;
      // The fill of 0xAB shows whether a copy writes into the padding between rows.
      std::vector<std::uint8_t> buffer(stride * rect.height, 0xAB);
      ASSERT_EQ(
          frame.CopyPixels(&rect, stride, static_cast<std::uint32_t>(buffer.size()), buffer.data()),
          CopyStatus::kCopied);
      for (int y = 0; y < rect.height; ++y) {
        const std::uint8_t *row = &buffer[y * stride];
        // The rectangle's rows are found in the packed reference: for {3, 2, 7, 5} the first
        // begins at byte (2 * 23 + 3) * 3 = 147.
        const std::uint8_t *want = &expected[((rect.y + y) * 23 + rect.x) * 3];
        EXPECT_EQ(std::vector<std::uint8_t>(row, row + rect.width * 3),
                  std::vector<std::uint8_t>(want, want + rect.width * 3));
        for (std::uint32_t p = 0; p < padding; ++p) EXPECT_EQ(row[rect.width * 3 + p], 0xAB);
      }
    }
  }
  // Row by row, as scalers and converters ask.
  std::vector<std::uint8_t> rows(expected.size());
  for (int y = 0; y < 11; ++y) {
    PixelRect row{0, y, 23, 1};
    ASSERT_EQ(frame.CopyPixels(&row, 69, 69, &rows[y * 69]), CopyStatus::kCopied);
  }
  EXPECT_EQ(rows, expected);
  // The 12 rectangle copies and 11 row copies were all served from the one decoded picture.
  EXPECT_EQ(frame.DecodeCount(), 1);
}

// Copies at a smaller size, as WIC's scaler and Explorer ask through the
// frame's source transform: rectangles in pixels of that size.
TEST(ShotFrameCopy, AtAnySizeWithinThePictureTheScalingRulesPixels) {
  std::vector<std::uint8_t> file = Shot(2, 23, 11);
  MemoryShotStream stream(file);
  ShotFrame frame;
  ASSERT_EQ(frame.Load(stream), ShotStatus::kAccepted);
  const struct {
    std::uint32_t width, height;
    PixelRect rect;
  } cases[] = {
      {12, 6, {0, 0, 12, 6}},  {7, 11, {2, 3, 4, 5}}, {23, 4, {22, 3, 1, 1}},
      {1, 1, {0, 0, 1, 1}},    {23, 11, {5, 2, 9, 8}},
  };
  // Each case differs in size from the one before it, and each new size costs one decode. The last
  // case, at the picture's own size, counts too, since the frame then comes from 1 x 1.
  int decodes = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    std::vector<std::uint8_t> expected = ReferenceScaledBgr(file, c.width, c.height);
    std::uint32_t row_bytes = c.rect.width * 3, stride = row_bytes + 2;
    std::vector<std::uint8_t> buffer(stride * c.rect.height, 0xAB);
    // Row by row, as scalers ask: one decode for the size.
    for (int y = 0; y < c.rect.height; ++y) {
      PixelRect row{c.rect.x, c.rect.y + y, c.rect.width, 1};
      // The buffer size passed is that of the pixels alone although the stride is two bytes
      // longer: a single row is also a last row and needs no padding.
      ASSERT_EQ(frame.CopyScaledPixels(c.width, c.height, &row, stride, row_bytes,
                                       &buffer[y * stride]),
                CopyStatus::kCopied);
      const std::uint8_t *want = &expected[((c.rect.y + y) * c.width + c.rect.x) * 3];
      EXPECT_EQ(std::vector<std::uint8_t>(&buffer[y * stride], &buffer[y * stride] + row_bytes),
                std::vector<std::uint8_t>(want, want + row_bytes));
      EXPECT_EQ(buffer[y * stride + row_bytes], 0xAB);
    }
    EXPECT_EQ(frame.DecodeCount(), ++decodes);
  }
  EXPECT_EQ(WholePicture(frame), ReferencePicture(file)) << "and back at the picture's own size";

  // Stride and buffer are ample, so size or rectangle must be what is refused. A size of 0 is an
  // error even with an empty rectangle, and so is one larger than 23 x 11. The rectangle is held
  // to the size asked for: 13 columns lie within the picture but not within 12.
  std::vector<std::uint8_t> buffer(1000);
  const struct {
    std::uint32_t width, height;
    PixelRect rect;
  } refused[] = {
      {0, 11, {0, 0, 0, 0}}, {23, 0, {0, 0, 0, 0}}, {24, 11, {0, 0, 1, 1}},
      {23, 12, {0, 0, 1, 1}}, {12, 6, {0, 0, 13, 1}}, {12, 6, {0, 5, 1, 2}},
  };
  for (const auto &c : refused) {
    EXPECT_EQ(frame.CopyScaledPixels(c.width, c.height, &c.rect, 100, 1000, buffer.data()),
              CopyStatus::kInvalidArgument)
        << c.width << "x" << c.height;
  }
}

TEST(ShotFrameMetadata, ScoreSlowAndTheSpellNameByTheCommonRule) {
  struct {
    int kind;
    std::string stored;
    std::u16string read;
  } cases[] = {
      {1, "", u""},
      {2, "", u""},
      {2, "Star Sign \"Dream Sky\"", u"Star Sign \"Dream Sky\""},
      {2, "\x83X\x83y\x83\x8B", u"\u30B9\u30DA\u30EB"},  // katakana, code page 932
      {2, "a\\b\x01", u"a\\x5Cb\\x01"},
  };
  // The score is the largest 32-bit value, which a signed number could not hold, and 2.5 is exact
  // in a float, so equality is fair. A long shot has the spell name item even when the name is
  // empty; a short one lacks it. Control bytes are read as \x and two hex digits, and a stored
  // backslash as \x5C, so that it cannot be taken for the start of such an escape.
  for (const auto &c : cases) {
    BestShotFields fields;
    fields.kind = c.kind;
    fields.width = 2;
    fields.height = 2;
    fields.score = 4294967295u;
    fields.slow = 2.5f;
    fields.spell_name = c.stored;
    MemoryShotStream stream(MakeBestShotFile(fields, CountingPixels(2, 2), 104));
    ShotFrame frame;
    ASSERT_EQ(frame.Load(stream), ShotStatus::kAccepted);
    EXPECT_TRUE(frame.HasItem(MetadataItem::kScore));
    EXPECT_TRUE(frame.HasItem(MetadataItem::kSlow));
    EXPECT_EQ(frame.HasItem(MetadataItem::kSpellName), c.kind == 2);
    EXPECT_EQ(frame.Score(), 4294967295u);
    EXPECT_EQ(frame.Slow(), 2.5f);
    EXPECT_EQ(frame.SpellName(), c.read) << c.stored;
  }
}

TEST(ShotFrameMetadata, QueryNamesAreFoundWhateverTheirCase) {
  EXPECT_EQ(FindMetadataName(u"/Score")->item, MetadataItem::kScore);
  EXPECT_EQ(FindMetadataName(u"/slow")->item, MetadataItem::kSlow);
  EXPECT_EQ(FindMetadataName(u"/SPELLNAME")->item, MetadataItem::kSpellName);
  // The whole name has to match, slash included: "/Sco" and "/Scores" would slip through a
  // comparison that stopped at the shorter of the two.
  for (std::u16string_view other : {u"", u"/", u"Score", u"/Scores", u"/Sco", u"/Comment"}) {
    EXPECT_EQ(FindMetadataName(other), nullptr);
  }
}

TEST(Utf16FromUtf8, EveryLengthOfSequence) {
  EXPECT_EQ(Utf16FromUtf8("Aa~"), u"Aa~");
  EXPECT_EQ(Utf16FromUtf8("\xC3\xA9"), u"\u00E9");
  EXPECT_EQ(Utf16FromUtf8("\xE3\x82\xB9\xEF\xBD\xB1"), u"\u30B9\uFF71");
  // A four-byte sequence lies beyond one UTF-16 unit and becomes a pair: 0x1F600 - 0x10000 =
  // 0xF600 gives 0xD83D and 0xDE00. The "!" after it shows that reading goes on at the right byte.
  EXPECT_EQ(Utf16FromUtf8("\xF0\x9F\x98\x80!"), u"\U0001F600!");
}

}  // namespace
