// The loader as GTK programs meet it: gdk_pixbuf_new_from_file and the
// incremental loader, through the loader cache and MIME database of a staged
// install (see CMakeLists.txt), against the bit-by-bit reference decoder.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/shot_files.h"
#include "tests/support/reference_lzss.h"
#include "tests/support/test_files.h"
#include "tools/best_shot_writer.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Drops one reference, so it suits pixbufs the caller owns, not those borrowed from a loader.
// unique_ptr does not call it for null.
struct PixbufDeleter {
  void operator()(GdkPixbuf *pixbuf) const { g_object_unref(pixbuf); }
};
using Pixbuf = std::unique_ptr<GdkPixbuf, PixbufDeleter>;

// A load that succeeds leaves the error null, and unique_ptr then skips this call, so an error can
// be wrapped whether or not one was set.
struct ErrorDeleter {
  void operator()(GError *error) const { g_error_free(error); }
};
using Error = std::unique_ptr<GError, ErrorDeleter>;

// A pixbuf's rows without their padding, once its layout is checked.
Bytes PackedRows(GdkPixbuf *pixbuf) {
  // These are EXPECTs because a fatal assertion cannot be used in a function that returns a value.
  // The rows are therefore packed even after a failed check.
  EXPECT_EQ(gdk_pixbuf_get_colorspace(pixbuf), GDK_COLORSPACE_RGB);
  EXPECT_EQ(gdk_pixbuf_get_n_channels(pixbuf), 3);
  EXPECT_FALSE(gdk_pixbuf_get_has_alpha(pixbuf));
  EXPECT_EQ(gdk_pixbuf_get_bits_per_sample(pixbuf), 8);
  int width = gdk_pixbuf_get_width(pixbuf);
  int height = gdk_pixbuf_get_height(pixbuf);
  int stride = gdk_pixbuf_get_rowstride(pixbuf);
  const guint8 *pixels = gdk_pixbuf_read_pixels(pixbuf);
  Bytes rows;
  for (int r = 0; r < height; ++r) {
    // Only width * 3 bytes are taken from each row. The stride may be larger, and gdk-pixbuf does
    // not promise that the last row is filled out to it.
    rows.insert(rows.end(), pixels + r * stride, pixels + r * stride + width * 3);
  }
  return rows;
}

std::string Option(GdkPixbuf *pixbuf, const char *key) {
  const gchar *value = gdk_pixbuf_get_option(pixbuf, key);
  // A missing option must be told apart from an empty one, and a std::string cannot be made from
  // null. The text belongs to the pixbuf, so it is copied.
  return value == nullptr ? "(none)" : value;
}

// The tables below pick shots from here by index, so a new one belongs at the end. The names
// become parts of test names and must stay plain letters and digits.
const ShotCase kShots[] = {
    {"OnePixel", 1, 1, 1, Damage::kNone},
    {"OddWidthLongHeader", 2, 3, 2, Damage::kNone},
    {"Screenshot", 1, 64, 48, Damage::kNone},
    {"CutStream", 2, 64, 48, Damage::kCut},
    {"FlippedBits", 1, 64, 48, Damage::kFlipped},
};

class ShotTest : public testing::TestWithParam<ShotCase> {};

TEST_P(ShotTest, OpensWithThePluginsPixelsAndText) {
  Bytes file = DamagedShot(GetParam());
  // The reference decodes the damaged file too: a cut or flipped stream must still open, with
  // exactly the pixels the reference gets from it.
  Bytes expected = ReferenceRgb(file);
  if (GetParam().damage == Damage::kCut) {
    // Makes sure that the cut reaches the picture's last byte; otherwise this case would show
    // nothing that the whole screenshot does not.
    ASSERT_EQ(expected.back(), 0) << "the cut shows as black";
  }
  TempFile path(file);

  GError *error = nullptr;
  Pixbuf pixbuf(gdk_pixbuf_new_from_file(path.Path(), &error));
  // Takes ownership while the plain pointer stays usable for messages. Those are built only when
  // an assertion fails, which is when an error is set.
  Error owned(error);
  ASSERT_NE(pixbuf, nullptr) << error->message;
  EXPECT_EQ(gdk_pixbuf_get_width(pixbuf.get()), GetParam().width);
  EXPECT_EQ(gdk_pixbuf_get_height(pixbuf.get()), GetParam().height);
  EXPECT_EQ(PackedRows(pixbuf.get()), expected);

  EXPECT_EQ(Option(pixbuf.get(), "Score"), "123456");
  EXPECT_EQ(Option(pixbuf.get(), "Slow"), "1.250000%");
  // Only shots of kind 2 have a spell name; for the others the option must be absent and not
  // merely empty.
  EXPECT_EQ(Option(pixbuf.get(), "SpellName"), GetParam().kind == 2 ? "Fixture Sign" : "(none)");

  int width = 0, height = 0;
  // Asks for type and size without loading the picture. The format belongs to gdk-pixbuf and is
  // not freed, whereas its name is a fresh copy and is.
  GdkPixbufFormat *format = gdk_pixbuf_get_file_info(path.Path(), &width, &height);
  ASSERT_NE(format, nullptr);
  gchar *name = gdk_pixbuf_format_get_name(format);
  EXPECT_STREQ(name, "best-shot");
  g_free(name);
  EXPECT_EQ(width, GetParam().width);
  EXPECT_EQ(height, GetParam().height);
}

