/*
 * Tests the root TQuillon: its defaults and desktop panel, identifiers, renames of statuses and
 * tasks, the totals line, panel buttons and tray animation, and the path of a timer from start to
 * stop. Projects start and stop timers through SetActive or SetActivePast, which go through the
 * root's active activity; for a new activity the root takes task, text and price from the
 * project's history and the task list. Later tests check that deleting or removing what runs
 * clears the root's references, and that cloud housekeeping treats shared and local projects
 * apart. The fixture counts OnChange notices and checks each comes from the root.
 */
#include "ModelFixture.h"

#include "graphics/IconLibrary.h"
#include "graphics/ImageList.h"
#include "model/MirelThreads.h"

#include <QFontInfo>

class QuillonRootTest : public ModelTest {
protected:
  void SetUp() override {
    ModelTest::SetUp();
    // Every notice must come from the root itself; changes counts them for tests that reset it
    // before the step they measure.
    Q().OnChange = [this](TQuillon* sender) {
      EXPECT_EQ(sender, &Q());
      ++changes;
    };
  }
  int changes = 0;
};

TEST_F(QuillonRootTest, CreationSetsDefaultsAndPanel) {
  EXPECT_TRUE(QuillonExists());
  TQuillon& q = Q();
  EXPECT_FALSE(q.ShowPrices());
  EXPECT_FALSE(q.ShowProjectPrices());
  EXPECT_EQ(q.ReminderInterval(), 0);
  EXPECT_EQ(q.IdleReminderTimeOut(), 5);
  EXPECT_EQ(q.PopupPosition(), TJvDesktopAlertPosition::dapBottomRight);
  EXPECT_EQ(q.DefaultDuration(), 60);
  EXPECT_EQ(q.MinimumDuration(), 1);
  EXPECT_EQ(q.MinimumSyncInterval(), 1);
  EXPECT_EQ(q.InactiveTimerColor(), 0xF5F5F5);
  EXPECT_TRUE(q.ResetInactiveTimerColor());
  EXPECT_FALSE(q.KeepDuration());
  EXPECT_EQ(q.ReportPeriod(), TQuillonPeriodType::qlpNone);
  EXPECT_EQ(q.DecimalResolution(), 2);
  EXPECT_TRUE(q.InformProjectUsers());
  EXPECT_FALSE(q.StartDefaultTask());
  EXPECT_EQ(q.GridFontSize(), 0);
  EXPECT_EQ(q.GridFontName(), "");
  EXPECT_EQ(q.SortMode(), TQuillonSortMode::smNone);
  EXPECT_EQ(q.BackupInterval(), TQuillonBackupInterval::qbiDay);
  EXPECT_EQ(q.CloudConnectionMode(), TQuillonConnectionMode::cmNoCloud);
  EXPECT_FALSE(q.CloudConnectionAllowed());
  EXPECT_EQ(q.CloudEmail(), "");
  EXPECT_EQ(q.CloudUserID(), 0);
  EXPECT_TRUE(q.PortableMode());  // a build tree is not an installed program

  // A new root holds exactly the two default statuses, Open and Closed.
  ASSERT_EQ(q.Statuses().Count(), 2);
  EXPECT_EQ(q.Statuses().GetDefaultStatusName(TQuillonStatusType::qlsOpen), "Open");
  EXPECT_EQ(q.Statuses().GetDefaultStatusName(TQuillonStatusType::qlsClosed), "Closed");

  FakeDesktopAlert& da = Panel();
  // The panel can be moved but not clicked, has no display duration of its own (0) and does not
  // reset its location.
  EXPECT_FALSE(da.options.Contains(TJvDesktopAlertOption::daoCanClick));
  EXPECT_TRUE(da.options.Contains(TJvDesktopAlertOption::daoCanMove));
  EXPECT_EQ(da.style.duration, 0u);
  EXPECT_FALSE(da.location.alwaysReset);
  // The buttons take the root as the source of their totals line.
  EXPECT_EQ(Buttons().totals, &q);
  EXPECT_EQ(da.images, &GetIconListLibrary().SmallImageList());
}

TEST_F(QuillonRootTest, WithoutUserInterfaceThereIsNoPanel) {
  // After finalizing, an empty factory makes the next root come without a panel, so DA() is
  // nullptr.
  FinalizeQuillonUnit();
  EXPECT_FALSE(QuillonExists());
  SetDesktopAlertFactory({});
  EXPECT_EQ(Q().DA(), nullptr);
  TQuillonProject* p = AddProject("P");
  // Execute, UpdateGUI, the position setter and removing a project all must work without a panel;
  // the position is still kept.
  Q().Execute();
  Q().UpdateGUI(true);
  Q().SetPopupPosition(TJvDesktopAlertPosition::dapCustom);
  EXPECT_EQ(Q().PopupPosition(), TJvDesktopAlertPosition::dapCustom);
  Q().Projects().RemoveProject(p, true);
  EXPECT_EQ(Q().Projects().Count(), 0);
}

