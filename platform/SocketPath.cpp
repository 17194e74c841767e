#include "SocketPath.h"

#include "base/SysUtils.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <fcntl.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// The longest path that Qt's local server and socket take into an address (sockaddr_un's path, less the ending
// and a leading null byte that Qt counts for every path).
constexpr qsizetype LongestAddress = qsizetype(sizeof(sockaddr_un::sun_path)) - 2;

bool Fits(const QString& path) {
  return QFile::encodeName(path).size() <= LongestAddress;
}

}  // namespace

TSocketPath::TSocketPath(const QString& path) : fPath(path), fAddress(path) {
  if (Fits(path))
    return;
  const QFileInfo info(path);
  fFolder = ::open(QFile::encodeName(info.absolutePath()).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fFolder < 0) {
    fUnfit = QStringLiteral("the path is too long for a socket, and its folder cannot be opened: %1")
                 .arg(SystemErrorText(errno));
    return;
  }
  const QString through = QStringLiteral("/proc/self/fd/%1/%2").arg(fFolder).arg(info.fileName());
  if (!Fits(through) || !QFileInfo(QStringLiteral("/proc/self/fd/%1").arg(fFolder)).isDir()) {
    fUnfit = QStringLiteral("the path is too long for a socket");
    return;
  }
  fAddress = through;
}

TSocketPath::~TSocketPath() {
  if (fFolder >= 0)
    ::close(fFolder);
}
