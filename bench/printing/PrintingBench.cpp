// The PDF of the all-projects report, the report page's timeline (every activity of the benchmarks' model, one
// table, all statuses), through Folium at 10k and 100k activities, offscreen: the print preview's PDF export from
// the content tree to the written file (the tree's XML, Folium's parse and layout, the drawing callback, the PDF
// writer; a long document's pages drawn on several threads and joined). Times are wall-clock times, the user's
// wait (the drawing threads' work counts as it overlaps). The summary ends the output with "<name> <value>"
// lines: pages per second of the fastest of three runs at 100k ("pdf-pages/s") and at 10k, and their ratio, the
// growth from 10k to 100k ("pdf-pages/s-100k/10k"; 1.0 when a page costs the same at both sizes); the print
// preview of the same report likewise ("preview-pages/s-..."); for each, the longest pause of the GUI thread
// ("pdf-pause-ms-...", "preview-pause-ms-...", target < 200) beside its anchor, the longest pause of an idle window
// of a process of its own meanwhile ("idle-pause-ms-..."), and the memory it adds over the model's, in MB
// ("...-peak-MB-...").
//
// The report of every type by day over all projects printed as the user prints it: "Print" (the preview, every page
// laid out and kept) and then "PDF..." (the file written), each from the click to its end, with the longest time
// its progress stood still until its window goes ("print-<preview|pdf>-still-ms-<size>k": neither its line nor its
// bar changed; before the window shows, the time since the click counts as standing still; target < 1000; the
// file's commit after the window is gone is not counted), beside the longest pause of
// the idle window meanwhile ("print-idle-pause-ms-<size>k"), and its seconds and pages. Only these:
// --benchmark_filter=AllTypes. Arguments: the sizes to run (10000 and 100000 unless given).

#include "bench/support/BenchMain.h"
#include "bench/support/ChildRun.h"
#include "bench/support/IdleWindow.h"
#include "bench/support/PauseMeter.h"
#include "bench/support/BenchModel.h"
#include "bench/support/PageBench.h"
#include "base/FormatSettings.h"
#include "controls/Dialogs.h"
#include "grid/FloatGridFormat.h"
#include "reports/QuillonPrint.h"
#include "reports/QuillonReportRules.h"
#include "reports/QuillonReportFrame.h"
#include "treefile/TreeFiler.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QListWidget>
#include <QProgressDialog>
#include <QTimer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <map>
#include <memory>
#include <vector>

