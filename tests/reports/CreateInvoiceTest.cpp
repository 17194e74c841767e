// Making an invoice: which activities a choice collects, what each kind of invoice summarises and books, the
// refusals, and the two dialogs offscreen.

#include "CreateInvoiceFixture.h"
#include "platform/Registry.h"
#include "reports/QuillonCreateInvoice.h"
#include "reports/QuillonInvoicesRules.h"
#include "treefile/TreeFiler.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace {

// Descriptions in the list's own order, so an expected string checks both which activities a list
// holds and their order.
QStringList Descriptions(const TQuillonActivityList& List) {
  QStringList names;
  for (qsizetype i = 0; i < List.Count(); ++i)
    names << List.GetActivity(i)->Description();
  return names;
}

}  // namespace

// Builds the project set of the collection tests; website, shop, lonely and running keep the
// objects that later steps look up or seed lists with.
class CreateInvoiceTest : public InvoiceTest {
protected:
  // Website (Acme): a1 on 10 January; a2 over midnight into 1 February; a closed and an invoiced one; a6 ending at
  // the first moment of 1 February; a7 late on 31 January; a5 running since 1 February 08:00.
  // Shop (Acme): b1. Other (Bolt): c1. Archive (Acme, archived): d1. Shared (Acme, read-only member): e1.
  void BuildProjects() {
    website = AddProject(QStringLiteral("Website"), acme);
    AddActivity(website, At(1, 10, 9), 2, QStringLiteral("Work"), 59, QStringLiteral("a1"));
    // 22:00 plus 3 hours ends on 1 February at 01:00, an hour past the end of 31 January.
    AddActivity(website, At(1, 31, 22), 3, QStringLiteral("Work"), 59, QStringLiteral("a2"));
    AddActivity(website, At(1, 15, 9), 1, QStringLiteral("Work"), 59, QStringLiteral("closed"))
        ->SetStatus(QStringLiteral("Closed"));
    AddActivity(website, At(1, 16, 9), 1, QStringLiteral("Work"), 59, QStringLiteral("invoiced"))
        ->SetInvoiceNumber(QStringLiteral("X-1"));
    // 20:00 plus 4 hours ends exactly at 1 February 00:00.
    AddActivity(website, At(1, 31, 20), 4, QStringLiteral("Work"), 59, QStringLiteral("a6"));
    // 23:00 plus 0.9 hours (54 minutes) ends at 23:54 on 31 January, so both its ends lie in
    // January.
    AddActivity(website, At(1, 31, 23), 0.9, QStringLiteral("Work"), 59, QStringLiteral("a7"));
    // Zero hours, so its stored end equals its start; it is set active to make it the running one.
    running = AddActivity(website, At(2, 1, 8), 0, QStringLiteral("Work"), 59, QStringLiteral("a5"));
    Q().SetActiveActivity(running);
    shop = AddProject(QStringLiteral("Shop"), acme);
    AddActivity(shop, At(1, 20, 9), 1, QStringLiteral("Work"), 59, QStringLiteral("b1"));
    TQuillonProject* other = AddProject(QStringLiteral("Other"), bolt);
    AddActivity(other, At(1, 21, 9), 1, QStringLiteral("Work"), 59, QStringLiteral("c1"));
    TQuillonProject* archive = AddProject(QStringLiteral("Archive"), acme);
    // Archived, so d1 appears in no expected list, not even with all projects.
    archive->SetArchived(true);
    AddActivity(archive, At(1, 22, 9), 1, QStringLiteral("Work"), 59, QStringLiteral("d1"));
    TQuillonProject* shared = AddProject(QStringLiteral("Shared"), acme);
    // With these two settings e1 appears in no expected list, neither for the client nor for all
    // projects.
    shared->SetdbID(77);
    shared->SetCloudOptions(2);
    AddActivity(shared, At(1, 23, 9), 1, QStringLiteral("Work"), 59, QStringLiteral("e1"));
    // No client: f1 is collected only with all projects.
    lonely = AddProject(QStringLiteral("Lonely"));
    AddActivity(lonely, At(1, 24, 9), 1, QStringLiteral("Work"), 59, QStringLiteral("f1"));
  }

  TQuillonProject* website = nullptr;
  TQuillonProject* shop = nullptr;
  TQuillonProject* lonely = nullptr;
  TQuillonActivity* running = nullptr;
};

