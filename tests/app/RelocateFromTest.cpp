/*
 * Tests moving a portable program's data folder: either copying its files to a new folder or
 * switching to work from another one, then rewriting "DataFolder" in settings.xml and taking the
 * new folder's lock. The fixture builds a temporary program folder holding a data file, a backup,
 * a recovery file, a foreign lock and settings, and points XDG_CONFIG_HOME and the executable path
 * at it; TearDown undoes each of these. Tests call RelocateDataFolder with a file writer and
 * question callbacks, or drive the TRelocateFrom dialog through its progress-cancel and message
 * hooks. Snapshots taken before the call then show that a failure or cancel leaves the old folder,
 * the settings and the folder cache as they were.
 */
#include "app/RelocateFrom.h"
#include "controls/Dialogs.h"
#include "controls/ProgressWindow.h"
#include "model/QuillonUnit.h"
#include "platform/DataFolderLock.h"
#include "platform/Folders.h"
#include "treefile/TreeFiler.h"
#include "support/FolderState.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <sys/stat.h>

namespace {

// A file that cannot be opened reads as an empty array, so a missing file compares equal to empty
// bytes.
QByteArray ReadAll(const QString& fileName) {
  QFile file(fileName);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// WriteOnly truncates an existing file. A failed open ends only this helper with a fatal failure;
// the caller goes on.
void WriteAll(const QString& fileName, const QByteArray& data) {
  QFile file(fileName);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(data);
}

// Every file of a folder with its bytes ("settings.xml", which a portable program keeps there, apart).
std::map<QString, QByteArray> Snapshot(const QString& folder) {
  // Only plain files are listed, hidden ones included. The map is ordered by name, so two
  // snapshots of the same contents compare equal. settings.xml is left out because a relocation
  // rewrites it.
  std::map<QString, QByteArray> files;
  for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
    if (name != "settings.xml")
      files[name] = ReadAll(folder + "/" + name);
  return files;
}

// A data file of one project with the given number of activities.
QByteArray DataWith(int activities) {
  // Builds Projects/Project/Activities with one Activity per index, each with a Description, and
  // saves the tree as XML in memory; the relocation's questions report this count (DataWith(30)
  // shows as "30 activities").
  TTreeFilerNode root;
  TTreeFilerNode* list = root.GetNodeByName("Projects")->AddUnChecked("Project", 0)->GetNodeByName("Activities");
  for (int i = 0; i < activities; ++i)
    list->AddUnChecked("Activity", i)->WriteString("Description", "work");
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  root.SaveToXML(buffer);
  return buffer.data();
}

// A file written hoursAgo hours before now.
void WriteAged(const QString& fileName, const QByteArray& data, int hoursAgo) {
  // The time is set after the write, because writing would set the modification time to now again.
  WriteAll(fileName, data);
  QFile file(fileName);
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  // For hoursAgo 48 the modification time is moved back by 3600 * 48 = 172800 seconds.
  ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-3600 * hoursAgo),
                               QFileDevice::FileModificationTime));
}

// Writes through the real writer until a budget of bytes is spent: the write that exceeds it fails, leaving a
// short temporary copy behind (a file that replaces another is never left short).
TFileWriter FailingAfter(qint64 budget) {
  // The remaining budget sits in a shared_ptr, so every copy of the returned writer draws on one
  // count. With a budget of 5000, a 5000-byte file passes (5000 > 5000 is false) and leaves 0.
  // With 8101, all 8100 data bytes pass and only the later settings write fails.
  auto left = std::make_shared<qint64>(budget);
  return [left](const QString& fileName, const QByteArray& data, QString& error) {
    if (data.size() > *left) {
      QFile partial(fileName);
      // Only names ending in ".relocating" get a partial write, modelling a temporary copy cut
      // short; any other target is left untouched.
      if (fileName.endsWith(".relocating") && partial.open(QIODevice::WriteOnly))
        partial.write(data.left(*left));
      *left = 0;
      error = "No space left on device";
      return false;
    }
    *left -= data.size();
    // Within the budget the real atomic writer does the write, so successful copies are genuine
    // files.
    return WriteFileAtomic(fileName, data, error);
  };
}

