// Converted pictures read back by libpng, an independent decoder, against
// the bit-by-bit reference decoder; BMP files, outcomes and the command line.
#include <gtest/gtest.h>
#include <iconv.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "convert/bmp_writer.h"
#include "convert/command_line.h"
#include "convert/shot_conversion.h"
#include "tests/support/shot_files.h"
#include "tests/support/reference_lzss.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// What ReadPng found in one file. Both maps are keyed by chunk keyword, so a repeated keyword
// would leave just its last text.
struct DecodedPng {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  int bit_depth = 0;
  int colour_type = 0;
  Bytes rgb;  // top-down rows
  std::map<std::string, std::string> texts;
  // The language tag of each iTXt chunk; tEXt chunks have none.
  std::map<std::string, std::string> languages;
};

// The read position libpng's callback works from. It borrows the bytes, so the vector has to
// outlive the whole read.
struct MemoryReader {
  const Bytes *bytes;
  std::size_t at;
};

// Called by libpng whenever it wants more input, and it must deliver exactly `length` bytes. A
// short file ends in png_error, which does not return but jumps to the setjmp in ReadPng, so the
// copy below stays within the vector.
void ReadFromMemory(png_structp png, png_bytep out, png_size_t length) {
  auto *reader = static_cast<MemoryReader *>(png_get_io_ptr(png));
  if (reader->at + length > reader->bytes->size()) png_error(png, "read past the end");
  std::memcpy(out, reader->bytes->data() + reader->at, length);
  reader->at += length;
}

// Decodes with no transformations requested, so the pixels, bit depth and colour type are those
// stored in the file, not something libpng converted them to.
DecodedPng ReadPng(const Bytes &file) {
  DecodedPng result;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_infop end_info = png_create_info_struct(png);
  MemoryReader reader{&file, 0};
  // An error inside libpng comes back here with a nonzero value. The jump target has to be set
  // before the first read; after a failure the caller gets an empty picture and the test is
  // already marked as failed.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, &end_info);
    ADD_FAILURE() << "libpng refused the file";
    return DecodedPng();
  }
  png_set_read_fn(png, &reader, ReadFromMemory);
  png_read_info(png, info);
  result.width = png_get_image_width(png, info);
  result.height = png_get_image_height(png, info);
  result.bit_depth = png_get_bit_depth(png, info);
  result.colour_type = png_get_color_type(png, info);
  std::size_t row_bytes = png_get_rowbytes(png, info);
  result.rgb.resize(row_bytes * result.height);
  std::vector<png_bytep> rows(result.height);
  // libpng fills one buffer per row; pointing them into a single block gives contiguous top-down
  // rows that compare directly with the reference.
  for (std::uint32_t r = 0; r < result.height; ++r) rows[r] = &result.rgb[r * row_bytes];
  png_read_image(png, rows.data());
  // Text chunks may also stand after the pixels. Reading to the end collects those in end_info,
  // which is why the loop below goes through both structures.
  png_read_end(png, end_info);
  for (png_infop chunks : {info, end_info}) {
    png_textp text = nullptr;
    int count = png_get_text(png, chunks, &text, nullptr);
    for (int i = 0; i < count; ++i) {
      // libpng reports the chunk type through the compression field: this value means an
      // uncompressed iTXt chunk, PNG_TEXT_COMPRESSION_NONE a tEXt chunk. The remaining values are
      // compressed forms and fail the expectation.
      bool international = text[i].compression == PNG_ITXT_COMPRESSION_NONE;
      EXPECT_TRUE(international || text[i].compression == PNG_TEXT_COMPRESSION_NONE)
          << "uncompressed, for every viewer";
      // libpng keeps the length of an iTXt text in a field of its own and leaves text_length at 0
      // for it.
      std::size_t length = international ? text[i].itxt_length : text[i].text_length;
      result.texts[text[i].key] = std::string(text[i].text, length);
      if (international) {
        result.languages[text[i].key] = text[i].lang;
        EXPECT_STREQ(text[i].lang_key, "") << "no translated keyword";
      }
    }
  }
  png_destroy_read_struct(&png, &info, &end_info);
  return result;
}

