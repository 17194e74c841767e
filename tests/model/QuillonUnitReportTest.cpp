/*
 * Covers the report and invoice model: report lists that merge activities into lines by a key of
 * period, task, status, price and task type, invoice activity copies grouped by task or by price,
 * a line's client text, report configurations saved in a tree filer, and the root's cloud message
 * list. The fixture adds the tasks Work, Setup and Budget to the root and one project, Alpha,
 * which the tests fill with activities through Add.
 */
#include "ModelFixture.h"
#include "model/QuillonClients.h"
#include "model/QuillonInvoices.h"
#include "treefile/TreeFiler.h"
#include "base/Format.h"

namespace {
// An invoice activity copy of a project (or, without one, of a project name).
std::unique_ptr<TQuillonInvoiceActivity> Copy(TQuillonProject* project, const QString& projectName, const QString& task,
                                              TQuillonTaskType type, double price, double vat, TDateTime start,
                                              double hours) {
  // The project name is stored only for a copy without project, since a line with a project reads
  // the project's own name.
  auto copy = std::make_unique<TQuillonInvoiceActivity>();
  copy->SetProject(project);
  if (!project)
    copy->SetProjectName(projectName);
  copy->SetTask(task);
  copy->SetTaskType(type);
  copy->SetOriginalPrice(price);
  copy->SetPrice(price);
  copy->SetOriginalVAT(vat);
  copy->SetStartTime(start);
  copy->SetAmount(hours);
  return copy;
}
}  // namespace

class ReportTest : public ModelTest {
protected:
  void SetUp() override {
    ModelTest::SetUp();
    Q().Tasks().Add("Work")->SetPrice(50);
    Q().Tasks().Add("Setup")->SetTaskType(TQuillonTaskType::ttFixPrice);
    Q().Tasks().Add("Budget")->SetTaskType(TQuillonTaskType::ttBudget);
    project = AddProject("Alpha");
  }

  TQuillonActivity* Add(TDateTime start, double hours, const QString& task, double price) {
    TQuillonActivity* a = AddActivity(project, start, hours, task, price);
    return a;
  }

  TQuillonProject* project = nullptr;
};

TEST_F(ReportTest, ActivitiesOfOneKeyShareALine) {
  const TDateTime day = EncodeDate(2026, 3, 2);
  Add(day + 10 * OneHour, 2, "Work", 50);
  Add(day + 8 * OneHour, 1.5, "Work", 50);
  Add(day + 9 * OneHour, 1, "Work", 60);  // another price: another line
  Add(EncodeDate(2026, 4, 1), 1, "Work", 50);  // another month
  TQuillonActivityList view;
  project->GetFilteredList(nullptr, view);

  TQuillonReportItemList report(TQuillonPeriodType::qlMonth, {});
  report.AddActivities(view);
  ASSERT_EQ(report.Count(), 3);
  const TQuillonReportItem* line = report.GetItem(0);
  // Same month, task, status, price and type merge into one line; the 60 price and the other month
  // each get their own line, in the order first met.
  EXPECT_EQ(report.Keys(0), FormatReportKey(202603, 0, "Work", "Open", 50, TQuillonTaskType::ttStandard));
  EXPECT_EQ(line->Project(), project);
  EXPECT_EQ(line->GetProjectName(), "Alpha");
  EXPECT_EQ(line->Task(), "Work");
  EXPECT_EQ(line->Status(), "Open");
  EXPECT_NEAR(line->Duration(), 3.5 * OneHour, OneMillisecond);
  // The line starts at the earliest start and ends at the latest end: 8:00, and 10:00 plus 2
  // hours.
  EXPECT_EQ(line->StartTime(), day + 8 * OneHour);
  EXPECT_NEAR(line->EndTime(), day + 12 * OneHour, OneMillisecond);
  EXPECT_EQ(line->Price(), 50);
  EXPECT_EQ(line->GetEuro(), 50);
  // 3.5 hours at 50 make 175; an activity line carries VAT -1.
  EXPECT_NEAR(line->GetTotal(), 175, 1e-6);
  EXPECT_EQ(line->VAT(), -1);
  // The period is the year times 100 plus the month.
  EXPECT_EQ(line->Period(), 202603);
  EXPECT_EQ(line->GetPeriodStr(), "2026 mar");
  EXPECT_EQ(line->GetPeriodLongStr(), "March 2026");
  EXPECT_EQ(line->GetKey(), report.Keys(0));
  EXPECT_EQ(report.GetItem(1)->Price(), 60);
  EXPECT_EQ(report.GetItem(2)->Period(), 202604);

  // The line keeps the project's current name.
  project->SetName("Renamed");
  EXPECT_EQ(line->GetProjectName(), "Renamed");
  TQuillonReportItem loose(&report);
  loose.SetProjectName("Stored");
  EXPECT_EQ(loose.GetProjectName(), "Stored");
}

