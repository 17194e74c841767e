#pragma once

// The main window in a program of a temporary folder (portable, so its data lives in "Data" beside it), with its
// questions answered by a fake.

#include "app/QuickHelpIntro.h"
#include "app/QuillonAlert.h"
#include "app/quillonMainFormUnit.h"
#include "base/DateTime.h"
#include "model/QuillonUnit.h"
#include "platform/Folders.h"
#include "support/Wait.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

class FakeDialogs : public TMainFormDialogs {
public:
  TDataFileHost::TRecoveryAnswer AskLoadRecovery(const QString& text, TDataFileHost::TRecoveryAnswer) override {
    questions << text;
    return recovery;
  }
  TDataFileHost::TUnwritableAnswer AskUnwritableFile(const QString& text, bool) override {
    questions << text;
    return unwritable;
  }
  TDataFileHost::TMissingAnswer AskMissingFile(const QString& text, const QStringList&, int& chosen) override {
    questions << text;
    chosen = copy;
    return missing;
  }
  QString LocateFile() override { return located; }
  int ChooseCopy(const QString& text, const QStringList&) override {
    questions << text;
    return copy;
  }
  TDataFileHost::TExitSaveAnswer AskExitSaveFailed(const QString& text) override {
    questions << text;
    return TDataFileHost::TExitSaveAnswer::esQuit;
  }
  QString ChooseFolder() override { return {}; }
  void ShowError(const QString& text) override { errors << text; }
  void ShowWarning(const QString& text) override { warnings << text; }
  void ShowInformation(const QString& text) override { information << text; }

  TDataFileHost::TRecoveryAnswer recovery = TDataFileHost::TRecoveryAnswer::raLoad;
  TDataFileHost::TUnwritableAnswer unwritable = TDataFileHost::TUnwritableAnswer::uaClose;
  TDataFileHost::TMissingAnswer missing = TDataFileHost::TMissingAnswer::maClose;
  int copy = -1;  // the complete copy chosen where a question offers them; none: close
  QString located;
  QStringList questions, errors, warnings, information;
};

// A program in a temporary folder: portable, so its data lives in "Data" beside it.
class MainFormTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    oldConfig = qgetenv("XDG_CONFIG_HOME");
    oldDataHome = qgetenv("XDG_DATA_HOME");
    oldHome = qgetenv("HOME");
    qputenv("XDG_CONFIG_HOME", (dir.path() + "/config").toUtf8());
    qputenv("XDG_DATA_HOME", (dir.path() + "/share").toUtf8());
    qputenv("HOME", (dir.path() + "/home").toUtf8());
    QDir().mkpath(dir.path() + "/program");
    SetExecutablePath(dir.path() + "/program/quillon");
    ResetFolderCache();
    SetNowFunction([this] { return now; });
  }
  void TearDown() override {
    if (tourWasOn)
      QuickHelpIntro().SetEnabled(*tourWasOn);
    form.reset();
    FinalizeQuillonUnit();
    ResetFolderCache();
    SetExecutablePath({});
    SetNowFunction({});
    qputenv("XDG_CONFIG_HOME", oldConfig);
    qputenv("XDG_DATA_HOME", oldDataHome);
    qputenv("HOME", oldHome);
  }

  QString Data(const QString& name = {}) const { return dir.path() + "/program/Data/" + name; }

  // writer: how the saves write their files; answers: how the fake answers, set before the start asks;
  // startEnds: whether the program is asked to end during its start, asked at a step of it.
  TQuillonMainForm& Start(TFileWriter writer = WriteFileAtomic, const std::function<void(FakeDialogs&)>& answers = {},
                          std::function<bool(TStartStep)> startEnds = {}) {
    auto fake = std::make_unique<FakeDialogs>();
    if (answers)
      answers(*fake);
    dialogs = fake.get();
    form = std::make_unique<TQuillonMainForm>(std::move(fake), nullptr, std::move(writer), std::move(startEnds));
    return *form;
  }
  // The main window shown and active, so that the keys sent to it (Ctrl+S) reach it.
  void ShowActive(TQuillonMainForm& window) {
    window.FormProperties(nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, WaitDeadlineMs));
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, WaitDeadlineMs));
  }
  // The help tour off until the test ends. Its balloon shows a second or two after a page opens, sooner than a busy
  // machine's waits may end, and the offscreen platform makes it the active window: the main window, no longer the
  // active one, leaves the wheel to the control under the pointer.
  void TourOff() {
    if (!tourWasOn)
      tourWasOn = QuickHelpIntro().Enabled();
    QuickHelpIntro().SetEnabled(false);
  }
  // The program ends and starts again.
  TQuillonMainForm& Restart(const std::function<void(FakeDialogs&)>& answers = {}) {
    form.reset();
    FinalizeQuillonUnit();
    ResetFolderCache();
    return Start(WriteFileAtomic, answers);
  }

  QTemporaryDir dir;
  QByteArray oldConfig, oldDataHome, oldHome;
  TDateTime now = EncodeDateTime(2026, 12, 12, 9, 30, 0, 0);
  std::unique_ptr<TQuillonMainForm> form;
  FakeDialogs* dialogs = nullptr;
  std::optional<bool> tourWasOn;
};

// The same program with its desktop timer panel.
class MainFormPanelTest : public MainFormTest {
protected:
  void SetUp() override {
    MainFormTest::SetUp();
    InstallDesktopPanel();
  }
  void TearDown() override {
    MainFormTest::TearDown();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    FinalizeQuillonAlert();
  }
  TDesktopAlert& Panel() { return *DesktopAlert(GetQuillon()->DA()); }
};
