/*
 * Checks the rules behind the report page on the report fixture. It covers how "[Select all]"
 * follows and drives the items of a check list, and how a filter state becomes a filter and a set
 * of counted projects. It also covers storing and loading settings, including the older form with
 * one boolean per item, and how columns, budget verdicts, export names and invoice checks come
 * out. The ReportRulesModel fixture starts with every project, task and status checked. Each model
 * test copies that state, changes a few fields and compares the outcome, while the free tests need
 * no model at all.
 */
#include "ReportFixture.h"
#include "model/ModelFixture.h"
#include "reports/QuillonReportRules.h"
#include "treefile/TreeFiler.h"

#include <gtest/gtest.h>

namespace {

// Builds a check list whose items are named "item 1", "item 2" and so on, with the given flags and
// no data pointer. SelectAll keeps the list's default, so a test that needs it calls
// UpdateSelectAllState or assigns it.
TReportCheckList List(std::initializer_list<bool> checks) {
  TReportCheckList list;
  int n = 0;
  for (bool checked : checks)
    list.Items.push_back({QStringLiteral("item %1").arg(++n), checked, nullptr});
  return list;
}

// Reads the checked flags back in item order, so a whole list can be compared in one EXPECT_EQ.
std::vector<bool> Checks(const TReportCheckList& list) {
  std::vector<bool> checks;
  for (const TReportCheckItem& item : list.Items)
    checks.push_back(item.Checked);
  return checks;
}

TEST(ReportRules, SelectAllFollowsTheItemsAndPassesItsStateOn) {
  // An empty list counts as partially checked, not as checked or unchecked, as the last case
  // expects.
  struct Case {
    TReportCheckList list;
    Qt::CheckState expected;
  } cases[] = {
      {List({true, true}), Qt::Checked},
      {List({false, false}), Qt::Unchecked},
      {List({true, false}), Qt::PartiallyChecked},
      {List({}), Qt::PartiallyChecked},
  };
  for (Case& c : cases) {
    UpdateSelectAllState(c.list);
    EXPECT_EQ(c.list.SelectAll, c.expected);
  }

  TReportCheckList list = List({true, false, true});
  list.SelectAll = Qt::Checked;  // the click on "[Select all]" left it checked
  // Index 0 is the click on "[Select all]": its state is copied to every item, so the unchecked
  // middle item becomes checked.
  ClickCheck(list, 0);
  EXPECT_EQ(Checks(list), std::vector<bool>({true, true, true}));
  list.Items[1].Checked = false;  // a click on an item
  // A click on an item row leaves the items alone and recomputes "[Select all]" from them: one
  // unchecked item of three gives the partial state.
  ClickCheck(list, 2);
  EXPECT_EQ(list.SelectAll, Qt::PartiallyChecked);
  list.Items[1].Checked = true;
  // With all three items checked again, the same recompute gives Checked.
  ClickCheck(list, 2);
  EXPECT_EQ(list.SelectAll, Qt::Checked);
  list.SelectAll = Qt::Unchecked;
  // An unchecked "[Select all]" clears every item in the same way.
  ClickCheck(list, 0);
  EXPECT_EQ(Checks(list), std::vector<bool>({false, false, false}));
}

// Every list starts fully checked, so each "[Select all]" is Checked. Users and clients start with
// "(None)" at index 0 and one real entry at index 1, and budgets start off.
class ReportRulesModel : public ModelTest {
protected:
  void SetUp() override {
    ModelTest::SetUp();
    f = BuildReportFixture();
    // Only these three projects go into the list, so project index 2 below means the third of
    // them.
    for (TQuillonProject* p : {f.Website, f.Internal, f.Support})
      state.Projects.Items.push_back({p->Name(), true, p});
    UpdateSelectAllState(state.Projects);
    // Tasks and statuses are taken in the model's order, and the indices the tests use for them
    // follow that order.
    for (qsizetype i = 0; i < Q().Tasks().Count(); ++i)
      state.Tasks.Items.push_back({Q().Tasks().GetTask(i)->Name(), true, Q().Tasks().GetTask(i)});
    UpdateSelectAllState(state.Tasks);
    for (qsizetype i = 0; i < Q().Statuses().Count(); ++i)
      state.Status.Items.push_back({Q().Statuses().GetStatus(i)->Name(), true, Q().Statuses().GetStatus(i)});
    UpdateSelectAllState(state.Status);
    state.Users = QStringList({"(None)", "Bob"});
    // The null entry pairs with "(None)", so ClientIndex 1 selects the model's first client.
    state.Clients = {nullptr, Q().Clients().GetClient(0)};
    state.ShowBudgets = false;
  }

