#pragma once

// The decoding loop of the pixel stream, once for each way of copying bytes.
// Each translation unit that includes this instantiates it with its own
// instruction set, so everything here has internal linkage: no function
// compiled for SSE2 can be picked by the linker for a caller without it.
//
// The format's ring is not kept. Output byte i sits at ring position
// (i + 1) mod 8192 and the ring starts all zero, so a reference to position
// p, made when o bytes are out, copies from distance
// d = (o + 1 - p) mod 8192 (8192 for 0) in the output itself; a source
// before byte 0 reads zeros, as the unwritten ring does.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "decode/lzss_paths.h"
#include "decode/pixel_conversion.h"

namespace {

constexpr std::uint32_t kRingMask = 8191;
constexpr std::uint32_t kRingBytes = kRingMask + 1;
// A token is a flag bit, then 8 bits of literal, or 13 bits of ring position
// (0 ends the stream) and 4 bits of length - 3.
constexpr int kFlagBits = 1;
constexpr int kPositionBits = 13;
constexpr int kLengthBits = 4;
constexpr std::uint32_t kLiteralBits = kFlagBits + 8;
constexpr std::uint32_t kReferenceBits = kFlagBits + kPositionBits + kLengthBits;
constexpr std::uint32_t kMinimumMatch = 3;
// A copy in the fast loop may write this far past its start; the bytes past
// the match are overwritten by what follows, or cleared at the end.
constexpr std::uint32_t kCopySlack = 32;
// The fast loop reads the stream a register at a time: a target without
// 64-bit registers pays dearly for 64-bit shifts. The width follows the
// registers, not the pointers: WebAssembly computes in 64 bits with 32-bit
// pointers.
#if UINTPTR_MAX > 0xFFFFFFFFu || defined(__x86_64__) || defined(__wasm__)
using Window = std::uint64_t;
#else
using Window = std::uint32_t;
#endif
constexpr std::uint32_t kWindowBytes = sizeof(Window);
// A word loaded at any bit holds at least this many bits after that bit.
constexpr std::uint32_t kWindowBits = 8 * kWindowBytes - 8;
constexpr int kTopBit = 8 * kWindowBytes - 1;

// The token-by-token loop loads a 32-bit word at each token on every
// target: past any shift it holds 25 bits, more than the longest token, and
// swapping its bytes is cheaper than a 64-bit word's (much so in
// WebAssembly, which has no instruction for it).
using TokenWord = std::uint32_t;
constexpr std::uint32_t kTokenWordBytes = sizeof(TokenWord);
constexpr int kTokenTopBit = 8 * kTokenWordBytes - 1;

template <class Word = Window>
inline Word LoadWindow(const std::uint8_t *p) {
  Word value;
  std::memcpy(&value, p, sizeof value);
  if constexpr (sizeof value == 8) {
    return __builtin_bswap64(value);
  } else {
    return __builtin_bswap32(value);
  }
}

// (produced + 1 - position) mod 8192, taken as 8192 where that is 0.
inline std::uint32_t Distance(std::uint32_t produced, std::uint32_t position) {
  return ((produced - position) & kRingMask) + 1;
}

// A copy whose source starts before the output: those bytes are zero.
inline void CopyFromBeforeStart(std::uint8_t *out, std::uint32_t produced,
                                std::uint32_t distance, std::uint32_t count) {
  for (std::uint32_t k = 0; k < count; ++k, ++produced) {
    out[produced] = produced >= distance ? out[produced - distance] : 0;
  }
}

// The stream's bits one at a time from any bit on, with the format's rules
// at the end: bits past it read as 0, and the stream is exhausted once its
// last byte has been fetched.
class TailBitReader {
 public:
  TailBitReader(const std::uint8_t *stream, std::uint32_t length, std::uint64_t bit)
      : stream_(stream), length_(length), next_(static_cast<std::uint32_t>(bit / 8)) {
    if (bit % 8 != 0) {
      current_ = stream_[next_++];
      bits_left_ = 8 - static_cast<int>(bit % 8);
    }
  }