// The reference decoder's top-down rows, from blue-green-red to RGB.
Bytes ReferenceRgb(const Bytes &file, std::uint32_t width, std::uint32_t height) {
  // The pixel stream starts after the header, whose length depends on the kind in byte 4: 104
  // bytes for kind 2, otherwise 24.
  std::uint32_t header = file[4] == 2 ? 104 : 24;
  Bytes pixels =
      DecodeLzssReference(file.data() + header, file.size() - header, width * height * 3);
  // Swapping the first and third byte of each pixel turns blue-green-red into RGB. The step of 3
  // relies on a whole number of pixels, as width * height * 3 gives.
  for (std::size_t i = 0; i < pixels.size(); i += 3) std::swap(pixels[i], pixels[i + 2]);
  return pixels;
}

// Undoes the \xHH of the text chunks, as any reader can.
std::string Unescape(const std::string &text) {
  std::string bytes;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // An escape is four characters, so the last digit, at i + 3, must still be inside the text.
    // For \x83X the digits 83 become one byte, i moves on by 3 and the loop by 1 more, and the X
    // is then copied as it is. A backslash without an x after it is copied too.
    if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x') {
      bytes += static_cast<char>(std::stoi(text.substr(i + 2, 2), nullptr, 16));
      i += 3;
    } else {
      bytes += text[i];
    }
  }
  return bytes;
}

// pngcheck judges what we write, verbosely, so that its warnings count too.
void ExpectPngcheckAccepts(const Bytes &png, const std::string &name) {
  std::string path = testing::TempDir() + "conversion_test_" + name + ".png";
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before pngcheck opens it.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(png.data()),
                                              static_cast<std::streamsize>(png.size()));
  std::string command = "pngcheck -vt '" + path + "' >/dev/null 2>&1";
  int status = std::system(command.c_str());
  // A shell exits with 127 when it cannot find a command, and system() returns that code in the
  // second byte of the status. Checking it apart tells a missing tool from a rejected file.
  EXPECT_NE(status, 127 << 8) << "pngcheck is not installed (tools/setup.sh installs it)";
  EXPECT_EQ(status, 0) << command;
  std::remove(path.c_str());
}

// The shot most tests start from. Its score and slow value are fixed, so the expected texts below
// can be written out in full.
Bytes Shot(int kind, std::uint16_t width, std::uint16_t height, const std::string &spell = "x") {
  BestShotFields fields;
  fields.kind = kind;
  fields.width = width;
  fields.height = height;
  // The largest 32-bit unsigned value: a score handled as signed on the way would come out as -1
  // in the texts.
  fields.score = 4294967295u;
  fields.slow = 2.5f;
  fields.spell_name = spell;
  return MakeBestShotFile(fields, CountingPixels(width, height), 104);
}

// Takes the file by value, so the caller's copy keeps its full length. A length beyond the end
// would append zeros instead of cutting.
Bytes Cut(Bytes file, std::size_t length) {
  file.resize(length);
  return file;
}

// `incomplete` is what IsIncomplete() must answer: true where the stream ends before width *
// height * 3 bytes are decoded.
struct RoundTripCase {
  const char *name;
  Bytes file;
  std::uint32_t width;
  std::uint32_t height;
  bool incomplete;
};