namespace {

QTemporaryDir* gDir = nullptr;
std::map<int64_t, double> gSeconds;  // the fastest wall-clock seconds of a PDF, by activity count
std::map<int64_t, double> gPreviewSeconds;  // the same for the print preview
std::map<int64_t, int> gPages;
// The longest pause and the memory added, by case ("pdf", "preview") and activity count.
std::map<std::string, std::map<int64_t, double>> gPauseMs;
std::map<std::string, std::map<int64_t, double>> gPeakMB;

TIdleWindow* gIdle = nullptr;

// Runs Work with the GUI thread's pauses (beside the idle window's meanwhile) and the process's peak memory over
// its size before measured.
template <class Work>
void Measured(const std::string& Case, int64_t Activities, Work&& work, const std::string& IdleCase = "idle") {
  malloc_trim(0);
  const long before = StatusKB("VmRSS");
  ResetPeakRSS();
  double pause = 0;
  double idlePause = 0;
  {
    TPauseMeter meter;
    gIdle->Start();
    work();
    pause = meter.LongestMs();
    idlePause = gIdle->Stop();
  }
  double& kept = gPauseMs[Case][Activities];
  kept = std::max(kept, pause);
  double& idle = gPauseMs[IdleCase][Activities];
  idle = std::max(idle, idlePause);
  double& peak = gPeakMB[Case][Activities];
  peak = std::max(peak, static_cast<double>(StatusKB("VmHWM") - before) / 1024.0);
}

void Check(QListWidget* List, const QString& Text, bool Checked) {
  for (int r = 0; r < List->count(); ++r)
    if (List->item(r)->text() == Text)
      List->item(r)->setCheckState(Checked ? Qt::Checked : Qt::Unchecked);
}

int gSize = 0;
bool gAllTypes = false;
std::unique_ptr<TReportFrame> gFrame;

// The report page of a size (the model made once per size) with its report built: the timeline alone without
// periods, or every type by day.
TReportFrame& ReportPage(int Activities, bool AllTypes) {
  std::unique_ptr<TReportFrame>& frame = gFrame;
  if (gSize == Activities && gAllTypes == AllTypes && frame)
    return *frame;
  if (gSize != Activities || !frame) {
    frame.reset();
    BuildModel(Activities);
    gSize = Activities;
    frame = std::make_unique<TReportFrame>();
    frame->resize(1271, 730);
    frame->Initialize(nullptr);
  }
  gAllTypes = AllTypes;
  // A preview shown would render the new report at once.
  if (frame->PrintPreview())
    frame->PrintPreview()->hide();
  Check(frame->clbReportTypes, QStringLiteral("Overviews"), AllTypes);
  Check(frame->clbReportTypes, QStringLiteral("Details"), AllTypes);
  Check(frame->clbReportTypes, QStringLiteral("Timeline"), true);
  Check(frame->clbStatus, QStringLiteral("[Select all]"), true);
  Check(frame->clbOptions, ShowBudgetsText, AllTypes);
  frame->cbPeriodType->setCurrentIndex(AllTypes ? 1 : 0);
  frame->tmUpdate->stop();
  frame->BuildReport();
  return *frame;
}

// The report page of the current size with its timeline shown in the print preview.
TReportFrame& TimelinePage(int Activities) {
  TReportFrame& frame = ReportPage(Activities, false);
  if (!frame.PrintPreview() || frame.PrintPreview()->isHidden())
    frame.JvTransparentButton1Click();
  frame.PrintPreview()->cbOpenPDF->setChecked(false);
  return frame;
}

void TimelinePageRelease() {
  gFrame.reset();
}

void BM_TimelinePdf(benchmark::State& state) {
  const int activities = static_cast<int>(state.range(0));
  TPrintPreviewFrame& preview = *TimelinePage(activities).PrintPreview();
  const QString file = gDir->filePath(QStringLiteral("timeline-%1.pdf").arg(activities));
  bool written = true;
  for (auto _ : state)
    Measured("pdf", activities, [&] { written &= preview.SavePDF(file); });
  if (!written)
    state.SkipWithError("the PDF was not written");
  gPages[activities] = preview.PageCount();
  state.counters["pages"] = preview.PageCount();
  state.counters["bytes"] = static_cast<double>(QFileInfo(file).size());
}
// One PDF per run, three runs per size; the summary takes the fastest (the machine is shared).


// The print preview of the same report: the template run through every page, the pages kept for drawing.
void BM_TimelinePreview(benchmark::State& state) {
  const int activities = static_cast<int>(state.range(0));
  TPrintPreviewFrame& preview = *TimelinePage(activities).PrintPreview();
  for (auto _ : state)
    Measured("preview", activities, [&] { preview.RenderTemplate(); });
  state.counters["pages"] = preview.PageCount();
}

// The longest time the progress window stood still, its line and its bar unchanged, from the meter's start until
// the window goes (or LongestMs): looked at every few milliseconds while the program's events run (as the window
// itself is only painted then). Before the window shows, the time since the start counts as standing still.
class TStillMeter {
public:
  TStillMeter() {
    fTimer.setInterval(5);
    QObject::connect(&fTimer, &QTimer::timeout, [this] { Look(); });
    fClock.start();
    fTimer.start();
  }
  double LongestMs() {
    Look();
    if (!fEnded)
      fLongest = std::max(fLongest, fClock.nsecsElapsed() - fChanged);
    fEnded = true;
    return static_cast<double>(fLongest) / 1e6;
  }

private:
  void Look() {
    if (fEnded)
      return;
    const auto* dialog = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
    const bool shown = dialog && dialog->isVisible();
    const qint64 now = fClock.nsecsElapsed();
    if (!shown) {
      // The work after its progress (the file's commit) is no longer shown as progress.
      if (fSeen) {
        fLongest = std::max(fLongest, now - fChanged);
        fEnded = true;
      }
      return;
    }
    fSeen = true;
    const QString state = dialog->labelText() + u'|' + QString::number(dialog->value());
    if (state == fState)
      return;
    fLongest = std::max(fLongest, now - fChanged);
    fChanged = now;
    fState = state;
  }

