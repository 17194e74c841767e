/*
 * Exercises the invoice model in memory: numbering and renumbering, due periods, file names,
 * turning booked activities into copies and lines, line and invoice totals by invoice kind and
 * task type, client copies by status, and deleting or releasing activities. The usual order of
 * calls is: book activities with an invoice number, UpdateInvoiceItems to copy them into the
 * invoice's Activities list, ComputeInvoiceEntries to group the copies into Items lines, and
 * UpdateActivityPrices to push edited line prices back into the copies. Totals are compared with a
 * tolerance far below a cent, or as two-decimal text where the printed cents matter.
 */
#include "ModelFixture.h"
#include "base/Format.h"
#include "model/QuillonInvoices.h"
#include "treefile/TreeFiler.h"

// Money is compared to well below a cent.
constexpr double Tolerance = 1e-6;

// Fixture with three tasks: Work at 80 with 21% VAT and marked default, Travel of fixed-price type
// with 9% VAT, and Budget of budget type; Work and Travel give the lines their prices and VAT
// rates in the totals below.
class InvoicesTest : public ModelTest {
protected:
  void SetUp() override {
    ModelTest::SetUp();
    TQuillonTask* work = Q().Tasks().Add("Work");
    work->SetPrice(80);
    work->SetVAT(0.21);
    work->SetIsDefault(true);
    TQuillonTask* travel = Q().Tasks().Add("Travel");
    travel->SetTaskType(TQuillonTaskType::ttFixPrice);
    travel->SetVAT(0.09);
    Q().Tasks().Add("Budget")->SetTaskType(TQuillonTaskType::ttBudget);
  }

  TQuillonInvoiceList& Invoices() { return Q().Invoices(); }

  // Books a new activity on an invoice. Each start is clock - 30 plus one hour per activity the
  // project already holds, so a project's activities get distinct starts in booking order (the
  // third starts at clock - 30 + 2 hours); marking it unchanged lets tests see which later calls
  // mark it modified.
  TQuillonActivity* Booked(TQuillonProject* p, TQuillonInvoice* invoice, double hours, const QString& task,
                           double price) {
    TQuillonActivity* a = AddActivity(p, clock - 30 + p->Activities().Count() * OneHour, hours, task, price);
    a->SetInvoiceNumber(invoice->Number());
    a->SetModifiedState(TQuillonActivityModified::msUnchanged);
    return a;
  }

  // Descriptions of the lines, in order.
  static QStringList Lines(const TQuillonInvoice& invoice) {
    QStringList lines;
    for (qsizetype i = 0; i < invoice.Items().Count(); ++i)
      lines << invoice.Items().GetInvoiceItem(i)->Description();
    return lines;
  }
};

// In these cases the proposal takes the highest trailing number among invoice and activity numbers
// and adds one, keeping its zero padding: "INV-009" gives "INV-010", "INV-999" widens to
// "INV-1000", a number without digits gets "1" appended, and of "2025-00010" and "2025-00009" the
// higher wins wherever it stands. With no numbers, or only empty ones, the proposal is
// "2026-00001".
TEST_F(InvoicesTest, ProposedNumbers) {
  const struct {
    QStringList numbers;  // numbers of the invoices in the list
    QStringList booked;   // invoice numbers carried by activities
    const char* expected;
  } cases[] = {
      {{}, {}, "2026-00001"},
      {{"", ""}, {}, "2026-00001"},
      {{"INV-009"}, {}, "INV-010"},
      {{"INV-999"}, {}, "INV-1000"},
      {{"A"}, {}, "A1"},
      {{"2024-12"}, {}, "2024-13"},
      {{"2025-00010", "2025-00009"}, {}, "2025-00011"},
      {{"A-199", "A-200"}, {}, "A-201"},
      {{"INV-1"}, {"inv-2"}, "INV-3"},  // an activity's number is taken too, whatever its case
      {{}, {"2026-00001"}, "2026-00002"},
      {{"9", "0", "1", "2", "3", "4", "5", "6", "7", "8"}, {}, "10"},
  };
  TQuillonProject* p = AddProject("P");
  // Each case starts from an empty register and project; clearing both matters because the
  // proposal also counts numbers carried only by activities.
  for (const auto& c : cases) {
    Invoices().Clear();
    p->Activities().Clear();
    for (const QString& number : c.numbers)
      Invoices().Add()->ChangeInvoiceNumber(number);
    for (const QString& number : c.booked)
      AddActivity(p, clock, 1)->SetInvoiceNumber(number);
    const QString proposal = Invoices().ComputeNewInvoiceNumber();
    EXPECT_EQ(proposal, c.expected) << c.numbers.join(u',').toStdString();
    // AddNew with an empty number takes the same proposal, so the computed text and the stored
    // number must agree.
    TQuillonInvoice* added = Invoices().AddNew(QString());
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->Number(), proposal);
  }
}

