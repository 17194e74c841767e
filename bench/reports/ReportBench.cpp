// The report page over the benchmarks' model (100 projects) with 10k and 100k activities, offscreen: the page's
// month report as it opens (overview and details of the open activities of every project); the rebuild with all
// three report types of every activity for each period kind, and with every filter set at once; then the five
// exports of the month report. In the same run, the same model's data file (XML) is loaded, the way the program
// reads it at start, as the measure the month report is held to.
//
// Every case is timed as the best of a few runs, in processor seconds of the GUI thread (the data file's load
// included). The summary ends the output, one "<name> <measured>" line each: seconds per case and size, the ratio
// 100k / 10k per case (target <= 12), and the 100k month reports (as the page opens; all three types) against the
// 100k data-file load (target <= 1 for the first).

#include "bench/support/BenchModel.h"
#include "bench/support/PageBench.h"
#include "base/FormatSettings.h"
#include "controls/Dialogs.h"
#include "grid/FloatGridFormat.h"
#include "reports/QuillonReportFrame.h"
#include "treefile/TreeFiler.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QListWidget>
#include <QTemporaryDir>

#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

// The processor time of this thread, in seconds: the machine the benchmark runs on is shared, and other work
// stretches the wall-clock time of a case but not this.
double ThreadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double BestOf(int runs, const std::function<void()>& run) {
  double best = 1e100;
  for (int i = 0; i < runs; ++i) {
    const double start = ThreadSeconds();
    run();
    best = std::min(best, ThreadSeconds() - start);
  }
  return best;
}

// A rebuild with the posted events it leaves, which the program's event loop handles right after it.
void Rebuild(TReportFrame& Frame) {
  Frame.BuildReport();
  QCoreApplication::sendPostedEvents();
}

void Check(QListWidget* List, const QString& Text, bool Checked) {
  for (int r = 0; r < List->count(); ++r)
    if (List->item(r)->text() == Text)
      List->item(r)->setCheckState(Checked ? Qt::Checked : Qt::Unchecked);
}

const char* const PeriodNames[] = {"none", "day", "week", "month", "quarter", "year"};
const char* const ExportNames[] = {"csv", "tab", "html", "xml", "detail"};

// Seconds per case and size.
std::map<std::string, std::map<int, double>> Results;

void Record(const std::string& name, int activities, double seconds) {
  Results[name][activities] = seconds;
  std::printf("%-22s %7d activities  %8.3f s\n", name.c_str(), activities, seconds);
  std::fflush(stdout);
}

// Loads the data file into a new root object, as the program does at start.
void LoadDataFile(const QString& file) {
  FinalizeQuillonUnit();
  TTreeFilerNode tree;
  if (!tree.LoadFromXML(file, false))
    std::fprintf(stderr, "cannot load %s\n", qPrintable(file));
  GetQuillon()->ReadFromFiler(tree);
}

void RunSize(int activities, const QString& dir) {
  BuildModel(activities);
  const QString file = dir + QStringLiteral("/QuillonData-%1.xml").arg(activities);
  {
    TTreeFilerNode tree;
    GetQuillon()->WriteToFiler(tree);
    tree.SaveToXML(file, false);
  }
  const int runs = 3;
  Record("datafile_xml_load", activities, BestOf(runs, [&] { LoadDataFile(file); }));

  TReportFrame frame;
  frame.resize(1271, 730);
  // The month report of every project as the page opens: overview and details of the open activities.
  frame.Initialize(nullptr);
  frame.cbPeriodType->setCurrentIndex(3);
  frame.tmUpdate->stop();
  Record("report_month_page", activities, BestOf(runs, [&] { Rebuild(frame); }));

  // All three report types of every activity, for each period kind.
  Check(frame.clbReportTypes, QStringLiteral("Timeline"), true);
  Check(frame.clbStatus, QStringLiteral("[Select all]"), true);
  Check(frame.clbOptions, ShowBudgetsText, true);
  for (int period = 0; period <= 5; ++period) {
    frame.cbPeriodType->setCurrentIndex(period);
    frame.tmUpdate->stop();
    Record(std::string("report_") + PeriodNames[period], activities, BestOf(runs, [&] { Rebuild(frame); }));
  }

  // Every filter at once: open statuses, two tasks, a date range, only invoiceable activities, decimal times.
  Check(frame.clbStatus, QStringLiteral("Closed"), false);
  Check(frame.clbTasks, QStringLiteral("Meeting"), false);
  Check(frame.clbTasks, QStringLiteral("Travel"), false);
  frame.cbFromDate->setChecked(true);
  frame.dtFrom->setDate(QDate(2020, 6, 1));
  frame.cbToDate->setChecked(true);
  frame.dtToDate->setDate(QDate(2022, 6, 1));
  Check(frame.clbOptions, ShowInvoiceableText, true);
  Check(frame.clbOptions, QStringLiteral("Show decimal times"), true);
  frame.cbPeriodType->setCurrentIndex(3);
  frame.tmUpdate->stop();
  Record("report_all_filters", activities, BestOf(runs, [&] { Rebuild(frame); }));

  // The five exports of the month report of every project, all three types.
  frame.Initialize(nullptr);
  Check(frame.clbReportTypes, QStringLiteral("Timeline"), true);
  Check(frame.clbStatus, QStringLiteral("[Select all]"), true);
  Check(frame.clbOptions, ShowBudgetsText, true);
  frame.cbPeriodType->setCurrentIndex(3);
  frame.tmUpdate->stop();
  Rebuild(frame);
  for (int index = 0; index < 5; ++index) {
    const QString name = dir + QStringLiteral("/export-%1.%2").arg(index).arg(QString::fromLatin1(ExportNames[index]));
    SetFileDialogFunction([&](const TFileDialogRequest&, QString& FileName, int& FilterIndex) {
      FileName = name;
      FilterIndex = index;
      return true;
    });
    Record(std::string("export_") + ExportNames[index], activities, BestOf(runs, [&] { frame.btnExportClick(); }));
  }
  SetFileDialogFunction({});
  frame.Finalize();
}

void PrintSummary() {
  std::printf("\nSummary\n");
  for (const auto& [name, sizes] : Results)
    for (const auto& [n, seconds] : sizes)
      std::printf("%s_%dk %.3f\n", name.c_str(), n / 1000, seconds);
  for (const auto& [name, sizes] : Results)
    if (sizes.count(10000) && sizes.count(100000))
      std::printf("%s_ratio_100k_10k %.2f\n", name.c_str(), sizes.at(100000) / sizes.at(10000));
  const double load = Results["datafile_xml_load"][100000];
  if (load > 0)
    for (const char* month : {"report_month_page", "report_month"})
      std::printf("%s_100k_vs_datafile_xml_load %.2f\n", month, Results[month][100000] / load);
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  InitializePageBench();
  // The sizes to run (10000 and 100000 unless given as arguments).
  std::vector<int> sizes;
  for (int i = 1; i < argc; ++i)
    sizes.push_back(std::atoi(argv[i]));
  if (sizes.empty())
    sizes = {10000, 100000};
  QTemporaryDir dir;
  for (const int activities : sizes)
    RunSize(activities, dir.path());
  PrintSummary();
  FinalizeQuillonUnit();
  return 0;
}