// Model order is a1, a2, a6, a7, a5, with the closed and the invoiced activities skipped; every
// expected string follows it, and the other projects' activities come after website's.
TEST_F(CreateInvoiceTest, CollectionByOptionDatesRunningAndPartial) {
  BuildProjects();
  using O = TInvoiceCollectOption;
  const TDateTime jan1 = EncodeDate(2026, 1, 1), jan31 = EncodeDate(2026, 1, 31), feb1 = EncodeDate(2026, 2, 1);
  // Worked case {jan1, jan31, false}: a1, a6 (ends 1 February 00:00) and a7 (ends 23:54) lie
  // inside, while a2 ends at 01:00 and comes in only with Partial. With {feb1, 0}, a To of 0 sets
  // no end: a5 starts inside, and Partial adds a2 and a6, which reach into 1 February, but not a7.
  struct Case {
    O Option;
    TInvoiceDateRange Range;
    QString Expected;
  } cases[] = {
      // Open and not invoiced; the running activity ends now.
      {O::icoProject, {}, "a1 a2 a6 a7 a5"},
      // The end date holds its whole day: ending at the next day's first moment is inside, a minute later not.
      {O::icoProject, {jan1, jan31, false}, "a1 a6 a7"},
      {O::icoProject, {jan1, jan31, true}, "a1 a2 a6 a7"},
      {O::icoProject, {feb1, 0, false}, "a5"},
      {O::icoProject, {feb1, 0, true}, "a2 a6 a5"},
      // A limit of 1 or less is no limit.
      {O::icoProject, {1, 1, false}, "a1 a2 a6 a7 a5"},
      // Invoiceable projects that are not archived, of the client or all, each activity once.
      {O::icoClient, {}, "a1 a2 a6 a7 a5 b1"},
      {O::icoAllProjects, {}, "a1 a2 a6 a7 a5 b1 c1 f1"},
      {O::icoAllProjects, {jan1, EncodeDate(2026, 1, 20), false}, "a1 b1"},
  };
  for (const Case& c : cases) {
    TQuillonActivityList list;
    // Each list starts with a1, and no expected string shows a1 twice or keeps it where the range
    // leaves it out, so the collection replaces the list's content instead of adding to it.
    list.Add(website->Activities().GetActivity(0));
    CollectInvoiceActivities(c.Option, *website, c.Range, list);
    // The message names the case, since the loop runs all the cases under one test.
    EXPECT_EQ(Descriptions(list).join(u' '), c.Expected)
        << static_cast<int>(c.Option) << " from " << c.Range.From << " to " << c.Range.To << " partial "
        << c.Range.Partial;
  }

  // Selected activities in reverse model order, with a range of 1 January that fits neither of
  // them: the range is ignored for a selection and the order is kept.
  TQuillonActivityList selection;
  selection.Add(website->Activities().GetActivity(4));
  selection.Add(website->Activities().GetActivity(0));
  CollectInvoiceActivities(O::icoSelectedActivities, *website, {jan1, jan1, false}, selection);
  EXPECT_EQ(Descriptions(selection).join(u' '), "a6 a1") << "the selection stays as it is";
  TQuillonActivityList none;
  none.Add(lonely->Activities().GetActivity(0));
  // lonely has no client number, so not even its own f1 is collected, and the seeded entry is
  // dropped.
  CollectInvoiceActivities(O::icoClient, *lonely, {}, none);
  EXPECT_TRUE(none.IsEmpty()) << "a project without client has no client's activities";
}

// One activity per task type: Work (standard, 59 an hour), Travel (fixed 39) and Budget (10 hours
// at 50). Each case summarises and then books the same three.
TEST_F(CreateInvoiceTest, BookingAndSummaryByKind) {
  TQuillonProject* p = AddProject(QStringLiteral("Website"), acme);
  TQuillonActivity* standard = AddActivity(p, At(1, 5, 9), 2, QStringLiteral("Work"), 59);
  TQuillonActivity* fixed = AddActivity(p, At(1, 6, 9), 1, QStringLiteral("Travel"), 39);
  TQuillonActivity* budget = AddActivity(p, At(1, 7, 9), 10, QStringLiteral("Budget"), 50);
  using K = TQuillonInvoiceKind;
  struct Case {
    K Kind;
    bool Include;
    QString Booked;
    QString Summary;
  } cases[] = {
      {K::qlikActivities, false, "Work Travel", "Budget Travel Work"},
      {K::qlikActivities, true, "Work Travel Budget", "Budget Travel Work"},
      // A budget invoice without "Include selected activities" books only the budget it summarises.
      {K::qlikBudget, false, "Budget", "Budget"},
      {K::qlikBudget, true, "Work Travel Budget", "Budget Travel Work"},
      // An overspend invoice bills the work less the budget: it books the budget too.
      {K::qlikOverspend, false, "Work Travel Budget", "Budget Travel Work"},
      {K::qlikOverspend, true, "Work Travel Budget", "Budget Travel Work"},
  };
  for (const Case& c : cases) {
    TQuillonActivityList list;
    // Each case books some of the activities; clearing the number and the mark first lets every
    // case start from unbooked, unchanged activities.
    for (TQuillonActivity* a : {standard, fixed, budget}) {
      a->SetInvoiceNumber(QString());
      a->SetModifiedState(TQuillonActivityModified::msUnchanged);
      list.Add(a);
    }
    TQuillonInvoiceItemList summary;
    // Grouped by task, so there is one line per task. The tasks are sorted before comparing, since
    // the line order is not checked. Every kind summarises all three except a budget invoice
    // without Include, which has only the budget line.
    BuildInvoiceSummary(list, c.Kind, c.Include, TQuillonInvoiceGrouping::iaTask, summary);
    QStringList tasks;
    for (qsizetype i = 0; i < summary.Count(); ++i)
      tasks << summary.GetInvoiceItem(i)->Task();
    tasks.sort();
    EXPECT_EQ(tasks.join(u' '), c.Summary) << static_cast<int>(c.Kind) << c.Include;

    TInvoiceBookingChoice choice;
    // All three belong to acme's project, so the number found is acme's, and the invoice must
    // carry it.
    choice.ClientNumber = InvoiceClientNumber(list);
    choice.Kind = c.Kind;
    choice.IncludeSelected = c.Include;
    QString error;
    // Each case makes a new invoice in Q().Invoices(), so the invoices pile up over the loop.
    TQuillonInvoice* invoice = BookInvoiceActivities(Q().Invoices(), choice, list, error);
    ASSERT_NE(invoice, nullptr) << error.toStdString();
    EXPECT_EQ(invoice->InvoiceKind(), c.Kind);
    EXPECT_EQ(invoice->ClientNumber(), acme->Number());
    QStringList booked;
    // An activity with a number counts as booked and must carry this invoice's number and
    // msModified. The others must stay msUnchanged, which shows that booking marks only what it
    // books.
    for (TQuillonActivity* a : {standard, fixed, budget}) {
      if (!a->InvoiceNumber().isEmpty()) {
        booked << a->TaskName();
        EXPECT_EQ(a->InvoiceNumber(), invoice->Number());
        EXPECT_EQ(a->Modified(), TQuillonActivityModified::msModified);
      } else {
        EXPECT_EQ(a->Modified(), TQuillonActivityModified::msUnchanged);
      }
    }
    EXPECT_EQ(booked.join(u' '), c.Booked) << static_cast<int>(c.Kind) << c.Include;
  }
}