TEST(PngRoundTrip, LibpngReadsExactlyTheReferencePixelsTopDown) {
  // Both header kinds, the smallest picture, odd and wide rows, and two streams that run out. The
  // 9 by 40 picture needs 1080 bytes but keeps 300 bytes of its stream; the 64 by 64 one needs
  // 12288 and keeps 50.
  const RoundTripCase cases[] = {
      {"kind1", Shot(1, 4, 3), 4, 3, false},
      {"kind2_odd_width", Shot(2, 7, 5), 7, 5, false},
      {"one_by_one", Shot(1, 1, 1), 1, 1, false},
      {"wide_row", Shot(2, 333, 2), 333, 2, false},
      {"cut_stream", Cut(Shot(2, 9, 40), 104 + 300), 9, 40, true},
      // A cut kind 1 shot is padded to 104 bytes; the padding ends the stream.
      {"stream_ends_early", Cut(Shot(1, 64, 64), 24 + 50), 64, 64, true},
  };
  for (const RoundTripCase &c : cases) {
    SCOPED_TRACE(c.name);
    Bytes file = c.file;
    // ConvertShot fails on anything under 104 bytes, and the cut kind 1 file has 24 + 50 = 74. The
    // padded copy also goes to ReferenceRgb, so both decoders see the same stream.
    if (file.size() < 104) file.resize(104, 0);
    ShotConversion shot = ConvertShot(file.data(), file.size(), ImageFormat::kPng, 6);
    ASSERT_EQ(shot.outcome, ShotConversion::Outcome::kConverted) << shot.problem;
    EXPECT_EQ(shot.IsIncomplete(), c.incomplete);
    DecodedPng png = ReadPng(shot.image);
    EXPECT_EQ(png.width, c.width);
    EXPECT_EQ(png.height, c.height);
    EXPECT_EQ(png.bit_depth, 8);
    EXPECT_EQ(png.colour_type, PNG_COLOR_TYPE_RGB);
    // For the cut streams this also compares the part the stream did not supply, so the two
    // decoders have to fill it alike.
    EXPECT_EQ(png.rgb, ReferenceRgb(file, c.width, c.height));
    ExpectPngcheckAccepts(shot.image, c.name);
  }
}

TEST(PngRoundTrip, EveryLevelGivesThePixels) {
  Bytes file = Shot(1, 20, 10);
  // Both ends of the range the command line accepts, and 1; the other tests use 6. The level may
  // change the size of the file but not a pixel.
  for (int level : {0, 1, 9}) {
    ShotConversion shot = ConvertShot(file.data(), file.size(), ImageFormat::kPng, level);
    EXPECT_EQ(ReadPng(shot.image).rgb, ReferenceRgb(file, 20, 10)) << level;
  }
}

TEST(PngText, CarriesTheInformationTextWithLineFeeds) {
  Bytes file = Shot(2, 3, 3, "Star Sign \"Dream Sky\"");
  ShotConversion shot = ConvertShot(file.data(), file.size(), ImageFormat::kPng, 6);
  // Whole maps are compared, so an extra or missing chunk fails as well as a wrong text. The slow
  // value 2.5 is written with six decimals and a percent sign.
  std::map<std::string, std::string> expected = {
      {"Score", "4294967295"},
      {"Slow", "2.500000%"},
      {"SpellName", "Star Sign \"Dream Sky\""},
      {"Comment", "Score: 4294967295\nSlow: 2.500000%\nSpellName: Star Sign \"Dream Sky\""},
  };
  EXPECT_EQ(ReadPng(shot.image).texts, expected);

  // A kind 1 header has no spell name, so both the SpellName chunk and its line in Comment must be
  // absent, not merely empty.
  Bytes short_header = Shot(1, 3, 3);
  shot = ConvertShot(short_header.data(), short_header.size(), ImageFormat::kPng, 6);
  expected = {{"Score", "4294967295"}, {"Slow", "2.500000%"},
              {"Comment", "Score: 4294967295\nSlow: 2.500000%"}};
  EXPECT_EQ(ReadPng(shot.image).texts, expected);
}

// The bytes of a name read as Japanese text, written back in code page 932.
std::string CodePage932(const std::string &utf8) {
  iconv_t converter = iconv_open("CP932", "UTF-8");
  // The UTF-8 length is always enough room: a code page 932 character takes at most two bytes and
  // no more than its UTF-8 form. ASCII takes 1 byte in both, half-width katakana 1 against 3, a
  // kanji 2 against 3.
  std::string bytes(utf8.size(), '\0');
  char *in = const_cast<char *>(utf8.data());
  std::size_t in_left = utf8.size();
  char *out = &bytes[0];
  std::size_t out_left = bytes.size();
  // iconv moves both pointers and lowers both counts as it goes; it returns -1 when a character
  // has no form in the target code page or the input is malformed.
  EXPECT_NE(iconv(converter, &in, &in_left, &out, &out_left), static_cast<std::size_t>(-1));
  iconv_close(converter);
  // out_left is the room not used, so this drops the zero bytes left over at the end.
  bytes.resize(bytes.size() - out_left);
  return bytes;
}

