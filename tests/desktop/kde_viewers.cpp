// The applications that KDE (Dolphin's double-click and "Open With") offers
// for a MIME type, from its service cache, the preferred one first.
#include <KApplicationTrader>
#include <QCoreApplication>
#include <cstdio>

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: kde-viewers MIME-TYPE\n");
    return 2;
  }
  const QString type = QString::fromLocal8Bit(argv[1]);
  KService::Ptr preferred = KApplicationTrader::preferredService(type);
  std::printf("preferred: %s\n", preferred ? qPrintable(preferred->storageId()) : "");
  for (const KService::Ptr &service : KApplicationTrader::queryByMimeType(type))
    std::printf("%s\n", qPrintable(service->storageId()));
  return 0;
}
