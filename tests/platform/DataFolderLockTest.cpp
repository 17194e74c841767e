#include "InstanceProbeRun.h"
#include "platform/DataFolderLock.h"
#include "platform/SingleInstance.h"
#include "base/SysUtils.h"
#include "support/Acl.h"
#include "support/FailingFolder.h"
#include "support/FolderState.h"
#include "support/Immutable.h"
#include "support/TableRows.h"
#include "support/Unprivileged.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QSysInfo>
#include <QTemporaryDir>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

void WriteFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(bytes);
}

class DataFolderLockTest : public ::testing::Test {
protected:
  void SetUp() override {
    for (const char* folder : {"runtime-a", "runtime-b", "Data"})
      ASSERT_TRUE(QDir(dir.path()).mkdir(folder));
  }
  QString Path(const QString& relative) const { return dir.path() + u'/' + relative; }
  QString LockFile() const { return Path("Data/QuillonData.lock"); }

  QTemporaryDir dir;
};

// The names in folder whose rights (or other attributes) changed while run ran.
QStringList AttributesChanged(const QString& folder, const std::function<void()>& run) {
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  EXPECT_GE(::inotify_add_watch(watch, QFile::encodeName(folder).constData(), IN_ATTRIB), 0);
  run();
  QStringList names;
  alignas(inotify_event) char events[4096];
  for (ssize_t size; (size = ::read(watch, events, sizeof events)) > 0;)
    for (const char* at = events; at < events + size;) {
      const auto* event = reinterpret_cast<const inotify_event*>(at);
      if (event->len > 0)
        names << QFile::decodeName(event->name);
      at += sizeof(inotify_event) + event->len;
    }
  ::close(watch);
  return names;
}

// Whether this process may open file so (O_RDONLY, O_WRONLY): the system's own check of its rights.
bool Opens(const QString& file, int flags) {
  const int opened = ::open(QFile::encodeName(file).constData(), flags | O_CLOEXEC);
  if (opened >= 0)
    ::close(opened);
  return opened >= 0;
}

// An id that no process has: that of a child process that has ended and been waited for.
qint64 EndedProcessId() {
  const pid_t child = ::fork();
  if (child == 0)
    ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
}

mode_t ModeOf(const QString& file) {
  struct stat info {};
  ::stat(QFile::encodeName(file).constData(), &info);
  return info.st_mode & 07777;
}

}  // namespace

// A desktop session and an ssh shell: two runtime folders, so both pass the single-instance guard, but only the
// first gets the data folder. The second names the holder and leaves the folder exactly as it was.
TEST_F(DataFolderLockTest, TheSecondStartOnTheSameDataFolderRefusesAndTouchesNothing) {
  WriteFile(Path("Data/QuillonData.xml"), "<NODE/>");
  WriteFile(Path("Data/QuillonData-01.bak"), "<NODE/>");
  WriteFile(Path("Data/settings.xml"), "<NODE/>");
  TSingleInstance session(QStringLiteral("QUILMapping"), Path("runtime-a"));
  ASSERT_EQ(session.CheckOtherInstance({}), TInstanceCheck::icFirst);
  auto lock = std::make_unique<TDataFolderLock>(Path("Data"));
  ASSERT_EQ(lock->Lock(), TDataFolderLockState::dlLocked);
  EXPECT_TRUE(QFile::exists(LockFile()));

  const QStringList before = FolderState(Path("Data"));
  QString told;
  EXPECT_EQ(RunProbe(Path("runtime-b"), {"--data", Path("Data")}, &told), 4);
  EXPECT_EQ(FolderState(Path("Data")), before);
  EXPECT_TRUE(told.contains(Path("Data"))) << told.toStdString();
  EXPECT_TRUE(told.contains(QStringLiteral(" %1 ").arg(QCoreApplication::applicationPid()))) << told.toStdString();
  EXPECT_TRUE(told.contains(QSysInfo::machineHostName())) << told.toStdString();

  // The same runtime folder still wakes the first instance and ends, before the data folder is looked at.
  EXPECT_EQ(RunProbe(Path("runtime-a"), {"--data", Path("Data")}), 0);

  lock.reset();
  EXPECT_FALSE(QFile::exists(LockFile()));
  EXPECT_EQ(RunProbe(Path("runtime-b"), {"--data", Path("Data")}), 1);
}