  std::uint32_t Read(int count) {
    std::uint32_t value = 0;
    while (count-- > 0) {
      if (bits_left_ == 0) {
        current_ = next_ < length_ ? stream_[next_++] : 0;
        bits_left_ = 8;
      }
      --bits_left_;
      value = value << 1 | ((current_ >> bits_left_) & 1u);
    }
    return value;
  }

  bool Exhausted() const { return next_ == length_; }

 private:
  const std::uint8_t *stream_;
  std::uint32_t length_;
  std::uint32_t next_;
  std::uint32_t current_ = 0;
  int bits_left_ = 0;
};

// Where decoding stands: the next bit of the stream, and how many bytes are
// out in the buffer being written.
struct StreamPosition {
  std::uint64_t bit = 0;
  std::uint32_t produced = 0;
};

// Literals in a row at the start of a window are taken as a group: their
// flag bits are checked together and their bytes written with one store. A
// 64-bit window holds 6 (54 bits), a 32-bit one 2 (18 bits). Later in a
// window, where fewer fit, they go one by one, which costs less there.
template <class Word>
constexpr std::uint32_t kLiteralGroupIn = sizeof(Word) >= 8 ? 6 : 2;
constexpr std::uint32_t kGroupBits = kLiteralGroupIn<Window> * kLiteralBits;

// How many of the next kLiteralGroupIn<Word> tokens, from the word's top bit
// on, are literals before the first reference.
template <class Word = Window>
inline std::uint32_t LeadingLiterals(Word window) {
  constexpr int kTop = 8 * sizeof(Word) - 1;
  constexpr std::uint32_t kGroup = kLiteralGroupIn<Word>;
  Word flags = 0;
  for (std::uint32_t k = 0; k < kGroup; ++k) flags |= Word{1} << (kTop - kLiteralBits * k);
  // A reference's flag is 0; a sentinel just past the group stops the count.
  Word stops = (~window & flags) | Word{1} << (kTop - kLiteralBits * kGroup);
  std::uint32_t zeros;
  if constexpr (sizeof(Word) == 8) {
    zeros = static_cast<std::uint32_t>(__builtin_clzll(stops));
  } else {
    zeros = static_cast<std::uint32_t>(__builtin_clz(stops));
  }
  return zeros * 57 >> 9;  // zeros / 9: exact for multiples of 9 below 64
}

// Writes the bytes of a whole group, as if every token were a literal:
// past the literals that LeadingLiterals counted they are garbage, which
// later tokens overwrite. Writes 8 bytes.
template <class Word = Window>
inline void StoreLiteralGroup(std::uint8_t *out, Word window) {
  if constexpr (sizeof(Word) == 8) {
    // The flags squeezed out in two steps, byte k moving up by k + 1 bits:
    // first by 1 for all and 1 more for the odd ones, then by 2 for bytes
    // 2 and 3 and by 4 for bytes 4 and 5.
    constexpr auto kByte = [](int k) { return std::uint64_t{0xFF} << (56 - 9 * k); };
    constexpr std::uint64_t kEven = kByte(0) | kByte(2) | kByte(4);
    constexpr std::uint64_t kOdd = kByte(1) | kByte(3) | kByte(5);
    std::uint64_t bytes = window << 1;
    bytes = (bytes & kEven) | (bytes & kOdd) << 1;
    bytes = (bytes & 0xFFFF000000000000u) | (bytes & 0x0000FFFF00000000u >> 2) << 2 |
            (bytes & 0x00000000FFFF0000u >> 4) << 4;
    bytes = __builtin_bswap64(bytes);  // byte 0 first in memory
    std::memcpy(out, &bytes, 8);
  } else {
    constexpr int kTop = 8 * sizeof(Word) - 1;
    std::uint32_t bytes = (window >> (kTop - 8) & 0xFF) | (window >> (kTop - 17) & 0xFF) << 8;
    std::memcpy(out, &bytes, 4);
  }
}

// The fast loop takes tokens from a window of kWindowBytes stream bytes. It
// uses at most kWindowBits of a window loaded from a byte before the last
// kWindowBytes, so no token reaches the last byte and the stream cannot run
// out inside the loop. A window yields at most kWindowOutput bytes, and a
// copy or a literal group may write kCopySlack bytes past that.
constexpr std::uint32_t kWindowTokens = kWindowBits / kReferenceBits;
constexpr std::uint32_t kWindowOutput = kWindowTokens * (kMinimumMatch + 15);
static_assert(kGroupBits <= kWindowBits, "a group fits in a window");
// A path with wide literal groups (Copier::kWideGroup) takes up to eight
// literals at a window's start from 16 stream bytes loaded at its byte.
constexpr std::uint32_t kWideGroupLoad = 16;
constexpr std::uint32_t kWideGroupLiterals = 8;
// Eight literals take 72 bits, whole bytes: the next group starts at the
// same shift 9 bytes on. A run of full groups thus loads each group from an
// address known before the last one's count, which the processor only has
// to predict, rather than wait for.
constexpr std::uint32_t kWideGroupBytes = kWideGroupLiterals * kLiteralBits / 8;

// A 32-bit window holds a single reference, so a 32-bit build loads a word
// for every token instead. So do the paths with wide literal groups on any
// target: they take literals from the stream itself, and with a load for
// each token, a reference follows another without waiting on it, whereas a
// window's tokens go one after another, each branching on its flag. On
// x86-64 that is fewer instructions and mispredicted branches for as many
// bytes, and in WebAssembly it is faster. It runs in batches: every token that starts
// before bit `limit`, counted from the batch's first byte, surely passes the
// fast loop's tests, as a token makes at most as many bytes as it has bits.
// Up to 8192 bytes out, a match may reach before the output's start; past
// that a batch skips the test. Returns false once the end marker is read.
template <class Copier, bool kNearStart, bool kWide, bool kRingAligned = false>
bool DecodeTokenBatch(const std::uint8_t *&at_byte, std::uint32_t &at_shift, std::uint8_t *out,
                      std::uint32_t &produced, std::uint32_t limit) {
  const std::uint8_t *base = at_byte;
  std::uint32_t bit = at_shift;  // from base on
  std::uint8_t *o = out + produced;
  // The ring position of o is (o - out) mod 8192, and thus (o + ring) mod 8192:
  // o's own address where out sits on a multiple of 8192.
  const std::uintptr_t ring = kRingAligned ? 0 : 0 - reinterpret_cast<std::uintptr_t>(out);
  bool more = true;
  while (bit < limit) {
    const std::uint8_t *p = base + (bit >> 3);
    std::uint32_t shift = bit & 7;
    TokenWord window = LoadWindow<TokenWord>(p) << shift;
    if (window >> kTokenTopBit) {
      std::uint32_t literals;
      if constexpr (kWide) {
        literals = Copier::Literals(p, shift, o);
        while (literals == kWideGroupLiterals && bit + 8 * kWideGroupBytes < limit) {
          o += kWideGroupLiterals;
          bit += 8 * kWideGroupBytes;
          literals = Copier::Literals(base + (bit >> 3), shift, o);
        }
      } else {
        literals = LeadingLiterals(window);
        StoreLiteralGroup(o, window);
      }
      o += literals;
      bit += kLiteralBits * literals;
      continue;
    }
    std::uint32_t position = window >> (kTokenTopBit - kPositionBits);
    if (position == 0) {
      more = false;
      break;
    }
    std::uint8_t *next =
        o + ((window >> (kTokenTopBit - kPositionBits - kLengthBits)) & 15) +
        kMinimumMatch;
    std::uint32_t distance = Distance(
        static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(o) + ring), position);
    if (__builtin_expect(kNearStart && distance > static_cast<std::uint32_t>(o - out), 0)) {
      CopyFromBeforeStart(out, static_cast<std::uint32_t>(o - out), distance,
                          static_cast<std::uint32_t>(next - o));
    } else {
      Copier::Match(o, distance);
    }
    o = next;
    bit += kReferenceBits;
  }
  at_byte = base + (bit >> 3);
  at_shift = bit & 7;
  produced = static_cast<std::uint32_t>(o - out);
  return more;
}