// A portable program in a temporary folder: its data and "settings.xml" live in "Data" beside it.
class RelocateTest : public ::testing::Test {
protected:
  // The old XDG_CONFIG_HOME is saved before it is overridden so TearDown can restore it.
  // ResetFolderCache follows SetExecutablePath so the data folder is worked out again from the new
  // program path.
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", (dir.path() + "/config").toUtf8());
    QDir().mkpath(dir.path() + "/program/Data");
    QDir().mkpath(dir.path() + "/elsewhere");
    SetExecutablePath(dir.path() + "/program/quillon");
    ResetFolderCache();
    // These sizes add up to the 8100 data bytes that the budget test counts. The lock's "4242"
    // differs from what this process writes, which shows that the lock is never copied.
    WriteAll(Data("QuillonData.xml"), QByteArray(5000, 'd'));
    WriteAll(Data("QuillonData-00.bak"), QByteArray(3000, 'b'));
    WriteAll(Data("QuillonData.recovery"), QByteArray(100, 'r'));
    WriteAll(Data("QuillonData.lock"), "4242");
    TTreeFilerNode settings;
    // An unrelated key lets the copy test check that the settings keep their other keys.
    settings.WriteString("CloudURL", "https://sync.example/quil104.php");
    ASSERT_TRUE(settings.SaveToXML(Settings(), false));
    before = Snapshot(Data());
    settingsBefore = ReadAll(Settings());
  }
  // Undoes SetUp and every hook a test may set: the lock is released first, then the cancel hook,
  // the cache, the program path and the environment are restored.
  void TearDown() override {
    ReleaseDataFolderLock();
    SetProgressCancelFunction({});
    ResetFolderCache();
    SetExecutablePath({});
    qputenv("XDG_CONFIG_HOME", oldConfig);
  }
  // With no name this returns the folder with a trailing slash, which is why comparisons pass it
  // through QDir::cleanPath.
  QString Data(const QString& name = {}) const { return dir.path() + "/program/Data/" + name; }
  QString Settings() const { return Data("settings.xml"); }
  QString Target() const { return dir.path() + "/elsewhere/New"; }

  // Nothing changed: the old folder as it was, no new folder, the settings as they were, the old folder in use.
  void ExpectNothingChanged(const QString& why) {
    EXPECT_EQ(Snapshot(Data()), before) << why.toStdString();
    EXPECT_EQ(ReadAll(Settings()), settingsBefore) << why.toStdString();
    EXPECT_FALSE(QFileInfo::exists(Target())) << why.toStdString();
    // The cache is reset so GetDataFolder reads the settings again instead of returning a value
    // left over from the failed call.
    ResetFolderCache();
    EXPECT_EQ(QDir::cleanPath(GetDataFolder()), QDir::cleanPath(Data())) << why.toStdString();
  }

  QTemporaryDir dir;
  QByteArray oldConfig;
  std::map<QString, QByteArray> before;
  QByteArray settingsBefore;
};

