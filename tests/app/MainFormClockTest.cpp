// The window's clockwork with a pinned clock: the cloud trigger and its completion, the reminders, tray clicks and
// balloon actions, the refresher's running row and the update banner with a fake checker.

#include "MainFormFixture.h"

#include "base/SysUtils.h"
#include "cloud/QuillonCloud.h"
#include "controls/AeroPanel.h"
#include "controls/Indicator.h"
#include "controls/MirelTransparentButton.h"
#include "controls/PlainText.h"
#include "grid/FloatGrid.h"
#include "model/QuillonCloudServices.h"
#include "platform/IdleTime.h"
#include "platform/TrayMessages.h"
#include "support/FifoWatch.h"
#include "support/TestClock.h"
#include "support/Wait.h"

#include <QAction>
#include <QLabel>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTextDocument>
#include <optional>

namespace {

class FakeIdle : public TIdleTimeSource {
public:
  explicit FakeIdle(std::optional<uint64_t>& value) : fValue(value) {}
  std::optional<uint64_t> IdleMilliseconds() override { return fValue; }

private:
  std::optional<uint64_t>& fValue;
};

struct SyncLog {
  int starts = 0;
  TQuillonSyncMode mode = TQuillonSyncMode::smFull;
  TQuillonSyncDone done;
};

class FakeChecker : public TUpdateChecker {
public:
  void SetConfigFile(const QString& Value) override { config = Value; }
  void SetUserType(TUpdateUserType Value) override { user = Value; }
  void SetUsePHPDownload(bool Value) override { php = Value; }
  void SetSoftwareKey(const QString& Value) override { key = Value; }
  void Execute(TUpdateOptions Options) override { runs.push_back(Options); }
  TUpdateResult UpdateResult() const override { return result; }

  QString config, key;
  TUpdateUserType user = TUpdateUserType::utAlpha;
  bool php = false;
  std::vector<TUpdateOptions> runs;
  TUpdateResult result = TUpdateResult::urNone;
};

class ClockTest : public MainFormTest {
protected:
  void SetUp() override {
    MainFormTest::SetUp();
    SetTickCountFunction([this] { return tick; });
    SetIdleTimeSource(std::make_unique<FakeIdle>(idle));
    SetQuillonAsyncSynchronize([this](const std::vector<TQuillonProject*>& Projects, TQuillonSyncMode Mode, QObject*,
                                      TQuillonSyncDone OnDone) {
      EXPECT_TRUE(Projects.empty()) << "every shared project";
      ++sync.starts;
      sync.mode = Mode;
      sync.done = std::move(OnDone);
      return true;
    });
  }
  void TearDown() override {
    SetTickCountFunction({});
    SetIdleTimeSource(nullptr);
    SetQuillonAsyncSynchronize({});
    SetQuillonQueueCount({});
    SetUpdateCheckerFactory({});
    SetTrayMessageBodyIsMarkup(std::nullopt);
    SetTrayIsStatusNotifierItem(std::nullopt);
    UpdateURL = DefaultUpdateURL;
    MainFormTest::TearDown();
  }

  // The window makes a fake update checker, kept in checker; withServer: UpdateURL names an update server.
  void UseFakeChecker(bool withServer) {
    if (withServer)
      UpdateURL = QStringLiteral("https://updates.example/software.xml");
    SetUpdateCheckerFactory([this] {
      auto made = std::make_unique<FakeChecker>();
      checker = made.get();
      return made;
    });
  }

  int64_t tick = 5000000;
  std::optional<uint64_t> idle = 1000;
  SyncLog sync;
  FakeChecker* checker = nullptr;
};


}  // namespace

