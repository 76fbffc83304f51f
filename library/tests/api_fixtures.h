#pragma once

// What the API's tests share: small shots made by our own encoder, and the
// reference's pixels in any of the API's formats.
#include <gtest/gtest.h>
#include <ifquill.h>

#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "tests/support/shot_files.h"
#include "tools/lzss_encoder.h"

constexpr std::uint8_t kUntouched = 0xA5;
constexpr std::size_t kGuard = 64;  // bytes past the last row that stay untouched

inline std::vector<std::uint8_t> Shot(int kind, std::uint16_t width, std::uint16_t height) {
  return BestShotFile(kind, width, height, CountingPixels(width, height));
}

inline std::vector<std::uint8_t> Cut(std::vector<std::uint8_t> file, std::size_t length) {
  file.resize(length);
  return file;
}

// A whole header of 4 × 2 pixels, then a stream that ends with its marker
// after two pixels.
inline std::vector<std::uint8_t> EndsEarly() {
  std::vector<std::uint8_t> file = MakeBestShotHeader({2, 4, 2, 7, 1.0f, "Early"});
  LzssStreamWriter stream;
  for (std::uint8_t byte : {1, 2, 3, 4, 5, 6}) stream.Literal(byte);
  stream.EndMarker();
  std::vector<std::uint8_t> bytes = stream.Finish();
  file.insert(file.end(), bytes.begin(), bytes.end());
  return file;
}

inline std::vector<std::uint8_t> WithByte(std::vector<std::uint8_t> file, std::size_t at,
                                          std::uint8_t value) {
  file[at] = value;
  return file;
}

// Red, green, blue pixels in `format`.
inline std::vector<std::uint8_t> InFormat(const std::vector<std::uint8_t> &rgb,
                                          ifquill_format format) {
  bool red_first = format == IFQUILL_RGB || format == IFQUILL_RGBA;
  std::vector<std::uint8_t> out;
  for (std::size_t p = 0; p + 2 < rgb.size(); p += 3) {
    out.push_back(red_first ? rgb[p] : rgb[p + 2]);
    out.push_back(rgb[p + 1]);
    out.push_back(red_first ? rgb[p + 2] : rgb[p]);
    if (ifquill_bytes_per_pixel(format) == 4) out.push_back(255);
  }
  return out;
}

// `buffer` holds `expected` (packed rows) in `height` rows `stride` apart,
// and every other byte, between the rows and in the kGuard bytes after
// them, is still kUntouched.
inline void ExpectOnlyTheRows(const std::vector<std::uint8_t> &buffer,
                              const std::vector<std::uint8_t> &expected, std::uint32_t height,
                              std::size_t row_bytes, std::size_t stride) {
  for (std::uint32_t row = 0; row < height; ++row) {
    const std::uint8_t *at = buffer.data() + row * stride;
    ASSERT_EQ(std::memcmp(at, &expected[row * row_bytes], row_bytes), 0) << "row " << row;
    for (std::size_t k = row_bytes; row + 1 < height && k < stride; ++k) {
      ASSERT_EQ(at[k], kUntouched) << "padding of row " << row;
    }
  }
  for (std::size_t k = buffer.size() - kGuard; k < buffer.size(); ++k) {
    ASSERT_EQ(buffer[k], kUntouched) << "past the last row";
  }
}

// Each of eight threads runs every case over and over; every result (its
// status and buffer) must agree with one run made alone.
template <class Case, class Run>
void ExpectEightThreadsAgree(const std::vector<Case> &cases, Run run, int rounds) {
  std::vector<decltype(run(cases.front()))> alone;
  for (const Case &c : cases) alone.push_back(run(c));
  std::vector<int> mismatches(8, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < rounds; ++round) {
        for (std::size_t i = 0; i < cases.size(); ++i) {
          auto again = run(cases[i]);
          if (again.status != alone[i].status || again.buffer != alone[i].buffer) ++mismatches[t];
        }
      }
    });
  }
  for (std::thread &thread : threads) thread.join();
  for (int t = 0; t < 8; ++t) EXPECT_EQ(mismatches[t], 0) << "thread " << t;
}
