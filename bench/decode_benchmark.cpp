// How fast a picture comes out: the decoder against a bit-by-bit reference,
// memcpy, LZ4 and zlib, and the row copy and the whole GetPicture against a
// literal one (the reference decoder, a full-size buffer and
// CopyRowsBottomUp), and a thumbnail's scaled decode against the whole
// decode and against the whole decode then scaled, measured side by side,
// round by round. Prints medians of per-round ratios.
//
//   decode-benchmark [--rounds N] [--sample-ms MS] [--case NAME] [--quick]
//   decode-benchmark --decode-once NAME [--path plain|sse2|ssse3] [--reference]
//     (one DecodeLzssRows, or one reference decode, for counting instructions)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <ifquill.h>

#include "decode/lzss.h"
#include "decode/lzss_paths.h"
#include "decode/picture.h"
#include "plugin/exports.h"
#include "tests/support/reference_lzss.h"
#include "tools/best_shot_writer.h"
#include "tools/lzss_encoder.h"

#ifdef IFQUILL_BENCH_COMPARE
#include <lz4.h>
#include <zlib.h>
#endif

#ifdef _WIN32
// Timed inside the process, never by process wall time.
double NowSeconds() {
  // A function-local static is initialised on the first call alone. The counter's frequency stays
  // fixed while the system runs, so later calls reuse it and pay for one counter query.
  static LARGE_INTEGER frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f;
  }();
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}
#else
#include <chrono>
double NowSeconds() {
  // steady_clock does not go backwards when the system time is set, so the difference between two
  // calls is a usable duration.
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
#endif

namespace {

using Bytes = std::vector<std::uint8_t>;

// The stream is kept apart from the file so that the bare decoders can be timed without the
// header. The zlib and lz4 members stay empty unless IFQUILL_BENCH_COMPARE is defined.
struct Case {
  std::string name;
  std::uint16_t width, height;
  Bytes pixels;  // top-down BGR rows
  Bytes stream;  // our encoder's pixel stream
  Bytes file;    // a whole best-shot file of the picture
  Bytes zlib;    // the pixels deflated at level 6
  Bytes lz4;     // the pixels in one LZ4 block
};

// Each timed body that ends in a store here makes one output byte observable. Without the volatile
// write, the optimiser could drop work whose result nobody reads.
volatile std::uint8_t sink;

Case MakeCase(std::uint16_t width, std::uint16_t height, PictureContent content,
              const char *content_name, std::uint32_t seed) {
  Case c;
  // main builds the same string to choose cases before making them, so the two formats must stay
  // alike, as in 640x480-flat.
  c.name = std::to_string(width) + "x" + std::to_string(height) + "-" + content_name;
  c.width = width;
  c.height = height;
  c.pixels = MakeSyntheticPicture(width, height, content, seed);
  c.stream = EncodeLzss(c.pixels);
  BestShotFields fields;
  fields.kind = 1;
  fields.width = width;
  fields.height = height;
  // The stream follows the header directly, and the fields must carry the same width and height as
  // the pixels encoded into it.
  c.file = MakeBestShotHeader(fields);
  c.file.insert(c.file.end(), c.stream.begin(), c.stream.end());
#ifdef IFQUILL_BENCH_COMPARE
  // zlib_size goes in as the room available, at the worst-case bound, and comes out as the bytes
  // written. The second resize therefore cuts the vector to the real deflated size, which Run
  // prints and the inflate method feeds back.
  uLongf zlib_size = compressBound(c.pixels.size());
  c.zlib.resize(zlib_size);
  compress2(c.zlib.data(), &zlib_size, c.pixels.data(), c.pixels.size(), 6);
  c.zlib.resize(zlib_size);
  c.lz4.resize(LZ4_compressBound(static_cast<int>(c.pixels.size())));
  // LZ4 returns the number of bytes it wrote, so the block is cut to that length. The decompressor
  // needs the exact compressed size.
  int lz4_size = LZ4_compress_default(reinterpret_cast<const char *>(c.pixels.data()),
                                      reinterpret_cast<char *>(c.lz4.data()),
                                      static_cast<int>(c.pixels.size()),
                                      static_cast<int>(c.lz4.size()));
  c.lz4.resize(lz4_size);
#endif
  return c;
}

// Holds the fast decoder and the reference to the original pixels, so that a ratio compares two
// routines with equal output. The size test comes first because memcmp reads the full pixel count
// and would run past a shorter output.
bool DecodesToOriginal(const Case &c) {
  ByteBuffer output;
  DecodeLzss(c.stream.data(), static_cast<std::uint32_t>(c.stream.size()), output,
             static_cast<std::uint32_t>(c.pixels.size()));
  return output.Size() == c.pixels.size() &&
         std::memcmp(output.Data(), c.pixels.data(), c.pixels.size()) == 0 &&
         DecodeLzssReference(c.stream.data(), static_cast<std::uint32_t>(c.stream.size()),
                             static_cast<std::uint32_t>(c.pixels.size())) == c.pixels;
}

// Run finds its methods by comparing this name, so a renamed entry in MethodsFor needs the same
// change in Run's print calls.
struct Method {
  const char *name;
  std::function<void()> run;
};

// GetPicture on a memory source as first designed: both blocks, then the
// whole picture decoded bit by bit into a zeroed full-size buffer, then its
// rows copied bottom-up into the pixel block.
void LiteralGetPicture(const Case &c) {
  const std::uint32_t stride = static_cast<std::uint32_t>(BitmapStride(c.width * 3u));
  // A movable block is known by a handle, not an address, so both blocks are locked before
  // anything is written through them and unlocked before they are freed.
  HLOCAL info = LocalAlloc(LMEM_MOVEABLE, sizeof(BITMAPINFOHEADER));
  HLOCAL bits = LocalAlloc(LMEM_MOVEABLE, stride * c.height);
  auto *header = static_cast<BITMAPINFOHEADER *>(LocalLock(info));
  auto *pixels = static_cast<std::uint8_t *>(LocalLock(bits));
  std::memset(header, 0, sizeof *header);
  header->biSize = sizeof *header;
  header->biWidth = c.width;
  // A positive height declares a bottom-up bitmap, which is the row order CopyRowsBottomUp writes
  // below.
  header->biHeight = c.height;
  header->biPlanes = 1;
  header->biBitCount = 24;
  std::vector<std::uint8_t> decoded =
      DecodeLzssReference(c.stream.data(), static_cast<std::uint32_t>(c.stream.size()),
                          static_cast<std::uint32_t>(c.pixels.size()));
  CopyRowsBottomUp(pixels, decoded.data(), c.width, c.height, 24);
  LocalUnlock(info);
  LocalUnlock(bits);
  LocalFree(info);
  LocalFree(bits);
}

// The thumbnail's size: what fits 256 × 256.
struct Thumbnail {
  std::uint32_t width, height;
};
Thumbnail ThumbnailOf(const Case &c) {
  // Only the two dimensions are filled in, and the other fields stay zero. Run sizes the thumbnail
  // buffer from this result and MethodsFor passes it to the scaler, so both must get it from here.
  ifquill_info info{};
  info.width = c.width;
  info.height = c.height;
  Thumbnail size{};
  ifquill_fit_size(&info, 256, 256, &size.width, &size.height);
  return size;
}

// The scaling rule over a whole decoded picture, written plainly but for
// speed: 32-bit sums (boxes here are small), one box at a time.
void ScaleRgb(const std::uint8_t *rgb, std::uint32_t width, std::uint32_t height,
              std::uint8_t *out, std::uint32_t scaled_width, std::uint32_t scaled_height) {
  for (std::uint32_t y = 0; y < scaled_height; ++y) {
    // Each output pixel averages a box of source pixels whose edges are rounded down. One box ends
    // where the next begins, so the boxes cover the source without gap or overlap. The products
    // are taken in 64 bits, so they can't wrap before the division.
    std::uint32_t top = std::uint64_t{y} * height / scaled_height;
    std::uint32_t bottom = std::uint64_t{y + 1} * height / scaled_height;
    for (std::uint32_t x = 0; x < scaled_width; ++x, out += 3) {
      // With 640 columns scaled to 256, x = 0 covers columns 0 and 1, since 640 / 256 gives 2, and
      // x = 1 covers columns 2 to 4, since 1280 / 256 gives 5. Boxes are thus two or three columns
      // wide.
      std::uint32_t left = std::uint64_t{x} * width / scaled_width;
      std::uint32_t right = std::uint64_t{x + 1} * width / scaled_width;
      // A channel adds at most 255 per pixel, so a 32-bit sum has room for a box of about 16.8
      // million pixels.
      std::uint32_t sums[3] = {0, 0, 0};
      for (std::uint32_t row = top; row < bottom; ++row) {
        // Rows are read as tightly packed, width × 3 bytes each, with no padding between them.
        const std::uint8_t *in = rgb + (std::size_t{row} * width + left) * 3;
        for (std::uint32_t column = left; column < right; ++column, in += 3) {
          sums[0] += in[0];
          sums[1] += in[1];
          sums[2] += in[2];
        }
      }
      // The scaled size must not exceed the source in either direction. Enlarging would give some
      // boxes no rows or columns, and n would be zero in the division below.
      std::uint32_t n = (right - left) * (bottom - top);
      // Adding n / 2 rounds to the nearest value, with halves going up: a sum of 10 over 4 pixels
      // gives (10 + 2) / 4 = 3. A box filled with 255 still gives 255, so the result fits a byte.
      for (int k = 0; k < 3; ++k) out[k] = static_cast<std::uint8_t>((sums[k] + n / 2) / n);
    }
  }
}

// Whether the scaled decode gives the bytes of the whole decode scaled.
bool ScalesAsTheWholeDecode(const Case &c) {
  Thumbnail size = ThumbnailOf(c);
  Bytes full(c.pixels.size()), scaled(std::size_t{size.width} * size.height * 3),
      expected(scaled.size());
  ifquill_decode(c.file.data(), c.file.size(), IFQUILL_RGB, full.data(), 0, nullptr);
  // The expected bytes come from this program's own scaler, so a change to the rounding or the box
  // edges in either scaler makes the comparison fail and main stop before timing.
  ScaleRgb(full.data(), c.width, c.height, expected.data(), size.width, size.height);
  ifquill_decode_scaled(c.file.data(), c.file.size(), IFQUILL_RGB, size.width, size.height,
                        scaled.data(), 0, nullptr);
  return scaled == expected;
}

std::vector<Method> MethodsFor(const Case &c, Bytes &scratch, Bytes &bitmap, Bytes &rgba,
                               Bytes &thumbnail) {
  const Thumbnail thumbnail_size = ThumbnailOf(c);
  std::uint32_t size = static_cast<std::uint32_t>(c.pixels.size());
  std::vector<Method> methods = {
      {"DecodeLzss",
       [&c, size] {
         ByteBuffer output;
         DecodeLzss(c.stream.data(), static_cast<std::uint32_t>(c.stream.size()), output, size);
         sink = output.Data()[size / 2];
       }},
      {"reference",
       [&c, size] {
         sink = DecodeLzssReference(c.stream.data(), static_cast<std::uint32_t>(c.stream.size()),
                                    size)[size / 2];
       }},
      {"memcpy",
       [&c, &scratch] {
         std::memcpy(scratch.data(), c.pixels.data(), c.pixels.size());
         sink = scratch[c.pixels.size() / 2];
       }},
      {"CopyRowsBottomUp",
       [&c, &bitmap] {
         CopyRowsBottomUp(bitmap.data(), c.pixels.data(), c.width, c.height, 24);
         sink = bitmap[bitmap.size() / 2];
       }},
      {"decode loop",  // DecodeLzss without its allocation, into touched memory
       [&c, &scratch] {
         StreamDecoderFor(BestLzssPath())(
             c.stream.data(), static_cast<std::uint32_t>(c.stream.size()), scratch.data(),
             static_cast<std::uint32_t>(scratch.size()));
         sink = scratch[scratch.size() / 2];
       }},
      {"GetPicture",
       [&c] {
         HLOCAL info = nullptr, bits = nullptr;
         GetPicture(reinterpret_cast<const char *>(c.file.data()), static_cast<LONG>(c.file.size()),
                    1, &info, &bits, nullptr, 0);
         LocalFree(info);
         LocalFree(bits);
       }},
      {"literal GetPicture", [&c] { LiteralGetPicture(c); }},
      // What any GetPicture pays before decoding: a pixel block of its own,
      // its pages touched once. Under Wine a block this large is fresh
      // memory each time, and every page's first write faults.
      {"fresh pixel block",
       [&c] {
         const std::size_t size = BitmapStride(c.width * 3u) * c.height;
         HLOCAL bits = LocalAlloc(LMEM_MOVEABLE, size);
         auto *pixels = static_cast<std::uint8_t *>(LocalLock(bits));
         for (std::size_t k = 0; k < size; k += 4096) pixels[k] = 1;
         sink = pixels[size / 2];
         LocalUnlock(bits);
         LocalFree(bits);
       }},
      // The library's API into touched rows, top-down: the same decode, then
      // red and blue swapped, or each pixel spread to four bytes.
      {"ifquill_decode RGB",
       [&c, &scratch] {
         ifquill_decode(c.file.data(), c.file.size(), IFQUILL_RGB, scratch.data(), 0, nullptr);
         sink = scratch[scratch.size() / 2];
       }},
      {"ifquill_decode RGBA",
       [&c, &rgba] {
         ifquill_decode(c.file.data(), c.file.size(), IFQUILL_RGBA, rgba.data(), 0, nullptr);
         sink = rgba[rgba.size() / 2];
       }},
      // A thumbnail: the scaled decode, against the whole decode and then
      // the same rule over its pixels.
      {"scaled decode",
       [&c, &thumbnail, thumbnail_size] {
         ifquill_decode_scaled(c.file.data(), c.file.size(), IFQUILL_RGB, thumbnail_size.width,
                               thumbnail_size.height, thumbnail.data(), 0, nullptr);
         sink = thumbnail[thumbnail.size() / 2];
       }},
      {"decode, then scale",
       [&c, &scratch, &thumbnail, thumbnail_size] {
         ifquill_decode(c.file.data(), c.file.size(), IFQUILL_RGB, scratch.data(), 0, nullptr);
         ScaleRgb(scratch.data(), c.width, c.height, thumbnail.data(), thumbnail_size.width,
                  thumbnail_size.height);
         sink = thumbnail[thumbnail.size() / 2];
       }},
      {"DecodeLzssRows top-down",
       [&c, &scratch] {
         DecodeLzssRows(c.stream.data(), static_cast<std::uint32_t>(c.stream.size()),
                        scratch.data(), c.width * 3, c.width * 3u, c.height);
         sink = scratch[scratch.size() / 2];
       }},
      {"DecodeLzssRows",  // bottom-up into a touched bitmap, as GetPicture does
       [&c, &bitmap] {
         std::ptrdiff_t stride = static_cast<std::ptrdiff_t>(BitmapStride(c.width * 3u));
         DecodeLzssRows(c.stream.data(), static_cast<std::uint32_t>(c.stream.size()),
                        bitmap.data() + (c.height - 1) * stride, -stride, c.width * 3u, c.height);
         sink = bitmap[bitmap.size() / 2];
       }},
  };
#ifdef IFQUILL_BENCH_COMPARE
  methods.push_back({"zlib", [&c, &scratch] {
                       uLongf out = scratch.size();
                       uncompress(scratch.data(), &out, c.zlib.data(), c.zlib.size());
                       sink = scratch[out / 2];
                     }});
  methods.push_back({"LZ4", [&c, &scratch] {
                       LZ4_decompress_safe(reinterpret_cast<const char *>(c.lz4.data()),
                                           reinterpret_cast<char *>(scratch.data()),
                                           static_cast<int>(c.lz4.size()),
                                           static_cast<int>(scratch.size()));
                       sink = scratch[scratch.size() / 2];
                     }});
#endif
  return methods;
}

// Seconds per run of `run`, over at least `sample_seconds`.
double Sample(const std::function<void()> &run, double sample_seconds) {
  // The body runs before the time is tested, so there is at least one run even when the sample
  // time is zero, as with --quick, and the division is by one or more. A 3 ms body with a 20 ms
  // sample stops after its seventh run, at 21 ms, and yields 21 / 7 = 3 ms.
  int iterations = 0;
  double start = NowSeconds();
  double elapsed = 0;
  do {
    run();
    ++iterations;
    elapsed = NowSeconds() - start;
  } while (elapsed < sample_seconds);
  return elapsed / iterations;
}

// Takes a copy, because sorting the caller's vector would break the match between index and round
// that the ratios depend on. An even count gives the mean of the middle two, so 1, 2, 3, 4 gives
// 2.5. The vector must not be empty.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The plain path leaves the switch to reach the shared return, so the function yields a name for
// any value.
const char *PathName(LzssPath path) {
  switch (path) {
    case LzssPath::kSsse3: return "ssse3";
    case LzssPath::kSse2: return "sse2";
    case LzssPath::kPlain: break;
  }
  return "plain";
}

void Run(const Case &c, int rounds, double sample_seconds) {
  Bytes scratch(c.pixels.size());
  Bytes bitmap(BitmapStride(c.width * 3u) * c.height);
  Bytes rgba(std::size_t{c.width} * c.height * 4);
  std::fill(scratch.begin(), scratch.end(), 1);  // touched before timing
  std::fill(bitmap.begin(), bitmap.end(), 1);
  std::fill(rgba.begin(), rgba.end(), 1);
  Thumbnail size = ThumbnailOf(c);
  Bytes thumbnail(std::size_t{size.width} * size.height * 3, 1);
  std::vector<Method> methods = MethodsFor(c, scratch, bitmap, rgba, thumbnail);
  std::vector<std::vector<double>> seconds(methods.size());
  for (int round = 0; round < rounds; ++round) {
    // Interleaved, with the order turned each round, so drift hits all alike.
    for (std::size_t k = 0; k < methods.size(); ++k) {
      std::size_t m = (k + round) % methods.size();
      seconds[m].push_back(Sample(methods[m].run, sample_seconds));
    }
  }
  auto ratio = [&](std::size_t slower, std::size_t faster) {
    std::vector<double> per_round;
    for (int r = 0; r < rounds; ++r) per_round.push_back(seconds[slower][r] / seconds[faster][r]);
    return Median(per_round);
  };
  double megabytes = c.pixels.size() / 1e6;
  std::printf("%s: %zu bytes of pixels, stream %zu (%.2f:1)", c.name.c_str(), c.pixels.size(),
              c.stream.size(), static_cast<double>(c.pixels.size()) / c.stream.size());
#ifdef IFQUILL_BENCH_COMPARE
  std::printf(", zlib %zu, LZ4 %zu", c.zlib.size(), c.lz4.size());
#endif
  std::printf("\n");
  for (std::size_t m = 0; m < methods.size(); ++m) {
    std::printf("  %-18s %9.1f MB/s  (median %.3f ms)\n", methods[m].name,
                megabytes / Median(seconds[m]), Median(seconds[m]) * 1e3);
  }
  auto index = [&](const char *name) {
    std::size_t m = 0;
    while (std::strcmp(methods[m].name, name) != 0) ++m;
    return m;
  };
  auto print = [&](const char *label, const char *slower, const char *faster) {
    std::printf("    %-38s %6.2fx\n", label, ratio(index(slower), index(faster)));
  };
  std::printf("  ratios, median of %d rounds:\n", rounds);
  print("GetPicture vs literal GetPicture", "literal GetPicture", "GetPicture");
#ifdef _WIN32
  // How far GetPicture could go were its decode free. The stand-in's blocks
  // come from the C heap, which reuses them: only Windows has this floor.
  print("literal GetPicture vs fresh pixel block", "literal GetPicture", "fresh pixel block");
  print("GetPicture time / fresh pixel block time", "GetPicture", "fresh pixel block");
#endif
  print("DecodeLzss vs reference", "reference", "DecodeLzss");
  print("decode loop vs reference", "reference", "decode loop");
  print("DecodeLzssRows vs reference", "reference", "DecodeLzssRows");
  print("CopyRowsBottomUp vs memcpy", "memcpy", "CopyRowsBottomUp");
  print("GetPicture time / DecodeLzss time", "GetPicture", "DecodeLzss");
  print("DecodeLzssRows time / decode loop time", "DecodeLzssRows", "decode loop");
  print("ifquill_decode RGB / DecodeLzssRows top-down", "ifquill_decode RGB",
        "DecodeLzssRows top-down");
  print("ifquill_decode RGBA / DecodeLzssRows top-down", "ifquill_decode RGBA",
        "DecodeLzssRows top-down");
  std::printf("    thumbnail of %u x %u:\n", size.width, size.height);
  print("scaled decode time / ifquill_decode RGB", "scaled decode", "ifquill_decode RGB");
  print("scaled decode time / decode, then scale", "scaled decode", "decode, then scale");
#ifdef IFQUILL_BENCH_COMPARE
  print("DecodeLzss vs zlib inflate", "zlib", "DecodeLzss");
  print("DecodeLzss vs LZ4_decompress_safe", "LZ4", "DecodeLzss");
  // zlib and LZ4 write into touched memory too, as the decode loop and
  // DecodeLzssRows do.
  print("decode loop vs zlib inflate", "zlib", "decode loop");
  print("decode loop vs LZ4_decompress_safe", "LZ4", "decode loop");
  print("DecodeLzssRows vs zlib inflate", "zlib", "DecodeLzssRows");
  print("DecodeLzssRows vs LZ4_decompress_safe", "LZ4", "DecodeLzssRows");
#endif
}

#ifndef _WIN32
// The most bytes held at once during one GetPicture from a file, as the
// stand-in counts every local and heap block the plug-in takes.
void ReportPeakMemory(const Case &c) {
  // The source, the pixel block and a small working window, no full-size copy.
  std::size_t budget = c.file.size() + BitmapStride(c.width * 3u) * c.height + 128 * 1024;
  FILE *file = std::fopen("benchmark-picture.dat", "wb");
  if (file == nullptr) return;
  std::fwrite(c.file.data(), 1, c.file.size(), file);
  std::fclose(file);
  stand_in::ResetPeakBytes();
  std::size_t before = stand_in::PeakBytes();
  HLOCAL info = nullptr, bits = nullptr;
  GetPicture("benchmark-picture.dat", 0, 0, &info, &bits, nullptr, 0);
  std::size_t peak = stand_in::PeakBytes();
  LocalFree(info);
  LocalFree(bits);
  std::remove("benchmark-picture.dat");
  std::printf("  GetPicture peak memory from a file: %zu bytes = source + pixel block + %zu"
              " (budget + %d)\n",
              peak - before, peak - before - (budget - 128 * 1024), 128 * 1024);
}
#endif

}  // namespace

int main(int argc, char **argv) {
  // With an odd number of rounds the median is a ratio that was really measured, not the mean of
  // two.
  int rounds = 11;
  double sample_seconds = 0.020;
  std::string only;
  std::string decode_once;
  bool reference = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // Steps past the value so that the loop does not read it as an option. At the end of the
    // arguments it gives an empty string, which atoi and atof turn into zero.
    auto next = [&] { return i + 1 < argc ? std::string(argv[++i]) : std::string(); };
    // A count that is missing or not a number becomes 0 here and is raised to 1 after the loop.
    // With --quick, a --case given earlier is kept, and one given later replaces the 640x480
    // default.
    if (arg == "--rounds") rounds = std::atoi(next().c_str());
    else if (arg == "--sample-ms") sample_seconds = std::atof(next().c_str()) / 1e3;
    else if (arg == "--case") only = next();
    else if (arg == "--quick")
      rounds = 1, sample_seconds = 0, only = only.empty() ? "640x480" : only;
    else if (arg == "--decode-once") decode_once = next();
    else if (arg == "--reference") reference = true;
    else if (arg == "--path") {
      std::string name = next();
      ForceLzssPath(name == "plain" ? LzssPath::kPlain
                    : name == "sse2" ? LzssPath::kSse2
                                     : LzssPath::kSsse3);
    } else {
      std::fprintf(stderr, "unknown argument %s\n", arg.c_str());
      return 2;
    }
  }
  // Median needs at least one value per method.
  if (rounds < 1) rounds = 1;

  struct Shape {
    std::uint16_t width, height;
  } shapes[] = {{640, 480}, {1920, 1080}, {3840, 2160}};
  struct Content {
    PictureContent content;
    const char *name;
  } contents[] = {{PictureContent::kFlatPanels, "flat"},
                  {PictureContent::kMixed, "mixed"},
                  {PictureContent::kNoisyTexture, "noisy"},
                  {PictureContent::kScenery, "scenery"}};
  // A name given to --decode-once takes the place of the --case filter.
  std::string wanted = decode_once.empty() ? only : decode_once;
  std::vector<Case> cases;
  for (const Shape &shape : shapes) {
    for (const Content &content : contents) {
      // The name is put together before the picture is made, so cases that are not wanted cost no
      // generating or encoding.
      std::string name = std::to_string(shape.width) + "x" + std::to_string(shape.height) + "-" +
                         content.name;
      // Any part of the name matches: "flat" selects one case in each of the three sizes, and
      // "640x480" selects four contents.
      if (!wanted.empty() && name.find(wanted) == std::string::npos) continue;
      cases.push_back(MakeCase(shape.width, shape.height, content.content, content.name,
                               shape.width + static_cast<std::uint32_t>(content.content)));
      // Checked before anything is timed; a single decode for counting
      // instructions is left alone.
      if (decode_once.empty() && !DecodesToOriginal(cases.back())) {
        std::fprintf(stderr, "%s does not decode to its picture\n", name.c_str());
        return 1;
      }
      if (decode_once.empty() && !ScalesAsTheWholeDecode(cases.back())) {
        std::fprintf(stderr, "%s does not scale as its whole decode\n", name.c_str());
        return 1;
      }
    }
  }
  // Status 2 marks a command line that can't be served, as for an unknown argument, while status 1
  // above marks a failed check.
  if (cases.empty()) {
    std::fprintf(stderr, "no case matches %s\n", wanted.c_str());
    return 2;
  }

  if (!decode_once.empty()) {  // one decode, for an instruction count
    // If the name matches several cases, the first in table order is decoded, so "flat" means
    // 640x480-flat.
    const Case &c = cases.front();
    std::uint32_t size = static_cast<std::uint32_t>(c.pixels.size());
    if (reference) {
      sink = DecodeLzssReference(c.stream.data(), static_cast<std::uint32_t>(c.stream.size()),
                                 size)[0];
    } else {
      // Sets up the same bottom-up decode as the timed DecodeLzssRows method. The instruction
      // count also covers making the case and zero-filling this bitmap.
      Bytes bitmap(BitmapStride(c.width * 3u) * c.height);
      std::ptrdiff_t stride = static_cast<std::ptrdiff_t>(BitmapStride(c.width * 3u));
      DecodeLzssRows(c.stream.data(), static_cast<std::uint32_t>(c.stream.size()),
                     bitmap.data() + (c.height - 1) * stride, -stride, c.width * 3u, c.height);
      sink = bitmap[0];
    }
    std::printf("%s: %u output bytes\n", c.name.c_str(), size);
    return 0;
  }

  std::printf("decoder path: %s; %d rounds, samples of at least %.0f ms\n",
              PathName(BestLzssPath()), rounds, sample_seconds * 1e3);
  // The vector no longer grows at this point, so the references that Run's closures keep to each
  // case stay valid.
  for (const Case &c : cases) {
    Run(c, rounds, sample_seconds);
#ifndef _WIN32
    ReportPeakMemory(c);
#endif
  }
  return 0;
}
