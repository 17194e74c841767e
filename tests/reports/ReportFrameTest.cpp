/*
 * Tests the report page on the fixture model: which headings and tables each period kind and
 * report type gives, the rows, totals, colours and budget summaries the tables show, how options
 * change columns, and how filters, named settings, exports, the HTML view and the invoice check
 * behave. Almost every test goes the same way: Enter() sets the page up with its update timer
 * stopped, Check() toggles list items so that the page's own handlers run, BuildReport() is called
 * by hand, and the result is read through Outline(), Tables() and Row(). Dialogs never block,
 * because the fixture records each message in messages and answers with answer; file, input and
 * invoice dialogs are replaced per test and reset in TearDown. ReportPage only adds TableOf to the
 * shared fixture.
 */
#include "ReportExports.h"
#include "ReportFrameFixture.h"
#include "base/SysUtils.h"
#include "controls/MirelTransparentButton.h"
#include "grid/GridText.h"
#include "model/QuillonInvoices.h"
#include "reports/ReportTableGrid.h"
#include "platform/Folders.h"
#include "support/TestData.h"
#include "treefile/TreeFiler.h"
#include "support/Wait.h"

#include <QBuffer>
#include <QFontMetrics>
#include <QCheckBox>
#include <QDateEdit>
#include <QFile>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

