// GetPictureInfo and GetPicture on a file source: the input, less its first
// byte, is the file; that byte is the offset of the picture in it.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_input.h"
#include "plugin/exports.h"
#include "plugin/win32_stand_in.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size == 0) return 0;
  static const std::string path = [] {
    const char *folder = std::getenv("TMPDIR");
    return std::string(folder ? folder : "/tmp") + "/ifquill-fuzz-" + std::to_string(getpid()) +
           ".dat";
  }();
  FILE *file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return 0;
  std::fwrite(data + 1, 1, size - 1, file);
  std::fclose(file);
  // Offsets from -8 to 247, so refused offsets and the end of the file are met.
  LONG offset = static_cast<LONG>(data[0]) - 8;

  PictureInfo info;
  if (GetPictureInfo(path.c_str(), offset, 0, &info) == 0) FreeHanded(info.hInfo);
  HLOCAL bitmap_info = nullptr;
  HLOCAL bitmap_bits = nullptr;
  if (GetPicture(path.c_str(), offset, 0, &bitmap_info, &bitmap_bits, nullptr, 0) == 0) {
    FreeHanded(bitmap_info, bitmap_bits);
  }
  if (stand_in::OpenFileCount() != 0) __builtin_trap();  // a file left open
  std::remove(path.c_str());
  return 0;
}
