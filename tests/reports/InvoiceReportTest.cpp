// The invoice report: its order and day texts, its filter and stored filter text, and the report page offscreen
// with its exports showing the model's cents.

#include "CreateInvoiceFixture.h"
#include "base/SysUtils.h"
#include "controls/MirelTransparentButton.h"
#include "reports/QuillonInvoiceReport.h"
#include "support/Wait.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

namespace {

// Reads the whole file as UTF-8; a file that cannot be opened records a failure naming it, and the
// test goes on with the empty text read from it.
QString ReadText(const QString& FileName) {
  QFile file(FileName);
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << FileName.toStdString();
  return QString::fromUtf8(file.readAll());
}

// Joins the display text of every column of row R with '|', so one comparison checks a whole grid
// row; empty cells leave bare separators, as in "||||Total|…".
QString Row(TFloatGrid* Grid, int32_t R) {
  QStringList cells;
  for (int32_t c = 0; c < Grid->ColCount(); ++c)
    cells << Grid->GetCellDisplay(c, R);
  return cells.join(u'|');
}

}  // namespace

using InvoiceReportTest = InvoiceTest;

// Six drafts with fractional ages in days: the shown age rounds them (0.2 gives 0, 0.6 gives 1,
// 10.3 gives 10), a negative age is a future date, and the draft section must list them oldest
// first with the future one last.
TEST_F(InvoiceReportTest, SectionsListTheOldestFirstTodayAndFutureLast) {
  const TDateTime now = Now();
  struct Entry {
    QString Number;
    double DaysBack;
  } entries[] = {{"T", 0.2}, {"F", -3}, {"b2", 10}, {"A1", 40}, {"B1", 10.3}, {"H", 0.6}};
  std::vector<TQuillonInvoice*> invoices;
  for (const Entry& e : entries)
    invoices.push_back(AddInvoice(e.Number, TQuillonInvoiceStatus::isDraft, now - e.DaysBack, 1, 1, 0));
  QStringList order;
  for (TQuillonInvoice* invoice : SectionInvoices(invoices, InvoiceReportSections()[1], now))
    order << invoice->Number() + u':' + QString::number(InvoiceAgeDays(invoice->Date(), now));
  EXPECT_EQ(order.join(u' '), "A1:40 B1:10 b2:10 H:1 T:0 F:-3");
  // The same drafts fall outside section 0, so it comes back empty.
  EXPECT_TRUE(SectionInvoices(invoices, InvoiceReportSections()[0], now).empty()) << "no draft is open";
  // The keys alone sort that way as text.
  EXPECT_LT(InvoiceReportSortKey(400, "Z"), InvoiceReportSortKey(40, "A"));
  // Each pair puts the higher age first whatever the number: across a digit count (400 before 40),
  // across zero (0 before -1) and among negatives, where -9 comes before -10.
  EXPECT_LT(InvoiceReportSortKey(1, "Z"), InvoiceReportSortKey(0, "A"));
  EXPECT_LT(InvoiceReportSortKey(0, "Z"), InvoiceReportSortKey(-1, "A"));
  EXPECT_LT(InvoiceReportSortKey(-9, "Z"), InvoiceReportSortKey(-10, "A"));
}

// A draft shows its age; an open invoice past its due period shows age minus due period (20 − 14 =
// 6 days overdue, 15 − 14 = 1) and otherwise its age (20 with 20 is not overdue); paid and
// rejected show their final date.
TEST_F(InvoiceReportTest, DaysTexts) {
  using S = TQuillonInvoiceStatus;
  struct Case {
    S Status;
    int Days;
    int Due;
    QString Text;
  } cases[] = {
      {S::isDraft, 5, 14, "5 days ago"},     {S::isSubmitted, 20, 14, "6 days overdue"},
      {S::isSubmitted, 20, 20, "20 days ago"}, {S::isApproved, 0, 14, "0 days ago"},
      {S::isApproved, 15, 14, "1 days overdue"}, {S::isPaid, 99, 14, "payed on 01-03-2026"},
      {S::isRejected, 99, 14, "Rejected on 01-03-2026"},
  };
  for (const Case& c : cases) {
    TQuillonInvoice* invoice = AddInvoice(QString(), c.Status, Now() - c.Days, 1, 1, 0);
    invoice->SetDuePeriod(c.Due);
    // The final date is read only by the paid and rejected texts.
    invoice->SetFinalDate(At(3, 1, 15));
    EXPECT_EQ(InvoiceDaysText(*invoice, InvoiceAgeDays(invoice->Date(), Now())), c.Text);
  }
}

