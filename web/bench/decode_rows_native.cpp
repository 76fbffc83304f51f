// The native decoder as the web benchmark's yardstick: DecodeLzssRows on a
// best-shot file, through DecodePictureRows into touched rows, as the
// converter calls it. Reads a line from standard input before each sample
// and answers with the seconds one decode took, so another process can take
// turns with it.
//   web-bench-native FILE.dat SAMPLE_MS
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "decode/picture_rows.h"
#include "format/best_shot_header.h"

int main(int argc, char **argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: web-bench-native FILE.dat SAMPLE_MS\n");
    return 2;
  }
  std::vector<std::uint8_t> file;
  if (FILE *in = std::fopen(argv[1], "rb")) {
    std::uint8_t buffer[65536];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) != 0;)
      file.insert(file.end(), buffer, buffer + n);
    std::fclose(in);
  }
  if (!IsAcceptedPicture(file.data(), file.size())) {
    std::fprintf(stderr, "%s: not a best shot\n", argv[1]);
    return 1;
  }
  BestShotHeader header(file.data());
  std::size_t row_bytes = std::size_t{header.Width()} * 3;
  std::vector<std::uint8_t> rows(row_bytes * header.Height(), 1);
  double sample = std::atof(argv[2]) / 1e3;
  volatile std::uint8_t sink = 0;
  char line[64];
  while (std::fgets(line, sizeof line, stdin) != nullptr) {
    auto start = std::chrono::steady_clock::now();
    int runs = 0;
    double elapsed = 0;
    do {
      DecodePictureRows(file.data(), static_cast<std::uint32_t>(file.size()), rows.data(),
                        static_cast<std::ptrdiff_t>(row_bytes));
      sink = rows[rows.size() / 2];
      ++runs;
      elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    } while (elapsed < sample);
    std::printf("%.9f\n", elapsed / runs);
    std::fflush(stdout);
  }
  return sink == 0 ? 0 : 0;
}