// What "Add Invoice..." shows is what the invoice it makes bills: in its lines and totals, in the content tree the
// PDF is drawn from, and in the saved invoice read back. An overspend invoice bills the work less the budget.
// Work 59 and 3.33 (half an hour: 1.665) at 21 %, a trip of 39 at 9 %, a budget of 20 hours at 50 at 21 %.
TEST_F(CreateInvoiceTest, TheInvoiceBillsWhatItsDialogShowed) {
  Q().Tasks().GetByName(QStringLiteral("Travel"))->SetVAT(0.09);
  Q().Tasks().GetByName(QStringLiteral("Budget"))->SetVAT(0.21);
  using K = TQuillonInvoiceKind;
  struct Case {
    K Kind;
    bool Include;
    double WorkHours;
    const char* Net;
    const char* VAT;
    const char* Gross;
  } const cases[] = {
      {K::qlikActivities, false, 40, "2400.67", "499.46", "2900.13"},
      {K::qlikBudget, false, 40, "1000.00", "210.00", "1210.00"},
      {K::qlikBudget, true, 40, "1000.00", "210.00", "1210.00"},
      // 2400.67 of work less the budget; VAT 285.95 (1361.67 at 21 %) and 3.51.
      {K::qlikOverspend, false, 40, "1400.67", "289.46", "1690.13"},
      // Less work than budget: the budget left over is credited.
      {K::qlikOverspend, false, 10, "-369.33", "-82.24", "-451.57"},
  };
  // n gives each case its own project, "Site n", since the projects and invoices of earlier cases
  // stay in the model.
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(c.Kind) << " include " << c.Include << " work "
                                    << c.WorkHours);
    TQuillonProject* p = AddProject(QStringLiteral("Site %1").arg(++n), acme);
    TProjectInvoicesDialog dialog;
    // Case 1 traced: work is 40 x 59 = 2360 plus 1.665, making 2361.665, and with the trip of 39
    // the net 2400.665 shows 2400.67. VAT is 2361.665 x 0.21 = 495.95 plus 39 x 0.09 = 3.51,
    // giving 499.46. The gross 2900.13 is the rounded net plus the rounded VAT.
    dialog.AddActivity(AddActivity(p, At(1, 5, 9), c.WorkHours));
    dialog.AddActivity(AddActivity(p, At(1, 6, 9), 0.5, QStringLiteral("Work"), 3.33));
    dialog.AddActivity(AddActivity(p, At(1, 7, 9), 1, QStringLiteral("Travel"), 39));
    // With 10 hours of work the overspend net is 590 + 1.665 + 39 - 1000 = -369.335, shown as
    // -369.33. Its VAT is (591.665 - 1000) x 0.21 = -85.75, plus 3.51, giving -82.24.
    dialog.AddActivity(AddActivity(p, At(1, 8, 9), 20, QStringLiteral("Budget"), 50));
    QStringList shown;
    // Stands in for the modal run. The kind radio and the box are set, each followed by
    // InvoiceKindChanged with the control that changed, and the labels are read only after both.
    SetExecuteModalFunction([&](QDialog&) {
      QRadioButton* radio = c.Kind == K::qlikBudget      ? dialog.rbInvoiceBudget
                            : c.Kind == K::qlikOverspend ? dialog.rbInvoiceOverspend
                                                         : dialog.rbInvoiceActivities;
      radio->setChecked(true);
      dialog.InvoiceKindChanged(radio);
      dialog.cbBudgetIncludeSelectedActivities->setChecked(c.Include);
      dialog.InvoiceKindChanged(dialog.cbBudgetIncludeSelectedActivities);
      shown << dialog.lblTotalExclVAT->text() << dialog.lblTotalVAT->text() << dialog.lblTotalIncVAT->text();
      // True acts as OK, so Execute goes on to make the invoice.
      return true;
    });
    ASSERT_TRUE(dialog.Execute());
    const QStringList expected{QStringLiteral("\u20ac ") + c.Net, QStringLiteral("\u20ac ") + c.VAT,
                               QStringLiteral("\u20ac ") + c.Gross};
    EXPECT_EQ(shown, expected) << "the dialog";
    // Formats a stored double like the labels, as currency, a space and two decimals, so the
    // stored invoice is compared to the cent.
    const auto figures = [](double net, double vat, double gross) {
      return QStringList{QStringLiteral("\u20ac ") + QString::number(net, 'f', 2),
                         QStringLiteral("\u20ac ") + QString::number(vat, 'f', 2),
                         QStringLiteral("\u20ac ") + QString::number(gross, 'f', 2)};
    };
    // Looked up by the dialog's number. The totals come from the invoice as booked, with no editor
    // shown for it.
    TQuillonInvoice* invoice = Q().Invoices().GetByName(dialog.InvoiceNumber());
    ASSERT_NE(invoice, nullptr);
    EXPECT_EQ(figures(invoice->TotalExclVAT(), invoice->TotalVAT(), invoice->TotalIncVAT()), expected)
        << "the invoice, never opened";
    TTreeFilerNode tree;
    // The content tree is built from the stored invoice and read back by key, with 0 for a missing
    // key.
    BuildInvoiceData(*invoice, Q().Invoices(), QStringLiteral("\u20ac"), tree);
    EXPECT_EQ(figures(tree.ReadDouble("TotalExclVAT", 0), tree.ReadDouble("TotalVAT", 0),
                      tree.ReadDouble("TotalIncVAT", 0)),
              expected)
        << "the PDF's content";
    TTreeFilerNode saved;
    // Writes the whole invoice list and reads it back into the same list; afterwards the invoice
    // is looked up again rather than used through the pointer held before.
    Q().Invoices().WriteToFiler(saved);
    Q().Invoices().ReadFromFiler(saved);
    invoice = Q().Invoices().GetByName(dialog.InvoiceNumber());
    ASSERT_NE(invoice, nullptr);
    EXPECT_EQ(figures(invoice->TotalExclVAT(), invoice->TotalVAT(), invoice->TotalIncVAT()), expected)
        << "the saved invoice";
  }
}