// The lock of another live process is held and names it; once that process has died without unlocking, its
// lock file stays behind and the next start takes it over.
TEST_F(DataFolderLockTest, TheLockOfALiveProcessIsHeldAndTakenOverWhenItDied) {
  ProbeProcess other({Path("runtime-b"), "--data", Path("Data"), "--hold"});
  ASSERT_EQ(other.NextLine(), "locked");
  TDataFolderLock lock(Path("Data"));
  EXPECT_EQ(lock.Lock(), TDataFolderLockState::dlHeld);
  EXPECT_TRUE(lock.ErrorText().contains(QStringLiteral("process %1 ").arg(other.Pid())))
      << lock.ErrorText().toStdString();

  // Emptied while its owner keeps it open: nameless, yet held.
  WriteFile(LockFile(), {});
  EXPECT_EQ(lock.Lock(), TDataFolderLockState::dlHeld);
  EXPECT_TRUE(lock.ErrorText().contains(LockFile())) << lock.ErrorText().toStdString();

  other.Kill();
  ASSERT_TRUE(QFile::exists(LockFile()));
  EXPECT_EQ(lock.Lock(), TDataFolderLockState::dlLocked) << lock.ErrorText().toStdString();
}

// Lock files left behind, as this computer and others write them.
TEST_F(DataFolderLockTest, LockFilesLeftBehind) {
  const QByteArray host = QSysInfo::machineHostName().toUtf8();
  const QByteArray self = QByteArray::number(QCoreApplication::applicationPid());
  struct Case {
    const char* what;
    QByteArray content;
    TDataFolderLockState state;
    QString told;
  } cases[] = {
      {"a dead process here", "999999\nquillon\n" + host + "\n", TDataFolderLockState::dlLocked, {}},
      {"a live process id here that is another program now", self + "\nquillon\n" + host + "\n",
       TDataFolderLockState::dlLocked, {}},
      {"an empty file nobody holds", "", TDataFolderLockState::dlLocked, {}},
      {"a damaged file nobody holds", "not a lock\n", TDataFolderLockState::dlLocked, {}},
      {"a process on another computer", "4242\nquillon\nfar-away-host\n", TDataFolderLockState::dlHeld,
       "process 4242 (quillon) on the computer far-away-host"},
  };
  for (const Case& c : cases) {
    WriteFile(LockFile(), c.content);
    TDataFolderLock lock(Path("Data"));
    EXPECT_EQ(lock.Lock(), c.state) << c.what;
    EXPECT_TRUE(lock.ErrorText().contains(c.told)) << c.what << ": " << lock.ErrorText().toStdString();
  }
}

namespace {

// A folder that takes no lock file, and the system's reason.
enum class TNoLock { readOnlyDisk, rightless, missing, fullDisk };

struct TNoLockRow {
  const char* what;
  TNoLock way;
  int error;
};

class DataFolderLockUnavailable : public DataFolderLockTest, public ::testing::WithParamInterface<TNoLockRow> {};

}  // namespace

