// A viewer in miniature: loads the plug-in as a viewer does, asks it for its
// information, then opens each picture through it and saves it as a .bmp.
// Built for 32 bits it loads ifquill.spi, for 64 bits ifquill.sph.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "tools/plugin_api.h"

namespace {

// Answers 0 on each call, so this host never asks the plug-in to stop.
int WINAPI ShowProgress(int numerator, int denominator, HostData) {
  std::printf("  progress %d/%d\n", numerator, denominator);
  return 0;
}

// Puts the file header in front of the two blocks just as the plug-in made them. The blocks'
// lengths come from LocalSize, so both handles must be live local-heap blocks. With a 40-byte info
// block the pixels start at 14 + 40 = 54. The handles stay the caller's to free.
bool WriteBitmap(const std::string &path, HLOCAL info, HLOCAL bits) {
  DWORD info_size = static_cast<DWORD>(LocalSize(info));
  DWORD bits_size = static_cast<DWORD>(LocalSize(bits));
  BITMAPFILEHEADER file_header = {};
  file_header.bfType = 0x4D42;  // "BM"
  file_header.bfOffBits = sizeof file_header + info_size;
  file_header.bfSize = file_header.bfOffBits + bits_size;
  FILE *out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) return false;
  bool written = std::fwrite(&file_header, sizeof file_header, 1, out) == 1 &&
                 std::fwrite(LocalLock(info), 1, info_size, out) == info_size &&
                 std::fwrite(LocalLock(bits), 1, bits_size, out) == bits_size;
  LocalUnlock(info);
  LocalUnlock(bits);
  // The close comes first in the test so that it happens even after a failed write; it also
  // catches data that could not be flushed.
  return std::fclose(out) == 0 && written;
}

// What a viewer does with a file: identify it from its first bytes, show its
// information, then decode it. Returns whether a picture came out.
bool OpenPicture(const PluginApi &plugin, const char *path) {
  std::printf("%s\n", path);
  // Zeroed, so a file shorter than 2048 bytes is followed by zeros, not by stray stack contents.
  char head[2048] = {};
  FILE *in = std::fopen(path, "rb");
  if (in == nullptr) {
    std::printf("  cannot be opened\n");
    return false;
  }
  std::fread(head, 1, sizeof head, in);
  std::fclose(in);
  if (plugin.IsSupported(path, reinterpret_cast<DWORD_PTR>(head)) == 0) {
    std::printf("  not a best-shot picture\n");
    return false;
  }

  PictureInfo info = {};
  int result = plugin.GetPictureInfo(path, 0, 0, &info);
  if (result != 0) {
    std::printf("  GetPictureInfo failed: %d\n", result);
    return false;
  }
  std::printf("  %ld x %ld, %d bits per pixel\n", static_cast<long>(info.width),
              static_cast<long>(info.height), info.colorDepth);
  // The text block is the host's to free, and is printed as a zero-terminated string. A null
  // handle means there is no text.
  if (info.hInfo != nullptr) {
    std::printf("  ---\n%s\n  ---\n", static_cast<const char *>(LocalLock(info.hInfo)));
    LocalFree(info.hInfo);
  }

  HLOCAL bitmap_info = nullptr;
  HLOCAL bitmap_bits = nullptr;
  // On success both blocks pass to this function, which frees them whether or not the .bmp could
  // be written.
  result = plugin.GetPicture(path, 0, 0, &bitmap_info, &bitmap_bits, ShowProgress, 0);
  if (result != 0) {
    std::printf("  GetPicture failed: %d\n", result);
    return false;
  }
  std::string bmp_path = std::string(path) + ".bmp";
  bool written = WriteBitmap(bmp_path, bitmap_info, bitmap_bits);
  LocalFree(bitmap_info);
  LocalFree(bitmap_bits);
  std::printf(written ? "  saved as %s\n" : "  %s could not be written\n", bmp_path.c_str());
  return written;
}

}  // namespace

int main(int argc, char **argv) {
  const char *plugin_path = kPluginModule;
  int first_file = 1;
  // The option counts only when a path follows it, and the pictures then start at argument 3. A
  // lone "--plugin" is taken as a picture's name.
  if (argc > 2 && std::strcmp(argv[1], "--plugin") == 0) {
    plugin_path = argv[2];
    first_file = 3;
  }
  HMODULE module = LoadLibraryA(plugin_path);
  if (module == nullptr) {
    std::printf("cannot load %s\n", plugin_path);
    return 1;
  }
  PluginApi plugin = LookUpPluginApi(module);
  // Nothing may be called through the table before this check, since a missing export leaves a
  // null pointer. The wide forms are not needed here.
  if (!plugin.IsComplete()) {
    std::printf("%s lacks the plug-in exports\n", plugin_path);
    return 1;
  }
  for (int number = 0; number < 4; ++number) {
    char text[256];
    plugin.GetPluginInfo(number, text, sizeof text);
    std::printf("information %d: %s\n", number, text);
  }
  int failures = 0;
  // A picture that fails is counted and the rest are still tried; one failure is enough for exit
  // code 1.
  for (int i = first_file; i < argc; ++i) failures += OpenPicture(plugin, argv[i]) ? 0 : 1;
  // Must follow the last call through `plugin`, whose pointers lead into this module.
  FreeLibrary(module);
  return failures == 0 ? 0 : 1;
}
