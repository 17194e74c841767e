#include "Standing.h"

#include "AtomicFile.h"
#include "base/SysUtils.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

TStanding StandingAt(const QString& name) {
  const QByteArray path = QFile::encodeName(name);
  const QByteArray end = WriteTarget(path);
  if (end.isEmpty())
    return {TStanding::skRefused, SystemErrorText(errno), {}};
  const QString where = QFile::decodeName(end);
  struct stat info {};
  if (::stat(path.constData(), &info) != 0) {
    if (errno != ENOENT)
      return {TStanding::skRefused, SystemErrorText(errno), {}};
    return {end == path ? TStanding::skNothing : TStanding::skDanglingLink, {}, where};
  }
  if (S_ISDIR(info.st_mode))
    return {TStanding::skNotRegular, SystemErrorText(EISDIR), where};
  if (S_ISSOCK(info.st_mode))
    return {TStanding::skNotRegular, SystemErrorText(ENXIO), where};  // what an open of a socket answers
  if (S_ISFIFO(info.st_mode))
    return {TStanding::skNotRegular, QStringLiteral("a FIFO, not a regular file"), where};
  if (!S_ISREG(info.st_mode))
    return {TStanding::skNotRegular, QStringLiteral("a device, not a regular file"), where};
  // Without waiting, should a FIFO have taken the file's place meanwhile.
  const int file = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (file < 0)
    return {TStanding::skUnopenable, SystemErrorText(errno), where};
  ::close(file);
  // The rights of the effective user, as the writes of this process meet them. A read-only file system refuses
  // every file of the folder alike, and is told as such where the data folder is taken.
  if (::faccessat(AT_FDCWD, path.constData(), W_OK, AT_EACCESS) != 0 && (errno == EACCES || errno == EPERM))
    return {TStanding::skUnwritable, SystemErrorText(errno), where};
  return {TStanding::skFile, {}, where};
}
