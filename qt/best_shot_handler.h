#pragma once

// Best shots for every Qt program, through Qt's image plug-ins: the plug-in
// that QImageReader finds by a file's content, and the handler that maps
// libifquill's calls onto QImageIOHandler. The same source builds for Qt 5
// and for Qt 6.
#include <ifquill.h>

#include <QImageIOHandler>
#include <QImageIOPlugin>
#include <QSize>

class BestShotHandler : public QImageIOHandler {
 public:
  // Whether the device's next bytes pass the header check. It only peeks:
  // the device is where it was.
  static bool CanRead(QIODevice *device);

  // Whether the device held a shot when it was handed over. Programs that
  // trust the MIME type (Gwenview) ask this before read() and give up on
  // false, so a refusal logs its reason here too.
  bool canRead() const override;
  // The shot's pixels in Format_RGB888, its texts set; false, with a
  // warning that says why, for anything the library refuses.
  bool read(QImage *image) override;
  // Size and texts come from the header alone, before read().
  QVariant option(ImageOption option) const override;
  // ScaledSize: a size within the picture is decoded at that size; any
  // other is the whole picture scaled as QImageReader scales it.
  void setOption(ImageOption option, const QVariant &value) override;
  bool supportsOption(ImageOption option) const override;

 private:
  // The header at the device's position, peeked once; null when refused,
  // with the reason logged once, whichever call asked first.
  const ifquill_info *Header() const;

  mutable bool header_tried_ = false;
  mutable int header_status_ = IFQUILL_OK;
  mutable ifquill_info header_{};
  QSize scaled_size_;  // invalid: the picture's own size
};

class BestShotPlugin : public QImageIOPlugin {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID QImageIOHandlerFactoryInterface_iid FILE "bestshot.json")

 public:
  Capabilities capabilities(QIODevice *device, const QByteArray &format) const override;
  QImageIOHandler *create(QIODevice *device, const QByteArray &format) const override;
};
