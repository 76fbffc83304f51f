/*
 * Recognises a best shot in a stream, keeps its encoded bytes and decodes them when pixels are
 * asked for. CheckShotStream and ShotFrame::Load read the header through the same ReadFully and
 * Classify, so they judge it alike. Load must succeed before a frame gives any pixels: it fills
 * source_ and info_ and sets loaded_. Both copy calls end in CopyScaledPixels, which checks its
 * arguments and has EnsureDecoded fill pixels_ from source_.
 */
#include "codec/shot_frame.h"

#include <algorithm>
#include <cstring>
#include <new>


namespace {

constexpr std::uint8_t kMagic[] = {'B', 'S', 'T', 'S'};
constexpr std::uint32_t kBgrBytes = 3;

// Reads until `size` bytes are in or the stream ends.
bool ReadFully(ShotStream &stream, std::uint8_t *into, std::uint32_t size, std::uint32_t *got) {
  *got = 0;
  // One Read may give less than asked before the end, so only a step of 0 stops the loop early.
  // The result is then still true with *got below `size`; callers must look at the count.
  while (*got < size) {
    std::uint32_t step = 0;
    if (!stream.Read(into + *got, size - *got, &step)) return false;
    // A stream that claims more than it was asked for is taken as failing.
    if (step > size - *got) return false;
    if (step == 0) break;
    *got += step;
  }
  return true;
}

// The header's reading, when the stream's first bytes are a picture the
// codec shows.
ShotStatus Classify(const std::uint8_t *header, std::uint32_t length, ifquill_info &info) {
  // The length test comes first, so memcmp does not compare bytes that were never read: a stream
  // of 3 bytes is kUnknownFormat.
  bool magic = length >= sizeof kMagic && std::memcmp(header, kMagic, sizeof kMagic) == 0;
  if (!magic) return ShotStatus::kUnknownFormat;
  if (ifquill_read_info(header, length, &info) != IFQUILL_OK) return ShotStatus::kBadHeader;
  std::size_t picture_bytes;
  switch (ifquill_decoded_size(&info, IFQUILL_BGR, 0, &picture_bytes)) {
    case IFQUILL_OK:
      return ShotStatus::kAccepted;
    // The plug-in shows no picture 0 pixels wide, and WIC has no use for an
    // empty frame.
    case IFQUILL_ERR_ZERO_WIDTH:
      return ShotStatus::kBadHeader;
    default:
      return ShotStatus::kNoMemory;
  }
}

// The pixel stream follows a header of 24 bytes, or of 104 with the spell
// name. It spends at most 9 bits on a byte it produces (a literal; a
// reference spends fewer), and the decoder stops once the picture is full:
// bytes after this can change nothing.
std::uint64_t UsefulSourceLength(const ifquill_info &info, std::uint64_t picture_bytes) {
  std::uint64_t header = info.kind == IFQUILL_LONG_HEADER ? 104 : 24;
  // The 2 covers the fraction that the division by 8 drops. A 640 × 480 picture has 921600 bytes,
  // so with a short header this gives 24 + 921600 + 115200 + 2 = 1036826.
  return header + picture_bytes + picture_bytes / 8 + 2;
}

std::uint64_t PictureBytes(const ifquill_info &info) {
  return std::uint64_t{info.width} * info.height * 3;
}

}  // namespace

ShotStatus CheckShotStream(ShotStream &stream) {
  std::uint64_t position = 0;
  if (!stream.Tell(&position)) return ShotStatus::kStreamFailed;
  std::uint8_t header[IFQUILL_MINIMUM_SIZE];
  std::uint32_t got = 0;
  bool read = stream.SeekTo(0) && ReadFully(stream, header, sizeof header, &got);
  // The seek back stands before the test of `read`, so it runs after a failed read too; the other
  // way round, || would skip it.
  if (!stream.SeekTo(position) || !read) return ShotStatus::kStreamFailed;
  ifquill_info info;
  return Classify(header, got, info);
}

