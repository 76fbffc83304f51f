// The loader as every imlib2 program meets it: imlib2's own API, finding the
// staged loader on IMLIB2_LOADER_PATH (see CMakeLists.txt), against the
// bit-by-bit reference decoder. Nothing here links the loader.
// No X here: imlib2's X11 half would bring Xlib's macros (None...) along.
#define X_DISPLAY_MISSING
#include <Imlib2.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "tests/support/reference_lzss.h"
#include "tests/support/shot_files.h"
#include "tools/best_shot_writer.h"

// Last: its short macros (D, DC, DL) would rewrite the headers above.
extern "C" {
#include <Imlib2_Loader.h>
}

namespace {

using Bytes = std::vector<std::uint8_t>;

// A file of the test's own, in a folder that goes with it.
class ShotFile {
 public:
  ShotFile(const Bytes &bytes, const std::string &name) {
    char folder[] = "/tmp/ifquill-imlib2-XXXXXX";
    EXPECT_NE(mkdtemp(folder), nullptr);
    folder_ = folder;
    path_ = folder_ / name;
    EXPECT_TRUE(WriteFile(path_, bytes));
  }
  ~ShotFile() { std::filesystem::remove_all(folder_); }
  const char *Path() const { return path_.c_str(); }

 private:
  std::filesystem::path folder_, path_;
};

// The picture as imlib2 holds it: opaque ARGB words, the top row first.
std::vector<std::uint32_t> ExpectedArgb(const Bytes &file) {
  Bytes rgb = ReferenceRgb(file);
  std::vector<std::uint32_t> argb;
  for (std::size_t i = 0; i < rgb.size(); i += 3)
    argb.push_back(0xFF000000u | rgb[i] << 16 | rgb[i + 1] << 8 | rgb[i + 2]);
  return argb;
}

// The current image's pixels; it is freed with them.
std::vector<std::uint32_t> TakePixels() {
  const std::uint32_t *data = imlib_image_get_data_for_reading_only();
  std::vector<std::uint32_t> pixels;
  if (data != nullptr)
    pixels.assign(data, data + imlib_image_get_width() * imlib_image_get_height());
  imlib_free_image_and_decache();
  return pixels;
}

const auto &kShots = kFrontEndShots;

// By content, whatever the name: another loader's suffix, or none.
const char *const kNames[] = {"shot.dat", "shot.png", "shot"};

class ShotTest : public testing::TestWithParam<std::tuple<ShotCase, const char *>> {};

TEST_P(ShotTest, GivesTheLibrarysPixelsAsOpaqueArgb) {
  const auto &[shot, name] = GetParam();
  Bytes bytes = DamagedShot(shot);
  ShotFile file(bytes, name);
  int error = -100;
  Imlib_Image image = imlib_load_image_with_errno_return(file.Path(), &error);
  ASSERT_NE(image, nullptr) << "error " << error;
  EXPECT_EQ(error, 0);
  imlib_context_set_image(image);
  EXPECT_EQ(imlib_image_get_width(), shot.width);
  EXPECT_EQ(imlib_image_get_height(), shot.height);
  EXPECT_FALSE(imlib_image_has_alpha());
  EXPECT_EQ(TakePixels(), ExpectedArgb(bytes));
}

INSTANTIATE_TEST_SUITE_P(Shots, ShotTest,
                         testing::Combine(testing::ValuesIn(kShots), testing::ValuesIn(kNames)),
                         [](const auto &info) {
                           std::string name = std::get<1>(info.param);
                           for (char &c : name) c = c == '.' ? '_' : c;
                           return std::string(std::get<0>(info.param).name) + "_" + name;
                         });

Bytes WithByte(Bytes bytes, std::size_t at, std::uint8_t value) {
  bytes[at] = value;
  return bytes;
}

struct Refusal {
  const char *name;
  Bytes bytes;
  int error;  // what imlib2 says
};

// What is not a best shot goes on to the other loaders, which have none for
// it either; what is one but cannot be shown is an invalid image.
TEST(Imlib2LoaderTest, Refusals) {
  Bytes shot = DamagedShot(kShots[4]);
  const Refusal refusals[] = {
      {"noise", NotAShot(), IMLIB_ERR_NO_LOADER},
      {"wrong magic", WithByte(shot, 0, 'b'), IMLIB_ERR_NO_LOADER},
      {"unknown kind", WithByte(shot, 4, 3), IMLIB_ERR_NO_LOADER},
      {"zero height", BestShotFile(2, 64, 0, {}), IMLIB_ERR_NO_LOADER},
      {"cut inside the header", Bytes(shot.begin(), shot.begin() + 103), IMLIB_ERR_BAD_IMAGE},
      {"zero width", BestShotFile(2, 0, 48, {}), IMLIB_ERR_BAD_IMAGE},
      // Wider than imlib2 holds a picture (32767).
      {"too wide for imlib2", BestShotFile(1, 32768, 1, {}), IMLIB_ERR_BAD_IMAGE},
  };
  for (const auto &refusal : refusals) {
    ShotFile file(refusal.bytes, "shot.dat");
    int error = 0;
    Imlib_Image image = imlib_load_image_with_errno_return(file.Path(), &error);
    EXPECT_EQ(image, nullptr) << refusal.name;
    EXPECT_EQ(error, refusal.error) << refusal.name;
  }
}

// The loader claims .dat, and a picture of another format so named still
// opens as what it is.
TEST(Imlib2LoaderTest, OtherPicturesNamedDatOpenAsThemselves) {
  Imlib_Image made = imlib_create_image(3, 2);
  ASSERT_NE(made, nullptr);
  imlib_context_set_image(made);
  imlib_image_set_format("png");
  ShotFile file({}, "picture.dat");
  imlib_save_image(file.Path());
  imlib_free_image();
  Imlib_Image image = imlib_load_image_with_errno_return(file.Path(), nullptr);
  ASSERT_NE(image, nullptr);
  imlib_context_set_image(image);
  EXPECT_STREQ(imlib_image_format(), "png");
  EXPECT_EQ(imlib_image_get_width(), 3);
  imlib_free_image_and_decache();
}

// imlib_load_image asks for the size alone, and for the pixels when a
// program first wants them.
TEST(Imlib2LoaderTest, DeferredLoadGivesTheSizeThenThePixels) {
  Bytes bytes = DamagedShot(kShots[7]);
  ShotFile file(bytes, "shot.dat");
  Imlib_Image image = imlib_load_image(file.Path());
  ASSERT_NE(image, nullptr);
  imlib_context_set_image(image);
  EXPECT_EQ(imlib_image_get_width(), 640);
  EXPECT_EQ(imlib_image_get_height(), 480);
  EXPECT_EQ(TakePixels(), ExpectedArgb(bytes));
}

struct Progress {
  int calls = 0;
  int last_percent = -1;
  int rows = 0;
  bool stop = false;
} progress;

int CountProgress(Imlib_Image, char percent, int, int y, int, int h) {
  ++progress.calls;
  progress.last_percent = percent;
  progress.rows = y + h;
  return progress.stop ? 0 : 1;
}

// A program that follows the load sees it reach the last row at 100 %. The
// picture comes in one decode, so one that asks to stop there still has it
// all, as imlib2 keeps what a loader had when stopped.
TEST(Imlib2LoaderTest, ProgressReachesTheLastRow) {
  Bytes bytes = DamagedShot(kShots[5]);
  imlib_context_set_progress_function(CountProgress);
  imlib_context_set_progress_granularity(10);
  for (bool stop : {false, true}) {
    ShotFile file(bytes, "shot.dat");
    progress = Progress{};
    progress.stop = stop;
    Imlib_Image image = imlib_load_image_with_errno_return(file.Path(), nullptr);
    EXPECT_EQ(progress.calls, 1) << stop;
    EXPECT_EQ(progress.last_percent, 100) << stop;
    EXPECT_EQ(progress.rows, 48) << stop;
    ASSERT_NE(image, nullptr) << stop;
    imlib_context_set_image(image);
    EXPECT_EQ(TakePixels(), ExpectedArgb(bytes)) << stop;
  }
  imlib_context_set_progress_function(nullptr);
}

// feh and nsxiv map the file; something rewriting it in place meanwhile (a
// sync tool, the game) changes the header between the loader's reading of
// the size and its decoding. The pixels stay within imlib2's block, which
// AddressSanitizer watches.
TEST(Imlib2LoaderTest, AFileRewrittenWhileItLoadsStaysWithinItsPixels) {
  constexpr std::size_t kHeightHighByte = 15;
  ShotFile file(BestShotFile(2, 8, 4, CountingPixels(8, 4)), "shot.dat");
  int descriptor = open(file.Path(), O_WRONLY);
  ASSERT_GE(descriptor, 0);
  std::atomic<bool> stop{false};
  // The height flips between 4 and 260 rows, each held for a varying while.
  std::thread writer([&] {
    for (std::uint32_t flip = 0; !stop.load(std::memory_order_relaxed); ++flip) {
      std::uint8_t high = flip % 2;
      if (pwrite(descriptor, &high, 1, kHeightHighByte) != 1) break;
      for (volatile std::uint32_t wait = flip * 2654435761u >> 24; wait != 0; wait = wait - 1) {
      }
    }
  });
  // A fixed number of loads, more while they have not yet seen both
  // heights, so that the race surely ran.
  constexpr int kLoads = 3000;
  int loaded[2] = {0, 0};
  for (int load = 0; load < 50 * kLoads && (load < kLoads || loaded[0] == 0 || loaded[1] == 0);
       ++load) {
    Imlib_Image image = imlib_load_image_immediately_without_cache(file.Path());
    if (image == nullptr) continue;
    imlib_context_set_image(image);
    EXPECT_EQ(imlib_image_get_width(), 8);
    int height = imlib_image_get_height();
    EXPECT_TRUE(height == 4 || height == 260) << height;
    ++loaded[height == 4 ? 0 : 1];
    imlib_free_image_and_decache();
  }
  stop = true;
  writer.join();
  close(descriptor);
  EXPECT_TRUE(loaded[0] != 0 && loaded[1] != 0) << "the loads saw one height only";
}

// `size` bytes whose first `readable` alone can be read: any read past them
// faults, so a test that passes read no further.
class Guarded {
 public:
  Guarded(const Bytes &bytes, std::size_t readable) : bytes_(bytes.size()) {
    std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    length_ = 2 * page + bytes.size();
    void *map = mmap(nullptr, length_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    EXPECT_NE(map, MAP_FAILED);
    map_ = static_cast<std::uint8_t *>(map);
    std::uint8_t *guard = map_ + page;
    data_ = guard - readable;
    std::copy(bytes.begin(), bytes.end(), data_);
    EXPECT_EQ(mprotect(guard, length_ - page, PROT_NONE), 0);
  }
  ~Guarded() { munmap(map_, length_); }
  ImlibImageFileInfo Info() const {
    ImlibImageFileInfo info{};
    info.fdata = data_;
    info.fsize = static_cast<off_t>(bytes_);
    return info;
  }

 private:
  std::uint8_t *map_ = nullptr, *data_ = nullptr;
  std::size_t length_ = 0, bytes_ = 0;
};

// The loader's own entry, as imlib2 calls it for every file it tries.
int CallLoader(const ImlibImageFileInfo &info, int load_data, ImlibImage *image) {
  const char *path = std::getenv("IFQUILL_IMLIB2_LOADER");
  void *module = path == nullptr ? nullptr : dlopen(path, RTLD_NOW | RTLD_LOCAL);
  EXPECT_NE(module, nullptr) << (path == nullptr ? "IFQUILL_IMLIB2_LOADER unset" : dlerror());
  if (module == nullptr) return -100;
  auto *loader = static_cast<ImlibLoaderModule *>(dlsym(module, "loader"));
  EXPECT_NE(loader, nullptr);
  EXPECT_EQ(loader->ldr_version, IMLIB2_LOADER_VERSION);
  *image = ImlibImage{};
  ImlibImageFileInfo file = info;
  image->fi = &file;
  int result = loader == nullptr ? -100 : loader->load(image, load_data);
  image->fi = nullptr;
  dlclose(module);
  return result;
}

// A size-only load reads the header and no more; any other file is declined
// from its first four bytes, whatever the load asks for.
TEST(Imlib2LoaderTest, ReadsNoMoreThanItNeedsToKnow) {
  Bytes shot = DamagedShot(kShots[4]);
  ImlibImage image;
  Guarded header(shot, 104);
  EXPECT_EQ(CallLoader(header.Info(), 0, &image), LOAD_SUCCESS);
  EXPECT_EQ(image.w, 64);
  EXPECT_EQ(image.h, 48);
  EXPECT_EQ(image.data, nullptr);

  Bytes not_a_shot = WithByte(shot, 0, 0x89);
  Guarded magic(not_a_shot, 4);
  for (int load_data : {0, 1}) EXPECT_EQ(CallLoader(magic.Info(), load_data, &image), LOAD_FAIL);
}

}  // namespace