TEST_F(ClockTest, TheSixthTickSynchronisesAndTheCompletionStartsTheTimerAgain) {
  TQuillonMainForm& f = Start();
  // The test counts the synchronisations of the ticks it gives. The start-up's own, 100 ms after the window is
  // made, would come with the first events after that: on a busy machine in the wait for the shown window.
  f.tmStartup->stop();
  TQuillon* q = GetQuillon();
  q->SetCloudConnectionMode(TQuillonConnectionMode::cmConnected);
  q->SetMinimumSyncInterval(1);
  for (int i = 0; i < 5; ++i)
    f.tmCloudTimer();
  EXPECT_EQ(sync.starts, 0);
  // An edit 5 s before the eligible tick postpones the synchronisation; the count goes on.
  f.fLastEditTickCount = tick - 5000;
  f.tmCloudTimer();
  EXPECT_EQ(sync.starts, 0);
  EXPECT_EQ(f.CloudTimerTag(), 6);
  tick += 6000;
  idle.reset();  // nothing tells the desktop's idle time: the user counts as present
  f.tmCloudTimer();
  ASSERT_EQ(sync.starts, 1);
  EXPECT_EQ(sync.mode, TQuillonSyncMode::smChanges);
  EXPECT_EQ(f.CloudTimerTag(), 0);
  EXPECT_FALSE(f.tmCloud->isActive());
  EXPECT_TRUE(f.Timer1->isActive()) << "only tmCloud waits for the job";
  EXPECT_TRUE(f.btnCloud->Animating());

  sync.done({});
  EXPECT_TRUE(f.tmCloud->isActive());
  EXPECT_FALSE(f.btnCloud->Animating());
  EXPECT_EQ(f.btnCloud->GlyphFontColor(), 0xFFB66C);
  EXPECT_TRUE(f.CheckCloudMessagesTimer().Pending()) << "the messages show three ticks later";
  EXPECT_EQ(f.CheckCloudMessagesTimer().Timer()->interval(), 150);

  idle = 900000;
  for (int i = 0; i < 10; ++i)
    f.tmCloudTimer();
  EXPECT_EQ(sync.starts, 1) << "15 minutes without input";

  // Not while a time cell's editor is open.
  idle = 1000;
  f.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&f, WaitDeadlineMs));
  TFloatGrid& grid = *f.pgHourTable;
  f.btnAddActivityClick();
  grid.FocusCell(grid.GetValueIndex("StartTime"), 1, true);
  grid.EditCell(false);
  ASSERT_TRUE(f.HourTableEditing());
  for (int i = 0; i < 10; ++i)
    f.tmCloudTimer();
  EXPECT_EQ(sync.starts, 1);
  grid.DateEditor()->hide();
  f.tmCloudTimer();
  EXPECT_EQ(sync.starts, 2);
}

TEST_F(ClockTest, RemindersOfTheMissingConnectionAndOfTheRunningProject) {
  TQuillonMainForm& f = Start();
  TQuillon* q = GetQuillon();
  q->SetCloudConnectionMode(TQuillonConnectionMode::cmDisconnectedByError);
  q->SetMinimumSyncInterval(100);
  f.tmCloudTimer();
  EXPECT_EQ(f.BalloonAction(), TBalloonAction::baNotConnected);
  EXPECT_EQ(f.LastConnectionReminderTime, now);
  EXPECT_EQ(f.btnCloud->GlyphFontColor(), 0x0000FF);

  q->SetReminderInterval(10);
  f.fLastBaloonHint = now - 11 * OneMinute;
  f.tmRefresherTimer();
  EXPECT_EQ(f.fLastBaloonHint, now);
  EXPECT_EQ(f.BalloonAction(), TBalloonAction::baShowPanel);
  f.BalloonHint("x", "y", QSystemTrayIcon::Information, 100, TBalloonAction::baCloudError);
  now += 5 * OneMinute;
  f.tmRefresherTimer();
  EXPECT_EQ(f.BalloonAction(), TBalloonAction::baCloudError) << "not before the interval";

  // A balloon's click does its action once.
  f.BalloonHint("x", "y", QSystemTrayIcon::Information, 100, TBalloonAction::baNotConnected);
  f.BalloonClick();
  EXPECT_TRUE(f.isVisible()) << "the window comes to open the cloud menu";
  EXPECT_EQ(f.PageType(), TQUILPageType::qptProject);
  EXPECT_EQ(f.BalloonAction(), TBalloonAction::baShowPanel);
}

