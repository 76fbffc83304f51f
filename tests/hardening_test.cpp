// The host's process after many calls: no memory, handle or file kept, and
// the same pictures when many threads decode at once.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/pictures.h"
#include "tests/support/plugin_under_test.h"
#include "tests/support/process_resources.h"
#include "tests/support/test_files.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The host data carries the numerator to stop at, and a non-zero return asks the decoder to stop.
// With 0 the call that reports 0 stops it, with 1 the call that reports 1; -1 matches neither, so
// the decode runs to its end.
int WINAPI StopAt(int numerator, int, HostData stop_at) { return numerator == stop_at ? 1 : 0; }

struct Shot {
  const char *name;
  Bytes bytes;
  HostData stop_at = -1;  // the progress numerator at which the callback stops
};

Bytes Good(int kind, std::uint16_t width, std::uint16_t height) {
  return BestShotFile(kind, width, height,
                      MakeSyntheticPicture(width, height, PictureContent::kMixed, width));
}

// Keeps the first keep bytes, then flips two bits in every flip_every-th byte from offset 110,
// past the 104 bytes of the header, so the header still passes and only the stream is wrong. With
// 53 that means offsets 110, 163, 216 and so on. A flip_every of 0 means no flips, and the loop
// has to test it, since a step of 0 would never end.
Bytes Damaged(Bytes bytes, std::size_t keep, std::size_t flip_every) {
  bytes.resize(keep);
  for (std::size_t i = 110; flip_every != 0 && i < bytes.size(); i += flip_every) bytes[i] ^= 0x24;
  return bytes;
}

// Overwrites in place and never grows the vector, so at plus the number of values must stay within
// bytes. Width and height lie at offsets 12 to 15, low byte first: two zeros at 12 clear the width
// alone, four 0xFF make both 65535.
Bytes Patched(Bytes bytes, std::size_t at, std::initializer_list<std::uint8_t> values) {
  for (std::uint8_t value : values) bytes[at++] = value;
  return bytes;
}

// One of every outcome: pictures, damaged streams, and each refusal.
std::vector<Shot> EveryOutcome() {
  // The damaged and patched entries start from this one picture, so each differs from a file that
  // decodes by a single defect.
  Bytes good = Good(2, 160, 120);
  return {
      {"good", good},
      {"short header", Good(1, 97, 31)},
      {"cut", Damaged(good, good.size() / 3, 0)},
      {"flipped", Damaged(good, good.size(), 53)},
      {"bad header", Patched(good, 0, {'X'})},
      {"too short", Damaged(good, 103, 0)},
      {"width 0", Patched(good, 12, {0, 0})},
      {"too large", Patched(good, 12, {0xFF, 0xFF, 0xFF, 0xFF})},
      {"stopped before", good, 0},
      {"stopped after", good, 1},
  };
}

// Every export a viewer calls on a file, from memory and from the file,
// freeing what is handed over as a viewer does.
void OpenAsViewer(const Shot &shot, const char *path) {
  const char *memory = reinterpret_cast<const char *>(shot.bytes.data());
  LONG length = static_cast<LONG>(shot.bytes.size());
  // The result is ignored: a refused file goes on to the other exports too, because their refusals
  // must not leak either.
  Plugin().IsSupported(path, reinterpret_cast<DWORD_PTR>(memory));
  // The third argument tells the exports what the first one is: 0 for a path, 1 for a memory block
  // whose length comes second.
  for (bool from_file : {false, true}) {
    PictureInfo info;
    int result = from_file ? Plugin().GetPictureInfo(path, 0, 0, &info)
                           : Plugin().GetPictureInfo(memory, length, 1, &info);
    HLOCAL text = info.hInfo;
    // info starts without values, so hInfo is a handle to free only once a result of 0 says it was
    // filled in.
    if (result == 0) LocalFree(text);
    // Both must start as null, because they are freed below even when the call refuses the file
    // before it stores anything; LocalFree accepts null.
    HLOCAL bitmap_info = nullptr, bitmap_bits = nullptr;
    result = from_file ? Plugin().GetPicture(path, 0, 0, &bitmap_info, &bitmap_bits, StopAt,
                                             shot.stop_at)
                       : Plugin().GetPicture(memory, length, 1, &bitmap_info, &bitmap_bits,
                                             StopAt, shot.stop_at);
    // Some hosts free whatever they were handed, whatever the result.
    LocalFree(bitmap_info);
    LocalFree(bitmap_bits);
  }
}

