/*
 * Makes BestShot files for tests, and synthetic pictures to put in them. The painters fill a
 * Canvas of three bytes per pixel in the order blue, green, red, with the top row first, and each
 * paints over what earlier ones left. Those that need chance share one Random by reference, so an
 * added, dropped or reordered draw changes everything painted after it. A finished file is the
 * header from MakeBestShotHeader followed by the pixels as EncodeLzss packs them.
 */
#include "tools/best_shot_writer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "tools/lzss_encoder.h"

namespace {

// Writes the low `size` bytes of `value`, lowest first, into bytes that must already exist: the
// vector is not grown. Higher bits are dropped, so a width of 65537 stored in 2 bytes becomes 1.
void PutLe(std::vector<std::uint8_t> &bytes, std::size_t offset, std::uint32_t value, int size) {
  for (int i = 0; i < size; ++i) bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// A small, fast generator with a fixed sequence for a seed.
class Random {
 public:
  // The + 1 keeps seed 0 from giving a state of 0, which the shifts and XORs in Next could never
  // leave.
  explicit Random(std::uint32_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) {}
  std::uint32_t Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return static_cast<std::uint32_t>(state_ >> 16);
  }
  // The result lies in 0 to bound - 1. A bound of 0 gives 0 and takes no draw, so the sequence
  // does not advance.
  std::uint32_t Below(std::uint32_t bound) { return bound == 0 ? 0 : Next() % bound; }

 private:
  std::uint64_t state_;
};

struct Canvas {
  std::uint32_t width;
  std::uint32_t height;
  std::vector<std::uint8_t> pixels;

  void Put(std::uint32_t x, std::uint32_t y, std::uint8_t b, std::uint8_t g, std::uint8_t r) {
    // Painters rely on this to clip shapes that overhang the canvas. Coordinates are unsigned, so
    // one left of or above it wraps round and is dropped too: 3 - 16 becomes 4294967283.
    if (x >= width || y >= height) return;
    std::uint8_t *p = &pixels[(std::size_t{y} * width + x) * 3];
    p[0] = b;
    p[1] = g;
    p[2] = r;
  }
};

std::uint8_t Clamp(int value) {
  return static_cast<std::uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value);
}

// A sky: each row one colour, shading slowly from top to bottom.
void PaintSky(Canvas &canvas, std::uint32_t top, std::uint32_t bottom) {
  for (std::uint32_t y = top; y < bottom; ++y) {
    // `t` runs from 0 at the top to at most 255. In a sky of 10 rows, row 5 has t = 128 and the
    // colour blue 188, green 128, red 132.
    int t = static_cast<int>((y - top) * 256 / std::max(bottom - top, 1u));
    for (std::uint32_t x = 0; x < canvas.width; ++x) {
      canvas.Put(x, y, Clamp(230 - t / 3), Clamp(160 - t / 4), Clamp(90 + t / 3));
    }
  }
}

// Ground as a game draws it: one small texture tiled across, lit more dimly
// in each band further down, and `noise_bits` of per-pixel grain on top.
void PaintGround(Canvas &canvas, Random &random, std::uint32_t top, int noise_bits) {
  constexpr std::uint32_t kTile = 48;
  std::vector<int> tile(kTile * kTile * 3);
  for (int &value : tile) value = 40 + static_cast<int>(random.Below(120));
  for (int pass = 0; pass < 2; ++pass) {  // smooth it a little, as textures are
    // Three bytes back is the same colour of the texel before, already averaged in this pass, so
    // each value carries a fading trace of those before it.
    for (std::size_t i = 3; i < tile.size(); ++i) tile[i] = (tile[i] + tile[i - 3]) / 2;
  }
  std::uint32_t noise_mask = (1u << noise_bits) - 1;
  for (std::uint32_t y = top; y < canvas.height; ++y) {
    // The division by 8 and multiplication by 8 apply to the dimming before it is subtracted,
    // which makes bands and not a gradient. Halfway down the ground the dimming is 20, rounded
    // down to 16, so the light is 84 per cent. It goes from 100 down to 68 in steps of 8.
    int light = 100 - static_cast<int>((y - top) * 40 / std::max(canvas.height - top, 1u)) / 8 * 8;
    for (std::uint32_t x = 0; x < canvas.width; ++x) {
      const int *texel = &tile[((y % kTile) * kTile + x % kTile) * 3];
      // Without noise no draw is taken for the pixel. With 3 noise bits the mask is 7, and each
      // colour gains 0 to 7 from its own byte of the draw.
      std::uint32_t grain = noise_bits ? random.Next() : 0;
      canvas.Put(x, y, Clamp(texel[0] * light / 100 + static_cast<int>(grain & noise_mask)),
                 Clamp(texel[1] * light / 100 + static_cast<int>(grain >> 8 & noise_mask)),
                 Clamp(texel[2] * light / 100 + static_cast<int>(grain >> 16 & noise_mask)));
    }
  }
}

