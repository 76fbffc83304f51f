#include "qt/best_shot_handler.h"

#include <cstdint>
#include <limits>
#include <new>
#include <utility>
#include <vector>

#include <QIODevice>
#include <QImage>
#include <QLoggingCategory>
#include <QString>
#include <QStringList>
#include <QVariant>

// Qt's handlers have no error string of their own: QImageReader says
// "Unable to read image data" for every refusal, so the reason goes here.
Q_LOGGING_CATEGORY(lcBestShot, "ifquill.bestshot")

namespace {

const char kFormat[] = "bestshot";

// The largest file the library reads: 32 bits of length, as in the plug-in.
constexpr std::uint64_t kLargestFile = std::numeric_limits<std::uint32_t>::max();

using TextFunction = std::size_t (*)(const ifquill_info *, char *, std::size_t);

QString LibraryText(TextFunction text, const ifquill_info &info) {
  char value[IFQUILL_TEXT_MAX + 1];
  text(&info, value, sizeof value);
  return QString::fromUtf8(value);
}

// The shot's texts, in the order a viewer lists them.
std::vector<std::pair<QString, QString>> Texts(const ifquill_info &info) {
  std::vector<std::pair<QString, QString>> texts = {
      {QStringLiteral("Score"), QString::number(info.score)},
      {QStringLiteral("Slow"), LibraryText(ifquill_slow_text, info)},
  };
  if (info.kind == IFQUILL_LONG_HEADER) {
    texts.emplace_back(QStringLiteral("SpellName"), LibraryText(ifquill_spell_name_utf8, info));
  }
  texts.emplace_back(QStringLiteral("Comment"), LibraryText(ifquill_info_text, info));
  return texts;
}

// The device from its position to its end: a file or a buffer in one read,
// a sequential device until it gives no more.
int ReadRest(QIODevice *device, std::vector<std::uint8_t> *bytes) {
  try {
    std::uint64_t total = 0;
    if (!device->isSequential()) {
      qint64 left = device->size() - device->pos();
      if (left < 0) left = 0;
      if (static_cast<std::uint64_t>(left) > kLargestFile) return IFQUILL_ERR_TOO_LARGE;
      bytes->resize(static_cast<std::size_t>(left));
      while (total < bytes->size()) {
        qint64 got = device->read(reinterpret_cast<char *>(bytes->data() + total),
                                  static_cast<qint64>(bytes->size() - total));
        if (got <= 0) break;
        total += static_cast<std::uint64_t>(got);
      }
    } else {
      constexpr std::size_t kPiece = 1 << 16;
      for (;;) {
        bytes->resize(total + kPiece);
        qint64 got = device->read(reinterpret_cast<char *>(bytes->data() + total), kPiece);
        if (got <= 0) break;
        total += static_cast<std::uint64_t>(got);
        if (total > kLargestFile) return IFQUILL_ERR_TOO_LARGE;
      }
    }
    bytes->resize(static_cast<std::size_t>(total));
    return IFQUILL_OK;
  } catch (const std::bad_alloc &) {
    return IFQUILL_ERR_NO_MEMORY;
  }
}

bool Refuse(int status) {
  qCWarning(lcBestShot, "Best shot refused: %s", ifquill_status_string(status));
  return false;
}

// Qt 6 holds every handler to QImageReader's allocation limit.
bool AllocateImage(QSize size, QImage *image) {
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
  return QImageIOHandler::allocateImage(size, QImage::Format_RGB888, image);
#else
  *image = QImage(size, QImage::Format_RGB888);
  return !image->isNull();
#endif
}

}  // namespace

bool BestShotHandler::CanRead(QIODevice *device) {
  if (device == nullptr) return false;
  QByteArray start = device->peek(IFQUILL_MINIMUM_SIZE);
  ifquill_info info;
  return ifquill_read_info(start.constData(), static_cast<std::size_t>(start.size()), &info) ==
         IFQUILL_OK;
}

bool BestShotHandler::canRead() const {
  if (Header() == nullptr) return false;
  setFormat(kFormat);
  return true;
}