TEST_F(InvoicesTest, NewInvoiceFollowsTheLastOne) {
  // AddNew dates a new invoice at the clock, as a draft with a fresh UID.
  TQuillonInvoice* first = Invoices().AddNew("7");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->Date(), clock);
  EXPECT_EQ(first->Status(), TQuillonInvoiceStatus::isDraft);
  EXPECT_NE(first->UID(), 0);
  first->SetGrouping(TQuillonInvoiceGrouping::iaProjectPrice);
  first->SetPurchaseOrder("PO-7");
  first->SetPreviewFields("fields");
  first->SetDescription("not copied");
  // The next invoice takes the next number and inherits grouping, purchase order and preview
  // fields of the last one, but not its description and not a due period, which stays -1 (the
  // register default).
  TQuillonInvoice* second = Invoices().AddNew(QString());
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->Number(), "8");
  EXPECT_EQ(second->RawDuePeriod(), -1);
  EXPECT_EQ(second->Grouping(), TQuillonInvoiceGrouping::iaProjectPrice);
  EXPECT_EQ(second->PurchaseOrder(), "PO-7");
  EXPECT_EQ(second->PreviewFields(), "fields");
  EXPECT_EQ(second->Description(), "");
  EXPECT_NE(second->UID(), first->UID());
  EXPECT_EQ(Invoices().GetByUID(second->UID()), second);

  // A number in use is refused, whatever its case, also when only an activity carries it.
  AddActivity(AddProject("P"), clock, 1)->SetInvoiceNumber("X-1");
  // "8" is taken by an invoice and "x-1" matches the activity's "X-1" in another case; both are
  // refused with nullptr and add nothing, while "9" is free.
  EXPECT_EQ(Invoices().AddNew("8"), nullptr);
  EXPECT_EQ(Invoices().AddNew("x-1"), nullptr);
  EXPECT_EQ(Invoices().Count(), 2);
  EXPECT_NE(Invoices().AddNew("9"), nullptr);
}

TEST_F(InvoicesTest, Renumbering) {
  TQuillonProject* p = AddProject("P");
  TQuillonInvoice* a = Invoices().AddNew("INV-1");
  TQuillonInvoice* b = Invoices().AddNew("INV-2");
  TQuillonActivity* onA = Booked(p, a, 1, "Work", 80);
  TQuillonActivity* onB = Booked(p, b, 1, "Work", 80);
  TQuillonActivity* free = AddActivity(p, clock - 1, 1, "Work", 80);
  AddActivity(p, clock - 2, 1)->SetInvoiceNumber("OLD-5");  // an invoice no longer in the list
  free->SetModifiedState(TQuillonActivityModified::msUnchanged);

  // Refused: the invoice's own number, another invoice's in either case, one carried only by an
  // activity whose invoice is gone, and the empty text; none of them touches the booked activity
  // or its modified state.
  for (const char* refused : {"INV-1", "INV-2", "inv-2", "old-5", ""})
    EXPECT_FALSE(a->ChangeInvoiceNumber(refused)) << refused;
  EXPECT_EQ(a->Number(), "INV-1");
  EXPECT_EQ(onA->InvoiceNumber(), "INV-1");
  EXPECT_EQ(onA->Modified(), TQuillonActivityModified::msUnchanged);

  // A change rewrites the number on each activity booked with the old one and marks it modified;
  // activities on other invoices or on none stay as they were, and lookup by the old number finds
  // nothing.
  EXPECT_TRUE(a->ChangeInvoiceNumber("INV-10"));
  EXPECT_EQ(onA->InvoiceNumber(), "INV-10");
  EXPECT_EQ(onA->Modified(), TQuillonActivityModified::msModified);
  EXPECT_EQ(onB->InvoiceNumber(), "INV-2");
  EXPECT_EQ(free->InvoiceNumber(), "");
  EXPECT_EQ(free->Modified(), TQuillonActivityModified::msUnchanged);
  EXPECT_EQ(Invoices().GetByName("INV-10"), a);
  EXPECT_EQ(Invoices().GetByName("INV-1"), nullptr);

  // Its own number in another case is no conflict.
  EXPECT_TRUE(a->ChangeInvoiceNumber("inv-10"));
  EXPECT_EQ(onA->InvoiceNumber(), "inv-10");
}

TEST_F(InvoicesTest, DuePeriodFollowsTheDefault) {
  TQuillonInvoice* invoice = Invoices().AddNew("1");
  // The register default is 14 here; an invoice set to the default value stores -1 again, so it
  // follows a later change of the default (21 at 549).
  EXPECT_EQ(invoice->GetDuePeriod(), 14);
  invoice->SetDuePeriod(30);
  EXPECT_EQ(invoice->RawDuePeriod(), 30);
  invoice->SetDuePeriod(14);
  EXPECT_EQ(invoice->RawDuePeriod(), -1);
  Invoices().SetDefaultDuePeriod(21);
  EXPECT_EQ(invoice->GetDuePeriod(), 21);
}

TEST_F(InvoicesTest, FileNameAndPrettyText) {
  TQuillonClient* acme = Q().Clients().AddNew();
  acme->SetName("Acme");
  acme->SetContact("Ann");
  TQuillonInvoice* invoice = Invoices().AddNew("0042");
  invoice->SetDate(EncodeDate(2024, 5, 1));
  invoice->SetDescription("May work");
  invoice->SetClientNumber(acme->Number());
  // With an empty format the name is "Invoice", number and description.
  EXPECT_EQ(invoice->ComputeFileName(), "Invoice 0042 May work");

  // Placeholders match in any case; with underscores on, the date is written as year_month_day,
  // spaces become underscores and ':' is dropped, so "[Number]_[date]: [client]" gives
  // "0042_2024_05_01_Acme".
  Invoices().SetFileNameFormat("[Number]_[date]: [client]");
  Invoices().SetFileNameUseUnderscore(true);
  EXPECT_EQ(invoice->ComputeFileName(), "0042_2024_05_01_Acme");

  Invoices().SetFileNameUseUnderscore(false);
  Invoices().SetFileNameFormat("[CLIENTNUMBER] [contact] [description]/\\:*?<>|\"[date]");
  invoice->SetDate(30000);
  EXPECT_EQ(invoice->ComputeFileName(), "000001 Ann May work");
  Invoices().SetFileNameFormat("");
  // Slashes are removed and dots kept, so "../../etc/x" becomes "....etcx" and the name holds no
  // path separator.
  invoice->SetDescription("../../etc/x");
  EXPECT_EQ(invoice->ComputeFileName(), "Invoice 0042 ....etcx");

  invoice->SetDescription("May");
  invoice->SetStatus(TQuillonInvoiceStatus::isSubmitted);
  // The pattern is "number - description (status)".
  EXPECT_EQ(invoice->GetPrettyText(), "0042 - May (Submitted)");
}

