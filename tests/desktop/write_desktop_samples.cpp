// Writes the files the desktop tests open: a shot of four coloured bars,
// under a .dat name and another name, and two other files named .dat; and a
// shot of scenery with its thumbnail of 128 pixels by the scaling rule, as
// raw RGB rows, which a scaled thumbnail of the whole picture would miss.
#include <cstdio>
#include <string>
#include <vector>

#include "tests/desktop/colour_bars.h"
#include "tests/support/reference_lzss.h"
#include "tools/best_shot_writer.h"

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: write-desktop-samples FOLDER\n");
    return 2;
  }
  std::string folder = argv[1];
  BestShotFields fields;
  fields.kind = 2;
  fields.width = kBarsWidth;
  fields.height = kBarsHeight;
  fields.score = 1234567;
  fields.slow = 2.5f;
  fields.spell_name = "Star Sign \"Dream Sky\"";
  auto shot = MakeBestShotFile(fields, ColourBars(), 104);
  auto scenery = MakeBestShotFile(
      fields, MakeSyntheticPicture(kBarsWidth, kBarsHeight, PictureContent::kScenery, 29), 104);
  std::vector<std::uint8_t> binary(300);
  for (std::size_t i = 0; i < binary.size(); ++i)
    binary[i] = static_cast<std::uint8_t>(i * 37 + 11);
  std::string text = "Saved games of another program use .dat too.\n";
  bool ok = WriteFile(folder + "/bars.dat", shot) && WriteFile(folder + "/bars.screenshot", shot) &&
            WriteFile(folder + "/binary.dat", binary) &&
            WriteFile(folder + "/notes.dat", std::vector<std::uint8_t>(text.begin(), text.end())) &&
            WriteFile(folder + "/scenery.dat", scenery) &&
            WriteFile(folder + "/scenery-128x85.rgb", ReferenceScaledRgb(scenery, 128, 85));
  return ok ? 0 : 1;
}