// I1 has the Acme client, I2 has none, I3 has Bolt, and I4 is the only one dated in 2024, so it is
// the one an age limit can drop.
TEST_F(InvoiceReportTest, FilterPredicate) {
  using S = TQuillonInvoiceStatus;
  AddInvoice("I1", S::isDraft, At(1, 10, 12), 1, 1, 0, acme->Number());
  AddInvoice("I2", S::isSubmitted, At(1, 20, 12), 1, 1, 0);
  AddInvoice("I3", S::isPaid, At(1, 21, 12), 1, 1, 0, bolt->Number());
  AddInvoice("I4", S::isPaid, EncodeDateTime(2024, 6, 1, 12, 0, 0, 0), 1, 1, 0, acme->Number());
  // Runs the predicate over the model's invoices in stored order and joins the numbers that pass
  // with spaces, so each case compares one string.
  const auto passing = [this](const TInvoiceReportFilter& Filter) {
    QStringList numbers;
    for (qsizetype i = 0; i < Q().Invoices().Count(); ++i)
      if (InvoiceReportMatches(Filter, *Q().Invoices().GetInvoice(i), Now()))
        numbers << Q().Invoices().GetInvoice(i)->Number();
    return numbers.join(u' ');
  };
  // With OlderOneYear cleared the filter reports itself inactive and lets all four through; each
  // case changes one field of this filter.
  TInvoiceReportFilter all;
  all.OlderOneYear = false;
  EXPECT_TRUE(all.Inactive());
  struct Case {
    std::function<void(TInvoiceReportFilter&)> Set;
    QString Expected;
  } cases[] = {
      {[](TInvoiceReportFilter&) {}, "I1 I2 I3 I4"},
      {[](TInvoiceReportFilter& f) { f.OlderOneYear = true; }, "I1 I2 I3"},
      // Noon of the From date passes; noon of the day after the To date does not.
      {[](TInvoiceReportFilter& f) { f.FromChecked = true, f.FromDate = EncodeDate(2026, 1, 10); }, "I1 I2 I3"},
      {[](TInvoiceReportFilter& f) { f.ToChecked = true, f.ToDate = EncodeDate(2026, 1, 20); }, "I1 I2 I4"},
      {[](TInvoiceReportFilter& f) { f.Clients = QStringList{QString()}; }, "I2"},
      {[this](TInvoiceReportFilter& f) { f.Clients = QStringList{acme->Number()}; }, "I1 I4"},
      {[](TInvoiceReportFilter& f) { f.Text = "i3 - INVOICE"; }, "I3"},
      {[](TInvoiceReportFilter& f) { f.StatusMask = 1 << 3; }, "I3 I4"},
  };
  for (const Case& c : cases) {
    // Each case starts from a copy of the open filter, so changes made by earlier cases do not
    // carry over.
    TInvoiceReportFilter filter = all;
    c.Set(filter);
    EXPECT_EQ(passing(filter), c.Expected);
  }
}