// No lock file can be made (a read-only disk, a folder without the right to write for a user, a folder that is not
// there, a full disk): nobody holds the folder, and the texts name the lock file and the system's reason, which the
// start tells. The folder is left as it was.
TEST_P(DataFolderLockUnavailable, AFolderThatTakesNoLockFileIsUnavailableForTheSystemsReason) {
  const TNoLockRow& c = GetParam();
  std::optional<TFailingFolder> disk;
  if (c.way == TNoLock::readOnlyDisk)
    disk.emplace(dir.path(), TFolderFault::ffReadOnly);
  if (c.way == TNoLock::fullDisk) {
    ASSERT_TRUE(QDir(dir.path()).mkdir("full"));
    disk.emplace(Path("full"), TFolderFault::ffFull, 4096);
  }
  SKIP_WITHOUT_DISK(!disk || disk->Made()) << "not run: " << c.what << " (" << disk->Why().toStdString() << ")";
  const auto writable = qScopeGuard([&] {
    QFile::setPermissions(Path("Data"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  });
  std::optional<TUnprivileged> nobody;
  QString folder;
  switch (c.way) {
  case TNoLock::readOnlyDisk:
    ASSERT_TRUE(disk->Fail());
    folder = disk->Path();
    break;
  case TNoLock::rightless:
    ASSERT_TRUE(QFile::setPermissions(Path("Data"), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    if (::geteuid() == 0) {
      // Root writes into a folder without write rights: the user is nobody, whose folder it is.
      ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
      ASSERT_EQ(::chown(QFile::encodeName(Path("Data")).constData(), 65534, 65534), 0);
      if (const std::string why = WhyNobodyCannotReach(Path("Data").toStdString()); !why.empty())
        GTEST_SKIP() << "not run: " << c.what << " (" << why << ")";
      nobody.emplace();
      ASSERT_TRUE(nobody->Acting()) << nobody->Why();
    }
    folder = Path("Data");
    break;
  case TNoLock::missing:
    folder = Path("missing");
    break;
  case TNoLock::fullDisk:
    WriteFile(disk->Path() + "/filler", QByteArray(4096, 'f'));  // the disk's one page taken
    folder = disk->Path();
    break;
  }
  const QStringList before = FolderState(folder);
  TDataFolderLock lock(folder);
  EXPECT_EQ(lock.Lock(), TDataFolderLockState::dlUnavailable) << folder.toStdString();
  EXPECT_EQ(FolderState(folder), before) << c.what;
  EXPECT_EQ(lock.Reason(), SystemErrorText(c.error)) << folder.toStdString();
  EXPECT_TRUE(lock.ErrorText().contains(lock.FileName()) && lock.ErrorText().contains(SystemErrorText(c.error)))
      << lock.ErrorText().toStdString();
}

INSTANTIATE_TEST_SUITE_P(EachFolder, DataFolderLockUnavailable,
                         ::testing::Values(TNoLockRow{"a read-only disk", TNoLock::readOnlyDisk, EROFS},
                                           TNoLockRow{"a folder without the right to write", TNoLock::rightless,
                                                      EACCES},
                                           TNoLockRow{"a missing folder", TNoLock::missing, ENOENT},
                                           TNoLockRow{"a full disk", TNoLock::fullDisk, ENOSPC}),
                         TRowNames());

// What the user is told of a folder that takes no lock file names the folder on one line, whatever its name holds.
TEST_F(DataFolderLockTest, AFolderThatTakesNoLockFileIsNamedOnOneLine) {
  TDataFolderLock broken(Path("two\nlines/missing"));
  EXPECT_EQ(broken.Lock(), TDataFolderLockState::dlUnavailable);
  EXPECT_EQ(broken.UnwritableText(),
            QStringLiteral("Quillon cannot write to its data folder \"%1\": %2. Changes cannot be saved there until "
                           "that is mended.")
                .arg(Path(QStringLiteral("two\uFFFDlines/missing")), SystemErrorText(ENOENT)));
  EXPECT_FALSE(broken.ErrorText().contains(u'\n')) << broken.ErrorText().toStdString();
}

// What stands at the lock file's name and is no lock file (not a regular file, or any symbolic link) is told with what
// it is and the system's reason, and the start ends: nothing opens it (a FIFO would hold the start forever, waiting
// for a writer), nor takes it for the lock of another program, nor replaces a link, and it stays as it was, and so
// does the folder. The probe runs the lock in a process of
// its own, so that a start held in a FIFO fails by the deadline.
TEST_F(DataFolderLockTest, WhatIsNoLockFileAtItsNameIsToldAndLeftAsItWas) {
  ASSERT_TRUE(QDir(dir.path()).mkdir("elsewhere"));
  const QByteArray lockFile = QFile::encodeName(LockFile());
  const QByteArray fifo = QFile::encodeName(Path("elsewhere/fifo"));
  struct Case {
    const char* what;
    std::function<bool()> make;
    QString told;  // what stands there
    QString reason;
  };
  const Case cases[] = {
      {"a folder", [&] { return ::mkdir(lockFile.constData(), 0755) == 0; }, "a folder", SystemErrorText(EISDIR)},
      {"a FIFO", [&] { return ::mkfifo(lockFile.constData(), 0644) == 0; }, "a FIFO", "a FIFO, not a regular file"},
      {"a socket", [&] { return MakeSocket(LockFile()); }, "a socket", SystemErrorText(ENXIO)},
      {"a symbolic link to a FIFO",
       [&] { return ::mkfifo(fifo.constData(), 0644) == 0 && ::symlink(fifo.constData(), lockFile.constData()) == 0; },
       "a symbolic link to the FIFO " + Path("elsewhere/fifo"), "a FIFO, not a regular file"},
      {"a symbolic link to itself", [&] { return ::symlink(lockFile.constData(), lockFile.constData()) == 0; },
       "a symbolic link", SystemErrorText(ELOOP)},
      {"a symbolic link to nothing", [&] { return ::symlink(fifo.constData(), lockFile.constData()) == 0; },
       "a symbolic link to nothing at " + Path("elsewhere/fifo"), "a symbolic link, not a regular file"},
      {"a symbolic link to a file",
       [&] {
         WriteFile(Path("elsewhere/fifo"), "");
         return ::symlink(fifo.constData(), lockFile.constData()) == 0;
       },
       "a symbolic link to the file " + Path("elsewhere/fifo"), "a symbolic link, not a regular file"},
  };
  WriteFile(Path("Data/QuillonData.xml"), "<NODE/>");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(c.make()) << SystemErrorText(errno).toStdString();
    const QStringList before = FolderState(Path("Data")), beforeElsewhere = FolderState(Path("elsewhere"));
    ProbeProcess probe({Path("runtime-a"), "--data", Path("Data")});
    const int code = probe.ExitCode();
    if (probe.Running())
      probe.Kill();
    EXPECT_EQ(code, 7) << "ended by itself as the start ends where the folder cannot be locked";
    const QString told = probe.Rest();
    EXPECT_TRUE(told.contains(QStringLiteral(": %1 stands at the name of its lock file %2 (%3).")
                                  .arg(c.told, LockFile(), c.reason)))
        << told.toStdString();
    EXPECT_EQ(FolderState(Path("Data")), before);
    EXPECT_EQ(FolderState(Path("elsewhere")), beforeElsewhere);
    // The next row starts anew.
    if (::unlink(lockFile.constData()) != 0)
      ::rmdir(lockFile.constData());
    ::unlink(fifo.constData());
  }
}

// A lock file that its user cannot read tells nobody whose lock it is: the start names the system's reason and whose
// the file is, and ends touching nothing, rather than take it for the lock of another program.
TEST_F(DataFolderLockTest, ALockFileItsUserCannotReadIsToldWithTheSystemsReason) {
  if (const std::string why = WhyNobodyCannotReach(QDir::tempPath().toStdString()); ::geteuid() == 0 && !why.empty())
    GTEST_SKIP() << "not run: " << why;
  // Root reads every file: the user is nobody, whose folder and lock file they are.
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(QFile::encodeName(Path("Data")).constData(), 65534, 65534), 0);
  }
  ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
  const TUnprivileged nobody;
  if (!nobody.Acting())
    GTEST_SKIP() << "not run: " << nobody.Why();
  WriteFile(LockFile(), "4242\nquillon\nhost\n");
  ASSERT_EQ(::chmod(QFile::encodeName(LockFile()).constData(), 0), 0);
  const QStringList before = FolderState(Path("Data"));
  TDataFolderLock lock(Path("Data"));
  EXPECT_EQ(lock.Lock(), TDataFolderLockState::dlBlocked) << lock.ErrorText().toStdString();
  EXPECT_EQ(lock.Reason(), SystemErrorText(EACCES));
  EXPECT_TRUE(lock.ErrorText().contains(QStringLiteral("its lock file %1 cannot be read: %2 (it is yours, with the "
                                                       "rights ---------)")
                                            .arg(LockFile(), SystemErrorText(EACCES))))
      << lock.ErrorText().toStdString();
  EXPECT_EQ(FolderState(Path("Data")), before);
}

namespace {

// A lock file made new or in the place of an older one, in a folder with or without a default ACL.
struct TLockFileRow {
  const char* what;
  bool older;
  QByteArray content;      // of the older lock file
  const char* defaultAcl;  // of the folder, as setfacl sets it
};

std::vector<TLockFileRow> LockFileRows() {
  const QByteArray host = QSysInfo::machineHostName().toUtf8();
  return {
      {"made new", false, {}, nullptr},
      {"a dead process's open to all", true, "999999\nquillon\n" + host + "\n", nullptr},
      {"an empty one open to all that nobody holds", true, {}, nullptr},
      {"made new in a folder whose default ACL opens new files to all", false, {}, "u::rw-,g::rw-,o::rw-"},
      {"made new in a folder whose default ACL lets nobody write new files", false, {},
       "u::rw-,u:65534:rw-,g::rw-,m::rw-,o::r--"},
  };
}

class DataFolderLockFile : public DataFolderLockTest, public ::testing::WithParamInterface<TLockFileRow> {
protected:
  // Takes the lock of a new folder Data1, made as the row has it (an older lock file open to all, a default ACL),
  // with no umask meanwhile, which stays as it was: changed gets the names in the folder whose rights (or other
  // attributes) changed while it was taken. Skips where the folder takes no ACL.
  void TakeLock(QStringList& changed) {
    const TLockFileRow& c = GetParam();
    ASSERT_TRUE(QDir().mkdir(Path("Data1")));
    TDataFolderLock& lock = fLock.emplace(Path("Data1"));
    struct NoUmask {
      NoUmask() : outer(::umask(0)) {}
      ~NoUmask() { ::umask(outer); }
      mode_t outer;
    } noUmask;
    if (c.older) {
      ASSERT_NO_FATAL_FAILURE(WriteFile(lock.FileName(), c.content));
      ASSERT_EQ(::chmod(QFile::encodeName(lock.FileName()).constData(), 0666), 0);
    }
    if (c.defaultAcl) {
      if (const QString why = NoAclsIn(lock.Folder()); !why.isEmpty())
        GTEST_SKIP() << "not run: " << c.what << " (" << why.toStdString() << ")";
      QString why;
      ASSERT_TRUE(SetFacl({"-d", "--set", c.defaultAcl, lock.Folder()}, &why)) << why.toStdString();
    }
    changed = AttributesChanged(lock.Folder(), [&] {
      EXPECT_EQ(lock.Lock(), TDataFolderLockState::dlLocked) << lock.ErrorText().toStdString();
    });
    EXPECT_EQ(::umask(0), 0u) << "the umask as it was";
  }

  std::optional<TDataFolderLock> fLock;
};

}  // namespace

// Whatever the umask, the lock file this process holds is writable by nobody else: made new, and in the place of an
// older one open to all. It is made so, never changed afterwards (no moment open), and the umask stays as it was;
// where the folder's default ACL, which no umask limits, makes it open (to all, or to a user it names), it is closed
// at once.
TEST_P(DataFolderLockFile, TheLockFileIsWritableByNobodyElse) {
  const TLockFileRow& c = GetParam();
  QStringList changed;
  ASSERT_NO_FATAL_FAILURE(TakeLock(changed));
  if (IsSkipped())
    return;
  const QString file = fLock->FileName();
  EXPECT_EQ(ModeOf(file) & 022, 0u) << std::oct << ModeOf(file);
  EXPECT_EQ(ModeOf(file) & 0600, 0600u) << std::oct << ModeOf(file);
  if (!c.defaultAcl) {
    EXPECT_FALSE(changed.contains("QuillonData.lock")) << "changed after it was made: "
                                                        << changed.join(", ").toStdString();
  }
}

// What another user may do with the lock file this process holds, as the system answers that user: read it, and not
// write it. Root asks as user nobody; a process without root's rights has no other user to ask as (an ID mapping that
// shows the file as another user's makes the system refuse every write to it, whatever its rights).
TEST_P(DataFolderLockFile, AnotherUserMayReadTheLockFileAndNotWriteIt) {
  const TLockFileRow& c = GetParam();
  if (const std::string why = WhyNobodyCannotReach(QDir::tempPath().toStdString()); !why.empty())
    GTEST_SKIP() << "not run: " << c.what << " (" << why << ")";
  ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0) << "others reach the lock files";
  QStringList changed;
  ASSERT_NO_FATAL_FAILURE(TakeLock(changed));
  if (IsSkipped())
    return;
  const QString file = fLock->FileName();
  const TUnprivileged nobody;
  ASSERT_TRUE(nobody.Acting()) << nobody.Why();
  EXPECT_TRUE(Opens(file, O_RDONLY)) << "nobody reaches it and may read it";
  EXPECT_FALSE(Opens(file, O_WRONLY)) << "nobody may not write it: " << AclOf(file).join(",").toStdString();
}

