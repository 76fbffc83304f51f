// A host that trusts biSizeImage: it makes a DIB section from our header and
// copies exactly that many bytes of our pixel block into it, as a terminal
// that loads such plug-ins for its background does.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <vector>

#include "tests/support/pictures.h"
#include "tests/support/plugin_under_test.h"

namespace {

// The picture as GDI holds it after the host's copy, top-down and unpadded.
std::vector<std::uint8_t> ShownThroughDibSection(const HandedBitmap &bitmap, int width,
                                                 int height) {
  BITMAPINFO info = {};
  std::memcpy(&info.bmiHeader, LocalLock(bitmap.info), sizeof info.bmiHeader);
  LocalUnlock(bitmap.info);
  void *section_bits = nullptr;
  HBITMAP section = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &section_bits, nullptr, 0);
  if (section == nullptr) return {};
  std::memcpy(section_bits, LocalLock(bitmap.bits), info.bmiHeader.biSizeImage);
  LocalUnlock(bitmap.bits);

  BITMAPINFO top_down = info;
  top_down.bmiHeader.biHeight = -height;
  std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t{3};
  std::vector<std::uint8_t> padded(stride * height);
  HDC screen = GetDC(nullptr);
  int rows = GetDIBits(screen, section, 0, height, padded.data(), &top_down, DIB_RGB_COLORS);
  ReleaseDC(nullptr, screen);
  DeleteObject(section);
  if (rows != height) return {};
  std::vector<std::uint8_t> pixels;
  for (int r = 0; r < height; ++r) {
    pixels.insert(pixels.end(), padded.begin() + r * stride,
                  padded.begin() + r * stride + width * 3);
  }
  return pixels;
}

TEST(DibSectionHost, CopiesThePictureBySizeImage) {
  for (auto [width, height] : {std::pair{2, 2}, std::pair{641, 3}, std::pair{37, 23}}) {
    std::vector<std::uint8_t> pixels =
        MakeSyntheticPicture(width, height, PictureContent::kMixed, 9);
    std::vector<std::uint8_t> bytes = BestShotFile(2, width, height, pixels);
    HandedBitmap bitmap;
    ASSERT_EQ(Plugin().GetPicture(reinterpret_cast<const char *>(bytes.data()),
                                  static_cast<LONG>(bytes.size()), 1, &bitmap.info, &bitmap.bits,
                                  nullptr, 0),
              0);
    EXPECT_EQ(ShownThroughDibSection(bitmap, width, height), pixels) << width << " x " << height;
  }
}

}  // namespace