TEST(PngText, EverySpellNameByteComesBackExactly) {
  std::string all_bytes;
  // Starts at 1 because a text chunk cannot hold a zero byte.
  for (int b = 1; b < 256; ++b) all_bytes += static_cast<char>(b);
  // The last four names split the 255 nonzero bytes into pieces of 79, 79, 79 and 18, so each
  // value occurs once among them: 1 to 79, 80 to 158, 159 to 237 and 238 to 255. In the literals,
  // a hex escape runs on until a character that is no hex digit, so \x83X is two bytes.
  const std::string names[] = {
      "",
      "\x83X\x83y\x83\x8B",   // Japanese text, one of its bytes a C1 control
      "\x83\x5C back\\slash",  // a trail byte that is a backslash, and a backslash
      "tab\there\r\nnewline \x7F",
      all_bytes.substr(0, 79), all_bytes.substr(79, 79), all_bytes.substr(158, 79),
      all_bytes.substr(237),
  };
  for (const std::string &name : names) {
    Bytes file = Shot(2, 2, 2, name);
    ShotConversion shot = ConvertShot(file.data(), file.size(), ImageFormat::kPng, 6);
    DecodedPng png = ReadPng(shot.image);
    // A language tag shows that the name was read as Japanese and stored in UTF-8. Without one the
    // bytes outside plain text were escaped, so the way back to the original bytes differs.
    bool japanese = png.languages.count("SpellName") != 0;
    auto bytes = [&](const std::string &text) {
      return japanese ? CodePage932(text) : Unescape(text);
    };
    EXPECT_EQ(bytes(png.texts["SpellName"]), name);
    // The lines before the name are ASCII with no escapes, and both ways back leave them
    // unchanged, so the whole comment can be undone in one go.
    EXPECT_EQ(bytes(png.texts["Comment"]),
              "Score: 4294967295\nSlow: 2.500000%\nSpellName: " + name);
    ExpectPngcheckAccepts(shot.image, "spell_name");
  }
}

TEST(PngText, JapaneseNamesAreUtf8InInternationalText) {
  struct NameCase {
    std::string bytes;
    std::string text;
    const char *language;  // of SpellName and Comment; null: tEXt
  };
  // The first name is 22 bytes for 11 double-byte characters. The second mixes a double-byte
  // character (87 40) with a single-byte half-width one (B1). The last ends in 83, a lead byte
  // with nothing after it, so it is not valid Japanese text: both 83 bytes are escaped, while 58
  // is a plain X.
  const NameCase cases[] = {
      {"\x90\xAF\x95\x84\x81\x75\x83\x68\x83\x8A\x81\x5B\x83\x80\x83\x58\x83\x4A\x83\x43\x81\x76",
       "星符「ドリームスカイ」", "ja"},
      {"\x87\x40\xB1", "①ｱ", "ja"},
      {"Plain ~ Name 123", "Plain ~ Name 123", nullptr},
      {"\x83\x58\x83", "\\x83X\\x83", nullptr},
  };
  for (const NameCase &c : cases) {
    SCOPED_TRACE(c.text);
    Bytes file = Shot(2, 2, 2, c.bytes);
    ShotConversion shot = ConvertShot(file.data(), file.size(), ImageFormat::kPng, 6);
    DecodedPng png = ReadPng(shot.image);
    EXPECT_EQ(png.texts["SpellName"], c.text);
    EXPECT_EQ(png.texts["Comment"], "Score: 4294967295\nSlow: 2.500000%\nSpellName: " + c.text);
    std::map<std::string, std::string> languages;
    if (c.language) languages = {{"SpellName", c.language}, {"Comment", c.language}};
    // Comparing the whole map also proves that Score and Slow carry no tag, and that an ASCII or
    // undecodable name leaves every chunk as tEXt.
    EXPECT_EQ(png.languages, languages);
    ExpectPngcheckAccepts(shot.image, "japanese");
  }
}

