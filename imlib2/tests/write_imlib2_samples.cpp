// Writes the files the imlib2 viewers' tests open: shots of both kinds, one of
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

bool Write(const std::string &path, const Bytes &bytes) {
  FILE *out = std::fopen(path.c_str(), "wb");
  bool written = out != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  if (out != nullptr && std::fclose(out) != 0) written = false;
  if (!written) std::perror(path.c_str());
  return written;
}

Bytes Ppm(const ShotCase &shot, const Bytes &file) {
  std::string header =
      "P6\n" + std::to_string(shot.width) + " " + std::to_string(shot.height) + "\n255\n";
  Bytes ppm(header.begin(), header.end());
  Bytes rgb = ReferenceRgb(file);
  ppm.insert(ppm.end(), rgb.begin(), rgb.end());
  return ppm;
}

Bytes Header(int kind, std::uint16_t width, std::uint16_t height) {
  BestShotFields fields;
  fields.kind = kind;
  fields.width = width;
  fields.height = height;
  return MakeBestShotFile(fields, {}, 104);
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: write-imlib2-samples FOLDER\n");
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
    ok = ok && Write(folder + shot.name + ".dat", file) &&
         Write(folder + shot.name + ".ppm", Ppm(shot, file));
  }
  Bytes noise(300);
  for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<std::uint8_t>(i * 37 + 11);
  Bytes cut_header = Header(2, 64, 48);
  cut_header.resize(60);
  ok = ok && Write(folder + "no-shot-noise.dat", noise) &&
       Write(folder + "no-shot-cut-header.dat", cut_header) &&
       Write(folder + "no-shot-zero-width.dat", Header(2, 0, 48)) &&
       Write(folder + "no-shot-too-wide.dat", Header(1, 40000, 2));
  return ok ? 0 : 1;
}
