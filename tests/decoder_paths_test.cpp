// Each instruction-set path of the decoder against the reference decoder,
// on streams of every kind: encoded, cut, damaged and random, with output
// lengths shorter and longer than the stream supplies. The row decoder,
// which works through a small sliding window, and GetPicture's pixel block
// are held to the same bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

#include "decode/lzss.h"
#include "decode/lzss_paths.h"
#include "decode/picture.h"
#include "decode/picture_rows.h"
#include "plugin/exports.h"
#include "tests/support/reference_lzss.h"
#include "tools/best_shot_writer.h"
#include "tools/lzss_encoder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Runs each test once per decoder path. The path is chosen by a free function and not by an
// object, so SetUp forces it, the test's calls to DecodeLzss go through it, and TearDown puts the
// best one back. The static helper holds one stream at one output length to the reference, and
// names the first byte that differs.
class DecoderPath : public testing::TestWithParam<LzssPath> {
 protected:
  void SetUp() override {
    // The skip returns from SetUp at once, so a path the processor cannot run is not forced.
    // GoogleTest then leaves out the test body but still calls TearDown.
    if (!LzssPathSupported(GetParam())) GTEST_SKIP() << "the processor lacks this path";
    ForceLzssPath(GetParam());
  }
  // The forced path would otherwise outlast the fixture and decide how later tests in the same
  // process decode.
  void TearDown() override { ForceLzssPath(BestLzssPath()); }

  // The output must have exactly the length asked for, even when the stream supplies less. An
  // ASSERT in here leaves the helper and not the test, so the caller goes on to its next stream.
  static void ExpectSameAsReference(const Bytes &stream, std::uint32_t output_length,
                                    const std::string &what) {
    ByteBuffer output;
    DecodeLzss(stream.data(), static_cast<std::uint32_t>(stream.size()), output, output_length);
    // Checked before the copy below, which takes output_length bytes from the buffer on trust of
    // this size.
    ASSERT_EQ(output.Size(), output_length) << what;
    Bytes expected = DecodeLzssReference(stream.data(), static_cast<std::uint32_t>(stream.size()),
                                         output_length);
    // With no output there is nothing to compare, and the size has been checked already.
    if (output_length == 0) return;
    Bytes got(output.Data(), output.Data() + output_length);
    if (got == expected) return;
    // The search has no bound of its own. It ends because the vectors are known to differ, and it
    // counts on both being output_length bytes long.
    std::size_t first = 0;
    while (got[first] == expected[first]) ++first;
    ADD_FAILURE() << what << ": first difference at byte " << first << " of " << output_length;
  }
};

Bytes Picture(std::uint32_t width, std::uint32_t height, PictureContent content,
              std::uint32_t seed) {
  return MakeSyntheticPicture(width, height, content, seed);
}

TEST_P(DecoderPath, EncodedPicturesOfEveryContent) {
  for (PictureContent content :
       {PictureContent::kFlatPanels, PictureContent::kMixed, PictureContent::kNoisyTexture}) {
    for (auto [width, height] : {std::pair{1, 1}, std::pair{5, 3}, std::pair{64, 64},
                                 std::pair{301, 97}, std::pair{640, 480}}) {
      // The sum of the sides serves as the seed, so 301 x 97 uses 398 on each run and a failure
      // can be repeated.
      Bytes pixels = Picture(width, height, content, width + height);
      Bytes stream = EncodeLzss(pixels);
      std::uint32_t length = static_cast<std::uint32_t>(pixels.size());
      ExpectSameAsReference(stream, length, "whole");
      // Output that ends in the middle of the stream: the decoder must stop at the length asked
      // for, though more tokens follow. The + 1 keeps the length above zero and makes the even
      // halves odd: 640 x 480 has 921600 bytes, so 460801 are asked for.
      ExpectSameAsReference(stream, length / 2 + 1, "shorter output");
      // Here the stream ends first, and the last 100 bytes must be what the reference leaves
      // there.
      ExpectSameAsReference(stream, length + 100, "longer output");
    }
  }
}

