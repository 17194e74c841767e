#include "app/DataFileStore.h"
#include "base/DateTime.h"
#include "model/TreeFiler.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The program around the store: a model that is one text, window keys that are one number.
class FakeHost : public TDataFileHost {
public:
  explicit FakeHost(const QString& folder) : fFolder(folder) {}

  QString ProjectFileName() override { return fFolder + (binFile ? "/QuillonData.bin" : "/QuillonData.xml"); }
  bool GetBinFile(bool) override { return binFile; }
  void SetBinFile(bool value) override { binFile = value; }
  int BackupInterval() override { return interval; }
  QString VersionText() override { return version; }
  void WriteModel(TTreeFilerNode& root) override { root.WriteString("Projects", model); }
  void WriteWindowKeys(TTreeFilerNode& root, int archiveNr) override { root.WriteInteger("ArchiveNr", archiveNr); }
  int ReadWindowKeys(TTreeFilerNode& root) override { return root.ReadInteger("ArchiveNr", 0); }
  void ReadModel(TTreeFilerNode& root) override { model = root.ReadString("Projects", ""); }
  void CreateInitialContent() override { model = "initial"; }
  TRecoveryAnswer AskLoadRecovery(const QString& text) override {
    questions << text;
    return recoveryAnswer;
  }
  TMissingAnswer AskMissingFile(const QString& text) override {
    questions << text;
    return missingAnswer;
  }
  QString LocateFile() override { return located; }
  void ShowError(const QString& text) override { errors << text; }
  void ReportSilentSaveFailure(const QString& text) override { silentFailures << text; }
  void Terminate() override { terminated = true; }
  void ProcessMessages(int) override {}

  QString fFolder;
  bool binFile = false;
  int interval = 1;  // daily
  QString version = "1.0";
  QString model = "state";
  TRecoveryAnswer recoveryAnswer = TRecoveryAnswer::raLoad;
  TMissingAnswer missingAnswer = TMissingAnswer::maIgnore;
  QString located;
  QStringList questions, errors, silentFailures;
  bool terminated = false;
};

QString ReadModelOf(const QString& file) {
  TTreeFilerNode tree;
  const bool ok = IsXMLFile(file) ? tree.LoadFromXML(file, false) : tree.LoadFromBinary(file);
  return ok ? tree.ReadString("Projects", "<none>") : "<unreadable>";
}

QStringList Files(const QString& folder) {
  return QDir(folder).entryList(QDir::Files, QDir::Name);
}

class DataFileStoreTest : public ::testing::Test {
protected:
  void SetUp() override {
    SetNowFunction([this] { return now; });
  }
  void TearDown() override { SetNowFunction({}); }

  QString Path(const QString& name) const { return dir.path() + "/" + name; }

  QTemporaryDir dir;
  TDateTime now = EncodeDateTime(2026, 12, 12, 9, 30, 0, 0);
};

}  // namespace

TEST(DataFileNames, StampsPerBackupInterval) {
  const TDateTime t = EncodeDateTime(2027, 1, 1, 14, 5, 0, 0);  // a Friday in ISO week 53 of 2026
  EXPECT_EQ(PeriodicBackupStamp(0, t), "20270101-14");
  EXPECT_EQ(PeriodicBackupStamp(1, t), "20270101");
  EXPECT_EQ(PeriodicBackupStamp(2, t), "2026-53");
  EXPECT_EQ(PeriodicBackupStamp(3, t), "2027-01");
  EXPECT_EQ(PeriodicBackupName("/d/QuillonData.xml", 4, t), "/d/QuillonData.bak");
  EXPECT_EQ(PeriodicBackupName("/d/QuillonData.xml", 1, t), "/d/QuillonData-20270101.bak");
  EXPECT_EQ(RotatingBackupName("/d/QuillonData.bin", 2), "/d/QuillonData-02.bak");
  EXPECT_EQ(RecoveryName("/d/QuillonData.xml"), "/d/QuillonData.recovery");
}

TEST_F(DataFileStoreTest, SavesRotateBackupsAndLeaveNoRecoveryFile) {
  FakeHost host(dir.path());
  TDataFileStore store(host);
  for (const char* state : {"one", "two", "three"}) {
    host.model = state;
    now += 1;  // one save a day
    ASSERT_TRUE(store.Save(TQUILSaveMode::qmsMessageOnError));
  }
  EXPECT_EQ(Files(dir.path()), QStringList({"QuillonData-00.bak", "QuillonData-01.bak", "QuillonData-02.bak",
                                            "QuillonData-20261214.bak", "QuillonData-20261215.bak",
                                            "QuillonData.xml"}));
  EXPECT_EQ(ReadModelOf(Path("QuillonData.xml")), "three");
  EXPECT_EQ(ReadModelOf(Path("QuillonData-01.bak")), "one");
  EXPECT_EQ(ReadModelOf(Path("QuillonData-00.bak")), "three");
  EXPECT_EQ(ReadModelOf(Path("QuillonData-20261215.bak")), "two");  // the file as it was before the save
  EXPECT_TRUE(host.errors.isEmpty());
}