template <class Copier>
bool DecodeTokens(const std::uint8_t *stream, std::uint32_t stream_length, std::uint8_t *out,
                  std::uint32_t last_window_output, StreamPosition &at) {
  if (stream_length < kTokenWordBytes) return true;
  const std::uint32_t window_end = stream_length - kTokenWordBytes;  // tokens start before it
  const bool wide = Copier::kWideGroup && stream_length >= kWideGroupLoad;
  const std::uint32_t wide_end = wide ? stream_length - kWideGroupLoad : 0;
  const bool ring_aligned = (reinterpret_cast<std::uintptr_t>(out) & kRingMask) == 0;
  const std::uint8_t *p = stream + (at.bit >> 3);
  std::uint32_t shift = static_cast<std::uint32_t>(at.bit & 7);
  std::uint32_t produced = at.produced;
  bool more = true;
  for (;;) {
    std::uint32_t byte = static_cast<std::uint32_t>(p - stream);
    if (byte >= window_end || produced > last_window_output) break;
    // A token that starts before byte p + n starts fewer than 8n bits past
    // p, so at most 8n - 1 bytes past `produced`; n = 1 takes one token.
    std::uint32_t n = (last_window_output - produced + 1) / 8;
    if (window_end - byte < n) n = window_end - byte;
    bool near_start = produced < kRingBytes;
    if (near_start && (kRingBytes - produced) / 8 < n) n = (kRingBytes - produced) / 8;
    // Wide literal groups while every token of the batch starts before wide_end.
    bool wide_batch = wide && byte < wide_end;
    if (wide_batch && wide_end - byte < n) n = wide_end - byte;
    if (n == 0) n = 1;
    if (n > (1u << 24)) n = 1u << 24;  // 8n bits stay countable
    if (near_start) {
      more = DecodeTokenBatch<Copier, true, false>(p, shift, out, produced, 8 * n);
    } else if (wide_batch && ring_aligned) {
      more =
          DecodeTokenBatch<Copier, false, Copier::kWideGroup, true>(p, shift, out, produced, 8 * n);
    } else if (wide_batch) {
      more = DecodeTokenBatch<Copier, false, Copier::kWideGroup>(p, shift, out, produced, 8 * n);
    } else if (ring_aligned) {
      more = DecodeTokenBatch<Copier, false, false, true>(p, shift, out, produced, 8 * n);
    } else {
      more = DecodeTokenBatch<Copier, false, false>(p, shift, out, produced, 8 * n);
    }
    if (!more) break;
  }
  at.bit = std::uint64_t{static_cast<std::uint32_t>(p - stream)} * 8 + shift;
  at.produced = produced;
  return more;
}