TEST(Bmp, IsTheBottomUpBitmapWithItsSizeFilledIn) {
  // Rows of 3, 6, 12 and 15 bytes, which need 1, 2, 0 and 1 bytes of padding.
  for (std::uint16_t width : {1, 2, 4, 5}) {
    SCOPED_TRACE(width);
    const std::uint16_t height = 3;
    Bytes file = Shot(2, width, height);
    ShotConversion shot = ConvertShot(file.data(), file.size(), ImageFormat::kBmp, 6);
    ASSERT_EQ(shot.outcome, ShotConversion::Outcome::kConverted);
    const Bytes &bmp = shot.image;
    // BMP rows are padded to a multiple of four bytes. For width 5, 15 + 3 = 18 rounds down to 16;
    // for width 4, 12 + 3 = 15 rounds down to 12, so a row that already fits gets nothing added.
    std::size_t stride = (width * 3 + 3) & ~3u;
    // Reads a little-endian value from single bytes, so neither alignment nor the host's byte
    // order matters. The top byte is made unsigned before the shift, since a promoted int could
    // overflow.
    auto le32 = [&](std::size_t at) {
      return std::uint32_t(bmp[at]) | bmp[at + 1] << 8 | bmp[at + 2] << 16 |
             std::uint32_t(bmp[at + 3]) << 24;
    };
    // The pixels follow a 14-byte file header and a 40-byte information header, 54 bytes together.
    ASSERT_EQ(bmp.size(), 54 + stride * height);
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    EXPECT_EQ(le32(2), bmp.size());
    EXPECT_EQ(le32(10), 54u);
    EXPECT_EQ(le32(14), 40u);
    EXPECT_EQ(le32(18), width);
    // A positive height is what marks the rows as stored from the bottom up.
    EXPECT_EQ(le32(22), height);
    // The bit count is a 16-bit field; the mask removes the first half of the compression field
    // that follows it.
    EXPECT_EQ(le32(28) & 0xFFFF, 24u);
    EXPECT_EQ(le32(30), 0u);
    EXPECT_EQ(le32(34), stride * height);
    // Both the decoded stream and a BMP file keep blue first, so these pixels are compared without
    // the swap ReferenceRgb does. The 104 is the header of the kind 2 shot made above.
    Bytes bgr = DecodeLzssReference(file.data() + 104, file.size() - 104, width * height * 3);
    for (std::uint32_t r = 0; r < height; ++r) {
      // Row r counts from the top while the file starts with the bottom row. With width 5 and
      // height 3, row 0 is at 54 + 2 * 16 = 86.
      const std::uint8_t *row = &bmp[54 + (height - 1 - r) * stride];
      EXPECT_EQ(Bytes(row, row + width * 3), Bytes(&bgr[r * width * 3], &bgr[(r + 1) * width * 3]));
      for (std::size_t pad = width * 3; pad < stride; ++pad) EXPECT_EQ(row[pad], 0) << "padding";
    }
  }
}

