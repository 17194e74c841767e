// The invoice windows over a small sample, with the clock at 2026-03-10 09:00 (not a test by itself):
//   invoice_tool shot DIR    pictures of "Create invoice", "Add Invoice..." (a budget selection), the invoice report
//                            and the price change dialog: DIR/invoice-*.png (on the screen under Xvfb, or offscreen)
//   invoice_tool write DIR   the invoice report as DIR/report.html (for Chromium), DIR/report.csv, DIR/report.txt
//                            and, in German separators, DIR/report-de.csv (for LibreOffice Calc)
//   invoice_tool check DIR   DIR/report.dom (Chromium's DOM of the page) shows the sections in their order, the
//                            cents of the model and the description's markup as text
//   invoice_tool check-sums F  F (a flat OpenDocument sheet Calc made of a CSV export) holds every amount as a
//                            number, and each section's amounts add up to its total

#include "SheetSums.h"
#include "base/FormatSettings.h"
#include "base/TypedNumber.h"
#include "controls/Dialogs.h"
#include "controls/MirelFrmUtilsWidgets.h"
#include "grid/FloatGridFormat.h"
#include "model/QuillonClients.h"
#include "model/QuillonInvoices.h"
#include "reports/QuillonCreateInvoice.h"
#include "reports/QuillonInvoiceReport.h"
#include "reports/QuillonPriceChange.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QRadioButton>
#include <QTest>
#include <cstdio>

