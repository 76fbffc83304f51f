#pragma once

#include <cstddef>
#include <cstdint>

#include "decode/byte_buffer.h"
#include "decode/pixel_formats.h"

// Decodes a best-shot pixel stream into `output`, which then holds exactly
// output_length bytes, or nothing when that memory cannot be had.
//
// For any stream, damaged or cut anywhere, it reads nothing outside
// stream[0, stream_length) and writes nothing outside the output block. It
// never fails: whatever the stream does not supply stays zero.
void DecodeLzss(const std::uint8_t *stream, std::uint32_t stream_length, ByteBuffer &output,
                std::uint32_t output_length);

// Decodes the same bytes as DecodeLzss into `height` rows of row_bytes each:
// top-down row r goes to first_row + r * stride. A negative stride makes a
// bottom-up bitmap. The bytes between rows are never written, and the same
// guarantee holds for any stream: nothing is read outside the stream nor
// written outside the rows. row_bytes × height must fit in 32 bits.
//
// False, with nothing written, only when its working memory cannot be had.
// Otherwise `produced` (when given) receives how many bytes of the picture
// the stream supplied: fewer than row_bytes × height when it ended or ran
// out early, and the rest of the rows are zero.
//
// In another `layout` than the stored blue, green, red, row_bytes (a multiple
// of 3) still counts the stream's bytes, and each row is written as
// row_bytes / 3 pixels of that layout.
// Takes a picture's bytes in order, as the row decoder finishes them: what
// the stream supplies through Put, in stretches that may end anywhere, even
// inside a pixel, then the rest of the picture, which it did not supply, as
// one Zeros. Together they are exactly the picture's length.
class PictureByteSink {
 public:
  virtual void Put(const std::uint8_t *bytes, std::uint32_t count) = 0;
  virtual void Zeros(std::uint32_t count) = 0;

 protected:
  ~PictureByteSink() = default;
};

bool DecodeLzssRows(const std::uint8_t *stream, std::uint32_t stream_length,
                    std::uint8_t *first_row, std::ptrdiff_t stride, std::uint32_t row_bytes,
                    std::uint32_t height, std::uint32_t *produced = nullptr,
                    PixelLayout layout = PixelLayout::kBgr);

// Decodes the same output_length bytes as DecodeLzss into `sink`, through the
// row decoder's window, with its guarantees. False, with nothing handed to
// the sink, only when the window cannot be had; `produced` as above.
bool DecodeLzssToSink(const std::uint8_t *stream, std::uint32_t stream_length,
                      std::uint32_t output_length, PictureByteSink &sink,
                      std::uint32_t *produced = nullptr);
