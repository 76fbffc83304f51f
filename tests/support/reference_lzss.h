#pragma once

#include <cstdint>
#include <vector>

// The pixel stream decoded bit by bit, literally as the format defines it:
// an 8192-byte ring of absolute positions, all zero, first written at 1.
// The oracle against which the plug-in's decoder is checked; it keeps its own
// bit reader on purpose, as an oracle that shares code shares its faults.
// `produced`, when given, receives how many bytes the stream supplied.
std::vector<std::uint8_t> DecodeLzssReference(const std::uint8_t *stream,
                                              std::uint32_t stream_length,
                                              std::uint32_t output_length,
                                              std::uint32_t *produced = nullptr);

// The picture of a whole best-shot file (either kind, 104 bytes at least) by
// the reference decoder: top-down rows of blue, green, red, black past what
// the stream supplies. The header's fields are read here, by the format's
// offsets, and not by the code under test.
std::vector<std::uint8_t> ReferencePicture(const std::vector<std::uint8_t> &file,
                                           std::uint32_t *produced = nullptr);

// The same picture as red, green, blue rows: what the front-ends give.
std::vector<std::uint8_t> ReferenceRgb(const std::vector<std::uint8_t> &file);

// The picture at w × h by the scaling rule, written plainly from its
// definition: each pixel the rounded-half-up average of its box of source
// pixels, box edges at floor(X·W/w). Red, green, blue rows, top first.
std::vector<std::uint8_t> ReferenceScaledRgb(const std::vector<std::uint8_t> &file,
                                             std::uint32_t width, std::uint32_t height);

// The size that fits a box of at most max_width × max_height, by the rule.
struct ReferenceSize {
  std::uint32_t width, height;
};
ReferenceSize ReferenceFitSize(std::uint32_t width, std::uint32_t height,
                               std::uint32_t max_width, std::uint32_t max_height);