TEST_F(ReportTest, KeysCompareWithoutRegardToCase) {
  Add(clock - 1, 1, "Design", 40);
  Add(clock - 1, 2, "design", 40);
  TQuillonReportItemList report(TQuillonPeriodType::qlDay, {});
  report.AddActivity(*project->Activities().GetActivity(0));
  report.AddActivity(*project->Activities().GetActivity(1));
  // "Design" and "design" share a key, so they merge into one line with the first spelling and 3
  // hours.
  ASSERT_EQ(report.Count(), 1);
  EXPECT_EQ(report.GetItem(0)->Task(), "Design");
  EXPECT_NEAR(report.GetItem(0)->Duration(), 3 * OneHour, OneMillisecond);
  // A key held already, in any case, is refused.
  EXPECT_THROW(report.AddObject(report.Keys(0).toUpper(), std::make_unique<TQuillonReportItem>(&report)), EListError);
  EXPECT_EQ(report.Count(), 1);
}

TEST_F(ReportTest, TotalsByTaskType) {
  for (int i = 0; i < 3; ++i)
    Add(clock - 1 + i * OneHour, 0.5, "Setup", 120)->SetTaskType(TQuillonTaskType::ttFixPrice);
  // A budget with no hours totals the budget itself, 900; one with 2 hours at 80 totals 160.
  TQuillonActivity* lump = Add(clock - 2, 0, "Budget", 900);
  lump->SetTaskType(TQuillonTaskType::ttBudget);
  TQuillonActivity* hours = Add(clock - 3, 2, "Budget", 80);
  hours->SetTaskType(TQuillonTaskType::ttBudget);
  Add(clock - 1, 1, "Work", 50)->SetDeleted(true);  // left out

  TQuillonActivityList view;
  project->GetFilteredList(nullptr, view);
  TQuillonReportItemList report(TQuillonPeriodType::qlpNone, {});
  report.AddActivities(view);
  ASSERT_EQ(report.Count(), 3);
  QMap<TQuillonTaskType, QList<double>> totals;
  for (qsizetype i = 0; i < report.Count(); ++i)
    totals[report.GetItem(i)->TaskType()] << report.GetItem(i)->GetTotal();
  EXPECT_EQ(totals[TQuillonTaskType::ttFixPrice], QList<double>{360});
  QList<double>& budgets = totals[TQuillonTaskType::ttBudget];
  std::sort(budgets.begin(), budgets.end());
  ASSERT_EQ(budgets.size(), 2);
  EXPECT_NEAR(budgets[0], 160, 1e-6);  // 2 hours at 80
  EXPECT_EQ(budgets[1], 900);          // no hours: the budget itself

  // The summed fixed price makes the line's own key differ from the one it is held under; every line is still
  // found by the key the list holds it under.
  for (qsizetype i = 0; i < report.Count(); ++i) {
    EXPECT_EQ(report.GetItemByKey(report.Keys(i)), report.GetItem(i));
    // Keys are found without regard to case.
    EXPECT_EQ(report.GetItemByKey(report.Keys(i).toLower()), report.GetItem(i));
  }
  const TQuillonReportItem* fixed = report.GetItemByKey(
      FormatReportKey(0, 0, "Setup", "Open", 120, TQuillonTaskType::ttFixPrice));
  ASSERT_NE(fixed, nullptr);
  EXPECT_NE(fixed->GetKey(), FormatReportKey(0, 0, "Setup", "Open", 120, TQuillonTaskType::ttFixPrice));
  EXPECT_EQ(report.GetItemByKey("no such key"), nullptr);
}