// Runs the fast loop from `at` while a window may start: produced at most
// last_window_output, and a whole window of stream left. Copier::Match
// copies the longest match, 18 bytes, from `distance` back, for a distance
// within the output; it may write up to kCopySlack bytes. Where
// Copier::kWideGroup is set, Copier::Literals(bytes, shift, out) writes 8
// bytes and returns how many of the 8 tokens from bit `shift` of bytes[0]
// on are literals before the first reference. What is written past
// `produced` is garbage, rewritten by later tokens. False once the end
// marker is read. Only the plain path with a 64-bit window takes a window's
// tokens from one load; the others go token by token (DecodeTokens).
template <class Copier>
bool DecodeWindows(const std::uint8_t *stream, std::uint32_t stream_length, std::uint8_t *out,
                   std::uint32_t last_window_output, StreamPosition &at) {
  if constexpr (kWindowBytes < 8 || Copier::kWideGroup) {
    return DecodeTokens<Copier>(stream, stream_length, out, last_window_output, at);
  }
  if (stream_length < kWindowBytes) return true;
  // The bit as a byte and a shift.
  const std::uint32_t window_end = stream_length - kWindowBytes;  // windows start before it
  std::uint32_t byte = static_cast<std::uint32_t>(at.bit >> 3);
  std::uint32_t shift = static_cast<std::uint32_t>(at.bit & 7);
  std::uint32_t produced = at.produced;
  bool more = true;
  while (byte < window_end && produced <= last_window_output) {
    Window window = LoadWindow(stream + byte) << shift;
    std::uint32_t used = 0;
    // Each token is taken while its longest form still fits in the window.
    for (;;) {
      if (window >> kTopBit) {
        if (used == 0) {
          std::uint32_t literals = LeadingLiterals(window);
          StoreLiteralGroup(out + produced, window);
          produced += literals;
          window <<= kLiteralBits * literals;
          used += kLiteralBits * literals;
        } else if (used <= kWindowBits - kLiteralBits) {
          out[produced++] = static_cast<std::uint8_t>(window >> (kTopBit - 8));
          window <<= kLiteralBits;
          used += kLiteralBits;
        } else {
          break;
        }
        continue;
      }
      if (used > kWindowBits - kReferenceBits) break;
      std::uint32_t position =
          static_cast<std::uint32_t>(window >> (kTopBit - kPositionBits)) & kRingMask;
      if (position == 0) {
        more = false;
        break;
      }
      std::uint32_t count =
          (static_cast<std::uint32_t>(window >> (kTopBit - kPositionBits - kLengthBits)) & 15) +
          kMinimumMatch;
      window <<= kReferenceBits;
      used += kReferenceBits;
      std::uint32_t distance = Distance(produced, position);
      if (distance > produced) {
        CopyFromBeforeStart(out, produced, distance, count);
      } else {
        Copier::Match(out + produced, distance);
      }
      produced += count;
    }
    if (!more) break;
    shift += used;
    byte += shift >> 3;
    shift &= 7;
  }
  at.bit = std::uint64_t{byte} * 8 + shift;
  at.produced = produced;
  return more;
}

