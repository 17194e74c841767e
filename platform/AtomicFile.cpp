#include "AtomicFile.h"

#include "base/SysUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QRandomGenerator>
#include <QtEndian>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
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

// The extended attribute that holds a file's access ACL. Its form: a version (2) of 4 bytes, then for each entry its
// tag and rights of 2 bytes and its id of 4, all little-endian. Read and written as it stands: its form is the
// system's own and stable, and the entries are plain data for Within, with no library to link.
const char AclAttribute[] = "system.posix_acl_access";
constexpr quint32 AclVersion = 2;
constexpr qsizetype AclEntrySize = 8;

// Reads an extended attribute: given a buffer and its size (none: only the size is asked), the attribute's size,
// else -1 with errno set. getxattr of a name, fgetxattr of a handle.
using TAttributeRead = std::function<ssize_t(void* buffer, size_t size)>;

// The system's order of the entries: by tag, then by id.
bool AclOrder(const TAclEntry& a, const TAclEntry& b) {
  return a.tag != b.tag ? a.tag < b.tag : a.id < b.id;
}

// The ACL with the owner's, the mask's and others' entries of mode, as chmod sets them.
void TakeModeEntries(std::vector<TAclEntry>& acl, mode_t mode) {
  std::erase_if(acl, [](const TAclEntry& e) {
    return e.tag == TAclEntry::aeOwner || e.tag == TAclEntry::aeMask || e.tag == TAclEntry::aeOther;
  });
  acl.push_back({TAclEntry::aeOwner, quint16((mode >> 6) & 7)});
  acl.push_back({TAclEntry::aeMask, quint16((mode >> 3) & 7)});
  acl.push_back({TAclEntry::aeOther, quint16(mode & 7)});
  std::sort(acl.begin(), acl.end(), AclOrder);
}

// The access ACL that read reads into acl: empty where the file has none, where the file system keeps none, and
// where it names nobody beyond the mode's owner, group and others. False where it cannot be read, or is of another
// form.
bool ReadAcl(const TAttributeRead& read, std::vector<TAclEntry>& acl) {
  acl.clear();
  QByteArray bytes;
  ssize_t size = -1;
  for (int tries = 0; tries < 10 && size < 0; ++tries) {
    size = read(nullptr, 0);
    if (size < 0)
      return errno == ENODATA || errno == EOPNOTSUPP;
    bytes.resize(size);
    size = read(bytes.data(), size_t(bytes.size()));
    if (size < 0 && errno != ERANGE)  // ERANGE: it grew meanwhile
      return errno == ENODATA || errno == EOPNOTSUPP;
    // A read into no room gives the size that an empty value grew to meanwhile, which the buffer does not hold.
    if (size > bytes.size())
      size = -1;
  }
  if (size < 4 || (size - 4) % AclEntrySize != 0)
    return false;
  const char* const data = bytes.data();
  if (qFromLittleEndian<quint32>(data) != AclVersion)
    return false;
  for (qsizetype at = 4; at < size; at += AclEntrySize)
    acl.push_back({qFromLittleEndian<quint16>(data + at), qFromLittleEndian<quint16>(data + at + 2),
                   qFromLittleEndian<quint32>(data + at + 4)});
  if (std::none_of(acl.begin(), acl.end(),
                   [](const TAclEntry& e) { return e.tag == TAclEntry::aeUser || e.tag == TAclEntry::aeGroup; }))
    acl.clear();
  return true;
}

// The rights of a regular file of the mode and group whose access ACL read reads. False where the ACL cannot be
// read: the rights are then as narrow as any ACL could make them, without group and other rights.
bool RightsOfFile(mode_t mode, gid_t group, const TAttributeRead& read, TFileRights& rights) {
  rights = {true, mode, group, {}};
  if (!ReadAcl(read, rights.acl)) {
    rights.mode &= ~mode_t(077);
    return false;
  }
  if (!rights.acl.empty())
    TakeModeEntries(rights.acl, rights.mode);
  return true;
}

// Gives the open file the ACL; none takes away the one that a new file took from its folder's default ACL. False
// where the file keeps another.
bool GiveAcl(int file, const std::vector<TAclEntry>& acl) {
  if (acl.empty())
    return ::fremovexattr(file, AclAttribute) == 0 || errno == ENODATA || errno == EOPNOTSUPP;
  QByteArray bytes(4 + AclEntrySize * qsizetype(acl.size()), '\0');
  qToLittleEndian(AclVersion, bytes.data());
  char* at = bytes.data() + 4;
  for (const TAclEntry& e : acl) {
    qToLittleEndian(e.tag, at);
    qToLittleEndian(e.rights, at + 2);
    qToLittleEndian(e.id, at + 4);
    at += AclEntrySize;
  }
  return ::fsetxattr(file, AclAttribute, bytes.constData(), size_t(bytes.size()), 0) == 0;
}

// Gives the open file the rights: its group first where the user may give it (else the group's rights go, as
// the file's group is another; with an ACL the others' too, as without group rights the system reads no entry of
// it and whoever it names would get the others' rights), then the ACL, whose mask and owner's and others' entries
// are the mode's (where the file system keeps no ACL, no group or other rights: the ACL may refuse someone whom
// those give), then the permission bits (chmod sets the ACL's mask from them, so the two agree).
void GiveRights(int file, TFileRights rights) {
  struct stat own {};
  if (::fstat(file, &own) == 0 && own.st_gid != rights.group && ::fchown(file, uid_t(-1), rights.group) != 0)
    rights.mode &= rights.acl.empty() ? ~mode_t(070) : ~mode_t(077);
  if (!rights.acl.empty())
    TakeModeEntries(rights.acl, rights.mode);
  if (!GiveAcl(file, rights.acl))
    rights.mode &= ~mode_t(077);
  ::fchmod(file, rights.mode);
}