TEST_F(QuillonRootTest, FontTypeFollowsInstalledFonts) {
  // Carlito is installed as Calibri's metric-compatible face; no light Calibri and no Segoe UI are.
  const bool carlito = QFontInfo(QFont("Calibri")).family() == "Carlito";
  if (!carlito)
    GTEST_SKIP() << "fonts-crosextra-carlito is not installed";
  // With Carlito matching Calibri the root picks the Calibri font type, and Execute hands it on to
  // the alerts.
  EXPECT_EQ(Q().FontType(), TQUilFontType::ftCalibriDefault);
  Q().Execute();
  EXPECT_EQ(AlertFontType, TQUilFontType::ftCalibriDefault);
}

TEST_F(QuillonRootTest, IdentifiersCombineUserHashAndCounter) {
  Q().SetUserHash(0x12345678);
  Q().SetLastID(41);
  // GenerateID raises the counter first and puts the user hash in the upper 32 bits: 0x12345678
  // with 41 + 1 = 42 = 0x2A gives 0x123456780000002A.
  EXPECT_EQ(Q().GenerateID(), 0x123456780000002ALL);
  EXPECT_EQ(Q().LastID(), 42u);
  Q().SetUserHash(0x80000001);
  // A hash with its top bit set makes the int64 negative, so the compare goes through uint64_t;
  // the counter goes on to 43 = 0x2B.
  EXPECT_EQ(static_cast<uint64_t>(Q().GenerateID()), 0x800000010000002Bull);

  // Each GenerateUserID gives a different hash and leaves the counter at 43.
  Q().GenerateUserID();
  const uint32_t first = Q().UserHash();
  Q().GenerateUserID();
  EXPECT_NE(Q().UserHash(), first);
  EXPECT_EQ(Q().LastID(), 43u);
}

TEST_F(QuillonRootTest, IDHashIsTheByteHashOfTheIdentifier) {
  TQuillonProject* p = AddProject("P");
  TQuillonActivity* a = p->Activities().Add(false);
  struct Case {
    int64_t id;
    uint32_t hash;
  } cases[] = {
      {0, 5381u}, {1, 0x42109124u}, {0x0102030405060708LL, 0xDCC6340Du}, {-1, 5381u}, {0x100, 0x40101104u},
  };
  // The hash depends only on the identifier's value and is checked against fixed results,
  // including 0, -1 and a value with one byte set.
  for (const Case& c : cases) {
    a->SetID(c.id);
    EXPECT_EQ(a->IDHash(), c.hash) << c.id;
  }
}

TEST_F(QuillonRootTest, SettingTheSameActivityChangesNothing) {
  TQuillonProject* p = AddProject("P");
  p->SetActive(true);
  TQuillonActivity* a = Q().ActiveActivity();
  changes = 0;
  // Setting the activity that already runs is a no-op: no notice, and the stored end stays 0.
  Q().SetActiveActivity(a);
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(a->StoredEndTime(), 0);
}

TEST_F(QuillonRootTest, StoppingAPendingActivityKeepsItPending) {
  TQuillonProject* p = AddProject("P");
  p->SetActive(true);
  TQuillonActivity* a = Q().ActiveActivity();
  // A pending activity keeps that state when stopped, while its end is still stored.
  a->SetModifiedState(TQuillonActivityModified::msPending);
  AdvanceSeconds(60);
  Q().SetActiveActivity(nullptr);
  EXPECT_EQ(a->Modified(), TQuillonActivityModified::msPending);
  EXPECT_EQ(a->StoredEndTime(), clock);
}

TEST_F(QuillonRootTest, GridFontFallbacks) {
  // With no grid font size or name set, the getters fall back to DefaultGridFontSize and Calibri;
  // set values win.
  DefaultGridFontSize = 11;
  EXPECT_EQ(Q().GetGridFontSize(), 11);
  EXPECT_EQ(Q().GetGridFontName(), "Calibri");
  Q().SetGridFontSize(14);
  Q().SetGridFontName("Carlito");
  EXPECT_EQ(Q().GetGridFontSize(), 14);
  EXPECT_EQ(Q().GetGridFontName(), "Carlito");
  Q().SetCurrency("EUR");
  // The currency is put in front of a format with two decimals, one form for text and one for the
  // grid.
  EXPECT_EQ(Q().CurrencyFormat(), "EUR %.2f");
  EXPECT_EQ(Q().CurrencyGridFormat(), ".EUR 0.00");
  EXPECT_EQ(Q().Week(), 11);
}