TEST_F(InvoicesTest, InvoiceFromActivities) {
  TQuillonClient* acme = Q().Clients().AddNew();
  acme->SetName("Acme");
  TQuillonProject* alpha = AddProject("Alpha");
  TQuillonProject* beta = AddProject("Beta");
  // Beta gets its own copy of the tasks with Work at 6% VAT; copies of Beta's activities take the
  // VAT from the project's task, not the global one (603).
  beta->CopyProjectTasks();
  beta->ProjectTasks().ObtainByName("Work")->SetVAT(0.06);
  TQuillonInvoice* invoice = Invoices().AddNew("1");
  invoice->SetClientNumber(acme->Number());
  Booked(alpha, invoice, 2, "Work", 80);
  Booked(beta, invoice, 1, "Work", 80);
  Booked(alpha, invoice, 1.5, "Work", 80);
  Booked(alpha, invoice, 0.5, "Travel", 120);
  // Neither the unbooked activity nor the one on invoice "2" may become a copy, so four copies
  // result.
  AddActivity(alpha, clock, 3, "Work", 80);  // not booked
  Booked(alpha, Invoices().AddNew("2"), 4, "Work", 80);

  Invoices().UpdateInvoiceItems(invoice);
  // Copies follow the projects and then each project's activities: Alpha's 2-hour Work, 1.5-hour
  // Work and Travel, then Beta's Work.
  ASSERT_EQ(invoice->Activities().Count(), 4);
  const TQuillonInvoiceActivity* copy = invoice->Activities().GetInvoiceItem(0);
  EXPECT_EQ(copy->Project(), alpha);
  EXPECT_EQ(copy->Task(), "Work");
  EXPECT_NEAR(copy->Amount(), 2, Tolerance);
  EXPECT_NEAR(copy->VAT(), 0.21, Tolerance);
  EXPECT_EQ(invoice->Activities().GetInvoiceItem(2)->TaskType(), TQuillonTaskType::ttFixPrice);
  EXPECT_NEAR(invoice->Activities().GetInvoiceItem(3)->VAT(), 0.06, Tolerance);  // Beta's own task
  EXPECT_EQ(invoice->PersistentClient().Name(), "Acme");
  // 2 + 1 + 1.5 + 0.5 = 5 hours.
  EXPECT_NEAR(invoice->TotalHours(), 5, Tolerance);

  // One line per project and task, in description order: Alpha's Work sums 2 + 1.5 = 3.5 hours at
  // 80, 280; Travel counts its fixed 120 for half an hour; Beta adds 80, 480 in all, with VAT 58.8
  // + 10.8 + 4.8.
  invoice->ComputeInvoiceEntries(false);
  EXPECT_EQ(Lines(*invoice), QStringList({"Alpha (Travel)", "Alpha (Work)", "Beta (Work)"}));
  const TQuillonInvoiceItem* work = invoice->Items().GetInvoiceItem(1);
  EXPECT_EQ(work->Project(), alpha);
  EXPECT_EQ(work->ItemType(), TQuillonInvoiceItemType::iiuTime);
  EXPECT_EQ(work->ItemUnit(), "hours");
  EXPECT_NEAR(work->Amount(), 3.5, Tolerance);
  EXPECT_NEAR(work->Price(), 80, Tolerance);
  EXPECT_NEAR(work->Total(), 280, Tolerance);
  EXPECT_NEAR(invoice->Items().GetInvoiceItem(0)->Total(), 120, Tolerance);  // fixed price, whatever the hours
  EXPECT_NEAR(invoice->TotalExclVAT(), 280 + 120 + 80, Tolerance);
  EXPECT_NEAR(invoice->TotalVAT(), 280 * 0.21 + 120 * 0.09 + 80 * 0.06, Tolerance);
  EXPECT_NEAR(invoice->TotalIncVAT(), invoice->TotalExclVAT() + invoice->TotalVAT(), Tolerance);
  EXPECT_NEAR(invoice->TotalEuroHours(), 480, Tolerance);
}

TEST_F(InvoicesTest, GroupingsMakeTheirLines) {
  TQuillonProject* alpha = AddProject("Alpha");
  TQuillonProject* beta = AddProject("Beta");
  TQuillonInvoice* invoice = Invoices().AddNew("1");
  Booked(alpha, invoice, 1, "Work", 80);
  Booked(alpha, invoice, 1, "Travel", 80);
  Booked(beta, invoice, 2, "Work", 80);
  Booked(beta, invoice, 1, "Work", 90);
  // nullptr refreshes the copies of every invoice, here the only one.
  Invoices().UpdateInvoiceItems(nullptr);

  // Project-and-price grouping merges Alpha's Work and Travel at 80 into one line, while Beta's 80
  // and 90 stay apart.
  invoice->SetGrouping(TQuillonInvoiceGrouping::iaProjectPrice);
  invoice->ComputeInvoiceEntries(true);
  EXPECT_EQ(Lines(*invoice), QStringList({"Alpha", "Beta", "Beta"}));

  // Price-only grouping drops the project: three activities at 80 make "3 items" of 1 + 1 + 2 = 4
  // hours and the one at 90 makes "1 items".
  invoice->SetGrouping(TQuillonInvoiceGrouping::iaPriceOnly);
  invoice->ComputeInvoiceEntries(true);
  EXPECT_EQ(Lines(*invoice), QStringList({"3 items", "1 items"}));
  const TQuillonInvoiceItem* line = invoice->Items().GetInvoiceItem(0);
  EXPECT_EQ(line->Project(), nullptr);
  EXPECT_EQ(line->ProjectName(), "");
  EXPECT_NEAR(line->Amount(), 4, Tolerance);
}