// As viewers read a file: in pieces, the last one short.
TEST_P(ShotTest, LoadsInPieces) {
  Bytes file = DamagedShot(GetParam());
  // Single bytes split each field, 100 stops four bytes short of the 104 the loader needs before
  // it can begin, and 4096 takes that and more in one write.
  for (std::size_t piece : {std::size_t{1}, std::size_t{100}, std::size_t{4096}}) {
    GError *error = nullptr;
    GdkPixbufLoader *loader = gdk_pixbuf_loader_new_with_mime_type("image/x-best-shot", &error);
    ASSERT_NE(loader, nullptr) << error->message;
    bool written = true;
    for (std::size_t at = 0; at < file.size() && written; at += piece) {
      written = gdk_pixbuf_loader_write(loader, file.data() + at,
                                        std::min(piece, file.size() - at), &error);
    }
    // A loader has to be closed even after a failed write. GLib forbids setting an error over
    // another, so close gets a place for one only if the writes left it empty.
    bool closed = gdk_pixbuf_loader_close(loader, written ? &error : nullptr);
    Error owned(error);
    ASSERT_TRUE(written && closed) << "pieces of " << piece << ": " << error->message;
    // Borrowed from the loader, hence no Pixbuf around it: it must be used before the loader is
    // released below.
    GdkPixbuf *pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
    ASSERT_NE(pixbuf, nullptr);
    EXPECT_EQ(PackedRows(pixbuf), ReferenceRgb(file)) << "pieces of " << piece;
    g_object_unref(loader);
  }
}

INSTANTIATE_TEST_SUITE_P(Shots, ShotTest, testing::ValuesIn(kShots),
                         [](const auto &info) { return std::string(info.param.name); });

// gdk_pixbuf_new_from_file_at_scale asks the loader for a size of its own
// making: with the aspect kept and both sides given, the fitted size, rounded
// as the scaling rule rounds it; with one side given, the other truncated;
// without, the box itself; and it scales up as readily as down. A size within
// the picture is decoded at that size by the rule; any other gets the whole
// picture, which gdk-pixbuf scales bilinearly, as it always did.
struct AtScaleCase {
  const char *name;
  ShotCase shot;
  // A side of -1 sets no limit.
  int box_width, box_height;
  bool preserve_aspect;
  int width, height;  // what gdk-pixbuf asks for, and so what comes back
};

// For the 64 x 48 shot, a box of 25 x 25 gives a height of 48 * 25 / 64 = 18.75, rounded to 19,
// but with the width alone given it is cut to 18. In a box of 64 x 10 the height binds, and 64 *
// 10 / 48 = 13.3 gives 13.
const AtScaleCase kAtScaleCases[] = {
    {"HalfSize", kShots[2], 32, 32, true, 32, 24},
    {"RatioNotWhole", kShots[2], 25, 25, true, 25, 19},
    {"BoundByHeight", kShots[2], 64, 10, true, 13, 10},
    {"OneSideGivenTruncates", kShots[2], 25, -1, true, 25, 18},
    {"CutStreamExactSize", kShots[3], 20, 15, false, 20, 15},
    {"FullWidthFewerRows", {"OddWidth", 1, 17, 5, Damage::kNone}, 17, 2, false, 17, 2},
    {"OnePixelOfSix", kShots[1], 1, 1, false, 1, 1},
    {"OnePixel", kShots[0], 1, 1, true, 1, 1},
    {"NoBox", kShots[2], -1, -1, true, 64, 48},
    {"LargerScaledByGdkPixbuf", kShots[2], 100, 100, true, 100, 75},
    {"WiderThanThePictureScaledByGdkPixbuf", kShots[4], 80, 20, false, 80, 20},
};

class AtScaleTest : public testing::TestWithParam<AtScaleCase> {};