namespace {

// A file that fails to open is recorded as a test failure together with its path, and the test
// goes on. readAll on an unopened QFile returns an empty array, so the comparison that follows
// fails as well instead of crashing.
QString ReadText(const QString& path) {
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
  return QString::fromUtf8(file.readAll());
}

// Asks the grid's colour handler about column 0 of the row. It starts from clNone, so a handler
// that sets nothing gives back clNone.
TColor CellColor(TFloatGridEx* grid, int32_t row) {
  TColor color = clNone;
  grid->OnGetCellColor(grid, 0, row, color);
  return color;
}

class ReportPage : public ReportFrameTest {
protected:
  // Returns the nth table with that title, counting from zero in page order. nth is only
  // decremented when the title matches, because of the short-circuit, so nth = 1 skips the first
  // "Internal" table and returns the second one. Returns nullptr when there is no such table.
  TFloatGridEx* TableOf(const QString& title, int nth = 0) {
    for (TFloatGridEx* t : Tables())
      if (t->Title() == title && nth-- == 0)
        return t;
    return nullptr;
  }
};

TEST_F(ReportPage, EachPeriodKindGivesItsHeadingsAndTables) {
  Enter();
  // Budget activities only get their own pass, the "Budgets" tables and the "## Budget:" summary
  // when this option is on.
  Check(frame->clbOptions, ShowBudgetsText, true);
  frame->BuildReport();
  // With no period, Jan 20 and Mar 9 (closed statuses start unchecked) and Old (archived) are left
  // out. The overview's hours table groups by project and task: Website Work, Website Travel,
  // Internal Work and Support Work make 4 lines. Website has 1 budget line and 2 hour lines,
  // Internal 2 and Support 1 (the running activity).
  EXPECT_EQ(Outline(), QStringList({"# Overview",
                                    "[Overview - Budgets | (all) | 1]",
                                    "[Overview - Hours | (all) | 4]",
                                    "# Project Website - Client 000001 - Acme Corp",
                                    "[Website | (all) | 1]",
                                    "[Website | (all) | 2]",
                                    "## Budget:",
                                    "[budget Website]",
                                    "# Project Internal",
                                    "[Internal | (all) | 2]",
                                    "# Project Support",
                                    "[Support | (all) | 1]"}))
      << "no period: one overview table per pass, one table per project and pass";

  // Index 3 is the monthly period. The cases below map 0 to none, 1 to day, 2 to week, 4 to
  // quarter and 5 to year.
  frame->cbPeriodType->setCurrentIndex(3);
  // Timeline is added to the types already checked, so all three reports are built. The Time
  // report counts single activities per month: January has 2 (Jan 12, Jan 15), February 3 (Feb 3,
  // the Feb 5 budget, Feb 10) and March 1 (the running one).
  Check(frame->clbReportTypes, "Timeline", true);
  frame->BuildReport();
  EXPECT_EQ(Outline(), QStringList({"# Overview",
                                    "## Period: February 2026 - Budget",
                                    "[Overview - Budgets | February 2026 | 1]",
                                    "## Period: January 2026 - Hours",
                                    "[Overview - Hours | January 2026 | 2]",
                                    "## Period: February 2026 - Hours",
                                    "[Overview - Hours | February 2026 | 2]",
                                    "## Period: March 2026 - Hours",
                                    "[Overview - Hours | March 2026 | 1]",
                                    "# Project Website - Client 000001 - Acme Corp",
                                    "## Period: February 2026 - Budget",
                                    "[Website | February 2026 | 1]",
                                    "## Period: January 2026 - Hours",
                                    "[Website | January 2026 | 1]",
                                    "## Period: February 2026 - Hours",
                                    "[Website | February 2026 | 1]",
                                    "## Budget:",
                                    "[budget Website]",
                                    "# Project Internal",
                                    "## Period: January 2026 - Hours",
                                    "[Internal | January 2026 | 1]",
                                    "## Period: February 2026 - Hours",
                                    "[Internal | February 2026 | 1]",
                                    "# Project Support",
                                    "## Period: March 2026 - Hours",
                                    "[Support | March 2026 | 1]",
                                    "# Time report",
                                    "## Period: January 2026",
                                    "[Period: January 2026 | January 2026 | 2]",
                                    "## Period: February 2026",
                                    "[Period: February 2026 | February 2026 | 3]",
                                    "## Period: March 2026",
                                    "[Period: March 2026 | March 2026 | 1]"}));

  // From here only the Time report is built, with budgets still shown, so 6 open activities
  // remain. They fall into ISO weeks 3 (Jan 12, 15), 6 (Feb 3, 5), 7 (Feb 10) and 11 (Mar 10).
  OnlyType("Timeline");
  struct Case {
    int period;
    QStringList outline;
  } cases[] = {
      {0, {"# Time report", "[Time report | (all) | 6]"}},
      {1,
       {"# Time report", "## Period: Monday 12 January 2026",
        "[Period: Monday 12 January 2026 | Monday 12 January 2026 | 1]", "## Period: Thursday 15 January 2026",
        "[Period: Thursday 15 January 2026 | Thursday 15 January 2026 | 1]", "## Period: Tuesday 3 February 2026",
        "[Period: Tuesday 3 February 2026 | Tuesday 3 February 2026 | 1]", "## Period: Thursday 5 February 2026",
        "[Period: Thursday 5 February 2026 | Thursday 5 February 2026 | 1]", "## Period: Tuesday 10 February 2026",
        "[Period: Tuesday 10 February 2026 | Tuesday 10 February 2026 | 1]", "## Period: Tuesday 10 March 2026",
        "[Period: Tuesday 10 March 2026 | Tuesday 10 March 2026 | 1]"}},
      {2,
       {"# Time report", "## Period: 2026 week 3", "[Period: 2026 week 3 | 2026 week 3 | 2]", "## Period: 2026 week 6",
        "[Period: 2026 week 6 | 2026 week 6 | 2]", "## Period: 2026 week 7", "[Period: 2026 week 7 | 2026 week 7 | 1]",
        "## Period: 2026 week 11", "[Period: 2026 week 11 | 2026 week 11 | 1]"}},
      {4, {"# Time report", "## Period: 2026 Quarter 1", "[Period: 2026 Quarter 1 | 2026 Quarter 1 | 6]"}},
      {5, {"# Time report", "## Period: 2026", "[Period: 2026 | 2026 | 6]"}},
  };
  // The same frame is rebuilt once per case, so each outline also shows that nothing is left over
  // from the build before.
  for (const Case& c : cases) {
    frame->cbPeriodType->setCurrentIndex(c.period);
    frame->BuildReport();
    EXPECT_EQ(Outline(), c.outline) << "period " << c.period;
  }
}

TEST_F(ReportPage, TablesShowTheirLinesTotalsAndHiddenPrices) {
  Enter();
  frame->BuildReport();
  // This is the default build, without budgets, so the overview has a single "Overview" pass
  // instead of separate Hours and Budgets tables.
  ASSERT_EQ(Outline().mid(0, 2), QStringList({"# Overview", "[Overview | (all) | 4]"}));
  TFloatGridEx* overview = Tables()[0];
  EXPECT_EQ(Row(overview, 0), "In time|Out time|Task|Project|Status|Hours|Price|Total");
  // Row 3 is the Internal line: it spans from the first start (Jan 15 10:00) to the last end (Feb
  // 10 15:30) and adds 3 h and 1.5 h to 04:30. The project hides its prices, so Price and Total
  // show "n.a.".
  EXPECT_EQ(Row(overview, 3), "15-01-2026 10:00|10-02-2026 15:30|Work|Internal|Open|04:30|n.a.|n.a.");
  // Rows 1 to 4 are the lines, row 5 a 3-pixel spacer and row 6 the total row; later tests rely on
  // this header, spacer and total layout.
  EXPECT_EQ(overview->GetRowHeights(5), 3) << "the spacer row";
  // 10:30 is 4 + 1 + 4.5 + 1 hours. The amount is 4 h × 59 (236) plus the fixed-price trip (39)
  // plus the running hour (59), which makes 334. Internal's 4:30 count in the hours but not in the
  // money.
  EXPECT_EQ(Row(overview, 6), "||||Total:|10:30||\u20ac 334.00") << "hidden prices add nothing";

  TFloatGridEx* internal = TableOf("Internal");
  ASSERT_NE(internal, nullptr);
  EXPECT_EQ(Row(internal, 2), "10-02-2026 14:00|10-02-2026 15:30|Work|Review|Open|01:30|n.a.|n.a.");
  // The hidden prices make Internal's money total 0.00, not "n.a.".
  EXPECT_EQ(Row(internal, 4), "||||Total:|04:30||\u20ac 0.00");

  // The running activity ends now and has the running colour; a closed one its own; a budget one its own.
  OnlyType("Timeline");
  // Checking "[Select all]" in the status list brings in the closed activities of Jan 20 and Mar
  // 9.
  Check(frame->clbStatus, "[Select all]", true);
  Check(frame->clbOptions, ShowBudgetsText, true);
  frame->BuildReport();
  TFloatGridEx* timeline = Tables()[0];
  // 8 activity lines plus the header, spacer and total rows. Ordered by start, row 3 is Jan 20
  // (closed), row 5 the Feb 5 budget, row 8 the running activity, row 9 the spacer and row 10 the
  // total.
  ASSERT_EQ(timeline->RowCount(), 8 + 3);
  // The running activity has no end of its own, so it ends at the fixture clock (09:00) and counts
  // 1 hour at 59.
  EXPECT_EQ(Row(timeline, 8), "10-03-2026 08:00|10-03-2026 09:00|Support|Hotline caf\u00e9 \u20ac 5 (Work)|Open|01:00|"
                              "\u20ac 59.00|\u20ac 59.00");
  EXPECT_EQ(CellColor(timeline, 8), 0x42E2EC);
  EXPECT_EQ(Row(timeline, 3), "20-01-2026 13:00|20-01-2026 15:30|Website|Build pages (Work)|Closed|02:30|"
                              "\u20ac 59.00|\u20ac 147.50");
  EXPECT_EQ(CellColor(timeline, 3), 0xD4D4D4);
  // Rows 1 and 2 are plain open lines of different projects, and their background colours differ.
  EXPECT_EQ(CellColor(timeline, 2), 0xF4F4F4);
  EXPECT_EQ(CellColor(timeline, 1), 0xFFFFFF);
  EXPECT_EQ(Row(timeline, 5).section(u'|', 3, 3), "Budget Q1 (Budget)");
  EXPECT_EQ(CellColor(timeline, 5), 0xFFD0D0);
  EXPECT_EQ(CellColor(timeline, 9), 0xC0C0C0);
  EXPECT_EQ(CellColor(timeline, 10), 0xFFFFFF);
  // 15:00 is 4 + 3 + 2.5 + 1 + 1.5 + 2 + 1 hours, without the 10 budget hours. 599.50 is 236 +
  // 147.50 + 39 + 118 + 59, and Internal's hidden prices add nothing to it.
  EXPECT_EQ(Row(timeline, 10), "||||Total:|15:00||\u20ac 599.50") << "the budget line adds nothing";
}

TEST_F(ReportPage, BudgetSummariesTellUnderOrOverspend) {
  Enter();
  OnlyType("Details");
  // With Travel out and Jan 20 closed, only the 4 hours of Jan 12 Work count against the 10-hour
  // budget.
  Check(frame->clbTasks, "Travel", false);  // 4 of 10 budget hours spent
  frame->BuildReport();
  TFloatGridEx* budget = nullptr;
  for (TFloatGridEx* t : Tables())
    if (t->IsBudget())
      budget = t;
  ASSERT_NE(budget, nullptr);
  // Rows 1, 2 and 4 carry Budget, Spend and Underspend; row 3 sits between them; 10:00 − 04:00 =
  // 06:00.
  EXPECT_EQ(budget->RowCount(), 5);
  EXPECT_EQ(Row(budget, 1), "||||Budget|10:00||");
  EXPECT_EQ(Row(budget, 2), "||||Spend|04:00||");
  EXPECT_EQ(Row(budget, 4), "||||Underspend|06:00||") << "no budget amount: no Total";

  Check(frame->clbOptions, "Show decimal times", true);
  Q().SetDecimalResolution(2);
  // Activity 3 is the fourth one added to Website, the Feb 5 budget, so its price of 100 makes a
  // budget amount of 10 × 100 = 1000.
  f.Website->Activities().GetActivity(3)->SetPrice(100);  // 10 hours of 100: a budget amount of 1000
  frame->BuildReport();
  // The rebuild replaces the content, so the budget grid has to be looked up again from Tables().
  for (TFloatGridEx* t : Tables())
    if (t->IsBudget())
      budget = t;
  // Spend is 4 h × 59 = 236 and Underspend 1000 − 236 = 764. The hours now appear as decimals with
  // two places, following the resolution set above.
  EXPECT_EQ(Row(budget, 1), "||||Budget|10.00||\u20ac 1000.00");
  EXPECT_EQ(Row(budget, 2), "||||Spend|4.00||\u20ac 236.00");
  EXPECT_EQ(Row(budget, 4), "||||Underspend|6.00||\u20ac 764.00");
  EXPECT_EQ(Row(TableOf("Internal"), 1).section(u'|', 5, 5), "3.00");
  EXPECT_EQ(Row(TableOf("Internal"), 2).section(u'|', 5, 5), "1.50") << "90 minutes in decimal hours";
}

TEST_F(ReportPage, OptionsRemoveAndChangeColumns) {
  // The user column is only offered in connected mode; idxShowUsers being non-negative shows the
  // option is listed.
  Q().SetCloudConnectionMode(TQuillonConnectionMode::cmConnected);
  Enter();
  OnlyType("Details");
  ASSERT_GE(frame->idxShowUsers, 0);
  Check(frame->clbOptions, ShowUsersText, true);
  frame->BuildReport();
  TFloatGridEx* internal = TableOf("Internal");
  EXPECT_EQ(Row(internal, 0), "In time|Out time|Task|Description|Status|User|Hours|Price|Total");
  EXPECT_EQ(Row(internal, 2).section(u'|', 5, 5), "Bob");
  // With the User column in place, "Total:" moves one column right so that it stays in the column
  // just before Hours.
  EXPECT_EQ(Row(internal, 4), "|||||Total:|04:30||\u20ac 0.00") << "under the user names when they are shown";

  Check(frame->clbOptions, ShowUsersText, false);
  Check(frame->clbOptions, "Show in and out time columns", false);
  Check(frame->clbOptions, "Show prices", false);
  frame->BuildReport();
  internal = TableOf("Internal");
  // Without in and out times a single Date column takes their place, and without prices the Price
  // and Total columns are dropped.
  EXPECT_EQ(Row(internal, 0), "Date|Task|Description|Status|Hours");
  EXPECT_EQ(Row(internal, 1), "15-01-2026|Work|Team meeting|Open|03:00");
  // The widths are pinned because the exports' relative column widths are derived from the grid.
  EXPECT_EQ(internal->GetColWidths(0), 130);
  EXPECT_EQ(internal->GetColWidths(3), 85);
}

TEST_F(ReportPage, AReportWithoutActivitiesKeepsItsHeadings) {
  Enter();
  Check(frame->clbReportTypes, "Timeline", true);
  // A from-date in 2027 filters out every activity. The project and report headings remain but
  // have no tables under them; Old stays out because archived projects are not listed.
  frame->cbFromDate->setChecked(true);
  frame->dtFrom->setDate(QDate(2027, 1, 1));
  frame->BuildReport();
  EXPECT_EQ(Outline(), QStringList({"# Overview", "# Project Website - Client 000001 - Acme Corp", "# Project Internal",
                                    "# Project Support", "# Time report"}));
}

TEST_F(ReportPage, SelectAllChecksEverythingAndFollowsTheItems) {
  Enter();
  QListWidget* tasks = frame->clbTasks;
  // "[Select all]" mirrors the items: Checked when all are checked, PartiallyChecked when only
  // some are, and checking or unchecking it sets every item.
  EXPECT_EQ(State(tasks, "[Select all]"), Qt::Checked);
  QListWidgetItem* travel = tasks->findItems("Travel", Qt::MatchExactly).value(0);
  tasks->setCurrentItem(travel);
  Check(tasks, "Travel", false);
  EXPECT_EQ(State(tasks, "[Select all]"), Qt::PartiallyChecked);
  // Unchecking an item changes its state in place and does not rebuild the list, so the current
  // item stays the same.
  EXPECT_EQ(tasks->currentItem(), travel) << "a click marks the items in place: the list keeps its place";
  Check(tasks, "Travel", true);
  EXPECT_EQ(State(tasks, "[Select all]"), Qt::Checked);
  Check(tasks, "[Select all]", false);
  for (const char* task : {"Work", "Travel", "Budget"})
    EXPECT_EQ(State(tasks, task), Qt::Unchecked);
  Check(tasks, "[Select all]", true);
  for (const char* task : {"Work", "Travel", "Budget"})
    EXPECT_EQ(State(tasks, task), Qt::Checked);
  EXPECT_EQ(State(frame->clbStatus, "[Select all]"), Qt::PartiallyChecked) << "closed statuses start unchecked";

  // "Show archived projects" lists the archived project and keeps the checks, without a rebuild.
  Check(frame->clbProjects, "Internal", false);
  // Unchecking Internal has already started the update timer. It is stopped here so that the next
  // check can show that listing archived projects does not start it again.
  frame->tmUpdate->stop();
  Check(frame->clbOptions, "Show archived projects", true);
  EXPECT_FALSE(frame->tmUpdate->isActive());
  // The newly listed archived project comes in unchecked, while the checks made before survive the
  // refill.
  EXPECT_EQ(State(frame->clbProjects, "Old"), Qt::Unchecked);
  EXPECT_EQ(State(frame->clbProjects, "Internal"), Qt::Unchecked);
  EXPECT_EQ(State(frame->clbProjects, "Website"), Qt::Checked);
}

TEST_F(ReportPage, ABurstOfChangesRebuildsOnce) {
  Enter();
  // Starting the timer runs the rebuild that Enter asked for; the wait ends when the first build
  // has finished.
  frame->tmUpdate->start();
  ASSERT_TRUE(WaitUntil([&] { return frame->BuildCount() == 1 && !frame->Building(); }));
  Check(frame->clbTasks, "Travel", false);
  frame->cbPeriodType->setCurrentIndex(2);
  frame->cbToDate->setChecked(true);
  // Each change only restarts the update timer, so three changes in a row give no build until the
  // timer runs out.
  EXPECT_EQ(frame->BuildCount(), 1) << "not yet";
  EXPECT_TRUE(frame->tmUpdate->isActive());
  // Once the rebuild is done and no timer runs, nothing more is to come.
  ASSERT_TRUE(WaitUntil([&] { return frame->BuildCount() > 1 && !frame->Building() && !frame->tmUpdate->isActive(); }));
  EXPECT_EQ(frame->BuildCount(), 2);
}

TEST_F(ReportPage, TheContentTreeHoldsTheShownReport) {
  Enter();
  Check(frame->clbOptions, ShowBudgetsText, true);
  frame->cbPeriodType->setCurrentIndex(3);
  frame->BuildReport();
  TTreeFilerNode tree;
  // A node written before the call must be gone afterwards, which shows that BuildReportData
  // empties the tree it is given.
  tree.WriteString("Stale", "x");
  frame->BuildReportData(tree);
  EXPECT_FALSE(tree.GetNodeExists("Stale"));
  // One "Items" node per section, in the same order as Outline(): 0 is "# Overview", 1 the
  // February budget subheading, 3 the January hours subheading and 4 the January overview hours
  // table.
  EXPECT_EQ(tree.NodeCount(), static_cast<int>(frame->Objects().size()));
  EXPECT_EQ(tree.GetNodes("Items", 0)->ReadString("ItemType", ""), "Header");
  EXPECT_EQ(tree.GetNodes("Items", 0)->ReadString("Label", ""), "Overview");
  EXPECT_EQ(tree.GetNodes("Items", 1)->ReadString("ItemType", ""), "SubHeader");
  TTreeFilerNode* table = tree.GetNodes("Items", 4);
  EXPECT_EQ(table->ReadString("ItemType", ""), "Table");
  // GetNodesMax gives the highest index, so 7 means 8 columns and the Row value of 1 means two
  // lines (Website Work and Internal Work).
  EXPECT_EQ(table->GetNodesMax("Column"), 7);
  EXPECT_EQ(table->GetNodesMax("Row"), 1);
  double sum = 0;
  for (int c = 0; c <= 7; ++c)
    sum += table->GetNodes("Column", c)->ReadDouble("Width", 0);
  // Each column width is stored as a fraction of the table's width, so together they make 1.
  EXPECT_NEAR(sum, 1, 1e-12);
  // In the expected Name:Mode pairs the time and amount columns carry mode 1 and the text columns
  // 0. Column 3 keeps the name Description even though its title is "Project".
  const char* modes[] = {"StartTime:1", "EndTime:1", "Task:0", "Description:0", "Status:0", "Duration:1", "Price:1",
                         "Total:1"};
  for (int c = 0; c <= 7; ++c) {
    TTreeFilerNode* column = table->GetNodes("Column", c);
    EXPECT_EQ(column->ReadString("Name", "") + ':' + QString::number(column->ReadInteger("Mode", -1)),
              QString::fromLatin1(modes[c]));
  }
  EXPECT_EQ(table->GetNodes("Column", 3)->ReadString("Title", ""), "Project");
  EXPECT_EQ(table->GetNodes("Row", 1)->ReadString("Cell[3]", ""), "Internal");
  EXPECT_EQ(table->GetNodes("Row", 1)->ReadString("Cell[6]", ""), "n.a.");
  EXPECT_EQ(table->GetNodeByName("TotalRow")->ReadString("Cell[4]", ""), "Total:");
  // 07:00 is January's 4 hours of Website Work plus Internal's 3 hours.
  EXPECT_EQ(table->GetNodeByName("TotalRow")->ReadString("Cell[5]", ""), "07:00");

  frame->cbPeriodType->setCurrentIndex(0);
  Check(frame->clbOptions, "Show in and out time columns", false);
  OnlyType("Timeline");
  frame->BuildReport();
  frame->BuildReportData(tree);
  // Only the Time report without a period is built this time, so the tree holds one heading and
  // one table.
  EXPECT_EQ(tree.NodeCount(), 2) << "only the second report";
  table = tree.GetNodes("Items", 1);
  EXPECT_EQ(table->GetNodesMax("Column"), 6);
  // With the out-time column dropped, the remaining columns are numbered 0 to 6 with no gap, and
  // Cell[0] holds a date only.
  EXPECT_EQ(table->GetNodes("Column", 1)->ReadString("Name", ""), "Task") << "numbered without a gap";
  EXPECT_EQ(table->GetNodes("Row", 0)->ReadString("Cell[0]", ""), "12-01-2026");
}

// The template's text, made piece by piece after the values the preview adds, is the content tree's XML text.
TEST_F(ReportPage, TheTemplateTextIsTheContentTreeInPieces) {
  Enter();
  Check(frame->clbOptions, ShowBudgetsText, true);
  frame->cbPeriodType->setCurrentIndex(3);
  frame->BuildReport();
  TTreeFilerNode tree;
  // The expected document is the preview's values (Field0) followed by the items of the content
  // tree, copied under "Items" in order.
  tree.WriteString("Field0", "a value");
  TTreeFilerNode values;
  values.WriteString("Field0", "a value");
  TTreeFilerNode items;
  frame->BuildReportData(items);
  for (int i = 0; i < items.NodeCount(); ++i) {
    TTreeFilerNode* item = items.GetNodeByIndex(i);
    TTreeFilerNode* copy = tree.AddUnChecked("Items", i);
    item->CopyTo(*copy);
  }
  QByteArray expected;
  QBuffer buffer(&expected);
  buffer.open(QIODevice::WriteOnly);
  ASSERT_TRUE(tree.SaveToXML(buffer));

  int asked = 0;
  // The content source returns nullptr on its first two calls, as for a report that is still being
  // built. TReportTemplateText must keep asking and produce pieces only once content arrives.
  TReportTemplateText text(
      [&]() -> std::shared_ptr<const TReportContent> { return ++asked < 3 ? nullptr : frame->Content(); },
      *frame->pgHourTable, values);
  QByteArray pieces;
  int calls = 0;
  // Each call to Next adds a piece to the buffer until it returns false; joined, the pieces must
  // equal the saved XML byte for byte.
  while (text.Next(pieces))
    ++calls;
  EXPECT_EQ(pieces, expected);
  EXPECT_EQ(asked, 3) << "asked again while the report is not finished";
  EXPECT_GE(calls, 3);
}

TEST_F(ReportPage, ExportsMatchTheirGoldenFiles) {
  ShowFixtureReport(*frame);
  QTemporaryDir dir;
  // QUILLON_UPDATE_GOLDEN=1 writes the golden files instead (look at them before committing them).
  const bool update = qEnvironmentVariableIsSet("QUILLON_UPDATE_GOLDEN");
  WriteReportExports(*frame, update ? TestDataPath("reports") : dir.path());
  // Any message means a dialog was raised during the export, for example one reporting a failed
  // write.
  EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
  if (update)
    GTEST_SKIP() << "golden files written";
  for (const QString& name : ReportExportNames)
    EXPECT_EQ(ReadText(dir.filePath(name)), ReadText(TestDataPath("reports/" + name))) << name.toStdString();
}

// Every export's total rows carry what the screen's total rows show; the detailed CSV carries the screen's lines.
TEST_F(ReportPage, ExportsCarryTheTotalsTheScreenShows) {
  ShowFixtureReport(*frame);
  QTemporaryDir dir;
  WriteReportExports(*frame, dir.path());
  QStringList screenTotals, screenLines;
  for (TFloatGridEx* t : Tables()) {
    QStringList cells;
    for (int c = 0; c < t->ColCount(); ++c)
      cells << t->GetCellDisplay(c, t->RowCount() - 1);
    screenTotals << cells.join('|');
    // Lines run from row 1 to RowCount − 3, which leaves out the header, spacer and total rows.
    // Budget tables give no lines because the condition fails at once for them.
    for (int r = 1; r <= t->RowCount() - 3 && !t->IsBudget(); ++r) {
      QStringList line{t->Title(), t->Client(), t->Contact(), t->Period()};
      for (int c = 0; c < t->ColCount(); ++c)
        line << CSVCellText(*t, c, r);
      screenLines << line.join('|');
    }
  }
  ASSERT_GT(screenTotals.size(), 10);

  QStringList html;
  const QStringList htmlLines = ReadText(dir.filePath("report.html")).split("\r\n");
  for (qsizetype i = 0; i < htmlLines.size(); ++i)
    if (htmlLines[i].trimmed() == "</table>") {
      QStringList cells;
      for (qsizetype k = i - 8; k < i; ++k)
        cells << htmlLines[k].trimmed().remove("<td><span>").remove("</span></td>");
      html << cells.join('|').replace(QStringLiteral("&euro;"), QString(QChar(0x20AC)));
    }

  TTreeFilerNode tree;
  ASSERT_TRUE(tree.LoadFromXML(dir.filePath("report.xml"), false));
  QStringList xml;
  // Only items that have a TotalRow are tables, so heading items add nothing here.
  for (TTreeFilerNode* item : tree.GetIndexedNodes("Items"))
    if (item->GetNodeExists("TotalRow")) {
      QStringList cells;
      for (TTreeFilerNode* cell : item->GetNodeByName("TotalRow")->GetIndexedNodes("Cell"))
        cells << cell->AsString();
      xml << cells.join('|');
    }

  // In the CSV forms durations carry their seconds: the screen's total as it is stored, written with seconds.
  QStringList csvExpected;
  for (TFloatGridEx* t : Tables()) {
    QStringList cells{t->Title(), t->Period()};
    for (int c = 0; c < t->ColCount(); ++c)
      cells << CSVCellText(*t, c, t->RowCount() - 1);
    csvExpected << cells.join('|');
  }
  const auto csvTotals = [](const QString& text, QChar delimiter) {
    QStringList totals;
    // The first character of the text is skipped before splitting. A record counts as a total when
    // it is the last one or is followed by a blank record, which separates the tables.
    const QList<QStringList> records = SplitGridText(text.mid(1), delimiter);
    for (qsizetype i = 0; i < records.size(); ++i)
      if (i + 1 == records.size() || records[i + 1] == QStringList({""}))
        totals << records[i].join('|');
    return totals;
  };
  const QStringList csv = csvTotals(ReadText(dir.filePath("report.csv")), u',');
  const QStringList tab = csvTotals(ReadText(dir.filePath("report.txt")), u'\t');

  QStringList detail;
  // The first character and the first record (the header line) are dropped; every record left
  // should equal one screen line with its table's title, client, contact and period in front.
  for (const QStringList& record : SplitGridText(ReadText(dir.filePath("report-detail.csv")).mid(1), u',').mid(1))
    detail << record.join('|');

  EXPECT_EQ(html, screenTotals);
  EXPECT_EQ(xml, screenTotals);
  EXPECT_EQ(csv, csvExpected);
  EXPECT_EQ(tab, csvExpected);
  EXPECT_EQ(detail, screenLines);
}

TEST_F(ReportPage, ExportNamesFollowTheChosenTypeAndFailuresAreTold) {
  Enter();
  frame->BuildReport();
  QTemporaryDir dir;
  struct Case {
    QString name;
    int filter;
    QString written;
  } cases[] = {
      {dir.filePath("a.txt"), 4, dir.filePath("a.csv")},   // detailed CSV always ".csv"
      {dir.filePath("b"), 3, dir.filePath("b.xml")},
      {dir.filePath("c.data"), 0, dir.filePath("c.data")},  // a name with an extension stays
      {dir.filePath("d"), 1, dir.filePath("d.txt")},
  };
  for (const Case& c : cases) {
    SetFileDialogFunction([&](const TFileDialogRequest& request, QString& FileName, int& FilterIndex) {
      EXPECT_EQ(request.Title, "Export...");
      EXPECT_EQ(request.Filter.size(), 5);
      FileName = c.name;
      FilterIndex = c.filter;
      return true;
    });
    frame->btnExportClick();
    EXPECT_TRUE(QFile::exists(c.written)) << c.written.toStdString();
  }
  // The detailed CSV replaces the chosen ".txt" extension, so no file is written under that name.
  EXPECT_FALSE(QFile::exists(dir.filePath("a.txt")));
  EXPECT_TRUE(messages.isEmpty());
  SetFileDialogFunction([&](const TFileDialogRequest&, QString& FileName, int& FilterIndex) {
    // The folder does not exist, so the write fails; the failure must be reported in one message
    // that names the path.
    FileName = dir.filePath("missing/e.csv");
    FilterIndex = 0;
    return true;
  });
  frame->btnExportClick();
  ASSERT_EQ(messages.size(), 1);
  EXPECT_TRUE(messages[0].contains(dir.filePath("missing/e.csv")));
}

TEST_F(ReportPage, TheHTMLViewOpensTheReportFromTheDataFolder) {
  QTemporaryDir dir;
  // A portable program in its folder: its data folder is made beside it.
  ASSERT_TRUE(QDir(dir.path()).mkdir("app"));
  // The executable path points into a folder the test creates. ResetFolderCache makes the data
  // folder be computed again from it, and both are reset at the end so that later tests see the
  // normal folders.
  SetExecutablePath(dir.filePath("app/quillon"));
  ResetFolderCache();
  Enter();
  frame->BuildReport();
  QList<QUrl> opened;
  // Opening is replaced by a capture, so the test sees the URL without starting a browser.
  frame->OpenUrl = [&](const QUrl& url) { opened << url; };
  frame->btnHTMLClick();
  const QString file = IncludeTrailingPathDelimiter(GetDataFolder()) + "export.html";
  ASSERT_EQ(opened, QList<QUrl>({QUrl::fromLocalFile(file)}));
  EXPECT_TRUE(ReadText(file).contains("<h2>Overview</h2>"));
  SetExecutablePath({});
  ResetFolderCache();
}

TEST_F(ReportPage, AOneProjectReportRemembersItsFilters) {
  Enter(f.Website);
  EXPECT_EQ(State(frame->clbProjects, "[Select all]"), Qt::PartiallyChecked);
  frame->cbPeriodType->setCurrentIndex(3);
  Check(frame->clbTasks, "Travel", false);
  frame->BuildReport();
  // Building a report entered for one project stores its filters under that project's
  // "PROJ:[name]" configuration.
  TQuillonReportConfig* stored = Q().ReportConfigs().GetByName("PROJ:[Website]");
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(stored->Data().ReadInteger("PeriodType", -1), 3);
  frame->FillSettingsMenu();
  // These per-project configurations are kept out of the named-settings menu.
  for (QAction* action : frame->PopupMenu1->actions())
    EXPECT_FALSE(action->text().startsWith("PROJ:"));

  frame->Finalize();
  Enter(f.Website);
  EXPECT_EQ(frame->cbPeriodType->currentIndex(), 3);
  EXPECT_EQ(State(frame->clbTasks, "Travel"), Qt::Unchecked);
  EXPECT_EQ(State(frame->clbTasks, "[Select all]"), Qt::PartiallyChecked);
  // The restored subset must reach the filter itself, not only the checkboxes.
  EXPECT_FALSE(frame->BuildFilter().Tasks().isEmpty()) << "the restored task subset filters";
  Enter(f.Support);
  // Support has no configuration of its own, so the period stays from before, while the project
  // selection switches to Support alone.
  EXPECT_EQ(frame->cbPeriodType->currentIndex(), 3) << "no setting of its own: the filters stay";
  EXPECT_EQ(State(frame->clbProjects, "Support"), Qt::Checked);
  EXPECT_EQ(State(frame->clbProjects, "Website"), Qt::Unchecked);
}

TEST_F(ReportPage, NamedSettingsAreStoredAppliedAndDeleted) {
  Enter();
  frame->Deletesetting1Click();
  // Deleting needs an active setting; without one only this message is shown and nothing is
  // removed.
  EXPECT_EQ(messages, QStringList({"Please activate the setting before deleting it"}));
  messages.clear();

  SetInputQueryFunction([](const QString& caption, const QString& prompt, QString& value) {
    EXPECT_EQ(caption, "Store settings");
    EXPECT_EQ(prompt, "Enter name");
    value = "Monthly";
    return true;
  });
  frame->cbPeriodType->setCurrentIndex(3);
  frame->Storecurrentsettings1Click();
  EXPECT_TRUE(messages.isEmpty());
  // The new name is added to the menu after the three actions already there.
  ASSERT_EQ(frame->PopupMenu1->actions().size(), 4);
  EXPECT_EQ(frame->PopupMenu1->actions().last()->text(), "Monthly");

  frame->cbPeriodType->setCurrentIndex(5);
  answer = TModalResult::mrNo;
  // Storing under a name that exists asks first; answering mrNo keeps the stored period of 3
  // instead of 5.
  frame->Storecurrentsettings1Click();
  EXPECT_EQ(messages, QStringList({"This setting already exist, update?"}));
  EXPECT_EQ(Q().ReportConfigs().GetByName("Monthly")->Data().ReadInteger("PeriodType", -1), 3) << "No keeps it";

  // Choosing the menu entry applies the stored filters, marks the setting as active and starts the
  // update timer instead of building at once.
  frame->PopupMenu1->actions().last()->trigger();
  EXPECT_EQ(frame->cbPeriodType->currentIndex(), 3);
  EXPECT_EQ(frame->ActiveSetting(), "Monthly");
  EXPECT_TRUE(frame->tmUpdate->isActive());

  messages.clear();
  answer = TModalResult::mrYes;
  frame->Deletesetting1Click();
  EXPECT_EQ(messages, QStringList({"Delete setting \"Monthly\"?"}));
  EXPECT_EQ(Q().ReportConfigs().GetByName("Monthly"), nullptr);
  EXPECT_EQ(frame->PopupMenu1->actions().size(), 3);
  // After the confirmed delete the entry leaves the menu and no setting is active.
  EXPECT_TRUE(frame->ActiveSetting().isEmpty());
}

// An invoice dialog that records what it gets.
class FakeInvoiceDialog : public TReportInvoiceDialog {
public:
  // Holds a reference to the test's log: each activity handed to it adds its description, and
  // Execute adds "execute" and accepts.
  explicit FakeInvoiceDialog(QStringList& log) : fLog(log) {}
  void AddActivity(TQuillonActivity* Activity) override { fLog << Activity->Description(); }
  bool Execute() override {
    fLog << "execute";
    return true;
  }

private:
  QStringList& fLog;
};

TEST_F(ReportPage, MakeInvoiceChecksTheReportFirst) {
  Q().Invoices().SetUse(true);
  Enter();
  // The invoice button shows only when an invoice dialog factory is set and invoices are in use;
  // the three Enter calls check each case.
  EXPECT_FALSE(frame->btnAddToInvoice->isVisibleTo(frame.get())) << "no invoice dialog";
  QStringList log;
  SetReportInvoiceDialogFactory([&log](QWidget*) { return std::make_unique<FakeInvoiceDialog>(log); });
  Q().Invoices().SetUse(false);
  Enter();
  EXPECT_FALSE(frame->btnAddToInvoice->isVisibleTo(frame.get())) << "invoices not in use";
  Q().Invoices().SetUse(true);
  Enter();
  EXPECT_TRUE(frame->btnAddToInvoice->isVisibleTo(frame.get()));

  // Internal is shared without invoice rights, so the whole check stops with a message and no
  // dialog is opened, as the empty log shows.
  frame->btnAddToInvoiceClick();
  ASSERT_EQ(messages.size(), 1);
  EXPECT_EQ(messages[0], "The following projects cannot be invoiced:\nInternal. \nPlease use the \"Only Invoiceable\" "
                         "option to exclude them in the report");
  EXPECT_TRUE(log.isEmpty());

  Check(frame->clbProjects, "Internal", false);
  // With Internal out, giving Jan 12 an invoice number leaves exactly one already-invoiced
  // activity in the report.
  f.Website->Activities().GetActivity(0)->SetInvoiceNumber("2026-00001");
  messages.clear();
  frame->btnAddToInvoiceClick();
  EXPECT_EQ(messages, QStringList({"The report contains 1 activities that have already been invoiced.\nPlease use "
                                   "the \"Only Invoiceable\" option to exclude them in the report"}));

  Check(frame->clbOptions, ShowInvoiceableText, true);
  messages.clear();
  frame->btnAddToInvoiceClick();
  EXPECT_TRUE(messages.isEmpty());
  // "Only Invoiceable" removes the invoiced Jan 12 line; the dialog gets the remaining activities
  // in report order and is executed after them.
  EXPECT_EQ(log, QStringList({"Visit client", "Budget Q1", "Hotline caf\u00e9 \u20ac 5", "execute"}));
}

// The bar's captions fit their buttons.
TEST_F(ReportPage, BarButtonsHoldTheirCaptions) {
  // Each caption's pixel width in the button's own font has to be smaller than the button.
  for (TMiTransparentButton* b : {frame->btnHTML, frame->JvTransparentButton1, frame->btnExport, frame->btnAddToInvoice})
    EXPECT_GT(b->width(), QFontMetrics(b->font()).horizontalAdvance(b->Caption())) << b->Caption().toStdString();
}

// A page filled while hidden lays out its two task columns once the filters get their width.
TEST_F(ReportPage, ALongTaskListShowsTwoColumnsOfHalfTheFilterWidth) {
  // With the two new tasks the list holds six items, which is enough to wrap into two columns.
  Q().Tasks().Add(QStringLiteral("Design"));
  Q().Tasks().Add(QStringLiteral("Meeting"));
  Enter();
  frame->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get(), WaitDeadlineMs));
  QListWidget* tasks = frame->clbTasks;
  ASSERT_TRUE(tasks->isWrapping());
  const QRect first = tasks->visualItemRect(tasks->item(0));
  const QRect last = tasks->visualItemRect(tasks->item(4));
  EXPECT_GE(first.width(), 120) << "[Select all] keeps its text";
  // The fifth item starts the second column, at the same height as the first one and at least 120
  // pixels to the right.
  EXPECT_GE(last.left(), 120) << "the fifth entry opens the second column";
  EXPECT_EQ(last.top(), first.top());
}