// --max-size: the size that fits, by the rule, and the rule's pixels, in
// both kinds of file; the picture's size and counts stay the picture's.
TEST(MaxSize, GivesThePixelsOfTheFittedSizeInPngAndBmp) {
  // The tighter side sets the scale and the other is rounded to the nearest pixel. 64 by 36 in 16
  // by 16 shrinks by 4 to 16 by 9; 7 by 20 in 4 by 4 shrinks by 5, and 7 / 5 = 1.4 gives 1; 40 by
  // 30 in 10 by 100 shrinks by 4, and 7.5 gives 8. A picture that fits keeps its size.
  const struct {
    const char *name;
    Bytes file;
    MaxSize box;
    std::uint32_t width, height;
  } cases[] = {
      {"wide", Shot(2, 64, 36), {16, 16}, 16, 9},
      {"tall_odd", Shot(1, 7, 20), {4, 4}, 1, 4},
      {"fits_as_it_is", Shot(1, 5, 3), {5, 3}, 5, 3},
      {"cut_stream", Cut(Shot(2, 40, 30), 104 + 400), {10, 100}, 10, 8},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Bytes expected = ReferenceScaledRgb(c.file, c.width, c.height);
    ShotConversion png = ConvertShot(c.file.data(), c.file.size(), ImageFormat::kPng, 6, c.box);
    ASSERT_EQ(png.outcome, ShotConversion::Outcome::kConverted) << png.problem;
    DecodedPng read = ReadPng(png.image);
    EXPECT_EQ(read.width, c.width);
    EXPECT_EQ(read.height, c.height);
    EXPECT_EQ(read.rgb, expected);
    EXPECT_EQ(read.texts["Score"], "4294967295");
    // These fields describe the picture before it was shrunk: the first case still counts 64 * 36
    // * 3 = 6912 bytes, although its image has only 16 * 9 * 3 = 432.
    EXPECT_EQ(png.width * png.height * 3, png.picture_bytes);
    ExpectPngcheckAccepts(png.image, c.name);

    ShotConversion bmp = ConvertShot(c.file.data(), c.file.size(), ImageFormat::kBmp, 6, c.box);
    ASSERT_EQ(bmp.outcome, ShotConversion::Outcome::kConverted) << bmp.problem;
    std::size_t stride = (c.width * 3 + 3) & ~3u;
    ASSERT_EQ(bmp.image.size(), 54 + stride * c.height);
    for (std::uint32_t r = 0; r < c.height; ++r) {
      const std::uint8_t *row = &bmp.image[54 + (c.height - 1 - r) * stride];
      for (std::uint32_t x = 0; x < c.width; ++x) {
        // The reference is packed top-down RGB without padding, so its index uses the width, where
        // the BMP row above uses the stride. The channels are turned round for the comparison.
        const std::uint8_t *rgb = &expected[(r * c.width + x) * 3];
        EXPECT_EQ(Bytes(row + 3 * x, row + 3 * x + 3), (Bytes{rgb[2], rgb[1], rgb[0]}))
            << "row " << r << ", column " << x;
      }
    }
  }
}

TEST(Outcome, FollowsTheHeaderAndThePluginsLimits) {
  Bytes good = Shot(1, 4, 4);
  Bytes wrong_magic = good;
  wrong_magic[0] = 'b';
  Bytes no_height = good;
  // Bytes 14 and 15 hold the height, 12 and 13 the width; each variant zeroes both bytes of one
  // field and leaves the rest of the header intact.
  no_height[14] = no_height[15] = 0;
  Bytes no_width = good;
  no_width[12] = no_width[13] = 0;
  // A zero height means the file is not a best shot at all, but a zero width is a best shot that
  // fails. The difference matters to a caller that skips one and reports the other. 103 bytes is
  // one short of the minimum, and the empty file must be judged without reading a byte.
  struct Case {
    const char *name;
    Bytes file;
    ShotConversion::Outcome outcome;
  } cases[] = {
      {"good", good, ShotConversion::Outcome::kConverted},
      {"wrong magic", wrong_magic, ShotConversion::Outcome::kNotBestShot},
      {"height 0", no_height, ShotConversion::Outcome::kNotBestShot},
      {"text file", Bytes{'h', 'e', 'l', 'l', 'o'}, ShotConversion::Outcome::kNotBestShot},
      {"empty", Bytes{}, ShotConversion::Outcome::kNotBestShot},
      {"header, but shorter than 104 bytes", Cut(good, 103), ShotConversion::Outcome::kFailed},
      {"width 0, which no viewer shows", no_width, ShotConversion::Outcome::kFailed},
  };
  for (const Case &c : cases) {
    ShotConversion shot = ConvertShot(c.file.data(), c.file.size(), ImageFormat::kPng, 6);
    EXPECT_EQ(shot.outcome, c.outcome) << c.name;
    // A problem text must be there exactly when the outcome is kFailed; a file that is not a best
    // shot gives none.
    EXPECT_EQ(shot.outcome == ShotConversion::Outcome::kFailed, !shot.problem.empty()) << c.name;
  }
}

