// The report page over 100 projects sharing 10k, 100k and 1M activities spread over ten years (each project works
// on many days, as people's data files of some years hold), shown and painted on a real display (Xvfb, started by
// the benchmark when there is no DISPLAY): each report type alone over all projects and activities at every period,
// from the rebuild's start until the report is painted, with the longest pause of the GUI thread meanwhile (a timer
// that ticks every millisecond records the longest gap between its ticks; the anchor is the longest pause of an idle
// window of a process of its own on the same display at the same time) and the memory the report adds (the
// process's peak resident size over its size before); the page's month report as it opens and with every filter
// set; the five exports of the month report (10k and 100k); and the close of the program (the save of the data
// file, the page freed, the model freed; each in a fresh process) after the largest report against the same close
// without a report. In the same run the data file's XML load is the anchor the reports are held to. The timeline
// again as a user meets it at each period: chosen over the report of another period, chosen again while it is
// rebuilt, and scrolled to its end, with the longest pause of all of it (timeline-pause-ms-<size>k, together with
// the timeline built alone; target < 200 at 1M).
//
// The report of every type by day over all projects printed as the user prints it: "Print" (the preview through
// Folium, every page laid out and kept) and then "PDF..." (the file written), each timed from the click to its
// end, with the time until the progress window shows, the longest pause of the GUI thread and the memory it adds
// over the data file's size, beside the longest pause of the idle window meanwhile.
//
// Times are wall-clock seconds (painting happens in the display server too), the fastest of the runs. The summary
// ends the output, one "<name> <measured>" line each: at every size report-pause-ms-<size>k (the longest pause of
// every report; target < 200) beside idle-pause-ms-<size>k (the idle window's); at 100k, report-<period>/load (the
// slowest report type at that period over the load; target <= 2), report-pause-ms (target <= 200),
// report-peak/file (memory added by the largest report over the data file's size; target <= 2),
// close-after-report/close (target <= 1.2); each name
// again with "-1m/100k", its figure at 1M over its figure at 100k (target <= 12); and the growth of the measures
// behind them ("-seconds-", "-bytes-" lines: report seconds, memory added, the close's and the load's seconds);
// for the print and the PDF at every size, print-<kind>-seconds, -pages, -progress-ms (target <= 1000),
// -pause-ms (target < 200 at 100k and 1M) beside -idle-pause-ms (the idle window's), and -peak/file
// (target <= 2).

#include "bench/support/ChildRun.h"
#include "bench/support/IdleWindow.h"
#include "bench/support/PageBench.h"
#include "bench/support/PauseMeter.h"
#include "bench/support/Xvfb.h"
#include "controls/Dialogs.h"
#include "reports/QuillonPrint.h"
#include "reports/QuillonPrintTemplates.h"
#include "reports/QuillonReportFrame.h"
#include "reports/ReportView.h"
#include "treefile/TreeFiler.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QListWidget>
#include <QProgressDialog>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <csignal>
#include <cstdio>
#include <malloc.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kProjects = 100;
const char* const PeriodNames[] = {"none", "day", "week", "month", "quarter", "year"};
const char* const TypeNames[] = {"Overviews", "Details", "Timeline"};
const char* const ExportNames[] = {"csv", "tab", "html", "xml", "detail"};

// 100 projects sharing Activities activities over the ten years from 2016 on: consecutive activities go to
// consecutive projects on the same day, each with the values a timed activity carries.
void BuildTenYearModel(int Activities) {
  FinalizeQuillonUnit();
  TQuillon& q = *GetQuillon();
  const char* taskNames[] = {"Design", "Development", "Meeting", "Travel"};
  for (const char* name : taskNames)
    q.Tasks().Add(QString::fromLatin1(name))->SetPrice(85.5);
  q.Tasks().GetTask(3)->SetTaskType(TQuillonTaskType::ttFixPrice);
  std::vector<TQuillonProject*> projects;
  for (int p = 0; p < kProjects; ++p) {
    TQuillonProject* project = q.Projects().Add();
    project->SetName(QStringLiteral("Project %1 \u00E9").arg(p));
    project->SetCategory(QStringLiteral("Client %1").arg(p % 7));
    projects.push_back(project);
  }
  const TDateTime first = EncodeDate(2016, 1, 1);
  for (int i = 0; i < Activities; ++i) {
    const int k = i / kProjects;
    TQuillonActivity* a = projects[static_cast<size_t>(i % kProjects)]->Activities().Add(true);
    const TDateTime day = first + static_cast<double>(static_cast<int64_t>(i) * 3652 / Activities);
    a->SetStartTime(day + (8 + i % 9) / 24.0);
    a->SetEndTime(a->StartTime() + (1 + k % 4) / 48.0);
    a->SetTaskName(QString::fromLatin1(taskNames[k % 4]));
    QString description = QStringLiteral("Worked on item %1 of the planning").arg(k);
    if (k % 7 == 0)
      description += QStringLiteral(" <draft> & review");
    a->SetDescription(description);
    a->SetPrice(85.5);
    if (k % 4 == 0)
      a->SetInvoiceNumber(QStringLiteral("INV-%1").arg(k));
    if (k % 5 == 0)
      a->SetStatus(QStringLiteral("Closed"));
  }
}