// The running project's name and description come from the user or from the cloud (a shared project's), here with
// markup that names a FIFO as an image. The tray's hint shows them as their characters and reads no file. The
// reminder shows them as its title over "Quillon": a title goes as it is, as Qt's own balloon draws it in a label of
// plain text and a notification server takes it as plain text. A body, such as a message of the cloud, goes as it is
// to Qt's own balloon and escaped where a notification server takes the body as markup.
// The hourly save and the reminder go by the time that passed: a wall clock set back a day stops neither, one set
// forward hurries neither, and no backup is named for a date the clock only jumped to.
TEST_F(ClockTest, TheHourlySaveAndTheReminderGoByTheTimeThatPassed) {
  TTestClock wall("Europe/Berlin", EncodeDateTime(2026, 12, 12, 9, 30, 0, 0));
  TQuillonMainForm& f = Start();
  ASSERT_TRUE(f.Save(TQUILSaveMode::qsmSilent));
  GetQuillon()->SetReminderInterval(10);
  f.tmRefresherTimer();
  ASSERT_EQ(f.BalloonAction(), TBalloonAction::baShowPanel) << "the first reminder";
  const auto saves = [&] { return f.LastSaveTime(); };
  const auto tick = [&] {
    f.BalloonHint("x", "y", QSystemTrayIcon::Information, 100, TBalloonAction::baCloudError);
    const TDateTime saved = saves();
    f.tmRefresherTimer();
    EXPECT_TRUE(WaitUntil([&] { return !f.SavingInBackground(); }));
    return std::make_pair(saves() != saved, f.BalloonAction() == TBalloonAction::baShowPanel);
  };

  wall.SetWall(-24 * 3600000LL);
  wall.PassMinutes(61);
  EXPECT_EQ(tick(), std::make_pair(true, true)) << "an hour passed, though the clock shows a day less";
  wall.SetWall(365LL * 24 * 3600000);
  wall.PassMinutes(1);
  EXPECT_EQ(tick(), std::make_pair(false, false)) << "a minute passed, though the clock shows a year more";
  ASSERT_TRUE(f.Save(TQUILSaveMode::qsmSilent));
  const QStringList backups = QDir(Data()).entryList({"QuillonData-*.bak"});
  EXPECT_TRUE(backups.filter("2027").isEmpty()) << qPrintable(backups.join(' '));
  EXPECT_FALSE(backups.filter("20261212").isEmpty()) << qPrintable(backups.join(' '));
}

// A change of the wall clock while a timer runs is told once, in the journal and to the user; the running row
// shows the time that passed.
TEST_F(ClockTest, AClockChangeWhileATimerRunsIsToldOnce) {
  TTestClock wall("Europe/Berlin", EncodeDateTime(2026, 12, 12, 9, 30, 0, 0));
  TQuillonMainForm& f = Start();
  TQuillonProject* project = f.GetSelectedProject();
  ASSERT_NE(project, nullptr);
  QStringList balloons;
  f.OnBalloonHint = [&](const QString& Title, const QString& Text) { balloons << Title + u'|' + Text; };
  project->SetActive(true);
  f.FillHourTable(project, nullptr);
  wall.PassMinutes(20);
  wall.SetWall(2 * 3600000LL);
  f.tmRefresherTimer();
  f.tmRefresherTimer();
  ASSERT_EQ(balloons.size(), 1) << qPrintable(balloons.join('\n'));
  EXPECT_TRUE(balloons[0].startsWith("Quillon|The clock went forward by 2 hours 0 min while "))
      << qPrintable(balloons[0]);
  EXPECT_NEAR(f.pgHourTable->GetValueAsDateTime("Duration", f.pgHourTable->RowCount() - 1), 20 * OneMinute, 1e-6);
}