TEST_F(CreateInvoiceTest, SummaryEntriesCarryHoursPriceVATAndTotals) {
  TQuillonProject* p = AddProject(QStringLiteral("Website"));
  TQuillonActivityList list;
  list.Add(AddActivity(p, At(1, 5, 9), 1.5, QStringLiteral("Work"), 59));
  list.Add(AddActivity(p, At(1, 6, 9), 0.5, QStringLiteral("Work"), 59));
  list.Add(AddActivity(p, At(1, 7, 9), 1, QStringLiteral("Travel"), 39));
  TQuillonInvoiceItemList summary;
  BuildInvoiceSummary(list, TQuillonInvoiceKind::qlikActivities, false, TQuillonInvoiceGrouping::iaTask,
                      summary);
  ASSERT_EQ(summary.Count(), 2);
  // Two lines in no fixed order, so Work's line is picked by its task.
  const TQuillonInvoiceItem* work = summary.GetInvoiceItem(0)->Task() == "Work" ? summary.GetInvoiceItem(0)
                                                                                 : summary.GetInvoiceItem(1);
  EXPECT_EQ(work->Description(), "Website (Work)");
  EXPECT_NEAR(work->Amount(), 2, 1e-9);
  EXPECT_DOUBLE_EQ(work->Price(), 59);
  EXPECT_DOUBLE_EQ(work->VAT(), 0.21);
  EXPECT_EQ(work->ItemUnit(), "hours");
  EXPECT_NEAR(summary.TotalExclVAT(), 2 * 59 + 39, 1e-6);
  EXPECT_NEAR(summary.TotalVAT(), 2 * 59 * 0.21, 1e-6);
}