// Loads the data file into a new root object, as the program does at start.
void LoadDataFile(const QString& File) {
  FinalizeQuillonUnit();
  TTreeFilerNode tree;
  if (!tree.LoadFromXML(File, false))
    std::fprintf(stderr, "cannot load %s\n", qPrintable(File));
  GetQuillon()->ReadFromFiler(tree);
}

void SaveDataFile(const QString& File) {
  TTreeFilerNode tree;
  GetQuillon()->WriteToFiler(tree);
  tree.SaveToXML(File, false);
}

void Check(QListWidget* List, const QString& Text, bool Checked) {
  for (int r = 0; r < List->count(); ++r)
    if (List->item(r)->text() == Text)
      List->item(r)->setCheckState(Checked ? Qt::Checked : Qt::Unchecked);
}

// The report page of the current size, shown on the display, with every project, status and budget.
struct TPage {
  int Activities = 0;
  QString File;
  int64_t FileBytes = 0;
  std::unique_ptr<TReportFrame> Frame;
};
TPage gPage;
// The data file's size by activity count.
std::map<int, int64_t> gFileBytes;
QTemporaryDir* gDir = nullptr;

TReportFrame& ShowPage() {
  auto frame = std::make_unique<TReportFrame>();
  frame->resize(1600, 1000);
  frame->show();
  if (!QTest::qWaitForWindowExposed(frame.get()))
    std::fprintf(stderr, "the report page was not shown\n");
  frame->Initialize(nullptr);
  frame->tmUpdate->stop();
  gPage.Frame = std::move(frame);
  return *gPage.Frame;
}

// The model of Activities activities, its data file written and read back as at start, and the page shown.
void PreparePage(int Activities) {
  if (gPage.Activities == Activities && gPage.Frame)
    return;
  gPage.Frame.reset();
  BuildTenYearModel(Activities);
  gPage.Activities = Activities;
  gPage.File = gDir->filePath(QStringLiteral("QuillonData-%1.xml").arg(Activities));
  SaveDataFile(gPage.File);
  gPage.FileBytes = QFileInfo(gPage.File).size();
  gFileBytes[Activities] = gPage.FileBytes;
  LoadDataFile(gPage.File);
  ShowPage();
}

void SelectAll(TReportFrame& Frame, int Type, int Period) {
  for (int t = 0; t < 3; ++t)
    Check(Frame.clbReportTypes, QString::fromLatin1(TypeNames[t]), Type < 0 || t == Type);
  Check(Frame.clbStatus, QStringLiteral("[Select all]"), true);
  Check(Frame.clbOptions, ShowBudgetsText, true);
  Frame.cbPeriodType->setCurrentIndex(Period);
  Frame.tmUpdate->stop();
}

struct TReportRun {
  double Seconds = 0;
  double PauseMs = 0;
  // The longest pause of an idle window meanwhile (the anchor of PauseMs).
  double IdlePauseMs = 0;
  int64_t AddedBytes = 0;
};

