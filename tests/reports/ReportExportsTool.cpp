// The helper of the checks with outside readers (CTest label "outside"):
//   quillon_report_exports write DIR       writes the five exports of the report fixture into DIR, and its CSV
//                                           export in German separators as DIR/report-de.csv
//   quillon_report_exports check-sums F    F (a flat OpenDocument sheet Calc made of a CSV export) holds every
//                                           amount as a number, and each table's amounts add up to its total
//   quillon_report_exports compare-csv A B  compares the records of two CSV files (comma-separated, quoted
//                                           fields), leaving out records whose fields are all empty; exit 1 and
//                                           the first difference when they differ
// The HTML export takes "default.css" beside this program, as the program's own does.

#include "ReportExports.h"
#include "ReportFixture.h"
#include "SheetSums.h"
#include "base/TypedNumber.h"
#include "base/FormatSettings.h"
#include "grid/FloatGridFormat.h"
#include "grid/GridText.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <cstdio>

namespace {

QList<QStringList> Records(const QString& FileName) {
  QFile file(FileName);
  if (!file.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "cannot read %s\n", qPrintable(FileName));
    return {};
  }
  QByteArray bytes = file.readAll();
  if (bytes.startsWith("\xEF\xBB\xBF"))
    bytes.remove(0, 3);
  QList<QStringList> records;
  for (const QStringList& record : SplitGridText(QString::fromUtf8(bytes), u',')) {
    const bool empty = std::all_of(record.begin(), record.end(), [](const QString& f) { return f.isEmpty(); });
    if (!empty)
      records << record;
  }
  return records;
}

int CompareCSV(const QString& A, const QString& B) {
  const QList<QStringList> a = Records(A), b = Records(B);
  if (a.isEmpty()) {
    std::fprintf(stderr, "%s holds no records\n", qPrintable(A));
    return 1;
  }
  for (qsizetype i = 0; i < std::max(a.size(), b.size()); ++i) {
    const QStringList left = i < a.size() ? a[i] : QStringList();
    const QStringList right = i < b.size() ? b[i] : QStringList();
    if (left != right) {
      std::fprintf(stderr, "record %lld differs:\n  %s\n  %s\n", static_cast<long long>(i),
                   qPrintable(left.join(QStringLiteral(" | "))), qPrintable(right.join(QStringLiteral(" | "))));
      return 1;
    }
  }
  std::printf("%lld records equal\n", static_cast<long long>(a.size()));
  return 0;
}

int WriteExports(const QString& Dir) {
  FormatSettings() = TFormatSettings::Invariant();
  InitGridFormatSettings();
  SetNowFunction([] { return ReportFixtureNow(); });
  InitializeQuillonUnit();
  BuildReportFixture();
  GetQuillon()->SetCurrency(QStringLiteral("\u20ac"));
  QDir().mkpath(Dir);
  int failures = 0;
  SetMessageDlgFunction([&failures](const QString& Msg, TMsgDlgType, TMsgDlgButtons) {
    std::fprintf(stderr, "%s\n", qPrintable(Msg));
    ++failures;
    return TModalResult::mrOk;
  });
  {
    TReportFrame frame;
    frame.resize(1271, 700);
    ShowFixtureReport(frame);
    WriteReportExports(frame, Dir);
    // The CSV export as a German user writes it: ";" between the fields, "," in the numbers.
    TakeLocaleNumbers(FormatSettings(), QLocale(QStringLiteral("de_DE")));
    ShowFixtureReport(frame);
    SetFileDialogFunction([&](const TFileDialogRequest&, QString& FileName, int& FilterIndex) {
      FileName = Dir + QStringLiteral("/report-de.csv");
      FilterIndex = 0;
      return true;
    });
    frame.btnExportClick();
    SetFileDialogFunction({});
  }
  FinalizeQuillonUnit();
  for (const QString& name : ReportExportNames)
    if (!QFile::exists(Dir + u'/' + name)) {
      std::fprintf(stderr, "%s was not written\n", qPrintable(name));
      ++failures;
    }
  return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() == 3 && args[1] == QLatin1String("write"))
    return WriteExports(args[2]);
  if (args.size() == 4 && args[1] == QLatin1String("compare-csv"))
    return CompareCSV(args[2], args[3]);
  if (args.size() == 3 && args[1] == QLatin1String("check-sums"))
    return CheckSheetSums(args[2], QStringLiteral("\u20ac"));
  std::fprintf(stderr, "usage: quillon_report_exports write DIR | compare-csv A B | check-sums SHEET\n");
  return 2;
}
