/*
 * Tests for the rules behind the project page: which controls each user role gets, the hour-table
 * columns and their layout at a given width, cell colours, sums and totals rows, the invoice edit
 * guard, the duration rule for an edited start, export file names, import identifiers and move
 * targets. Pure functions are tested with plain TEST. Rules that need activities run on the
 * ProjectRulesModel fixture, which supplies three task kinds, an open and a closed status, and a
 * project `p`.
 */
#include "app/ProjectPageRules.h"
#include "model/ModelFixture.h"
#include "model/QuillonInvoices.h"
#include "treefile/TreeFiler.h"

#include <QDir>

using UT = TQuillonUserType;

// One row per role. Export is checked as always on. Invoice is checked as depending only on the
// second argument, with the same result for every role.
TEST(ProjectPageRules, TheRoleTableGatesThePageControls) {
  struct Case {
    UT type;
    bool header, commands, addDelete, hideInactive;
  };
  const Case cases[] = {
      {UT::utOwner, true, true, true, true},       {UT::utModerator, true, true, true, true},
      {UT::utReadWrite, false, true, true, true},  {UT::utPersonal, false, false, true, false},
      {UT::utReadOnly, false, false, false, true}, {UT::utRestricted, false, false, false, false},
  };
  for (const Case& c : cases) {
    const TProjectControlsState s = ProjectControlsFor(c.type, false);
    EXPECT_EQ(s.ProjectHeader, c.header) << static_cast<int>(c.type);
    EXPECT_EQ(s.ActivityCommands, c.commands) << static_cast<int>(c.type);
    EXPECT_EQ(s.AddDelete, c.addDelete) << static_cast<int>(c.type);
    EXPECT_EQ(s.HideInactive, c.hideInactive) << static_cast<int>(c.type);
    EXPECT_TRUE(s.Export) << "export is always there";
    EXPECT_FALSE(s.Invoice);
    EXPECT_TRUE(ProjectControlsFor(c.type, true).Invoice) << "the invoice button follows IsInvoiceable only";
  }
  // Having no project means every control is off, as in a default-constructed state.
  EXPECT_EQ(NoProjectControls(), TProjectControlsState{});
  EXPECT_TRUE(MayToggleTimerInPast(UT::utPersonal));
  EXPECT_FALSE(MayToggleTimerInPast(UT::utReadOnly));
  EXPECT_FALSE(MayToggleTimerInPast(UT::utRestricted));
  EXPECT_TRUE(MayChangeIcon(UT::utModerator));
  EXPECT_FALSE(MayChangeIcon(UT::utReadWrite));
}

// The first argument adds the "User" column and the second adds "Invoice", both after the eleven
// base columns. The fixed first column has an empty value name.
TEST(ProjectPageRules, ColumnsFollowSharingAndInvoices) {
  const auto names = [](const std::vector<THourTableColumn>& columns) {
    QStringList list;
    for (const THourTableColumn& c : columns)
      list << c.ValueName;
    return list;
  };
  const QStringList base = {"",     "StartDate", "StartTime", "EndDate", "EndTime", "Duration",
                            "Description", "Status", "Task", "Price", "Total"};
  EXPECT_EQ(names(HourTableColumns(false, false, ".EUR 0.00", 22)), base);
  EXPECT_EQ(names(HourTableColumns(false, true, ".EUR 0.00", 22)), base + QStringList{"Invoice"});
  EXPECT_EQ(names(HourTableColumns(true, true, ".EUR 0.00", 22)), base + QStringList({"User", "Invoice"}));
  const std::vector<THourTableColumn> columns = HourTableColumns(true, true, ".$ 0.00", 22);
  EXPECT_EQ(columns[0].DefaultWidth, 22) << "the fixed column is as wide as a row is high";
  EXPECT_EQ(columns[9].Format, ".$ 0.00");
  // Price takes the currency format unchanged, while Total gets it with an "r" prefix.
  EXPECT_EQ(columns[10].Format, "r.$ 0.00");
  EXPECT_EQ(columns[HourTableDescriptionCol].ValueName, "Description");
  for (const THourTableColumn& c : columns) {
    if (c.ValueName == "EndTime" || c.ValueName == "Description") {
      EXPECT_TRUE(c.Hint.contains(u'~')) << "own hints for the two columns left open";
    }
  }
}