namespace {

TDateTime At(int Month, int Day, int Hour) {
  return EncodeDateTime(2026, Month, Day, Hour, 0, 0, 0);
}

// TDateTime counts in days, so the end is the start plus hours / 24: 2.5 hours adds 0.104 days.
TQuillonActivity* AddActivity(TQuillonProject* Project, TDateTime Start, double Hours, const QString& Task,
                              double Price, const QString& Description) {
  TQuillonActivity* a = Project->Activities().Add(true);
  a->SetStartTime(Start);
  a->SetEndTime(Start + Hours / 24);
  a->SetTaskName(Task);
  a->SetPrice(Price);
  a->SetDescription(Description);
  return a;
}

// Each invoice gets one amount line for the task Work, and its final date is 12 days after its
// date.
TQuillonInvoice* AddInvoice(const QString& Number, TQuillonInvoiceStatus Status, TDateTime Date, double Amount,
                            double Price, double VAT, const QString& Client, const QString& Description) {
  TQuillonInvoice* invoice = GetQuillon()->Invoices().AddNew(Number);
  invoice->SetStatus(Status);
  invoice->SetDate(Date);
  invoice->SetFinalDate(Date + 12);
  invoice->SetClientNumber(Client);
  // Called after the client number is set, so the invoice's stored client follows the new number.
  invoice->UpdatePersistentClient();
  invoice->SetDescription(Description);
  TQuillonInvoiceItem* line = invoice->Items().Add();
  line->SetItemType(TQuillonInvoiceItemType::iiuAmount);
  line->SetTask(QStringLiteral("Work"));
  line->SetAmount(Amount);
  line->SetPrice(Price);
  line->SetVAT(VAT);
  return invoice;
}

// Tasks Work (59, 21 % VAT), Travel (fixed 39) and Budget; clients Acme and Bolt; the project Website (Acme) with
// work, a trip and a budget; and invoices in every status with half cents.
TQuillonProject* BuildSample() {
  TQuillon& q = *GetQuillon();
  // The euro sign is the currency that Check expects in the page's amounts.
  q.SetCurrency(QStringLiteral("\u20ac"));
  q.Invoices().SetReportFilterSettings(QString());  // every section
  TQuillonTask* work = q.Tasks().Add(QStringLiteral("Work"));
  work->SetPrice(59);
  work->SetVAT(0.21);
  TQuillonTask* travel = q.Tasks().Add(QStringLiteral("Travel"));
  travel->SetPrice(39);
  travel->SetTaskType(TQuillonTaskType::ttFixPrice);
  q.Tasks().Add(QStringLiteral("Budget"))->SetTaskType(TQuillonTaskType::ttBudget);
  TQuillonClient* acme = q.Clients().AddNew();
  acme->SetName(QStringLiteral("Acme Corp"));
  acme->SetContact(QStringLiteral("Jane Roe"));
  TQuillonClient* bolt = q.Clients().AddNew();
  bolt->SetName(QStringLiteral("Bolt Ltd"));
  TQuillonProject* website = q.Projects().Add();
  website->SetName(QStringLiteral("Website"));
  website->SetClientNumber(acme->Number());
  AddActivity(website, At(2, 2, 9), 4, QStringLiteral("Work"), 59, QStringLiteral("Design"));
  AddActivity(website, At(2, 3, 10), 2.5, QStringLiteral("Work"), 59, QStringLiteral("Build pages"));
  AddActivity(website, At(2, 4, 8), 1, QStringLiteral("Travel"), 39, QStringLiteral("Visit client"));
  AddActivity(website, At(2, 5, 8), 10, QStringLiteral("Budget"), 450, QStringLiteral("Budget Q1"));
  TQuillonProject* shop = q.Projects().Add();
  shop->SetName(QStringLiteral("Shop"));
  AddActivity(shop, At(2, 6, 9), 3, QStringLiteral("Work"), 59, QStringLiteral("Catalogue"));

  using S = TQuillonInvoiceStatus;
  const TDateTime now = Now();
  // 20 days old with a 14-day due period gives "6 days overdue"; its net of 2.675 shows as 2.68.
  AddInvoice(QStringLiteral("2026-00001"), S::isSubmitted, now - 20, 1, 2.675, 0, acme->Number(),
             QStringLiteral("Design <b>\"home\"</b> & menu"))
      ->SetDuePeriod(14);
  AddInvoice(QStringLiteral("2026-00002"), S::isApproved, now - 3, 1, 0.125, 0.21, bolt->Number(),
             QStringLiteral("Hosting"));
  // 3 × 33.335 = 100.005, shown as 100.01, and 21 % of it gives 21.00 VAT.
  AddInvoice(QStringLiteral("2026-00003"), S::isDraft, now - 1, 3, 33.335, 0.21, acme->Number(),
             QStringLiteral("Support March"));
  // Dated two days ahead, so its age shows as "-2 days ago".
  AddInvoice(QStringLiteral("2026-00004"), S::isDraft, now + 2, 2, 59, 0.21, QString(), QStringLiteral("Advance"));
  // Its final date is 60 − 12 = 48 days before the fixed clock of 10 March, which gives "payed on
  // 21-01-2026".
  AddInvoice(QStringLiteral("2025-00031"), S::isPaid, now - 60, 10, 59, 0.21, acme->Number(),
             QStringLiteral("Website January"));
  // 1200 plus 21 % VAT gives the 1452.00 that Check looks for.
  AddInvoice(QStringLiteral("2025-00029"), S::isRejected, now - 80, 1, 1200, 0.21, bolt->Number(),
             QStringLiteral("Audit"));
  return website;
}

// Waits 300 ms so the window is painted before it is grabbed.
void Save(QWidget& Window, const QString& File) {
  QTest::qWait(300);
  Window.grab().save(File);
}

int Shots(const QString& Dir, TQuillonProject* Website) {
  TInvoiceReportFrame report;
  report.resize(1300, 720);
  report.show();
  // Returns 1 when the window is never exposed, so no blank picture is saved.
  if (!QTest::qWaitForWindowExposed(&report))
    return 1;
  report.Initialize();
  report.btnFilterToggleClick();
  Save(report, Dir + QStringLiteral("/invoice-report.png"));

  TQuillonActivityList selection;
  for (qsizetype i = 0; i < Website->Activities().Count(); ++i)
    selection.Add(Website->Activities().GetActivity(i));
  TCreateInvoiceOptionsDialog options;
  options.Prepare(selection, true);
  options.show();
  Save(options, Dir + QStringLiteral("/invoice-create.png"));

  TProjectInvoicesDialog add;
  for (qsizetype i = 0; i < selection.Count(); ++i)
    add.AddActivity(selection.GetActivity(i));
  add.Prepare();
  add.rbInvoiceBudget->setChecked(true);
  // Called directly after the button is set, so the dialog shows the budget kind in the picture.
  add.InvoiceKindChanged(add.rbInvoiceBudget);
  add.show();
  Save(add, Dir + QStringLiteral("/invoice-add.png"));

  TQueryPriceChangeDialog price;
  price.SetTaskName(QStringLiteral("Work"));
  price.Prepare();
  price.show();
  Save(price, Dir + QStringLiteral("/invoice-price.png"));
  return 0;
}

// The three exports use the invariant number settings set up in main.
int Write(const QString& Dir) {
  TInvoiceReportFrame report;
  report.Initialize();
  QDir().mkpath(Dir);
  report.SaveExport(Dir + QStringLiteral("/report.html"), 3);
  report.SaveExport(Dir + QStringLiteral("/report.csv"), 1);
  report.SaveExport(Dir + QStringLiteral("/report.txt"), 2);
  // The German separators take effect only when the report is computed again, so UpdateReport runs
  // before the second CSV.
  TakeLocaleNumbers(FormatSettings(), QLocale(QStringLiteral("de_DE")));
  report.UpdateReport();
  report.SaveExport(Dir + QStringLiteral("/report-de.csv"), 1);
  return 0;
}

// Returns 1 when the DOM file is missing, when a text is missing, and when the description is
// shown as markup.
int Check(const QString& Dir) {
  QFile file(Dir + QStringLiteral("/report.dom"));
  if (!file.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "no DOM in %s\n", qPrintable(Dir));
    return 1;
  }
  const QString dom = QString::fromUtf8(file.readAll());
  // In the order the page shows them.
  const QStringList ordered{
      QStringLiteral("Open invoices"),  QStringLiteral("2026-00001"), QStringLiteral("\u20ac 2.68"),
      QStringLiteral("6 days overdue"), QStringLiteral("2026-00002"), QStringLiteral("\u20ac 0.13"),
      QStringLiteral("\u20ac 2.84"),    QStringLiteral("Draft invoices"), QStringLiteral("2026-00003"),
      QStringLiteral("\u20ac 100.01"),  QStringLiteral("\u20ac 21.00"), QStringLiteral("2026-00004"),
      QStringLiteral("-2 days ago"),    QStringLiteral("Paid invoices"), QStringLiteral("payed on 21-01-2026"),
      QStringLiteral("Rejected invoices"), QStringLiteral("\u20ac 1452.00")};
  qsizetype at = 0;
  for (const QString& text : ordered) {
    // Each search starts after the end of the previous match, so the texts must appear in this
    // order; the first one not found ends the check.
    const qsizetype found = dom.indexOf(text, at);
    if (found < 0) {
      std::fprintf(stderr, "\"%s\" is missing from the page or out of order\n", qPrintable(text));
      return 1;
    }
    at = found + text.size();
  }
  // In the DOM's text the angle brackets and ampersand are escaped while the quotes stay as they
  // are.
  if (!dom.contains(QStringLiteral("Design &lt;b&gt;\"home\"&lt;/b&gt; &amp; menu"))) {
    std::fprintf(stderr, "the description's markup is not shown as text\n");
    return 1;
  }
  std::printf("the page shows the sections in order with the model's cents\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // Both a mode and a folder are needed; otherwise the program prints its usage and returns 2.
  if (argc < 3) {
    std::fprintf(stderr, "usage: invoice_tool shot|write|check DIR\n");
    return 2;
  }
  const QString mode = QString::fromLocal8Bit(argv[1]);
  const QString dir = QString::fromLocal8Bit(argv[2]);
  // The check modes only read files, so they return before the model and the clock are set up.
  if (mode == QLatin1String("check"))
    return Check(dir);
  if (mode == QLatin1String("check-sums"))
    return CheckSheetSums(dir, QStringLiteral("\u20ac"));
  InitDpiScaling();
  InitGridFormatSettings();
  // Invariant number settings make the exports use a decimal point whatever the system locale is.
  FormatSettings() = TFormatSettings::Invariant();
  // The clock is fixed, so the sample's ages and dates come out the same on every run.
  SetNowFunction([] { return EncodeDateTime(2026, 3, 10, 9, 0, 0, 0); });
  InitializeQuillonUnit();
  TQuillonProject* website = BuildSample();
  // Every message dialog is answered OK, so none can wait for input.
  SetMessageDlgFunction([](const QString&, TMsgDlgType, TMsgDlgButtons) { return TModalResult::mrOk; });
  // A mode that is not recognised leaves this at 2.
  int result = 2;
  if (mode == QLatin1String("shot"))
    result = Shots(dir, website);
  else if (mode == QLatin1String("write"))
    result = Write(dir);
  FinalizeQuillonUnit();
  return result;
}