TEST_F(InvoiceReportTest, StoredFilterText) {
  // An inactive filter stores no text at all.
  TInvoiceReportFilter inactive;
  inactive.OlderOneYear = false;
  EXPECT_EQ(InvoiceReportFilterText(inactive), "");
  TInvoiceReportFilter filter;
  filter.StatusMask = 6;
  // A value holding the ';' separator and quotes, to show how the stored text keeps it whole.
  filter.Text = "a;\"b\"";
  filter.FromChecked = true;
  filter.FromDate = EncodeDate(2026, 1, 2);
  filter.ToChecked = true;
  filter.ToDate = EncodeDate(2026, 2, 3);
  filter.OlderOneYear = true;
  const QString text = InvoiceReportFilterText(filter);
  // The text value is quoted with its inner quotes doubled, so its ';' does not split the entry;
  // dates are stored as whole day numbers and the key is spelled "FormDate".
  EXPECT_EQ(text, QStringLiteral("Status=6;Text=\"a;\"\"b\"\"\";FormDate=%1;ToDate=%2;OlderOneYear=1")
                      .arg(static_cast<int>(filter.FromDate))
                      .arg(static_cast<int>(filter.ToDate)));
  // Reading the text back must give every field as it was written.
  const TInvoiceReportFilter back = ReadInvoiceReportFilter(text, Now());
  EXPECT_EQ(back.StatusMask, 6);
  EXPECT_EQ(back.Text, filter.Text);
  EXPECT_TRUE(back.FromChecked);
  EXPECT_EQ(back.FromDate, filter.FromDate);
  EXPECT_TRUE(back.ToChecked);
  EXPECT_EQ(back.ToDate, filter.ToDate);
  EXPECT_TRUE(back.OlderOneYear);
  // Missing keys: every status, From 91 days back and To today, both unticked, old invoices shown.
  const TInvoiceReportFilter empty = ReadInvoiceReportFilter(QString(), Now());
  EXPECT_EQ(empty.StatusMask, 255);
  EXPECT_FALSE(empty.FromChecked);
  // The defaults are taken from the Now() passed in, so From is 91 days before that day and To is
  // that day.
  EXPECT_EQ(empty.FromDate, EncodeDate(2026, 3, 10) - 91);
  EXPECT_FALSE(empty.ToChecked);
  EXPECT_EQ(empty.ToDate, EncodeDate(2026, 3, 10));
  EXPECT_FALSE(empty.OlderOneYear);
}

class InvoiceReportFrameTest : public InvoiceTest {
protected:
  void SetUp() override {
    InvoiceTest::SetUp();
    using S = TQuillonInvoiceStatus;
    // Half cents everywhere: 2.675, 0.125 (0.13, VAT 21 %: 0.0273) and 3 x 33.335 = 100.005.
    TQuillonInvoice* overdue = AddInvoice("O-1", S::isSubmitted, Now() - 20, 1, 2.675, 0, acme->Number());
    overdue->SetDuePeriod(14);
    overdue->SetDescription("Design <b>\"home\"</b>");
    // A tenth of a day old, so its age shows as 0; with no client it shows as "(Unknown)", and
    // 0.13 + 0.03 VAT gives 0.16 gross.
    AddInvoice("O-2", S::isApproved, Now() - 0.1, 1, 0.125, 0.21);
    // Its net 100.005 shows as 100.01.
    AddInvoice("D-1", S::isDraft, Now() - 9, 3, 33.335, 0, bolt->Number());
    frame = std::make_unique<TInvoiceReportFrame>();
    frame->resize(1200, 700);
  }
  // The frame is released before the base teardown, so it is gone before the fixture's model is
  // torn down.
  void TearDown() override {
    frame.reset();
    InvoiceTest::TearDown();
  }

  std::unique_ptr<TInvoiceReportFrame> frame;
};

