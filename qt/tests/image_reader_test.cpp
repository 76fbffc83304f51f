// The plug-in as every Qt program meets it: QImageReader, from a staged
// install on QT_PLUGIN_PATH (see CMakeLists.txt), against the bit-by-bit
// reference decoder. Nothing here links the plug-in: Qt finds it.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <link.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QPluginLoader>
#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>
#include <QTemporaryDir>

#include "tests/support/reference_lzss.h"
#include "tests/support/shot_files.h"
#include "tools/best_shot_writer.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

QByteArray AsQByteArray(const Bytes &bytes) {
  return QByteArray(reinterpret_cast<const char *>(bytes.data()), static_cast<int>(bytes.size()));
}

Bytes PackedRows(const QImage &image) {
  Bytes rows;
  for (int r = 0; r < image.height(); ++r) {
    const uchar *row = image.constScanLine(r);
    rows.insert(rows.end(), row, row + image.width() * 3);
  }
  return rows;
}

// A pipe in miniature: sequential, and it gives at most a few hundred bytes
// a read, so that whatever peeks must keep what it saw.
class Pipe : public QIODevice {
 public:
  explicit Pipe(QByteArray bytes) : bytes_(std::move(bytes)) { open(QIODevice::ReadOnly); }
  bool isSequential() const override { return true; }
  qint64 bytesAvailable() const override {
    return bytes_.size() - at_ + QIODevice::bytesAvailable();
  }

 protected:
  qint64 readData(char *data, qint64 size) override {
    qint64 given = std::min<qint64>({size, 300, bytes_.size() - at_});
    std::memcpy(data, bytes_.constData() + at_, static_cast<std::size_t>(given));
    at_ += given;
    return given;
  }
  qint64 writeData(const char *, qint64) override { return -1; }

 private:
  QByteArray bytes_;
  qint64 at_ = 0;
};

// Where the bytes come from, as programs hand them to QImageReader.
// kBestShotName: a file named for the format (`shot.bestshot`), which Qt
// hands to the plug-in by its suffix.
enum class Source { kDatFile, kPngName, kNoSuffix, kBestShotName, kBuffer, kPipe };

const char *SourceName(Source source) {
  switch (source) {
    case Source::kDatFile: return "DatFile";
    case Source::kPngName: return "PngName";
    case Source::kNoSuffix: return "NoSuffix";
    case Source::kBestShotName: return "BestShotName";
    case Source::kBuffer: return "Buffer";
    case Source::kPipe: return "Pipe";
  }
  return "?";
}

// A reader over `bytes` from `source`, and what it reads from.
class Opened {
 public:
  Opened(const Bytes &bytes, Source source, const QByteArray &format = QByteArray()) {
    QByteArray data = AsQByteArray(bytes);
    switch (source) {
      case Source::kDatFile:
      case Source::kPngName:
      case Source::kNoSuffix:
      case Source::kBestShotName: {
        const char *name = source == Source::kDatFile        ? "/shot.dat"
                           : source == Source::kPngName      ? "/shot.png"
                           : source == Source::kBestShotName ? "/shot.bestshot"
                                                             : "/shot";
        QString path = folder_.path() + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(data) == data.size());
        file.close();
        reader_.setFileName(path);
        break;
      }
      case Source::kBuffer:
        buffer_.setData(data);
        buffer_.open(QIODevice::ReadOnly);
        reader_.setDevice(&buffer_);
        break;
      case Source::kPipe:
        pipe_ = std::make_unique<Pipe>(data);
        reader_.setDevice(pipe_.get());
        break;
    }
    if (!format.isEmpty()) reader_.setFormat(format);
  }
  QImageReader &Reader() { return reader_; }
  const QBuffer &Buffer() const { return buffer_; }

 private:
  QTemporaryDir folder_;
  QBuffer buffer_;
  std::unique_ptr<Pipe> pipe_;
  QImageReader reader_;
};

const auto &kShots = kFrontEndShots;

// The texts every fixture shot carries.
std::vector<std::pair<QString, QString>> ExpectedTexts(int kind) {
  std::vector<std::pair<QString, QString>> texts = {{"Score", "123456"}, {"Slow", "1.250000%"}};
  QString comment = "Score: 123456\nSlow: 1.250000%";
  if (kind == 2) {
    texts.emplace_back("SpellName", "Fixture Sign");
    comment += "\nSpellName: Fixture Sign";
  }
  texts.emplace_back("Comment", comment);
  return texts;
}