// Bit by bit from `at` to output_length or the stream's end, with every stop
// rule of the format.
inline void DecodeTail(const std::uint8_t *stream, std::uint32_t stream_length, std::uint8_t *out,
                       std::uint32_t output_length, StreamPosition &at) {
  if (stream_length == 0) return;
  TailBitReader bits(stream, stream_length, at.bit);
  std::uint32_t produced = at.produced;
  while (produced < output_length) {
    if (bits.Read(kFlagBits) == 1) {
      out[produced++] = static_cast<std::uint8_t>(bits.Read(8));
    } else {
      // A reference whose flag came from the last byte is dropped.
      if (bits.Exhausted()) break;
      std::uint32_t position = bits.Read(kPositionBits);
      if (position == 0) break;
      std::uint32_t count = bits.Read(kLengthBits) + kMinimumMatch;
      if (count > output_length - produced) count = output_length - produced;
      CopyFromBeforeStart(out, produced, Distance(produced, position), count);
      produced += count;
    }
    if (bits.Exhausted()) break;
  }
  at.produced = produced;
}

// Decodes from `at` into out[0, output_length), where the picture ends,
// leaving garbage past the bytes produced: the fast loop while it may run,
// then the tail.
template <class Copier>
void DecodeToEnd(const std::uint8_t *stream, std::uint32_t stream_length, std::uint8_t *out,
                 std::uint32_t output_length, StreamPosition &at) {
  if (output_length >= kWindowOutput + kCopySlack &&
      !DecodeWindows<Copier>(stream, stream_length, out, output_length - kWindowOutput - kCopySlack,
                             at)) {
    return;
  }
  DecodeTail(stream, stream_length, out, output_length, at);
}

// Decodes into `out` (output_length bytes, all zero) and returns how many
// bytes the stream supplied; the rest stay zero.
template <class Copier>
std::uint32_t DecodeStream(const std::uint8_t *stream, std::uint32_t stream_length,
                           std::uint8_t *out, std::uint32_t output_length) {
  StreamPosition at;
  DecodeToEnd<Copier>(stream, stream_length, out, output_length, at);
  // Whatever the fast loop wrote past the last byte produced is cleared.
  std::uint32_t dirty = output_length - at.produced < kWindowOutput + kCopySlack
                            ? output_length - at.produced
                            : kWindowOutput + kCopySlack;
  std::memset(out + at.produced, 0, dirty);
  return at.produced;
}

// Hands finished picture bytes, in order, to their rows, in the rows'
// layout. The stream's bytes may end a hand-over inside a pixel; its first
// bytes wait for the rest.
class RowWriter {
 public:
  explicit RowWriter(const LzssRows &rows)
      : rows_(rows),
        pixel_bytes_(BytesPerPixel(rows.layout)),
        row_pixels_(rows.row_bytes / kStoredPixelBytes) {}

  void Put(const std::uint8_t *bytes, std::uint32_t count) {
    if (rows_.layout == PixelLayout::kBgr) return PutStored(bytes, count);
    while (count != 0) {
      if (pending_ != 0 || count < kStoredPixelBytes) {
        std::uint32_t take = kStoredPixelBytes - pending_ < count ? kStoredPixelBytes - pending_
                                                                   : count;
        std::memcpy(pixel_ + pending_, bytes, take);
        pending_ += take;
        bytes += take;
        count -= take;
        if (pending_ == kStoredPixelBytes) {
          PutPixels(pixel_, 1);
          pending_ = 0;
        }
        continue;
      }
      std::uint32_t whole = count / kStoredPixelBytes;
      if (whole > row_pixels_ - column_) whole = row_pixels_ - column_;
      PutPixels(bytes, whole);
      bytes += whole * kStoredPixelBytes;
      count -= whole * kStoredPixelBytes;
    }
  }

  void Zeros(std::uint32_t count) {
    if (rows_.layout != PixelLayout::kBgr) {
      static const std::uint8_t kBlack[256 * kStoredPixelBytes] = {};
      while (count != 0) {
        std::uint32_t take = count < sizeof kBlack ? count : sizeof kBlack;
        Put(kBlack, take);
        count -= take;
      }
      return;
    }
    while (count != 0) {
      std::uint32_t take = Take(count);
      std::memset(Row() + offset_, 0, take);
      count -= take;
      Advance(take);
    }
  }

 private:
  void PutStored(const std::uint8_t *bytes, std::uint32_t count) {
    while (count != 0) {
      std::uint32_t take = Take(count);
      std::memcpy(Row() + offset_, bytes, take);
      bytes += take;
      count -= take;
      Advance(take);
    }
  }
  // Whole pixels within the current row.
  void PutPixels(const std::uint8_t *bgr, std::uint32_t count) {
    ConvertPixels(rows_.layout, bgr, Row() + std::size_t{column_} * pixel_bytes_, count);
    column_ += count;
    if (column_ == row_pixels_) {
      column_ = 0;
      ++row_;
    }
  }
  std::uint32_t Take(std::uint32_t count) const {
    return count < rows_.row_bytes - offset_ ? count : rows_.row_bytes - offset_;
  }
  std::uint8_t *Row() const {
    return rows_.first_row + static_cast<std::ptrdiff_t>(row_) * rows_.stride;
  }
  void Advance(std::uint32_t taken) {
    offset_ += taken;
    if (offset_ == rows_.row_bytes) {
      offset_ = 0;
      ++row_;
    }
  }

  const LzssRows &rows_;
  const std::uint32_t pixel_bytes_;
  const std::uint32_t row_pixels_;
  std::uint32_t row_ = 0;
  std::uint32_t offset_ = 0;  // bytes into the row, as stored
  std::uint32_t column_ = 0;  // pixels into the row, in another layout
  std::uint8_t pixel_[kStoredPixelBytes] = {};
  std::uint32_t pending_ = 0;
};