TEST_F(QuillonRootTest, ChangeStatusName) {
  // A rename fails when the new name belongs to another status or equals the old one, and nothing
  // changes then.
  EXPECT_FALSE(Q().ChangeStatusName("Open", "Closed"));
  EXPECT_FALSE(Q().ChangeStatusName("Open", "Open"));
  EXPECT_EQ(Q().Statuses().GetStatus(0)->Name(), "Open");

  TQuillonProject* p = AddProject("P");
  // A stopped activity of one hour started just before the current clock.
  TQuillonActivity* stopped = AddActivity(p, clock - 1, 1);
  p->SetActive(true);
  TQuillonActivity* running = Q().ActiveActivity();
  // Renaming the open status renames it in every activity as well, stopped or running.
  EXPECT_TRUE(Q().ChangeStatusName("Open", "Todo"));
  EXPECT_EQ(Q().Statuses().GetStatus(0)->Name(), "Todo");
  EXPECT_EQ(stopped->Status(), "Todo");
  EXPECT_EQ(running->Status(), "Todo");

  // A closed status is not given to the running activity.
  EXPECT_TRUE(Q().ChangeStatusName("Closed", "Done"));
  running->SetStatus("Done");
  EXPECT_EQ(running->Status(), "Todo");
}

TEST_F(QuillonRootTest, ChangeTaskNameRenamesEverywhere) {
  Q().Tasks().Add("Work")->SetPrice(59);
  Q().Tasks().Add("Travel")->SetPrice(39);
  TQuillonProject* p = AddProject("P");
  TQuillonProject* own = AddProject("Own");
  own->ProjectTasks().Add("Design");
  TQuillonActivity* a = AddActivity(p, clock - 1, 1, "Work");
  TQuillonActivity* b = AddActivity(own, clock - 1, 1, "Design");
  b->SetTaskName("Work");  // a task name the own list does not know stays as written
  EXPECT_EQ(Q().Tasks().GetPrice("Work"), 59);  // builds the name index before the rename

  // A rename onto an existing task fails; a success moves the price to the new name, leaves the
  // old name unknown with price 0, and renames activities of every project.
  EXPECT_FALSE(Q().ChangeTaskName("Work", "Travel"));
  EXPECT_TRUE(Q().ChangeTaskName("Work", "Labour"));
  EXPECT_EQ(Q().Tasks().GetPrice("Labour"), 59);
  EXPECT_EQ(Q().Tasks().GetPrice("Work"), 0);
  EXPECT_EQ(a->TaskName(), "Labour");
  EXPECT_EQ(b->TaskName(), "Labour");
}

TEST_F(QuillonRootTest, TotalsLineInEveryLayout) {
  Q().SetCurrency("$");
  TQuillonProject* p = AddProject("P");
  TQuillonProject* archived = AddProject("A");
  AddActivity(p, clock - 1, 2.5, {}, 40);                       // 100
  AddActivity(p, clock - 40, 1, {}, 10);                        // other month: 10
  TQuillonActivity* budget = AddActivity(p, clock - 1, 0, {}, 500);
  budget->SetTaskType(TQuillonTaskType::ttBudget);              // no duration: its price
  TQuillonActivity* fix = AddActivity(p, clock - 1, 3, {}, 70);
  fix->SetTaskType(TQuillonTaskType::ttFixPrice);               // not counted here
  TQuillonActivity* closed = AddActivity(p, clock - 1, 3, {}, 70);
  closed->SetStatus("Closed");
  AddActivity(archived, clock - 1, 5, {}, 70);
  archived->SetArchived(true);

  // Without prices the total counts standard activities only: 2.5 h + 1 h = 3 h 30 min; the
  // fixed-price, closed and archived ones add nothing.
  EXPECT_EQ(Q().GetTotalStr(TQUilLayout::qllDefault), "3 hours 30 min");
  EXPECT_EQ(Q().GetTotalStr(TQUilLayout::qllCompact), "3 hours 30 min");
  Q().SetShowPrices(true);
  // With prices: 100 + 10 + 500 for the budget = 610; the compact layout never shows the price.
  EXPECT_EQ(Q().GetTotalStr(TQUilLayout::qllDefault), "3 hours 30 min - $610.00");
  EXPECT_EQ(Q().GetTotalStr(TQUilLayout::qllNone), "3 hours 30 min - $610.00");
  EXPECT_EQ(Q().GetTotalStr(TQUilLayout::qllCompact), "3 hours 30 min");

  Q().SetReportPeriod(TQuillonPeriodType::qlMonth);
  // A month period drops the activity from 40 days ago: 2.5 h and 100 + 500 = 600, followed by a
  // suffix naming the period.
  EXPECT_EQ(Q().GetTotalStr(TQUilLayout::qllDefault), "2 hours 30 min - $600.00 (this month)");
  const std::pair<TQuillonPeriodType, const char*> suffixes[] = {
      {TQuillonPeriodType::qlDay, " (today)"},          {TQuillonPeriodType::qlWeek, " (this week)"},
      {TQuillonPeriodType::qlQuarter, " (this quarter)"}, {TQuillonPeriodType::qlYear, " (this year)"},
  };
  for (const auto& [period, suffix] : suffixes) {
    Q().SetReportPeriod(period);
    // Each period adds its own suffix, in the compact layout too.
    EXPECT_TRUE(Q().GetTotalStr(TQUilLayout::qllCompact).endsWith(suffix)) << suffix;
  }
}

