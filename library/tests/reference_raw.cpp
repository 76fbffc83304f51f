// The reference decoder's picture of a file in one of the library's formats,
// packed rows to stdout, for the tests of the installed library and the SDK.
//   reference-raw rgb|bgr|rgba|bgra FILE
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/reference_lzss.h"

int main(int argc, char **argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: reference-raw rgb|bgr|rgba|bgra FILE\n");
    return 2;
  }
  std::string format = argv[1];
  std::ifstream in(argv[2], std::ios::binary);
  std::vector<std::uint8_t> file(std::istreambuf_iterator<char>(in), {});
  if (file.size() < 104) return 1;
  bool red_first = format[0] == 'r';
  bool alpha = format.size() == 4;
  std::vector<std::uint8_t> bgr = ReferencePicture(file);
  std::vector<std::uint8_t> out;
  for (std::size_t at = 0; at + 2 < bgr.size(); at += 3) {
    out.push_back(red_first ? bgr[at + 2] : bgr[at]);
    out.push_back(bgr[at + 1]);
    out.push_back(red_first ? bgr[at] : bgr[at + 2]);
    if (alpha) out.push_back(255);
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}
