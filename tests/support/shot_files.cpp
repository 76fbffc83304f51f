/*
 * Makes picture files in memory for the tests, whole or damaged. BestShotFile wraps given pixels
 * in a file with fixed score, slow rate and name; DamagedShot feeds it a synthetic picture and
 * then spoils the result as the case asks. NotAShot and ShotNamed stand apart from that path.
 */
#include "tests/support/shot_files.h"

std::vector<std::uint8_t> CountingPixels(std::uint32_t width, std::uint32_t height) {
  std::vector<std::uint8_t> pixels(std::size_t{width} * height * 3);
  // As 7 is odd, the values, 1, 8, 15 and so on, repeat only after 256 bytes, so a misplaced row
  // or channel shows up in a small picture.
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 7 + 1);
  return pixels;
}

std::vector<std::uint8_t> BestShotFile(int kind, std::uint16_t width, std::uint16_t height,
                                       const std::vector<std::uint8_t> &pixels) {
  BestShotFields fields;
  fields.kind = kind;
  fields.width = width;
  fields.height = height;
  fields.score = 123456;
  fields.slow = 1.25f;
  fields.spell_name = "Fixture Sign";
  return MakeBestShotFile(fields, pixels, 104);
}

// The length is also fixed in the header's declaration, so a new row means changing both.
const ShotCase kFrontEndShots[9] = {
    {"OnePixel", 1, 1, 1, Damage::kNone},
    {"OnePixelLongHeader", 2, 1, 1, Damage::kNone},
    {"OddWidth", 1, 17, 5, Damage::kNone},
    {"OddWidthLongHeader", 2, 3, 2, Damage::kNone},
    {"Screenshot", 2, 64, 48, Damage::kNone},
    {"CutStream", 2, 64, 48, Damage::kCut},
    // The stream of 10 rows under a header of 48: complete, and short.
    {"EarlyEnd", 1, 64, 48, Damage::kEarlyEnd},
    {"HeaderOnly", 2, 640, 480, Damage::kHeaderOnly},
    {"FlippedBits", 1, 64, 48, Damage::kFlipped},
};

std::vector<std::uint8_t> NotAShot() {
  std::vector<std::uint8_t> bytes(300);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 37 + 11);
  return bytes;
}

std::vector<std::uint8_t> DamagedShot(const ShotCase &shot) {
  auto picture = [](std::uint16_t width, std::uint16_t height) {
    return MakeSyntheticPicture(width, height, PictureContent::kMixed, 5);
  };
  std::vector<std::uint8_t> file;
  switch (shot.damage) {
    case Damage::kEarlyEnd:
      // The stream is encoded for 10 rows, so it ends properly; only the height in the header is
      // then overwritten, low byte first.
      file = BestShotFile(shot.kind, shot.width, 10, picture(shot.width, 10));
      file[14] = static_cast<std::uint8_t>(shot.height);
      file[15] = static_cast<std::uint8_t>(shot.height >> 8);
      return file;
    case Damage::kHeaderOnly:
      file = BestShotFile(shot.kind, shot.width, shot.height, {});
      // Cuts off whatever the encoder wrote for the empty picture, leaving just the long header.
      file.resize(104);
      return file;
    default:
      break;
  }
  file = BestShotFile(shot.kind, shot.width, shot.height, picture(shot.width, shot.height));
  // Keeps the first 104 bytes and a third of the rest: 404 bytes become 204.
  if (shot.damage == Damage::kCut) file.resize(104 + (file.size() - 104) / 3);
  if (shot.damage == Damage::kFlipped) {
    // Starting at 110 leaves a header of either length intact, so only stream bytes change and the
    // file keeps its size.
    for (std::size_t i = 110; i < file.size(); i += 29) file[i] ^= 0x24;
  }
  return file;
}

std::vector<std::uint8_t> ShotNamed(const std::string &spell_name) {
  BestShotFields fields;
  fields.kind = 2;
  fields.width = 2;
  fields.height = 2;
  fields.spell_name = spell_name;
  // 2 × 2 pixels of three bytes make the 12.
  return MakeBestShotFile(fields, std::vector<std::uint8_t>(12, 0x40), 104);
}