TEST(Resources, FlatOverManyRounds) {
  std::vector<Shot> shots = EveryOutcome();
  // The files are written once, before any measurement, so that creating them does not count as
  // growth.
  std::vector<std::unique_ptr<TempFile>> files;
  for (const Shot &shot : shots) files.push_back(std::make_unique<TempFile>(shot.bytes));
  // One round is 52 calls: five exports for each of the ten shots, then a missing file and an
  // offset of -1. Nothing is freed after those last two, so a block handed over by either would
  // show up as memory growth.
  auto round = [&] {
    for (std::size_t i = 0; i < shots.size(); ++i) OpenAsViewer(shots[i], files[i]->Path());
    HLOCAL info = nullptr, bits = nullptr;
    Plugin().GetPicture("missing.dat", 0, 0, &info, &bits, nullptr, 0);
    Plugin().GetPicture(files[0]->Path(), -1, 0, &info, &bits, nullptr, 0);
  };
  for (int i = 0; i < 20; ++i) round();  // let the heap settle
  ProcessResources before = MeasureProcessResources();
  // Many rounds lift a small leak above the noise: one handle lost per round would end as 400.
  constexpr int kRounds = 400;
  for (int i = 0; i < kRounds; ++i) round();
  ProcessResources after = MeasureProcessResources();
  std::printf("after %d rounds of %zu files: memory %llu -> %llu, handles %llu -> %llu\n", kRounds,
              shots.size(), static_cast<unsigned long long>(before.memory),
              static_cast<unsigned long long>(after.memory),
              static_cast<unsigned long long>(before.handles),
              static_cast<unsigned long long>(after.handles));
  // The handle count must match exactly, while memory gets an allowance because the heap may move
  // a little by itself.
  EXPECT_EQ(after.handles, before.handles);
  EXPECT_LE(after.memory, before.memory + kMemoryNoise);
}

TEST(Resources, FileReleasedAfterEveryOutcome) {
  for (const Shot &shot : EveryOutcome()) {
    TempFile file(shot.bytes);
    OpenAsViewer(shot, file.Path());
    // Asked before Remove, since the question needs the file to be there still.
    EXPECT_TRUE(FileIsReleased(file.Path())) << shot.name;
    EXPECT_TRUE(file.Remove()) << shot.name << ": still held";
  }
}

TEST(Threads, ManyAtOnceGetWhatOneGets) {
  constexpr int kThreads = 8;
  // Each thread has its own size and expected pixels, from 64 x 48 for thread 0 to 232 x 104 for
  // thread 7, with the two kinds alternating. State shared between decodes would then show up as
  // wrong pixels.
  struct Work {
    std::uint16_t width, height;
    Bytes file;
    Bytes expected;
    std::unique_ptr<TempFile> on_disk;
  };
  // Sized and filled before any thread starts, and only read afterwards, so the threads need no
  // lock for it.
  std::vector<Work> work(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    Work &w = work[t];
    w.width = static_cast<std::uint16_t>(64 + 24 * t);
    w.height = static_cast<std::uint16_t>(48 + 8 * t);
    w.file = Good(1 + t % 2, w.width, w.height);
    w.on_disk = std::make_unique<TempFile>(w.file);
    HandedBitmap bitmap;
    // The expected pixels come from a decode with no other thread running. A failed assertion
    // leaves the test here, while there are no threads to join.
    ASSERT_EQ(Plugin().GetPicture(w.on_disk->Path(), 0, 0, &bitmap.info, &bitmap.bits, nullptr, 0),
              0);
    w.expected = TopDownPixels(bitmap, w.width, w.height);
  }

  std::atomic<int> mismatches{0};
  std::atomic<int> decoded{0};
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop goes on changing it; the rest is shared by reference
    // and outlives the threads thanks to the joins below.
    threads.emplace_back([&, t] {
      const Work &w = work[t];
      // At least three passes run even on a slow machine: from memory, from the file, from memory
      // again.
      for (int n = 0; n < 3 || std::chrono::steady_clock::now() < deadline; ++n) {
        HandedBitmap bitmap;
        int result = n % 2 ? Plugin().GetPicture(w.on_disk->Path(), 0, 0, &bitmap.info,
                                                 &bitmap.bits, nullptr, 0)
                           : Plugin().GetPicture(reinterpret_cast<const char *>(w.file.data()),
                                                 static_cast<LONG>(w.file.size()), 1,
                                                 &bitmap.info, &bitmap.bits, nullptr, 0);
        // The pixels are looked at only after a result of 0, as a failed call may have left no
        // bitmap to read.
        if (result != 0 || TopDownPixels(bitmap, w.width, w.height) != w.expected) ++mismatches;
        PictureInfo info;
        if (Plugin().GetPictureInfo(w.on_disk->Path(), 0, 0, &info) != 0) ++mismatches;
        HLOCAL text = info.hInfo;
        LocalFree(text);
        ++decoded;
      }
    });
  }
  for (std::thread &thread : threads) thread.join();
  std::printf("%d pictures decoded by %d threads\n", decoded.load(), kThreads);
  EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace
