#pragma once

// The codec's work without COM: reading a stream, telling a best shot, one
// decode per frame, rectangle copies and the metadata values. The WIC objects
// (codec_objects.cpp) translate these answers into HRESULTs; the native tests
// and the fuzz target drive them directly.
#include <ifquill.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The three calls the codec makes on the IStream it is given.
class ShotStream {
 public:
  virtual ~ShotStream() = default;
  // Up to `size` bytes into `into`, their count in *got. False when the
  // stream fails; true with *got 0 at its end.
  virtual bool Read(std::uint8_t *into, std::uint32_t size, std::uint32_t *got) = 0;
  virtual bool Tell(std::uint64_t *position) = 0;
  virtual bool SeekTo(std::uint64_t position) = 0;
};

enum class ShotStatus {
  kAccepted,
  kUnknownFormat,  // not a best shot at all: WINCODEC_ERR_UNKNOWNIMAGEFORMAT
  kBadHeader,      // begins with BSTS, but the plug-in would not show it
  kStreamFailed,
  kNoMemory,  // a picture too large for 32 bits to count, as in the plug-in
};

// A stream holds one picture from its start, as for every WIC decoder (a
// part of a stream is made a stream of its own with IWICStream): the loader
// and the check read from offset 0 wherever the stream stands.

// Whether the stream is a picture the codec shows; the position is put back
// where it was on every path.
ShotStatus CheckShotStream(ShotStream &stream);

// The part of a picture in pixels, as WICRect has it.
struct PixelRect {
  std::int32_t x;
  std::int32_t y;
  std::int32_t width;
  std::int32_t height;
};

enum class CopyStatus {
  kCopied,
  kInvalidArgument,     // E_INVALIDARG: no buffer, a rectangle outside, a stride too short
  kInsufficientBuffer,  // WINCODEC_ERR_INSUFFICIENTBUFFER
  kNoMemory,
};

// The items of the frame's metadata, by their query names.
enum class MetadataItem { kScore, kSlow, kSpellName };
struct MetadataName {
  std::u16string_view name;
  MetadataItem item;
};
constexpr MetadataName kMetadataNames[] = {
    {u"/Score", MetadataItem::kScore},
    {u"/Slow", MetadataItem::kSlow},
    {u"/SpellName", MetadataItem::kSpellName},
};
// The item a query names; query names are case-insensitive, as WIC's are.
const MetadataName *FindMetadataName(std::u16string_view query);

// The one frame of a best shot: the source is read once, decoded on the
// first copy that needs pixels, at the size that copy asks for, and every
// copy at that size after it is taken from the decoded picture. Not
// thread-safe by itself: the frame object locks it.
class ShotFrame {
 public:
  ShotFrame();
  ~ShotFrame();
  ShotFrame(const ShotFrame &) = delete;
  ShotFrame &operator=(const ShotFrame &) = delete;

  // Reads the picture from the stream's start to its end (or as far as the
  // pixel stream can matter). A damaged or cut stream loads: what it
  // does not supply is black.
  ShotStatus Load(ShotStream &stream);

  std::uint32_t Width() const;
  std::uint32_t Height() const;
  // Blue, green, red, top-down, as the plug-in's bitmap has its bytes.
  // `rect` null is the whole picture.
  CopyStatus CopyPixels(const PixelRect *rect, std::uint32_t stride, std::uint32_t buffer_size,
                        std::uint8_t *buffer);
  // The same of the picture decoded at width × height by the library's
  // scaling rule (1 to the picture's own size on each side; beyond it
  // kInvalidArgument); `rect` is in pixels of that size.
  CopyStatus CopyScaledPixels(std::uint32_t width, std::uint32_t height, const PixelRect *rect,
                              std::uint32_t stride, std::uint32_t buffer_size,
                              std::uint8_t *buffer);

  bool HasItem(MetadataItem item) const;
  std::uint32_t Score() const;
  float Slow() const;
  // The spell name as the library reads it, in UTF-16; empty in a short header.
  std::u16string SpellName() const;

  // How often the picture was decoded: once for each change of size.
  int DecodeCount() const { return decode_count_; }

 private:
  bool EnsureDecoded(std::uint32_t width, std::uint32_t height);

  ifquill_info info_ = {};
  bool loaded_ = false;
  // Kept for a copy at another size; rarely larger than the picture.
  std::vector<std::uint8_t> source_;
  // The picture at the size of the last copy.
  std::unique_ptr<std::uint8_t[]> pixels_;
  std::uint32_t decoded_width_ = 0, decoded_height_ = 0;
  int decode_count_ = 0;
};

// UTF-16 of well-formed UTF-8, as the library gives it.
std::u16string Utf16FromUtf8(std::string_view text);
