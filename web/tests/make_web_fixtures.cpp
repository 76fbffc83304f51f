// Writes the shots the page and module tests open, made by our own encoder,
// with the reference decoder's pixels beside each, the scaling rule's
// reference pixels of smaller sizes, and a manifest of what the plug-in says
// about them.
//
//   make-web-fixtures DIR                 the test cases and DIR/manifest.json
//   make-web-fixtures --gallery DIR N     N shots of 640 x 480, for the benchmark
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "format/best_shot_header.h"
#include "format/readable_text.h"
#include "tests/support/reference_lzss.h"
#include "tools/best_shot_writer.h"
#include "tools/lzss_encoder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Shot {
  std::string name;
  BestShotFields fields;
  Bytes file;
};

// Where the pixel stream starts; the kind decides, as in the plug-in.
std::size_t StreamStart(const Shot &shot) { return shot.fields.kind == 2 ? 104 : 24; }

Shot Picture(std::string name, int kind, std::uint16_t width, std::uint16_t height,
             PictureContent content, std::uint32_t seed, std::string spell_name = "Star Sign") {
  Shot shot;
  shot.name = std::move(name);
  shot.fields.kind = kind;
  shot.fields.width = width;
  shot.fields.height = height;
  shot.fields.score = 1000u * seed + width;
  shot.fields.slow = 0.25f * static_cast<float>(seed);
  shot.fields.spell_name = std::move(spell_name);
  shot.file =
      MakeBestShotFile(shot.fields, MakeSyntheticPicture(width, height, content, seed), 104);
  return shot;
}

// The slow rate as stored: JSON has no infinity.
std::uint32_t SlowBits(const Bytes &file) {
  return file[20] | file[21] << 8 | file[22] << 16 | static_cast<std::uint32_t>(file[23]) << 24;
}

