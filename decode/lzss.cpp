#include "decode/lzss.h"

#include <atomic>
#include <cstring>

#include "decode/lzss_kernel.h"
#include "decode/lzss_paths.h"

namespace {

// Word copies only: any i686 has them.
struct PlainCopier {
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

std::atomic<LzssStreamDecoder> forced_decoder{nullptr};

LzssStreamDecoder ChosenDecoder() {
  if (LzssStreamDecoder forced = forced_decoder.load(std::memory_order_relaxed)) return forced;
  // Asked of the processor once, however many threads arrive at once.
  static const LzssStreamDecoder best = StreamDecoderFor(BestLzssPath());
  return best;
}

}  // namespace

std::uint32_t DecodeStreamPlain(const std::uint8_t *stream, std::uint32_t stream_length,
                                std::uint8_t *out, std::uint32_t output_length) {
  return DecodeStream<PlainCopier>(stream, stream_length, out, output_length);
}

bool LzssPathSupported(LzssPath path) {
  __builtin_cpu_init();
  switch (path) {
    case LzssPath::kSsse3: return __builtin_cpu_supports("ssse3");
    case LzssPath::kSse2: return __builtin_cpu_supports("sse2");
    case LzssPath::kPlain: break;
  }
  return true;
}

LzssPath BestLzssPath() {
  if (LzssPathSupported(LzssPath::kSsse3)) return LzssPath::kSsse3;
  if (LzssPathSupported(LzssPath::kSse2)) return LzssPath::kSse2;
  return LzssPath::kPlain;
}

LzssStreamDecoder StreamDecoderFor(LzssPath path) {
  switch (path) {
    case LzssPath::kSsse3: return DecodeStreamSsse3;
    case LzssPath::kSse2: return DecodeStreamSse2;
    case LzssPath::kPlain: break;
  }
  return DecodeStreamPlain;
}

void ForceLzssPath(LzssPath path) { forced_decoder.store(StreamDecoderFor(path)); }

void DecodeLzss(const std::uint8_t *stream, std::uint32_t stream_length, ByteBuffer &output,
                std::uint32_t output_length) {
  output.Allocate(output_length);
  if (output.Size() != output_length || output_length == 0) return;
  ChosenDecoder()(stream, stream_length, output.Data(), output_length);
}

bool DecodeLzssRows(const std::uint8_t *stream, std::uint32_t stream_length,
                    std::uint8_t *first_row, std::ptrdiff_t stride, std::uint32_t row_bytes,
                    std::uint32_t height, std::uint32_t *produced) {
  std::uint32_t output_length = row_bytes * height;
  ByteBuffer decoded;
  decoded.Allocate(output_length);
  if (decoded.Size() != output_length) return false;
  std::uint32_t supplied =
      output_length == 0 ? 0 : ChosenDecoder()(stream, stream_length, decoded.Data(), output_length);
  for (std::uint32_t r = 0; r < height; ++r) {
    std::memcpy(first_row + static_cast<std::ptrdiff_t>(r) * stride, decoded.Data() + std::size_t{r} * row_bytes, row_bytes);
  }
  if (produced != nullptr) *produced = supplied;
  return true;
}