TEST_F(DataFileStoreTest, WithinOnePeriodTheOlderBackupIsDisplacedOnce) {
  FakeHost host(dir.path());
  TDataFileStore store(host);
  for (const char* state : {"a", "b", "c", "d"}) {
    host.model = state;
    ASSERT_TRUE(store.Save(TQUILSaveMode::qsmSilent));
  }
  EXPECT_EQ(ReadModelOf(Path("QuillonData-20261212.bak")), "c");
  EXPECT_EQ(ReadModelOf(Path("QuillonData-20261212.$$$")), "a");
}

TEST_F(DataFileStoreTest, AFailedWriteAtAnyStepKeepsTheOlderFiles) {
  for (const QString failing : {"QuillonData.recovery", "QuillonData-02.bak", "QuillonData.xml"}) {
    QTemporaryDir d;
    FakeHost host(d.path());
    bool fail = false;
    TDataFileStore store(host, [&](const QString& file, const QByteArray& data) {
      if (fail && file.endsWith(failing))
        return false;
      return WriteFileAtomic(file, data);
    });
    host.model = "old";
    ASSERT_TRUE(store.Save(TQUILSaveMode::qsmSilent));
    host.model = "new";
    fail = true;
    const bool saved = store.Save(TQUILSaveMode::qsmSilent);
    const QString data = d.path() + "/QuillonData.xml";
    if (failing == "QuillonData.xml") {
      EXPECT_FALSE(saved);
      EXPECT_EQ(ReadModelOf(data), "old") << "the previous data file is put back";
      EXPECT_EQ(ReadModelOf(d.path() + "/QuillonData.recovery"), "new") << "the new state waits in the recovery file";
      EXPECT_EQ(host.silentFailures, QStringList({"File did not save (medium not writable?)..."}));
      store.Save(TQUILSaveMode::qsmSilent);
      EXPECT_EQ(host.silentFailures.size(), 1) << "told once";
    } else {
      EXPECT_TRUE(saved) << failing.toStdString();
      EXPECT_EQ(ReadModelOf(data), "new");
      EXPECT_EQ(ReadModelOf(d.path() + "/QuillonData-01.bak"), "old");
    }
  }
}

TEST_F(DataFileStoreTest, AWriterThatFailsAfterSomeBytesNeverLeavesAPartialFile) {
  FakeHost host(dir.path());
  host.model = "old";
  TDataFileStore good(host);
  ASSERT_TRUE(good.Save(TQUILSaveMode::qsmSilent));
  const QByteArray before = [&] {
    QFile f(Path("QuillonData.xml"));
    f.open(QIODevice::ReadOnly);
    return f.readAll();
  }();
  host.model = QString(5000, u'x');
  qint64 budget = 100;
  TDataFileStore failing(host, [&](const QString& file, const QByteArray& data) {
    if (data.size() > budget) {  // the disk fills up during this file: its temporary is never committed
      QSaveFile partial(file);
      partial.open(QIODevice::WriteOnly);
      partial.write(data.left(budget));
      partial.cancelWriting();
      return false;
    }
    budget -= data.size();
    return WriteFileAtomic(file, data);
  });
  failing.SetArchiveNr(good.ArchiveNr());
  EXPECT_FALSE(failing.Save(TQUILSaveMode::qmsMessageOnError));
  QFile f(Path("QuillonData.xml"));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll().size(), before.size());
  EXPECT_EQ(host.errors, QStringList({"File did not save (medium not writable?)..."}));
}

TEST_F(DataFileStoreTest, LoadingTheRecoveryFileMovesTheDataFileAsideAndSavesAtOnce) {
  FakeHost host(dir.path());
  {
    TDataFileStore store(host);
    host.model = "saved";
    ASSERT_TRUE(store.Save(TQUILSaveMode::qsmSilent));
  }
  TTreeFilerNode recovery;
  recovery.WriteString("Projects", "unsaved work");
  ASSERT_TRUE(recovery.SaveToXML(Path("QuillonData.recovery"), false));

  TDataFileStore store(host);
  store.Load(host.ProjectFileName(), false, false);
  EXPECT_EQ(host.questions.size(), 1);
  EXPECT_EQ(host.model, "unsaved work");
  EXPECT_FALSE(QFile::exists(Path("QuillonData.recovery")));
  EXPECT_EQ(ReadModelOf(Path("QuillonData.xml")), "unsaved work");
  EXPECT_EQ(ReadModelOf(Path("QuillonData_recovery_backup_20261212_0930.bak")), "saved");
}