TEST_P(AtScaleTest, DecodesAtTheAskedSizeWithinThePicture) {
  const AtScaleCase &c = GetParam();
  Bytes file = DamagedShot(c.shot);
  TempFile path(file);
  GError *error = nullptr;
  Pixbuf pixbuf(gdk_pixbuf_new_from_file_at_scale(path.Path(), c.box_width, c.box_height,
                                                  c.preserve_aspect, &error));
  Error owned(error);
  ASSERT_NE(pixbuf, nullptr) << error->message;
  ASSERT_EQ(gdk_pixbuf_get_width(pixbuf.get()), c.width);
  ASSERT_EQ(gdk_pixbuf_get_height(pixbuf.get()), c.height);
  EXPECT_EQ(Option(pixbuf.get(), "Score"), "123456");

  auto width = static_cast<std::uint32_t>(c.width), height = static_cast<std::uint32_t>(c.height);
  // Both sides must fit within the picture. 80 x 20 is lower than the shot's 48 rows but wider
  // than its 64 columns, so it goes the other way.
  if (width <= c.shot.width && height <= c.shot.height) {
    EXPECT_EQ(PackedRows(pixbuf.get()), ReferenceScaledRgb(file, width, height));
    // Checks the table's own sizes against the scaling rule. With one side given gdk-pixbuf
    // truncates where the rule rounds, so those cases are left out.
    if (c.preserve_aspect && c.box_width > 0 && c.box_height > 0) {
      ReferenceSize fitted = ReferenceFitSize(c.shot.width, c.shot.height,
                                              static_cast<std::uint32_t>(c.box_width),
                                              static_cast<std::uint32_t>(c.box_height));
      EXPECT_EQ(fitted.width, width);
      EXPECT_EQ(fitted.height, height);
    }
  } else {
    Bytes whole = ReferenceRgb(file);
    // g_bytes_new copies the pixels, and the pixbuf made from them keeps a reference of its own,
    // so this one can be dropped straight away.
    GBytes *bytes = g_bytes_new(whole.data(), whole.size());
    Pixbuf reference(gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, FALSE, 8, c.shot.width,
                                               c.shot.height, c.shot.width * 3));
    g_bytes_unref(bytes);
    // The expected pixels come from gdk-pixbuf's own scaler, run on the reference picture, so the
    // test depends on no particular version of that scaler.
    Pixbuf scaled(gdk_pixbuf_scale_simple(reference.get(), c.width, c.height, GDK_INTERP_BILINEAR));
    EXPECT_EQ(PackedRows(pixbuf.get()), PackedRows(scaled.get()));
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, AtScaleTest, testing::ValuesIn(kAtScaleCases),
                         [](const auto &info) { return std::string(info.param.name); });

// Spell names as the converter writes them: Japanese text where the name
// reads as code page 932, escapes that keep every byte where it does not.
TEST(PixbufLoaderTest, SpellNameOptionReadsAsTheConverterWritesIt) {
  // In the third name the last byte is half a character, so the whole name falls back to escapes,
  // even the pair before it that reads well in the second. A backslash is escaped too, so it
  // cannot be taken for the start of an escape.
  const std::pair<std::string, std::string> names[] = {
      {"\x90\xAF\x95\x84\x81\x75\x83\x68\x83\x8A\x81\x5B\x83\x80\x83\x58\x83\x4A\x83\x43\x81\x76",
       "星符「ドリームスカイ」"},
      {"Sign \x93\xfa\x96\x7b", "Sign 日本"},
      {"Sign \x93\xfa\x96", "Sign \\x93\\xFA\\x96"},
      {"C:\\", "C:\\x5C"},
  };
  for (const auto &[bytes, text] : names) {
    TempFile path(ShotNamed(bytes));
    Pixbuf pixbuf(gdk_pixbuf_new_from_file(path.Path(), nullptr));
    ASSERT_NE(pixbuf, nullptr);
    EXPECT_EQ(Option(pixbuf.get(), "SpellName"), text);
  }
}

struct RefusalCase {
  const char *name;
  Bytes file;
  GQuark domain;
  // Codes have meaning only within their domain, so the test compares both.
  int code;
  const char *message;  // a part of it
};

// Takes the file by value, so the change is made to a copy and the caller's shot can serve for
// further cases.
Bytes WithHeaderByte(Bytes file, std::size_t at, std::uint8_t value) {
  file[at] = value;
  return file;
}

Bytes Cut(Bytes file, std::size_t size) {
  file.resize(size);
  return file;
}

// A function rather than a table, because the files are built at run time and GDK_PIXBUF_ERROR is
// itself a function call.
std::vector<RefusalCase> RefusalCases() {
  // Sound as it stands, so each case made from it below fails for its one change alone. Bytes 14
  // and 15 together hold the height, which is why HeightZero clears both.
  Bytes shot = DamagedShot(kShots[2]);
  Bytes other(300, 0x5a);
  return {
      {"UnknownKind", WithHeaderByte(shot, 4, 3), GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_UNKNOWN_TYPE,
       "Not a best shot"},
      {"HeightZero", WithHeaderByte(WithHeaderByte(shot, 14, 0), 15, 0), GDK_PIXBUF_ERROR,
       GDK_PIXBUF_ERROR_UNKNOWN_TYPE, "Not a best shot"},
      {"CutHeader", Cut(shot, 103), GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_CORRUPT_IMAGE, "cut short"},
      {"WidthZero", BestShotFile(1, 0, 9, {}), GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_CORRUPT_IMAGE,
       "0 pixels wide"},
      {"TooLarge", BestShotFile(2, 65535, 65535, {}), GDK_PIXBUF_ERROR,
       GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY, "65535 × 65535 pixels too large"},
      // Not ours at all: gdk-pixbuf finds no loader for it.
      {"NotAShot", other, GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_UNKNOWN_TYPE, "format"},
  };
}