TEST_F(QuillonRootTest, PanelButtonsFollowSortMode) {
  TQuillonProject* b = AddProject("beta 10");
  TQuillonProject* a = AddProject("Beta 9");
  TQuillonProject* c = AddProject("alpha");
  c->SetArchived(true);
  AddActivity(a, clock - 3, 1);
  AddActivity(b, clock - 1, 1);
  AddActivity(c, clock - 2, 1);

  Q().Execute();
  // Without sort mode the buttons follow the order of adding, and the archived project still gets
  // one.
  EXPECT_EQ(Buttons().Names(), (QStringList{"beta 10", "Beta 9", "alpha"}));
  EXPECT_EQ(Panel().executes, 1);
  EXPECT_EQ(Buttons().reAligns, 1);
  Q().SetSortMode(TQuillonSortMode::smName);
  Q().ReSyncButtons();
  // Name order ignores case and compares numbers by value, so 9 comes before 10.
  EXPECT_EQ(Buttons().Names(), (QStringList{"alpha", "Beta 9", "beta 10"}));
  Q().SetSortMode(TQuillonSortMode::smTime);
  Q().ReSyncButtons();
  // Time order puts the latest activity first: beta 10 (clock - 1), alpha (clock - 2), Beta 9
  // (clock - 3).
  EXPECT_EQ(Buttons().Names(), (QStringList{"beta 10", "alpha", "Beta 9"}));

  // UpdateGUI(false) refreshes each button and the header once without re-aligning; true re-aligns
  // as well.
  Q().UpdateGUI(false);
  for (const auto& button : Buttons().buttons)
    EXPECT_EQ(button->refreshes, 1);
  EXPECT_EQ(Panel().form.headerRefreshes, 1);
  const int aligned = Buttons().reAligns;
  Q().UpdateGUI(true);
  EXPECT_EQ(Buttons().reAligns, aligned + 1);
  EXPECT_EQ(Panel().form.headerRefreshes, 2);
}

TEST_F(QuillonRootTest, PopupPositionMovesAndUnlocksThePanel) {
  FakeDesktopAlert& da = Panel();
  // Setting the position the panel already has changes nothing on it.
  Q().SetPopupPosition(TJvDesktopAlertPosition::dapBottomRight);
  EXPECT_EQ(da.location.positionSets, 0);
  // Custom keeps the panel movable, and before Execute no shown position is updated.
  Q().SetPopupPosition(TJvDesktopAlertPosition::dapCustom);
  EXPECT_EQ(da.location.position, TJvDesktopAlertPosition::dapCustom);
  EXPECT_TRUE(da.options.Contains(TJvDesktopAlertOption::daoCanMove));
  EXPECT_EQ(da.positionUpdates, 0);
  Q().Execute();
  // After Execute a corner position locks the panel and updates its position once.
  Q().SetPopupPosition(TJvDesktopAlertPosition::dapTopLeft);
  EXPECT_FALSE(da.options.Contains(TJvDesktopAlertOption::daoCanMove));
  EXPECT_FALSE(da.options.Contains(TJvDesktopAlertOption::daoCanMoveAnywhere));
  EXPECT_EQ(da.positionUpdates, 1);
}

namespace {
// Tray icon whose image list and index the test sets directly; the root reads them when the tray
// animates.
class FakeTray : public TTrayIcon {
public:
  TCustomImageList* Icons() const override { return list; }
  int32_t IconIndex() const override { return index; }
  TCustomImageList* list = nullptr;
  int32_t index = 0;
};
}  // namespace