TEST_F(ReportTest, HiddenPricesStayHidden) {
  TQuillonCloudSettings hidden;
  hidden.SetPriceOption(TQuillonPriceOption::poNone);
  project->SetCloudSettings(hidden);
  Add(clock - 1, 2, "Work", 50);
  for (int i = 0; i < 2; ++i)
    Add(clock - 1, 0, "Setup", 300)->SetTaskType(TQuillonTaskType::ttFixPrice);
  TQuillonActivityList view;
  project->GetFilteredList(nullptr, view);
  TQuillonReportItemList report(TQuillonPeriodType::qlpNone, {});
  report.AddActivities(view);
  ASSERT_EQ(report.Count(), 2);
  for (qsizetype i = 0; i < report.Count(); ++i) {
    // With poNone every line shows 0 as price and total, fixed-price lines included.
    EXPECT_EQ(report.GetItem(i)->Price(), 0);
    EXPECT_EQ(report.GetItem(i)->GetTotal(), 0);
  }
}

TEST_F(ReportTest, KeyOptionsSeparateUsersAndInvoices) {
  Add(clock - 1, 1, "Work", 50)->SetUserName("ann");
  Add(clock - 1, 1, "Work", 50)->SetUserName("bob");
  Add(clock - 1, 1, "Work", 50)->SetInvoiceNumber("INV-1");
  TQuillonActivityList view;
  project->GetFilteredList(nullptr, view);

  // The first flag keys by invoice number and the second by user; without them all three
  // activities merge.
  TQuillonReportItemList plain(TQuillonPeriodType::qlpNone, MakeKeyOptions(false, false));
  plain.AddActivities(view);
  EXPECT_EQ(plain.Count(), 1);
  TQuillonReportItemList byUser(TQuillonPeriodType::qlpNone, MakeKeyOptions(false, true));
  byUser.AddActivities(view);
  // Separate users, the activity without user included, give three lines, each holding the key it
  // is stored under.
  ASSERT_EQ(byUser.Count(), 3);
  for (qsizetype i = 0; i < byUser.Count(); ++i)
    EXPECT_EQ(byUser.GetItem(i)->GetKey(), byUser.Keys(i));
  TQuillonReportItemList byInvoice(TQuillonPeriodType::qlpNone, MakeKeyOptions(true, false));
  byInvoice.AddActivities(view);
  ASSERT_EQ(byInvoice.Count(), 2);
  EXPECT_EQ(byInvoice.GetItem(1)->InvoiceNumber(), "INV-1");
  EXPECT_EQ(byInvoice.GetItem(1)->GetKey(), byInvoice.Keys(1));
}