TEST_P(DecoderPath, StreamsCutAtEveryLength) {
  Bytes pixels = Picture(40, 30, PictureContent::kMixed, 9);
  Bytes stream = EncodeLzss(pixels);
  // Both ends count: cut 0 is the empty stream, and the last round decodes the whole one.
  for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
    // The cut bytes go into a vector of their own, so what lay beyond the cut is not there to be
    // decoded by mistake.
    ExpectSameAsReference(Bytes(stream.begin(), stream.begin() + cut),
                          static_cast<std::uint32_t>(pixels.size()),
                          "cut at " + std::to_string(cut));
  }
}

TEST_P(DecoderPath, FlippedBits) {
  Bytes pixels = Picture(90, 70, PictureContent::kFlatPanels, 4);
  Bytes stream = EncodeLzss(pixels);
  // The standard fixes what mt19937 yields for a seed, so "round 212" names the same damage on any
  // machine, provided the rounds before it have run.
  std::mt19937 random(17);
  for (int round = 0; round < 300; ++round) {
    Bytes damaged = stream;
    // One to four flips: round 0 makes one, round 3 four, round 4 one again. Two flips may fall on
    // the same bit and undo each other, which does no harm, as the reference gets the same bytes.
    for (int flips = 0; flips < 1 + round % 4; ++flips) {
      damaged[random() % damaged.size()] ^= static_cast<std::uint8_t>(1u << (random() % 8));
    }
    ExpectSameAsReference(damaged, static_cast<std::uint32_t>(pixels.size()),
                          "round " + std::to_string(round));
  }
}

TEST_P(DecoderPath, RandomStreams) {
  std::mt19937 random(5);
  for (int round = 0; round < 400; ++round) {
    // Up to 2999 bytes, and now and then none at all.
    Bytes stream(random() % 3000);
    // Mostly references, or mostly literals, or anything.
    std::uint32_t bias = round % 3;
    for (auto &byte : stream) {
      byte = static_cast<std::uint8_t>(random());
      // Both masks work on bits 7 and 4 of the byte: 0x6F clears them and 0x90 sets them, so 0xFF
      // becomes 0x6F in one round and 0x00 becomes 0x90 in the next. With a bias of 0 the byte
      // stays as drawn.
      if (bias == 1) byte &= 0x6F;
      if (bias == 2) byte |= 0x90;
    }
    // The output length is drawn apart from the stream's, from 0 to 19999, so either of them may
    // run out first.
    ExpectSameAsReference(stream, random() % 20000, "round " + std::to_string(round));
  }
}

// Runs of literals from every bit offset, each ended by a reference (or the
// end marker) at every place in a group of eight, and followed by fewer and
// fewer tokens before the stream ends, so that groups meet the end.
TEST_P(DecoderPath, LiteralRunsAtEveryBitOffsetNearTheEnd) {
  std::mt19937 random(11);
  // The generator is captured by reference and runs on through all the loops, so the literals
  // differ from stream to stream. To repeat one failing combination, the loops have to run from
  // the start.
  auto literals = [&](LzssStreamWriter &writer, int count) {
    for (int k = 0; k < count; ++k) writer.Literal(static_cast<std::uint8_t>(random()));
  };
  // Each further literal moves the start of the run on by one bit within its byte, so eight values
  // reach each bit position once.
  for (int offset = 0; offset < 8; ++offset) {
    // Seventeen is two groups of eight and one more, so the token that ends the run falls on each
    // place in a group, with no, one or two full groups before it.
    for (int run = 1; run <= 17; ++run) {
      // From nothing left after the run's end to almost three groups of eight.
      for (int after = 0; after < 24; ++after) {
        LzssStreamWriter writer;
        literals(writer, 20);
        writer.Reference(5, 2);
        literals(writer, offset);  // 20 + 2 references + offset literals: `offset` bits into a byte
        writer.Reference(9, 2);
        literals(writer, run);
        // This is so for 0, 5, 10, 15 and 20. In the last four, literals still follow the end
        // marker, and the reference settles what a decoder makes of them.
        if (after % 5 == 0) {
          writer.EndMarker();
        } else {
          // The first argument is drawn from 1 to 60 and so is never 0; the second runs from 0 to
          // 15.
          writer.Reference(1 + random() % 60, random() % 16);
        }
        literals(writer, after);
        Bytes stream = writer.Finish();
        std::string what = "offset " + std::to_string(offset) + ", run " + std::to_string(run) +
                           ", then " + std::to_string(after);
        // A stream holds at most 20 + 7 + 17 + 23 = 67 literals besides its references, so 4096
        // bytes leave ample room, while 100 bring the end of the output close to the end of the
        // stream.
        ExpectSameAsReference(stream, 4096, what);
        ExpectSameAsReference(stream, 100, what + ", 100 bytes out");
      }
    }
  }
}