std::string JsonString(const std::string &text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::vector<Shot> Pictures() {
  std::vector<Shot> shots = {
      Picture("kind1-mixed-64x48", 1, 64, 48, PictureContent::kMixed, 1),
      Picture("kind2-scenery-33x7", 2, 33, 7, PictureContent::kScenery, 2,
              "Star Sign \"Dream Sky\""),
      Picture("kind1-1x1", 1, 1, 1, PictureContent::kNoisyTexture, 3),
      Picture("kind2-flat-1001x3", 2, 1001, 3, PictureContent::kFlatPanels, 4, ""),
      // Shift JIS for a Japanese name, and bytes that read as no text.
      Picture("kind2-japanese-321x241", 2, 321, 241, PictureContent::kScenery, 5,
              "\x90\xAF\x95\x84\x81\x75\x96\xB2\x82\xCC\x8B\xF3\x81\x76"),
      Picture("kind2-escaped-20x10", 2, 20, 10, PictureContent::kMixed, 6, "Odd\\Name\x01\xFF"),
  };
  // The largest score, which is never negative.
  for (std::size_t at = 16; at < 20; ++at) shots.back().file[at] = 0xFF;

  // Slow rates whose text is hard to get right: the largest float, one
  // that no decimal holds exactly, and infinity.
  const std::uint32_t slow_bits[] = {0x7F7FFFFFu, 0x3DCCCCCDu, 0xFF800000u};
  for (std::uint32_t bits : slow_bits) {
    char name[32];
    std::snprintf(name, sizeof name, "kind1-slow-%08X", bits);
    Shot shot = Picture(name, 1, 3, 2, PictureContent::kMixed, 11);
    for (int i = 0; i < 4; ++i) shot.file[20 + i] = static_cast<std::uint8_t>(bits >> (8 * i));
    shots.push_back(shot);
  }

  // A stream cut in the middle of the picture.
  Shot cut = Picture("kind1-cut-40x30", 1, 40, 30, PictureContent::kNoisyTexture, 7);
  cut.file.resize(StreamStart(cut) + (cut.file.size() - StreamStart(cut)) * 2 / 5);
  shots.push_back(cut);

  // An end marker after a few literals; the literals after it are never read.
  Shot ended = Picture("kind2-early-end-16x16", 2, 16, 16, PictureContent::kFlatPanels, 8);
  ended.file.resize(StreamStart(ended));
  LzssStreamWriter stream;
  for (std::uint8_t byte : {0x20, 0x40, 0x60, 0x80, 0xA0, 0xC0, 0xE0}) stream.Literal(byte);
  stream.Reference(1, 15);
  stream.EndMarker();
  for (int i = 0; i < 40; ++i) stream.Literal(0xFF);
  Bytes tokens = stream.Finish();
  ended.file.insert(ended.file.end(), tokens.begin(), tokens.end());
  shots.push_back(ended);

  // A long header and nothing after it: all black.
  Shot empty = Picture("kind2-no-stream-8x8", 2, 8, 8, PictureContent::kMixed, 9);
  empty.file.resize(104);
  shots.push_back(empty);
  return shots;
}

struct Refused {
  std::string name;
  Bytes file;
  std::string reason;
};

std::vector<Refused> Refusals() {
  Bytes good = Picture("", 1, 8, 8, PictureContent::kMixed, 10).file;
  auto with = [&good](std::size_t offset, std::uint8_t value) {
    Bytes bytes = good;
    bytes[offset] = value;
    return bytes;
  };
  Bytes short_file(good.begin(), good.begin() + 103);
  std::string text = "A note, not a picture.\n";
  return {
      {"refused-too-short", short_file, "too-short"},
      {"refused-wrong-magic", with(3, 's'), "wrong-magic"},
      {"refused-kind-3", with(4, 3), "unknown-kind"},
      {"refused-byte-5", with(5, 4), "unknown-kind"},
      {"refused-zero-height", with(14, 0), "zero-height"},
      {"refused-zero-width", with(12, 0), "zero-width"},
      {"refused-empty", {}, "wrong-magic"},
      {"refused-note", Bytes(text.begin(), text.end()), "wrong-magic"},
  };
}

// A smaller size asked of a shot: a box (a side of 0 is left free) or an
// exact size.
struct Scaled {
  std::string shot;
  bool exact;
  std::uint32_t width, height;
};

// The gallery's box, asked of every picture; then the rule's edges.
std::vector<Scaled> ScaledCases(const std::vector<Shot> &shots) {
  std::vector<Scaled> cases;
  for (const Shot &shot : shots) cases.push_back({shot.name, false, 192, 144});
  const Scaled edges[] = {
      {"kind1-mixed-64x48", false, 10, 0},      // a width alone
      {"kind2-flat-1001x3", false, 0, 2},       // a height alone
      {"kind2-scenery-33x7", false, 1, 1},      // a box of one pixel
      {"kind2-scenery-33x7", false, 1000, 3},   // a box far wider than the picture
      {"kind1-mixed-64x48", true, 32, 24},      // a whole ratio
      {"kind1-mixed-64x48", true, 64, 5},       // the picture's own width
      {"kind2-japanese-321x241", true, 1, 241},  // its own height, one column
      {"kind1-cut-40x30", true, 7, 5},          // black where the stream is cut counts
  };
  cases.insert(cases.end(), std::begin(edges), std::end(edges));
  return cases;
}

// "scaled" entries of the manifest, with each one's pixels as NAME.rgb.
bool WriteScaled(const std::string &dir, const std::vector<Shot> &shots, std::string &manifest) {
  std::vector<Scaled> cases = ScaledCases(shots);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Scaled &c = cases[i];
    const Shot *shot = nullptr;
    for (const Shot &candidate : shots) {
      if (candidate.name == c.shot) shot = &candidate;
    }
    ReferenceSize size{c.width, c.height};
    std::string options;
    if (c.exact) {
      options = "{\"width\": " + std::to_string(c.width) + ", \"height\": " + std::to_string(c.height) + "}";
    } else {
      size = ReferenceFitSize(shot->fields.width, shot->fields.height, c.width ? c.width : UINT32_MAX,
                              c.height ? c.height : UINT32_MAX);
      options = c.width == 0   ? "{\"maxHeight\": " + std::to_string(c.height) + "}"
                : c.height == 0 ? "{\"maxWidth\": " + std::to_string(c.width) + "}"
                                : "{\"maxWidth\": " + std::to_string(c.width) +
                                      ", \"maxHeight\": " + std::to_string(c.height) + "}";
    }
    std::string name = c.shot + "-" + std::to_string(size.width) + "x" + std::to_string(size.height);
    if (!WriteFile(dir + "/" + name + ".rgb", ReferenceScaledRgb(shot->file, size.width, size.height))) {
      return false;
    }
    manifest += "    {\"name\": " + JsonString(name) + ", \"shot\": " + JsonString(c.shot) +
                ", \"options\": " + options + ", \"width\": " + std::to_string(size.width) +
                ", \"height\": " + std::to_string(size.height) + "}" +
                (i + 1 < cases.size() ? ",\n" : "\n");
  }
  return true;
}