// A window slides by whole rings, so a position in it stands where it would
// stand in the whole output (Distance depends on it only modulo 8192), and
// keeps at least a ring of history, so no source before its start is ever
// taken for one before the picture's.
// A stretch that is not the picture's last leaves room past the fast loop's
// last window for that window, its slack and a tail at the stream's end
// (fewer than kWindowBytes bytes, so at most kWindowBytes * 8 tokens).
constexpr std::uint32_t kStretchRoom = kWindowOutput + kCopySlack + kWindowBytes * 8 * 18;
static_assert(kLzssWorkingWindow >= 2 * kRingBytes + kStretchRoom,
              "the window holds a ring and more");

// Decodes output_length bytes through a window of min(kLzssWorkingWindow,
// output_length) bytes, handing each finished stretch to `writer` (Put, then
// Zeros for what the stream did not supply), and returns how many bytes the
// stream supplied.
template <class Copier, class Writer>
std::uint32_t DecodeStreamInto(const std::uint8_t *stream, std::uint32_t stream_length,
                               std::uint8_t *window, std::uint32_t output_length,
                               Writer &writer) {
  StreamPosition at;      // within the window
  std::uint32_t base = 0;  // picture bytes slid out of the window
  std::uint32_t handed = 0;  // window bytes already handed over
  for (;;) {
    std::uint32_t left = output_length - base;
    if (left <= kLzssWorkingWindow) {
      DecodeToEnd<Copier>(stream, stream_length, window, left, at);
      break;
    }
    std::uint32_t last_window_output = kLzssWorkingWindow - kStretchRoom;
    if (!DecodeWindows<Copier>(stream, stream_length, window, last_window_output, at)) break;
    if (at.produced <= last_window_output) {  // the stream is nearly over
      DecodeTail(stream, stream_length, window, kLzssWorkingWindow, at);
      break;
    }
    writer.Put(window + handed, at.produced - handed);
    std::uint32_t slide = (at.produced - kRingBytes) & ~kRingMask;
    std::memmove(window, window + slide, at.produced - slide);
    at.produced -= slide;
    handed = at.produced;
    base += slide;
  }
  writer.Put(window + handed, at.produced - handed);
  writer.Zeros(output_length - base - at.produced);
  return base + at.produced;
}

// Decodes row_bytes × height bytes into `rows`; the rest of the rows, past
// what the stream supplied, are zero.
template <class Copier>
std::uint32_t DecodeStreamRows(const std::uint8_t *stream, std::uint32_t stream_length,
                               std::uint8_t *window, const LzssRows &rows) {
  RowWriter writer(rows);
  return DecodeStreamInto<Copier>(stream, stream_length, window, rows.row_bytes * rows.height,
                                  writer);
}

inline void Copy8(std::uint8_t *destination, const std::uint8_t *source) {
  std::memcpy(destination, source, 8);
}

inline void Store32(std::uint8_t *destination, std::uint32_t value) {
  std::memcpy(destination, &value, sizeof value);
}

// A match from 1 to 7 bytes back repeats the last `distance` bytes. Writes
// 20 bytes, enough for the longest match, in 32-bit words (little-endian, as
// on every processor the plug-in runs on). Runs of one pixel, 3 bytes back,
// are common in pictures.
inline void RepeatShortPattern(std::uint8_t *destination, std::uint32_t distance) {
  const std::uint8_t *p = destination - distance;
  std::uint32_t w0, w1, w2;
  switch (distance) {
    case 1:
      w0 = w1 = w2 = p[0] * 0x01010101u;
      break;
    case 2:
      w0 = w1 = w2 = (p[0] | p[1] << 8) * 0x00010001u;
      break;
    case 3: {
      std::uint32_t v = p[0] | p[1] << 8 | p[2] << 16;
      w0 = v | v << 24;
      w1 = v >> 8 | v << 16;
      w2 = v >> 16 | v << 8;
      break;
    }
    default:  // 4 to 7: each 4-byte step reads only bytes already final
      for (int k = 0; k < 20; k += 4) std::memcpy(destination + k, p + k, 4);
      return;
  }
  Store32(destination, w0);
  Store32(destination + 4, w1);
  Store32(destination + 8, w2);
  Store32(destination + 12, w0);
  Store32(destination + 16, w1);
}

}  // namespace
