// Each instruction-set path of the decoder against the reference decoder,
// on streams of every kind: encoded, cut, damaged and random, with output
// lengths shorter and longer than the stream supplies.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "decode/lzss.h"
#include "decode/lzss_paths.h"
#include "tests/support/reference_lzss.h"
#include "tools/best_shot_writer.h"
#include "tools/lzss_encoder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

class DecoderPath : public testing::TestWithParam<LzssPath> {
 protected:
  void SetUp() override {
    if (!LzssPathSupported(GetParam())) GTEST_SKIP() << "the processor lacks this path";
    ForceLzssPath(GetParam());
  }
  void TearDown() override { ForceLzssPath(BestLzssPath()); }

  static void ExpectSameAsReference(const Bytes &stream, std::uint32_t output_length,
                                    const std::string &what) {
    ByteBuffer output;
    DecodeLzss(stream.data(), static_cast<std::uint32_t>(stream.size()), output, output_length);
    ASSERT_EQ(output.Size(), output_length) << what;
    Bytes expected =
        DecodeLzssReference(stream.data(), static_cast<std::uint32_t>(stream.size()), output_length);
    if (output_length == 0) return;
    Bytes got(output.Data(), output.Data() + output_length);
    if (got == expected) return;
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
      Bytes pixels = Picture(width, height, content, width + height);
      Bytes stream = EncodeLzss(pixels);
      std::uint32_t length = static_cast<std::uint32_t>(pixels.size());
      ExpectSameAsReference(stream, length, "whole");
      ExpectSameAsReference(stream, length / 2 + 1, "shorter output");
      ExpectSameAsReference(stream, length + 100, "longer output");
    }
  }
}

TEST_P(DecoderPath, StreamsCutAtEveryLength) {
  Bytes pixels = Picture(40, 30, PictureContent::kMixed, 9);
  Bytes stream = EncodeLzss(pixels);
  for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
    ExpectSameAsReference(Bytes(stream.begin(), stream.begin() + cut),
                          static_cast<std::uint32_t>(pixels.size()), "cut at " + std::to_string(cut));
  }
}

TEST_P(DecoderPath, FlippedBits) {
  Bytes pixels = Picture(90, 70, PictureContent::kFlatPanels, 4);
  Bytes stream = EncodeLzss(pixels);
  std::mt19937 random(17);
  for (int round = 0; round < 300; ++round) {
    Bytes damaged = stream;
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
    Bytes stream(random() % 3000);
    // Mostly references, or mostly literals, or anything.
    std::uint32_t bias = round % 3;
    for (auto &byte : stream) {
      byte = static_cast<std::uint8_t>(random());
      if (bias == 1) byte &= 0x6F;
      if (bias == 2) byte |= 0x90;
    }
    ExpectSameAsReference(stream, random() % 20000, "round " + std::to_string(round));
  }
}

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

}  // namespace