  // The activities of the counted projects that pass the filter, by description.
  QStringList Passing(const TReportFilterState& s) {
    // The filter is built once and applied to each counted project in turn. The result keeps the
    // project order first, then the order of each project's filtered list.
    const TQuillonFilter filter = BuildFilter(s);
    QStringList out;
    for (TQuillonProject* p : CountedProjects(s)) {
      TQuillonActivityList list;
      p->GetFilteredList(&filter, list);
      for (qsizetype i = 0; i < list.Count(); ++i)
        out << list.GetActivity(i)->Description();
    }
    return out;
  }

  TReportFixture f;
  TReportFilterState state;
};

TEST_F(ReportRulesModel, BuildFilterTakesStatusesDatesTasksAndTheUser) {
  EXPECT_EQ(Passing(state).size(), 8) << "everything of the counted projects";

  // Each block starts again from a copy of the fixture state, so changes made by one block do not
  // reach the next.
  TReportFilterState s = state;
  s.Status.Items[1].Checked = false;  // Closed
  EXPECT_FALSE(Passing(s).contains("Build pages"));
  EXPECT_FALSE(Passing(s).contains("Ticket 17"));
  s.Status.Items[0].Checked = false;  // nothing checked: no restriction
  EXPECT_EQ(Passing(s).size(), 8);

  s = state;
  // The to-date counts by whole day: a time within the day still takes in the whole day, as the
  // end-of-day check further down shows.
  s.ToChecked = true;
  s.ToDate = EncodeDateTime(2026, 1, 20, 15, 0, 0, 0);  // the time of the picker does not count
  EXPECT_EQ(Passing(s), QStringList({"Design <b>\"home\"</b> & menu", "Build pages", "Team meeting"}));
  s.ToChecked = false;
  s.FromChecked = true;
  s.FromDate = EncodeDateTime(2026, 3, 9, 23, 0, 0, 0);
  EXPECT_EQ(Passing(s), QStringList({"Ticket 17", "Hotline caf\u00e9 \u20ac 5"}));

  s = state;
  s.Tasks.Items[0].Checked = false;  // Work unchecked: only Travel and Budget
  // UpdateSelectAllState has to run after the change, because BuildFilter uses the task subset
  // only while "[Select all]" is partial.
  UpdateSelectAllState(s.Tasks);
  EXPECT_EQ(Passing(s), QStringList({"Visit client", "Budget Q1"})) << "[Select all] is grayed, so tasks count";
  s.Tasks.SelectAll = Qt::Checked;  // a stale "[Select all]" ignores the subset
  EXPECT_EQ(Passing(s).size(), 8);

  s = state;
  // UserIndex 1 picks the second entry of state.Users, whose only activity is "Review".
  s.UserIndex = 1;
  EXPECT_EQ(Passing(s), QStringList({"Review"}));

  // An activity that ends at the last second of the to-date's day is in; one second later it is not.
  TQuillonActivity* late = AddReportActivity(f.Support, EncodeDateTime(2026, 1, 31, 23, 0, 0, 0), 0.5, "Work", 59,
                                             "late");
  // One second before the next midnight is the last moment still covered by the day of ToDate.
  late->SetEndTime(EncodeDate(2026, 1, 31) + 1 - OneSecond);
  s = state;
  s.ToChecked = true;
  s.ToDate = EncodeDate(2026, 1, 31);
  EXPECT_TRUE(Passing(s).contains("late"));
  late->SetEndTime(EncodeDate(2026, 2, 1));
  EXPECT_FALSE(Passing(s).contains("late"));
}

TEST_F(ReportRulesModel, CountedProjectsFollowInvoiceableAndClient) {
  const auto names = [](const std::vector<TQuillonProject*>& projects) {
    QStringList out;
    for (const TQuillonProject* p : projects)
      out << p->Name();
    return out;
  };
  TReportFilterState s = state;
  // With the third project unchecked, two are counted. With ShowInvoiceable also on, the shared
  // project drops out as well, and the filter leaves invoiced activities out.
  s.Projects.Items[2].Checked = false;
  EXPECT_EQ(names(CountedProjects(s)), QStringList({"Website", "Internal"}));
  s.ShowInvoiceable = true;
  EXPECT_EQ(names(CountedProjects(s)), QStringList({"Website"})) << "the shared project hides its prices";
  EXPECT_FALSE(BuildFilter(s).IncludeInvoiced());
  s = state;
  // ClientIndex 1 keeps only that client's projects, and SelectedClientNumber gives the client's
  // stored number, not the index.
  s.ClientIndex = 1;
  EXPECT_EQ(names(CountedProjects(s)), QStringList({"Website"}));
  EXPECT_EQ(s.SelectedClientNumber(), "000001");
}

TEST_F(ReportRulesModel, StoredSettingsRoundTrip) {
  TReportFilterState s = state;
  s.Timeline = true;
  s.Projects.Items[1].Checked = false;
  UpdateSelectAllState(s.Projects);
  s.Tasks.Items[2].Checked = false;
  UpdateSelectAllState(s.Tasks);
  s.PeriodType = 3;
  s.FromChecked = true;
  s.FromDate = EncodeDate(2026, 1, 1);
  s.UserIndex = 1;
  s.ClientIndex = 1;
  s.Options = {false, true, false, true};
  s.ShowBudgets = true;
  TTreeFilerNode data;
  // Storing replaces the node's content: a key written before it is gone afterwards.
  data.WriteString("Stale", "gone");
  StoreReportSettings(s, data);
  EXPECT_FALSE(data.GetNodeExists("Stale"));
  // With every status checked, only the AllStatus flag is written and no ListStatus node. An
  // unchecked to-date writes no ToDate key.
  EXPECT_TRUE(data.ReadBool("AllStatus", false));
  EXPECT_FALSE(data.GetNodeExists("ListStatus"));
  EXPECT_FALSE(data.GetNodeExists("ToDate"));
  EXPECT_FALSE(data.GetNodeExists("OptionShowUsers")) << "an option the page lacks is not written";
  // A partial project list is stored as a ListProjects node of the checked names. With the second
  // project unchecked, the checked ones are the first and third, so Item1 is "Support".
  EXPECT_EQ(data.GetNodeByName("ListProjects")->ReadString("Item1", ""), "Support");

  TReportFilterState loaded = state;
  // ToChecked is set before loading to show that a date key missing from the data turns its picker
  // off.
  loaded.ToChecked = true;
  LoadReportSettings(data, loaded);
  EXPECT_TRUE(loaded.Timeline);
  EXPECT_EQ(Checks(loaded.Projects), std::vector<bool>({true, false, true}));
  EXPECT_EQ(loaded.Projects.SelectAll, Qt::PartiallyChecked);
  EXPECT_EQ(Checks(loaded.Tasks), std::vector<bool>({true, true, false}));
  EXPECT_EQ(loaded.Tasks.SelectAll, Qt::PartiallyChecked) << "so that BuildFilter uses the task subset";
  EXPECT_EQ(loaded.PeriodType, 3);
  EXPECT_TRUE(loaded.FromChecked);
  EXPECT_EQ(loaded.FromDate, EncodeDate(2026, 1, 1));
  EXPECT_FALSE(loaded.ToChecked) << "a missing date leaves its picker unchecked";
  EXPECT_EQ(loaded.UserIndex, 1);
  EXPECT_EQ(loaded.ClientIndex, 1);
  EXPECT_EQ(loaded.Options, (std::array<bool, 4>{false, true, false, true}));
  EXPECT_EQ(loaded.ShowBudgets, std::optional<bool>(true));
  // ShowUsers was never written, so loading leaves it without a value rather than setting it to
  // false.
  EXPECT_FALSE(loaded.ShowUsers.has_value());

  // A client number no client has any more, a user no activity has: back to "(None)".
  data.WriteString("Client", "999999");
  data.WriteString("User", "Carol");
  LoadReportSettings(data, loaded);
  EXPECT_EQ(loaded.ClientIndex, 0);
  EXPECT_EQ(loaded.UserIndex, 0);

  // "[Select all]" stored checked checks every item, also one that came later.
  TReportFilterState all = state;
  // The fixture state has every item checked, so "[Select all]" is stored as checked. The item
  // added later starts unchecked in a partial list, so only the stored state can check it.
  StoreReportSettings(all, data);
  loaded = state;
  loaded.Tasks.Items.push_back({"Later", false, nullptr});
  loaded.Tasks.SelectAll = Qt::PartiallyChecked;
  LoadReportSettings(data, loaded);
  EXPECT_EQ(Checks(loaded.Tasks), std::vector<bool>({true, true, true, true}));
  EXPECT_EQ(loaded.Tasks.SelectAll, Qt::Checked);
}

TEST_F(ReportRulesModel, OlderSettingsHoldOneBooleanPerItem) {
  TTreeFilerNode data;
  // The older form is an All flag for the list plus a node named after the list that holds one
  // boolean per item name.
  data.WriteBool("AllProjects", false);
  TTreeFilerNode* legacy = data.GetNodeByName("Projects");
  legacy->WriteBool("Website", false);
  legacy->WriteBool("Internal", true);
  TReportFilterState loaded = state;
  LoadReportSettings(data, loaded);
  EXPECT_EQ(Checks(loaded.Projects), std::vector<bool>({false, true, false})) << "a missing item is unchecked";
  EXPECT_EQ(loaded.Projects.SelectAll, Qt::PartiallyChecked);
  EXPECT_EQ(Checks(loaded.Tasks), std::vector<bool>({true, true, true})) << "no key: the current state";

  // A project setting name wraps the name in "PROJ:[" and "]", and IsProjectSettingName tells such
  // names from other keys.
  EXPECT_EQ(ProjectSettingName("Website"), "PROJ:[Website]");
  EXPECT_TRUE(IsProjectSettingName("PROJ:[Website]"));
  EXPECT_FALSE(IsProjectSettingName("Monthly"));
}

TEST(ReportRules, OptionsLeaveTheirColumnsWithTheirWidths) {
  const auto names = [](const TReportColumns& columns) {
    QStringList out;
    for (const TReportColumn& c : columns)
      out << c.ValueName;
    return out;
  };
  TReportColumns all = TemplateReportColumns(".EUR 0.00");
  // In this call every column stays. Duration gets the "&Duration" format, while Price keeps the
  // currency format the template was given.
  AdjustReportColumns(all, true, true, true, false, 2);
  EXPECT_EQ(names(all), QStringList({"StartTime", "EndTime", "Task", "Description", "Status", "User", "Duration",
                                     "Price", "Total"}));
  EXPECT_EQ(all[6].Format, "&Duration");
  EXPECT_EQ(all[7].Format, ".EUR 0.00");

  TReportColumns few = TemplateReportColumns(".EUR 0.00");
  // In this call EndTime, User, Price and Total are dropped, and the start column becomes a "Date"
  // column. Duration takes "0.00", the same text DecimalHoursFormat gives for 2.
  AdjustReportColumns(few, false, false, false, true, 2);
  EXPECT_EQ(names(few), QStringList({"StartTime", "Task", "Description", "Status", "Duration"}));
  EXPECT_EQ(few[0].Title, "Date");
  EXPECT_EQ(few[0].Format, "&Date");
  EXPECT_EQ(few[0].Width, 130);
  EXPECT_EQ(few[3].Width, 85);
  EXPECT_EQ(few[4].Width, 75);
  EXPECT_EQ(few[4].Format, "0.00");

  // DecimalHoursFormat(r) puts r zeros after the point, and none at all for 0.
  const char* formats[] = {"0", "0.0", "0.00", "0.000", "0.0000"};
  for (int r = 0; r <= 4; ++r)
    EXPECT_EQ(DecimalHoursFormat(r), QString::fromLatin1(formats[r]));
}

TEST(ReportRules, BudgetVerdicts) {
  struct Case {
    double budgetHours, budgetAmount, spentHours, spentAmount;
    const char* word;
    // A field without a value means that budget was not in use.
    std::optional<double> hours, amount;
  } cases[] = {
      {10, 0, 4, 0, "Underspend", 6.0, std::nullopt},
      {10, 0, 12, 0, "Overspend", 2.0, std::nullopt},
      {10, 0, 10, 0, "Overspend", 0.0, std::nullopt},
      {0, 1000, 0, 400, "Underspend", std::nullopt, 600.0},
      {0, 1000, 0, 1500, "Overspend", std::nullopt, 500.0},
      {10, 1000, 12, 400, "Underspend", -2.0, 600.0},  // the amount decides for both
      {10, 1000, 4, 1200, "Overspend", -6.0, 200.0},
      {10, 1e-10, 4, 50, "Underspend", 6.0, std::nullopt},  // an amount below 1e-9 counts as none
  };
  for (const Case& c : cases) {
    // Each difference follows the word: under gives budget minus spent, over gives spent minus
    // budget. With both budgets set, the amount picks the word: 10 hours with 4 spent but 1200 of
    // 1000 spent is Overspend, with hours 4 − 10 = −6.
    const TBudgetVerdict v = ComputeBudgetVerdict(c.budgetHours, c.budgetAmount, c.spentHours, c.spentAmount);
    EXPECT_EQ(v.Word, QString::fromLatin1(c.word));
    EXPECT_EQ(v.Hours, c.hours);
    EXPECT_EQ(v.Amount, c.amount);
  }
}

TEST(ReportRules, ExportNamesGetTheirExtensionOnlyWhenTheyHaveNone) {
  struct Case {
    const char* name;
    int index;
    const char* expected;
  } cases[] = {
      {"/t/report", 1, "/t/report.csv"},          {"/t/report", 2, "/t/report.txt"},
      {"/t/report", 3, "/t/report.html"},         {"/t/report", 4, "/t/report.xml"},
      {"/t/report.dat", 1, "/t/report.dat"},      {"/t/report.csv", 4, "/t/report.csv"},
      {"/t/report.txt", 5, "/t/report.csv"},      {"/t/report", 5, "/t/report.csv"},
      {"/t/my.dir/report", 3, "/t/my.dir/report.html"},
  };
  // Indices 1 to 4 add .csv, .txt, .html or .xml only to a name with no extension. Index 5 always
  // ends in .csv, replacing ".txt". A dot in a folder name is not an extension.
  for (const Case& c : cases)
    EXPECT_EQ(ExportFileName(QString::fromLatin1(c.name), c.index), QString::fromLatin1(c.expected)) << c.name;
}

TEST_F(ReportRulesModel, InvoiceChecksNameTheProjectsTheUserMayNotInvoice) {
  TReportFilterState s = state;
  // With every project counted, Internal cannot be invoiced, and the message names it, its parts
  // joined with "\r".
  TInvoiceCheck check = CheckInvoiceActivities(CountedProjects(s), BuildFilter(s));
  EXPECT_EQ(check.NotInvoiceable, QStringList({"Internal"}));
  EXPECT_EQ(InvoiceCheckMessage(check),
            "The following projects cannot be invoiced:\rInternal. \rPlease use the \"Only Invoiceable\" option to "
            "exclude them in the report");

  // Without Internal, and with one Website activity given an invoice number, 6 activities are
  // counted: 1 already invoiced and 5 still open.
  s.Projects.Items[1].Checked = false;
  f.Website->Activities().GetActivity(0)->SetInvoiceNumber("2026-00001");
  check = CheckInvoiceActivities(CountedProjects(s), BuildFilter(s));
  EXPECT_EQ(check.Activities, 6);
  EXPECT_EQ(check.Invoiced, 1);
  EXPECT_EQ(check.Open.size(), 5u);
  EXPECT_EQ(InvoiceCheckMessage(check),
            "The report contains 1 activities that have already been invoiced.\rPlease use the \"Only Invoiceable\" "
            "option to exclude them in the report");

  // A from-date after every activity gives the empty-report message.
  s.FromChecked = true;
  s.FromDate = EncodeDate(2027, 1, 1);
  EXPECT_EQ(InvoiceCheckMessage(CheckInvoiceActivities(CountedProjects(s), BuildFilter(s))),
            "There are no activities in the report. Cannot make an invoice.");
  s.FromDate = EncodeDate(2026, 3, 1);
  // This from-date keeps a non-empty range with nothing invoiced in it, so there is no message.
  EXPECT_EQ(InvoiceCheckMessage(CheckInvoiceActivities(CountedProjects(s), BuildFilter(s))), "");
}

TEST(ReportRules, TheFilterColumnGivesUpItsPartsInOrderUntilThreeItemsFit) {
  // Parts come in their order, each with an optional size. The first part has none.
  const std::vector<std::optional<int>> parts = {std::nullopt, 30, 80, 60, 40, 40};
  EXPECT_EQ(CollapsedNavigationParts(60, 51, parts), std::vector<bool>(6, false));
  // With less room, parts are given up in order from the first sized one: at 20 the 30 and 80
  // parts go, and at −300 every sized part goes. The part without a size stays in each call.
  EXPECT_EQ(CollapsedNavigationParts(20, 51, parts),
            std::vector<bool>({false, true, true, false, false, false}));
  EXPECT_EQ(CollapsedNavigationParts(-300, 51, parts),
            std::vector<bool>({false, true, true, true, true, true}));
}

}  // namespace