// Long runs of literals, which the wide paths take eight at a time, from
// every bit offset: ended by a reference, by the end marker or by the
// stream's end, and with the output ending at every byte around the run's.
TEST_P(DecoderPath, LongLiteralRunsMeetEveryEnd) {
  std::mt19937 random(23);
  for (int offset = 0; offset < 8; ++offset) {
    for (int run : {71, 72, 73, 81, 500, 1001}) {
      for (int ending = 0; ending < 3; ++ending) {
        LzssStreamWriter writer;
        // a literals and a reference: 9a + 18 bits, `offset` bits into a byte
        const int a = (offset + 6) % 8;
        for (int k = 0; k < a; ++k) writer.Literal(static_cast<std::uint8_t>(random()));
        writer.Reference(1, 0);
        for (int k = 0; k < run; ++k) writer.Literal(static_cast<std::uint8_t>(random()));
        if (ending == 0) writer.Reference(1 + random() % 60, random() % 16);
        if (ending == 1) writer.EndMarker();
        Bytes stream = writer.Finish();
        std::uint32_t made = a + 3 + run;
        std::string what = "offset " + std::to_string(offset) + ", run " + std::to_string(run) +
                           ", ending " + std::to_string(ending);
        for (std::uint32_t out = made - 70; out < made + 30; ++out) {
          ExpectSameAsReference(stream, out, what + ", " + std::to_string(out) + " bytes out");
        }
        ExpectSameAsReference(stream, 70000, what + ", 70000 bytes out");
      }
    }
  }
}

// The row decoder against the reference, both ways up, with padded rows:
// every byte of every row, the padding untouched, and the same count of
// bytes supplied.
class RowDecoderPath : public DecoderPath {
 protected:
  // Decodes the stream once with the reference and twice with the row decoder, which gets the
  // address of the picture's top row and a signed step to the next one. Height must be at least 1,
  // since the bottom-up start is taken from height - 1.
  static void ExpectRowsSameAsReference(const Bytes &stream, std::uint32_t width,
                                        std::uint32_t height, const std::string &what) {
    const std::uint32_t row_bytes = width * 3;
    const std::uint32_t stride = static_cast<std::uint32_t>(BitmapStride(row_bytes));
    std::uint32_t expected_produced = 0;
    Bytes expected = DecodeLzssReference(stream.data(), static_cast<std::uint32_t>(stream.size()),
                                         row_bytes * height, &expected_produced);
    for (bool bottom_up : {true, false}) {
      // Filled with 0xEE so that a write into the padding shows, as does a pixel byte that was
      // left out, unless the picture has 0xEE there itself.
      Bytes bitmap(std::size_t{stride} * height, 0xEE);
      // Bottom-up, the picture's first row lies last in memory. With 3 rows at a stride of 8 it
      // starts at byte 16, and the step of -8 leads to bytes 8 and 0.
      std::uint8_t *first_row =
          bottom_up ? &bitmap[std::size_t{height - 1} * stride] : bitmap.data();
      std::uint32_t produced = 0;
      // The stride is unsigned, so it is cast to a signed type before the minus sign; negated
      // first, it would become a huge forward step.
      ASSERT_TRUE(DecodeLzssRows(
          stream.data(), static_cast<std::uint32_t>(stream.size()), first_row,
          bottom_up ? -static_cast<std::ptrdiff_t>(stride) : static_cast<std::ptrdiff_t>(stride),
          row_bytes, height, &produced));
      EXPECT_EQ(produced, expected_produced) << what;
      ExpectRows(bitmap, expected, width, height, bottom_up, what);
    }
  }