TEST_F(QuillonRootTest, TrayAnimationDrivesPanelHeader) {
  TCustomImageList trayIcons(16, 16);
  TCustomImageList images24(24, 24);
  FakeTray tray;
  tray.list = &trayIcons;
  int animated = 0;
  Q().OnTrayIconAnimate = [&](TQuillon*) { ++animated; };
  // SetTrayIcon hooks the tray's OnAnimate, which copies the tray's list and index to the panel
  // header and then calls OnTrayIconAnimate.
  Q().SetTrayIcon(&tray);
  tray.index = 3;
  tray.OnAnimate();
  EXPECT_EQ(Panel().form.images, tray.list);
  EXPECT_EQ(Panel().form.iconIndex, 3);
  EXPECT_EQ(animated, 1);

  // Once 24-pixel images are set the header keeps them and only takes the index from the tray.
  Q().SetImages24(&images24);
  EXPECT_EQ(Panel().form.images, &images24);
  tray.index = 4;
  tray.OnAnimate();
  EXPECT_EQ(Panel().form.images, &images24);
  EXPECT_EQ(Panel().form.iconIndex, 4);
  // Clearing the tray unhooks OnAnimate, so no callback into the root stays behind in the tray.
  Q().SetTrayIcon(nullptr);
  EXPECT_FALSE(tray.OnAnimate);
}

TEST_F(QuillonRootTest, CloseQueryRefusesWhileATimerRuns) {
  QStringList messages;
  SetShowMessageFunction([&](const QString& text) { messages << text; });
  bool canClose = true;
  // With no timer running closing is allowed; with one it is refused, the panel is shown once and
  // one message is given.
  Q().CloseQuery(canClose);
  EXPECT_TRUE(canClose);
  AddProject("P")->SetActive(true);
  Q().CloseQuery(canClose);
  EXPECT_FALSE(canClose);
  EXPECT_EQ(Panel().executes, 1);
  EXPECT_EQ(messages, QStringList{"Cannot close, quillon still running. Please stop the quillon before close"});
  // Restored because the function captures the local list, which ends with this test.
  SetShowMessageFunction({});
}

TEST_F(QuillonRootTest, CreateInitialProjects) {
  // Besides one demo project in the first palette colour and three tasks, the user gets a nonzero
  // hash.
  Q().CreateInitialProjects();
  EXPECT_NE(Q().UserHash(), 0u);
  ASSERT_EQ(Q().Tasks().Count(), 3);
  EXPECT_EQ(Q().Tasks().GetPrice("Work"), 59.0);
  EXPECT_EQ(Q().Tasks().GetPrice("Travel"), 39.0);
  EXPECT_EQ(Q().Tasks().GetTaskType("Budget"), TQuillonTaskType::ttBudget);
  ASSERT_EQ(Q().Projects().Count(), 1);
  EXPECT_EQ(Q().Projects().GetProject(0)->Name(), "Demo Project");
  EXPECT_EQ(Q().Projects().GetProject(0)->Color(), ProjectPalette[0]);
}

// ---------------------------------------------------------------------------------------------------------------
// The road of a timer

TEST_F(QuillonRootTest, StartContinuesTheLatestActivity) {
  // Two stopped activities; the later one, at clock - 1 with price 90, is the one a new start
  // continues.
  Q().Tasks().Add("Work")->SetPrice(59);
  Q().Tasks().Add("Support")->SetPrice(80);
  TQuillonProject* p = AddProject("P");
  AddActivity(p, clock - 2, 1, "Work", 65)->SetDescription("older");
  AddActivity(p, clock - 1, 1, "Support", 90)->SetDescription("Fixing the printer");
  changes = 0;

  p->SetActive(true);
  TQuillonActivity* a = Q().ActiveActivity();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(Q().ActiveProject(), p);
  EXPECT_EQ(Q().LastActiveProject(), p);
  EXPECT_TRUE(p->GetActive());
  EXPECT_EQ(a->StartTime(), clock);
  EXPECT_EQ(a->StoredEndTime(), 0);
  EXPECT_EQ(a->TaskName(), "Support");
  EXPECT_EQ(a->Description(), "Fixing the printer");
  EXPECT_EQ(a->Price(), 90);  // the price this project last used wins over the list price
  EXPECT_EQ(a->Status(), "Open");
  EXPECT_EQ(a->Modified(), TQuillonActivityModified::msModified);
  EXPECT_NE(a->ID(), 0);
  EXPECT_EQ(changes, 2);  // the active activity changed, then the project's own notice
  EXPECT_EQ(p->GetTask(), "Support");
  EXPECT_EQ(p->GetText(), "Fixing the printer");

  AdvanceSeconds(1800);
  EXPECT_NEAR(a->DurationHours(), 0.5, 1e-6);
  EXPECT_EQ(a->StoredEndTime(), 0);  // the stored end stays while the clock runs
  EXPECT_EQ(a->EndTime(), clock);
}