  QTimer fTimer;
  QElapsedTimer fClock;
  qint64 fChanged = 0;
  qint64 fLongest = 0;
  QString fState;
  bool fSeen = false;
  bool fEnded = false;
};

// By size and kind (0 the preview, 1 the PDF): the longest still time, the fastest seconds and the pages.
struct TPrintRun {
  double StillMs = 0;
  double Seconds = 0;
  int Pages = 0;
};
std::map<int64_t, std::map<int, TPrintRun>> gPrints;
const char* const PrintKinds[] = {"preview", "pdf"};

// "Print" and then "PDF..." of the report of every type by day, each from the click to its end.
void BM_AllTypesPrint(benchmark::State& state) {
  const int activities = static_cast<int>(state.range(0));
  const int kind = static_cast<int>(state.range(1));
  TReportFrame& frame = ReportPage(activities, true);
  if (kind == 1 && !frame.PrintPreview()) {
    state.SkipWithError("no preview to write a PDF from");
    return;
  }
  const QString file = gDir->filePath(QStringLiteral("report-%1.pdf").arg(activities));
  TPrintRun& kept = gPrints[activities][kind];
  for (auto _ : state) {
    if (kind == 0 && frame.PrintPreview() && !frame.PrintPreview()->isHidden())
      frame.JvTransparentButton1Click();
    QCoreApplication::processEvents();
    QElapsedTimer clock;
    clock.start();
    double still = 0;
    Measured(std::string("print-") + PrintKinds[kind], activities, [&] {
      TStillMeter meter;
      if (kind == 0) {
        frame.JvTransparentButton1Click();
      } else {
        TPrintPreviewFrame& preview = *frame.PrintPreview();
        preview.cbOpenPDF->setChecked(false);
        QFile::remove(file);
        SetFileDialogFunction([&](const TFileDialogRequest&, QString& FileName, int&) {
          FileName = file;
          return true;
        });
        preview.btnPDFClick();
        SetFileDialogFunction({});
      }
      still = meter.LongestMs();
    }, "print-idle");
    const double seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    if (kind == 1 && !QFileInfo::exists(file))
      state.SkipWithError("the PDF was not written");
    kept.StillMs = std::max(kept.StillMs, still);
    if (kept.Seconds == 0 || seconds < kept.Seconds)
      kept.Seconds = seconds;
    kept.Pages = frame.PrintPreview()->PageCount();
    state.counters["still_ms"] = still;
  }
  state.counters["pages"] = kept.Pages;
}

std::vector<int> gSizes = {10000, 100000};

void Register() {
  for (const int n : gSizes) {
    // One run per case at 1M, three below (the summary takes the fastest; the machine is shared).
    const int runs = n >= 1000000 ? 1 : 3;
    benchmark::RegisterBenchmark("TimelinePdf", BM_TimelinePdf)->Arg(n)->Iterations(1)->Repetitions(runs)
        ->UseRealTime()->Unit(benchmark::kSecond);
    benchmark::RegisterBenchmark("TimelinePreview", BM_TimelinePreview)->Arg(n)->Iterations(1)->Repetitions(runs)
        ->UseRealTime()->Unit(benchmark::kSecond);
    // The preview first: the PDF is written from it.
    for (const int kind : {0, 1})
      benchmark::RegisterBenchmark((std::string("AllTypes/") + PrintKinds[kind]).c_str(), BM_AllTypesPrint)
          ->Args({n, kind})->Iterations(1)->Repetitions(runs)->UseRealTime()->Unit(benchmark::kSecond);
  }
}
// Keeps the fastest wall-clock time of each size for the summary.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run>& reports) override {
    for (const Run& run : reports) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred)
        continue;
      if (run.run_name.function_name.find("AllTypes") != std::string::npos)
        continue;
      const int64_t activities = std::stoll(run.run_name.args);
      const double seconds = run.GetAdjustedRealTime();
      std::map<int64_t, double>& fastest =
          run.run_name.function_name.find("Preview") != std::string::npos ? gPreviewSeconds : gSeconds;
      if (!fastest.count(activities) || seconds < fastest[activities])
        fastest[activities] = seconds;
    }
    ConsoleReporter::ReportRuns(reports);
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ServeIdleWindow(argc, argv);
  InitializePageBench();
  SetTemplatesFolder(QFileInfo(QStringLiteral(QUILLON_FOLIUM)).absolutePath());
  QTemporaryDir dir;
  gDir = &dir;
  TIdleWindow idle;
  gIdle = &idle;
  std::vector<int> sizes;
  for (int i = 1; i < argc; ++i)
    if (const int n = std::atoi(argv[i]); n > 0)
      sizes.push_back(n);
  if (!sizes.empty())
    gSizes = sizes;
  Register();
  SummaryReporter reporter;
  RunBenchmarks(argc, argv, &reporter);
  TimelinePageRelease();

  std::map<int64_t, double> pagesPerSecond;
  for (const auto& [activities, seconds] : gSeconds)
    if (seconds > 0 && gPages.count(activities))
      pagesPerSecond[activities] = gPages[activities] / seconds;
  std::printf("\nSummary\n");
  for (const auto& [activities, pages] : gPages)
    std::printf("pdf-pages-%lldk %d\n", static_cast<long long>(activities / 1000), pages);
  for (const auto& [activities, seconds] : gSeconds)
    std::printf("pdf-seconds-%lldk %.3f\n", static_cast<long long>(activities / 1000), seconds);
  if (pagesPerSecond.count(10000))
    std::printf("pdf-pages/s-10k %.1f\n", pagesPerSecond[10000]);
  if (pagesPerSecond.count(100000))
    std::printf("pdf-pages/s %.1f\n", pagesPerSecond[100000]);
  if (pagesPerSecond.count(10000) && pagesPerSecond.count(100000))
    std::printf("pdf-pages/s-100k/10k %.2f\n", pagesPerSecond[100000] / pagesPerSecond[10000]);
  for (const auto& [activities, seconds] : gPreviewSeconds)
    if (seconds > 0 && gPages.count(activities))
      std::printf("preview-pages/s-%lldk %.1f\n", static_cast<long long>(activities / 1000), gPages[activities] / seconds);
  for (const auto& [name, sizes] : gPauseMs)
    for (const auto& [activities, ms] : sizes)
      std::printf("%s-pause-ms-%lldk %.0f\n", name.c_str(), static_cast<long long>(activities / 1000), ms);
  for (const auto& [name, sizes] : gPeakMB)
    for (const auto& [activities, mb] : sizes)
      std::printf("%s-peak-MB-%lldk %.0f\n", name.c_str(), static_cast<long long>(activities / 1000), mb);
  for (const auto& [activities, kinds] : gPrints) {
    const long long k = static_cast<long long>(activities / 1000);
    for (const auto& [kind, run] : kinds) {
      std::printf("print-%s-seconds-%lldk %.3f\n", PrintKinds[kind], k, run.Seconds);
      std::printf("print-%s-pages-%lldk %d\n", PrintKinds[kind], k, run.Pages);
      std::printf("print-%s-still-ms-%lldk %.0f\n", PrintKinds[kind], k, run.StillMs);
    }
  }
  FinalizeQuillonUnit();
  return 0;
}