  // `bitmap` holds `expected` (packed top-down rows) in padded rows whose
  // padding still reads 0xEE.
  static void ExpectRows(const Bytes &bitmap, const Bytes &expected, std::uint32_t width,
                         std::uint32_t height, bool bottom_up, const std::string &what) {
    const std::uint32_t row_bytes = width * 3;
    const std::uint32_t stride = static_cast<std::uint32_t>(BitmapStride(row_bytes));
    for (std::uint32_t r = 0; r < height; ++r) {
      // Here r counts picture rows from the top. In a bottom-up bitmap of 3 rows, row 0 is found
      // at index 2 and row 2 at index 0.
      const std::uint8_t *row = &bitmap[std::size_t{bottom_up ? height - 1 - r : r} * stride];
      if (!std::equal(row, row + row_bytes, &expected[std::size_t{r} * row_bytes])) {
        std::size_t first = 0;
        while (row[first] == expected[std::size_t{r} * row_bytes + first]) ++first;
        ADD_FAILURE() << what << (bottom_up ? ", bottom-up" : ", top-down") << ": row " << r
                      << " differs from byte " << first;
        // One report for each bitmap is enough, since a decoder that goes wrong in one row tends
        // to spoil the rows after it.
        return;
      }
      for (std::uint32_t k = row_bytes; k < stride; ++k) {
        if (row[k] != 0xEE) {
          ADD_FAILURE() << what << ": padding written in row " << r;
          return;
        }
      }
    }
  }
};

// Pictures larger than the working window, with rows shorter and longer
// than it, and padding of every width.
TEST_P(RowDecoderPath, EncodedPicturesAcrossManyWindows) {
  for (PictureContent content : {PictureContent::kFlatPanels, PictureContent::kMixed,
                                 PictureContent::kNoisyTexture, PictureContent::kScenery}) {
    // A row of 30001 pixels takes 90003 bytes. The cut test below asserts that two windows are
    // less than 144900 bytes, so this row is longer than a whole window.
    for (auto [width, height] : {std::pair{1, 1}, std::pair{2, 3}, std::pair{5, 7},
                                 std::pair{333, 170}, std::pair{1920, 24}, std::pair{30001, 2}}) {
      Bytes stream = EncodeLzss(Picture(width, height, content, width ^ height));
      ExpectRowsSameAsReference(stream, width, height,
                                std::to_string(width) + " x " + std::to_string(height));
    }
  }
}

// The other layouts, made as the rows are handed over: across windows whose
// hand-overs end inside pixels, and cut at many lengths, both ways up, the
// padding untouched.
TEST_P(RowDecoderPath, EveryLayoutAcrossWindowsAndCuts) {
  const std::uint32_t width = 333, height = 170;
  Bytes stream = EncodeLzss(Picture(width, height, PictureContent::kScenery, 5));
  for (PixelLayout layout : {PixelLayout::kRgb, PixelLayout::kBgra, PixelLayout::kRgba}) {
    const std::uint32_t pixel_bytes = BytesPerPixel(layout);
    // The stride need not be that of a bitmap. Four-byte pixels give rows of 1332 bytes at a
    // stride of 1337, so rows begin at odd addresses too.
    const std::uint32_t row_bytes = width * pixel_bytes, stride = row_bytes + 5;
    const bool red_first = layout != PixelLayout::kBgra;
    for (std::size_t cut = 0; cut <= stream.size(); cut += 2003) {
      Bytes bgr = DecodeLzssReference(stream.data(), static_cast<std::uint32_t>(cut),
                                      width * height * 3);
      Bytes expected;
      for (std::size_t p = 0; p < bgr.size(); p += 3) {
        // The reference yields BGR, so the expected rows are made from it by swapping the outer
        // two bytes where red comes first.
        expected.insert(expected.end(), {red_first ? bgr[p + 2] : bgr[p], bgr[p + 1],
                                         red_first ? bgr[p] : bgr[p + 2]});
        // Alpha is 255 even where the stream gave out, so the missing part of a cut picture is
        // opaque black and not transparent.
        if (pixel_bytes == 4) expected.push_back(255);
      }
      for (bool bottom_up : {true, false}) {
        Bytes rows(std::size_t{stride} * height, 0xEE);
        std::uint8_t *first_row = bottom_up ? &rows[std::size_t{height - 1} * stride] : rows.data();
        // The row length passed is that of the decoded BGR, 999 bytes, whatever the layout. Only
        // the stride speaks of the rows as they are written.
        ASSERT_TRUE(DecodeLzssRows(
            stream.data(), static_cast<std::uint32_t>(cut), first_row,
            bottom_up ? -static_cast<std::ptrdiff_t>(stride) : static_cast<std::ptrdiff_t>(stride),
            width * 3, height, nullptr, layout));
        for (std::uint32_t r = 0; r < height; ++r) {
          const std::uint8_t *row = &rows[std::size_t{bottom_up ? height - 1 - r : r} * stride];
          // An ASSERT in the test body ends the whole test, so one wrong layout does not report
          // each of its 170 rows at each cut.
          ASSERT_TRUE(std::equal(row, row + row_bytes, &expected[std::size_t{r} * row_bytes]))
              << "layout " << static_cast<int>(layout) << ", cut at " << cut << ", row " << r;
          ASSERT_TRUE(std::all_of(row + row_bytes, row + stride, [](int b) { return b == 0xEE; }))
              << "padding written in row " << r;
        }
      }
    }
  }
}