TEST_F(QuillonRootTest, StartWithoutHistoryTakesTheDefaultTask) {
  TQuillonProject* empty = AddProject("Empty");
  empty->SetActive(true);
  TQuillonActivity* bare = Q().ActiveActivity();
  // With no history and an empty task list the start gets an empty task, price 0 and the text
  // New....
  EXPECT_EQ(bare->TaskName(), "");
  EXPECT_EQ(bare->Price(), 0);
  EXPECT_EQ(bare->Description(), "New...");

  Q().Tasks().Add("Work")->SetPrice(59);
  TQuillonTask* fixed = Q().Tasks().Add("Fixed");
  fixed->SetTaskType(TQuillonTaskType::ttFixPrice);
  fixed->SetPrice(500);
  TQuillonProject* p = AddProject("P");
  // The latest activities are fixed-price and budget; neither is continued, so the start takes the
  // standard task Work with its list price 59.
  AddActivity(p, clock - 1, 1, "Fixed", 500);
  TQuillonActivity* budget = AddActivity(p, clock - 1, 1, {}, 900);
  budget->SetTaskType(TQuillonTaskType::ttBudget);
  p->SetActive(true);
  TQuillonActivity* a = Q().ActiveActivity();
  EXPECT_EQ(a->TaskName(), "Work");
  EXPECT_EQ(a->TaskType(), TQuillonTaskType::ttStandard);
  EXPECT_EQ(a->Price(), 59);
  EXPECT_EQ(a->Description(), "New...");
}

TEST_F(QuillonRootTest, FindPriceWithStartDefaultTaskAndHiddenPrices) {
  Q().Tasks().Add("Work")->SetPrice(59);
  Q().Tasks().Add("Support")->SetPrice(80)
      ;
  // Support, at index 1, becomes the default task.
  Q().Tasks().GetTask(1)->SetIsDefault(true);
  TQuillonProject* p = AddProject("P");
  AddActivity(p, clock - 2, 1, "Support", 95);
  AddActivity(p, clock - 1, 1, "Work", 70)->SetDescription("last");

  // Each case sets whether to start the default task and the project's cloud price option and
  // usage, then lets FindPrice work on a new activity holding Work at 70.
  struct Case {
    bool startDefault;
    TQuillonPriceOption option;
    TQuillonPriceUsage usage;
    const char* task;
    double price;
  } cases[] = {
      {false, TQuillonPriceOption::poPrice, TQuillonPriceUsage::puDefault, "Work", 70},
      {true, TQuillonPriceOption::poPrice, TQuillonPriceUsage::puDefault, "Support", 95},
      {false, TQuillonPriceOption::poNone, TQuillonPriceUsage::puDefault, "Support", 80},
      {false, TQuillonPriceOption::poPrice, TQuillonPriceUsage::puReadonly, "Support", 80},
      {true, TQuillonPriceOption::poPrice, TQuillonPriceUsage::puReadonly, "Support", 80},
  };
  // Traced: plain settings keep Work at 70; starting the default task gives Support at this
  // project's last price 95; with price option none or read-only usage the task becomes Support at
  // its list price 80, whatever startDefault says.
  for (const Case& c : cases) {
    Q().SetStartDefaultTask(c.startDefault);
    TQuillonCloudSettings settings;
    settings.SetPriceOption(c.option);
    settings.SetPriceUsage(c.usage);
    p->SetCloudSettings(settings);
    TQuillonActivity* probe = p->Activities().Add(true);
    probe->SetTaskName("Work");
    probe->SetPrice(70);
    EXPECT_TRUE(p->FindPrice(QString(), probe, false, false));
    EXPECT_EQ(probe->TaskName(), c.task) << c.startDefault << static_cast<int>(c.option) << static_cast<int>(c.usage);
    EXPECT_EQ(probe->Price(), c.price) << c.startDefault << static_cast<int>(c.option) << static_cast<int>(c.usage);
    // The probe is removed so each case sees only the two activities added above.
    p->Activities().Remove(probe);
  }

  // A named task takes this project's last price for it, else the list price.
  Q().SetStartDefaultTask(false);
  p->SetCloudSettings({});
  TQuillonActivity* probe = p->Activities().Add(true);
  // Support's last price in this project, 95, wins over its list price; a task never used here
  // takes its list price.
  EXPECT_TRUE(p->FindPrice("Support", probe, false, false));
  EXPECT_EQ(probe->Price(), 95);
  Q().Tasks().Add("Unused")->SetPrice(12);
  EXPECT_TRUE(p->FindPrice("Unused", probe, false, false));
  EXPECT_EQ(probe->Price(), 12);
  EXPECT_TRUE(p->FindPrice("Nothing known", probe, false, true));
  EXPECT_EQ(probe->Price(), 80);  // the default task's
}