TEST_F(InvoicesTest, GroupKeysKeepProjectAndTaskApart) {
  // Project "A.B" with task "C" and project "A" with task "B.C" would read alike once joined with
  // a dot; their keys must still differ.
  TQuillonProject* ab = AddProject("A.B");
  TQuillonProject* a = AddProject("A");
  TQuillonInvoice* invoice = Invoices().AddNew("1");
  Booked(ab, invoice, 1, "C", 80);
  Booked(a, invoice, 2, "B.C", 80);
  Booked(a, invoice, 1, "B.C", 80);
  Booked(a, invoice, 1, "B.C", 90);
  Invoices().UpdateInvoiceItems(invoice);
  const TQuillonInvoiceActivityList& copies = invoice->Activities();
  // Copy 0 is from A.B, copies 1 to 3 from A; 1 and 2 share project, task and price, while 3
  // differs only in its price of 90.
  const auto key = [&](int i) { return copies.GetInvoiceItem(i)->GetGroupKey(TQuillonInvoiceGrouping::iaTask); };
  EXPECT_NE(key(0), key(1));
  EXPECT_EQ(key(1), key(2));
  EXPECT_NE(key(2), key(3));
  // Price-only keys hold fixed words for project and task and the price with three decimals.
  EXPECT_EQ(copies.GetInvoiceItem(0)->GetGroupKey(TQuillonInvoiceGrouping::iaPriceOnly), "project.task.80.000");

  // Lines in description order: "A (B.C)" at 80, "A (B.C)" at 90 and "A.B (C)".
  invoice->ComputeInvoiceEntries(true);
  ASSERT_EQ(invoice->Items().Count(), 3);
  // A changed price reaches only the copies of its own line.
  invoice->Items().GetInvoiceItem(0)->SetPrice(100);
  invoice->UpdateActivityPrices();
  EXPECT_EQ(Lines(*invoice), QStringList({"A (B.C)", "A (B.C)", "A.B (C)"}));
  EXPECT_NEAR(copies.GetInvoiceItem(0)->Price(), 80, Tolerance);
  EXPECT_NEAR(copies.GetInvoiceItem(1)->Price(), 100, Tolerance);
  EXPECT_NEAR(copies.GetInvoiceItem(2)->Price(), 100, Tolerance);
  EXPECT_NEAR(copies.GetInvoiceItem(3)->Price(), 90, Tolerance);
}

TEST_F(InvoicesTest, RecomputingKeepsWhatTheUserEdited) {
  TQuillonProject* p = AddProject("P");
  TQuillonInvoice* invoice = Invoices().AddNew("1");
  Booked(p, invoice, 2, "Work", 80);
  TQuillonActivity* travel = Booked(p, invoice, 1, "Travel", 50);
  Invoices().UpdateInvoiceItems(invoice);
  // A hand-made amount line without task; recomputing must keep it after the computed lines.
  TQuillonInvoiceItem* extra = invoice->Items().Add();
  extra->SetItemType(TQuillonInvoiceItemType::iiuAmount);
  extra->SetDescription("Licence");
  extra->SetItemUnit("pcs");
  extra->SetAmount(2);
  extra->SetPrice(25);

  invoice->ComputeInvoiceEntries(false);
  EXPECT_EQ(Lines(*invoice), QStringList({"P (Travel)", "P (Work)", "Licence"}));
  // A second recompute gives the same lines, so computing is repeatable.
  invoice->ComputeInvoiceEntries(false);
  EXPECT_EQ(Lines(*invoice), QStringList({"P (Travel)", "P (Work)", "Licence"}));
  EXPECT_EQ(extra->ItemUnit(), "pcs");

  TQuillonInvoiceItem* work = invoice->Items().GetInvoiceItem(1);
  // User edits to the Work line: description, price and VAT, the last two flagged as modified.
  work->SetDescription("Programming");
  work->SetPrice(95);
  work->SetVAT(0);
  EXPECT_TRUE(work->PriceModified());
  EXPECT_TRUE(work->VATModified());
  // Another Work hour keeps the Work key, so the recompute keeps the edited line object with its
  // description, price 95 and VAT 0, raises its amount to 3, and keeps 80 and 0.21 as the original
  // values.
  Booked(p, invoice, 1, "Work", 80);
  travel->SetPrice(60);  // a new key: its line is replaced
  Invoices().UpdateInvoiceItems(invoice);
  invoice->ComputeInvoiceEntries(false);
  EXPECT_EQ(Lines(*invoice), QStringList({"Programming", "P (Travel)", "Licence"}));
  EXPECT_EQ(invoice->Items().GetInvoiceItem(0), work);
  EXPECT_NEAR(work->Price(), 95, Tolerance);
  EXPECT_NEAR(work->OriginalPrice(), 80, Tolerance);
  EXPECT_NEAR(work->VAT(), 0, Tolerance);
  EXPECT_NEAR(work->OriginalVAT(), 0.21, Tolerance);
  EXPECT_NEAR(work->Amount(), 3, Tolerance);
  // The Travel line, rebuilt under its new key, carries 60.
  EXPECT_NEAR(invoice->Items().GetInvoiceItem(1)->Price(), 60, Tolerance);

  // Pushing line values back gives the Work copies 95 and 0% VAT, and Travel's copy 60 with the
  // task's 9%; fixed-price Travel counts 60 once, so 3 × 95 + 60 = 345.
  invoice->UpdateActivityPrices();
  EXPECT_NEAR(invoice->Activities().GetInvoiceItem(0)->Price(), 95, Tolerance);
  EXPECT_NEAR(invoice->Activities().GetInvoiceItem(0)->VAT(), 0, Tolerance);
  EXPECT_NEAR(invoice->Activities().GetInvoiceItem(1)->Price(), 60, Tolerance);
  EXPECT_NEAR(invoice->Activities().GetInvoiceItem(1)->VAT(), 0.09, Tolerance);
  EXPECT_NEAR(invoice->TotalEuroHours(), 3 * 95 + 60, Tolerance);

  // Recomputing with true drops the user edits: the lines are built anew with Work back at 80,
  // while the Licence line stays.
  invoice->ComputeInvoiceEntries(true);
  EXPECT_EQ(Lines(*invoice), QStringList({"P (Travel)", "P (Work)", "Licence"}));
  EXPECT_NEAR(invoice->Items().GetInvoiceItem(1)->Price(), 80, Tolerance);
}