class RefusalTest : public testing::TestWithParam<RefusalCase> {};

TEST_P(RefusalTest, GivesAClearError) {
  TempFile path(GetParam().file);
  GError *error = nullptr;
  Pixbuf pixbuf(gdk_pixbuf_new_from_file(path.Path(), &error));
  Error owned(error);
  EXPECT_EQ(pixbuf, nullptr);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->domain, GetParam().domain) << error->message;
  EXPECT_EQ(error->code, GetParam().code) << error->message;
  // Only a part of the message is looked for, since gdk-pixbuf may put words of its own around it.
  EXPECT_NE(std::strstr(error->message, GetParam().message), nullptr) << error->message;
}

INSTANTIATE_TEST_SUITE_P(Files, RefusalTest, testing::ValuesIn(RefusalCases()),
                         [](const auto &info) { return std::string(info.param.name); });

// Bytes handed to our loader by name, as a program that trusts the MIME type
// does: whatever they are, an error and never a crash.
TEST(PixbufLoaderTest, RefusesNonShotsGivenToIt) {
  std::string text = "not a picture, only words, though more than a hundred and four of them "
                     "so that the header would have come in by now";
  // Nothing at all, a beginning that breaks off after four bytes, and text long enough to be
  // examined as a header.
  for (const Bytes &bytes : {Bytes{}, Bytes{'B', 'S', 'T', 'S'}, Bytes(text.begin(), text.end())}) {
    // Choosing the loader by name passes over gdk-pixbuf's matching of signatures, so the loader
    // itself has to refuse.
    GdkPixbufLoader *loader = gdk_pixbuf_loader_new_with_type("best-shot", nullptr);
    ASSERT_NE(loader, nullptr);
    GError *error = nullptr;
    // An empty vector may have a null data pointer, which the write call does not accept, so
    // nothing is written and close alone must report the error.
    bool written =
        bytes.empty() || gdk_pixbuf_loader_write(loader, bytes.data(), bytes.size(), &error);
    bool closed = gdk_pixbuf_loader_close(loader, written ? &error : nullptr);
    Error owned(error);
    // The refusal may come from the write or not until the close, when the loader learns that no
    // more bytes will follow; either will do.
    EXPECT_FALSE(written && closed) << bytes.size() << " bytes";
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->domain, GDK_PIXBUF_ERROR);
    EXPECT_EQ(gdk_pixbuf_loader_get_pixbuf(loader), nullptr);
    g_object_unref(loader);
  }
}

TEST(PixbufLoaderTest, UnreadableFileIsAFileError) {
  GError *error = nullptr;
  Pixbuf pixbuf(gdk_pixbuf_new_from_file("/nonexistent/shot.dat", &error));
  Error owned(error);
  ASSERT_NE(error, nullptr);
  // The file cannot be opened, so the error comes from the file system's domain and no loader is
  // asked.
  EXPECT_EQ(error->domain, G_FILE_ERROR);
}

// The core inside, with its kernel32 stand-in, stays private to the module.
TEST(PixbufLoaderTest, ModuleExportsOnlyTheLoaderEntryPoints) {
  // The test run must set this variable to the module's path; without it the test fails and is not
  // skipped.
  const char *module = std::getenv("IFQUILL_PIXBUF_MODULE");
  ASSERT_NE(module, nullptr);
  // RTLD_NOW resolves the module's functions at once, so a missing one fails here and not at some
  // later call. RTLD_LOCAL keeps its symbols out of other lookups.
  void *handle = dlopen(module, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << dlerror();
  // gdk-pixbuf finds a loader module by these two names, so they must stay visible when all else
  // is hidden.
  EXPECT_NE(dlsym(handle, "fill_info"), nullptr);
  EXPECT_NE(dlsym(handle, "fill_vtable"), nullptr);
  for (const char *hidden : {"LocalAlloc", "LocalFree", "ReadFile", "GetPicture", "IsSupported",
                             "GetPictureInfo", "GetPluginInfo"}) {
    EXPECT_EQ(dlsym(handle, hidden), nullptr) << hidden;
  }
  dlclose(handle);
}

}  // namespace