// a is open; elsewhere carries 2026-00007, a number that no invoice in the model has; 2026-00003
// is a submitted invoice. Each refusal must return null, give its text and leave both a and the
// invoice count alone.
TEST_F(CreateInvoiceTest, RefusalsBookNothing) {
  TQuillonProject* p = AddProject(QStringLiteral("Website"), acme);
  TQuillonActivity* a = AddActivity(p, At(1, 5, 9), 1);
  TQuillonActivity* elsewhere = AddActivity(p, At(1, 6, 9), 1);
  elsewhere->SetInvoiceNumber(QStringLiteral("2026-00007"));
  AddInvoice(QStringLiteral("2026-00003"), TQuillonInvoiceStatus::isSubmitted, At(1, 2, 9), 1, 1, 0);
  TQuillonActivityList list;
  list.Add(a);
  struct Case {
    QString Number;  // a new invoice's number; "-" adds to the chosen draft (none)
    QString Error;
  } cases[] = {
      {"2026-00003", NumberInUseText("2026-00003")},
      {"2026-00007", NumberInUseText("2026-00007")},  // the number of an activity's (lost) invoice
      {"-", NoDraftText},
  };
  for (const Case& c : cases) {
    TInvoiceBookingChoice choice;
    // "-" turns CreateNew off with no Existing set, which gives NoDraftText.
    choice.CreateNew = c.Number != "-";
    choice.NewNumber = c.Number;
    QString error;
    EXPECT_EQ(BookInvoiceActivities(Q().Invoices(), choice, list, error), nullptr) << c.Number.toStdString();
    EXPECT_EQ(error, c.Error);
    EXPECT_TRUE(a->InvoiceNumber().isEmpty());
    // Only the submitted invoice added above.
    EXPECT_EQ(Q().Invoices().Count(), 1);
  }
  // A submitted invoice is no draft: it is neither offered nor booked on.
  EXPECT_TRUE(DraftInvoices(Q().Invoices()).empty());
  TInvoiceBookingChoice existing;
  existing.CreateNew = false;
  // The submitted invoice is given as the existing one and is refused all the same; its error text
  // is not checked here.
  existing.Existing = Q().Invoices().GetInvoice(0);
  QString error;
  EXPECT_EQ(BookInvoiceActivities(Q().Invoices(), existing, list, error), nullptr);
  // An invoiced activity in the selection.
  list.Add(elsewhere);
  // A default choice, with elsewhere now in the list: it is refused because of the invoiced
  // activity, and a, earlier in the list, stays unbooked too.
  EXPECT_EQ(BookInvoiceActivities(Q().Invoices(), TInvoiceBookingChoice(), list, error), nullptr);
  EXPECT_EQ(error, AlreadyInvoicedText);
  EXPECT_TRUE(a->InvoiceNumber().isEmpty());
}

// The seed is the one activity that is neither closed nor invoiced. A price option of poNone in
// the project's cloud settings then refuses the project, even with that activity open.
TEST_F(CreateInvoiceTest, ProjectMenuSeed) {
  TQuillonProject* p = AddProject(QStringLiteral("Website"));
  QString message;
  EXPECT_EQ(ProjectInvoiceSeed(*p, message), nullptr);
  EXPECT_EQ(message, "There are no activities to invoice in this project.");
  AddActivity(p, At(1, 5, 9), 1)->SetStatus(QStringLiteral("Closed"));
  AddActivity(p, At(1, 6, 9), 1)->SetInvoiceNumber(QStringLiteral("A"));
  TQuillonActivity* open = AddActivity(p, At(1, 7, 9), 1);
  EXPECT_EQ(ProjectInvoiceSeed(*p, message), open);
  TQuillonCloudSettings hidden;
  hidden.SetPriceOption(TQuillonPriceOption::poNone);
  p->SetCloudSettings(hidden);
  EXPECT_EQ(ProjectInvoiceSeed(*p, message), nullptr);
  EXPECT_EQ(message, "This project cannot be invoiced");
}

// In these cases, Prepare with true checks Selected activities, and with false disables it and
// checks This project. The caption counts the list's two activities.
TEST_F(CreateInvoiceTest, OptionsDialogCaptionsAndCollection) {
  BuildProjects();
  TQuillonActivityList list;
  list.Add(website->Activities().GetActivity(0));
  list.Add(website->Activities().GetActivity(1));
  {
    TCreateInvoiceOptionsDialog dialog;
    dialog.Prepare(list, true);
    EXPECT_EQ(dialog.rbAllProjectActivities->text(), "This project: Website");
    EXPECT_EQ(dialog.rbAllClientActivities->text(), "This client: " + acme->GetDisplayText());
    EXPECT_EQ(dialog.rbSelectedActivities->text(), "Selected activities (2 activities)");
    EXPECT_TRUE(dialog.rbSelectedActivities->isChecked());
  }
  // 009999 matches no client.
  website->SetClientNumber(QStringLiteral("009999"));
  {
    TCreateInvoiceOptionsDialog dialog;
    dialog.Prepare(list, false);
    EXPECT_EQ(dialog.rbAllClientActivities->text(), "This client: 009999") << "an unknown number shows itself";
    EXPECT_FALSE(dialog.rbSelectedActivities->isEnabled());
    EXPECT_TRUE(dialog.rbAllProjectActivities->isChecked());
  }
  // With no client number at all, This client is disabled.
  website->SetClientNumber(QString());
  {
    TCreateInvoiceOptionsDialog dialog;
    dialog.Prepare(list, true);
    EXPECT_FALSE(dialog.rbAllClientActivities->isEnabled());
  }

  // OK on "This project" with a ticked end date.
  SetExecuteModalFunction([](QDialog& d) {
    auto& dialog = static_cast<TCreateInvoiceOptionsDialog&>(d);
    dialog.rbAllProjectActivities->setChecked(true);
    dialog.cbFromDate->setChecked(true);
    dialog.dtFrom->setDate(QDate(2026, 1, 1));
    dialog.cbToDate->setChecked(true);
    dialog.dtToDate->setDate(QDate(2026, 1, 31));
    return true;
  });
  EXPECT_TRUE(TCreateInvoiceOptionsDialog::Execute(list, true));
  EXPECT_EQ(Descriptions(list).join(u' '), "a1 a6 a7");
  // Cancel: returning false leaves the list as the last run made it.
  SetExecuteModalFunction([](QDialog&) { return false; });
  EXPECT_FALSE(TCreateInvoiceOptionsDialog::Execute(list, true));
  EXPECT_EQ(Descriptions(list).join(u' '), "a1 a6 a7") << "Cancel changes nothing";
  TQuillonActivityList empty;
  bool shown = false;
  // shown records any show; with an empty list Execute returns false before that.
  SetExecuteModalFunction([&shown](QDialog&) { return shown = true; });
  EXPECT_FALSE(TCreateInvoiceOptionsDialog::Execute(empty, true));
  EXPECT_FALSE(shown);
}