// Cut anywhere, a stream leaves the same bytes and the rest black. A picture
// over two windows long, cut at every 61st length and at every one of its
// last 100, against DecodeLzss (held to the reference above); every 610th
// against the reference itself.
TEST_P(RowDecoderPath, StreamsCutAtEveryLength) {
  const std::uint32_t width = 161, height = 300, row_bytes = width * 3;
  const std::uint32_t stride = static_cast<std::uint32_t>(BitmapStride(row_bytes));
  Bytes stream = EncodeLzss(Picture(width, height, PictureContent::kFlatPanels, 2));
  // Guards the test's purpose: should the window grow, the picture must grow with it, or the cuts
  // no longer fall across several windows.
  ASSERT_GT(row_bytes * height, 2 * kLzssWorkingWindow);
  Bytes bitmap(std::size_t{stride} * height);
  // Long steps while more than 100 bytes remain, then single ones up to the whole stream. For 1000
  // bytes the cut goes from 854 to 915 and from there one by one to 1000.
  for (std::size_t cut = 0; cut <= stream.size(); cut += cut + 100 < stream.size() ? 61 : 1) {
    ByteBuffer decoded;
    DecodeLzss(stream.data(), static_cast<std::uint32_t>(cut), decoded, row_bytes * height);
    // The bitmap is used again for each cut, so without this the rows of the cut before could pass
    // for rows just decoded.
    std::fill(bitmap.begin(), bitmap.end(), 0xEE);
    ASSERT_TRUE(DecodeLzssRows(stream.data(), static_cast<std::uint32_t>(cut),
                               &bitmap[std::size_t{height - 1} * stride],
                               -static_cast<std::ptrdiff_t>(stride), row_bytes, height));
    ExpectRows(bitmap, Bytes(decoded.Data(), decoded.Data() + decoded.Size()), width, height, true,
               "cut at " + std::to_string(cut));
    // ExpectRows reports without ending the test, so a broken decoder would otherwise fail again
    // at each further cut.
    if (HasFailure()) return;
    // The long steps are multiples of 61, so every tenth one comes here: 0, 610, 1220. This check
    // also covers the top-down order and the count of bytes supplied.
    if (cut % 610 == 0 || cut == stream.size()) {
      ExpectRowsSameAsReference(Bytes(stream.begin(), stream.begin() + cut), width, height,
                                "cut at " + std::to_string(cut));
    }
  }
}

