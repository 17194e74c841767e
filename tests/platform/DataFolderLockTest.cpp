#include "InstanceProbeRun.h"
#include "platform/DataFolderLock.h"
#include "platform/SingleInstance.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QTemporaryDir>

namespace {

// Every entry of a folder with its size and modification time, to see that nothing was touched.
QStringList Listing(const QString& folder) {
  QStringList entries;
  for (const QFileInfo& info : QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                                           QDir::NoDotAndDotDot, QDir::Name))
    entries << QStringLiteral("%1 %2 %3")
                   .arg(info.fileName())
                   .arg(info.size())
                   .arg(info.lastModified().toMSecsSinceEpoch());
  return entries;
}

void WriteFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(bytes);
}

// A start that holds the data folder in a process of its own until it is killed or its input closes.
class HoldingProbe {
public:
  HoldingProbe(const QString& runtimeFolder, const QString& dataFolder) {
    fProcess.start(QStringLiteral(QUILLON_INSTANCE_PROBE), {runtimeFolder, "--data", dataFolder, "--hold"});
    EXPECT_TRUE(WaitUntil([this] { return fProcess.canReadLine() || fProcess.state() == QProcess::NotRunning; }));
    fLocked = fProcess.readLine().trimmed() == "locked";
  }
  ~HoldingProbe() {
    fProcess.closeWriteChannel();
    fProcess.waitForFinished(WaitDeadlineMs);
  }
  bool Locked() const { return fLocked; }
  qint64 Pid() const { return fProcess.processId(); }
  void Kill() {
    fProcess.kill();
    fProcess.waitForFinished(WaitDeadlineMs);
  }

private:
  QProcess fProcess;
  bool fLocked = false;
};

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

  const QStringList before = Listing(Path("Data"));
  QString told;
  EXPECT_EQ(RunProbe(Path("runtime-b"), {"--data", Path("Data")}, &told), 4);
  EXPECT_EQ(Listing(Path("Data")), before);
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
  HoldingProbe other(Path("runtime-b"), Path("Data"));
  ASSERT_TRUE(other.Locked());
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

// No lock file can be made (a read-only folder for a user, a folder that is not there even for root): nobody
// holds the folder, and the text names the lock file.
TEST_F(DataFolderLockTest, AFolderThatTakesNoLockFileIsUnavailable) {
  ASSERT_TRUE(QFile::setPermissions(Path("Data"), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
  const bool readOnly = !QFileInfo(Path("Data")).isWritable();
  for (const QString& folder : {Path("Data"), Path("missing")}) {
    if (folder == Path("Data") && !readOnly)
      continue;  // the tests run with every right
    TDataFolderLock lock(folder);
    EXPECT_EQ(lock.Lock(), TDataFolderLockState::dlUnavailable) << folder.toStdString();
    EXPECT_TRUE(lock.ErrorText().contains(lock.FileName())) << lock.ErrorText().toStdString();
  }
  QFile::setPermissions(Path("Data"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}
