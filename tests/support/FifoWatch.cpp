#include "FifoWatch.h"

#include <QFile>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

TFifoWatch::TFifoWatch() : fPath(fDir.path() + QStringLiteral("/image.png")) {
  fMade = fDir.isValid() && ::mkfifo(QFile::encodeName(fPath).constData(), 0600) == 0;
  if (fMade)
    fWatcher = std::thread([this] { Watch(); });
}

TFifoWatch::~TFifoWatch() {
  fStop = true;
  if (fWatcher.joinable())
    fWatcher.join();
}

void TFifoWatch::Watch() {
  const QByteArray path = QFile::encodeName(fPath);
  while (!fStop) {
    // Without a reader, a write-only open of a FIFO fails at once (ENXIO) rather than waiting.
    const int fd = ::open(path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
      ++fOpened;
      ::close(fd);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}
