#include "Standing.h"

#include "AtomicFile.h"
#include "base/SysUtils.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <linux/fs.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The system's reason why the open file may not be written, in NotWritableReason's words.
QString WhyNotWritable(int file, int error) {
  int flags = 0;
  if (error == EPERM && ::ioctl(file, FS_IOC_GETFLAGS, &flags) != 0)
    flags = 0;
  return NotWritableReason(error, flags);
}

// Permission bits as "ls -l" shows them, with the set-ID and sticky bits in the places of the rights to run:
// "rw-r-----", "rwxrwxrwt", "rwsr-xr-x", "rw-r-S---".
QString RightsText(mode_t mode) {
  const mode_t special[] = {S_ISUID, S_ISGID, S_ISVTX};
  const char16_t marks[] = {u's', u's', u't'};
  QString text;
  for (int part = 0; part < 3; ++part) {
    const int shift = 6 - 3 * part;
    text += mode & (4 << shift) ? u'r' : u'-';
    text += mode & (2 << shift) ? u'w' : u'-';
    const bool runs = mode & (1 << shift);
    if (mode & special[part])
      text += runs ? QChar(marks[part]) : QChar(marks[part]).toUpper();
    else
      text += runs ? u'x' : u'-';
  }
  return text;
}

}  // namespace

QString FileKindText(mode_t mode) {
  if (S_ISDIR(mode))
    return QStringLiteral("folder");
  if (S_ISFIFO(mode))
    return QStringLiteral("FIFO");
  if (S_ISSOCK(mode))
    return QStringLiteral("socket");
  if (S_ISCHR(mode) || S_ISBLK(mode))
    return QStringLiteral("device");
  return QStringLiteral("file");
}

QString NotWritableReason(int error, int flags) {
  const QString reason = SystemErrorText(error);
  return error == EPERM && (flags & FS_IMMUTABLE_FL) ? reason + QStringLiteral(": it is marked immutable") : reason;
}

QString OwnerText(const QString& file) {
  struct stat info {};
  if (::stat(QFile::encodeName(file).constData(), &info) != 0)
    return SystemErrorText(errno);
  const QString rights = RightsText(info.st_mode);
  if (info.st_uid == ::geteuid())
    return QStringLiteral("it is yours, with the rights %1").arg(rights);
  const passwd* owner = ::getpwuid(info.st_uid);
  const QString name = owner ? QString::fromLocal8Bit(owner->pw_name) : QString::number(info.st_uid);
  return QStringLiteral("it belongs to the user \"%1\", with the rights %2").arg(name, rights);
}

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
  // The rights of the effective user, as the writes of this process meet them. A read-only file system refuses
  // every file of the folder alike, and is told as such where the data folder is taken.
  TStanding standing{TStanding::skFile, {}, where};
  if (::faccessat(AT_FDCWD, path.constData(), W_OK, AT_EACCESS) != 0 && (errno == EACCES || errno == EPERM))
    standing = {TStanding::skUnwritable, WhyNotWritable(file, errno), where};
  ::close(file);
  return standing;
}