// Figures and effects: every pixel of their own, which no earlier byte
// repeats.
void PaintSprites(Canvas &canvas, Random &random, int count) {
  for (int n = 0; n < count; ++n) {
    int radius = 6 + static_cast<int>(random.Below(std::max(canvas.height / 10, 1u)));
    int cx = static_cast<int>(random.Below(canvas.width));
    int cy = static_cast<int>(random.Below(canvas.height));
    for (int y = cy - radius; y < cy + radius; ++y) {
      for (int x = cx - radius; x < cx + radius; ++x) {
        // Negative coordinates are dropped before the casts to unsigned below; the right and
        // bottom edges are left to Put. Pixels skipped here take no draw.
        if (x < 0 || y < 0 || (x - cx) * (x - cx) + (y - cy) * (y - cy) > radius * radius) continue;
        std::uint32_t colour = random.Next();
        canvas.Put(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y),
                   static_cast<std::uint8_t>(colour), static_cast<std::uint8_t>(colour >> 8),
                   static_cast<std::uint8_t>(colour >> 16));
      }
    }
  }
}

// A sky that shades across and down, with a little grain so that pixels
// next to each other rarely repeat exactly.
void PaintGrainySky(Canvas &canvas, Random &random, std::uint32_t bottom) {
  for (std::uint32_t y = 0; y < bottom; ++y) {
    for (std::uint32_t x = 0; x < canvas.width; ++x) {
      int across = static_cast<int>(x * 64 / std::max(canvas.width, 1u));
      int down = static_cast<int>(y * 96 / std::max(bottom, 1u));
      int grain = static_cast<int>(random.Next() & 1);
      canvas.Put(x, y, Clamp(200 - down + grain), Clamp(120 + across / 2 - down / 3 + grain),
                 Clamp(60 + across + down / 2));
    }
  }
}

// Small figures drawn from a few shapes, each placed many times, with a
// glow of particles around some of them.
void PaintSmallSprites(Canvas &canvas, Random &random, int count) {
  constexpr std::uint32_t kSide = 16;
  std::vector<std::uint8_t> shapes[6];
  for (auto &shape : shapes) {
    shape.resize(kSide * kSide * 4);  // blue, green, red, drawn or not
    for (std::size_t i = 0; i < shape.size(); i += 4) {
      std::uint32_t colour = random.Next();
      shape[i] = static_cast<std::uint8_t>(colour);
      shape[i + 1] = static_cast<std::uint8_t>(colour >> 8);
      shape[i + 2] = static_cast<std::uint8_t>(colour >> 16);
      std::uint32_t x = i / 4 % kSide, y = i / 4 / kSide;
      int dx = static_cast<int>(x) - 8, dy = static_cast<int>(y) - 8;
      // A disc around (8, 8): an offset of 7 gives 49 and is drawn, one of 8 gives 64 and is not.
      // Row 0 and column 0 of a shape therefore stay empty.
      shape[i + 3] = dx * dx + dy * dy < 56;
    }
  }
  for (int n = 0; n < count; ++n) {
    const std::vector<std::uint8_t> &shape = shapes[random.Below(6)];
    std::uint32_t left = random.Below(canvas.width), top = random.Below(canvas.height);
    for (std::uint32_t y = 0; y < kSide; ++y) {
      for (std::uint32_t x = 0; x < kSide; ++x) {
        const std::uint8_t *p = &shape[(y * kSide + x) * 4];
        if (p[3]) canvas.Put(left + x, top + y, p[0], p[1], p[2]);
      }
    }
    for (int k = 0; k < 12; ++k) {  // particles
      std::uint8_t glow = static_cast<std::uint8_t>(180 + random.Below(76));
      // Particles land from 16 pixels before the figure's corner to 31 after it, on both axes.
      // Near the left or top edge the sum wraps below zero, and Put drops it.
      canvas.Put(left + random.Below(48) - 16, top + random.Below(48) - 16, glow, glow, 255);
    }
  }
}

// Eight flat bands, with blue rising from 40 to 110 in steps of 10. At a height of 480 the second
// band starts at row 60, with blue 50 and green 25. No random draws are taken.
void PaintPlainBackground(Canvas &canvas) {
  for (std::uint32_t y = 0; y < canvas.height; ++y) {
    std::uint8_t band = static_cast<std::uint8_t>(40 + (y * 8 / std::max(canvas.height, 1u)) * 10);
    for (std::uint32_t x = 0; x < canvas.width; ++x) canvas.Put(x, y, band, band / 2, 20);
  }
}