TEST_F(ClockTest, TheTrayHintAndTheTraysMessagesShowOutsideMarkupAsItsCharacters) {
  TFifoWatch fifo;
  ASSERT_TRUE(fifo.Made());
  TQuillonMainForm& f = Start();
  TQuillon* q = GetQuillon();
  const QString name = QStringLiteral("<b>x</b> & <img src=\"%1\">").arg(fifo.Path());
  const QString escapedName =
      QStringLiteral("&lt;b&gt;x&lt;/b&gt; &amp; &lt;img src=&quot;%1&quot;&gt;").arg(fifo.Path());
  TQuillonProject* project = q->Projects().Add();
  project->SetUniqueName(name);
  project->SetActive(true);
  q->ActiveActivity()->SetDescription(QStringLiteral("Fix \"a < b\"\r\n<i>then</i> ship"));
  f.UpdateHint();
  const QString shown = "Running: " + name + " (0 h 0 m)\nFix \"a < b\"\n<i>then</i> ship";
  ASSERT_EQ(LFLineBreaks(f.TrayHint()), shown);

  auto* tray = f.findChild<QSystemTrayIcon*>();
  ASSERT_TRUE(tray);
  const QString hint = tray->toolTip();
  EXPECT_EQ(hint, PlainHint(shown));
  // Qt takes a hint with tags for rich text: laid out as such, it shows these characters and no image.
  QTextDocument document;
  document.setHtml(hint);
  EXPECT_GT(document.size().height(), 0);
  EXPECT_EQ(document.toPlainText(), HintText(hint));
  EXPECT_EQ(fifo.Opened(), 0) << "no file the hint names is read";

  QStringList handed;
  f.OnTrayMessage = [&](const QString& Title, const QString& Body) { handed << Title + ": " + Body; };
  q->SetReminderInterval(10);
  struct Case {
    const char* what;
    bool markup;
    QString message;  // the body of the cloud's message
  } cases[] = {
      {"Qt's own balloon", false, "Shared " + name},
      {"a notification server that takes markup", true, "Shared " + escapedName},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetTrayMessageBodyIsMarkup(c.markup);
    handed.clear();
    f.fLastBaloonHint = now - 11 * OneMinute;
    f.tmRefresherTimer();
    f.BalloonHint("Shared " + name, "Quillon Cloud message", QSystemTrayIcon::Information, 100,
                  TBalloonAction::baCloudMessage);
    EXPECT_EQ(handed, (QStringList{shown + ": Quillon", "Quillon Cloud message: " + c.message}));
  }
  EXPECT_EQ(fifo.Opened(), 0) << "no file the messages name is read";
}

// Where the tray is a status notifier item (a D-Bus tray), the program's tray icon is given the running text itself
// as its hint: markup-like characters as they are, the project's name on one line with a space for each of its line
// breaks, and every line break of the description an LF, so that no host joins the words either side of one.
TEST_F(ClockTest, OnADBusTrayTheIconsHintIsThePlainTextWithItsLineBreaks) {
  SetTrayIsStatusNotifierItem(true);
  SetTrayMessageBodyIsMarkup(false);
  TQuillonMainForm& f = Start();
  TQuillon* q = GetQuillon();
  TQuillonProject* project = q->Projects().Add();
  project->SetUniqueName(QStringLiteral("<b>Alpha</b>\u2028Beta\r\nGamma\vDelta"));
  project->SetActive(true);
  q->ActiveActivity()->SetDescription(QStringLiteral("Fix \"a < b\"\r<i>then</i> ship"));
  f.UpdateHint();
  auto* tray = f.findChild<QSystemTrayIcon*>();
  ASSERT_TRUE(tray);
  EXPECT_EQ(tray->toolTip(),
            QStringLiteral("Running: <b>Alpha</b> Beta  Gamma Delta (0 h 0 m)\nFix \"a < b\"\n<i>then</i> ship"));
}

