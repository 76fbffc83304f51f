// Writes the seed corpus of every fuzz target, from pictures made by our own
// generator: both kinds, several sizes, and cut and damaged streams.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/best_shot_writer.h"
#include "tools/lzss_encoder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

// The folder is made on demand, so a target's folder appears with its first seed. An existing file
// of the same name is overwritten, which keeps a second run into the same root from piling up
// seeds. A file that can't be opened is passed over and the run goes on, while a folder that can't
// be made throws.
void Write(const fs::path &folder, const std::string &name, const Bytes &bytes) {
  fs::create_directories(folder);
  FILE *out = std::fopen((folder / name).string().c_str(), "wb");
  if (out == nullptr) return;
  std::fwrite(bytes.data(), 1, bytes.size(), out);
  std::fclose(out);
}

// Takes its bytes by value, so the caller's copy stays whole for the next variant. The size is
// clamped because resize would otherwise lengthen short input with zeros.
Bytes Cut(Bytes bytes, std::size_t size) {
  bytes.resize(size < bytes.size() ? size : bytes.size());
  return bytes;
}

// Damage starts at byte 130, past the 104 bytes that main treats as the header, so the header
// still reads as valid. The bit moves with the index: at a step of 37, bytes 130, 167 and 204 lose
// or gain bits 2, 7 and 4. Input of 130 bytes or fewer comes back unchanged, and a step of 0 would
// never end on longer input.
Bytes Flipped(Bytes bytes, std::size_t every) {
  for (std::size_t i = 130; i < bytes.size(); i += every) bytes[i] ^= 1u << (i % 8);
  return bytes;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make-seed-corpus FOLDER\n");
    return 2;
  }
  fs::path root = argv[1];
  struct Shape {
    int kind;
    std::uint16_t width, height;
    PictureContent content;
  } shapes[] = {{1, 1, 1, PictureContent::kFlatPanels}, {2, 7, 5, PictureContent::kMixed},
                {1, 64, 48, PictureContent::kMixed}, {2, 96, 64, PictureContent::kFlatPanels},
                {2, 40, 30, PictureContent::kNoisyTexture}, {1, 0, 9, PictureContent::kMixed},
                {1, 253, 250, PictureContent::kScenery}};
  // Numbers the seeds across the whole run, and also varies the score, the slow value and the
  // generated picture from shape to shape.
  int n = 0;
  for (const Shape &shape : shapes) {
    BestShotFields fields;
    fields.kind = shape.kind;
    fields.width = shape.width;
    fields.height = shape.height;
    fields.score = 1000u * n;
    fields.slow = 1.5f * n;
    fields.spell_name = "Seed Sign";
    Bytes pixels = MakeSyntheticPicture(shape.width, shape.height, shape.content, n);
    Bytes file = MakeBestShotFile(fields, pixels, 104);
    // The bare stream, without a header, is for the two LZSS targets, which take their sizes from
    // their own leading bytes.
    Bytes stream = EncodeLzss(pixels);
    // From here on n is one more than the number in id. The first shape's files are named 0, yet
    // their format byte is 1 and their padding 3; the fourth shape has n = 4, whose low two bits
    // choose format 0.
    std::string id = std::to_string(n++);
    std::vector<std::pair<std::string, Bytes>> variants = {
        {"whole", file}, {"cut", Cut(file, 104 + (file.size() - 104) / 2)},
        {"flipped", Flipped(file, 37)}};
    for (const auto &[name, bytes] : variants) {
      Write(root / "memory_picture_fuzzer", id + name, bytes);
      // Cuts and flips both leave the first 104 bytes alone, so a shape's three seeds here are
      // alike.
      Write(root / "is_supported_fuzzer", id + name, Cut(bytes, 104));
      // The file target subtracts 8 from the first byte: 13 gives offset 5, just past the five
      // filler letters. Changing the filler's length means changing the 5 as well.
      Bytes at_offset = {static_cast<std::uint8_t>(8 + 5), 'p', 'a', 'd', 'd', 'y'};
      at_offset.insert(at_offset.end(), bytes.begin(), bytes.end());
      Write(root / "file_picture_fuzzer", id + name, at_offset);
      // The API's target: format and padding first, a pair for each variant.
      Bytes chosen = {static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n * 3)};
      chosen.insert(chosen.end(), bytes.begin(), bytes.end());
      Write(root / "api_decode_fuzzer", id + name, chosen);
      // The scaled decode's: the same pair, then the size, a third of the
      // picture's on each side (plus one) as two 16-bit numbers.
      std::uint32_t width = shape.width / 3u + 1, height = shape.height / 3u + 1;
      // Low byte first, as the scaled target reads them. A 96 × 64 picture asks for 33 × 22, which
      // the target's modulo of 98 and 66 leaves as it is. The shape of width 0 asks for width 1,
      // more than it has.
      Bytes scaled = {chosen[0], chosen[1], static_cast<std::uint8_t>(width),
                      static_cast<std::uint8_t>(width >> 8), static_cast<std::uint8_t>(height),
                      static_cast<std::uint8_t>(height >> 8)};
      scaled.insert(scaled.end(), bytes.begin(), bytes.end());
      Write(root / "api_scaled_fuzzer", id + name, scaled);
      // The changed header's: a width's or height's byte, rewritten before
      // a whole or a scaled decode.
      for (std::uint8_t at : {12, 15}) {
        // Flipping bit 2 for one of the two positions makes the pair differ there, while bits 0
        // and 1 keep the format. The new header value wraps from 255 to 0.
        Bytes changed = {static_cast<std::uint8_t>(chosen[0] ^ (at == 12 ? 4 : 0)), chosen[1], at,
                         static_cast<std::uint8_t>(bytes[at] + 1)};
        changed.insert(changed.end(), bytes.begin(), bytes.end());
        // The position is promoted to int, so the name ends in 12 or 15 and the two seeds don't
        // overwrite each other.
        Write(root / "api_changed_header_fuzzer", id + name + std::to_string(at), changed);
      }
    }
    std::uint32_t length = static_cast<std::uint32_t>(pixels.size());
    for (std::uint32_t output_length : {length, length / 2, length + 50}) {
      // Three bytes, low first: 189750 is stored as 36 E5 02 in hexadecimal. The target keeps only
      // the low four bits of the third byte, so lengths must stay below 1 MiB to arrive unchanged.
      Bytes input = {static_cast<std::uint8_t>(output_length),
                     static_cast<std::uint8_t>(output_length >> 8),
                     static_cast<std::uint8_t>(output_length >> 16)};
      input.insert(input.end(), stream.begin(), stream.end());
      Write(root / "lzss_fuzzer", id + "-" + std::to_string(output_length), input);
      // The three length bytes are kept and only the stream shrinks to a third, so the decoder
      // meets the end of its input with the full length still asked for.
      Write(root / "lzss_fuzzer", id + "-" + std::to_string(output_length) + "cut",
            Cut(input, 3 + stream.size() / 3));
    }
    // The differential target takes the width and height less one, a byte each.
    if (shape.width != 0) {
      // The target adds the one back, so 253 × 250 travels as 252 and 249. A width of 0 would wrap
      // to 255 and be read as 256, hence the test above; sides over 256 don't fit.
      Bytes input = {static_cast<std::uint8_t>(shape.width - 1),
                     static_cast<std::uint8_t>(shape.height - 1)};
      input.insert(input.end(), stream.begin(), stream.end());
      Write(root / "lzss_differential_fuzzer", id, input);
      Write(root / "lzss_differential_fuzzer", id + "cut", Cut(input, 2 + stream.size() / 3));
    }
  }
  // Spell names: Japanese, ASCII, escaped, and each kind of twin code.
  const std::string names[] = {"\x90\xAF\x95\x84\x81\x75\x83\x68\x81\x76", "Star Sign",
                               "a\\b\x83", "\x87\x40\x87\x90\xED\x40\xFA\x4A\xFB\xFC",
                               "\xB1\xB2\x80\xA0\xF0\x40"};
  // Numbering runs on from the shapes, so with seven shapes the names start at 7.
  for (const std::string &name : names) {
    Write(root / "spell_name_fuzzer", std::to_string(n++), Bytes(name.begin(), name.end()));
  }
  // glycin's two calls to its loaders, Init and Frame (scaled to 32 x 24),
  // as GDBus sends them.
  const std::string calls[] = {
      std::string(
      "\x6c\xc0\x01\x10\x00\x00\x01\x12\x20\x00\x00\x00\x00\x00\x00\x00\x01\x10\x00\x00\x00\x00\x00\x06\x68\x80\x00\x00\x00\x00\x00\x00\x01\x10\x01\x16\x6f\xf0\x00\x01\x11\x10\x00\x00\x00\x00\x00\x02\x2f\xf6\x6f\xf7\x72\x26\x67\x72\x2f\xf6\x67\x76\x6e\xe6\x6f\xf6"
      "\x6d\xd6\x65\x52\x2f\xf6\x67\x76\x6c\xc7\x79\x96\x63\x36\x69\x96\x6e\xe0\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x20\x01\x17\x73\x30\x00\x01\x17\x70\x00\x00\x00\x00\x00\x06\x6f\xf7\x72\x26\x67\x72\x2e\xe6\x67\x76\x6e\xe6\x6f\xf6\x6d\xd6"
      "\x65\x52\x2e\xe6\x67\x76\x6c\xc7\x79\x96\x63\x36\x69\x96\x6e\xe2\x2e\xe4\x4c\xc6\x6f\xf6\x61\x16\x64\x46\x65\x57\x72\x20\x00\x00\x08\x80\x01\x16\x67\x70\x00\x00\x09\x92\x28\x86\x68\x87\x73\x36\x61\x17\x7b\xb7\x73\x37\x76\x67\x7d\xd2\x29\x90\x00\x00\x00\x00"
      "\x03\x30\x01\x17\x73\x30\x00\x00\x04\x40\x00\x00\x00\x00\x00\x04\x49\x96\x6e\xe6\x69\x97\x74\x40\x00\x00\x00\x00\x00\x00\x00\x00\x09\x90\x01\x17\x75\x50\x00\x00\x01\x10\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x01\x11\x10\x00\x00\x00\x00\x00\x06"
      "\x69\x96\x6d\xd6\x61\x16\x67\x76\x65\x52\x2f\xf7\x78\x82\x2d\xd6\x62\x26\x65\x57\x73\x37\x74\x42\x2d\xd7\x73\x36\x68\x86\x6f\xf7\x74\x40\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x0",
          152),
      std::string(
      "\x6c\xc0\x01\x10\x00\x00\x01\x12\x20\x00\x00\x00\x00\x00\x00\x00\x02\x20\x00\x00\x00\x00\x00\x05\x5e\xe0\x00\x00\x00\x00\x00\x00\x01\x10\x01\x16\x6f\xf0\x00\x01\x11\x10\x00\x00\x00\x00\x00\x02\x2f\xf6\x6f\xf7\x72\x26\x67\x72\x2f\xf6\x67\x76\x6e\xe6\x6f\xf6"
      "\x6d\xd6\x65\x52\x2f\xf6\x67\x76\x6c\xc7\x79\x96\x63\x36\x69\x96\x6e\xe0\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x20\x01\x17\x73\x30\x00\x01\x17\x70\x00\x00\x00\x00\x00\x06\x6f\xf7\x72\x26\x67\x72\x2e\xe6\x67\x76\x6e\xe6\x6f\xf6\x6d\xd6"
      "\x65\x52\x2e\xe6\x67\x76\x6c\xc7\x79\x96\x63\x36\x69\x96\x6e\xe2\x2e\xe4\x4c\xc6\x6f\xf6\x61\x16\x64\x46\x65\x57\x72\x20\x00\x00\x08\x80\x01\x16\x67\x70\x00\x00\x05\x56\x61\x17\x7b\xb7\x73\x37\x76\x67\x7d\xd0\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
      "\x03\x30\x01\x17\x73\x30\x00\x00\x05\x50\x00\x00\x00\x00\x00\x04\x46\x67\x72\x26\x61\x16\x6d\xd6\x65\x50\x00\x00\x00\x00\x00\x01\x18\x80\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x05\x50\x00\x00\x00\x00\x00\x07\x73\x36\x63\x36\x61\x16\x6c\xc6"
      "\x65\x50\x00\x00\x04\x42\x28\x87\x75\x57\x75\x52\x29\x90\x00\x02\x20\x00\x00\x00\x00\x00\x00\x01\x18\x80\x00\x00\x00\x00\x00\x0",
          144)};
  for (const std::string &call : calls) {
    // Copying by range keeps the zero bytes inside a message, where a C string would end at the
    // first.
    Write(root / "dbus_message_fuzzer", std::to_string(n++), Bytes(call.begin(), call.end()));
  }
  return 0;
}