const MetadataName *FindMetadataName(std::u16string_view query) {
  auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c; };
  for (const MetadataName &entry : kMetadataNames) {
    // std::equal takes its length from the query alone, so the sizes must match first. Only A to Z
    // are folded.
    if (entry.name.size() == query.size() &&
        std::equal(query.begin(), query.end(), entry.name.begin(),
                   [&](char16_t a, char16_t b) { return lower(a) == lower(b); })) {
      return &entry;
    }
  }
  return nullptr;
}

ShotFrame::ShotFrame() = default;
ShotFrame::~ShotFrame() = default;

ShotStatus ShotFrame::Load(ShotStream &stream) {
  if (loaded_) return ShotStatus::kAccepted;
  std::uint8_t header[IFQUILL_MINIMUM_SIZE];
  std::uint32_t got = 0;
  if (!stream.SeekTo(0) || !ReadFully(stream, header, sizeof header, &got)) {
    return ShotStatus::kStreamFailed;
  }
  ifquill_info info;
  ShotStatus status = Classify(header, got, info);
  if (status != ShotStatus::kAccepted) return status;
  std::uint64_t useful = std::min<std::uint64_t>(UsefulSourceLength(info, PictureBytes(info)), UINT32_MAX);
  try {
    // These bytes are already taken from the stream, which now stands just behind them; the loop
    // appends from there.
    source_.assign(header, header + got);
    // Grown a step at a time: the stream's length is not known in advance.
    constexpr std::uint32_t kStep = 1u << 20;
    // Each round grows the buffer by at most 1 MiB and cuts it back to what arrived, so a short
    // stream under a header that claims a huge picture does not cost the huge size.
    while (source_.size() < useful) {
      std::size_t at = source_.size();
      auto step = static_cast<std::uint32_t>(std::min<std::uint64_t>(kStep, useful - at));
      source_.resize(at + step);
      std::uint32_t read = 0;
      if (!ReadFully(stream, source_.data() + at, step, &read)) {
        // Swapping with an empty vector gives the memory back, which clear() would not. loaded_ is
        // still false, so a later Load starts afresh.
        std::vector<std::uint8_t>().swap(source_);
        return ShotStatus::kStreamFailed;
      }
      source_.resize(at + read);
      if (read < step) break;
    }
  } catch (const std::bad_alloc &) {
    std::vector<std::uint8_t>().swap(source_);
    return ShotStatus::kNoMemory;
  }
  source_.shrink_to_fit();
  // Set only when all reading is done: after a failed Load the frame still reports 0 × 0 and
  // refuses copies.
  info_ = info;
  loaded_ = true;
  return ShotStatus::kAccepted;
}

std::uint32_t ShotFrame::Width() const { return loaded_ ? info_.width : 0; }
std::uint32_t ShotFrame::Height() const { return loaded_ ? info_.height : 0; }

bool ShotFrame::EnsureDecoded(std::uint32_t width, std::uint32_t height) {
  if (pixels_ != nullptr && decoded_width_ == width && decoded_height_ == height) return true;
  // The picture at another size goes first: never two held at once.
  pixels_.reset(new (std::nothrow) std::uint8_t[std::size_t{width} * height * kBgrBytes]);
  if (pixels_ == nullptr) return false;
  bool whole = width == info_.width && height == info_.height;
  int status = whole ? ifquill_decode_sized(source_.data(), source_.size(), IFQUILL_BGR, width,
                                            height, pixels_.get(), 0, nullptr)
                     : ifquill_decode_scaled(source_.data(), source_.size(), IFQUILL_BGR, width,
                                             height, pixels_.get(), 0, nullptr);
  if (status != IFQUILL_OK) {
    // Without this, the size test at the top could take a half-filled buffer for a finished
    // picture.
    pixels_.reset();
    return false;
  }
  decoded_width_ = width;
  decoded_height_ = height;
  ++decode_count_;
  return true;
}

CopyStatus ShotFrame::CopyPixels(const PixelRect *rect, std::uint32_t stride,
                                 std::uint32_t buffer_size, std::uint8_t *buffer) {
  return CopyScaledPixels(Width(), Height(), rect, stride, buffer_size, buffer);
}