// Travel at a fixed price with 10 % VAT. Bolt's draft 2026-00004 is the only invoice, so the
// dialog proposes 2026-00005 and lists that draft.
TEST_F(CreateInvoiceTest, AddInvoiceDialogWithoutBudget) {
  TQuillonProject* p = AddProject(QStringLiteral("Website"), acme);
  // Fixed prices, so that the amounts are the prices as typed.
  Q().Tasks().GetByName(QStringLiteral("Travel"))->SetVAT(0.1);
  TQuillonActivity* a = AddActivity(p, At(1, 5, 9), 1, QStringLiteral("Travel"), 0.125);
  TQuillonActivity* b = AddActivity(p, At(1, 6, 9), 1, QStringLiteral("Travel"), 2.55);
  AddInvoice(QStringLiteral("2026-00004"), TQuillonInvoiceStatus::isDraft, At(1, 2, 9), 1, 1, 0, bolt->Number());
  TProjectInvoicesDialog dialog;
  dialog.AddActivity(a);
  dialog.AddActivity(b);
  int shows = 0;
  SetExecuteModalFunction([&](QDialog&) {
    ++shows;
    if (shows == 1) {
      EXPECT_FALSE(dialog.Panel1->isVisibleTo(&dialog)) << "no budget, no kind panel";
      EXPECT_EQ(dialog.Edit1->text(), "2026-00005");
      EXPECT_EQ(dialog.cbInvoices->count(), 1);
      // The draft's entry holds its number, its date of 2 January as day-month-year, and its
      // client number in brackets.
      EXPECT_EQ(dialog.cbInvoices->itemText(0), "2026-00004 02-01-2026 (" + bolt->Number() + ")");
      // Totals to the cent: lines of 0.13 (0.125) and 2.55 make 2.68, with 10 % VAT on it 0.27 (0.268), 2.95.
      EXPECT_EQ(dialog.lblTotalExclVAT->text(), "\u20ac 2.68");
      EXPECT_EQ(dialog.lblTotalVAT->text(), "\u20ac 0.27");
      EXPECT_EQ(dialog.lblTotalIncVAT->text(), "\u20ac 2.95");
      QStringList totals{dialog.fgInvoiceItems->GetCellDisplay(6, 1), dialog.fgInvoiceItems->GetCellDisplay(6, 2)};
      totals.sort();
      EXPECT_EQ(totals, (QStringList{"\u20ac 0.13", "\u20ac 2.55"})) << "the grid's cells to the cent";
      // A number in use makes OK refuse with NumberInUseText and show the dialog again; the second
      // show switches to the existing draft.
      dialog.Edit1->setText(QStringLiteral("2026-00004"));  // in use
      return true;
    }
    if (shows == 2) {
      dialog.rbAddToExistingInvoice->setChecked(true);
      return true;
    }
    // A third show would cancel, so shows equal to 2 proves the refusal showed the dialog exactly
    // once more.
    return false;
  });
  ASSERT_TRUE(dialog.Execute());
  EXPECT_EQ(shows, 2);
  EXPECT_EQ(messages, QStringList{NumberInUseText("2026-00004")});
  EXPECT_EQ(dialog.InvoiceNumber(), "2026-00004");
  EXPECT_EQ(a->InvoiceNumber(), "2026-00004");
  EXPECT_EQ(b->InvoiceNumber(), "2026-00004");
  // Activities of acme's project are booked on bolt's draft, and the draft's client stays bolt.
  EXPECT_EQ(Q().Invoices().GetInvoice(0)->ClientNumber(), bolt->Number()) << "an existing draft keeps its client";
  EXPECT_FALSE(TRegistry(InvoiceRegistryKey).ValueExists(InvoiceTypeValueName)) << "no budget, nothing stored";
}

