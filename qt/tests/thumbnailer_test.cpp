// Dolphin's thumbnails of pictures come from kio-extras' image thumbnailer,
// which the thumbnail worker loads for every image/* type and which reads
// through QImageReader, asking the Size option first. Here it is loaded as
// the worker loads it and asked for a thumbnail of a staged-install shot.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include <QColor>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QPluginLoader>
#include <QTemporaryDir>

#include <KIO/ThumbCreator>

#include "tests/desktop/colour_bars.h"
#include "tools/best_shot_writer.h"

namespace {

TEST(ThumbnailerTest, ImageThumbnailerShowsTheShot) {
  const char *module = IFQUILL_IMAGE_THUMBNAILER;
  void *handle = dlopen(module, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) GTEST_SKIP() << "no image thumbnailer: " << dlerror();
  auto new_creator = reinterpret_cast<newCreator>(dlsym(handle, "new_creator"));
  ASSERT_NE(new_creator, nullptr) << "the thumbnailer has no new_creator";
  // The worker offers it the types its metadata names: image/x-best-shot too.
  QJsonObject metadata = QPluginLoader(module).metaData().value("MetaData").toObject();
  EXPECT_TRUE(metadata.value("KPlugin").toObject().value("MimeTypes").toArray().contains("image/*"));
  std::unique_ptr<ThumbCreator> creator(new_creator());
  ASSERT_NE(creator, nullptr);

  BestShotFields fields;
  fields.kind = 2;
  fields.width = kBarsWidth;
  fields.height = kBarsHeight;
  auto bytes = MakeBestShotFile(fields, ColourBars(), 104);
  QTemporaryDir folder;
  QString path = folder.path() + "/bars.dat";
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(reinterpret_cast<const char *>(bytes.data()), static_cast<qint64>(bytes.size()));
  file.close();

  QImage thumbnail;
  ASSERT_TRUE(creator->create(path, 128, 128, thumbnail));
  ASSERT_FALSE(thumbnail.isNull());
  EXPECT_LE(thumbnail.width(), kBarsWidth);
  EXPECT_EQ(thumbnail.width() * kBarsHeight, thumbnail.height() * kBarsWidth) << "its shape kept";
  // The middle of the red, green, blue and white bars.
  const std::pair<int, QColor> bars[] = {
      {4, Qt::red}, {10, Qt::green}, {13, Qt::blue}, {15, Qt::white}};
  for (const auto &[sixteenth, colour] : bars) {
    QColor got = thumbnail.pixelColor(thumbnail.width() * sixteenth / 16, thumbnail.height() / 2);
    EXPECT_EQ(got.rgb(), colour.rgb()) << "bar at " << sixteenth << "/16: " << got.name().toStdString();
  }
}

}  // namespace