INSTANTIATE_TEST_SUITE_P(EachLockFile, DataFolderLockFile, ::testing::ValuesIn(LockFileRows()), TRowNames());

// A lock file left in a folder that became read-only while its session ran (its disk mounted read-only): where its
// process has ended on this computer, it cannot be removed, and the start goes on as on a read-only folder without a
// lock (the probe's 5), telling that the lock was left by a session that has ended, and touching nothing. The lock of
// a live process, a lock file that a live process holds open with its lock, and the lock of a process on another
// computer hold the folder as they do in any folder (the probe's 4).
TEST_F(DataFolderLockTest, ALockThatAnEndedSessionLeftInAReadOnlyFolderIsToldAsSuch) {
  using S = TDataFolderLockState;
  const QByteArray host = QSysInfo::machineHostName().toUtf8();
  // A live process of this user's that any process of the user may look at (this one may not be, where it runs in a user
  // namespace of its own): it runs "sleep".
  QProcess sleeper;
  sleeper.start(QStringLiteral("sleep"), {QStringLiteral("600")});
  ASSERT_TRUE(sleeper.waitForStarted());
  const auto endSleeper = qScopeGuard([&sleeper] {
    sleeper.kill();
    sleeper.waitForFinished();
  });
  const qint64 live = sleeper.processId();
  const QString program = QStringLiteral("sleep");
  const qint64 ended = EndedProcessId();
  const QByteArray endedLock = QByteArray::number(ended) + "\nquillon\n" + host + "\n";
  struct Case {
    const char* what;
    QByteArray content;
    bool heldOpen;  // by this process, with the lock a holder takes on it
    S state;
    int probe;  // the probe's exit code
    QString told;
  };
  const Case cases[] = {
      {"a process here that has ended", endedLock, false, S::dlUnavailable, 5,
       QStringLiteral("was left by a session that has ended (process %1, quillon)").arg(ended)},
      {"a process id here that runs another program now", QByteArray::number(live) + "\nquillon\n" + host + "\n",
       false, S::dlUnavailable, 5, QStringLiteral("was left by a session that has ended (process %1, quillon)").arg(live)},
      {"a live process here", QByteArray::number(live) + "\n" + program.toUtf8() + "\n" + host + "\n", false,
       S::dlHeld, 4, QStringLiteral("is in use by process %1 (%2) on the computer %3").arg(live).arg(program, QSysInfo::machineHostName())},
      {"a process here that has ended, its lock file held open by a live one", endedLock, true, S::dlHeld, 4,
       QStringLiteral("is in use by process %1 (quillon)").arg(ended)},
      {"a process on another computer", "4242\nquillon\nfar-away-host\n", false, S::dlHeld, 4,
       QStringLiteral("is in use by process 4242 (quillon) on the computer far-away-host")},
  };
  TFailingFolder readOnly(dir.path(), TFolderFault::ffReadOnly);
  SKIP_WITHOUT_DISK(readOnly.Made()) << "not run: a read-only disk (" << readOnly.Why().toStdString() << ")";
  const QString lockFile = readOnly.Path() + "/QuillonData.lock";
  WriteFile(readOnly.Path() + "/QuillonData.xml", "<NODE/>");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(readOnly.Mend());
    WriteFile(lockFile, c.content);
    ASSERT_TRUE(readOnly.Fail());
    const int open = c.heldOpen ? ::open(QFile::encodeName(lockFile).constData(), O_RDONLY | O_CLOEXEC) : -1;
    ASSERT_TRUE(!c.heldOpen || ::flock(open, LOCK_EX | LOCK_NB) == 0);
    const QStringList before = FolderState(readOnly.Path());
    TDataFolderLock lock(readOnly.Path());
    EXPECT_EQ(lock.Lock(), c.state) << lock.ErrorText().toStdString();
    if (c.state == S::dlUnavailable) {
      EXPECT_EQ(lock.Reason(), SystemErrorText(EROFS));
      EXPECT_EQ(lock.UnwritableText(),
                QStringLiteral("Quillon cannot write to its data folder \"%1\": %2. Changes cannot be saved there "
                               "until that is mended. Its lock file \"%3\" %4.")
                    .arg(readOnly.Path(), SystemErrorText(EROFS), lockFile, c.told));
      EXPECT_TRUE(lock.ErrorText().contains(c.told)) << lock.ErrorText().toStdString();
    } else {
      EXPECT_TRUE(lock.ErrorText().contains(c.told)) << lock.ErrorText().toStdString();
    }
    QString told;
    EXPECT_EQ(RunProbe(Path("runtime-a"), {"--data", readOnly.Path()}, &told), c.probe) << told.toStdString();
    EXPECT_EQ(FolderState(readOnly.Path()), before);
    if (open >= 0)
      ::close(open);
  }
}

