#include "DataFolderLock.h"

#include "AtomicFile.h"
#include "Standing.h"
#include "base/ShownText.h"
#include "base/SysUtils.h"

#include <QDir>
#include <QFile>
#include <QThread>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Time a starting process needs between making its lock file and writing its own name into it.
constexpr int NamelessLockWait = 200;

// Why the folder of lockFile takes no lock file: QLockFile keeps the system's reason to itself, so a file of this
// process's own is made beside it, and a byte written and flushed, for the system to say it (a read-only disk, a
// folder without the right to write, a missing one, a full disk or quota). That file leaves nothing behind. Where
// it takes the byte, all that is known is that the lock file could not be written.
QString WhyNoLockFileBeside(const QString& lockFile) {
  TTemporaryFile probe(QFile::encodeName(lockFile), TTemporaryForm::tfAsTheFileSystemAllows);
  if (probe.Handle() < 0 || !WriteAll(probe.Handle(), QByteArrayLiteral("?")) || ::fsync(probe.Handle()) != 0)
    return SystemErrorText(errno);
  return QStringLiteral("the lock file could not be written there");
}

// What stands at the lock file's name (standing: the system's answer for it) where no lock file can be: a file that
// is not a regular one, a name the system refuses, and any symbolic link (QLockFile takes a link to nothing for a
// lock that another program holds, and replaces a link to a file with its own file), with where it leads, for the
// user to find and remove. Empty where a lock file can stand there (nothing, a regular file of whatever owner and
// rights), and where nothing stands at the name itself because the folder is refused (not there, not to be
// searched): QLockFile then fails to make its file at once, without opening anything, and the folder is told as one
// that takes no lock file.
QString WhatStandsInTheWay(const QString& name, const TStanding& standing) {
  const QByteArray path = QFile::encodeName(name);
  struct stat info {};
  if (::lstat(path.constData(), &info) != 0)
    return {};
  if (!S_ISLNK(info.st_mode)) {
    if (standing.kind != TStanding::skNotRegular && standing.kind != TStanding::skRefused)
      return {};
    return QStringLiteral("a ") + FileKindText(info.st_mode);
  }
  if (standing.kind == TStanding::skRefused)
    return QStringLiteral("a symbolic link");
  if (::stat(path.constData(), &info) != 0)
    return QStringLiteral("a symbolic link to nothing at %1").arg(standing.where);
  return QStringLiteral("a symbolic link to the %1 %2").arg(FileKindText(info.st_mode), standing.where);
}

std::unique_ptr<TDataFolderLock>& ProcessLock() {
  static std::unique_ptr<TDataFolderLock> lock;
  return lock;
}

}  // namespace

TDataFolderLock::TDataFolderLock(const QString& folder)
    : fFolder(QDir::cleanPath(folder)),
      fFileName(fFolder + QStringLiteral("/QuillonData.lock")),
      fLock(fFileName) {
  fLock.setStaleLockTime(0);  // only a dead owner makes a lock stale, never its age
}

QString TDataFolderLock::UnwritableText() const {
  return QStringLiteral("Quillon cannot write to its data folder \"%1\": %2. Changes cannot be saved there until that "
                        "is mended.")
      .arg(ShownPath(QDir::toNativeSeparators(fFolder)), fReason);
}

TDataFolderLockState TDataFolderLock::Lock() {
  fError.clear();
  fReason.clear();
  // Asked before QLockFile touches the name: it would read the holder from a FIFO there, waiting for a writer that
  // never comes, and take a folder or a socket there for the lock of another program.
  const TStanding standing = StandingAt(fFileName);
  const QString inTheWay = WhatStandsInTheWay(fFileName, standing);
  if (!inTheWay.isEmpty()) {
    fReason = standing.reason.isEmpty() ? QStringLiteral("a symbolic link, not a regular file") : standing.reason;
    fError = QStringLiteral("The data folder %1 cannot be locked: %2 stands at the name of its lock file %3 (%4). "
                            "Remove it to work in this folder.")
                 .arg(ShownPath(QDir::toNativeSeparators(fFolder)), inTheWay, ShownPath(fFileName), fReason);
    return TDataFolderLockState::dlBlocked;
  }
  // A lock file that cannot be read tells nobody whose lock it is, and QLockFile would take it for another program's.
  if (standing.kind == TStanding::skUnopenable) {
    fReason = standing.reason;
    fError = QStringLiteral("The data folder %1 cannot be locked: its lock file %2 cannot be read: %3 (%4). Give it "
                            "back its rights, or remove it, to work in this folder.")
                 .arg(ShownPath(QDir::toNativeSeparators(fFolder)), ShownPath(fFileName), fReason, OwnerText(fFileName));
    return TDataFolderLockState::dlBlocked;
  }
  if (TryLock() || TakeOverNamelessLock())
    return TDataFolderLockState::dlLocked;
  if (fLock.error() == QLockFile::LockFailedError) {
    fError = HolderText();
    return TDataFolderLockState::dlHeld;
  }
  fReason = WhyNoLockFileBeside(fFileName);
  fError = QStringLiteral("The lock file %1 cannot be created in the data folder: %2.").arg(ShownPath(fFileName), fReason);
  return TDataFolderLockState::dlUnavailable;
}

// A lock file without a readable owner (left empty by a power cut right after a start, for example) holds
// nothing unless a live process keeps it locked open; QLockFile removes it only when no process does.
bool TDataFolderLock::TakeOverNamelessLock() {
  qint64 pid = 0;
  QString host, application;
  if (fLock.error() != QLockFile::LockFailedError || fLock.getLockInfo(&pid, &host, &application))
    return false;
  QThread::msleep(NamelessLockWait);
  if (TryLock())
    return true;
  if (fLock.error() != QLockFile::LockFailedError || fLock.getLockInfo(&pid, &host, &application))
    return false;
  return fLock.removeStaleLockFile() && TryLock();
}

// QLockFile makes its files (the lock file, and one beside it while it takes over a stale lock) with the umask's
// rights: meanwhile the umask takes the group's and others' write too. It only ever takes more than before (at
// first every right, until the umask in force is known), so no file that another thread makes meanwhile comes out
// more open. The lock file held is then writable by nobody else, also where the folder's default ACL, which the
// umask does not limit, made it so.
bool TDataFolderLock::TryLock() {
  const mode_t outer = ::umask(0777);
  ::umask(outer | 022);
  const bool locked = fLock.tryLock(0);
  ::umask(outer);
  if (locked) {
    const QByteArray name = QFile::encodeName(fFileName);
    TFileRights closed = TFileRights::Of(name);
    closed.mode &= ~mode_t(022);
    NarrowRights(name, closed);
  }
  return locked;
}

QString TDataFolderLock::HolderText() {
  const QString folder = QDir::toNativeSeparators(fFolder);
  qint64 pid = 0;
  QString host, application;
  if (!fLock.getLockInfo(&pid, &host, &application))
    return QStringLiteral("The data folder %1 is in use by another program: it holds the lock file %2.")
        .arg(folder, fFileName);
  if (application.isEmpty())
    application = QStringLiteral("unknown program");
  if (host.isEmpty())
    host = QStringLiteral("unknown");
  return QStringLiteral("The data folder %1 is in use by process %2 (%3) on the computer %4.")
      .arg(folder, QString::number(pid), application, host);
}

TDataFolderLock* HeldDataFolderLock() {
  return ProcessLock().get();
}

void HoldDataFolderLock(std::unique_ptr<TDataFolderLock> lock) {
  ProcessLock() = std::move(lock);
}

void ReleaseDataFolderLock() {
  ProcessLock().reset();
}
