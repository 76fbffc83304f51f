#include "decode/lzss.h"

#include <atomic>

#include "decode/box_sums.h"
#include "decode/lzss_kernel.h"
#include "decode/lzss_paths.h"

// An x86 build has every path and asks the processor which it may take. A
// WebAssembly build has the SIMD paths only when it is compiled for
// WebAssembly SIMD (-msimd128 with -msse2 or -mssse3, which emscripten maps
// onto it); without, lzss_sse2.cpp and lzss_ssse3.cpp are left out.
#if !defined(__wasm__) || defined(__SSSE3__)
#define IFQUILL_SSSE3_PATH 1
#else
#define IFQUILL_SSSE3_PATH 0
#endif
#if !defined(__wasm__) || defined(__SSE2__)
#define IFQUILL_SSE2_PATH 1
#else
#define IFQUILL_SSE2_PATH 0
#endif

namespace {

// Word copies only: any i686 has them.
struct PlainCopier {
  static constexpr bool kWideGroup = false;
  static std::uint32_t Literals(const std::uint8_t *, std::uint32_t, std::uint8_t *) { return 0; }
  static void Match(std::uint8_t *destination, std::uint32_t distance) {
    const std::uint8_t *source = destination - distance;
    if (distance >= 8) {  // each 8-byte step reads only bytes already final
      Copy8(destination, source);
      Copy8(destination + 8, source + 8);
      Copy8(destination + 16, source + 16);
    } else {
      RepeatShortPattern(destination, distance);
    }
  }
};

// 0 while no path is forced, else the forced path + 1.
std::atomic<int> forced_path{0};

LzssPath ChosenPath() {
  if (int forced = forced_path.load(std::memory_order_relaxed))
    return static_cast<LzssPath>(forced - 1);
  // Asked of the processor once, however many threads arrive at once.
  static const LzssPath best = BestLzssPath();
  return best;
}

}  // namespace

std::uint32_t DecodeStreamPlain(const std::uint8_t *stream, std::uint32_t stream_length,
                                std::uint8_t *out, std::uint32_t output_length) {
  return DecodeStream<PlainCopier>(stream, stream_length, out, output_length);
}

std::uint32_t DecodeRowsPlain(const std::uint8_t *stream, std::uint32_t stream_length,
                              std::uint8_t *window, const LzssRows &rows) {
  return DecodeStreamRows<PlainCopier>(stream, stream_length, window, rows);
}

std::uint32_t DecodeToSinkPlain(const std::uint8_t *stream, std::uint32_t stream_length,
                                std::uint8_t *window, std::uint32_t output_length,
                                PictureByteSink &sink) {
  return DecodeStreamInto<PlainCopier>(stream, stream_length, window, output_length, sink);
}

std::uint32_t SumBoxSpansPlain(const std::uint8_t *bgr, std::uint32_t readable,
                               BoxColumn *columns, std::uint32_t box, std::uint32_t left,
                               std::uint32_t end, std::uint32_t rows, std::uint32_t row_bytes) {
  return SumBoxSpans<SumSpanPlain>(bgr, readable, columns, box, left, end, rows,
                                        row_bytes);
}

bool LzssPathSupported(LzssPath path) {
#ifdef __wasm__
  // A WebAssembly module has the paths its build compiled in, mapped onto
  // WebAssembly SIMD: an engine without SIMD refuses the whole module, so
  // there is nothing to ask at run time.
  switch (path) {
    case LzssPath::kSsse3:
      return IFQUILL_SSSE3_PATH;
    case LzssPath::kSse2:
      return IFQUILL_SSE2_PATH;
    case LzssPath::kPlain:
      break;
  }
#else
  __builtin_cpu_init();
  switch (path) {
    case LzssPath::kSsse3:
      return __builtin_cpu_supports("ssse3");
    case LzssPath::kSse2:
      return __builtin_cpu_supports("sse2");
    case LzssPath::kPlain:
      break;
  }
#endif
  return true;
}

LzssPath BestLzssPath() {
  if (LzssPathSupported(LzssPath::kSsse3)) return LzssPath::kSsse3;
  if (LzssPathSupported(LzssPath::kSse2)) return LzssPath::kSse2;
  return LzssPath::kPlain;
}