int WriteCases(const std::string &dir) {
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  std::string manifest = "{\n  \"pictures\": [\n";
  std::vector<Shot> shots = Pictures();
  for (std::size_t i = 0; i < shots.size(); ++i) {
    const Shot &shot = shots[i];
    std::uint32_t size = 3u * shot.fields.width * shot.fields.height;
    std::size_t start = StreamStart(shot);
    std::uint32_t produced = 0;
    Bytes pixels =
        DecodeLzssReference(shot.file.data() + start,
                            static_cast<std::uint32_t>(shot.file.size() - start), size, &produced);
    BestShotHeader header(shot.file.data());
    if (!WriteFile(dir + "/" + shot.name + ".dat", shot.file) ||
        !WriteFile(dir + "/" + shot.name + ".bgr", pixels)) {
      return 1;
    }
    manifest += "    {\"name\": " + JsonString(shot.name) +
                ", \"kind\": " + std::to_string(shot.fields.kind) +
                ", \"width\": " + std::to_string(shot.fields.width) +
                ", \"height\": " + std::to_string(shot.fields.height) +
                ", \"score\": " + std::to_string(header.Score()) +
                ", \"slowBits\": " + std::to_string(SlowBits(shot.file)) +
                ", \"supplied\": " + std::to_string(produced) +
                ", \"pictureBytes\": " + std::to_string(size) + ", \"spellName\": " +
                (shot.fields.kind == 2 ? JsonString(ReadSpellName(header.SpellName()).text)
                                       : std::string("null")) +
                ", \"text\": " + JsonString(ReadableInfoText(header)) + "}" +
                (i + 1 < shots.size() ? ",\n" : "\n");
  }
  manifest += "  ],\n  \"scaled\": [\n";
  if (!WriteScaled(dir, shots, manifest)) return 1;
  manifest += "  ],\n  \"refusals\": [\n";
  std::vector<Refused> refusals = Refusals();
  for (std::size_t i = 0; i < refusals.size(); ++i) {
    if (!WriteFile(dir + "/" + refusals[i].name + ".dat", refusals[i].file)) return 1;
    manifest += "    {\"name\": " + JsonString(refusals[i].name) +
                ", \"reason\": " + JsonString(refusals[i].reason) + "}" +
                (i + 1 < refusals.size() ? ",\n" : "\n");
  }
  manifest += "  ]\n}\n";
  return WriteFile(dir + "/manifest.json", Bytes(manifest.begin(), manifest.end())) ? 0 : 1;
}

// Shots as a folder of them comes: flat, mixed, noisy and scenery in turn.
int WriteGallery(const std::string &dir, int count) {
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  const PictureContent contents[] = {PictureContent::kFlatPanels, PictureContent::kMixed,
                                     PictureContent::kNoisyTexture, PictureContent::kScenery};
  for (int i = 0; i < count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/shot-%04d.dat", i + 1);
    Shot shot = Picture(name, 1 + i % 2, 640, 480, contents[i % 4], static_cast<std::uint32_t>(i));
    if (!WriteFile(dir + name, shot.file)) return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc == 2 && argv[1][0] != '-') return WriteCases(argv[1]);
  if (argc == 4 && std::string(argv[1]) == "--gallery") {
    return WriteGallery(argv[2], std::atoi(argv[3]));
  }
  std::fprintf(stderr, "usage: make-web-fixtures DIR | --gallery DIR COUNT\n");
  return 2;
}
