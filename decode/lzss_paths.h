#pragma once

// The decoder's loop exists once per instruction set; the best one the
// processor has is chosen at run time, so the DLL runs on any i686.
#include <cstddef>
#include <cstdint>

#include "decode/box_scaler.h"
#include "decode/lzss.h"
#include "decode/pixel_formats.h"

enum class LzssPath { kPlain, kSse2, kSsse3 };

// Each decodes into `out` (output_length zero bytes) and returns how many
// bytes the stream supplied.
using LzssStreamDecoder = std::uint32_t (*)(const std::uint8_t *stream,
                                            std::uint32_t stream_length, std::uint8_t *out,
                                            std::uint32_t output_length);

std::uint32_t DecodeStreamPlain(const std::uint8_t *stream, std::uint32_t stream_length,
                                std::uint8_t *out, std::uint32_t output_length);
std::uint32_t DecodeStreamSse2(const std::uint8_t *stream, std::uint32_t stream_length,
                               std::uint8_t *out, std::uint32_t output_length);
std::uint32_t DecodeStreamSsse3(const std::uint8_t *stream, std::uint32_t stream_length,
                                std::uint8_t *out, std::uint32_t output_length);

// Rows of a picture: top-down row r at first_row + r * stride, row_bytes of
// the stream's bytes each, written in `layout`.
struct LzssRows {
  std::uint8_t *first_row;
  std::ptrdiff_t stride;
  std::uint32_t row_bytes;
  std::uint32_t height;
  PixelLayout layout = PixelLayout::kBgr;
};

// The working window of a row decoder: a few rings of history and output,
// small enough to stay in cache.
constexpr std::uint32_t kLzssWorkingWindow = 64 * 1024;

// Each decodes row_bytes × height bytes into `rows`, the bytes between them
// untouched, through `window` (kLzssWorkingWindow bytes, or the picture's
// size when that is smaller), and returns how many bytes the stream
// supplied; the rest of the rows are zero.
using LzssRowsDecoder = std::uint32_t (*)(const std::uint8_t *stream, std::uint32_t stream_length,
                                          std::uint8_t *window, const LzssRows &rows);

std::uint32_t DecodeRowsPlain(const std::uint8_t *stream, std::uint32_t stream_length,
                              std::uint8_t *window, const LzssRows &rows);
std::uint32_t DecodeRowsSse2(const std::uint8_t *stream, std::uint32_t stream_length,
                             std::uint8_t *window, const LzssRows &rows);
std::uint32_t DecodeRowsSsse3(const std::uint8_t *stream, std::uint32_t stream_length,
                              std::uint8_t *window, const LzssRows &rows);

std::uint32_t SumBoxSpansPlain(const std::uint8_t *bgr, std::uint32_t readable,
                               BoxColumn *columns, std::uint32_t box, std::uint32_t left,
                               std::uint32_t end, std::uint32_t rows, std::uint32_t row_bytes);
std::uint32_t SumBoxSpansSse2(const std::uint8_t *bgr, std::uint32_t readable,
                              BoxColumn *columns, std::uint32_t box, std::uint32_t left,
                              std::uint32_t end, std::uint32_t rows, std::uint32_t row_bytes);
std::uint32_t SumBoxSpansSsse3(const std::uint8_t *bgr, std::uint32_t readable,
                               BoxColumn *columns, std::uint32_t box, std::uint32_t left,
                               std::uint32_t end, std::uint32_t rows, std::uint32_t row_bytes);

// Each decodes output_length bytes into `sink` through `window`, as above.
using LzssSinkDecoder = std::uint32_t (*)(const std::uint8_t *stream, std::uint32_t stream_length,
                                          std::uint8_t *window, std::uint32_t output_length,
                                          PictureByteSink &sink);

std::uint32_t DecodeToSinkPlain(const std::uint8_t *stream, std::uint32_t stream_length,
                                std::uint8_t *window, std::uint32_t output_length,
                                PictureByteSink &sink);
std::uint32_t DecodeToSinkSse2(const std::uint8_t *stream, std::uint32_t stream_length,
                               std::uint8_t *window, std::uint32_t output_length,
                               PictureByteSink &sink);
std::uint32_t DecodeToSinkSsse3(const std::uint8_t *stream, std::uint32_t stream_length,
                                std::uint8_t *window, std::uint32_t output_length,
                                PictureByteSink &sink);

LzssStreamDecoder StreamDecoderFor(LzssPath path);
BoxSpanSummer BoxSpanSummerFor(LzssPath path);
// The summer of the path that DecodeLzss and the row decoders take.
BoxSpanSummer ChosenBoxSpanSummer();
LzssRowsDecoder RowsDecoderFor(LzssPath path);
LzssSinkDecoder SinkDecoderFor(LzssPath path);
bool LzssPathSupported(LzssPath path);
LzssPath BestLzssPath();
// Makes DecodeLzss, DecodeLzssRows and DecodeLzssToSink use `path` from now on, for tests and
// benchmarks.
void ForceLzssPath(LzssPath path);