TEST_F(InvoicesTest, LineWorthByKindAndType) {
  using K = TQuillonInvoiceKind;
  using T = TQuillonTaskType;
  const struct {
    K kind;
    T type;
    TQuillonInvoiceItemType itemType;
    double amount;
    double price;
    double total;
  } cases[] = {
      {K::qlikBudget, T::ttBudget, TQuillonInvoiceItemType::iiuTime, 0, 500, 500},
      {K::qlikBudget, T::ttBudget, TQuillonInvoiceItemType::iiuTime, 2, 500, 1000},
      {K::qlikBudget, T::ttStandard, TQuillonInvoiceItemType::iiuTime, 2, 500, 0},
      {K::qlikActivities, T::ttBudget, TQuillonInvoiceItemType::iiuTime, 0, 500, 0},
      {K::qlikActivities, T::ttStandard, TQuillonInvoiceItemType::iiuTime, 3, 10, 30},
      {K::qlikActivities, T::ttFixPrice, TQuillonInvoiceItemType::iiuTime, 3, 10, 10},
      {K::qlikOverspend, T::ttBudget, TQuillonInvoiceItemType::iiuTime, 0, 1000, -1000},
      {K::qlikOverspend, T::ttStandard, TQuillonInvoiceItemType::iiuTime, 12, 100, 1200},
      {K::qlikNoActivities, T::ttStandard, TQuillonInvoiceItemType::iiuTime, 1, 50, 0},
      {K::qlikNoActivities, T::ttStandard, TQuillonInvoiceItemType::iiuAmount, 1, 50, 50},
      {K::qlikActivities, T::ttBudget, TQuillonInvoiceItemType::iiuAmount, 0, 70, 70},
  };
  // By kind, task and item type: a budget kind counts only budget lines, at amount × price or the
  // price alone when the amount is 0; an activities kind counts time as amount × price, a fixed
  // price once and a budget not at all; an overspend kind subtracts the budget price; a
  // no-activities kind counts only amount lines; an amount line on a budget task with amount 0
  // counts its price of 70.
  for (const auto& c : cases) {
    TQuillonInvoiceItem line;  // without invoice: its own kind counts
    line.SetInvoiceKind(c.kind);
    line.SetTaskType(c.type);
    line.SetItemType(c.itemType);
    line.SetAmount(c.amount);
    line.SetPrice(c.price);
    EXPECT_NEAR(line.Total(), c.total, Tolerance) << static_cast<int>(c.kind) << ' ' << static_cast<int>(c.type);
  }
}

TEST_F(InvoicesTest, TotalsOfListsAndInvoices) {
  TQuillonInvoice* invoice = Invoices().AddNew("1");
  invoice->SetInvoiceKind(TQuillonInvoiceKind::qlikOverspend);
  // A budget line takes its task type from the task named "Budget", and each line of the invoice
  // takes the invoice's kind (771).
  TQuillonInvoiceItem* budget = invoice->Items().Add();
  budget->SetTask("Budget");
  EXPECT_EQ(budget->TaskType(), TQuillonTaskType::ttBudget);
  budget->SetPrice(1000);
  budget->SetVAT(0.21);
  TQuillonInvoiceItem* work = invoice->Items().Add();
  work->SetTask("Work");
  work->SetAmount(12);
  work->SetPrice(100);
  work->SetVAT(0.21);
  EXPECT_EQ(budget->InvoiceKind(), TQuillonInvoiceKind::qlikOverspend);
  // Overspend: 12 × 100 = 1200 less the budget of 1000 gives 200 net, 42 VAT at 21% and 242 in
  // all.
  EXPECT_NEAR(invoice->TotalExclVAT(), 200, Tolerance);
  EXPECT_NEAR(invoice->TotalVAT(), 42, Tolerance);
  EXPECT_NEAR(invoice->TotalIncVAT(), 242, Tolerance);

  // A line without a task is printed but not counted by the invoice; the line list counts it.
  TQuillonInvoiceItem* text = invoice->Items().Add();
  text->SetItemType(TQuillonInvoiceItemType::iiuAmount);
  text->SetAmount(1);
  text->SetPrice(50);
  EXPECT_NEAR(invoice->TotalExclVAT(), 200, Tolerance);
  EXPECT_NEAR(invoice->Items().TotalExclVAT(), 250, Tolerance);

  // A line list without an invoice totals its own lines: 100 net, 21 VAT, 121.
  TQuillonInvoiceItemList dialog;
  TQuillonInvoiceItem* line = dialog.Add();
  line->SetTask("Work");
  line->SetAmount(1);
  line->SetPrice(100);
  line->SetVAT(0.21);
  EXPECT_NEAR(dialog.TotalExclVAT(), 100, Tolerance);
  EXPECT_NEAR(dialog.TotalVAT(), 21, Tolerance);
  EXPECT_NEAR(dialog.TotalIncVAT(), 121, Tolerance);

  // A price within 1e-7 of the original is no modification; a cent is.
  line->SetOriginalPrice(100);
  line->SetPrice(100 + 1e-7);
  EXPECT_FALSE(line->PriceModified());
  line->SetPrice(100.01);
  EXPECT_TRUE(line->PriceModified());
}