// One rebuild as the page makes it after a choice, until the report is painted.
TReportRun RunReport(TReportFrame& Frame) {
  Frame.ClearReport();
  QCoreApplication::processEvents();
  // The report before is freed on a pool thread: the memory is measured once it is.
  QThreadPool::globalInstance()->waitForDone();
  malloc_trim(0);
  const long before = StatusKB("VmRSS");
  ResetPeakRSS();
  TReportRun run;
  QElapsedTimer clock;
  clock.start();
  {
    TPauseMeter pause;
    Frame.RebuildInSlices();
    while (Frame.Building())
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    Frame.ScrollBox1->viewport()->repaint();
    QCoreApplication::processEvents();
    run.PauseMs = pause.LongestMs();
  }
  run.Seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
  run.AddedBytes = (StatusKB("VmHWM") - before) * 1024;
  return run;
}

// Seconds by case and size, and the report runs by type, period and size.
std::map<std::string, std::map<int, double>> gSeconds;
std::map<int, std::map<int, std::map<int, TReportRun>>> gReports;  // size, period, type
std::map<int, std::map<int, double>> gSwitchPauses;                  // size, period: longest pause in ms
TIdleWindow* gIdle = nullptr;

void Keep(const std::string& Name, int Activities, double Seconds) {
  double& kept = gSeconds[Name][Activities];
  kept = kept > 0 ? std::min(kept, Seconds) : Seconds;
}


void BM_Load(benchmark::State& State) {
  const int activities = static_cast<int>(State.range(0));
  PreparePage(activities);
  gPage.Frame.reset();
  for (auto _ : State) {
    QElapsedTimer clock;
    clock.start();
    LoadDataFile(gPage.File);
    const double seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    State.SetIterationTime(seconds);
    Keep("load", activities, seconds);
  }
  State.counters["file_MB"] = static_cast<double>(gPage.FileBytes) / 1e6;
  gFileBytes[activities] = gPage.FileBytes;
  ShowPage();
}

void BM_Report(benchmark::State& State) {
  const int activities = static_cast<int>(State.range(0));
  const int type = static_cast<int>(State.range(1));
  const int period = static_cast<int>(State.range(2));
  PreparePage(activities);
  TReportFrame& frame = *gPage.Frame;
  SelectAll(frame, type, period);
  TReportRun best;
  gIdle->Start();
  for (auto _ : State) {
    const TReportRun run = RunReport(frame);
    State.SetIterationTime(run.Seconds);
    if (best.Seconds == 0 || run.Seconds < best.Seconds)
      best.Seconds = run.Seconds;
    best.PauseMs = std::max(best.PauseMs, run.PauseMs);
    best.AddedBytes = std::max(best.AddedBytes, run.AddedBytes);
  }
  best.IdlePauseMs = gIdle->Stop();
  gReports[activities][period][type] = best;
  State.counters["pause_ms"] = best.PauseMs;
  State.counters["idle_pause_ms"] = best.IdlePauseMs;
  State.counters["added_MB"] = static_cast<double>(best.AddedBytes) / 1e6;
  State.counters["sections"] = static_cast<double>(frame.Objects().size());
}

// The timeline as a user meets it, at each period: the report of the period before it on the page (so that the
// rebuild frees it), the choice of the period (the page's own delayed rebuild), a change of period again while that
// rebuild runs (after a few slices), and a scroll through the finished report, a page at a time to its end. The
// longest pause of the GUI thread over all of it.
void BM_TimelineSwitch(benchmark::State& State) {
  const int activities = static_cast<int>(State.range(0));
  const int period = static_cast<int>(State.range(1));
  PreparePage(activities);
  TReportFrame& frame = *gPage.Frame;
  const int before = period == 0 ? 5 : period - 1;
  double longest = 0;
  for (auto _ : State) {
    SelectAll(frame, 2, before);
    frame.BuildReport();
    QCoreApplication::processEvents();
    QElapsedTimer clock;
    clock.start();
    {
      TPauseMeter pause;
      // The first choice is left after a few slices for the period asked for.
      int first = 5;
      while (first == before || first == period)
        --first;
      for (const int chosen : {first, period}) {
        const int builds = frame.BuildCount();
        frame.cbPeriodType->setCurrentIndex(chosen);
        while (frame.BuildCount() == builds)
          QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        for (int slice = 0; slice < 5 && frame.Building(); ++slice)
          QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
      }
      while (frame.Building())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
      QScrollBar* bar = frame.ScrollBox1->verticalScrollBar();
      for (int value = 0; value <= bar->maximum(); value += std::max(bar->pageStep(), bar->maximum() / 40)) {
        bar->setValue(value);
        frame.ScrollBox1->viewport()->repaint();
        QCoreApplication::processEvents();
      }
      longest = std::max(longest, pause.LongestMs());
    }
    State.SetIterationTime(static_cast<double>(clock.nsecsElapsed()) / 1e9);
  }
  gSwitchPauses[activities][period] = longest;
  State.counters["pause_ms"] = longest;
}