namespace {

// An identity scaling keeps every width in the layout cases in plain pixels.
int Unscaled(int v) {
  return v;
}

}  // namespace

TEST(ProjectPageRules, DescriptionTakesTheFreeWidthAndNarrowPagesGiveUpInvoiceThenOutDate) {
  // Columns: fixed, StartDate, StartTime, EndDate, EndTime, Duration, Description, Status, Task, Price, Total,
  // User, Invoice; every column but Description takes its width + 1.
  const std::vector<int> widths = {22, 75, 60, 75, 60, 75, 0, 75, 75, 75, 75, 75, 100};
  // Sum of every column but Description, each plus 1: the widths add up to 842, plus 12 makes 854.
  // Each case's width is that total, plus 20, plus the free width listed in its comment.
  int others = 0;
  for (size_t i = 0; i < widths.size(); ++i)
    if (i != 6)
      others += widths[i] + 1;
  const std::array<int, 3> totals = {100, 75, 75};
  struct Case {
    int tableWidth;
    int description, invoice, endDate;
    bool bothBars;
  };
  const Case cases[] = {
      {others + 20 + 400, 400, 100, 75, false},           // wide: Description takes the rest
      {others + 20 + 60, 100, 60, 75, false},             // Invoice narrows by the shortfall of 40
      {others + 20 + 10, 160, 25, 0, false},              // Invoice at 25, then Out date hides: 10+75+75
      {others + 20 - 80, 100, 25, 0, true},               // still below 100: both scroll bars
  };
  for (const Case& c : cases) {
    // The 3 and 12 passed here are the End date and Invoice positions whose widths the cases
    // check.
    const THourTableLayout l = LayoutHourTable(widths, c.tableWidth, 20, 3, 12, 11, totals, Unscaled);
    EXPECT_EQ(l.Widths[6], c.description) << c.tableWidth;
    EXPECT_EQ(l.Widths[12], c.invoice) << c.tableWidth;
    EXPECT_EQ(l.Widths[3], c.endDate) << c.tableWidth;
    EXPECT_EQ(l.BothScrollBars, c.bothBars) << c.tableWidth;
    EXPECT_EQ(l.TotalsFourthColumn, l.Widths[12] + 1 + 75 + 1);
    // 250 is the sum of the three totals widths.
    EXPECT_EQ(l.TotalsWidth, 250 + l.TotalsFourthColumn + 3);
  }
  // A hidden Out date comes back at 75 once more than 200 pixels are free.
  std::vector<int> hidden = widths;
  hidden[3] = 0;
  // With End date hidden it adds only 1, so `others - 75` is 779. A free width of 150 keeps it
  // hidden. At 250 it returns at 75 and Description takes the remaining 175.
  EXPECT_EQ(LayoutHourTable(hidden, others - 75 + 20 + 150, 20, 3, 12, 11, totals, Unscaled).Widths[3], 0);
  const THourTableLayout back = LayoutHourTable(hidden, others - 75 + 20 + 250, 20, 3, 12, 11, totals, Unscaled);
  EXPECT_EQ(back.Widths[3], 75);
  EXPECT_EQ(back.Widths[6], 175);
}

// Work has a price of 60, while Fixed and Budget differ only in task type. "Closed" is the one
// status of closed type.
class ProjectRulesModel : public ModelTest {
protected:
  void SetUp() override {
    ModelTest::SetUp();
    Q().Tasks().Add("Work")->SetPrice(60);
    Q().Tasks().Add("Fixed")->SetTaskType(TQuillonTaskType::ttFixPrice);
    Q().Tasks().Add("Budget")->SetTaskType(TQuillonTaskType::ttBudget);
    Q().Statuses().Add("Open");
    Q().Statuses().Add("Closed")->SetStatusType(TQuillonStatusType::qlsClosed);
    Q().Statuses().Fix();
    p = AddProject("P");
  }
  TQuillonProject* p = nullptr;
};