// The lock of a process id that another user's process has now is judged alike in a folder that takes files and in a
// read-only one, though this process may not see that process's program (/proc/N/exe), only the name the system gives
// it (/proc/N/comm), which every user may read: where that process runs another program than the lock's, the lock
// was left by a session that has ended (taken over, or told so); where it runs the lock's program, it holds the
// folder. The other user's process is the first process (init), another user's for a process that is not root's, and
// for root's acting as user nobody.
TEST_F(DataFolderLockTest, ALockWhoseProcessIsAnotherUsersIsJudgedAlikeInEveryFolder) {
  using S = TDataFolderLockState;
  const bool root = ::geteuid() == 0;
  if (const std::string why = WhyNobodyCannotReach(QDir::tempPath().toStdString()); root && !why.empty())
    GTEST_SKIP() << "not run: " << why;
  TFailingFolder readOnly(dir.path(), TFolderFault::ffReadOnly);
  SKIP_WITHOUT_DISK(readOnly.Made()) << "not run: a read-only disk (" << readOnly.Why().toStdString() << ")";
  struct stat first {};
  ASSERT_EQ(::stat("/proc/1", &first), 0);
  if (!root && first.st_uid == ::geteuid())
    GTEST_SKIP() << "not run: the first process is this user's own";
  QFile comm(QStringLiteral("/proc/1/comm"));
  ASSERT_TRUE(comm.open(QIODevice::ReadOnly));
  const QByteArray name = comm.readAll().trimmed();
  const QByteArray host = QSysInfo::machineHostName().toUtf8();
  // Root's folders are given to nobody, who acts in them.
  const auto giveToNobody = [root](const QString& path) {
    return !root || ::chown(QFile::encodeName(path).constData(), 65534, 65534) == 0;
  };
  ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
  ASSERT_TRUE(giveToNobody(Path("Data")));
  const QString readOnlyLock = readOnly.Path() + "/QuillonData.lock";
  const struct {
    const char* what;
    QByteArray program;
    bool ended;
  } rows[] = {{"another program than the lock's", "quillon", true}, {"the lock's program", name, false}};
  ASSERT_NE(name, "quillon");
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const QByteArray lock = "1\n" + row.program + "\n" + host + "\n";
    WriteFile(LockFile(), lock);
    ASSERT_TRUE(giveToNobody(LockFile()));
    ASSERT_TRUE(readOnly.Mend());
    WriteFile(readOnlyLock, lock);
    ASSERT_TRUE(readOnly.Fail());
    const QString told = row.ended ? QStringLiteral("was left by a session that has ended (process 1, quillon)")
                                   : QStringLiteral("is in use by process 1 (%1)").arg(QString::fromUtf8(name));
    const TUnprivileged nobody;
    ASSERT_TRUE(nobody.Acting()) << nobody.Why();
    {
      TDataFolderLock writable(Path("Data"));
      EXPECT_EQ(writable.Lock(), row.ended ? S::dlLocked : S::dlHeld) << writable.ErrorText().toStdString();
      if (!row.ended) {
        EXPECT_TRUE(writable.ErrorText().contains(told)) << writable.ErrorText().toStdString();
      }
    }
    TDataFolderLock unwritable(readOnly.Path());
    EXPECT_EQ(unwritable.Lock(), row.ended ? S::dlUnavailable : S::dlHeld) << unwritable.ErrorText().toStdString();
    EXPECT_TRUE(unwritable.ErrorText().contains(told)) << unwritable.ErrorText().toStdString();
  }
}