QStringList SortedKeys(const std::vector<std::pair<QString, QString>> &texts) {
  QStringList keys;
  for (const auto &text : texts) keys << text.first;
  keys.sort();
  return keys;
}

class ShotTest : public testing::TestWithParam<std::tuple<ShotCase, Source>> {};

TEST_P(ShotTest, ReadsThePluginsPixelsAndTexts) {
  const auto &[shot, source] = GetParam();
  Bytes file = DamagedShot(shot);
  Bytes expected = ReferenceRgb(file);
  if (shot.damage == Damage::kCut || shot.damage == Damage::kEarlyEnd ||
      shot.damage == Damage::kHeaderOnly) {
    ASSERT_EQ(expected.back(), 0) << "the missing part shows as black";
  }
  Opened opened(file, source);
  QImageReader &reader = opened.Reader();

  // What a program asks before it decodes: from the header alone.
  ASSERT_TRUE(reader.canRead()) << reader.errorString().toStdString();
  EXPECT_EQ(reader.format(), "bestshot");
  EXPECT_EQ(reader.size(), QSize(shot.width, shot.height));
  EXPECT_EQ(reader.imageFormat(), QImage::Format_RGB888);
  auto texts = ExpectedTexts(shot.kind);
  EXPECT_EQ(reader.textKeys(), SortedKeys(texts));
  for (const auto &[key, value] : texts) {
    // QImageReader hands texts over with their white space simplified.
    EXPECT_EQ(reader.text(key), value.simplified()) << key.toStdString();
  }
  if (source == Source::kBuffer) {
    EXPECT_EQ(opened.Buffer().pos(), 0) << "peeked, not read";
  }

  QImage image = reader.read();
  ASSERT_FALSE(image.isNull()) << reader.errorString().toStdString();
  EXPECT_EQ(image.format(), QImage::Format_RGB888);
  EXPECT_EQ(image.size(), QSize(shot.width, shot.height));
  EXPECT_EQ(PackedRows(image), expected);
  EXPECT_EQ(image.textKeys(), SortedKeys(texts));
  for (const auto &[key, value] : texts) EXPECT_EQ(image.text(key), value) << key.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Shots, ShotTest,
    testing::Combine(testing::ValuesIn(kShots),
                     testing::Values(Source::kDatFile, Source::kPngName, Source::kNoSuffix,
                                     Source::kBestShotName, Source::kBuffer, Source::kPipe)),
    [](const auto &info) {
      return std::string(std::get<0>(info.param).name) + "From" +
             SourceName(std::get<1>(info.param));
    });

// Spell names as the converter writes them: Japanese where the name reads as
// code page 932, escapes that keep every byte where it does not.
TEST(ImageReaderTest, SpellNameReadsAsTheConverterWritesIt) {
  const std::pair<std::string, QString> names[] = {
      {"\x90\xAF\x95\x84\x81\x75\x83\x68\x83\x8A\x81\x5B\x83\x80\x83\x58\x83\x4A\x83\x43\x81\x76",
       QString::fromUtf8("星符「ドリームスカイ」")},
      {"Sign \x93\xfa\x96", "Sign \\x93\\xFA\\x96"},
  };
  for (const auto &[bytes, text] : names) {
    Opened opened(ShotNamed(bytes), Source::kBuffer);
    EXPECT_EQ(opened.Reader().text("SpellName"), text);
    QImage image = opened.Reader().read();
    EXPECT_EQ(image.text("SpellName"), text);
    EXPECT_TRUE(image.text("Comment").endsWith("\nSpellName: " + text));
  }
}

// The plug-in's reasons for a refusal, which Qt's error string cannot
// carry: the messages of its logging category while this lives.
class LoggedReasons {
 public:
  LoggedReasons() : previous_(qInstallMessageHandler(Keep)) { Kept().clear(); }
  ~LoggedReasons() { qInstallMessageHandler(previous_); }
  const QStringList &List() const { return Kept(); }
  std::string Joined() const { return Kept().join("; ").toStdString(); }

 private:
  static QStringList &Kept() {
    static QStringList kept;
    return kept;
  }
  static void Keep(QtMsgType, const QMessageLogContext &context, const QString &message) {
    if (context.category != nullptr && std::strcmp(context.category, "ifquill.bestshot") == 0) {
      Kept() << message;
    }
  }
  QtMessageHandler previous_;
};