// The page's month report as it opens (overview and details of the open activities) and with every filter set.
void BM_MonthReports(benchmark::State& State) {
  const int activities = static_cast<int>(State.range(0));
  const bool filters = State.range(1) != 0;
  PreparePage(activities);
  TReportFrame& frame = ShowPage();
  frame.cbPeriodType->setCurrentIndex(3);
  if (filters) {
    Check(frame.clbTasks, QStringLiteral("Meeting"), false);
    Check(frame.clbTasks, QStringLiteral("Travel"), false);
    frame.cbFromDate->setChecked(true);
    frame.dtFrom->setDate(QDate(2019, 6, 1));
    frame.cbToDate->setChecked(true);
    frame.dtToDate->setDate(QDate(2021, 6, 1));
    Check(frame.clbOptions, QStringLiteral("Show decimal times"), true);
  }
  frame.tmUpdate->stop();
  for (auto _ : State) {
    const double seconds = RunReport(frame).Seconds;
    State.SetIterationTime(seconds);
    Keep(filters ? "report_all_filters" : "report_month_page", activities, seconds);
  }
  // The next cases start from the page's own filters.
  ShowPage();
}

// The five exports of the month report of every type, project and status.
void BM_Export(benchmark::State& State) {
  const int activities = static_cast<int>(State.range(0));
  const int index = static_cast<int>(State.range(1));
  PreparePage(activities);
  TReportFrame& frame = *gPage.Frame;
  SelectAll(frame, -1, 3);
  frame.BuildReport();
  const QString name =
      gDir->filePath(QStringLiteral("export-%1.%2").arg(index).arg(QString::fromLatin1(ExportNames[index])));
  SetFileDialogFunction([&](const TFileDialogRequest&, QString& FileName, int& FilterIndex) {
    FileName = name;
    FilterIndex = index;
    return true;
  });
  for (auto _ : State) {
    QElapsedTimer clock;
    clock.start();
    frame.btnExportClick();
    const double seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    State.SetIterationTime(seconds);
    Keep(std::string("export_") + ExportNames[index], activities, seconds);
  }
  SetFileDialogFunction({});
}

// The close of the program, in a fresh process of its own (what earlier cases left in the heap would change it): the
// data file loaded and the page shown, with the largest report (by day, every type) or without a report; then the
// save of the data file, the page freed and the model freed, timed.
struct TCloseResult {
  double Seconds = 0;
};

TCloseResult MeasureClose(const std::string& Kind, const std::string& Path, size_t) {
  const QString file = QString::fromStdString(Path);
  LoadDataFile(file);
  TReportFrame& frame = ShowPage();
  if (Kind == "report") {
    SelectAll(frame, -1, 1);
    frame.BuildReport();
    QCoreApplication::processEvents();
  }
  QElapsedTimer clock;
  clock.start();
  SaveDataFile(file + QStringLiteral(".closed"));
  gPage.Frame.reset();
  FinalizeQuillonUnit();
  return {static_cast<double>(clock.nsecsElapsed()) / 1e9};
}

const char* gProgram = nullptr;

void BM_Close(benchmark::State& State) {
  const int activities = static_cast<int>(State.range(0));
  const bool report = State.range(1) != 0;
  PreparePage(activities);
  for (auto _ : State) {
    const TCloseResult result =
        RunInChild<TCloseResult>(gProgram, "--close", report ? "report" : "plain", gPage.File.toStdString(), 0);
    State.SetIterationTime(result.Seconds);
    Keep(report ? "close_after_report" : "close", activities, result.Seconds);
  }
}

// The print preview ("Print") and the PDF ("PDF...") of the report of every type by day: the click's handling
// until the pages are shown or the file is written.
struct TPrintRun {
  double Seconds = 0;
  double ProgressMs = 0;  // until the progress window showed (0: it never did)
  double PauseMs = 0;
  double IdlePauseMs = 0;  // the anchor: the idle window's longest pause meanwhile
  int64_t AddedBytes = 0;
  int Pages = 0;
};
std::map<int, std::map<int, TPrintRun>> gPrints;  // size, kind (0 preview, 1 PDF)
const char* const PrintKinds[] = {"preview", "pdf"};