// A synchronisation while the two dialogs are open: a full run puts the service's copy in place of an activity of
// the selection (the same identifier, another object), a colleague's deletion frees another. The dialogs go on
// with the activities the model holds; the one that left is told and leaves the summary before anything is booked.
TEST_F(CreateInvoiceTest, MakeInvoiceGoesOnWithTheActivitiesASynchronizationLeaves) {
  TQuillonProject* p = AddProject(QStringLiteral("Website"), acme);
  TQuillonActivityList selection;
  for (int day : {5, 6, 7})
    selection.Add(AddActivity(p, At(1, day, 9), 1, QStringLiteral("Work"), 59, QString::number(day)));
  const int64_t replacedID = selection.GetActivity(0)->ID();
  TQuillonActivity* deleted = selection.GetActivity(1);
  TQuillonActivity* kept = selection.GetActivity(2);
  TQuillonActivity* copy = nullptr;
  int shows = 0;
  QString totalBefore, totalAfter;
  // Show 1 is the options dialog: it swaps activity 0 for a copy with the same ID and removes the
  // old object. Show 2 is the invoice dialog at 3 x 59 = 177; removing deleted there makes
  // MakeInvoice tell GoneText and show the dialog once more, now at 2 x 59 = 118.
  SetExecuteModalFunction([&](QDialog& d) {
    ++shows;
    if (shows == 1) {
      static_cast<TCreateInvoiceOptionsDialog&>(d).rbSelectedActivities->setChecked(true);
      TQuillonActivity* old = p->Activities().GetActivity(0);
      copy = p->Activities().Add(false);
      copy->CopyActivity(*old, true);
      copy->SetID(replacedID);
      p->Activities().Remove(old);
      return true;
    }
    auto& dialog = static_cast<TProjectInvoicesDialog&>(d);
    if (shows == 2) {
      totalBefore = dialog.lblTotalExclVAT->text();
      p->Activities().Remove(deleted);
      return true;
    }
    totalAfter = dialog.lblTotalExclVAT->text();
    return true;
  });
  QString number;
  ASSERT_TRUE(MakeInvoice(selection, true, nullptr, number));
  EXPECT_EQ(shows, 3);
  EXPECT_EQ(messages, QStringList{GoneText});
  EXPECT_EQ(totalBefore, "\u20ac 177.00");
  EXPECT_EQ(totalAfter, "\u20ac 118.00");
  // The copy that the model now holds is booked, not the original object that was put in the
  // selection.
  EXPECT_EQ(copy->InvoiceNumber(), number);
  EXPECT_EQ(kept->InvoiceNumber(), number);
  ASSERT_EQ(p->Activities().Count(), 2);
}

// A colleague's deletion of one activity of the selection while the options dialog is open is told there; the
// invoice goes on with the others.
TEST_F(CreateInvoiceTest, AnActivityDeletedWhileTheOptionsAreOpenIsTold) {
  TQuillonProject* p = AddProject(QStringLiteral("Website"), acme);
  TQuillonActivityList selection;
  for (int day : {5, 6})
    selection.Add(AddActivity(p, At(1, day, 9), 1, QStringLiteral("Work"), 59, QString::number(day)));
  TQuillonActivity* deleted = selection.GetActivity(0);
  TQuillonActivity* kept = selection.GetActivity(1);
  int shows = 0;
  QStringList toldAtSummary;
  // The deletion happens during show 1. Show 2, the summary, copies messages at that moment, so
  // GoneText must already be there; no further show follows.
  SetExecuteModalFunction([&](QDialog& d) {
    if (++shows == 1) {
      static_cast<TCreateInvoiceOptionsDialog&>(d).rbSelectedActivities->setChecked(true);
      p->Activities().Remove(deleted);
    } else {
      toldAtSummary = messages;
    }
    return true;
  });
  QString number;
  ASSERT_TRUE(MakeInvoice(selection, true, nullptr, number));
  EXPECT_EQ(shows, 2);
  EXPECT_EQ(toldAtSummary, QStringList{GoneText}) << "told before the summary shows";
  EXPECT_EQ(kept->InvoiceNumber(), number);
}

// A three-letter currency and four-digit totals: the money columns show their whole text.
TEST_F(CreateInvoiceTest, AddInvoiceDialogMoneyColumnsFitTheirTexts) {
  // A fixed price of 123456.78 with the currency "EUR". Columns 4 and 6 of row 1 must start with
  // the full amount and be wider than its text in the grid's font. Returning false cancels, so
  // Execute is false.
  Q().SetCurrency(QStringLiteral("EUR"));
  TQuillonProject* p = AddProject(QStringLiteral("Website"), acme);
  TQuillonActivity* a = AddActivity(p, At(1, 5, 9), 1, QStringLiteral("Travel"), 123456.78);
  TProjectInvoicesDialog dialog;
  dialog.AddActivity(a);
  SetExecuteModalFunction([&](QDialog&) {
    TFloatGrid& grid = *dialog.fgInvoiceItems;
    const QFontMetrics metrics(grid.font());
    for (int32_t c : {4, 6}) {
      const QString text = grid.GetCellDisplay(c, 1);
      EXPECT_TRUE(text.startsWith("EUR 123456.78")) << text.toStdString();
      EXPECT_GT(grid.GetColWidths(c), metrics.horizontalAdvance(text)) << c;
    }
    return false;
  });
  EXPECT_FALSE(dialog.Execute());
}