CopyStatus ShotFrame::CopyScaledPixels(std::uint32_t width, std::uint32_t height,
                                       const PixelRect *rect, std::uint32_t stride,
                                       std::uint32_t buffer_size, std::uint8_t *buffer) {
  if (!loaded_ || buffer == nullptr) return CopyStatus::kInvalidArgument;
  if (width == 0 || height == 0 || width > Width() || height > Height()) {
    return CopyStatus::kInvalidArgument;
  }
  PixelRect whole{0, 0, static_cast<std::int32_t>(width), static_cast<std::int32_t>(height)};
  PixelRect r = rect != nullptr ? *rect : whole;
  // The sums are made in 64 bits, as x = 1 with a width of INT32_MAX would overflow 32.
  if (r.x < 0 || r.y < 0 || r.width < 0 || r.height < 0 ||
      std::int64_t{r.x} + r.width > whole.width || std::int64_t{r.y} + r.height > whole.height) {
    return CopyStatus::kInvalidArgument;
  }
  // An empty rectangle succeeds without a decode. It must leave here, since a height of 0 would
  // wrap in the subtraction below.
  if (r.width == 0 || r.height == 0) return CopyStatus::kCopied;
  std::uint64_t row_bytes = std::uint64_t{static_cast<std::uint32_t>(r.width)} * kBgrBytes;
  if (stride < row_bytes) return CopyStatus::kInvalidArgument;
  // The last row needs no padding: 4 rows of 10 pixels at a stride of 32 take 3 × 32 + 30 = 126
  // bytes, not 128.
  std::uint64_t needed =
      std::uint64_t{stride} * (static_cast<std::uint32_t>(r.height) - 1) + row_bytes;
  if (needed > buffer_size) return CopyStatus::kInsufficientBuffer;
  // Decoding waits until every argument has passed, so a refused call costs no decode and leaves
  // the cached picture alone.
  if (!EnsureDecoded(width, height)) return CopyStatus::kNoMemory;

  std::size_t picture_row = std::size_t{width} * kBgrBytes;
  // Decoded rows are packed without padding, unlike the caller's: in a picture 100 wide, x = 2 and
  // y = 5 start at 5 × 300 + 6 = 1506.
  const std::uint8_t *from =
      pixels_.get() + std::size_t(r.y) * picture_row + std::size_t(r.x) * kBgrBytes;
  for (std::int32_t row = 0; row < r.height; ++row) {
    std::memcpy(buffer + std::size_t(row) * stride, from + std::size_t(row) * picture_row,
                row_bytes);
  }
  return CopyStatus::kCopied;
}

bool ShotFrame::HasItem(MetadataItem item) const {
  if (!loaded_) return false;
  return item != MetadataItem::kSpellName || info_.kind == IFQUILL_LONG_HEADER;
}

std::uint32_t ShotFrame::Score() const { return info_.score; }
float ShotFrame::Slow() const { return info_.slow; }

std::u16string ShotFrame::SpellName() const {
  if (!HasItem(MetadataItem::kSpellName)) return {};
  char name[IFQUILL_TEXT_MAX + 1];
  ifquill_spell_name_utf8(&info_, name, sizeof name);
  return Utf16FromUtf8(name);
}

std::u16string Utf16FromUtf8(std::string_view text) {
  std::u16string wide;
  for (std::size_t at = 0; at < text.size();) {
    auto lead = static_cast<unsigned char>(text[at]);
    // The lead byte gives the number of trailing bytes and, by the mask, its own payload bits. E2
    // 82 AC has two trailing bytes: 2, then 0x82, then 0x20AC.
    int trail = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
    std::uint32_t code = trail == 0 ? lead : lead & (0x3F >> trail);
    for (int k = 1; k <= trail && at + k < text.size(); ++k) {
      code = code << 6 | (static_cast<unsigned char>(text[at + k]) & 0x3F);
    }
    at += trail + 1;
    // Codes past 16 bits become a surrogate pair: 0x1F600 leaves 0xF600, which splits into 0xD83D
    // and 0xDE00.
    if (code >= 0x10000) {
      code -= 0x10000;
      wide += static_cast<char16_t>(0xD800 + (code >> 10));
      wide += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
    } else {
      wide += static_cast<char16_t>(code);
    }
  }
  return wide;
}