TEST_F(InvoiceReportFrameTest, SectionsShowTheModelsCentsAndExportThem) {
  frame->Initialize();
  TFloatGrid* open = frame->SectionGrid(0);
  // The open section has a header row, the two invoices, a spacer row and the total row.
  ASSERT_EQ(open->RowCount(), 2 + 3);
  EXPECT_EQ(Row(open, 1), "O-1|Design <b>\"home\"</b>|18-02-2026|" + acme->GetDisplayText() +
                              "|Submitted|\u20ac 2.68|\u20ac 0.00|\u20ac 2.68|6 days overdue");
  EXPECT_EQ(Row(open, 2), "O-2|Invoice O-2|10-03-2026|(Unknown)|Approved|\u20ac 0.13|\u20ac 0.03|\u20ac 0.16|0 days ago");
  // Row 3 is the thin spacer between the invoices and the total.
  EXPECT_EQ(open->GetRowHeights(3), 3);
  // The total adds the shown cents: 2.68 + 0.13 = 2.81 net, 0.00 + 0.03 VAT, 2.68 + 0.16 = 2.84
  // gross.
  EXPECT_EQ(Row(open, 4), "||||Total|\u20ac 2.81|\u20ac 0.03|\u20ac 2.84|");
  EXPECT_EQ(Row(frame->SectionGrid(1), 1),
            "D-1|Invoice D-1|01-03-2026|" + bolt->GetDisplayText() + "|Draft|\u20ac 100.01|\u20ac 0.00|\u20ac 100.01|9 days ago");
  // Paid and rejected have nothing: hidden and not exported.
  ASSERT_EQ(frame->Objects().size(), 4u);
  EXPECT_EQ(frame->Objects().Heading(0)->Text, "Open invoices");
  EXPECT_EQ(frame->Objects().Heading(2)->Text, "Draft invoices");

  QTemporaryDir dir;
  // Export kind 1 gives the CSV, and the name without an extension gets ".csv".
  frame->SaveExport(dir.filePath("report"), 1);
  const QString csv = ReadText(dir.filePath("report.csv"));
  // The amounts as numbers, the currency in the header.
  EXPECT_TRUE(csv.contains("\"Status\",\"Total (net, \u20ac)\",\"VAT (\u20ac)\",\"Total (gross, \u20ac)\",\"Days\""))
      << csv.toStdString();
  EXPECT_TRUE(csv.contains("\"Approved\",\"0.13\",\"0.03\",\"0.16\""));
  EXPECT_TRUE(csv.contains("\"Draft\",\"100.01\",\"0.00\",\"100.01\""));
  EXPECT_TRUE(csv.contains("\"Total\",\"2.81\",\"0.03\",\"2.84\""));
  EXPECT_FALSE(csv.contains("Paid"));
  // Export kind 3 is HTML; the name already ends in ".htm" and is kept.
  frame->SaveExport(dir.filePath("report.htm"), 3);
  const QString html = ReadText(dir.filePath("report.htm"));
  EXPECT_LT(html.indexOf("<h2>Open invoices</h2>"), html.indexOf("<h2>Draft invoices</h2>"));
  EXPECT_TRUE(html.contains("&euro; 2.68"));
  EXPECT_TRUE(html.contains("&euro; 100.01"));
  // The description's markup is escaped, so it shows as text rather than as formatting.
  EXPECT_TRUE(html.contains("Design &lt;b&gt;&quot;home&quot;&lt;/b&gt;"));
  EXPECT_FALSE(html.contains("Paid invoices"));
  // Export kind 2 is tab-separated text with plain amounts.
  frame->SaveExport(dir.filePath("report"), 2);
  EXPECT_TRUE(ReadText(dir.filePath("report.txt")).contains("\tDraft\t100.01\t0.00\t100.01\t"));

  // The user's currency replaces the euro sign at the next computation.
  Q().SetCurrency(QStringLiteral("CHF"));
  frame->UpdateReport();
  // Column 5 is the net total.
  EXPECT_EQ(frame->SectionGrid(1)->GetCellDisplay(5, 1), "CHF 100.01");
}