// Panels with a border and rows of glyphs from a small font of random 5 × 7
// shapes, as interface text repeats the same few letters.
void PaintPanels(Canvas &canvas, Random &random, int panels) {
  // Each glyph is seven rows, and the low 5 bits of a row are its pixels, with bit 0 leftmost.
  std::uint8_t font[16][7];
  for (auto &glyph : font)
    for (auto &row : glyph) row = static_cast<std::uint8_t>(random.Below(32));
  for (int n = 0; n < panels; ++n) {
    std::uint32_t w = 8 + random.Below(std::max(canvas.width / 2, 1u));
    std::uint32_t h = 8 + random.Below(std::max(canvas.height / 3, 1u));
    std::uint32_t left = random.Below(canvas.width);
    std::uint32_t top = random.Below(canvas.height);
    std::uint8_t shade = static_cast<std::uint8_t>(random.Below(200));
    for (std::uint32_t y = top; y < top + h; ++y) {
      for (std::uint32_t x = left; x < left + w; ++x) {
        bool border = y == top || x == left || y + 1 == top + h || x + 1 == left + w;
        std::uint8_t c = border ? 255 : shade;
        canvas.Put(x, y, c, c, static_cast<std::uint8_t>(c / 2 + 60));
      }
    }
    // A line of text takes 7 rows and a gap of 3, a glyph 5 columns and a gap of 1. The limits
    // keep glyphs off the border, so a panel less than 12 high or 10 wide gets no text.
    for (std::uint32_t y = top + 3; y + 8 < top + h; y += 10) {
      for (std::uint32_t x = left + 3; x + 6 < left + w; x += 6) {
        const std::uint8_t *glyph = font[random.Below(16)];
        for (std::uint32_t gy = 0; gy < 7; ++gy)
          for (std::uint32_t gx = 0; gx < 5; ++gx)
            if (glyph[gy] >> gx & 1) canvas.Put(x + gx, y + gy, 250, 250, 250);
      }
    }
  }
}

}  // namespace

// Kind 2 has 80 bytes for the spell name after the common 24, hence 104; any other kind gets the
// 24 alone. Bytes not set here stay zero.
std::vector<std::uint8_t> MakeBestShotHeader(const BestShotFields &fields) {
  std::vector<std::uint8_t> header(fields.kind == 2 ? 104 : 24, 0);
  std::memcpy(header.data(), "BSTS", 4);
  header[4] = static_cast<std::uint8_t>(fields.kind);
  header[5] = 3;
  PutLe(header, 12, fields.width, 2);
  PutLe(header, 14, fields.height, 2);
  PutLe(header, 16, fields.score, 4);
  std::uint32_t slow_bits;
  // The float is stored by its bit pattern, not converted to an integer: 2.5 is 0x40200000 and
  // lands in the file as 00 00 20 40.
  std::memcpy(&slow_bits, &fields.slow, 4);
  PutLe(header, 20, slow_bits, 4);
  if (fields.kind == 2) {
    // A shorter name is followed by zeros. One of 80 bytes or more fills the field, is cut there,
    // and has no terminator.
    std::memcpy(header.data() + 24, fields.spell_name.data(),
                std::min<std::size_t>(fields.spell_name.size(), 80));
  }
  return header;
}

std::vector<std::uint8_t> MakeBestShotFile(const BestShotFields &fields,
                                           const std::vector<std::uint8_t> &pixels,
                                           std::size_t minimum_size) {
  std::vector<std::uint8_t> file = MakeBestShotHeader(fields);
  std::vector<std::uint8_t> stream = EncodeLzss(pixels);
  file.insert(file.end(), stream.begin(), stream.end());
  // The zeros go behind the packed stream, which itself stays as it was. A file already long
  // enough is never cut.
  if (file.size() < minimum_size) file.resize(minimum_size, 0);
  return file;
}

std::vector<std::uint8_t> MakeSyntheticPicture(std::uint32_t width, std::uint32_t height,
                                               PictureContent content, std::uint32_t seed) {
  Canvas canvas{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 3)};
  Random random(seed);
  // One unit for each 40,000 pixels, but at least 1. A picture of 640 x 480 counts 7, so
  // kFlatPanels draws 11 panels and kScenery 36 small figures.
  std::uint32_t area_in_panels = std::max<std::uint32_t>(1, width * height / 40000);
  switch (content) {
    case PictureContent::kFlatPanels:
      PaintPlainBackground(canvas);
      PaintPanels(canvas, random, static_cast<int>(4 + area_in_panels));
      break;
    case PictureContent::kMixed:
      // Sky and ground must use the same expression for the horizon, or rows between them would
      // stay black. At a height of 9 it is 3: rows 0 to 2 are sky, the rest ground.
      PaintSky(canvas, 0, height * 2 / 5);
      PaintGround(canvas, random, height * 2 / 5, 0);
      PaintSprites(canvas, random, static_cast<int>(3 + area_in_panels / 2));
      PaintPanels(canvas, random, static_cast<int>(2 + area_in_panels / 2));
      break;
    case PictureContent::kNoisyTexture:
      PaintGround(canvas, random, 0, 3);
      PaintSprites(canvas, random, static_cast<int>(3 + area_in_panels / 2));
      break;
    case PictureContent::kScenery:
      PaintGrainySky(canvas, random, height / 3);
      PaintGround(canvas, random, height / 3, 1);
      PaintSmallSprites(canvas, random, static_cast<int>(8 + area_in_panels * 4));
      break;
  }
  return canvas.pixels;
}

bool WriteFile(const std::string &path, const std::vector<std::uint8_t> &bytes) {
  FILE *out = std::fopen(path.c_str(), "wb");
  bool written = out != nullptr && (bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(),
                                                                 out) == bytes.size());
  // Buffered data may reach the disk only in fclose, so its failure counts as a failed write.
  if (out != nullptr && std::fclose(out) != 0) written = false;
  if (!written) std::perror(path.c_str());
  return written;
}