// What is printed adds up: eighteen lines of half cents sum to the net as each is shown, and the VAT is the rate of
// that net, to the cent (not the sum of each line's VAT).
TEST_F(InvoicesTest, PrintedFiguresAddUp) {
  TQuillonProject* p = AddProject("Web");
  TQuillonInvoice* invoice = Invoices().AddNew("1");
  // Eighteen one-hour activities at 10.005 + i, each price its own key, so each its own line.
  for (int i = 0; i < 18; ++i)
    Booked(p, invoice, 1, "Work", 10.005 + i);  // 10.005, 11.005, ...: each line a half cent
  Invoices().UpdateInvoiceItems(invoice);
  ASSERT_EQ(invoice->Items().Count(), 18);
  int64_t shown = 0;
  for (qsizetype i = 0; i < invoice->Items().Count(); ++i) {
    // Each line total rounds half up to two decimals, so 10.005 shows as "10.01".
    const QString text = DecimalText(invoice->Items().GetInvoiceItem(i)->Total(), 2);
    EXPECT_TRUE(text.endsWith(u'1')) << text.toStdString() << ": half a cent up";
    shown += std::llround(text.toDouble() * 100);
  }
  // Shown cents are 1001 + 100 × i, summing to 18 × 1001 + 100 × 153 = 33318, so the invoice's net
  // must be 333.18 rather than the unrounded 333.09.
  EXPECT_EQ(shown, 18 * 1001 + 100 * (17 * 18 / 2));  // 333.18
  EXPECT_EQ(DecimalText(invoice->TotalExclVAT(), 2), "333.18");
  // VAT is 21% of the shown net: 333.18 × 0.21 = 69.9678, shown as 69.97, and 333.18 + 69.97 =
  // 403.15.
  EXPECT_EQ(DecimalText(invoice->TotalVAT(), 2), "69.97");  // 69.9678
  EXPECT_EQ(DecimalText(invoice->TotalIncVAT(), 2), "403.15");
}

TEST_F(InvoicesTest, InvoiceFromABudget) {
  TQuillonProject* p = AddProject("P");
  TQuillonInvoice* invoice = Invoices().AddNew("B-1");
  invoice->SetInvoiceKind(TQuillonInvoiceKind::qlikBudget);
  // A budget activity of no length at 500, dated the first day of 2026, next to two Work hours.
  TQuillonActivity* budget = Booked(p, invoice, 0, "Budget", 500);
  budget->SetStartTime(EncodeDate(2026, 1, 1));
  budget->SetDuration(0);
  Booked(p, invoice, 2, "Work", 80);
  Invoices().UpdateInvoiceItems(invoice);
  invoice->ComputeInvoiceEntries(true);
  EXPECT_EQ(Lines(*invoice), QStringList({"P (Budget)", "P (Work)"}));
  EXPECT_EQ(invoice->Items().GetInvoiceItem(0)->TaskType(), TQuillonTaskType::ttBudget);
  // Under the budget kind only the budget line counts: 500 net, the Work line adds nothing.
  EXPECT_NEAR(invoice->TotalExclVAT(), 500, Tolerance);
  EXPECT_NEAR(invoice->TotalEuroHours(), 500, Tolerance);

  invoice->SetInvoiceKind(TQuillonInvoiceKind::qlikOverspend);
  // Overspend counts Work at 2 × 80 = 160 and subtracts the budget: 160 - 500 = -340.
  EXPECT_NEAR(invoice->TotalExclVAT(), 160 - 500, Tolerance);
}

TEST_F(InvoicesTest, StatusDecidesClientCopiesAndProjectItems) {
  TQuillonClient* acme = Q().Clients().AddNew();
  acme->SetName("Acme");
  TQuillonProject* p = AddProject("P");
  TQuillonInvoice* draft = Invoices().AddNew("1");
  TQuillonInvoice* paid = Invoices().AddNew("2");
  draft->SetClientNumber(acme->Number());
  paid->SetClientNumber(acme->Number());
  Booked(p, paid, 1, "Work", 80);
  Invoices().UpdateInvoiceItems(nullptr);
  // Setting the status to paid stores the client copy, and the paid invoice's bookings no longer
  // make the project hold invoice items (853).
  paid->SetStatus(TQuillonInvoiceStatus::isPaid);
  EXPECT_EQ(paid->PersistentClient().Name(), "Acme");
  EXPECT_FALSE(p->HasInvoiceItems());

  acme->SetName("Acme Ltd");
  // Renaming the client reaches the draft, which answers from the list, but not the paid invoice,
  // which answers from its copy.
  EXPECT_EQ(draft->GetClient(), acme);
  EXPECT_EQ(paid->GetClient()->Name(), "Acme");
  // Neither call refreshes a paid invoice: the new booking leaves it one copy and its client copy
  // keeps the old name, while the draft's copy follows the rename.
  Booked(p, paid, 2, "Work", 80);
  Invoices().UpdateInvoiceItems(nullptr);
  Invoices().UpdateInvoiceItems(paid);
  EXPECT_EQ(paid->Activities().Count(), 1);
  EXPECT_EQ(paid->PersistentClient().Name(), "Acme");
  EXPECT_EQ(draft->PersistentClient().Name(), "Acme Ltd");

  Booked(p, draft, 1, "Work", 80);
  // Draft and submitted invoices make the project hold invoice items; a rejected one does not.
  EXPECT_TRUE(p->HasInvoiceItems());
  draft->SetStatus(TQuillonInvoiceStatus::isSubmitted);
  EXPECT_TRUE(p->HasInvoiceItems());
  draft->SetStatus(TQuillonInvoiceStatus::isRejected);
  EXPECT_FALSE(p->HasInvoiceItems());
}