// The second argument switches between two shades of the same colour. The column argument picks
// which warning applies: 5 is Duration (over 24 hours, here 1.5 days), 4 is EndTime (end before
// start), and 1 is StartDate (731 days back is more than two years).
TEST_F(ProjectRulesModel, CellColoursMarkRunningBudgetClosedAndWarnings) {
  TQuillonActivity* a = AddActivity(p, clock - 1, 2, "Work", 10);
  EXPECT_EQ(ActivityCellColor(*a, 0, 6, clock), 0xFFFFFF);
  EXPECT_EQ(ActivityCellColor(*a, 1, 6, clock), 0xF4F4F4);
  a->SetEndTime(a->StartTime() + 1.5);
  EXPECT_EQ(ActivityCellColor(*a, 0, 5, clock), WarningColor) << "longer than 24 hours";
  EXPECT_EQ(ActivityCellColor(*a, 0, 4, clock), 0xFFFFFF);
  a->SetEndTime(a->StartTime() - OneHour);
  EXPECT_EQ(ActivityCellColor(*a, 0, 4, clock), WarningColor) << "ends before it starts";
  a->SetStartTime(clock - 731);
  a->SetEndTime(clock - 731 + OneHour);
  EXPECT_EQ(ActivityCellColor(*a, 0, 1, clock), WarningColor) << "more than two years ago";

  TQuillonActivity* budget = AddActivity(p, clock - 3, 30, "Budget");
  EXPECT_EQ(ActivityCellColor(*budget, 0, 5, clock), 0xFFD0D0) << "no warning for a long budget";
  EXPECT_EQ(ActivityCellColor(*budget, 1, 6, clock), 0xFFDADA);

  TQuillonActivity* closed = AddActivity(p, clock - 2, 30, "Work");
  closed->SetStatus("Closed");
  EXPECT_EQ(ActivityCellColor(*closed, 0, 5, clock), 0xD4D4D4) << "closed rows carry no warnings";
  EXPECT_EQ(ActivityCellColor(*closed, 1, 5, clock), 0xDFDFDF);

  // Activating the project starts an activity here. A remote one counts as running elsewhere only
  // once its dbID (55) is listed in ActiveRemoteActivities.
  p->SetActive(true);
  TQuillonActivity* running = Q().ActiveActivity();
  ASSERT_NE(running, nullptr);
  EXPECT_EQ(ActivityCellColor(*running, 1, 6, clock), RunningHereColor);
  TQuillonActivity* remote = AddActivity(p, clock - 0.1, 1, "Work");
  remote->SetdbID(55);
  p->ActiveRemoteActivities().Add(55);
  EXPECT_EQ(ActivityCellColor(*remote, 0, 6, clock), RunningElsewhereColor);
}

// The totals exclude the deleted and budget activities: 2+1+3 = 6 hours and 120+50+180 = 350. The
// open sums also drop the closed one: 3 hours and 170. The budget is tracked separately: 10 hours
// and 400.
TEST_F(ProjectRulesModel, SumsAndTotalsRowsFollowOneRule) {
  AddActivity(p, clock - 5, 2, "Work", 60);                              // 120
  AddActivity(p, clock - 4, 1, "Fixed", 50);                             // 50
  AddActivity(p, clock - 3, 10, "Budget", 40);                           // budget 400
  AddActivity(p, clock - 2, 3, "Work", 60)->SetStatus("Closed");         // closed 180
  TQuillonActivity* deleted = AddActivity(p, clock - 1, 5, "Work", 60);
  deleted->SetDeleted(true);
  const THourTableSums s = ComputeSums(p->Activities());
  EXPECT_NEAR(s.TotalHours, 6 * OneHour, 1e-9);
  EXPECT_NEAR(s.TotalHoursOpen, 3 * OneHour, 1e-9);
  EXPECT_NEAR(s.TotalEuro, 350, 1e-6);
  EXPECT_NEAR(s.TotalEuroOpen, 170, 1e-6);
  EXPECT_NEAR(s.BudgetHoursOpen, 10 * OneHour, 1e-9);
  EXPECT_NEAR(s.BudgetEuroOpen, 400, 1e-6);

  std::array<TTotalsRow, 3> rows = TotalsRows(s);
  EXPECT_EQ(rows[0].Caption, "Budget");
  EXPECT_NEAR(rows[0].Total, 400, 1e-6);
  EXPECT_EQ(rows[1].Caption, "Spend");
  EXPECT_EQ(rows[2].Caption, "Underspend");
  // The difference uses the open sums: 10 - 3 = 7 hours and 400 - 170 = 230.
  EXPECT_NEAR(rows[2].Duration, 7 * OneHour, 1e-9) << "from the open sums";
  EXPECT_NEAR(rows[2].Total, 230, 1e-6);

  THourTableSums over = s;
  over.BudgetEuroOpen = 100;
  rows = TotalsRows(over);
  EXPECT_EQ(rows[2].Caption, "Overspend");
  // When the open spend of 170 exceeds a budget of 100, the caption flips to Overspend with 70.
  EXPECT_NEAR(rows[2].Total, 70, 1e-6);

  // With no budget the last caption still reads Overspend, but no duration or total is shown.
  THourTableSums none;
  none.TotalHoursOpen = OneHour;
  none.TotalEuroOpen = 10;
  rows = TotalsRows(none);
  EXPECT_FALSE(rows[0].HasDuration);
  EXPECT_FALSE(rows[0].HasTotal);
  EXPECT_EQ(rows[2].Caption, "Overspend");
  EXPECT_FALSE(rows[2].HasDuration) << "no budget, no difference";
  EXPECT_FALSE(rows[2].HasTotal);
}

