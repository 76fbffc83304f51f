// Writes a best-shot file of a synthetic picture, encoded by our own encoder.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/best_shot_writer.h"

namespace {

// Returns 2 so that callers can return it directly; a file that cannot be written gives 1.
int Usage() {
  std::fprintf(stderr,
               "usage: make-best-shot OUT.dat [--kind 1|2] [--width W] [--height H]\n"
               "         [--score N] [--slow PERCENT] [--spell NAME]\n"
               "         [--content flat|mixed|noisy|scenery] [--seed N]\n");
  return 2;
}

}  // namespace

int main(int argc, char **argv) {
  // The output name must come first, so an option in its place gets the usage text.
  if (argc < 2 || argv[1][0] == '-') return Usage();
  BestShotFields fields;
  fields.width = 640;
  fields.height = 480;
  PictureContent content = PictureContent::kMixed;
  std::uint32_t seed = 1;
  // Options come in pairs, and the value is taken as it stands even if it begins with a dash. A
  // name without a value ends in the usage text; of a repeated option the last one counts.
  for (int i = 2; i < argc; i += 2) {
    if (i + 1 >= argc) return Usage();
    std::string option = argv[i];
    const char *value = argv[i + 1];
    if (option == "--kind") {
      // Text that is no number becomes 0, which the check after the loop turns away.
      fields.kind = std::atoi(value);
    } else if (option == "--width") {
      // Only the low 16 bits are kept, for the height as well: 70000 becomes 4464.
      fields.width = static_cast<std::uint16_t>(std::strtoul(value, nullptr, 10));
    } else if (option == "--height") {
      fields.height = static_cast<std::uint16_t>(std::strtoul(value, nullptr, 10));
    } else if (option == "--score") {
      fields.score = static_cast<std::uint32_t>(std::strtoul(value, nullptr, 10));
    } else if (option == "--slow") {
      fields.slow = std::strtof(value, nullptr);
    } else if (option == "--spell") {
      fields.spell_name = value;
    } else if (option == "--seed") {
      seed = static_cast<std::uint32_t>(std::strtoul(value, nullptr, 10));
    } else if (option == "--content") {
      std::string name = value;
      if (name == "flat") content = PictureContent::kFlatPanels;
      else if (name == "mixed") content = PictureContent::kMixed;
      else if (name == "noisy") content = PictureContent::kNoisyTexture;
      else if (name == "scenery") content = PictureContent::kScenery;
      else return Usage();
    } else {
      return Usage();
    }
  }
  if (fields.kind != 1 && fields.kind != 2) return Usage();

  auto pixels = MakeSyntheticPicture(fields.width, fields.height, content, seed);
  // The plug-in reads no picture shorter than the long header.
  auto file = MakeBestShotFile(fields, pixels, 104);
  // Opened only once the options are accepted and the bytes are built, so a mistyped option leaves
  // an existing file as it was.
  FILE *out = std::fopen(argv[1], "wb");
  // The tests run in this order: nothing is written to a null stream, and the close is tried only
  // after a full write. Its result counts because buffered bytes may reach the disk only then.
  if (out == nullptr || std::fwrite(file.data(), 1, file.size(), out) != file.size() ||
      std::fclose(out) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  std::printf("%s: kind %d, %u x %u, %zu bytes\n", argv[1], fields.kind, fields.width,
              fields.height, file.size());
  return 0;
}