TEST_F(MainFormPanelTest, TheTrayClickShowsOrHidesThePanelAndTheReminderWaitsWhileItShows) {
  TQuillonMainForm& f = Start();
  Panel().Close(true);
  ASSERT_FALSE(Panel().Showing());
  f.TrayIconClick();
  EXPECT_TRUE(Panel().Showing());
  f.TrayIconClick();
  EXPECT_TRUE(WaitUntil([&] { return !Panel().Showing(); })) << "the panel hides";

  GetQuillon()->Execute();
  GetQuillon()->SetReminderInterval(1);
  f.BalloonHint("x", "y", QSystemTrayIcon::Information, 100, TBalloonAction::baCloudMessage);
  f.fLastBaloonHint = now - 1;
  f.tmRefresherTimer();
  EXPECT_EQ(f.fLastBaloonHint, now);
  EXPECT_EQ(f.BalloonAction(), TBalloonAction::baCloudMessage) << "no balloon while the panel shows";
}

TEST_F(ClockTest, TheRefresherRewritesTheRunningRowAndChangesRefillTheTableOnce) {
  TQuillonMainForm& f = Start();
  TQuillonProject* project = f.GetSelectedProject();
  ASSERT_NE(project, nullptr);
  project->SetActive(true);
  f.UpdateTableTimer().Stop();
  f.FillHourTable(project, nullptr);
  TFloatGrid& grid = *f.pgHourTable;
  EXPECT_NEAR(grid.GetValueAsDateTime("Duration", 1), 0, 1e-9);
  now += 10 * OneMinute;
  f.tmRefresherTimer();
  EXPECT_NEAR(grid.GetValueAsDateTime("Duration", 1), 10 * OneMinute, 1e-6);
  EXPECT_EQ(f.Label2->text(), "0 hours 10 min");

  for (int i = 0; i < 5; ++i)
    f.DataChanged();
  EXPECT_TRUE(f.UpdateTableTimer().Pending());
  for (int i = 0; i < 4; ++i)
    f.UpdateTableTimer().Tick();
  EXPECT_FALSE(f.UpdateTableTimer().Pending());
}

TEST_F(ClockTest, AnUpdateCheckerIsMadeAtTheFirstIdleAndShowsItsFindingInTheBanner) {
  UseFakeChecker(true);
  TQuillonMainForm& f = Start();
  EXPECT_FALSE(f.CheckUpdates1->isEnabled());
  f.ApplicationIdle();
  ASSERT_NE(checker, nullptr);
  EXPECT_TRUE(checker->config.endsWith("/Updater.xml"));
  EXPECT_EQ(checker->key, "QUIL1");
  EXPECT_TRUE(checker->php);
  EXPECT_EQ(checker->user, TUpdateUserType::utFull);
  ASSERT_EQ(checker->runs.size(), 1u);
  EXPECT_EQ(checker->runs[0], TUpdateOptions{TUpdateOption::uoInstallSilent});
  EXPECT_TRUE(f.CheckUpdates1->isEnabled());
  f.ApplicationIdle();
  EXPECT_EQ(checker->runs.size(), 1u) << "only the first idle";

  bool open = true;
  checker->OnUpdateAvailable("Quillon 2.0 is available.", "", open);
  EXPECT_FALSE(open);
  EXPECT_TRUE(f.pnlUpdate->isVisibleTo(&f));
  EXPECT_EQ(f.pnlUpdate->Caption(), "Quillon 2.0 is available. Download the setup of the new version?");
  EXPECT_EQ(f.btnInstallUpdate->Caption(), "Download setup and show its folder") << "the setup is never run";
  EXPECT_EQ(f.BalloonAction(), TBalloonAction::baUpdateDetails);
  f.BalloonClick();
  ASSERT_EQ(checker->runs.size(), 2u);
  EXPECT_TRUE(checker->runs[1].Contains(TUpdateOption::uoShowDetails));

  f.CheckUpdates1->trigger();
  EXPECT_EQ(checker->runs.size(), 3u);
  f.BtnClose->OnClick(f.BtnClose);
  EXPECT_FALSE(f.pnlUpdate->isVisibleTo(&f));
  checker->OnUpdateAvailable("Quillon 2.0 is available.", "", open);
  EXPECT_FALSE(f.pnlUpdate->isVisibleTo(&f)) << "the same news is told once";

  // The refresher checks again after an hour.
  now += 2.0 / 24;
  f.tmRefresherTimer();
  EXPECT_EQ(checker->runs.size(), 4u);
  EXPECT_EQ(f.LastUpdateCheckTime, now);

  // A started setup leaves the program running with its data saved.
  checker->result = TUpdateResult::urNewVersionInstall;
  const TDateTime saved = f.LastSaveTime();
  now += OneMinute;
  checker->OnComplete();
  EXPECT_FALSE(f.Terminating());
  EXPECT_TRUE(WaitUntil([&] { return f.LastSaveTime() > saved; }));
}

