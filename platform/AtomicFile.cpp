#include "AtomicFile.h"

#include "base/SysUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QRandomGenerator>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The mark of a temporary that this program writes: `<target>.~quillon-save-` and six letters or digits. No user
// gives a file such a name, so a name with the mark left beside a file is a temporary of a write cut short.
const QString TemporaryMark = QStringLiteral(".~quillon-save-");
constexpr int TemporaryTail = 6;

// The links that the system follows in a name before it fails with ELOOP.
constexpr int MaxLinks = 40;

QByteArray TemporaryName(const QByteArray& target) {
  static constexpr char Letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  QByteArray name = target + TemporaryMark.toLatin1();
  for (int i = 0; i < TemporaryTail; ++i)
    name += Letters[QRandomGenerator::system()->bounded(int(sizeof Letters) - 1)];
  return name;
}

// The rights that TRightsOf gives the files this thread writes.
thread_local TFileRights CopiedRights;

// Gives the open file the rights: its group first where the user may give it (else the group's rights go, as
// the file's group is another), then the permission bits.
void GiveRights(int file, TFileRights rights) {
  struct stat own {};
  if (::fstat(file, &own) == 0 && own.st_gid != rights.group && ::fchown(file, uid_t(-1), rights.group) != 0)
    rights.mode &= ~mode_t(070);
  ::fchmod(file, rights.mode);
}

}  // namespace

TFileRights TFileRights::Of(const QByteArray& file) {
  struct stat info {};
  if (::stat(file.constData(), &info) != 0 || !S_ISREG(info.st_mode))
    return {};
  return {true, mode_t((info.st_mode & 07777) | S_IRUSR | S_IWUSR), info.st_gid};
}

TFileRights TFileRights::Within(const TFileRights& bound) const {
  if (!known || !bound.known)
    return *this;
  return {true, mode_t(mode & bound.mode), bound.group};
}

TRightsOf::TRightsOf(const QString& model) : TRightsOf(TFileRights::Of(QFile::encodeName(model))) {}

TRightsOf::TRightsOf(const TFileRights& rights) : fOuter(CopiedRights) {
  CopiedRights = rights;
}

TRightsOf::TRightsOf(const QString& model, const QString& bound) : TRightsOf(model) {
  CopiedRights = CopiedRights.Within(TFileRights::Of(QFile::encodeName(bound)));
}

TRightsOf::~TRightsOf() {
  CopiedRights = fOuter;
}

void NarrowRights(const QByteArray& name, const TFileRights& bound) {
  // Opened without following a link, and without waiting for a writer where it is a FIFO.
  const int file = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (file < 0)
    return;
  struct stat info {};
  if (::fstat(file, &info) == 0 && S_ISREG(info.st_mode) && info.st_nlink == 1) {
    const TFileRights own{true, mode_t(info.st_mode & 07777), info.st_gid};
    const TFileRights narrowed = own.Within(bound);
    if (narrowed.mode != own.mode || narrowed.group != own.group)
      GiveRights(file, narrowed);
  }
  ::close(file);
}

QByteArray WriteTarget(const QByteArray& name) {
  // The system's answer for the whole name decides: it counts every link it meets on the way, those that lead to a
  // folder too, which a walk of the name's own links one by one never sees.
  struct stat info {};
  if (::stat(name.constData(), &info) != 0 && errno != ENOENT)
    return {};  // errno says why
  QByteArray at = name;
  for (int hops = 0;; ++hops) {
    if (::lstat(at.constData(), &info) != 0)
      return errno == ENOENT ? at : QByteArray();
    if (!S_ISLNK(info.st_mode))
      return at;
    if (hops == MaxLinks) {
      errno = ELOOP;
      return {};
    }
    QByteArray link(PATH_MAX, '\0');
    const ssize_t size = ::readlink(at.constData(), link.data(), size_t(link.size()));
    if (size < 0)
      return {};
    link.truncate(size);
    at = link.startsWith('/') ? link : at.left(at.lastIndexOf('/') + 1) + link;
  }
}