TEST_F(ReportPage, TheWheelScrollsTheReportOnlyOverIt) {
  frame->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get(), WaitDeadlineMs));
  Enter();
  Check(frame->clbReportTypes, "Timeline", true);
  frame->cbPeriodType->setCurrentIndex(1);
  frame->BuildReport();
  // A daily Time report is long enough that the scroll area can scroll by more than 160.
  QScrollBar* bar = frame->ScrollBox1->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 160);
  const QPoint overReport = frame->mapToGlobal(QPoint(frame->Panel3->x() + 50, 100));
  // One notch down (−120) over the report moves the bar by 10 single steps.
  EXPECT_TRUE(frame->HandleMouseWheel(overReport, -120));
  EXPECT_EQ(bar->value(), 10 * bar->singleStep());
  EXPECT_TRUE(frame->HandleMouseWheel(overReport, 120));
  EXPECT_TRUE(frame->HandleMouseWheel(overReport, 120));
  // Two notches up from there stop at 0 instead of going further.
  EXPECT_EQ(bar->value(), 0) << "not below the top";
  // At x = 10 the point lies over the filters, so the wheel is not taken and the report does not
  // move.
  EXPECT_FALSE(frame->HandleMouseWheel(frame->mapToGlobal(QPoint(10, 100)), -120)) << "over the filters";
  EXPECT_EQ(bar->value(), 0);
}

}  // namespace
