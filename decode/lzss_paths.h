#pragma once

// The decoder's loop exists once per instruction set; the best one the
// processor has is chosen at run time, so the DLL runs on any i686.
#include <cstdint>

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

LzssStreamDecoder StreamDecoderFor(LzssPath path);
bool LzssPathSupported(LzssPath path);
LzssPath BestLzssPath();
// Makes DecodeLzss use `path` from now on, for tests and benchmarks.
void ForceLzssPath(LzssPath path);