// Bytes that end where an unreadable page begins: a decoder that reads one
// byte past its stream faults here, on any build, sanitized or not.
class BytesBeforeGuardPage {
 public:
  // Maps the readable pages and one more after them, then takes all access from the last. If the
  // mapping fails, base_ stays null and Usable says so.
  explicit BytesBeforeGuardPage(std::size_t capacity) {
#ifdef _WIN32
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    page_ = system.dwPageSize;
#else
    page_ = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
#endif
    // Rounded up to whole pages, since protection works by the page: with pages of 4096 bytes, a
    // capacity of 5000 gives 8192.
    readable_ = (capacity + page_ - 1) / page_ * page_;
#ifdef _WIN32
    base_ = static_cast<std::uint8_t *>(
        VirtualAlloc(nullptr, readable_ + page_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    // Never read, but VirtualProtect fails without a place to put the old protection.
    DWORD old;
    if (base_ != nullptr) VirtualProtect(base_ + readable_, page_, PAGE_NOACCESS, &old);
#else
    void *mapped = mmap(nullptr, readable_ + page_, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // mmap reports failure with MAP_FAILED, which is not null. It is turned into null so that one
    // test serves both systems.
    base_ = mapped == MAP_FAILED ? nullptr : static_cast<std::uint8_t *>(mapped);
    if (base_ != nullptr) mprotect(base_ + readable_, page_, PROT_NONE);
#endif
  }
  // The object owns its mapping, and a copy would release the same pages a second time.
  BytesBeforeGuardPage(const BytesBeforeGuardPage &) = delete;
  BytesBeforeGuardPage &operator=(const BytesBeforeGuardPage &) = delete;
  ~BytesBeforeGuardPage() {
#ifdef _WIN32
    // MEM_RELEASE demands a size of 0 and frees the whole reservation, guard page included. munmap
    // below needs the full length instead.
    if (base_ != nullptr) VirtualFree(base_, 0, MEM_RELEASE);
#else
    if (base_ != nullptr) munmap(base_, readable_ + page_);
#endif
  }

  bool Usable() const { return base_ != nullptr; }
  // The first `count` bytes of `bytes`, placed so that they end at the page.
  const std::uint8_t *Place(const Bytes &bytes, std::size_t count) {
    // Of 8192 readable bytes, a count of 5000 starts at 3192 and ends right at the guard page. The
    // count may exceed neither the capacity nor the size of bytes, and the next call overwrites
    // what this one placed.
    std::uint8_t *at = base_ + readable_ - count;
    std::copy(bytes.begin(), bytes.begin() + count, at);
    return at;
  }

 private:
  std::size_t page_ = 0;
  std::size_t readable_ = 0;
  std::uint8_t *base_ = nullptr;
};

// Every way the fast loops can near the end of a stream: literal runs,
// references and random bits, cut at every length near the end.
TEST_P(RowDecoderPath, NothingIsReadPastTheStream) {
  const std::uint32_t width = 40, height = 30, row_bytes = width * 3;
  std::mt19937 random(7);
  Bytes noise(600);
  for (std::uint8_t &byte : noise) byte = static_cast<std::uint8_t>(random());
  const Bytes streams[] = {
      EncodeLzss(Picture(width, height, PictureContent::kNoisyTexture, 3)),
      EncodeLzss(Picture(width, height, PictureContent::kScenery, 4)),
      EncodeLzss(Picture(width, height, PictureContent::kMixed, 5)),
      noise,
  };
  for (const Bytes &stream : streams) {
    BytesBeforeGuardPage guarded(stream.size());
    ASSERT_TRUE(guarded.Usable());
    Bytes rows(std::size_t{row_bytes} * height);
    // The last 120 lengths and the whole stream: for the 600 bytes of noise, cuts from 480 to 600.
    // A stream of 120 bytes or fewer starts from the empty cut.
    for (std::size_t cut = stream.size() > 120 ? stream.size() - 120 : 0; cut <= stream.size();
         ++cut) {
      // Placed anew for each cut, so that the cut itself, and not the end of the whole stream,
      // meets the guard page.
      const std::uint8_t *at = guarded.Place(stream, cut);
      ByteBuffer decoded;
      DecodeLzss(at, static_cast<std::uint32_t>(cut), decoded, row_bytes * height);
      // The stride equals the row length, so the rows lie packed and can be compared with
      // DecodeLzss's output in one piece.
      ASSERT_TRUE(DecodeLzssRows(at, static_cast<std::uint32_t>(cut), rows.data(), row_bytes,
                                 row_bytes, height));
      ASSERT_TRUE(std::equal(rows.begin(), rows.end(), decoded.Data())) << "cut at " << cut;
    }
  }
}

TEST_P(RowDecoderPath, FlippedBitsAndRandomStreams) {
  Bytes stream = EncodeLzss(Picture(301, 97, PictureContent::kScenery, 8));
  std::mt19937 random(23);
  for (int round = 0; round < 30; ++round) {
    Bytes damaged = stream;
    for (int flips = 0; flips < 1 + round % 4; ++flips) {
      damaged[random() % damaged.size()] ^= static_cast<std::uint8_t>(1u << (random() % 8));
    }
    ExpectRowsSameAsReference(damaged, 301, 97, "flipped, round " + std::to_string(round));
  }
  for (int round = 0; round < 30; ++round) {
    // Mostly long references, so the output runs through several windows.
    Bytes random_stream(random() % 40000);
    for (auto &byte : random_stream) {
      byte = static_cast<std::uint8_t>(random());
      if (round % 2) byte &= 0x6F;
    }
    // Neither side can be 0, which the bottom-up start in the helper relies on. The size has
    // nothing to do with the stream, so the stream may end early or have bytes left over.
    std::uint32_t width = 1 + random() % 700, height = 1 + random() % 200;
    ExpectRowsSameAsReference(random_stream, width, height,
                              "random, round " + std::to_string(round));
  }
}

// GetPicture's pixel block is what CopyRowsBottomUp makes of DecodeLzss's
// output, and what the reference decodes, wherever the stream is cut.
TEST_P(RowDecoderPath, GetPictureMatchesTheFullSizeRoad) {
  const std::uint32_t width = 257, height = 200, row_bytes = width * 3;
  Bytes pixels = Picture(width, height, PictureContent::kScenery, 5);
  BestShotFields fields;
  fields.width = static_cast<std::uint16_t>(width);
  fields.height = static_cast<std::uint16_t>(height);
  Bytes file = MakeBestShotFile(fields, pixels, 104);
  // The stream begins 24 bytes into the file, and each use of 24 below steps over what comes
  // before it.
  std::size_t stream_length = file.size() - 24;
  for (std::size_t cut :
       {stream_length, stream_length / 3, std::size_t{80}, stream_length * 2 / 3}) {
    Bytes source(file.begin(), file.begin() + 24 + cut);
    // The source is kept at 104 bytes or more. A cut of 80 gives just that, 24 + 80, and a shorter
    // one would be filled up with zeros. The stream length is taken afterwards, so both decoders
    // would see such zeros as well.
    source.resize(std::max<std::size_t>(source.size(), 104), 0);
    const std::uint8_t *stream = source.data() + 24;
    std::uint32_t length = static_cast<std::uint32_t>(source.size() - 24);
    ByteBuffer decoded;
    DecodeLzss(stream, length, decoded, row_bytes * height);
    Bytes expected(BitmapStride(row_bytes) * height, 0);
    CopyRowsBottomUp(expected.data(), decoded.Data(), width, height, 24);
    // The first link of the chain: DecodeLzss equals the reference here, the expected block was
    // copied from its output, and GetPicture's block is then held to that.
    ASSERT_EQ(Bytes(decoded.Data(), decoded.Data() + decoded.Size()),
              DecodeLzssReference(stream, length, row_bytes * height));

    HLOCAL info = nullptr, bits = nullptr;
    ASSERT_EQ(GetPicture(reinterpret_cast<const char *>(source.data()),
                         static_cast<LONG>(source.size()), 1, &info, &bits, nullptr, 0),
              0);
    // The block is copied out while it is locked, because both handles belong to the caller, who
    // frees them before the comparison.
    auto *block = static_cast<const std::uint8_t *>(LocalLock(bits));
    Bytes got(block, block + expected.size());
    LocalUnlock(bits);
    LocalFree(info);
    LocalFree(bits);
    // The padding is never written, so only the rows are compared.
    for (std::uint32_t r = 0; r < height; ++r) {
      // Both blocks are stored bottom-up, so r counts rows in memory and needs no turning round.
      std::size_t at = r * BitmapStride(row_bytes);
      ASSERT_TRUE(std::equal(&got[at], &got[at] + row_bytes, &expected[at]))
          << "cut at " << cut << ", block row " << r;
    }
  }
}

// The scaled decode, its box sums taken by each path's own code, against
// the rule's reference: rows shorter and longer than the window, boxes of
// one pixel and of many, cut streams, two layouts at a padded stride.
TEST_P(RowDecoderPath, ScaledPicturesByTheRule) {
  struct {
    std::uint16_t width, height;
    PictureContent content;
    std::size_t cut;  // stream bytes kept; 0: all
    std::vector<std::pair<std::uint32_t, std::uint32_t>> sizes;
  } cases[] = {
      {333, 170, PictureContent::kScenery, 0, {{37, 19}, {332, 169}, {1, 1}, {41, 170}, {333, 3}}},
      {1920, 24, PictureContent::kMixed, 0, {{256, 3}, {100, 24}, {1919, 23}}},
      {30001, 2, PictureContent::kNoisyTexture, 0, {{2999, 1}, {7, 2}}},
      {257, 200, PictureContent::kFlatPanels, 20011, {{64, 50}, {9, 199}}},
  };
  for (const auto &c : cases) {
    BestShotFields fields;
    fields.width = c.width;
    fields.height = c.height;
    Bytes file = MakeBestShotFile(fields, Picture(c.width, c.height, c.content, c.height), 104);
    if (c.cut != 0) file.resize(24 + c.cut);
    file.resize(std::max<std::size_t>(file.size(), 104), 0);
    for (auto [width, height] : c.sizes) {
      Bytes expected = ReferenceScaledRgb(file, width, height);
      for (PixelLayout layout : {PixelLayout::kRgb, PixelLayout::kBgra}) {
        const std::uint32_t row_bytes = width * BytesPerPixel(layout), stride = row_bytes + 3;
        Bytes rows(std::size_t{stride} * height, 0xEE);
        std::uint32_t produced = 0;
        ASSERT_TRUE(DecodeScaledPictureRows(
            BestShotHeader(file.data()), file.data(), static_cast<std::uint32_t>(file.size()),
            ScaledRows{rows.data(), static_cast<std::ptrdiff_t>(stride), width, height, layout},
            &produced));
        std::uint32_t supplied = 0;
        ReferencePicture(file, &supplied);
        EXPECT_EQ(produced, supplied);
        for (std::uint32_t r = 0; r < height; ++r) {
          for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint8_t *rgb = &expected[(std::size_t{r} * width + x) * 3];
            const std::uint8_t *got = &rows[std::size_t{r} * stride + x * BytesPerPixel(layout)];
            bool red_first = layout == PixelLayout::kRgb;
            Bytes want = {red_first ? rgb[0] : rgb[2], rgb[1], red_first ? rgb[2] : rgb[0]};
            ASSERT_EQ(Bytes(got, got + 3), want)
                << c.width << " x " << c.height << " to " << width << " x " << height
                << ", row " << r << ", column " << x;
          }
          ASSERT_TRUE(std::all_of(&rows[std::size_t{r} * stride + row_bytes],
                                  &rows[std::size_t{r} * stride + stride],
                                  [](int b) { return b == 0xEE; }))
              << "padding written in row " << r;
        }
      }
    }
  }
}

// GoogleTest puts this into the test's name, so it must be unique within the suite and made of
// letters, digits and underscores.
std::string PathName(const testing::TestParamInfo<LzssPath> &info) {
  switch (info.param) {
    case LzssPath::kSsse3: return "Ssse3";
    case LzssPath::kSse2: return "Sse2";
    case LzssPath::kPlain: break;
  }
  return "Plain";
}

INSTANTIATE_TEST_SUITE_P(Paths, DecoderPath,
                         testing::Values(LzssPath::kPlain, LzssPath::kSse2, LzssPath::kSsse3),
                         PathName);
// A suite of its own: RowDecoderPath inherits the fixture and its helper, but the tests written
// for DecoderPath are not run again under it.
INSTANTIATE_TEST_SUITE_P(Paths, RowDecoderPath,
                         testing::Values(LzssPath::kPlain, LzssPath::kSse2, LzssPath::kSsse3),
                         PathName);

}  // namespace