TEST_F(InvoicesTest, ClosingGivesBookedActivitiesAStatus) {
  TQuillonProject* p = AddProject("P");
  TQuillonInvoice* invoice = Invoices().AddNew("1");
  TQuillonActivity* a = Booked(p, invoice, 1, "Work", 80);
  TQuillonActivity* b = Booked(p, invoice, 1, "Work", 80);
  TQuillonActivity* other = AddActivity(p, clock - 1, 1);
  // Each activity booked on the invoice takes the status and is marked modified; the unbooked one
  // stays "Open".
  EXPECT_TRUE(invoice->SetActivityStatus("Closed"));
  EXPECT_EQ(a->Status(), "Closed");
  EXPECT_EQ(b->StatusType(), TQuillonStatusType::qlsClosed);
  EXPECT_EQ(a->Modified(), TQuillonActivityModified::msModified);
  EXPECT_EQ(other->Status(), "Open");

  // A running activity refuses a closed status, and the call says so.
  TQuillonProject* q = AddProject("Q");
  q->SetActive(true);
  // The active activity is a running one; booked on the invoice, it refuses "Closed" and the call
  // returns false, while "Open" is accepted.
  Q().ActiveActivity()->SetInvoiceNumber("1");
  EXPECT_FALSE(invoice->SetActivityStatus("Closed"));
  EXPECT_EQ(Q().ActiveActivity()->Status(), "Open");
  EXPECT_TRUE(invoice->SetActivityStatus("Open"));
}

TEST_F(InvoicesTest, DeletingBookedActivities) {
  TQuillonProject* local = AddProject("L");
  TQuillonProject* shared = AddProject("S");
  Share(shared, 9, 1);
  TQuillonInvoice* invoice = Invoices().AddNew("1");
  Booked(local, invoice, 1, "Work", 80);
  TQuillonActivity* kept = AddActivity(local, clock - 1, 1);
  TQuillonActivity* remote = Booked(shared, invoice, 1, "Work", 80);
  // Booked activities of the local project are removed from it, while the shared project's booked
  // activity is flagged deleted and modified instead; unbooked ones stay.
  EXPECT_TRUE(invoice->DeleteProjectActivities());
  ASSERT_EQ(local->Activities().Count(), 1);
  EXPECT_EQ(local->Activities().GetActivity(0), kept);
  EXPECT_TRUE(remote->Deleted());
  EXPECT_EQ(remote->Modified(), TQuillonActivityModified::msModified);

  // An invoice without number books nothing: no activity is deleted.
  TQuillonInvoice* blank = Invoices().Add();
  // An invoice without number must not match activities whose invoice number is empty, or the
  // unbooked "kept" would be deleted; its copies stay empty too.
  EXPECT_TRUE(blank->DeleteProjectActivities());
  EXPECT_EQ(local->Activities().Count(), 1);
  Invoices().UpdateInvoiceItems(blank);
  EXPECT_EQ(blank->Activities().Count(), 0);
}

TEST_F(InvoicesTest, DeletingAnInvoiceReleasesItsActivities) {
  TQuillonProject* p = AddProject("P");
  TQuillonInvoice* invoice = Invoices().AddNew("1");
  TQuillonInvoice* other = Invoices().AddNew("2");
  TQuillonActivity* a = Booked(p, invoice, 1, "Work", 80);
  a->SetStatus("Closed");
  TQuillonActivity* b = Booked(p, other, 1, "Work", 80);
  invoice->SetStatus(TQuillonInvoiceStatus::isPaid);
  // Deleting a paid invoice works: its activities lose their invoice number and are marked
  // modified but keep their status; the other invoice's activity is untouched.
  EXPECT_TRUE(Invoices().DeleteInvoice(invoice));
  EXPECT_EQ(Invoices().Count(), 1);
  EXPECT_EQ(Invoices().GetByName("1"), nullptr);
  EXPECT_EQ(a->InvoiceNumber(), "");
  EXPECT_EQ(a->Status(), "Closed");
  EXPECT_EQ(a->Modified(), TQuillonActivityModified::msModified);
  EXPECT_EQ(b->InvoiceNumber(), "2");
  EXPECT_EQ(b->Modified(), TQuillonActivityModified::msUnchanged);

  TQuillonInvoiceList foreign(&Q());
  // An invoice belonging to another list is refused.
  EXPECT_FALSE(Invoices().DeleteInvoice(foreign.Add()));
}

