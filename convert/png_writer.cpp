#include "convert/png_writer.h"

#include <zlib.h>

#include <cstring>

namespace {

constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr std::uint8_t kBitDepth = 8;
constexpr std::uint8_t kColourTypeRgb = 2;
// Larger IDAT chunks save nothing worth having; smaller ones cost framing.
constexpr std::size_t kIdatChunkLength = 1 << 16;

void PutBigEndian32(std::vector<std::uint8_t> &out, std::uint32_t value) {
  out.push_back(static_cast<std::uint8_t>(value >> 24));
  out.push_back(static_cast<std::uint8_t>(value >> 16));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
  out.push_back(static_cast<std::uint8_t>(value));
}

// Length, type, data, and the CRC of type and data.
void PutChunk(std::vector<std::uint8_t> &out, const char type[4], const std::uint8_t *data,
              std::size_t length) {
  PutBigEndian32(out, static_cast<std::uint32_t>(length));
  std::size_t type_at = out.size();
  out.insert(out.end(), type, type + 4);
  if (length != 0) out.insert(out.end(), data, data + length);
  uLong crc = crc32(0L, Z_NULL, 0);
  crc = crc32_z(crc, out.data() + type_at, 4 + length);
  PutBigEndian32(out, static_cast<std::uint32_t>(crc));
}

void PutHeader(std::vector<std::uint8_t> &out, std::uint32_t width, std::uint32_t height) {
  std::vector<std::uint8_t> ihdr;
  PutBigEndian32(ihdr, width);
  PutBigEndian32(ihdr, height);
  // Bit depth, colour type, then compression, filter method and interlace,
  // all three 0: deflate, adaptive filtering, no interlace.
  ihdr.insert(ihdr.end(), {kBitDepth, kColourTypeRgb, 0, 0, 0});
  PutChunk(out, "IHDR", ihdr.data(), ihdr.size());
}

void PutText(std::vector<std::uint8_t> &out, const PngText &text) {
  std::vector<std::uint8_t> data(text.keyword.begin(), text.keyword.end());
  data.push_back(0);
  bool international = !text.language.empty();
  if (international) {
    // Not compressed (flag and method 0), the language tag, and no
    // translated keyword: the keywords are the same in every language.
    data.insert(data.end(), {0, 0});
    data.insert(data.end(), text.language.begin(), text.language.end());
    data.insert(data.end(), {0, 0});
  }
  data.insert(data.end(), text.text.begin(), text.text.end());
  PutChunk(out, international ? "iTXt" : "tEXt", data.data(), data.size());
}

// One zlib stream over all scanlines, cut into IDAT chunks.
bool PutPixels(std::vector<std::uint8_t> &out, const std::vector<std::uint8_t> &scanlines,
               int level) {
  z_stream stream{};
  if (deflateInit(&stream, level) != Z_OK) return false;
  std::vector<std::uint8_t> chunk(kIdatChunkLength);
  stream.next_in = const_cast<Bytef *>(scanlines.data());
  std::size_t remaining = scanlines.size();
  int status = Z_OK;
  while (status != Z_STREAM_END) {
    // avail_in is 32 bits wide; feed larger pictures in slices.
    if (stream.avail_in == 0 && remaining != 0) {
      uInt slice = remaining > (1u << 30) ? (1u << 30) : static_cast<uInt>(remaining);
      stream.avail_in = slice;
      remaining -= slice;
    }
    stream.next_out = chunk.data();
    stream.avail_out = static_cast<uInt>(chunk.size());
    status = deflate(&stream, remaining == 0 ? Z_FINISH : Z_NO_FLUSH);
    if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) {
      deflateEnd(&stream);
      return false;
    }
    std::size_t produced = chunk.size() - stream.avail_out;
    if (produced != 0) PutChunk(out, "IDAT", chunk.data(), produced);
  }
  deflateEnd(&stream);
  return true;
}

}  // namespace

std::vector<std::uint8_t> EncodePng(std::uint32_t width, std::uint32_t height,
                                    const std::vector<std::uint8_t> &scanlines,
                                    const std::vector<PngText> &texts, int level) {
  std::vector<std::uint8_t> out(kSignature, kSignature + sizeof kSignature);
  PutHeader(out, width, height);
  for (const PngText &text : texts) PutText(out, text);
  if (!PutPixels(out, scanlines, level)) return {};
  PutChunk(out, "IEND", nullptr, 0);
  return out;
}