TPrintRun RunPrint(TReportFrame& Frame, int Kind) {
  TPrintPreviewFrame* shown = Frame.PrintPreview();
  if (Kind == 0 && shown && !shown->isHidden())
    Frame.JvTransparentButton1Click();
  QCoreApplication::processEvents();
  malloc_trim(0);
  const long before = StatusKB("VmRSS");
  ResetPeakRSS();
  TPrintRun run;
  QElapsedTimer clock;
  clock.start();
  {
    TPauseMeter pause;
    gIdle->Start();
    QTimer watch;
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, [&] {
      if (run.ProgressMs == 0 && qobject_cast<QProgressDialog*>(QApplication::activeModalWidget()))
        run.ProgressMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    });
    watch.start();
    if (Kind == 0) {
      Frame.JvTransparentButton1Click();
    } else {
      shown->cbOpenPDF->setChecked(false);
      const QString file = gDir->filePath(QStringLiteral("report.pdf"));
      SetFileDialogFunction([&](const TFileDialogRequest&, QString& FileName, int&) {
        FileName = file;
        return true;
      });
      shown->btnPDFClick();
      SetFileDialogFunction({});
      if (!QFileInfo::exists(file))
        std::fprintf(stderr, "the PDF was not written\n");
    }
    run.PauseMs = pause.LongestMs();
    run.IdlePauseMs = gIdle->Stop();
  }
  run.Seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
  run.AddedBytes = (StatusKB("VmHWM") - before) * 1024;
  run.Pages = Frame.PrintPreview()->PageCount();
  return run;
}

void BM_Print(benchmark::State& State) {
  const int activities = static_cast<int>(State.range(0));
  const int kind = static_cast<int>(State.range(1));
  PreparePage(activities);
  TReportFrame& frame = *gPage.Frame;
  if (kind == 0) {
    SelectAll(frame, -1, 1);
    frame.BuildReport();
  }
  if (kind == 1 && !frame.PrintPreview()) {
    State.SkipWithError("no preview to write a PDF from");
    return;
  }
  TPrintRun best;
  for (auto _ : State) {
    const TPrintRun run = RunPrint(frame, kind);
    frame.PrintPreview()->cbOpenPDF->setChecked(false);
    State.SetIterationTime(run.Seconds);
    if (best.Seconds == 0 || run.Seconds < best.Seconds)
      best.Seconds = run.Seconds;
    best.ProgressMs = std::max(best.ProgressMs, run.ProgressMs);
    best.PauseMs = std::max(best.PauseMs, run.PauseMs);
    best.IdlePauseMs = std::max(best.IdlePauseMs, run.IdlePauseMs);
    best.AddedBytes = std::max(best.AddedBytes, run.AddedBytes);
    best.Pages = run.Pages;
  }
  gPrints[activities][kind] = best;
  State.counters["pages"] = best.Pages;
  State.counters["progress_ms"] = best.ProgressMs;
  State.counters["pause_ms"] = best.PauseMs;
  State.counters["idle_pause_ms"] = best.IdlePauseMs;
  State.counters["added_MB"] = static_cast<double>(best.AddedBytes) / 1e6;
}

std::vector<int> gSizes = {10000, 100000, 1000000};