TEST_F(ProjectRulesModel, TheInvoiceGuardAnswersByInvoiceStatus) {
  TQuillonInvoice* invoice = Q().Invoices().AddNew("INV-1");
  ASSERT_NE(invoice, nullptr);
  TQuillonActivity* a = AddActivity(p, clock - 1, 1, "Work", 60);
  // An invoice number that matches no invoice asks for confirmation. A read-write member is
  // refused outright, whereas a moderator is asked.
  EXPECT_EQ(InvoiceGuardFor(*a, false).Step, TInvoiceGuardStep::igAllow) << "not invoiced";
  a->SetInvoiceNumber("INV-9");
  EXPECT_EQ(InvoiceGuardFor(*a, false).Step, TInvoiceGuardStep::igAsk);
  EXPECT_EQ(InvoiceGuardFor(*a, false).Text,
            "The associated invoice cannot be found. Are you sure to continue editing?");
  Share(p, 9, 2);  // read-write member
  EXPECT_EQ(InvoiceGuardFor(*a, false).Step, TInvoiceGuardStep::igRefuse);
  EXPECT_EQ(InvoiceGuardFor(*a, true).Text, "You cannot change activity.");
  Share(p, 9, 10);  // moderator
  EXPECT_EQ(InvoiceGuardFor(*a, false).Step, TInvoiceGuardStep::igAsk);
  Share(p, 0, 0);

  a->SetInvoiceNumber("INV-1");
  struct Case {
    TQuillonInvoiceStatus status;
    TInvoiceGuardStep change, remove;
  };
  const Case cases[] = {
      {TQuillonInvoiceStatus::isDraft, TInvoiceGuardStep::igAllow, TInvoiceGuardStep::igAsk},
      {TQuillonInvoiceStatus::isSubmitted, TInvoiceGuardStep::igAsk, TInvoiceGuardStep::igAsk},
      {TQuillonInvoiceStatus::isApproved, TInvoiceGuardStep::igRefuse, TInvoiceGuardStep::igAsk},
      {TQuillonInvoiceStatus::isPaid, TInvoiceGuardStep::igRefuse, TInvoiceGuardStep::igAsk},
      {TQuillonInvoiceStatus::isRejected, TInvoiceGuardStep::igRefuse, TInvoiceGuardStep::igAsk},
  };
  // A second argument of true asks for every status. A change is allowed on a draft, asked on a
  // submitted invoice and refused on all later statuses.
  for (const Case& c : cases) {
    invoice->SetStatus(c.status);
    EXPECT_EQ(InvoiceGuardFor(*a, false).Step, c.change) << static_cast<int>(c.status);
    EXPECT_EQ(InvoiceGuardFor(*a, true).Step, c.remove) << static_cast<int>(c.status);
  }
  EXPECT_EQ(InvoiceGuardFor(*a, false).Text, "The associated invoice is closed. Cannot change activity.");
}

