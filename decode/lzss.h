#pragma once

#include <cstdint>

#include "decode/byte_buffer.h"

// Decodes a best-shot pixel stream into `output`, which then holds exactly
// output_length bytes, or nothing when that memory cannot be had.
//
// For any stream, damaged or cut anywhere, it reads nothing outside
// stream[0, stream_length) and writes nothing outside the output block. It
// never fails: whatever the stream does not supply stays zero.
void DecodeLzss(const std::uint8_t *stream, std::uint32_t stream_length, ByteBuffer &output,
                std::uint32_t output_length);