void Register() {
  for (const int n : gSizes) {
    const int runs = n >= 1000000 ? 1 : 2;
    benchmark::RegisterBenchmark("Load", BM_Load)->Arg(n)->Iterations(1)->Repetitions(runs)->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    for (int period = 0; period <= 5; ++period)
      for (int type = 0; type < 3; ++type)
        benchmark::RegisterBenchmark((std::string("Report/") + TypeNames[type] + "/" + PeriodNames[period]).c_str(),
                                     BM_Report)
            ->Args({n, type, period})->Iterations(runs)->UseManualTime()->Unit(benchmark::kMillisecond);
    for (int period = 0; period <= 5; ++period)
      benchmark::RegisterBenchmark((std::string("TimelineSwitch/") + PeriodNames[period]).c_str(), BM_TimelineSwitch)
          ->Args({n, period})->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
    for (const int filters : {0, 1})
      benchmark::RegisterBenchmark(filters ? "MonthReport/all_filters" : "MonthReport/page", BM_MonthReports)
          ->Args({n, filters})->Iterations(runs)->UseManualTime()->Unit(benchmark::kMillisecond);
    if (n < 1000000)
      for (int index = 0; index < 5; ++index)
        benchmark::RegisterBenchmark((std::string("Export/") + ExportNames[index]).c_str(), BM_Export)
            ->Args({n, index})->Iterations(runs)->UseManualTime()->Unit(benchmark::kMillisecond);
    // The preview first: the PDF is written from it.
    for (const int kind : {0, 1})
      benchmark::RegisterBenchmark((std::string("Print/") + PrintKinds[kind]).c_str(), BM_Print)
          ->Args({n, kind})->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
    for (const int report : {1, 0})
      benchmark::RegisterBenchmark(report ? "Close/after_report" : "Close/without_report", BM_Close)
          ->Args({n, report})->Iterations(runs + 1)->UseManualTime()->Unit(benchmark::kMillisecond);
  }
}

// The slowest report type of a period at a size.
double WorstSeconds(int Activities, int Period) {
  double worst = 0;
  for (const auto& [type, run] : gReports[Activities][Period])
    worst = std::max(worst, run.Seconds);
  return worst;
}
// The most of a measure over every report of a size.
double MostOfAll(int Activities, double (*Measure)(const TReportRun&)) {
  double most = 0;
  for (const auto& [period, types] : gReports[Activities])
    for (const auto& [type, run] : types)
      most = std::max(most, Measure(run));
  return most;
}
double WorstPause(int Activities) {
  return MostOfAll(Activities, [](const TReportRun& run) { return run.PauseMs; });
}
double WorstIdlePause(int Activities) {
  return MostOfAll(Activities, [](const TReportRun& run) { return run.IdlePauseMs; });
}
double MostAdded(int Activities) {
  return MostOfAll(Activities, [](const TReportRun& run) { return static_cast<double>(run.AddedBytes); });
}

// The figures of a size: each period's slowest report over the load, the longest pause, the most memory a report
// added over the data file's size, the close after the report over the close without one.
struct TFigures {
  std::map<int, double> ReportOverLoad;
  double PauseMs = 0;
  double PeakOverFile = 0;
  double CloseOverClose = 0;
};

TFigures Figures(int Activities) {
  TFigures figures;
  const double load = gSeconds["load"][Activities];
  for (int period = 0; period <= 5; ++period)
    if (WorstSeconds(Activities, period) > 0)
      figures.ReportOverLoad[period] = WorstSeconds(Activities, period) / load;
  figures.PauseMs = WorstPause(Activities);
  figures.PeakOverFile = MostAdded(Activities) / static_cast<double>(gFileBytes[Activities]);
  if (gSeconds["close"].count(Activities))
    figures.CloseOverClose = gSeconds["close_after_report"][Activities] / gSeconds["close"][Activities];
  return figures;
}