TEST(ProjectPageRules, AnEditedStartKeepsTheDurationOnlyWhenAsked) {
  const TDateTime hour = OneHour, ninety = 1.5 * OneHour;
  using S = TQuillonActiveState;
  struct Case {
    bool keepSetting;
    S state;
    TDateTime duration;
    bool timeColumn, keeps;
  };
  const Case cases[] = {
      {true, S::asInactive, ninety, true, true},   {true, S::asInactive, hour, true, false},
      {false, S::asInactive, ninety, true, false}, {true, S::asRemote, ninety, true, false},
      {true, S::asRemote, ninety, false, true},    {true, S::asActive, ninety, false, false},
      {true, S::asInactive, 0, true, false},       {true, S::asInactive, 0, false, true},
  };
  // The duration is kept only if the setting is on and the activity is not active. For an inactive
  // activity with the time column, the duration must be longer than the hour passed in (90 minutes
  // keeps, exactly an hour does not). A remote activity, or a zero duration, keeps only when the
  // edit is not in the time column.
  for (const Case& c : cases)
    EXPECT_EQ(StartEditKeepsDuration(c.keepSetting, c.state, c.duration, hour, c.timeColumn), c.keeps)
        << c.keepSetting << static_cast<int>(c.state) << c.duration << c.timeColumn;
}

// The date is written day-month-year and then hours and minutes. Slashes and colons become
// underscores, and a name of just ".." becomes "__", so the path cannot leave /data.
TEST(ProjectPageRules, TheExportNameStaysInTheDataFolder) {
  const TDateTime time = EncodeDateTime(2026, 3, 9, 14, 5, 0, 0);
  EXPECT_EQ(ExportFileName("/data", "Web site", time), "/data/Web site 09-03-2026 1405.quil");
  EXPECT_EQ(ExportFileName("/data", "../a/b:c", time), "/data/.._a_b_c 09-03-2026 1405.quil");
  EXPECT_EQ(ExportFileName("/data", "..", time), "/data/__ 09-03-2026 1405.quil");
}

TEST_F(ProjectRulesModel, AnImportKeepsOnlyIdentifiersNoOtherProjectHolds) {
  TQuillonProject* other = AddProject("Other");
  TQuillonActivity* elsewhere = AddActivity(other, clock - 2, 1, "Work");
  TQuillonActivity* here = AddActivity(p, clock - 1, 1, "Work");
  TTreeFilerNode tree;
  const auto child = [&](int i, int64_t id) {
    TTreeFilerNode* c = tree.AddUnChecked("Activity", i);
    c->WriteString("ID", IdentifierText(id));
    c->WriteBool("Running", true);
    return c;
  };
  child(0, elsewhere->ID());
  child(1, here->ID());
  child(2, 0x7777777777);
  // HeldIdentifiers(p) gathers the identifiers of every project other than p. A child whose id is
  // held there gets a new one (true). The target's own id and an id no project holds are kept
  // (false).
  const std::unordered_set<int64_t> held = HeldIdentifiers(p);
  EXPECT_TRUE(PrepareImportChild(*tree.GetNodes("Activity", 0), held)) << "held by another project: a new identifier";
  EXPECT_FALSE(PrepareImportChild(*tree.GetNodes("Activity", 1), held)) << "the target's own: kept, so a re-import merges";
  EXPECT_FALSE(PrepareImportChild(*tree.GetNodes("Activity", 2), held));
  for (int i = 0; i < 3; ++i)
    EXPECT_FALSE(tree.GetNodes("Activity", i)->GetNodeExists("Running")) << "an import never starts a timer";
  EXPECT_TRUE(HeldIdentifiers(nullptr).count(here->ID())) << "a new project holds nothing: every project counts";
}

// The read-only shared project and the project itself are left out. The others come back in order
// of creation.
TEST_F(ProjectRulesModel, OnlyOtherEditableProjectsReceiveActivities) {
  TQuillonProject* a = AddProject("A");
  TQuillonProject* readOnly = AddProject("R");
  Share(readOnly, 5, 3);
  TQuillonProject* b = AddProject("B");
  EXPECT_EQ(OtherEditableProjects(p), (std::vector<TQuillonProject*>{a, b}));
  EXPECT_EQ(OtherEditableProjects(a), (std::vector<TQuillonProject*>{p, b}));
}
