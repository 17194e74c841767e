#include "app/RelocateFrom.h"
#include "controls/Dialogs.h"
#include "model/QuillonUnit.h"
#include "platform/Folders.h"
#include "treefile/TreeFiler.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>

namespace {

QByteArray ReadAll(const QString& fileName) {
  QFile file(fileName);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteAll(const QString& fileName, const QByteArray& data) {
  QFile file(fileName);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(data);
}

// Every file of a folder with its bytes ("settings.xml", which a portable program keeps there, apart).
std::map<QString, QByteArray> Snapshot(const QString& folder) {
  std::map<QString, QByteArray> files;
  for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
    if (name != "settings.xml")
      files[name] = ReadAll(folder + "/" + name);
  return files;
}

// Writes through the real writer until a budget of bytes is spent: the write that exceeds it fails, leaving a
// short temporary copy behind (a file that replaces another is never left short).
TFileWriter FailingAfter(qint64 budget) {
  auto left = std::make_shared<qint64>(budget);
  return [left](const QString& fileName, const QByteArray& data, QString& error) {
    if (data.size() > *left) {
      QFile partial(fileName);
      if (fileName.endsWith(".relocating") && partial.open(QIODevice::WriteOnly))
        partial.write(data.left(*left));
      *left = 0;
      error = "No space left on device";
      return false;
    }
    *left -= data.size();
    return WriteFileAtomic(fileName, data, error);
  };
}

// A portable program in a temporary folder: its data and "settings.xml" live in "Data" beside it.
class RelocateTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", (dir.path() + "/config").toUtf8());
    QDir().mkpath(dir.path() + "/program/Data");
    QDir().mkpath(dir.path() + "/elsewhere");
    SetExecutablePath(dir.path() + "/program/quillon");
    ResetFolderCache();
    WriteAll(Data("QuillonData.xml"), QByteArray(5000, 'd'));
    WriteAll(Data("QuillonData-00.bak"), QByteArray(3000, 'b'));
    WriteAll(Data("QuillonData.recovery"), QByteArray(100, 'r'));
    WriteAll(Data("QuillonData.lock"), "4242");
    TTreeFilerNode settings;
    settings.WriteString("CloudURL", "https://sync.example/quil104.php");
    ASSERT_TRUE(settings.SaveToXML(Settings(), false));
    before = Snapshot(Data());
    settingsBefore = ReadAll(Settings());
  }
  void TearDown() override {
    ResetFolderCache();
    SetExecutablePath({});
    qputenv("XDG_CONFIG_HOME", oldConfig);
  }
  QString Data(const QString& name = {}) const { return dir.path() + "/program/Data/" + name; }
  QString Settings() const { return Data("settings.xml"); }
  QString Target() const { return dir.path() + "/elsewhere/New"; }

  // Nothing changed: the old folder as it was, no new folder, the settings as they were, the old folder in use.
  void ExpectNothingChanged(const QString& why) {
    EXPECT_EQ(Snapshot(Data()), before) << why.toStdString();
    EXPECT_EQ(ReadAll(Settings()), settingsBefore) << why.toStdString();
    EXPECT_FALSE(QFileInfo::exists(Target())) << why.toStdString();
    ResetFolderCache();
    EXPECT_EQ(QDir::cleanPath(GetDataFolder()), QDir::cleanPath(Data())) << why.toStdString();
  }

  QTemporaryDir dir;
  QByteArray oldConfig;
  std::map<QString, QByteArray> before;
  QByteArray settingsBefore;
};

TEST_F(RelocateTest, ACopyTakesEveryDataFileButTheSettingsAndTheLockAndThenSwitches) {
  QString error;
  ASSERT_TRUE(RelocateDataFolder(TRelocateMode::rmCopy, Data(), Target(), Settings(), WriteFileAtomic, error))
      << error.toStdString();
  const auto copied = Snapshot(Target());
  EXPECT_EQ(copied.size(), 3u);
  for (const char* name : {"QuillonData.xml", "QuillonData-00.bak", "QuillonData.recovery"})
    EXPECT_EQ(copied.at(name), before.at(name)) << name;
  EXPECT_EQ(Snapshot(Data()), before) << "the old folder stays as it was";

  TTreeFilerNode settings;
  ASSERT_TRUE(settings.LoadFromXML(Settings(), false));
  EXPECT_EQ(settings.ReadString("DataFolder", ""), Target());
  EXPECT_EQ(settings.ReadString("CloudURL", ""), "https://sync.example/quil104.php") << "other keys are kept";
  EXPECT_EQ(GetDataFolder(), Target()) << "the folder cache was reset";
}