TEST_F(CreateInvoiceTest, AddInvoiceDialogOKNeedsADraftAndRefusesInvoicedSelections) {
  // No client and no draft anywhere: Add to existing has nothing to add to, so OK turns off and
  // comes back with Create new. Prepare is called directly, with no modal run.
  TQuillonProject* p = AddProject(QStringLiteral("Website"));
  TQuillonActivity* a = AddActivity(p, At(1, 5, 9), 1);
  {
    TProjectInvoicesDialog dialog;
    dialog.AddActivity(a);
    dialog.Prepare();
    EXPECT_EQ(dialog.cbInvoices->count(), 0);
    EXPECT_TRUE(dialog.btnOK->isEnabled());
    dialog.rbAddToExistingInvoice->setChecked(true);
    EXPECT_FALSE(dialog.btnOK->isEnabled());
    dialog.rbCreateNewInvoice->setChecked(true);
    EXPECT_TRUE(dialog.btnOK->isEnabled());
  }
  // An activity already invoiced: Execute refuses before showing anything and tells
  // AlreadyInvoicedText once.
  a->SetInvoiceNumber(QStringLiteral("old"));
  TProjectInvoicesDialog dialog;
  dialog.AddActivity(a);
  bool shown = false;
  SetExecuteModalFunction([&shown](QDialog&) { return shown = true; });
  EXPECT_FALSE(dialog.Execute());
  EXPECT_FALSE(shown);
  EXPECT_EQ(messages, QStringList{AlreadyInvoicedText});
}

// The stored type 1 and the ticked box come back when the dialog opens. After OK on the overspend
// kind, whose box is disabled, the type stored is 2 and the box value stays as it was stored.
TEST_F(CreateInvoiceTest, AddInvoiceDialogRemembersTheBudgetKind) {
  TQuillonProject* p = AddProject(QStringLiteral("Website"));
  TQuillonActivity* work = AddActivity(p, At(1, 5, 9), 1, QStringLiteral("Work"), 59);
  TQuillonActivity* budget = AddActivity(p, At(1, 6, 9), 4, QStringLiteral("Budget"), 100);
  {
    TRegistry registry(InvoiceRegistryKey);
    registry.WriteInteger(InvoiceTypeValueName, 1);
    registry.WriteBool(InvoiceBudgetSelectionValueName, true);
    // Synced so that the dialog reads the values written here.
    registry.Sync();
  }
  TProjectInvoicesDialog dialog;
  dialog.AddActivity(work);
  dialog.AddActivity(budget);
  SetExecuteModalFunction([&](QDialog&) {
    EXPECT_TRUE(dialog.Panel1->isVisibleTo(&dialog));
    EXPECT_TRUE(dialog.rbInvoiceBudget->isChecked());
    EXPECT_TRUE(dialog.cbBudgetIncludeSelectedActivities->isChecked());
    EXPECT_TRUE(dialog.cbBudgetIncludeSelectedActivities->isEnabled());
    // A work line and a budget line; unticking the box leaves only Budget, in row 1 of the grid.
    EXPECT_EQ(dialog.InvoiceItems().Count(), 2);
    // Unticking the box leaves the budget line alone in the summary.
    dialog.cbBudgetIncludeSelectedActivities->setChecked(false);
    dialog.InvoiceKindChanged(dialog.cbBudgetIncludeSelectedActivities);
    EXPECT_EQ(dialog.InvoiceItems().Count(), 1);
    EXPECT_EQ(dialog.fgInvoiceItems->GetValueAsString("Task", 1), "Budget");
    // The overspend radio disables the box.
    dialog.rbInvoiceOverspend->setChecked(true);
    dialog.InvoiceKindChanged(dialog.rbInvoiceOverspend);
    EXPECT_FALSE(dialog.cbBudgetIncludeSelectedActivities->isEnabled());
    return true;
  });
  ASSERT_TRUE(dialog.Execute());
  EXPECT_FALSE(work->InvoiceNumber().isEmpty());
  EXPECT_FALSE(budget->InvoiceNumber().isEmpty()) << "an overspend invoice bills the work less the budget";
  EXPECT_EQ(Q().Invoices().GetByName(dialog.InvoiceNumber())->InvoiceKind(), TQuillonInvoiceKind::qlikOverspend);
  TRegistry registry(InvoiceRegistryKey);
  EXPECT_EQ(registry.ReadInteger(InvoiceTypeValueName), 2);
  EXPECT_TRUE(registry.ReadBool(InvoiceBudgetSelectionValueName)) << "kept from the budget invoice before";
}