void PrintSummary() {
  std::printf("\nSummary\n");
  for (const auto& [name, sizes] : gSeconds)
    for (const auto& [n, seconds] : sizes)
      std::printf("%s_%dk %.3f\n", name.c_str(), n / 1000, seconds);
  for (const auto& [n, periods] : gReports)
    for (const auto& [period, types] : periods)
      for (const auto& [type, run] : types)
        std::printf("report_%s_%s_%dk %.3f s, pause %.0f ms (idle window %.0f ms), added %.1f MB\n", TypeNames[type],
                    PeriodNames[period], n / 1000, run.Seconds, run.PauseMs, run.IdlePauseMs,
                    static_cast<double>(run.AddedBytes) / 1e6);
  for (const auto& [n, kinds] : gPrints)
    for (const auto& [kind, run] : kinds) {
      const std::string name = std::string("print-") + PrintKinds[kind];
      const int k = n / 1000;
      std::printf("%s-seconds-%dk %.3f\n", name.c_str(), k, run.Seconds);
      std::printf("%s-pages-%dk %d\n", name.c_str(), k, run.Pages);
      std::printf("%s-progress-ms-%dk %.0f\n", name.c_str(), k, run.ProgressMs);
      std::printf("%s-pause-ms-%dk %.0f\n", name.c_str(), k, run.PauseMs);
      std::printf("%s-idle-pause-ms-%dk %.0f\n", name.c_str(), k, run.IdlePauseMs);
      if (gFileBytes.count(n))
        std::printf("%s-peak/file-%dk %.3f\n", name.c_str(), k,
                    static_cast<double>(run.AddedBytes) / static_cast<double>(gFileBytes[n]));
    }
  for (const auto& [n, periods] : gSwitchPauses)
    for (const auto& [period, pause] : periods)
      std::printf("timeline_switch_%s_%dk pause %.0f ms\n", PeriodNames[period], n / 1000, pause);
  // The timeline's longest pause at every size: the report built alone and as a user meets it (switch, scroll).
  for (const auto& [n, periods] : gReports) {
    double longest = 0;
    for (const auto& [period, types] : periods)
      if (types.count(2))
        longest = std::max(longest, types.at(2).PauseMs);
    if (gSwitchPauses.count(n))
      for (const auto& [period, pause] : gSwitchPauses[n])
        longest = std::max(longest, pause);
    std::printf("timeline-pause-ms-%dk %.3f\n", n / 1000, longest);
  }
  // The longest pause of every report at every size, and its anchor: the longest pause of an idle window meanwhile.
  for (const auto& [n, periods] : gReports) {
    std::printf("report-pause-ms-%dk %.3f\n", n / 1000, WorstPause(n));
    std::printf("idle-pause-ms-%dk %.3f\n", n / 1000, WorstIdlePause(n));
  }
  const auto has = [](int n) { return gReports.count(n) && gSeconds["load"].count(n); };
  const auto line = [](const std::string& name, double value) { std::printf("%s %.3f\n", name.c_str(), value); };
  if (!has(100000))
    return;
  const TFigures at100k = Figures(100000);
  for (const auto& [period, ratio] : at100k.ReportOverLoad)
    line(std::string("report-") + PeriodNames[period] + "/load", ratio);
  line("report-pause-ms", at100k.PauseMs);
  line("report-peak/file", at100k.PeakOverFile);
  line("close-after-report/close", at100k.CloseOverClose);
  if (!has(1000000))
    return;
  // The figures at 1M over those at 100k, and the measures behind them (seconds, bytes) at 1M over those at 100k.
  const TFigures at1m = Figures(1000000);
  for (const auto& [period, ratio] : at100k.ReportOverLoad) {
    line(std::string("report-") + PeriodNames[period] + "/load-1m/100k", at1m.ReportOverLoad.at(period) / ratio);
    line(std::string("report-") + PeriodNames[period] + "-seconds-1m/100k",
         WorstSeconds(1000000, period) / WorstSeconds(100000, period));
  }
  line("report-pause-ms-1m/100k", at1m.PauseMs / at100k.PauseMs);
  line("report-peak/file-1m/100k", at1m.PeakOverFile / at100k.PeakOverFile);
  line("report-peak-bytes-1m/100k", MostAdded(1000000) / MostAdded(100000));
  line("close-after-report/close-1m/100k", at1m.CloseOverClose / at100k.CloseOverClose);
  line("close-after-report-seconds-1m/100k",
       gSeconds["close_after_report"][1000000] / gSeconds["close_after_report"][100000]);
  line("load-seconds-1m/100k", gSeconds["load"][1000000] / gSeconds["load"][100000]);
}

}  // namespace

int main(int argc, char** argv) {
  const pid_t xvfb = StartXvfb();
  {
    QApplication app(argc, argv);
    ServeIdleWindow(argc, argv);
    InitializePageBench();
    SetTemplatesFolder(QFileInfo(QStringLiteral(QUILLON_FOLIUM)).absolutePath());
    ServeChildRun(argc, argv, "--close", MeasureClose);
    gProgram = argv[0];
    QTemporaryDir dir;
    gDir = &dir;
    TIdleWindow idle;
    gIdle = &idle;
    benchmark::Initialize(&argc, argv);
    // The sizes to run (10k, 100k and 1M unless given as arguments).
    if (argc > 1) {
      gSizes.clear();
      for (int i = 1; i < argc; ++i)
        gSizes.push_back(std::atoi(argv[i]));
    }
    Register();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    gPage.Frame.reset();
    PrintSummary();
    FinalizeQuillonUnit();
  }
  StopXvfb(xvfb);
  return 0;
}