TEST_F(RelocateTest, AFailureAtAnyStepOfTheCopyChangesNothing) {
  // The data files hold 8100 bytes; "settings.xml" is written last.
  for (qint64 budget : {0, 10, 4999, 5000, 7000, 8100, 8101}) {
    QString error;
    EXPECT_FALSE(RelocateDataFolder(TRelocateMode::rmCopy, Data(), Target(), Settings(), FailingAfter(budget), error))
        << budget;
    EXPECT_FALSE(error.isEmpty());
    ExpectNothingChanged(QStringLiteral("budget %1").arg(budget));
  }
}

TEST_F(RelocateTest, ACopyThatWouldReplaceAFileOrReadsNoSettingsChangesNothing) {
  QDir().mkpath(Target());
  WriteAll(Target() + "/QuillonData-00.bak", "someone else's");
  QString error;
  EXPECT_FALSE(RelocateDataFolder(TRelocateMode::rmCopy, Data(), Target(), Settings(), WriteFileAtomic, error));
  EXPECT_TRUE(error.contains("QuillonData-00.bak")) << error.toStdString();
  EXPECT_EQ(Snapshot(Target()).size(), 1u);
  EXPECT_EQ(ReadAll(Target() + "/QuillonData-00.bak"), "someone else's");
  QFile::remove(Target() + "/QuillonData-00.bak");
  QDir().rmdir(Target());
  ExpectNothingChanged("a file of the same name");

  WriteAll(Settings(), "<damaged");
  settingsBefore = ReadAll(Settings());
  before = Snapshot(Data());
  for (TRelocateMode mode : {TRelocateMode::rmCopy, TRelocateMode::rmUse}) {
    EXPECT_FALSE(RelocateDataFolder(mode, Data(), Target(), Settings(), WriteFileAtomic, error));
    EXPECT_EQ(ReadAll(Settings()), "<damaged") << "a settings file that does not read is never replaced";
    EXPECT_FALSE(QFileInfo::exists(Target()));
  }
}

TEST_F(RelocateTest, SwitchingTheWorkingFolderCopiesNothing) {
  QDir().mkpath(Target());
  QString error;
  ASSERT_TRUE(RelocateDataFolder(TRelocateMode::rmUse, Data(), Target(), Settings(), WriteFileAtomic, error));
  EXPECT_TRUE(Snapshot(Target()).empty());
  EXPECT_EQ(GetDataFolder(), Target());
  EXPECT_EQ(RelocatedFiles(Data()),
            QStringList({"QuillonData-00.bak", "QuillonData.recovery", "QuillonData.xml"}));
}

TEST_F(RelocateTest, OkIsEnabledOnlyForAnotherFolderThatExists) {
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
  for (const Case& c : {Case{dialog.deCopyNewLocation, Data(), false, "copy to the current folder"},
                        Case{dialog.deCopyNewLocation, Target(), true, "copy to a new folder whose parent exists"},
                        Case{dialog.deCopyNewLocation, missing, false, "copy to a folder without parent"},
                        Case{dialog.deUseNewLocation, Data(), false, "work from the current folder"},
                        Case{dialog.deUseNewLocation, Target(), false, "work from a folder that does not exist"},
                        Case{dialog.deUseNewLocation, dir.path() + "/elsewhere", true, "work from another folder"}}) {
    c.edit->clear();
    c.edit->setText(c.folder);
    EXPECT_EQ(dialog.Button1->isEnabled(), c.enabled) << c.what;
    EXPECT_EQ(dialog.Mode(), c.edit == dialog.deCopyNewLocation ? TRelocateMode::rmCopy : TRelocateMode::rmUse)
        << "typing chooses the option of its box";
  }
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
  TRelocateFrom dialog(nullptr, FailingAfter(100));
  dialog.SetCurrentLocation(Data());
  dialog.deCopyNewLocation->setText(Target());
  EXPECT_FALSE(dialog.PerformRelocation());
  SetMessageDlgFunction({});
  ASSERT_EQ(told.size(), 1);
  EXPECT_TRUE(told[0].startsWith("Could not copy data to new location")) << told[0].toStdString();
  ExpectNothingChanged("through the dialog");
}

}  // namespace
