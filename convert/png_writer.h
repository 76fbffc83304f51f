#pragma once

// PNG files of 8-bit RGB pictures. zlib does the deflate and the CRC; this
// writes the chunk framing around them.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "texts/shot_texts.h"


// The scanlines as PNG filters them: each row is a filter-type byte (0, none)
// followed by width × 3 bytes of red, green, blue, top row first.
// `scanlines` holds height × (1 + width × 3) bytes.
// The text chunks come before the pixels, so readers meet them early.
// Empty on a zlib failure (which only a lack of memory can cause).
std::vector<std::uint8_t> EncodePng(std::uint32_t width, std::uint32_t height,
                                    const std::vector<std::uint8_t> &scanlines,
                                    const std::vector<PngText> &texts, int level);
