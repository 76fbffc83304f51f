// Writes the files that the tests of real viewers open: shots of both kinds, one of
// an odd width and a cut one, each with the picture it must show (NAME.ppm,
// by the reference decoder), and files named .dat that are no shots.
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/reference_lzss.h"
#include "tests/support/shot_files.h"
#include "tools/best_shot_writer.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Ppm(const ShotCase &shot, const Bytes &file) {
  std::string header =
      "P6\n" + std::to_string(shot.width) + " " + std::to_string(shot.height) + "\n255\n";
  Bytes ppm(header.begin(), header.end());
  Bytes rgb = ReferenceRgb(file);
  ppm.insert(ppm.end(), rgb.begin(), rgb.end());
  return ppm;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  std::string folder = std::string(argv[1]) + "/";
  const ShotCase shots[] = {
      {"short-header", 1, 64, 48, Damage::kNone},
      {"long-header-odd-width", 2, 47, 30, Damage::kNone},
      {"cut", 2, 64, 48, Damage::kCut},
  };
  bool ok = true;
  for (const ShotCase &shot : shots) {
    Bytes file = DamagedShot(shot);
    ok = ok && WriteFile(folder + shot.name + ".dat", file) &&
         WriteFile(folder + shot.name + ".ppm", Ppm(shot, file));
  }
  Bytes cut_header = BestShotFile(2, 64, 48, {});
  cut_header.resize(60);
  ok = ok && WriteFile(folder + "no-shot-noise.dat", NotAShot()) &&
       WriteFile(folder + "no-shot-cut-header.dat", cut_header) &&
       WriteFile(folder + "no-shot-zero-width.dat", BestShotFile(2, 0, 48, {})) &&
       WriteFile(folder + "no-shot-too-wide.dat", BestShotFile(1, 40000, 2, {}));
  return ok ? 0 : 1;
}