// Every cut of a shot, as a download or a copy stops anywhere: a picture
// once the header is whole, a refusal with its reason before, and never a
// read outside.
TEST(ImageReaderTest, EveryCutOfAShot) {
  Bytes shot = DamagedShot(kShots[3]);
  for (std::size_t size = 0; size <= shot.size(); ++size) {
    Bytes cut(shot.begin(), shot.begin() + static_cast<std::ptrdiff_t>(size));
    for (Source source : {Source::kBuffer, Source::kPipe}) {
      LoggedReasons reasons;
      Opened opened(cut, source, "bestshot");
      QImage image = opened.Reader().read();
      if (size < 104) {
        EXPECT_TRUE(image.isNull()) << size;
        ASSERT_EQ(reasons.List().size(), 1) << size << ": " << reasons.Joined();
        EXPECT_TRUE(reasons.List()[0].contains("too short")) << reasons.Joined();
      } else {
        EXPECT_EQ(image.size(), QSize(3, 2)) << size;
        EXPECT_TRUE(reasons.List().isEmpty()) << size << ": " << reasons.Joined();
      }
    }
  }
}

// The whole picture as a QImage of the reference's pixels.
QImage ReferenceImage(const Bytes &file, const ShotCase &shot) {
  Bytes rgb = ReferenceRgb(file);
  return QImage(rgb.data(), shot.width, shot.height, shot.width * 3, QImage::Format_RGB888).copy();
}

// QImageReader::setScaledSize, as thumbnailers and image browsers ask: a
// size within the picture is the scaling rule's; any other is the whole
// picture as QImageReader scales it for a handler that cannot.
struct ScaledCase {
  const char *name;
  ShotCase shot;
  QSize size;
};

const ScaledCase kScaledCases[] = {
    {"Half", kShots[4], {32, 24}},
    {"RatioNotWhole", kShots[4], {25, 19}},
    {"FullWidthFewerRows", kShots[4], {64, 10}},
    {"OneColumnFullHeight", kShots[4], {1, 48}},
    {"OnePixel", kShots[3], {1, 1}},
    {"OddSizes", kShots[2], {5, 3}},
    {"CutStream", kShots[5], {20, 15}},
    {"OwnSize", kShots[4], {64, 48}},
    {"Larger", kShots[4], {100, 75}},
    {"WiderOnly", kShots[8], {80, 20}},
    {"Empty", kShots[4], {0, 10}},
};

class ScaledTest : public testing::TestWithParam<ScaledCase> {};

