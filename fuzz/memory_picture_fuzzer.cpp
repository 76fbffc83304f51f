// GetPictureInfo and GetPicture on a memory source of exactly the input.
#include <vector>

#include "fuzz/fuzz_input.h"
#include "plugin/exports.h"

namespace {
int WINAPI StopAtEnd(int numerator, int, HostData user_data) { return numerator == 1 && user_data; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  // An exact copy, so the sanitizers see any read past the source.
  std::vector<std::uint8_t> source(data, data + size);
  const char *buffer = reinterpret_cast<const char *>(source.data());
  LONG length = static_cast<LONG>(size);

  PictureInfo info;
  if (GetPictureInfo(buffer, length, 1, &info) == 0) FreeHanded(info.hInfo);

  HLOCAL bitmap_info = nullptr;
  HLOCAL bitmap_bits = nullptr;
  LONG stop = size > 0 && (data[size - 1] & 1);
  int result = GetPicture(buffer, length, 1, &bitmap_info, &bitmap_bits, StopAtEnd, stop);
  if (result == 0 || result == 1) {
    FreeHanded(bitmap_info, bitmap_bits);
  } else if (bitmap_info != nullptr || bitmap_bits != nullptr) {
    __builtin_trap();  // nothing may be left for the host after a failure
  }
  return 0;
}