// The words are the arguments alone, without the program's name in front. Each one fills both
// members of its Argument.
ParsedCommandLine Parse(std::vector<std::string> words) {
  std::vector<Argument> arguments;
  for (const std::string &word : words) arguments.push_back({word, word});
  return ParseCommandLine(arguments);
}

TEST(CommandLine, TakesTheUsualForms) {
  // Covers bundled flags, a value in the next word, one joined to a short option, one after an
  // equals sign, and an option after a path. The -- ends the options, so -b is taken as a path.
  ParsedCommandLine parsed =
      Parse({"-fq", "-o", "out", "-j8", "--level=9", "--bmp", "a", "--", "-b"});
  ASSERT_EQ(parsed.usage_error, "");
  const Options &o = parsed.options;
  EXPECT_TRUE(o.force && o.quiet && !o.verbose);
  EXPECT_EQ(*o.output_folder, Path("out"));
  EXPECT_EQ(o.jobs, 8u);
  EXPECT_EQ(o.level, 9);
  EXPECT_EQ(o.format, ImageFormat::kBmp);
  EXPECT_EQ(o.paths, (std::vector<Path>{"a", "-b"}));

  parsed = Parse({"--output=o", "--jobs", "2", "--level", "0", "-v", "x"});
  ASSERT_EQ(parsed.usage_error, "");
  EXPECT_EQ(*parsed.options.output_folder, Path("o"));
  EXPECT_EQ(parsed.options.jobs, 2u);
  EXPECT_EQ(parsed.options.level, 0);
  EXPECT_EQ(Parse({"-ox", "y"}).options.output_folder, Path("x"));
  EXPECT_FALSE(parsed.options.max_size);
  // In -fs256x144 the f is a flag, and s then takes the rest of the word as its value.
  for (const auto &words : {std::vector<std::string>{"-s", "256x144", "a"},
                            std::vector<std::string>{"-fs256x144", "a"},
                            std::vector<std::string>{"--max-size=256x144", "a"},
                            std::vector<std::string>{"--max-size", "256x144", "a"}}) {
    parsed = Parse(words);
    ASSERT_EQ(parsed.usage_error, "") << words[0];
    ASSERT_TRUE(parsed.options.max_size) << words[0];
    EXPECT_EQ(parsed.options.max_size->width, 256u);
    EXPECT_EQ(parsed.options.max_size->height, 144u);
  }
  // 65535 is the largest side accepted; the next test has 65536 refused.
  parsed = Parse({"-s", "65535x1", "a"});
  EXPECT_EQ(parsed.options.max_size->width, 65535u);
  EXPECT_TRUE(Parse({"--help"}).options.help);
  EXPECT_TRUE(Parse({"-V"}).options.version);
}

TEST(CommandLine, RefusesWhatItCannotDo) {
  // 0x10 is a width of zero here, not a hexadecimal number, and the separator has to be a small x.
  // Paths are given wherever possible, so that the option is the only reason to refuse.
  const std::vector<std::vector<std::string>> refused = {
      {},                        // no PATH
      {"--frobnicate", "a"},     // unknown long option
      {"-x", "a"},               // unknown short option
      {"--level", "10", "a"},    {"--level=", "a"}, {"--level", "-1", "a"}, {"--level", "x", "a"},
      {"-j", "0", "a"},          {"-j", "many", "a"},
      {"-s", "0x10", "a"},       {"-s", "10x0", "a"},  {"-s", "65536x1", "a"},
      {"-s", "10", "a"},         {"-s", "10x", "a"},   {"--max-size", "x10", "a"},
      {"-s", "10X10", "a"},      {"-s", "-1x10", "a"}, {"--max-size=", "a"},
      {"a", "-o"},               // a value missing at the end
      {"--force=yes", "a"},      // a flag with a value
      {"-q", "-v", "a"},         // both at once
      {"-"},                     // standard input
  };
  for (const auto &words : refused) {
    std::string joined;
    for (const std::string &word : words) joined += word + " ";
    // Only the presence of an error is checked, so its wording can change freely.
    EXPECT_NE(Parse(words).usage_error, "") << joined;
  }
}

}  // namespace