// The least rights that side gives whoever the entry whom names, a user or group entry, of whom side names no user
// either: side's entry of the same user or group (its owning group's where that is whom's) where it has one, else
// the least of its group entries' and others', which are all that someone of unknown groups might get.
quint16 LeastRights(const TFileRights& side, const TAclEntry& whom) {
  const quint16 group = quint16((side.mode >> 3) & 7), others = quint16(side.mode & 7);
  const bool owning = whom.tag == TAclEntry::aeGroup && whom.id == side.group;
  if (side.acl.empty())
    return owning ? group : quint16(group & others);
  quint16 least = others;
  for (const TAclEntry& e : side.acl) {
    if ((e.tag == whom.tag && e.id == whom.id) || (owning && e.tag == TAclEntry::aeOwningGroup))
      return e.rights;
    if (e.tag == TAclEntry::aeOwningGroup || e.tag == TAclEntry::aeGroup)
      least &= e.rights;
  }
  return least;
}

}  // namespace

TFileRights TFileRights::Of(const QByteArray& file) {
  struct stat info {};
  if (::stat(file.constData(), &info) != 0 || !S_ISREG(info.st_mode))
    return {};
  TFileRights rights;
  RightsOfFile(mode_t((info.st_mode & 07777) | S_IRUSR | S_IWUSR), info.st_gid,
               [&](void* buffer, size_t size) { return ::getxattr(file.constData(), AclAttribute, buffer, size); },
               rights);
  return rights;
}

TFileRights TFileRights::Within(const TFileRights& bound) const {
  if (!known || !bound.known)
    return *this;
  TFileRights within{true, mode_t(mode & bound.mode), bound.group, {}};
  // Whoever is of this file's group, where bound's is another, falls among the others: named where this or bound
  // gives them less (a group refused what others may do).
  const TAclEntry ownGroup{TAclEntry::aeGroup, 0, group};
  const quint16 others = quint16(within.mode & 7);
  const bool namesOwnGroup = group != bound.group && (LeastRights(*this, ownGroup) & ((mode >> 3) & 7) &
                                                      LeastRights(bound, ownGroup) & ((bound.mode >> 3) & 7) &
                                                      others) != others;
  if (acl.empty() && bound.acl.empty() && !namesOwnGroup)
    return within;
  // Every user and group that either side names is named, so that whoever either side gives less than the mode's
  // classes keeps that less; whoever an entry names then gets no more than the least that either side gives them.
  // The owner's, the mask's and others' entries follow the mode, which is within both.
  within.acl.push_back({TAclEntry::aeOwningGroup});
  if (namesOwnGroup)
    within.acl.push_back(ownGroup);
  for (const TFileRights* side : {this, &bound})
    for (const TAclEntry& e : side->acl)
      if (e.tag == TAclEntry::aeUser || e.tag == TAclEntry::aeGroup)
        within.acl.push_back(e);
  std::sort(within.acl.begin(), within.acl.end(), AclOrder);
  within.acl.erase(std::unique(within.acl.begin(), within.acl.end(),
                               [](const TAclEntry& a, const TAclEntry& b) { return a.tag == b.tag && a.id == b.id; }),
                   within.acl.end());
  for (TAclEntry& e : within.acl) {
    const TAclEntry whom = e.tag == TAclEntry::aeOwningGroup ? TAclEntry{TAclEntry::aeGroup, 0, bound.group} : e;
    e.rights = LeastRights(*this, whom) & LeastRights(bound, whom);
  }
  // Where the mode gives the group nothing, the system reads no entry of the ACL: whoever it names would get the
  // others' rights, which then go too.
  if ((within.mode & 070) == 0)
    within.mode &= ~mode_t(07);
  TakeModeEntries(within.acl, within.mode);
  return within;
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
    TFileRights own;
    const bool told = RightsOfFile(
        mode_t(info.st_mode & 07777), info.st_gid,
        [&](void* buffer, size_t size) { return ::fgetxattr(file, AclAttribute, buffer, size); }, own);
    const TFileRights narrowed = own.Within(bound);
    if (!told || narrowed != own)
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

namespace {

// A regular file opened to read, without waiting should a FIFO stand at the name (through symbolic links); below 0,
// with the reason in error, for anything else.
int OpenRegularToRead(const QString& file, QString& error) {
  const int handle = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (handle < 0) {
    error = SystemErrorText(errno);
    return -1;
  }
  struct stat info {};
  if (::fstat(handle, &info) != 0 || !S_ISREG(info.st_mode)) {
    error = QStringLiteral("not a regular file");
    ::close(handle);
    return -1;
  }
  return handle;
}

}  // namespace

bool CopyFileAtomic(const QString& from, const QString& to, QString& error, const QString& bound) {
  const int handle = OpenRegularToRead(from, error);
  QFile in;
  if (handle < 0)
    return false;
  if (!in.open(handle, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(handle);
    error = in.errorString();
    return false;
  }
  const TRightsOf rights(from, bound);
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
  const int source = OpenRegularToRead(from, error);
  if (source < 0)
    return false;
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