TEST_F(DataFileStoreTest, ADamagedRecoveryFileIsSaidAndTheDataFileLoads) {
  FakeHost host(dir.path());
  {
    TDataFileStore store(host);
    host.model = "saved";
    ASSERT_TRUE(store.Save(TQUILSaveMode::qsmSilent));
  }
  QFile damaged(Path("QuillonData.recovery"));
  ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
  damaged.write("<?xml version=\"1.0\"?>\r\n<NODE>\r\n  <Projects>half");
  damaged.close();

  host.model.clear();
  TDataFileStore store(host);
  store.Load(host.ProjectFileName(), false, false);
  EXPECT_EQ(host.model, "saved");
  ASSERT_EQ(host.errors.size(), 1);
  EXPECT_TRUE(host.errors[0].startsWith("The recovery file"));
  EXPECT_TRUE(QFile::exists(Path("QuillonData.xml")));
}

TEST_F(DataFileStoreTest, IgnoringTheRecoveryFileRemovesIt) {
  FakeHost host(dir.path());
  TTreeFilerNode recovery;
  recovery.WriteString("Projects", "x");
  ASSERT_TRUE(recovery.SaveToXML(Path("QuillonData.recovery"), false));
  host.recoveryAnswer = TDataFileHost::TRecoveryAnswer::raIgnore;
  TDataFileStore store(host);
  store.Load(host.ProjectFileName(), true, false);
  EXPECT_FALSE(QFile::exists(Path("QuillonData.recovery")));
  EXPECT_EQ(host.model, "initial");
}

TEST_F(DataFileStoreTest, TheOtherFormLoadsAndIsReplacedByTheCurrentOne) {
  FakeHost host(dir.path());
  host.binFile = true;
  {
    TDataFileStore store(host);
    host.model = "binary";
    ASSERT_TRUE(store.Save(TQUILSaveMode::qsmSilent));
  }
  host.binFile = false;
  host.model.clear();
  TDataFileStore store(host);
  store.Load(host.ProjectFileName(), false, false);
  EXPECT_EQ(host.model, "binary");
  EXPECT_FALSE(QFile::exists(Path("QuillonData.bin")));
  EXPECT_TRUE(IsXMLFile(Path("QuillonData.xml")));
  EXPECT_EQ(ReadModelOf(Path("QuillonData-20261212.bak")), "binary");
}

TEST_F(DataFileStoreTest, AnotherVersionLeavesAnInstallBackupWithASafeName) {
  FakeHost host(dir.path());
  TTreeFilerNode old;
  old.WriteString("QUILVersion", "0.9/../../x");
  old.WriteString("Projects", "old");
  ASSERT_TRUE(old.SaveToXML(Path("QuillonData.xml"), false));
  TDataFileStore store(host);
  store.Load(host.ProjectFileName(), false, false);
  EXPECT_TRUE(QFile::exists(Path("QuillonData_install_backup_0.9_.._.._x_20261212.bak")));

  TTreeFilerNode unversioned;
  unversioned.WriteString("Projects", "older");
  ASSERT_TRUE(unversioned.SaveToXML(Path("QuillonData.xml"), false));
  store.Load(host.ProjectFileName(), false, false);
  EXPECT_TRUE(QFile::exists(Path("QuillonData_install_backup_Unknown_20261212.bak")));
}

TEST_F(DataFileStoreTest, AMissingFileIsNotAFirstRunWhenDataExisted) {
  FakeHost host(dir.path());
  host.missingAnswer = TDataFileHost::TMissingAnswer::maClose;
  TDataFileStore store(host);
  store.Load(host.ProjectFileName(), false, false);
  ASSERT_EQ(host.questions.size(), 1);
  EXPECT_TRUE(host.questions[0].contains(host.ProjectFileName()));
  EXPECT_TRUE(host.terminated);
  EXPECT_FALSE(store.Save(TQUILSaveMode::qsmSilent)) << "nothing is saved over data that was not found";
  EXPECT_TRUE(Files(dir.path()).isEmpty());
}

TEST_F(DataFileStoreTest, AnUnreadableDataFileEndsTheProgramWithoutSaving) {
  FakeHost host(dir.path());
  QFile bad(Path("QuillonData.xml"));
  ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
  bad.write("garbage that is neither form");
  bad.close();
  TDataFileStore store(host);
  store.Load(host.ProjectFileName(), false, false);
  EXPECT_EQ(host.errors, QStringList({QString("Cannot read the configuration \"%1\".\r\nQuillon will be closed.")
                                          .arg(host.ProjectFileName())}));
  EXPECT_TRUE(host.terminated);
  EXPECT_FALSE(store.Save(TQUILSaveMode::qmsMessageOnError));
  EXPECT_EQ(Files(dir.path()), QStringList({"QuillonData.xml"}));
}

TEST_F(DataFileStoreTest, NothingIsSavedAfterTheSaveForClose) {
  FakeHost host(dir.path());
  TDataFileStore store(host);
  ASSERT_TRUE(store.SaveForClose());
  store.SetSavedForClose(true);
  host.model = "later";
  EXPECT_FALSE(store.Save(TQUILSaveMode::qmsMessageOnError));
  EXPECT_EQ(ReadModelOf(Path("QuillonData.xml")), "state");
}