TEST_F(ClockTest, OneUpdateCheckPerStartUntilTheHourIsOver) {
  UseFakeChecker(true);
  TQuillonMainForm& f = Start();
  f.ApplicationIdle();
  ASSERT_NE(checker, nullptr);
  // The refresher ticks every 30 s; the check of the first idle moment counts as this hour's.
  for (int tick = 1; tick < 120; ++tick) {
    now += 30 * OneSecond;
    f.tmRefresherTimer();
  }
  EXPECT_EQ(checker->runs.size(), 1u);
  now += 2 * OneMinute;
  f.tmRefresherTimer();
  EXPECT_EQ(checker->runs.size(), 2u) << "an hour after the start";
}

TEST_F(ClockTest, CheckUpdatesWithoutAnUpdateServerSaysSoAndAsksNobody) {
  UseFakeChecker(false);
  TQuillonMainForm& f = Start();
  f.ApplicationIdle();
  ASSERT_NE(checker, nullptr);
  const size_t runs = checker->runs.size();
  ASSERT_TRUE(f.CheckUpdates1->isEnabled());
  f.CheckUpdates1->trigger();
  EXPECT_EQ(checker->runs.size(), runs);
  ASSERT_EQ(dialogs->information.size(), 1);
  EXPECT_TRUE(dialogs->information[0].startsWith("No update server is set, so Quillon cannot look for a new "
                                                 "version."))
      << dialogs->information[0].toStdString();
  EXPECT_TRUE(dialogs->information[0].contains("UpdateURL"));
}

TEST_F(ClockTest, ABackgroundSynchronisationSpinsTheBusySignInPlaceOfTheStatusGlyph) {
  TQuillonMainForm& f = Start();
  TQuillon* q = GetQuillon();
  TQuillonProject* shared = q->Projects().Add();
  shared->SetName("Shared");
  shared->SetdbID(1001);
  q->SetCloudConnectionMode(TQuillonConnectionMode::cmConnected);
  q->SetMinimumSyncInterval(0);
  f.UpdateButtons(shared, true);
  f.ProjectSelected();
  ASSERT_TRUE(f.lbStatus->isVisibleTo(&f));
  ASSERT_FALSE(f.idSyncing->isVisibleTo(&f));

  for (bool completed : {true, false}) {
    f.tmCloudTimer();
    ASSERT_TRUE(f.idSyncing->Active()) << completed;
    EXPECT_TRUE(f.idSyncing->isVisibleTo(&f)) << completed;
    EXPECT_FALSE(f.lbStatus->isVisibleTo(&f)) << "the busy sign takes the glyph's place";
    EXPECT_TRUE(f.btnCloud->Animating());
    if (completed) {
      sync.done({});
    } else {
      // No completion came, and the cloud layer's queue is empty: the next tick below the threshold stops it.
      q->SetMinimumSyncInterval(15);
      f.tmCloudTimer();
      q->SetMinimumSyncInterval(0);
    }
    EXPECT_FALSE(f.idSyncing->Active()) << completed;
    EXPECT_FALSE(f.idSyncing->isVisibleTo(&f)) << completed;
    EXPECT_TRUE(f.lbStatus->isVisibleTo(&f)) << completed;
    EXPECT_FALSE(f.btnCloud->Animating()) << completed;
  }
}