TEST_F(QuillonRootTest, StoppingBelowMinimumDurationDiscards) {
  TQuillonProject* local = AddProject("L");
  local->SetActive(true);
  // Under the default minimum of 1 s the activity is dropped from the project.
  AdvanceSeconds(0.999);
  local->SetActive(false);
  EXPECT_EQ(Q().ActiveActivity(), nullptr);
  EXPECT_EQ(local->Activities().Count(), 0);

  // Exactly the minimum is kept (whole milliseconds).
  Q().SetMinimumDuration(60);
  local->SetActive(true);
  AdvanceSeconds(60);
  local->SetActive(false);
  ASSERT_EQ(local->Activities().Count(), 1);
  // Exactly 60 s is not below the minimum, so the activity stays with its end stored.
  EXPECT_EQ(local->Activities().GetActivity(0)->StoredEndTime(), clock);

  TQuillonProject* shared = AddProject("S");
  Share(shared, 9, 2);
  shared->SetActive(true);
  AdvanceSeconds(59.999);
  changes = 0;
  shared->SetActive(false);
  // A shared project keeps the too-short activity but marks it deleted and modified, with two
  // notices.
  ASSERT_EQ(shared->Activities().Count(), 1);
  EXPECT_TRUE(shared->Activities().GetActivity(0)->Deleted());
  EXPECT_EQ(shared->Activities().GetActivity(0)->Modified(), TQuillonActivityModified::msModified);
  EXPECT_EQ(changes, 2);
}

TEST_F(QuillonRootTest, StartingAnotherProjectEndsTheRunningActivity) {
  TQuillonProject* p1 = AddProject("One");
  TQuillonProject* p2 = AddProject("Two");
  p1->SetActive(true);
  TQuillonActivity* first = Q().ActiveActivity();
  AdvanceSeconds(600);
  // Starting p2 stores p1's end at this moment and leaves p1 inactive.
  p2->SetActive(true);
  EXPECT_EQ(first->StoredEndTime(), clock);
  EXPECT_EQ(first->ActiveState(), TQuillonActiveState::asInactive);
  EXPECT_EQ(Q().ActiveProject(), p2);
  EXPECT_FALSE(p1->GetActive());
  // Stopping a project that does not run does nothing but notify.
  changes = 0;
  p1->SetActive(false);
  EXPECT_EQ(Q().ActiveProject(), p2);
  EXPECT_EQ(changes, 1);
}

TEST_F(QuillonRootTest, ReadOnlyMemberCannotStartTimers) {
  TQuillonProject* p = AddProject("P");
  // In this shared role neither a start now nor one in the past creates an activity or sends a
  // notice.
  Share(p, 5, 3);
  changes = 0;
  p->SetActive(true);
  EXPECT_EQ(p->Activities().Count(), 0);
  EXPECT_EQ(changes, 0);
  p->SetActivePast(true, clock - OneHour);
  EXPECT_EQ(p->Activities().Count(), 0);
  EXPECT_EQ(Q().ActiveActivity(), nullptr);
  // Another role may.
  p->SetCloudOptions(4);
  p->SetActivePast(true, clock - OneHour);
  EXPECT_EQ(p->Activities().Count(), 1);
}

TEST_F(QuillonRootTest, SwitchingInThePast) {
  TQuillonProject* p = AddProject("P");
  // SetActivePast starts the timer at the given moment instead of now.
  p->SetActivePast(true, clock - OneHour);
  TQuillonActivity* a = Q().ActiveActivity();
  EXPECT_EQ(a->StartTime(), clock - OneHour);
  changes = 0;
  p->SetActivePast(false, clock - 2 * OneHour);  // before the start: the start moves along
  EXPECT_EQ(Q().ActiveActivity(), nullptr);
  EXPECT_EQ(a->StartTime(), clock - 2 * OneHour);
  EXPECT_EQ(a->StoredEndTime(), clock - 2 * OneHour);
  EXPECT_EQ(p->Activities().Count(), 1);  // no minimum-duration test
  EXPECT_EQ(changes, 1);
}

TEST_F(QuillonRootTest, TaskAndTextOfTheRunningActivity) {
  Q().Tasks().Add("Work")->SetPrice(59);
  Q().Tasks().Add("Travel")->SetPrice(39);
  TQuillonProject* p = AddProject("P");
  // With no running activity SetTask has nothing to change.
  p->SetTask("Travel");
  EXPECT_EQ(p->GetTask(), "");
  p->SetActive(true);
  changes = 0;
  // Task names match without regard to case and take the list's spelling; each of the three calls
  // sends one notice, and UpdateTaskAndPrice also takes Work's list price.
  p->SetTask("travel");
  EXPECT_EQ(p->GetTask(), "Travel");
  p->SetText("Driving");
  EXPECT_EQ(p->GetText(), "Driving");
  p->UpdateTaskAndPrice("Work");
  EXPECT_EQ(Q().ActiveActivity()->Price(), 59);
  EXPECT_EQ(changes, 3);
}

// ---------------------------------------------------------------------------------------------------------------
// No reference to a freed activity