TEST_F(ReportTest, InvoiceActivityCopiesGroupByTheirKey) {
  TQuillonProject* other = AddProject("Beta");
  const TDateTime day = EncodeDate(2026, 3, 2);
  std::vector<std::unique_ptr<TQuillonInvoiceActivity>> copies;
  copies.push_back(Copy(project, "", "Work", TQuillonTaskType::ttStandard, 80, 0.21, day + 9 * OneHour, 2));
  copies.push_back(Copy(project, "", "Work", TQuillonTaskType::ttStandard, 80, 0.09, day + 7 * OneHour, 1.5));
  copies.push_back(Copy(project, "", "Work", TQuillonTaskType::ttStandard, 90, 0.21, day + 7 * OneHour, 1));
  copies.push_back(Copy(other, "", "Setup", TQuillonTaskType::ttFixPrice, 250, 0.21, day, 0));
  copies.push_back(Copy(other, "", "Setup", TQuillonTaskType::ttFixPrice, 250, 0.21, day + 1, 0.5));
  copies.push_back(Copy(nullptr, "Gone", "Work", TQuillonTaskType::ttStandard, 80, 0, day - 3, 4));
  TQuillonReportItemList lines(TQuillonPeriodType::qlpNone, {});
  for (const auto& c : copies)
    lines.AddInvoiceActivity(*c, TQuillonInvoiceGrouping::iaTask);
  // VAT is not part of the key, so the two Alpha Work copies at 80 merge; the 90 copy, the two
  // Setup copies and the project-less copy make the other lines.
  ASSERT_EQ(lines.Count(), 4);
  const TQuillonReportItem* work = lines.GetItemByKey("Alpha.Work.80.000");
  ASSERT_NE(work, nullptr);
  EXPECT_EQ(work->Project(), project);
  EXPECT_EQ(work->User(), "");
  // The merged line keeps the first copy's VAT. Its end, 11:00, is the latest end, 9:00 plus 2
  // hours.
  EXPECT_EQ(work->VAT(), 0.21);  // the first copy's
  EXPECT_NEAR(work->Duration() * 24, 3.5, 1e-9);
  EXPECT_EQ(work->StartTime(), day + 7 * OneHour);
  EXPECT_NEAR(work->EndTime(), day + 11 * OneHour, OneMillisecond);
  EXPECT_EQ(work->TotalItems(), 2);
  const TQuillonReportItem* setup = lines.GetItemByKey("Beta.Setup.250.000");
  ASSERT_NE(setup, nullptr);
  // Fixed-price copies sum their prices, 250 twice to 500, and TotalItems counts the merged
  // copies.
  EXPECT_EQ(setup->Price(), 500);
  EXPECT_EQ(setup->GetTotal(), 500);
  EXPECT_EQ(setup->TotalItems(), 2);
  EXPECT_NEAR(setup->EndTime(), day + 1 + 0.5 * OneHour, OneMillisecond);
  const TQuillonReportItem* gone = lines.GetItemByKey("Gone.Work.80.000");
  ASSERT_NE(gone, nullptr);
  EXPECT_EQ(gone->GetProjectName(), "Gone");

  TQuillonReportItemList byPrice(TQuillonPeriodType::qlpNone, {});
  for (const auto& c : copies)
    byPrice.AddInvoiceActivity(*c, TQuillonInvoiceGrouping::iaPriceOnly);
  ASSERT_EQ(byPrice.Count(), 3);
  // iaPriceOnly puts the fixed text "project.task" in the key, so every copy at 80, project-less
  // one included, shares a line.
  EXPECT_EQ(byPrice.GetItemByKey("project.task.80.000")->TotalItems(), 3);
}

TEST_F(ReportTest, ClientAndContactOfTheClientText) {
  TQuillonReportItemList report(TQuillonPeriodType::qlpNone, {});
  TQuillonReportItem item(&report);
  struct Case {
    const char* info;
    const char* client;
    const char* contact;
  } cases[] = {{"Acme|Ann Smith", "Acme", "Ann Smith"}, {"Acme", "Acme", ""}, {"|", "", ""}, {"A|B|C", "A", "B|C"}};
  for (const Case& c : cases) {
    item.SetClientInfo(c.info);
    EXPECT_EQ(item.GetClient(), c.client) << c.info;
    EXPECT_EQ(item.GetContact(), c.contact) << c.info;
  }

  // A line of a project takes its client's name and contact, and keeps them.
  TQuillonClient* client = Q().Clients().AddNew();
  client->SetName("Acme");
  client->SetContact("Ann Smith");
  project->SetClientNumber(client->Number());
  Add(clock - 1, 1, "Work", 50);
  report.AddActivity(*project->Activities().GetActivity(0));
  TQuillonReportItem* line = report.GetItem(0);
  EXPECT_EQ(line->GetClient(), "Acme");
  EXPECT_EQ(line->GetContact(), "Ann Smith");
  EXPECT_EQ(line->GetClientInfo(), "Acme|Ann Smith");
  TQuillonProject* without = AddProject("No client");
  // Moving the line to a project without client empties both texts.
  line->SetProject(without);
  EXPECT_EQ(line->GetClient(), "");  // a project without client: the client's name is empty
  EXPECT_EQ(line->GetContact(), "");
}

