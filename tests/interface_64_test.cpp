// What only the 64-bit interface can reach: addresses and offsets beyond
// 4 GiB, host data with its high half set, and sizes that 32 bits cannot
// hold, which count as blocks that cannot be allocated.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/support/pictures.h"
#include "tests/support/plugin_under_test.h"
#include "tests/support/test_files.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mman.h>

#include "plugin/win32_stand_in.h"
#endif

static_assert(sizeof(SourceLength) == 8 && sizeof(HostData) == 8 && sizeof(SupportedSource) == 8,
              "built for the 64-bit interface");

namespace {

constexpr std::uint64_t k4GiB = std::uint64_t{1} << 32;

// 64 KiB of memory at an address with bits set above bit 32 and none in bits
// 16 to 31: a module that tests only the low 32 bits takes it for a handle.
class BlockAboveFourGiB {
 public:
  BlockAboveFourGiB() {
    // Where the sanitizers leave room for the program's own memory.
    const std::uint64_t regions[] = {2 * k4GiB, 0x100100000000u, 0x7e0000000000u};
    for (std::uint64_t i = 0; i < 3 * 16 && data_ == nullptr; ++i) {
      std::uint64_t at = regions[i / 16] + (i % 16) * k4GiB;
#ifdef _WIN32
      data_ = VirtualAlloc(reinterpret_cast<void *>(at), kSize, MEM_RESERVE | MEM_COMMIT,
                           PAGE_READWRITE);
#else
      void *got = mmap(reinterpret_cast<void *>(at), kSize, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
      data_ = got == MAP_FAILED ? nullptr : got;
#endif
    }
  }
  ~BlockAboveFourGiB() {
    if (data_ == nullptr) return;
#ifdef _WIN32
    VirtualFree(data_, 0, MEM_RELEASE);
#else
    munmap(data_, kSize);
#endif
  }
  std::uint8_t *Data() const { return static_cast<std::uint8_t *>(data_); }

 private:
  static constexpr std::size_t kSize = 1 << 16;
  void *data_ = nullptr;
};

TEST(Interface64, AddressWithOnlyHighBitsIsNotAHandle) {
  BlockAboveFourGiB block;
  ASSERT_NE(block.Data(), nullptr);
  auto source = reinterpret_cast<SupportedSource>(block.Data());
  ASSERT_EQ(source & 0xFFFFFFFFu, 0u);
  std::vector<std::uint8_t> bytes = BestShotFile(2, 3, 3, CountingPixels(3, 3));
  std::memcpy(block.Data(), bytes.data(), bytes.size());
  EXPECT_EQ(Plugin().IsSupported("shot.dat", source), 2);
  EXPECT_EQ(Plugin().IsSupportedW(nullptr, source), 2);
}

thread_local std::vector<HostData> seen_user_data;

int WINAPI RecordUserData(int, int, HostData user_data) {
  seen_user_data.push_back(user_data);
  return 0;
}

TEST(Interface64, UserDataKeepsItsHighHalf) {
  std::vector<std::uint8_t> bytes = BestShotFile(1, 2, 2, CountingPixels(2, 2));
  const HostData user_data = static_cast<HostData>(0x89ABCDEF01234567u);
  HandedBitmap bitmap;
  seen_user_data.clear();
  ASSERT_EQ(Plugin().GetPicture(reinterpret_cast<const char *>(bytes.data()),
                                static_cast<SourceLength>(bytes.size()), 1, &bitmap.info,
                                &bitmap.bits, RecordUserData, user_data),
            0);
  EXPECT_EQ(seen_user_data, (std::vector<HostData>{user_data, user_data}));
}

TEST(Interface64, MemorySourceLongerThan32BitsIsReadAsItsFirst4GiB) {
  std::vector<std::uint8_t> pixels = CountingPixels(2, 2);
  std::vector<std::uint8_t> bytes = BestShotFile(1, 2, 2, pixels);
  bytes.resize(bytes.size() + 4096, 0);  // room for a decoder that reads ahead
  const char *memory = reinterpret_cast<const char *>(bytes.data());
  // Cut to 32 bits, these lengths would be 50 bytes: too short for a picture.
  for (SourceLength length : {static_cast<SourceLength>(k4GiB + 50), SourceLength{-1}}) {
    PictureInfo info;
    ASSERT_EQ(Plugin().GetPictureInfo(memory, length, 1, &info), 0) << length;
    LocalFree(info.hInfo);
    HandedBitmap bitmap;
    ASSERT_EQ(Plugin().GetPicture(memory, length, 1, &bitmap.info, &bitmap.bits, nullptr, 0), 0)
        << length;
    EXPECT_EQ(TopDownPixels(bitmap, 2, 2), pixels);
  }
}

TEST(Interface64, OffsetBeyondFourGiBInASparseFile) {
  std::vector<std::uint8_t> pixels = CountingPixels(7, 5);
  std::vector<std::uint8_t> bytes = BestShotFile(2, 7, 5, pixels);
  const std::uint64_t offset = k4GiB + 4096 + 37;
  TempFile file(bytes, u"", offset);
  for (bool wide : {false, true}) {
    PictureInfo info;
    int result = wide ? Plugin().GetPictureInfoW(file.WidePath(), offset, 0, &info)
                      : Plugin().GetPictureInfo(file.Path(), offset, 0, &info);
    ASSERT_EQ(result, 0);
    EXPECT_EQ(std::int32_t{info.width}, 7);
    LocalFree(info.hInfo);
    HandedBitmap bitmap;
    result = wide ? Plugin().GetPictureW(file.WidePath(), offset, 0, &bitmap.info, &bitmap.bits,
                                         nullptr, 0)
                  : Plugin().GetPicture(file.Path(), offset, 0, &bitmap.info, &bitmap.bits,
                                        nullptr, 0);
    ASSERT_EQ(result, 0);
    EXPECT_EQ(TopDownPixels(bitmap, 7, 5), pixels);
    EXPECT_TRUE(FileIsReleased(file.Path()));
  }
  // The same picture 4 GiB earlier is not there: the offset is not cut to 32 bits.
  PictureInfo info;
  EXPECT_EQ(Plugin().GetPictureInfo(file.Path(), offset - k4GiB, 0, &info), 2);
}

TEST(Interface64, SizesBeyond32BitsCannotBeAllocated) {
#ifndef _WIN32
  stand_in::ResetLargestRequest();
#endif
  // From offset 0, more than 4 GiB lie before the end of the file.
  std::vector<std::uint8_t> bytes = BestShotFile(1, 3, 3, CountingPixels(3, 3));
  const std::uint64_t hole = k4GiB + 200;
  TempFile file(bytes, u"", hole);
  HLOCAL info = nullptr, bits = nullptr;
  EXPECT_EQ(Plugin().GetPicture(file.Path(), 0, 0, &info, &bits, nullptr, 0), 4);
  EXPECT_TRUE(FileIsReleased(file.Path()));
  HandedBitmap bitmap;
  EXPECT_EQ(Plugin().GetPicture(file.Path(), hole, 0, &bitmap.info, &bitmap.bits, nullptr, 0), 0);

  // 65535 x 65535 asks for more than 12 GiB of pixels: refused, never tried.
  BestShotFields fields;
  fields.width = 65535;
  fields.height = 65535;
  std::vector<std::uint8_t> huge = MakeBestShotHeader(fields);
  huge.resize(200, 0);
  EXPECT_EQ(Plugin().GetPicture(reinterpret_cast<const char *>(huge.data()), 200, 1, &info, &bits,
                                nullptr, 0),
            4);
  EXPECT_EQ(info, nullptr);
  EXPECT_EQ(bits, nullptr);
#ifndef _WIN32
  EXPECT_LE(stand_in::LargestRequest(), UINT32_MAX);
#endif
}

}  // namespace