TEST_F(QuillonRootTest, DeletingTheRunningActivityTellsTheWindows) {
  TQuillonProject* p = AddProject("P");
  p->SetActive(true);
  changes = 0;
  // Deleting the running activity removes it from the project and clears the root's reference,
  // with one notice.
  Q().ActiveActivity()->Delete();
  EXPECT_EQ(Q().ActiveActivity(), nullptr);
  EXPECT_EQ(p->Activities().Count(), 0);
  EXPECT_EQ(changes, 1);
}

TEST_F(QuillonRootTest, RemovingTheRunningProjectClearsTheRoot) {
  TQuillonProject* keep = AddProject("Keep");
  TQuillonProject* p = AddProject("P");
  Q().Execute();
  p->SetActive(true);
  changes = 0;
  // Removing the running project clears the active activity and the last active project, rebuilds
  // the buttons and re-indexes the rest.
  Q().Projects().RemoveProject(p, true);
  EXPECT_EQ(Q().ActiveActivity(), nullptr);
  EXPECT_EQ(Q().LastActiveProject(), nullptr);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(Buttons().Names(), QStringList{"Keep"});
  EXPECT_EQ(keep->Index(), 0);
}

TEST_F(QuillonRootTest, RemoveModifiedActivities) {
  TQuillonProject* p = AddProject("P");
  Share(p, 3, 1);
  // confirmed is pending with a database id, changedAgain is modified, and the running one is
  // pending without a database id.
  TQuillonActivity* confirmed = AddActivity(p, clock - 1, 1);
  confirmed->SetdbID(100);
  confirmed->SetModifiedState(TQuillonActivityModified::msPending);
  TQuillonActivity* changedAgain = AddActivity(p, clock - 1, 1);
  changedAgain->SetModifiedState(TQuillonActivityModified::msModified);
  p->SetActive(true);
  TQuillonActivity* runningUnsent = Q().ActiveActivity();
  runningUnsent->SetModifiedState(TQuillonActivityModified::msPending);

  TQuillonActivityList sent;
  sent.Add(confirmed);
  sent.Add(changedAgain);
  sent.Add(runningUnsent);
  changes = 0;
  // Pending entries with a database id become unchanged and leave the list; the running pending
  // one without an id is stopped and removed from the project; only the entry changed again stays
  // in the list.
  Q().RemoveModifiedActivities(sent);
  EXPECT_EQ(confirmed->Modified(), TQuillonActivityModified::msUnchanged);
  ASSERT_EQ(sent.Count(), 1);
  EXPECT_EQ(sent.GetActivity(0), changedAgain);
  EXPECT_EQ(p->Activities().Count(), 2);
  EXPECT_EQ(Q().ActiveActivity(), nullptr);
  EXPECT_EQ(changes, 1);
}

TEST_F(QuillonRootTest, CloudHousekeeping) {
  TQuillonProject* local = AddProject("Local");
  TQuillonProject* shared = AddProject("Shared");
  Share(shared, 8, 1);
  AddActivity(local, clock - 1, 1)->SetDeleted(true);
  AddActivity(shared, clock - 1, 1)->SetDeleted(true);
  // Deleted flags alone count as no pending cloud modification.
  EXPECT_FALSE(Q().HasPendingCloudModifications());
  // Purge drops deleted activities of local projects but keeps those of shared ones.
  Q().Purge();
  EXPECT_EQ(local->Activities().Count(), 0);
  EXPECT_EQ(shared->Activities().Count(), 1);

  shared->Activities().GetActivity(0)->SetModified();
  // A modified activity or a changed description of a shared project counts as pending.
  EXPECT_TRUE(Q().HasPendingCloudModifications());
  shared->Activities().GetActivity(0)->SetModifiedState(TQuillonActivityModified::msUnchanged);
  shared->SetDescription("new text");
  EXPECT_TRUE(Q().HasPendingCloudModifications());

  shared->SetActive(true);
  TQuillonActivity* running = Q().ActiveActivity();
  changes = 0;
  // Clears the root's running activity without storing an end, and notifies once.
  Q().ResetActiveCloudActivity(running);
  EXPECT_EQ(Q().ActiveActivity(), nullptr);
  EXPECT_EQ(running->StoredEndTime(), 0);
  EXPECT_EQ(changes, 1);

  // Every shared project is removed; only the local one remains.
  Q().RemoveCloudProjects();
  ASSERT_EQ(Q().Projects().Count(), 1);
  EXPECT_EQ(Q().Projects().GetProject(0), local);
}

TEST_F(QuillonRootTest, RootOwnsBackgroundWorkWhileItExists) {
  const TQuillon* root = &Q();
  // The root is registered as owner of worker threads until it is finalized.
  EXPECT_TRUE(WorkerThreads().OwnerExists(root));
  FinalizeQuillonUnit();
  EXPECT_FALSE(WorkerThreads().OwnerExists(root));
}
