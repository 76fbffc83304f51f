#pragma once

// The decoder's loop exists once per instruction set; the best one the
// processor has is chosen at run time, so the DLL runs on any i686.
#include <cstdint>

enum class LzssPath { kPlain, kSse2, kSsse3 };

using LzssStreamDecoder = void (*)(const std::uint8_t *stream, std::uint32_t stream_length,
                                   std::uint8_t *out, std::uint32_t output_length);

void DecodeStreamPlain(const std::uint8_t *stream, std::uint32_t stream_length, std::uint8_t *out,
                       std::uint32_t output_length);
void DecodeStreamSse2(const std::uint8_t *stream, std::uint32_t stream_length, std::uint8_t *out,
                      std::uint32_t output_length);
void DecodeStreamSsse3(const std::uint8_t *stream, std::uint32_t stream_length, std::uint8_t *out,
                       std::uint32_t output_length);

LzssStreamDecoder StreamDecoderFor(LzssPath path);
bool LzssPathSupported(LzssPath path);
LzssPath BestLzssPath();
// Makes DecodeLzss use `path` from now on, for tests and benchmarks.
void ForceLzssPath(LzssPath path);
