// The native decoder as the web benchmark's yardstick: the library's decode
// of a best-shot file into touched rows as stored (blue, green, red), the
// row decoder with nothing added. Reads a line from standard input before each sample
// and answers with the seconds one decode took, so another process can take
// turns with it.
//   web-bench-native FILE.dat SAMPLE_MS
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <ifquill.h>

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
  ifquill_info info;
  std::size_t size = 0;
  int status = ifquill_read_info(file.data(), file.size(), &info);
  if (status == IFQUILL_OK) status = ifquill_decoded_size(&info, IFQUILL_BGR, 0, &size);
  if (status != IFQUILL_OK) {
    std::fprintf(stderr, "%s: %s\n", argv[1], ifquill_status_string(status));
    return 1;
  }
  std::vector<std::uint8_t> rows(size, 1);
  double sample = std::atof(argv[2]) / 1e3;
  volatile std::uint8_t sink = 0;
  char line[64];
  while (std::fgets(line, sizeof line, stdin) != nullptr) {
    auto start = std::chrono::steady_clock::now();
    int runs = 0;
    double elapsed = 0;
    do {
      ifquill_decode(file.data(), file.size(), IFQUILL_BGR, rows.data(), 0, nullptr);
      sink = rows[rows.size() / 2];
      ++runs;
      elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    } while (elapsed < sample);
    std::printf("%.9f\n", elapsed / runs);
    std::fflush(stdout);
  }
  return sink == 0 ? 0 : 0;
}