const ifquill_info *BestShotHandler::Header() const {
  if (!header_tried_) {
    header_tried_ = true;
    if (device() == nullptr) {
      header_status_ = IFQUILL_ERR_ARGUMENT;
    } else {
      QByteArray start = device()->peek(IFQUILL_MINIMUM_SIZE);
      header_status_ = ifquill_read_info(start.constData(),
                                         static_cast<std::size_t>(start.size()), &header_);
    }
    if (header_status_ != IFQUILL_OK) Refuse(header_status_);
  }
  return header_status_ == IFQUILL_OK ? &header_ : nullptr;
}

bool BestShotHandler::read(QImage *image) {
  const ifquill_info *info = Header();
  if (info == nullptr) return false;
  // Refused by the header alone (0 wide, too large) before any reading.
  std::size_t size;
  int status = ifquill_decoded_size(info, IFQUILL_RGB, 0, &size);
  if (status != IFQUILL_OK) return Refuse(status);

  std::vector<std::uint8_t> bytes;
  status = ReadRest(device(), &bytes);
  if (status != IFQUILL_OK) return Refuse(status);
  // The device may have changed since size() answered from its header: what
  // is read is decoded only at the size that was answered.
  ifquill_info read;
  status = ifquill_read_info(bytes.data(), bytes.size(), &read);
  if (status != IFQUILL_OK) return Refuse(status);
  if (read.width != info->width || read.height != info->height) {
    return Refuse(IFQUILL_ERR_SIZE_CHANGED);
  }
  QSize whole(static_cast<int>(info->width), static_cast<int>(info->height));
  bool rescale = scaled_size_.isValid() && scaled_size_ != whole;
  bool within = rescale && scaled_size_.width() >= 1 && scaled_size_.height() >= 1 &&
                scaled_size_.width() <= whole.width() && scaled_size_.height() <= whole.height();
  QImage decoded;
  if (!AllocateImage(within ? scaled_size_ : whole, &decoded)) {
    return Refuse(IFQUILL_ERR_TOO_LARGE);
  }
  auto stride = static_cast<std::size_t>(decoded.bytesPerLine());
  status = within ? ifquill_decode_scaled(bytes.data(), bytes.size(), IFQUILL_RGB,
                                          static_cast<std::uint32_t>(scaled_size_.width()),
                                          static_cast<std::uint32_t>(scaled_size_.height()),
                                          decoded.bits(), stride, nullptr)
                  : ifquill_decode_sized(bytes.data(), bytes.size(), IFQUILL_RGB, info->width,
                                         info->height, decoded.bits(), stride, nullptr);
  if (status != IFQUILL_OK) return Refuse(status);
  // Exactly what QImageReader makes for a handler without the option, as
  // Qt's own handlers do beyond what they decode scaled.
  if (rescale && !within) {
    decoded = decoded.scaled(scaled_size_, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  }
  for (const auto &[key, value] : Texts(read)) decoded.setText(key, value);
  *image = std::move(decoded);
  return true;
}

QVariant BestShotHandler::option(ImageOption option) const {
  const ifquill_info *info = Header();
  if (info == nullptr) return {};
  switch (option) {
    case Size:
      return QSize(static_cast<int>(info->width), static_cast<int>(info->height));
    case ImageFormat:
      return QImage::Format_RGB888;
    case Description: {
      // QImageReader::text() splits this back into keys and values.
      QStringList pairs;
      for (const auto &[key, value] : Texts(*info)) pairs << key + QStringLiteral(": ") + value;
      return pairs.join(QStringLiteral("\n\n"));
    }
    default:
      return {};
  }
}

void BestShotHandler::setOption(ImageOption option, const QVariant &value) {
  if (option == ScaledSize) scaled_size_ = value.toSize();
}

bool BestShotHandler::supportsOption(ImageOption option) const {
  return option == Size || option == ImageFormat || option == Description || option == ScaledSize;
}

QImageIOPlugin::Capabilities BestShotPlugin::capabilities(QIODevice *device,
                                                          const QByteArray &format) const {
  // Asked by name, as by a program that knows the MIME type: ours.
  if (format == kFormat) return CanRead;
  // By content only: the game's .dat is a name too common to claim.
  if (!format.isEmpty() || device == nullptr || !device->isReadable()) return {};
  return BestShotHandler::CanRead(device) ? CanRead : Capabilities();
}

QImageIOHandler *BestShotPlugin::create(QIODevice *device, const QByteArray &) const {
  auto *handler = new BestShotHandler;
  handler->setDevice(device);
  handler->setFormat(kFormat);
  return handler;
}