LzssStreamDecoder StreamDecoderFor(LzssPath path) {
  switch (path) {
#if IFQUILL_SSSE3_PATH
    case LzssPath::kSsse3:
      return DecodeStreamSsse3;
#endif
#if IFQUILL_SSE2_PATH
    case LzssPath::kSse2:
      return DecodeStreamSse2;
#endif
    default:
      break;
  }
  return DecodeStreamPlain;
}

LzssRowsDecoder RowsDecoderFor(LzssPath path) {
  switch (path) {
#if IFQUILL_SSSE3_PATH
    case LzssPath::kSsse3:
      return DecodeRowsSsse3;
#endif
#if IFQUILL_SSE2_PATH
    case LzssPath::kSse2:
      return DecodeRowsSse2;
#endif
    default:
      break;
  }
  return DecodeRowsPlain;
}

LzssSinkDecoder SinkDecoderFor(LzssPath path) {
  switch (path) {
#if IFQUILL_SSSE3_PATH
    case LzssPath::kSsse3:
      return DecodeToSinkSsse3;
#endif
#if IFQUILL_SSE2_PATH
    case LzssPath::kSse2:
      return DecodeToSinkSse2;
#endif
    default:
      break;
  }
  return DecodeToSinkPlain;
}

BoxSpanSummer BoxSpanSummerFor(LzssPath path) {
  switch (path) {
#if IFQUILL_SSSE3_PATH
    case LzssPath::kSsse3:
      return SumBoxSpansSsse3;
#endif
#if IFQUILL_SSE2_PATH
    case LzssPath::kSse2:
      return SumBoxSpansSse2;
#endif
    default:
      break;
  }
  return SumBoxSpansPlain;
}

BoxSpanSummer ChosenBoxSpanSummer() { return BoxSpanSummerFor(ChosenPath()); }

void ForceLzssPath(LzssPath path) { forced_path.store(static_cast<int>(path) + 1); }

void DecodeLzss(const std::uint8_t *stream, std::uint32_t stream_length, ByteBuffer &output,
                std::uint32_t output_length) {
  output.Allocate(output_length);
  if (output.Size() != output_length || output_length == 0) return;
  StreamDecoderFor(ChosenPath())(stream, stream_length, output.Data(), output_length);
}

namespace {

// Runs `decode` over a small window that stays in cache, never a full-size
// copy; false when the window cannot be had. With 32-bit pointers it starts
// on a multiple of 8192 bytes, where the token-by-token loop finds ring
// positions from addresses alone, a register fewer; a 64-bit build adds an
// offset for them rather than take 8 KB more.
template <class Decode>
bool WithWindow(std::uint32_t output_length, std::uint32_t *produced, Decode decode) {
  std::uint32_t supplied = 0;
  if (output_length != 0) {
    std::uint32_t window_size =
        output_length < kLzssWorkingWindow ? output_length : kLzssWorkingWindow;
    constexpr std::uint32_t kAlignment = sizeof(void *) < 8 ? kRingBytes : 1;
    ByteBuffer window;
    window.Allocate(window_size + kAlignment - 1);
    if (window.Size() != window_size + kAlignment - 1) return false;
    supplied = decode(window.Data() +
                      ((0 - reinterpret_cast<std::uintptr_t>(window.Data())) & (kAlignment - 1)));
  }
  if (produced != nullptr) *produced = supplied;
  return true;
}

}  // namespace

bool DecodeLzssRows(const std::uint8_t *stream, std::uint32_t stream_length,
                    std::uint8_t *first_row, std::ptrdiff_t stride, std::uint32_t row_bytes,
                    std::uint32_t height, std::uint32_t *produced, PixelLayout layout) {
  return WithWindow(row_bytes * height, produced, [&](std::uint8_t *window) {
    return RowsDecoderFor(ChosenPath())(stream, stream_length, window,
                                        LzssRows{first_row, stride, row_bytes, height, layout});
  });
}

bool DecodeLzssToSink(const std::uint8_t *stream, std::uint32_t stream_length,
                      std::uint32_t output_length, PictureByteSink &sink,
                      std::uint32_t *produced) {
  return WithWindow(output_length, produced, [&](std::uint8_t *window) {
    return SinkDecoderFor(ChosenPath())(stream, stream_length, window, output_length, sink);
  });
}