TEST_P(ScaledTest, WithinThePictureTheRulesPixelsElseQtsScaling) {
  const ScaledCase &c = GetParam();
  Bytes file = DamagedShot(c.shot);
  Opened opened(file, Source::kBuffer);
  QImageReader &reader = opened.Reader();
  reader.setScaledSize(c.size);
  EXPECT_EQ(reader.size(), QSize(c.shot.width, c.shot.height)) << "the picture's own size";
  QImage image = reader.read();

  if (c.size.width() >= 1 && c.size.height() >= 1 && c.size.width() <= c.shot.width &&
      c.size.height() <= c.shot.height) {
    ASSERT_FALSE(image.isNull()) << reader.errorString().toStdString();
    EXPECT_EQ(image.format(), QImage::Format_RGB888);
    ASSERT_EQ(image.size(), c.size);
    EXPECT_EQ(PackedRows(image),
              ReferenceScaledRgb(file, static_cast<std::uint32_t>(c.size.width()),
                                 static_cast<std::uint32_t>(c.size.height())));
  } else {
    QImage expected = ReferenceImage(file, c.shot)
                          .scaled(c.size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    EXPECT_EQ(image.isNull(), expected.isNull());
    EXPECT_EQ(image.format(), expected.format());
    EXPECT_TRUE(image == expected) << "as Qt scales the whole picture";
  }
  if (!image.isNull()) {
    EXPECT_EQ(image.text("Score"), "123456");
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, ScaledTest, testing::ValuesIn(kScaledCases),
                         [](const auto &info) { return std::string(info.param.name); });

// The clip rectangles stay QImageReader's: the scaled one is cut from the
// rule's picture, and a clip of the source turns the scaling over to Qt.
TEST(ImageReaderTest, ClipRectanglesStayQts) {
  const ShotCase &shot = kShots[4];
  Bytes file = DamagedShot(shot);
  {
    Opened opened(file, Source::kBuffer);
    opened.Reader().setScaledSize(QSize(32, 24));
    opened.Reader().setScaledClipRect(QRect(3, 4, 10, 9));
    QImage image = opened.Reader().read();
    Bytes scaled = ReferenceScaledRgb(file, 32, 24);
    QImage expected =
        QImage(scaled.data(), 32, 24, 32 * 3, QImage::Format_RGB888).copy(3, 4, 10, 9);
    EXPECT_TRUE(image == expected);
  }
  {
    Opened opened(file, Source::kBuffer);
    opened.Reader().setClipRect(QRect(8, 6, 40, 30));
    opened.Reader().setScaledSize(QSize(20, 15));
    QImage image = opened.Reader().read();
    QImage expected = ReferenceImage(file, shot)
                          .copy(8, 6, 40, 30)
                          .scaled(20, 15, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    EXPECT_TRUE(image == expected);
  }
}

TEST(ImageReaderTest, QtListsTheFormatAndItsType) {
  EXPECT_TRUE(QImageReader::supportedImageFormats().contains("bestshot"));
  EXPECT_TRUE(QImageReader::supportedMimeTypes().contains("image/x-best-shot"));
  EXPECT_EQ(QImageReader::imageFormatsForMimeType("image/x-best-shot"),
            QList<QByteArray>{"bestshot"});

  const char *path = std::getenv("IFQUILL_QT_PLUGIN");
  ASSERT_NE(path, nullptr);
  QPluginLoader loader(QString::fromLocal8Bit(path));
  QJsonObject metadata = loader.metaData().value("MetaData").toObject();
  EXPECT_EQ(metadata.value("Keys").toArray(), QJsonArray{"bestshot"});
  EXPECT_EQ(metadata.value("MimeTypes").toArray(), QJsonArray{"image/x-best-shot"});
}

// The plug-in Qt loaded is the staged one, not one installed elsewhere.
TEST(ImageReaderTest, QtLoadedTheStagedPlugin) {
  Opened opened(DamagedShot(kShots[0]), Source::kBuffer);
  ASSERT_FALSE(opened.Reader().read().isNull());
  std::vector<std::string> loaded;
  dl_iterate_phdr(
      [](dl_phdr_info *info, std::size_t, void *names) {
        std::string name = info->dlpi_name;
        if (name.find("libifquill_qt") != std::string::npos) {
          static_cast<std::vector<std::string> *>(names)->push_back(name);
        }
        return 0;
      },
      &loaded);
  ASSERT_EQ(loaded.size(), 1u);
  EXPECT_EQ(QFileInfo(loaded[0].c_str()).canonicalFilePath(),
            QFileInfo(std::getenv("IFQUILL_QT_PLUGIN")).canonicalFilePath());
  // Only Qt's entry points leave it: the core inside never meets a
  // libifquill of the host's.
  void *plugin = dlopen(loaded[0].c_str(), RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(plugin, nullptr);
  EXPECT_NE(dlsym(plugin, "qt_plugin_instance"), nullptr);
  for (const char *hidden : {"ifquill_decode", "ifquill_read_info", "ifquill_info_text"}) {
    EXPECT_EQ(dlsym(plugin, hidden), nullptr) << hidden;
  }
  dlclose(plugin);
}

// `file` with some of its bytes replaced: {offset, value}.
Bytes Patched(Bytes file, std::initializer_list<std::pair<std::size_t, std::uint8_t>> bytes) {
  for (const auto &[at, value] : bytes) file[at] = value;
  return file;
}

// A buffer whose shot is rewritten after a program asked its size: read()
// decodes at the size that size() answered, or refuses, and never writes
// past the image it made for that size.
struct RewrittenCase {
  const char *name;
  std::uint16_t width, height;
  std::size_t at;  // the header's byte that is rewritten
  std::uint8_t value;
  QSize scaled;  // invalid: the whole picture
};

const RewrittenCase kRewrittenCases[] = {
    {"HeightGrows", 8, 4, 15, 1, {}},        // 4 rows to 260
    {"WidthGrows", 8, 4, 13, 1, {}},         // 8 columns to 264
    {"HeightShrinks", 8, 260, 15, 0, {}},    // 260 rows to 4
    {"ScaledWidthShrinks", 264, 4, 13, 0, QSize(100, 4)},
};

class RewrittenTest : public testing::TestWithParam<RewrittenCase> {};

TEST_P(RewrittenTest, ReadRefusesAnotherSizeThanSizeAnswered) {
  const RewrittenCase &c = GetParam();
  QBuffer buffer;
  buffer.setData(
      AsQByteArray(BestShotFile(2, c.width, c.height, CountingPixels(c.width, c.height))));
  ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
  QImageReader reader(&buffer, "bestshot");
  if (c.scaled.isValid()) reader.setScaledSize(c.scaled);
  EXPECT_EQ(reader.size(), QSize(c.width, c.height));
  buffer.buffer()[static_cast<int>(c.at)] = static_cast<char>(c.value);
  LoggedReasons reasons;
  EXPECT_TRUE(reader.read().isNull());
  EXPECT_EQ(reader.error(), QImageReader::InvalidDataError);
  ASSERT_EQ(reasons.List().size(), 1) << reasons.Joined();
  EXPECT_TRUE(reasons.List()[0].contains("no longer gives the size")) << reasons.Joined();
}

INSTANTIATE_TEST_SUITE_P(Buffers, RewrittenTest, testing::ValuesIn(kRewrittenCases),
                         [](const auto &info) { return std::string(info.param.name); });

struct RefusalCase {
  const char *name;
  Bytes file;
  bool claimed;  // by content: taken, then refused; else left to other plug-ins
  const char *reason;
};

std::vector<RefusalCase> RefusalCases() {
  Bytes shot = DamagedShot(kShots[4]);
  Bytes binary = NotAShot();
  std::string text = "Saved games of another program use .dat too, and some are longer than a "
                     "best shot's header of a hundred and four bytes.\n";
  return {
      {"Empty", {}, false, "too short"},
      {"CutHeader", Bytes(shot.begin(), shot.begin() + 103), false, "too short"},
      {"WrongMagic", Patched(shot, {{3, 'Z'}}), false, "does not begin with BSTS"},
      {"UnknownKind", Patched(shot, {{4, 3}}), false, "unknown kind"},
      {"WrongKindByte", Patched(shot, {{5, 4}}), false, "unknown kind"},
      {"HeightZero", Patched(shot, {{14, 0}, {15, 0}}), false, "height is 0"},
      {"OtherBinaryDat", binary, false, "does not begin with BSTS"},
      {"TextDat", Bytes(text.begin(), text.end()), false, "does not begin with BSTS"},
      {"WidthZero", BestShotFile(1, 0, 9, {}), true, "0 pixels wide"},
      {"TooLarge", BestShotFile(2, 65535, 65535, {}), true, "too large"},
  };
}

class RefusalTest : public testing::TestWithParam<RefusalCase> {};

TEST_P(RefusalTest, NullImageAndAReason) {
  // By content, as a file browser opens whatever it finds.
  {
    Opened opened(GetParam().file, Source::kDatFile);
    QImageReader &reader = opened.Reader();
    EXPECT_EQ(reader.canRead(), GetParam().claimed);
    EXPECT_EQ(reader.format() == "bestshot", GetParam().claimed);
    if (GetParam().claimed) {
      EXPECT_TRUE(reader.read().isNull());
      EXPECT_EQ(reader.error(), QImageReader::InvalidDataError);
    }
  }
  // Handed over by the format's name, as a program that trusts the MIME type
  // hands it: the reason is logged once, whether the program only reads, or
  // asks as Gwenview does (the size, then canRead(), and read() only if that
  // says yes).
  for (Source source : {Source::kDatFile, Source::kBuffer, Source::kPipe}) {
    for (bool as_gwenview : {false, true}) {
      std::string how = std::string(SourceName(source)) + (as_gwenview ? ", as Gwenview" : "");
      LoggedReasons reasons;
      Opened opened(GetParam().file, source, "bestshot");
      QImageReader &reader = opened.Reader();
      QImage image;
      if (as_gwenview) {
        reader.size();
        bool can_read = reader.canRead();
        EXPECT_EQ(can_read, GetParam().claimed) << how;
        if (can_read) image = reader.read();
      } else {
        image = reader.read();
        EXPECT_EQ(reader.error(), QImageReader::InvalidDataError) << how;
        EXPECT_FALSE(reader.errorString().isEmpty());
      }
      EXPECT_TRUE(image.isNull()) << how;
      ASSERT_EQ(reasons.List().size(), 1) << how << ": " << reasons.Joined();
      EXPECT_TRUE(reasons.List()[0].contains(GetParam().reason)) << how << ": " << reasons.Joined();
    }
  }
  // Handed over by a file name of the format's suffix: Qt asks a new handler
  // on each call and, refused, tries the other plug-ins; every refusal says why.
  LoggedReasons reasons;
  Opened opened(GetParam().file, Source::kBestShotName);
  EXPECT_TRUE(opened.Reader().read().isNull());
  ASSERT_FALSE(reasons.List().isEmpty());
  for (const QString &reason : reasons.List()) {
    EXPECT_TRUE(reason.contains(GetParam().reason)) << reasons.Joined();
  }
}

INSTANTIATE_TEST_SUITE_P(Files, RefusalTest, testing::ValuesIn(RefusalCases()),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