// The copies in the new folder are no more open than the files they copy, whatever the umask; their owner may read
// and write each of them, as the program must (a read-only backup comes out writable by its owner only).
TEST_F(RelocateTest, ACopyKeepsThePermissionsOfEachFile) {
  // A umask of 0 stops the umask from narrowing anything, so the modes checked can only come from
  // the source files. The old mask is restored before any assertion can leave the test.
  const mode_t mask = ::umask(0);
  ASSERT_TRUE(QFile::setPermissions(Data("QuillonData.xml"), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
  ASSERT_TRUE(QFile::setPermissions(Data("QuillonData-00.bak"), QFile::ReadOwner | QFile::ReadGroup));
  QString error;
  const bool copied =
      RelocateDataFolder(TRelocateMode::rmCopy, Data(), Target(), Settings(), WriteFileAtomic, error);
  ::umask(mask);
  ASSERT_TRUE(copied) << error.toStdString();
  // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the file
  // type.
  const auto mode = [](const QString& file) {
    struct stat info {};
    ::stat(QFile::encodeName(file).constData(), &info);
    return info.st_mode & 07777;
  };
  // The data file's 0640 is copied as is; the backup's read-only 0440 comes out 0640, gaining only
  // owner write.
  EXPECT_EQ(mode(Target() + "/QuillonData.xml"), 0640u);
  EXPECT_EQ(mode(Target() + "/QuillonData-00.bak"), 0640u);
}

// Nor are they more open than the data file: older copies open to all, made before the user narrowed the data
// file's rights, and a user's file beside them come out with the data file's rights at most; the old folder keeps
// its own.
TEST_F(RelocateTest, ACopyIsNoMoreOpenThanTheDataFile) {
  // A dated older copy and a user's own file; the copy takes both along with the data files.
  WriteAll(Data("QuillonData-20261212.$$$"), "older");
  WriteAll(Data("notes.txt"), "mine");
  const QStringList open = {"QuillonData-00.bak", "QuillonData.recovery", "QuillonData-20261212.$$$", "notes.txt"};
  const auto mode = [](const QString& file) {
    struct stat info {};
    ::stat(QFile::encodeName(file).constData(), &info);
    return info.st_mode & 07777;
  };
  const auto setMode = [](const QString& file, mode_t mode) {
    return ::chmod(QFile::encodeName(file).constData(), mode) == 0;
  };
  for (const QString& name : open)
    ASSERT_TRUE(setMode(Data(name), 0644));
  // 0644 sources under a 0600 data file must come out 0600: each copy gets the data file's rights
  // at most.
  ASSERT_TRUE(setMode(Data("QuillonData.xml"), 0600));
  QString error;
  ASSERT_TRUE(RelocateDataFolder(TRelocateMode::rmCopy, Data(), Target(), Settings(), WriteFileAtomic, error))
      << error.toStdString();
  EXPECT_EQ(mode(Target() + "/QuillonData.xml"), 0600u);
  for (const QString& name : open) {
    EXPECT_EQ(ReadAll(Target() + "/" + name), ReadAll(Data(name))) << name.toStdString();
    EXPECT_EQ(mode(Target() + "/" + name), 0600u) << name.toStdString();
    EXPECT_EQ(mode(Data(name)), 0644u) << name.toStdString();
  }
}

TEST_F(RelocateTest, ACopyTakesEveryDataFileButTheSettingsAndTheLockAndThenSwitches) {
  QString error;
  ASSERT_TRUE(RelocateDataFolder(TRelocateMode::rmCopy, Data(), Target(), Settings(), WriteFileAtomic, error))
      << error.toStdString();
  const auto copied = Snapshot(Target());
  // Three data files plus this process's new lock; settings.xml is excluded by Snapshot.
  EXPECT_EQ(copied.size(), 4u);
  for (const char* name : {"QuillonData.xml", "QuillonData-00.bak", "QuillonData.recovery"})
    EXPECT_EQ(copied.at(name), before.at(name)) << name;
  // The lock there is this process's own, not a copy of the old folder's.
  EXPECT_NE(copied.at("QuillonData.lock"), before.at("QuillonData.lock"));
  ASSERT_TRUE(HeldDataFolderLock());
  EXPECT_EQ(HeldDataFolderLock()->Folder(), Target());
  EXPECT_EQ(Snapshot(Data()), before) << "the old folder stays as it was";

  TTreeFilerNode settings;
  ASSERT_TRUE(settings.LoadFromXML(Settings(), false));
  // The settings now name the new folder, which is what GetDataFolder reads after the reset.
  EXPECT_EQ(settings.ReadString("DataFolder", ""), Target());
  EXPECT_EQ(settings.ReadString("CloudURL", ""), "https://sync.example/quil104.php") << "other keys are kept";
  EXPECT_EQ(GetDataFolder(), Target()) << "the folder cache was reset";
}

TEST_F(RelocateTest, AFailureOrACancelAtAnyStepOfTheCopyChangesNothing) {
  // The data files hold 8100 bytes; "settings.xml" is written last.
  for (qint64 budget : {0, 10, 4999, 5000, 7000, 8100, 8101}) {
    QString error;
    EXPECT_FALSE(RelocateDataFolder(TRelocateMode::rmCopy, Data(), Target(), Settings(), FailingAfter(budget), error))
        << budget;
    EXPECT_FALSE(error.isEmpty());
    ExpectNothingChanged(QStringLiteral("budget %1").arg(budget));
  }
  // Cancel in the progress window, before the first file and after each of the three.
  for (int cancelAt = 1; cancelAt <= 4; ++cancelAt) {
    // steps counts calls to the cancel hook; returning true on call cancelAt cancels there, so
    // cancelAt 1 cancels before any file.
    int steps = 0;
    SetProgressCancelFunction([&](const QString& Caption, int64_t) {
      EXPECT_EQ(Caption, "Relocate Quillon data files...");
      return ++steps == cancelAt;
    });
    // A cancel must be silent, so any message box fails the test.
    SetMessageDlgFunction([](const QString& Msg, TMsgDlgType, TMsgDlgButtons) -> TModalResult {
      ADD_FAILURE() << "a cancel is no failure to tell: " << Msg.toStdString();
      return TModalResult::mrOk;
    });
    TRelocateFrom dialog;
    dialog.SetCurrentLocation(Data());
    dialog.deCopyNewLocation->setText(Target());
    EXPECT_FALSE(dialog.PerformRelocation());
    SetMessageDlgFunction({});
    EXPECT_EQ(steps, cancelAt);
    ExpectNothingChanged(QStringLiteral("cancel at %1").arg(cancelAt));
    // A cancelled copy must also release the lock it may have taken on the target.
    EXPECT_EQ(HeldDataFolderLock(), nullptr);
  }
}

TEST_F(RelocateTest, ACopyOntoDataThatIsNotAnsweredOrReadsNoSettingsChangesNothing) {
  // A foreign backup under a data-file name makes the target look like existing data. No question
  // callbacks are passed, so nothing answers and the call treats it as a cancel: false with an
  // empty error.
  QDir().mkpath(Target());
  WriteAll(Target() + "/QuillonData-00.bak", "someone else's");
  QString error;
  EXPECT_FALSE(RelocateDataFolder(TRelocateMode::rmCopy, Data(), Target(), Settings(), WriteFileAtomic, error));
  EXPECT_TRUE(error.isEmpty()) << "nobody answered: a cancel " << error.toStdString();
  EXPECT_EQ(Snapshot(Target()).size(), 1u);
  EXPECT_EQ(ReadAll(Target() + "/QuillonData-00.bak"), "someone else's");
  // The foreign file and the folder are removed so that ExpectNothingChanged's check that the
  // target is absent can hold.
  QFile::remove(Target() + "/QuillonData-00.bak");
  QDir().rmdir(Target());
  ExpectNothingChanged("a file of the same name");

  // Unreadable settings become the new baseline; both modes must refuse without replacing them or
  // creating the target.
  WriteAll(Settings(), "<damaged");
  settingsBefore = ReadAll(Settings());
  before = Snapshot(Data());
  for (TRelocateMode mode : {TRelocateMode::rmCopy, TRelocateMode::rmUse}) {
    EXPECT_FALSE(RelocateDataFolder(mode, Data(), Target(), Settings(), WriteFileAtomic, error));
    EXPECT_EQ(ReadAll(Settings()), "<damaged") << "a settings file that does not read is never replaced";
    EXPECT_FALSE(QFileInfo::exists(Target()));
  }
}

// Back to a folder the data was copied from: it still holds the older files. The user sees what is there and
// what the current data is, and chooses; whatever the answer, no file is lost.
TEST_F(RelocateTest, RelocatingBackOntoOlderDataAsksAndReplacesKeepingThemOrUsesThem) {
  // Each case is one answer to the existing-data question, a progress step to cancel at and
  // whether the final settings write fails.
  struct Case {
    TExistingDataAnswer answer;
    int cancelAtStep;    // of the progress, 0 for none: 1-3 read the data files for the question, 4-7 copy
    bool settingsFail;   // the last step, after the files were kept aside and the copies renamed
  };
  // Writes every file but "settings.xml".
  const TFileWriter noSettings = [](const QString& fileName, const QByteArray& data, QString& error) {
    if (fileName.endsWith("settings.xml")) {
      error = "Read-only file system";
      return false;
    }
    return WriteFileAtomic(fileName, data, error);
  };
  // n gives each case its own pair of folders, so no case sees files left by another.
  int n = 0;
  for (const Case& c : {Case{TExistingDataAnswer::edReplace, 0, false}, Case{TExistingDataAnswer::edUse, 0, false},
                        Case{TExistingDataAnswer::edCancel, 0, false}, Case{TExistingDataAnswer::edReplace, 2, false},
                        Case{TExistingDataAnswer::edReplace, 6, false}, Case{TExistingDataAnswer::edReplace, 0, true}}) {
    const QString what = QStringLiteral("answer %1, cancel at %2, settings fail %3")
                             .arg(int(c.answer))
                             .arg(c.cancelAtStep)
                             .arg(c.settingsFail);
    const QString back = dir.path() + QStringLiteral("/case%1/old").arg(n);
    const QString now = dir.path() + QStringLiteral("/case%1/now").arg(n++);
    QDir().mkpath(back);
    QDir().mkpath(now);
    // The old folder's files are 47 to 49 hours old and hold 30 and 29 activities; the current
    // folder's are new and hold 31, 30 and 31.
    WriteAged(back + "/QuillonData.xml", DataWith(30), 48);
    WriteAged(back + "/QuillonData-00.bak", DataWith(29), 49);
    WriteAged(back + "/QuillonData.recovery", "left by a crash", 47);
    WriteAll(back + "/notes.txt", "the user's own");
    WriteAll(now + "/QuillonData.xml", DataWith(31));
    WriteAll(now + "/QuillonData-00.bak", DataWith(30));
    WriteAll(now + "/QuillonData-01.bak", DataWith(31));
    const auto oldFiles = Snapshot(back);
    const auto newFiles = Snapshot(now);
    const QByteArray settings = ReadAll(Settings());

    QString asked;
    TRelocateQuestions questions;
    // CanUse must be true here, because the old folder holds a readable data file.
    questions.ExistingData = [&](const QString& Text, bool CanUse) {
      asked = Text;
      EXPECT_TRUE(CanUse);
      return c.answer;
    };
    QStringList told;
    // Returning false on the cancelAtStep-th call cancels; a cancelAtStep of 0 never matches,
    // since the list already holds one entry when compared.
    questions.Progress = [&](int64_t, int64_t, const QString& Text) {
      told << Text;
      return told.size() != c.cancelAtStep;
    };
    QString error;
    const bool moved = RelocateDataFolder(TRelocateMode::rmCopy, now, back, Settings(),
                                          c.settingsFail ? noSettings : WriteFileAtomic, error, questions);
    EXPECT_EQ(error.isEmpty(), !c.settingsFail) << what.toStdString() << ": " << error.toStdString();
    if (c.answer == TExistingDataAnswer::edReplace && c.cancelAtStep == 0) {
      // Three reads for the question, three copies in name order, then an empty text closing the
      // progress.
      EXPECT_EQ(told, (QStringList{"Reading \"QuillonData.recovery\"", "Reading \"QuillonData.xml\"",
                                   "Reading \"QuillonData.xml\"", "Copying \"QuillonData-00.bak\"",
                                   "Copying \"QuillonData-01.bak\"", "Copying \"QuillonData.xml\"", ""}));
    }
    // Steps 1-3 come before the question, so a cancel there asks nothing; later cancels come after
    // it was asked.
    if (c.cancelAtStep > 0 && c.cancelAtStep <= 3) {
      EXPECT_TRUE(asked.isEmpty()) << "a cancel while reading asks nothing";
    } else {
      for (const char* seen : {"already holds Quillon data", "QuillonData.xml, saved ", "30 activities",
                               "QuillonData.recovery, saved ", "1 backup, saved ",
                               "Your current data: QuillonData.xml", "31 activities"})
        EXPECT_TRUE(asked.contains(seen)) << what.toStdString() << ": " << seen << " in\n" << asked.toStdString();
    }
    EXPECT_FALSE(asked.contains("notes.txt")) << "files the copy does not touch are not at stake";
    EXPECT_EQ(Snapshot(now), newFiles) << what.toStdString() << ": the current folder is never touched";

    ResetFolderCache();
    // A replace counts only without a cancel and with the settings written; an answer of edUse
    // switches to the old data without copying.
    const bool replaced = c.answer == TExistingDataAnswer::edReplace && c.cancelAtStep == 0 && !c.settingsFail;
    const bool switched = replaced || c.answer == TExistingDataAnswer::edUse;
    EXPECT_EQ(moved, switched) << what.toStdString();
    // ASSERT because the next lines dereference the lock when it is held.
    ASSERT_EQ(HeldDataFolderLock() != nullptr, switched) << what.toStdString();
    if (switched) {
      EXPECT_EQ(QDir::cleanPath(GetDataFolder()), QDir::cleanPath(back)) << what.toStdString();
      EXPECT_EQ(HeldDataFolderLock()->Folder(), QDir::cleanPath(back));
    } else {
      EXPECT_EQ(ReadAll(Settings()), settings) << what.toStdString();
    }
    // Released so the next case can lock its own folder.
    ReleaseDataFolderLock();
    if (!replaced) {
      EXPECT_EQ(Snapshot(back), oldFiles) << what.toStdString();
      continue;
    }
    // The copy is there, and every file it replaced (and the crash's recovery file) is kept aside, dated.
    auto files = Snapshot(back);
    for (const auto& [name, bytes] : newFiles)
      EXPECT_EQ(files[name], bytes) << name.toStdString();
    EXPECT_EQ(files["notes.txt"], "the user's own");
    // The recovery file is moved aside, not left beside the new copies.
    EXPECT_FALSE(files.count("QuillonData.recovery"));
    const QString stamp = "_replaced_" + QDateTime::currentDateTime().toString("yyyyMMdd_");
    std::map<QString, QByteArray> kept;
    // A kept file's key is its name up to the stamp: "QuillonData-00" + stamp + the rest + ".bak"
    // maps to "QuillonData-00", and the recovery file maps to "QuillonData_recovery".
    for (const auto& [name, bytes] : files)
      if (name.contains(stamp) && name.endsWith(".bak"))
        kept[name.left(name.indexOf(stamp))] = bytes;
    EXPECT_EQ(kept, (std::map<QString, QByteArray>{{"QuillonData", oldFiles.at("QuillonData.xml")},
                                                  {"QuillonData-00", oldFiles.at("QuillonData-00.bak")},
                                                  {"QuillonData_recovery", "left by a crash"}}));
    // The three copies, the three files kept aside, and notes.txt: 3 + 3 + 1 = 7.
    EXPECT_EQ(files.size(), newFiles.size() + kept.size() + 1);
  }
}

// "Change the working folder" to a folder whose data is older than the current data says so before the switch.
TEST_F(RelocateTest, SwitchingToOlderDataAsksFirst) {
  // The target's data is 50 hours old against 1 hour for the current data, so switching to it with
  // rmUse raises OlderData.
  QDir().mkpath(Target());
  WriteAged(Data("QuillonData.xml"), DataWith(31), 1);
  WriteAged(Target() + "/QuillonData.xml", DataWith(30), 50);
  settingsBefore = ReadAll(Settings());
  for (const bool yes : {false, true}) {
    QString asked, error;
    TRelocateQuestions questions;
    questions.OlderData = [&](const QString& Text) {
      asked = Text;
      return yes;
    };
    EXPECT_EQ(RelocateDataFolder(TRelocateMode::rmUse, Data(), Target(), Settings(), WriteFileAtomic, error, questions),
              yes);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_TRUE(asked.contains("is older than your current data")) << asked.toStdString();
    EXPECT_TRUE(asked.contains("- there: QuillonData.xml, saved ")) << asked.toStdString();
    EXPECT_TRUE(asked.contains("30 activities") && asked.contains("31 activities")) << asked.toStdString();
    // A "no" keeps the old folder and its settings; a "yes" switches to the target.
    ResetFolderCache();
    EXPECT_EQ(QDir::cleanPath(GetDataFolder()), QDir::cleanPath(yes ? Target() : Data()));
    if (!yes) {
      EXPECT_EQ(ReadAll(Settings()), settingsBefore);
    }
  }
  // Newer data there: nothing to ask.
  ReleaseDataFolderLock();
  WriteAged(Target() + "/QuillonData.xml", DataWith(30), 5);
  WriteAged(Data("QuillonData.xml"), DataWith(31), 0);
  QString error;
  // Here the data being switched to is newer, so the call succeeds without any question callback.
  EXPECT_TRUE(RelocateDataFolder(TRelocateMode::rmUse, Target(), Data(), Settings(), WriteFileAtomic, error));
}

// The new folder cannot be locked: another program works in it, or what stands at its lock file's name is no lock
// file (as the start ends there). The move is refused with why, and the folder stays as it was.
TEST_F(RelocateTest, AFolderThatCannotBeLockedIsRefusedWithWhy) {
  // Target holds data, so both modes reach the lock step instead of stopping at an empty folder.
  QDir().mkpath(Target());
  WriteAll(Target() + "/QuillonData.xml", DataWith(3));
  struct Case {
    const char* what;
    bool held;  // else a folder stands at the lock file's name
    QString told;
  };
  const Case cases[] = {
      {"held by another program", true, QStringLiteral("in use by process %1 ").arg(QCoreApplication::applicationPid())},
      {"a folder at the lock file's name", false,
       QStringLiteral("a folder stands at the name of its lock file %1/QuillonData.lock").arg(Target())},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::optional<TDataFolderLock> other;
    if (c.held) {
      // The competing lock is taken in this same process, which is why the expected message names
      // this process's id.
      other.emplace(Target());
      ASSERT_EQ(other->Lock(), TDataFolderLockState::dlLocked);
    } else {
      // A directory at the lock file's name takes the place of a lock file.
      ASSERT_TRUE(QDir(Target()).mkdir("QuillonData.lock"));
    }
    const auto held = Snapshot(Target());
    // FolderState is compared alongside the file snapshot, so whatever it reports beyond file
    // bytes must not change either.
    const QStringList state = FolderState(Target());
    for (TRelocateMode mode : {TRelocateMode::rmCopy, TRelocateMode::rmUse}) {
      QString error;
      TRelocateQuestions questions;
      // Every question answers yes, so only the lock can refuse the move.
      questions.ExistingData = [](const QString&, bool) { return TExistingDataAnswer::edReplace; };
      questions.OlderData = [](const QString&) { return true; };
      EXPECT_FALSE(RelocateDataFolder(mode, Data(), Target(), Settings(), WriteFileAtomic, error, questions));
      EXPECT_TRUE(error.contains(c.told)) << error.toStdString();
      EXPECT_EQ(Snapshot(Target()), held);
      EXPECT_EQ(FolderState(Target()), state);
      EXPECT_EQ(ReadAll(Settings()), settingsBefore);
      EXPECT_EQ(HeldDataFolderLock(), nullptr);
    }
  }
}

TEST_F(RelocateTest, SwitchingTheWorkingFolderCopiesNothing) {
  QDir().mkpath(Target());
  QString error;
  ASSERT_TRUE(RelocateDataFolder(TRelocateMode::rmUse, Data(), Target(), Settings(), WriteFileAtomic, error));
  // Switching onto an empty folder creates only the lock file there.
  EXPECT_EQ(QDir(Target()).entryList(QDir::Files), QStringList{"QuillonData.lock"}) << "only this process's lock";
  EXPECT_EQ(GetDataFolder(), Target());
  // A file the program does not own is not in the list; the lock is left out too, and the names
  // come in sorted order.
  WriteAll(Data("registry.ini"), "[Software]");
  EXPECT_EQ(RelocatedFiles(Data()),
            QStringList({"QuillonData-00.bak", "QuillonData.recovery", "QuillonData.xml"}));
}

TEST_F(RelocateTest, OkIsEnabledOnlyForAnotherFolderThatExists) {
  // With "no change" checked, Ok starts disabled.
  TRelocateFrom dialog;
  dialog.SetCurrentLocation(Data());
  EXPECT_TRUE(dialog.rbNoChange->isChecked());
  EXPECT_FALSE(dialog.Button1->isEnabled());

  struct Case {
    QLineEdit* edit;
    QString folder;
    bool enabled;
    const char* what;
  };
  const QString missing = dir.path() + "/nowhere/Data";
  // A copy needs a new folder whose parent exists; working from a folder needs one that already
  // exists. Either way it must differ from the current folder.
  for (const Case& c : {Case{dialog.deCopyNewLocation, Data(), false, "copy to the current folder"},
                        Case{dialog.deCopyNewLocation, Target(), true, "copy to a new folder whose parent exists"},
                        Case{dialog.deCopyNewLocation, missing, false, "copy to a folder without parent"},
                        Case{dialog.deUseNewLocation, Data(), false, "work from the current folder"},
                        Case{dialog.deUseNewLocation, Target(), false, "work from a folder that does not exist"},
                        Case{dialog.deUseNewLocation, dir.path() + "/elsewhere", true, "work from another folder"}}) {
    // Clearing first makes setText change the text, and so signal, in every case.
    c.edit->clear();
    c.edit->setText(c.folder);
    EXPECT_EQ(dialog.Button1->isEnabled(), c.enabled) << c.what;
    EXPECT_EQ(dialog.Mode(), c.edit == dialog.deCopyNewLocation ? TRelocateMode::rmCopy : TRelocateMode::rmUse)
        << "typing chooses the option of its box";
  }
  // With "no change" chosen, Ok is disabled whatever the boxes hold; the use option enables it
  // again, because its box still holds the existing folder from the last case.
  dialog.rbNoChange->click();
  EXPECT_FALSE(dialog.Button1->isEnabled());
  dialog.rbUseLocation->click();
  EXPECT_TRUE(dialog.Button1->isEnabled());
}

TEST_F(RelocateTest, AFailedRelocationTellsTheUser) {
  QStringList told;
  SetMessageDlgFunction([&told](const QString& Msg, TMsgDlgType, TMsgDlgButtons) {
    told << Msg;
    return TModalResult::mrOk;
  });
  // With a budget of 100 bytes, at most the 100-byte recovery file gets through, so the copy fails
  // on a later file.
  TRelocateFrom dialog(nullptr, FailingAfter(100));
  dialog.SetCurrentLocation(Data());
  dialog.deCopyNewLocation->setText(Target());
  EXPECT_FALSE(dialog.PerformRelocation());
  SetMessageDlgFunction({});
  // Exactly one message is shown, and it tells the user that the copy failed.
  ASSERT_EQ(told.size(), 1);
  EXPECT_TRUE(told[0].startsWith("Could not copy data to new location")) << told[0].toStdString();
  ExpectNothingChanged("through the dialog");
}

}  // namespace