// Where the folder takes files but the lock file of a process that has ended cannot be removed (an immutable one), the
// start ends, telling who left it.
TEST_F(DataFolderLockTest, AnEndedSessionsLockThatCannotBeRemovedEndsTheStart) {
  using S = TDataFolderLockState;
  const qint64 ended = EndedProcessId();
  const QByteArray endedLock =
      QByteArray::number(ended) + "\nquillon\n" + QSysInfo::machineHostName().toUtf8() + "\n";
  WriteFile(LockFile(), endedLock);
  const Immutable fixed(LockFile());
  if (!fixed.Held())
    GTEST_SKIP() << "not run: the file system or the process may not set the immutable flag";
  const QStringList before = FolderState(Path("Data"));
  TDataFolderLock lock(Path("Data"));
  EXPECT_EQ(lock.Lock(), S::dlBlocked) << lock.ErrorText().toStdString();
  EXPECT_TRUE(lock.ErrorText().contains(
      QStringLiteral("its lock file %1 was left by a session that has ended (process %2, quillon), and cannot be "
                     "removed (")
          .arg(LockFile())
          .arg(ended)))
      << lock.ErrorText().toStdString();
  EXPECT_TRUE(lock.ErrorText().endsWith("Remove it to work in this folder.")) << lock.ErrorText().toStdString();
  EXPECT_EQ(FolderState(Path("Data")), before);
}
