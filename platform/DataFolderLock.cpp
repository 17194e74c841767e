#include "DataFolderLock.h"

#include "AtomicFile.h"
#include "Standing.h"
#include "base/ShownText.h"
#include "base/SysUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QThread>
#include <cerrno>
#include <csignal>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Time a starting process needs between making its lock file and writing its own name into it.
constexpr int NamelessLockWait = 200;

// Why the folder of lockFile takes no file: QLockFile keeps the system's reason to itself, so a file of this
// process's own is made beside it, and a byte written and flushed, for the system to say it (a read-only disk, a
// folder without the right to write, a missing one, a full disk or quota). That file leaves nothing behind. Empty
// where it takes the byte.
QString WhyNoFileBeside(const QString& lockFile) {
  TTemporaryFile probe(QFile::encodeName(lockFile), TTemporaryForm::tfAsTheFileSystemAllows);
  if (probe.Handle() < 0 || !WriteAll(probe.Handle(), QByteArrayLiteral("?")) || ::fsync(probe.Handle()) != 0)
    return SystemErrorText(errno);
  return {};
}

// Whether a process holds file open with the lock QLockFile takes on the file it holds (flock); also where the file
// may only be read (a read-only disk).
bool HeldOpen(const QString& file) {
  const int handle = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (handle < 0)
    return false;
  const bool held = ::flock(handle, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(handle);
  return held;
}

// The file name of the program that process pid runs; empty where the system does not tell it (another user's
// process).
QString ProgramOf(qint64 pid) {
  QString program = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
  const QString deleted = QStringLiteral(" (deleted)");  // a program replaced on disk since it started
  if (program.endsWith(deleted))
    program.chop(deleted.size());
  return QFileInfo(program).fileName();
}

// The name the system gives process pid, which every user may read: the first 15 bytes of its program's file name
// (TASK_COMM_LEN); empty where there is no such process.
QByteArray ProcessName(qint64 pid) {
  QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
  QByteArray name = comm.open(QIODevice::ReadOnly) ? comm.readAll() : QByteArray();
  if (name.endsWith('\n'))
    name.chop(1);
  return name;
}

// What a lock file's process pid, of this computer, is now: ended where no process has its id, or where the process
// that has it now runs another program than application, as its program's file tells, or, where that is another
// user's to see, the name the system gives it. Where neither can be read, it counts as ended, as QLockFile counts
// it: a holder that runs holds its lock file open with its lock (HeldOpen), which is asked before anything is taken
// over.
enum class TLockProcess { lpEnded, lpRunning };
TLockProcess LockProcess(qint64 pid, const QString& application) {
  if (::kill(pid_t(pid), 0) != 0 && errno == ESRCH)
    return TLockProcess::lpEnded;
  const QString wanted = QFileInfo(application).fileName();
  if (const QString program = ProgramOf(pid); !program.isEmpty())
    return program == wanted ? TLockProcess::lpRunning : TLockProcess::lpEnded;
  const QByteArray name = ProcessName(pid);
  return !name.isEmpty() && name == QFile::encodeName(wanted).left(15) ? TLockProcess::lpRunning
                                                                        : TLockProcess::lpEnded;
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
  const QString text = QStringLiteral("Quillon cannot write to its data folder \"%1\": %2. Changes cannot be saved "
                                      "there until that is mended.")
                           .arg(ShownPath(QDir::toNativeSeparators(fFolder)), fReason);
  if (fLeftBy.isEmpty())
    return text;
  return text + QStringLiteral(" Its lock file \"%1\" was left by a session that has ended (%2).")
                    .arg(ShownPath(fFileName), fLeftBy);
}

TDataFolderLockState TDataFolderLock::Lock() {
  fError.clear();
  fReason.clear();
  fLeftBy.clear();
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
  // QLockFile takes over the lock of a process whose program it may not see (another user's) as one that has
  // ended: the lock of a process that runs the lock's program is held here first, in every folder alike.
  if (HeldByARunningProcess()) {
    fError = HolderText();
    return TDataFolderLockState::dlHeld;
  }
  if (TryLock() || TakeOverNamelessLock())
    return TDataFolderLockState::dlLocked;
  const bool lockStands = fLock.error() == QLockFile::LockFailedError;
  if (lockStands)
    fLeftBy = EndedHolder();
  if (lockStands && fLeftBy.isEmpty()) {
    fError = HolderText();
    return TDataFolderLockState::dlHeld;
  }
  // No lock file can be made, or QLockFile could not remove the lock of a process that has ended.
  fReason = WhyNoFileBeside(fFileName);
  if (lockStands && fReason.isEmpty()) {
    fReason = QStringLiteral("the lock file of a session that has ended cannot be removed");
    fError = QStringLiteral("The data folder %1 cannot be locked: its lock file %2 was left by a session that has "
                            "ended (%3), and cannot be removed (%4). Remove it to work in this folder.")
                 .arg(ShownPath(QDir::toNativeSeparators(fFolder)), ShownPath(fFileName), fLeftBy,
                      OwnerText(fFileName));
    return TDataFolderLockState::dlBlocked;
  }
  if (fReason.isEmpty())
    fReason = QStringLiteral("the lock file could not be written there");
  fError = lockStands ? QStringLiteral("The lock file %1 in the data folder was left by a session that has ended (%2), "
                                       "and cannot be taken over: %3.")
                            .arg(ShownPath(fFileName), fLeftBy, fReason)
                      : QStringLiteral("The lock file %1 cannot be created in the data folder: %2.")
                            .arg(ShownPath(fFileName), fReason);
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

bool TDataFolderLock::HeldByARunningProcess() {
  qint64 pid = 0;
  QString host, application;
  return fLock.getLockInfo(&pid, &host, &application) && (host.isEmpty() || host == QSysInfo::machineHostName()) &&
         LockProcess(pid, application) == TLockProcess::lpRunning;
}

QString TDataFolderLock::EndedHolder() {
  qint64 pid = 0;
  QString host, application;
  if (!fLock.getLockInfo(&pid, &host, &application) || (!host.isEmpty() && host != QSysInfo::machineHostName()) ||
      LockProcess(pid, application) == TLockProcess::lpRunning || HeldOpen(fFileName))
    return {};
  return QStringLiteral("process %1, %2").arg(pid).arg(application.isEmpty() ? QStringLiteral("unknown program")
                                                                              : application);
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