TTemporaryFile::TTemporaryFile(const QByteArray& target, TTemporaryForm form) : fTarget(WriteTarget(target)) {
  if (fTarget.isEmpty())
    return;  // errno says why
  // A copy takes the rights of what it copies; a new version of a file, the rights of the file it replaces.
  const TFileRights rights = CopiedRights.known ? CopiedRights : TFileRights::Of(fTarget);
  // Made with no more rights than it gets (the umask may take more), then given them whole.
  const mode_t mode = rights.known ? rights.mode : 0666;
  if (form == TTemporaryForm::tfNameless || form == TTemporaryForm::tfAsTheFileSystemAllows) {
    fFile = ::open(QFile::encodeName(QFileInfo(QFile::decodeName(fTarget)).absolutePath()).constData(),
                   O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    if (fFile >= 0 || form == TTemporaryForm::tfNameless) {
      if (fFile >= 0 && rights.known)
        GiveRights(fFile, rights);
      return;
    }
  }
  for (int n = 0; n < 100 && fFile < 0; ++n) {
    fName = TemporaryName(fTarget);
    fFile = ::open(fName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fFile < 0 && errno != EEXIST)
      break;
  }
  if (fFile < 0)
    fName.clear();
  else if (rights.known)
    GiveRights(fFile, rights);
}

TTemporaryFile::~TTemporaryFile() {
  if (fFile >= 0)
    ::close(fFile);
  if (!fName.isEmpty())
    ::unlink(fName.constData());
}

bool TTemporaryFile::Place(qint64 size) {
  if (::fsync(fFile) != 0)
    return false;
  struct stat written {};
  if (::fstat(fFile, &written) != 0)
    return false;
  if (size >= 0 && written.st_size != size) {
    fWrongSize = true;
    errno = EIO;
    return false;
  }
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
// their count, or -1 with errno set, or with errno 0 and its own reason in reason. The temporary replaces the
// file only when it holds that count.
bool WriteThroughTemporary(TTemporaryForm form, const QString& fileName,
                           const std::function<qint64(int, QString&)>& write, QString& error) {
  errno = 0;
  TTemporaryFile file(QFile::encodeName(fileName), form);
  qint64 size = -1;
  QString reason;
  if (file.Handle() < 0 || (size = write(file.Handle(), reason)) < 0 || !file.Place(size)) {
    if (file.WrongSize())
      error = QStringLiteral("the file on disk does not hold what was written");
    else
      error = errno == 0 && !reason.isEmpty() ? reason : SystemErrorText(errno);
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
  const TRightsOf rights(from);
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
  const TRightsOf rights(from);
  struct stat info {};
  TTemporaryFile copy(QFile::encodeName(to), TTemporaryForm::tfAsTheFileSystemAllows);
  const bool done = copy.Handle() >= 0 && ::fstat(source, &info) == 0 &&
                    ::ioctl(copy.Handle(), FICLONE, source) == 0 && copy.Place(info.st_size);
  if (!done)
    error = SystemErrorText(errno);
  ::close(source);
  return done;
}

bool IsTemporaryOf(const QString& name, const QString& target) {
  return !target.isEmpty() && TargetOfTemporary(name) == target;
}

QString TargetOfTemporary(const QString& name) {
  const qsizetype at = name.size() - TemporaryTail - TemporaryMark.size();
  if (at <= 0 || QStringView(name).mid(at, TemporaryMark.size()) != TemporaryMark)
    return {};
  for (const QChar c : QStringView(name).right(TemporaryTail))
    if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')))
      return {};
  return name.left(at);
}

void IgnoreFileSizeSignal() {
  std::signal(SIGXFSZ, SIG_IGN);
}

void RemoveTemporariesOf(const QString& folder, const QStringList& targets) {
  const QDir dir(folder);
  for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden)) {
    const QString target = TargetOfTemporary(name);
    if (!target.isEmpty() && targets.contains(target))
      QFile::remove(dir.filePath(name));
  }
}

void SyncFolder(const QString& folder) {
  const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
  if (fd < 0)
    return;
  ::fsync(fd);
  ::close(fd);
}