TEST_F(InvoiceReportFrameTest, ClientListAndStoredFilter) {
  frame->Initialize();
  QListWidget* clients = frame->clbClients;
  // The list holds "[Select all]", "[No client]" and the two clients.
  ASSERT_EQ(clients->count(), 4);
  EXPECT_EQ(clients->item(1)->text(), "[No client]");
  // Unticking a client grays "[Select all]"; ticking it ticks every client again.
  clients->item(2)->setCheckState(Qt::Unchecked);
  EXPECT_EQ(clients->item(0)->checkState(), Qt::PartiallyChecked);
  clients->item(0)->setCheckState(Qt::Checked);
  for (int r = 0; r < clients->count(); ++r)
    EXPECT_EQ(clients->item(r)->checkState(), Qt::Checked);
  // Only "[No client]".
  clients->item(0)->setCheckState(Qt::Unchecked);
  clients->item(1)->setCheckState(Qt::Checked);
  // The debounce timer is stopped and the update run directly, so the check does not wait for the
  // ticks.
  frame->tmUpdate->stop();
  frame->UpdateReport();
  ASSERT_EQ(frame->Invoices().size(), 1u);
  // O-2 is the only invoice without a client.
  EXPECT_EQ(frame->Invoices()[0]->Number(), "O-2");
  EXPECT_EQ(frame->FilterLabel->text(), " Filters (Click to reset)");
  // The same colour as the invoices page's active filter.
  EXPECT_EQ(frame->FilterLabel->parentWidget()->palette().color(QPalette::Window), ToQColor(0x3686E2));

  // Filter edits are debounced: the report follows on the fourth tick.
  clients->item(0)->setCheckState(Qt::Checked);
  frame->edFilterText->setText("d-1");
  // The count is taken after the edit, so exactly one update must follow once the timer stops.
  const int before = frame->UpdateCount();
  EXPECT_TRUE(frame->tmUpdate->isActive());
  ASSERT_TRUE(WaitUntil([&] { return !frame->tmUpdate->isActive(); }));
  EXPECT_EQ(frame->UpdateCount(), before + 1);
  ASSERT_EQ(frame->Invoices().size(), 1u);
  EXPECT_EQ(frame->Invoices()[0]->Number(), "D-1");
  // All clients are ticked again, so no client selection is stored.
  EXPECT_EQ(Q().Invoices().ReportFilterSettings(), "Status=7;Text=d-1;OlderOneYear=1") << "the default's statuses and age";
  // A new visit reads the stored filter; the header's click clears it.
  TInvoiceReportFrame again;
  again.Initialize();
  EXPECT_EQ(again.edFilterText->text(), "d-1");
  again.FilterLabelClick();
  again.tmUpdate->stop();
  again.UpdateReport();
  EXPECT_EQ(again.edFilterText->text(), "");
  // With the filter cleared, all three invoices show again.
  EXPECT_EQ(again.Invoices().size(), 3u);
  EXPECT_EQ(again.FilterLabel->text(), " Filters");
  EXPECT_EQ(Q().Invoices().ReportFilterSettings(), "");
}

TEST_F(InvoiceReportFrameTest, HTMLViewExportDialogAndClose) {
  QTemporaryDir dir;
  // A portable program in its folder: its data folder is made beside it.
  ASSERT_TRUE(QDir(dir.path()).mkdir("app"));
  // Setting the executable path and then clearing the folder cache makes the data folder be worked
  // out again from the new path; the last two lines restore both for later tests.
  SetExecutablePath(dir.filePath("app/quillon"));
  ResetFolderCache();
  frame->Initialize();
  QList<QUrl> opened;
  // Opening is captured here instead of being handed to the desktop.
  frame->OpenUrl = [&](const QUrl& url) { opened << url; };
  frame->btnHTMLClick();
  const QString file = IncludeTrailingPathDelimiter(GetDataFolder()) + "export.html";
  ASSERT_EQ(opened, QList<QUrl>({QUrl::fromLocalFile(file)}));
  EXPECT_TRUE(ReadText(file).contains("<h2>Draft invoices</h2>"));

  // The dialog's second entry is the tab-separated text; a name with an extension stays as it is.
  QStringList titles;
  // The dialog is answered without showing: it records the title and picks a ".tsv" name with
  // filter index 1.
  SetFileDialogFunction([&](const TFileDialogRequest& Request, QString& FileName, int& FilterIndex) {
    titles << Request.Title;
    FileName = dir.filePath("invoices.tsv");
    FilterIndex = 1;
    return true;
  });
  frame->btnExportClick();
  EXPECT_EQ(titles, QStringList{"Export..."});
  EXPECT_TRUE(ReadText(dir.filePath("invoices.tsv")).contains("D-1\tInvoice D-1\t"));

  frame->show();
  // A click inside the close button hides the frame.
  QTest::mouseClick(frame->btnCloseReport, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_FALSE(frame->isVisible());
  SetExecutablePath({});
  ResetFolderCache();
}
