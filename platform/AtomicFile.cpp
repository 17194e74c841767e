#include "AtomicFile.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QRandomGenerator>
#include <algorithm>
#include <cerrno>
#include <functional>

#include "base/SysUtils.h"

namespace {

// The mark of a temporary that this program writes: `<target>.~quillon-save-`
// and six letters or digits. No user gives a file such a name, so a name with
// the mark left beside a file is a temporary of a write cut short.
const QString TemporaryMark = QStringLiteral(".~quillon-save-");
constexpr int TemporaryTail = 6;

QByteArray TemporaryName(const QByteArray& target) {
  static constexpr char Letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  QByteArray name = target + TemporaryMark.toLatin1();
  for (int i = 0; i < TemporaryTail; ++i)
    name += Letters[QRandomGenerator::system()->bounded(int(sizeof Letters) - 1)];
  return name;
}

}  // namespace

TTemporaryFile::TTemporaryFile(const QByteArray& target, TTemporaryForm form) : fTarget(target) {
  struct stat existing {};
  // The new file keeps the rights of the one it replaces.
  const mode_t mode = ::stat(target.constData(), &existing) == 0 ? existing.st_mode & 07777 : 0666;
  if (form == TTemporaryForm::tfNameless || form == TTemporaryForm::tfAsTheFileSystemAllows) {
    fFile = ::open(QFile::encodeName(QFileInfo(QFile::decodeName(target)).absolutePath()).constData(),
                   O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    if (fFile >= 0 || form == TTemporaryForm::tfNameless) {
      if (fFile >= 0 && existing.st_mode != 0)
        ::fchmod(fFile, mode);  // O_TMPFILE applies the umask; the replaced file's rights are kept whole
      return;
    }
  }
  for (int n = 0; n < 100 && fFile < 0; ++n) {
    fName = TemporaryName(target);
    fFile = ::open(fName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fFile < 0 && errno != EEXIST)
      break;
  }
  if (fFile < 0)
    fName.clear();
  else if (existing.st_mode != 0)
    ::fchmod(fFile, mode);
}

TTemporaryFile::~TTemporaryFile() {
  if (fFile >= 0)
    ::close(fFile);
  if (!fName.isEmpty())
    ::unlink(fName.constData());
}

bool TTemporaryFile::Place() {
  if (::fsync(fFile) != 0)
    return false;
  if (fName.isEmpty()) {
    const QByteArray handle = "/proc/self/fd/" + QByteArray::number(fFile);
    for (int n = 0; n < 100 && fName.isEmpty(); ++n) {
      const QByteArray name = TemporaryName(fTarget);
      if (::linkat(AT_FDCWD, handle.constData(), AT_FDCWD, name.constData(), AT_SYMLINK_FOLLOW) == 0)
        fName = name;
      else if (errno != EEXIST)
        return false;
    }
    if (fName.isEmpty())
      return false;
  }
  const int file = fFile;
  fFile = -1;
  if (::close(file) != 0 || ::rename(fName.constData(), fTarget.constData()) != 0)
    return false;
  fName.clear();
  return true;
}

bool WriteAll(int file, const QByteArray& data) {
  const char* at = data.constData();
  qsizetype left = data.size();
  while (left > 0) {
    const ssize_t written = ::write(file, at, size_t(std::min<qsizetype>(left, qsizetype(1) << 30)));
    if (written < 0 && errno == EINTR)
      continue;
    if (written <= 0) {
      if (written == 0)
        errno = ENOSPC;
      return false;
    }
    at += written;
    left -= written;
  }
  return true;
}

bool WriteFileAtomic(const QString& fileName, const QByteArray& data, QString& error) {
  return WriteFileAtomicAs(TTemporaryForm::tfAsTheFileSystemAllows, fileName, data, error);
}

namespace {

// The bytes handed to a temporary file as they come; the first failing write's errno is kept.
class TFileDevice : public QIODevice {
public:
  explicit TFileDevice(int file) : fFile(file) { open(QIODevice::WriteOnly | QIODevice::Unbuffered); }
  int Error() const { return fError; }
  qint64 Written() const { return fWritten; }

protected:
  qint64 readData(char*, qint64) override { return -1; }
  qint64 writeData(const char* data, qint64 size) override {
    if (fError != 0 || !WriteAll(fFile, QByteArray::fromRawData(data, static_cast<qsizetype>(size)))) {
      fError = fError != 0 ? fError : errno;
      return -1;
    }
    fWritten += size;
    return size;
  }

private:
  int fFile;
  int fError = 0;
  qint64 fWritten = 0;
};

// A whole file through a temporary of the form: write puts the bytes into the temporary's handle and returns
// their count, or -1 with errno set, or with errno 0 and its own reason in reason.
bool WriteThroughTemporary(TTemporaryForm form, const QString& fileName,
                           const std::function<qint64(int, QString&)>& write, QString& error) {
  TTemporaryFile file(QFile::encodeName(fileName), form);
  qint64 size = -1;
  QString reason;
  errno = 0;
  if (file.Handle() < 0 || (size = write(file.Handle(), reason)) < 0 || !file.Place()) {
    error = errno == 0 && !reason.isEmpty() ? reason : SystemErrorText(errno);
    return false;
  }
  if (QFileInfo(fileName).size() != size) {
    QFile::remove(fileName);  // the file just written, short: never leave it as
                              // if it were complete
    error = QStringLiteral("the file on disk is shorter than what was written");
    return false;
  }
  return true;
}

}  // namespace

bool WriteFileAtomicAs(TTemporaryForm form, const QString& fileName, const QByteArray& data, QString& error) {
  return WriteThroughTemporary(
      form, fileName, [&](int file, QString&) { return WriteAll(file, data) ? qint64(data.size()) : -1; }, error);
}

bool WriteFileAtomicMade(const QString& fileName, const std::function<bool(QIODevice& out)>& make, QString& error) {
  return WriteThroughTemporary(
      TTemporaryForm::tfAsTheFileSystemAllows, fileName,
      [&](int file, QString& reason) -> qint64 {
        TFileDevice out(file);
        if (make(out))
          return out.Written();
        errno = out.Error();
        reason = QStringLiteral("the content could not be made");
        return -1;
      },
      error);
}

bool CopyFileAtomic(const QString& from, const QString& to, QString& error) {
  QFile in(from);
  if (!in.open(QIODevice::ReadOnly)) {
    error = in.errorString();
    return false;
  }
  bool unread = false;
  const bool copied = WriteFileAtomicMade(
      to,
      [&](QIODevice& out) {
        QByteArray piece(1 << 20, Qt::Uninitialized);
        for (;;) {
          const qint64 read = in.read(piece.data(), piece.size());
          unread = read < 0;
          if (read <= 0)
            return read == 0;
          if (out.write(piece.constData(), read) != read)
            return false;
        }
      },
      error);
  if (unread)
    error = in.errorString();
  return copied;
}

bool CloneFileAtomic(const QString& from, const QString& to, QString& error) {
  const int source = ::open(QFile::encodeName(from).constData(), O_RDONLY | O_CLOEXEC);
  if (source < 0) {
    error = SystemErrorText(errno);
    return false;
  }
  TTemporaryFile copy(QFile::encodeName(to), TTemporaryForm::tfAsTheFileSystemAllows);
  const bool done = copy.Handle() >= 0 && ::ioctl(copy.Handle(), FICLONE, source) == 0 && copy.Place();
  if (!done)
    error = SystemErrorText(errno);
  ::close(source);
  return done;
}

bool IsTemporaryOf(const QString& name, const QString& target) {
  if (name.size() != target.size() + TemporaryMark.size() + TemporaryTail || !name.startsWith(target) ||
      QStringView(name).mid(target.size(), TemporaryMark.size()) != TemporaryMark)
    return false;
  for (const QChar c : QStringView(name).right(TemporaryTail))
    if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')))
      return false;
  return true;
}

void SyncFolder(const QString& folder) {
  const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
  if (fd < 0)
    return;
  ::fsync(fd);
  ::close(fd);
}