TEST_F(ReportTest, ReportConfigurations) {
  TQuillonReportConfigList& configs = Q().ReportConfigs();
  TQuillonReportConfig* weekly = configs.Add();
  weekly->SetName("Weekly");
  weekly->Data().WriteString("Filter", "open");
  weekly->Data().GetNodeByName("Grid")->WriteInteger("Columns", 4);
  configs.Add()->SetName("Project Alpha");
  configs.DropIndexes();
  // GetByName ignores case.
  EXPECT_EQ(configs.GetByName("WEEKLY"), weekly);
  // A configuration's UID carries the user hash in its upper 32 bits.
  EXPECT_EQ(weekly->UID() >> 32, Q().UserHash());

  TTreeFilerNode report;
  configs.WriteToFiler(report);
  EXPECT_EQ(report.GetNodes("Config", 0)->GetNodeByName("Data")->ReadString("Filter", ""), "open");
  // The written settings are a copy.
  report.GetNodes("Config", 0)->GetNodeByName("Data")->WriteString("Filter", "changed");
  EXPECT_EQ(weekly->Data().ReadString("Filter", ""), "open");

  TQuillonReportConfig read;
  read.SetName("kept");
  TTreeFilerNode bare;
  // Reading a node without "Name" keeps the current name but empties the data.
  read.ReadFromFiler(bare);
  EXPECT_EQ(read.Name(), "kept");  // no "Name": the current one stays
  EXPECT_EQ(read.Data().NodeCount(), 0);
  read.ReadFromFiler(*report.GetNodes("Config", 0));
  EXPECT_EQ(read.Name(), "Weekly");
  EXPECT_EQ(read.Data().GetNodeByName("Grid")->ReadInteger("Columns", 0), 4);

  // Reading the list back replaces its entries with the two written configurations.
  configs.ReadFromFiler(report);
  ASSERT_EQ(configs.Count(), 2);
  EXPECT_EQ(configs.GetItem(1)->Name(), "Project Alpha");
  configs.Delete(0);
  EXPECT_EQ(configs.GetByName("Weekly"), nullptr);
  EXPECT_EQ(configs.Count(), 1);
}

TEST_F(ReportTest, CloudMessagesMoveToTheRoot) {
  auto received = std::make_unique<TQuillonMessageList>();
  received->Add(1, 10, clock, "First");
  received->Add(2, 11, clock + 1, "Second");
  TQuillonMessageList& messages = Q().CloudMessages();
  messages.Add(0, 9, clock - 1, "Earlier");
  const TQuillonMessage* second = received->GetItem(1);
  // AddItems moves the items over, emptying the source, and keeps the same objects, so a pointer
  // taken before stays valid.
  messages.AddItems(*received);
  EXPECT_EQ(received->Count(), 0);
  received.reset();
  ASSERT_EQ(messages.Count(), 3);
  EXPECT_EQ(messages.GetItem(2), second);
  EXPECT_EQ(second->Text, "Second");
  EXPECT_EQ(second->Kind, 2);
  EXPECT_EQ(second->ID, 11);
  EXPECT_EQ(second->Time, clock + 1);
  EXPECT_EQ(messages.GetItem(1)->Text, "First");
  // Adding a list to itself leaves it unchanged.
  messages.AddItems(messages);
  EXPECT_EQ(messages.Count(), 3);
  messages.Clear();
  EXPECT_EQ(messages.Count(), 0);
}