TEST_F(InvoicesTest, CopiesAgainstTheirActivities) {
  TQuillonProject* p = AddProject("P");
  TQuillonProject* shared = AddProject("S");
  Share(shared, 4, 1);
  TQuillonInvoice* invoice = Invoices().AddNew("1");
  TQuillonActivity* gone = Booked(p, invoice, 1, "Work", 80);
  TQuillonActivity* longer = Booked(p, invoice, 1, "Work", 80);
  TQuillonActivity* slightly = Booked(p, invoice, 1, "Work", 80);
  TQuillonActivity* same = Booked(shared, invoice, 1, "Work", 80);
  // Fresh copies match their activities: nothing missing, nothing changed.
  Invoices().UpdateInvoiceItems(invoice);
  int32_t missing = -1, changed = -1;
  invoice->Activities().CheckOriginalActivities(missing, changed);
  EXPECT_EQ(missing, 0);
  EXPECT_EQ(changed, 0);

  // The deleted activity counts as missing and the minute-longer one as changed; half a second of
  // length and 0.0005 of price fall below what counts as a change.
  gone->Delete();
  longer->SetDuration(longer->Duration() + OneMinute);
  slightly->SetDuration(slightly->Duration() + OneSecond / 2);
  same->SetPrice(80.0005);
  invoice->Activities().CheckOriginalActivities(missing, changed);
  EXPECT_EQ(missing, 1);
  EXPECT_EQ(changed, 1);

  // Removing a copy releases its activity; a gone activity or one booked elsewhere is not released.
  TQuillonInvoiceActivityList& copies = invoice->Activities();
  // Each call drops the copy; its result tells only whether an activity was released. Copy 0
  // (deleted activity) gives false; then slightly's copy is at 1 and, booked on "2", stays so with
  // false; then same's copy is at 1 and is released; only longer's copy remains.
  EXPECT_FALSE(copies.RemoveActivity(copies.GetInvoiceItem(0)));
  slightly->SetInvoiceNumber("2");
  EXPECT_FALSE(copies.RemoveActivity(copies.GetInvoiceItem(1)));
  EXPECT_EQ(slightly->InvoiceNumber(), "2");
  TQuillonInvoiceActivity* last = copies.GetInvoiceItem(1);
  EXPECT_TRUE(copies.RemoveActivity(last));
  EXPECT_EQ(same->InvoiceNumber(), "");
  EXPECT_EQ(same->Modified(), TQuillonActivityModified::msModified);
  EXPECT_EQ(copies.Count(), 1);
  TQuillonInvoiceActivityList elsewhere;
  // A copy from another list is neither removed nor released.
  EXPECT_FALSE(copies.RemoveActivity(elsewhere.Add()));
  EXPECT_EQ(copies.Count(), 1);
}

TEST_F(InvoicesTest, RemovedProjectLeavesItsName) {
  TQuillonProject* p = AddProject("Gone");
  TQuillonInvoice* invoice = Invoices().AddNew("1");
  Booked(p, invoice, 1, "Work", 80);
  Invoices().UpdateInvoiceItems(invoice);
  invoice->ComputeInvoiceEntries(true);
  // Removing the project clears the links of line and copy but keeps the project's name in both,
  // and the copy counts as missing.
  Q().Projects().RemoveProject(p, false);
  const TQuillonInvoiceItem* line = invoice->Items().GetInvoiceItem(0);
  EXPECT_EQ(line->Project(), nullptr);
  EXPECT_EQ(line->ProjectName(), "Gone");
  EXPECT_EQ(invoice->Activities().GetInvoiceItem(0)->Project(), nullptr);
  EXPECT_EQ(invoice->Activities().GetInvoiceItem(0)->ProjectName(), "Gone");
  int32_t missing = 0, changed = 0;
  invoice->Activities().CheckOriginalActivities(missing, changed);
  EXPECT_EQ(missing, 1);
  // Recomputing keeps the line (same key) though no project is linked any more.
  invoice->ComputeInvoiceEntries(false);
  EXPECT_EQ(invoice->Items().GetInvoiceItem(0), line);
}

TEST_F(InvoicesTest, OpenInvoicesSharingANumber) {
  TQuillonProject* p = AddProject("P");
  TQuillonInvoice* first = Invoices().Add();
  TQuillonInvoice* second = Invoices().Add();
  ASSERT_TRUE(first->ChangeInvoiceNumber("7"));
  // ChangeInvoiceNumber refuses the duplicate, so reading from a node is the way to give the
  // second invoice the same number.
  EXPECT_FALSE(second->ChangeInvoiceNumber("7"));
  // An older file may hold the number twice; the first invoice takes the copies.
  TTreeFilerNode node;
  node.WriteString("Number", "7");
  second->ReadFromFiler(node);
  Booked(p, first, 1, "Work", 80);
  Invoices().UpdateInvoiceItems(nullptr);
  // With two invoices numbered "7", the activity's copy goes only to the first in the list.
  EXPECT_EQ(first->Activities().Count(), 1);
  EXPECT_EQ(second->Activities().Count(), 0);
}

TEST_F(InvoicesTest, Sorting) {
  for (const char* number : {"10", "9", "A-2", "a-10", "1"})
    Invoices().AddNew(number);
  // Numbers sort with digits before letters, prefix ignoring case and trailing number by value:
  // "9" before "10", "A-2" before "a-10".
  Invoices().SortByNumber();
  QStringList numbers;
  for (qsizetype i = 0; i < Invoices().Count(); ++i)
    numbers << Invoices().GetInvoice(i)->Number();
  EXPECT_EQ(numbers, QStringList({"1", "9", "10", "A-2", "a-10"}));
  // Lookup by number ignores case.
  EXPECT_EQ(Invoices().GetByName("a-2"), Invoices().GetInvoice(3));

  const TDateTime day = EncodeDate(2026, 2, 1);
  Invoices().GetInvoice(0)->SetDate(day + 1.9);  // 1
  Invoices().GetInvoice(1)->SetDate(day + 1.1);  // 9
  Invoices().GetInvoice(2)->SetDate(day + 0.5);  // 10
  Invoices().GetInvoice(3)->SetDate(day + 1.5);
  Invoices().GetInvoice(4)->SetDate(day + 0.1);  // a-10
  // Only the day counts, not the time, and invoices of one day keep their number order: day 0
  // holds "10" and "a-10", day 1 holds "1", "9" and "A-2".
  Invoices().SortByDateDisabled();
  numbers.clear();
  for (qsizetype i = 0; i < Invoices().Count(); ++i)
    numbers << Invoices().GetInvoice(i)->Number();
  EXPECT_EQ(numbers, QStringList({"10", "a-10", "1", "9", "A-2"}));
  EXPECT_EQ(Invoices().GetByName("9"), Invoices().GetInvoice(3));
}
