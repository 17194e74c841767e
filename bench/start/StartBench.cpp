// The program as a user meets it: a fresh process starts with a data file of 100 projects (10,000 to 1,000,000
// activities) in its portable data folder, creates the main window (which loads the file) and shows the desktop
// timer panel until it is painted; then it saves as at exit (the recovery file, the rotating backup, the periodic
// backup's move and the data file). Each run is a fresh process of this program (offscreen platform), as a start
// is; the anchor is pugixml's parse of the same XML bytes from memory in this process, warm. A fresh process
// gets its memory from the system, whose cost on a virtual machine varies several times from one start to the
// next (the host may have taken back the pages): the figures are the medians of the starts, and the summary shows
// the fastest and the slowest start beside them.
//
// Counters and summary: start/pugixml and save/pugixml (time ratios), after-start/file (the memory the process
// gained by starting, against the file's size) and save-peak/file (its peak during the save, the same way); per
// size, save-added/file-<size>k and exit-save-added/file-<size>k, the memory the hourly save and the save at exit
// add at their peak over what the process held just before them, against the file's size.
//
// Between the start and the save at exit the started program runs its hourly save as the window's clock starts
// it an hour after the last save. Each save's longest pause of the GUI thread (the longest gap between the ticks
// of a 1 ms timer while it runs: hourly-save-pause-ms-<size>k, exit-save-pause-ms-<size>k) is shown beside the
// longest pause of an idle window, a process of its own, over the same time (hourly-save-idle-pause-ms-<size>k,
// exit-save-idle-pause-ms-<size>k).
//
// A row of its own starts and saves 100,000 activities whose first project, the one the start shows, holds notes of
// 1,000,000 lines (19 MB, as a data file written before the notes were bounded may hold them): its start beside the
// start without them, start-added-s-notes-1000000-lines-<size>k (target < 0.2 s), and its saves' pauses,
// hourly-save-pause-ms-<size>k-notes-1000000-lines and exit-save-pause-ms-<size>k-notes-1000000-lines.

#include "app/QuillonAlert.h"
#include "app/quillonMainFormUnit.h"
#include "bench/support/BenchMain.h"
#include "bench/support/BenchTime.h"
#include "bench/support/BenchModel.h"
#include "bench/support/ChildApplication.h"
#include "bench/support/ChildRun.h"
#include "bench/support/IdleWindow.h"
#include "bench/support/Median.h"
#include "bench/support/PauseMeter.h"
#include "bench/start/StartProgram.h"
#include "base/DateTime.h"
#include "controls/MirelFrmUtilsWidgets.h"
#include "grid/FloatGridFormat.h"
#include "graphics/IconLibrary.h"
#include "graphics/MirelDPI.h"
#include "model/QuillonUIServices.h"
#include "platform/Folders.h"
#include "treefile/TreeFiler.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <algorithm>
#include <chrono>
#include <limits>
#include <malloc.h>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Run {
  double start = -1;  // negative: the run failed
  double save = -1;
  long baselineKB = 0;
  long afterStartKB = 0;
  long savePeakKB = 0;
  long hourlyBeforeKB = 0, hourlyPeakKB = 0;
  long exitBeforeKB = 0;
  double hourlyPauseMs = -1;
  double hourlyIdlePauseMs = -1;
  double hourlySave = -1;  // seconds from the clock's tick to the save's end
  double exitPauseMs = -1;
  double exitIdlePauseMs = -1;
};

// The child's side: one start, its hourly save and the save at exit of the program in this process.
Run RunHere(const std::string& /*kind*/, const std::string& folder, size_t /*prefault*/) {
  const TChildApplication app("bench_start");
  // Started before the program's memory grows (see IdleWindow.h).
  const auto idle = std::make_unique<TIdleWindow>();
  SetUpProgram(QString::fromStdString(folder));

  Run run;
  run.baselineKB = StatusKB("VmRSS");
  auto dialogs = std::make_unique<SilentDialogs>();
  SilentDialogs* answers = dialogs.get();
  const auto started = Clock::now();
  auto form = std::make_unique<TQuillonMainForm>(std::move(dialogs));
  TDesktopAlert* panel = DesktopAlert(GetQuillon()->DA());
  if (!panel || !panel->Showing() || answers->Failed())
    return run;
  panel->Form().grab();  // painted
  run.start = Seconds(started);
  QCoreApplication::processEvents();
  run.afterStartKB = StatusKB("VmRSS");

  // An hour after the last save, the window's clock ticks.
  SetNowFunction([] { return QDateTimeToDateTime(QDateTime::currentDateTime().addSecs(61 * 60)); });
  bool ticked = false;
  ResetPeakRSS();
  run.hourlyBeforeKB = StatusKB("VmRSS");
  const auto hourly = Clock::now();
  idle->Start();
  run.hourlyPauseMs = LongestPause(
      [&] {
        form->tmRefresherTimer();
        ticked = true;
      },
      [&] { return ticked && !form->SavingInBackground(); });
  run.hourlySave = Seconds(hourly);
  run.hourlyPeakKB = StatusKB("VmHWM");
  run.hourlyIdlePauseMs = idle->Stop();
  SetNowFunction({});

  ResetPeakRSS();
  run.exitBeforeKB = StatusKB("VmRSS");
  const auto saving = Clock::now();
  bool saved = false, ended = false;
  idle->Start();
  run.exitPauseMs = LongestPause(
      [&] {
        saved = form->SaveForClose(false);
        ended = true;
      },
      [&] { return ended; });
  const double save = Seconds(saving);
  run.exitIdlePauseMs = idle->Stop();
  run.savePeakKB = StatusKB("VmHWM");
  if (saved && !answers->Failed())
    run.save = save;
  return run;
}

Run RunInChild(int activities, int notesLines) {
  return ::RunInChild<Run>("bench_start", "--start-child", "xml", ProgramFolder(activities, notesLines).toStdString(),
                           0);
}

// The notes of the long-notes row, in lines.
constexpr int LongNotesLines = 1000000;

struct Figures {
  double start = 0, save = 0, pugixml = 0;
  double afterStart = 0, savePeak = 0;  // against the file's size
  double fastest = 0, slowest = 0;      // start
  double hourlyPauseMs = 0, hourlyIdlePauseMs = 0, hourlySave = 0, exitPauseMs = 0, exitIdlePauseMs = 0;
  double saveAdded = 0, exitSaveAdded = 0;  // the hourly save's and the exit save's, against the file's size
};

// The figures of each size, and of each size with the long notes.
std::map<int, Figures>& Results() {
  static std::map<int, Figures> results;
  return results;
}
std::map<int, Figures>& LongNotesResults() {
  static std::map<int, Figures> results;
  return results;
}

// pugixml's parse of the file's bytes from memory, warm: the best of a few, after one that is not counted.
double PugixmlParse(const QString& file) {
  QFile f(file);
  f.open(QIODevice::ReadOnly);
  const QByteArray bytes = f.readAll();
  double best = 1e9;
  for (int i = 0; i < 4; ++i) {
    pugi::xml_document document;
    const auto start = Clock::now();
    const bool ok = document.load_buffer(bytes.constData(), static_cast<size_t>(bytes.size()));
    const double seconds = Seconds(start);
    if (!ok)
      return -1;
    if (i > 0)
      best = std::min(best, seconds);
  }
  return best;
}

void StartAndSave(benchmark::State& state, int notesLines) {
  const int n = static_cast<int>(state.range(0));
  EnsureDataFile(n, notesLines);
  const double fileKB = static_cast<double>(QFileInfo(DataFile(n, notesLines)).size()) / 1024.0;
  const double pugixml = PugixmlParse(DataFile(n, notesLines));
  std::vector<double> starts, saves, afterStarts, savePeaks, hourlyPauses, hourlyIdlePauses, hourlySaves, exitPauses,
      exitIdlePauses, savesAdded, exitSavesAdded;
  for (auto _ : state) {
    // Each start finds the file as the program left it after the last save.
    const Run run = RunInChild(n, notesLines);
    if (run.start < 0 || run.save < 0) {
      state.SkipWithError("the start or the save failed");
      return;
    }
    state.SetIterationTime(run.start);
    starts.push_back(run.start);
    saves.push_back(run.save);
    afterStarts.push_back(static_cast<double>(run.afterStartKB - run.baselineKB) / fileKB);
    savePeaks.push_back(static_cast<double>(run.savePeakKB - run.baselineKB) / fileKB);
    savesAdded.push_back(static_cast<double>(run.hourlyPeakKB - run.hourlyBeforeKB) / fileKB);
    exitSavesAdded.push_back(static_cast<double>(run.savePeakKB - run.exitBeforeKB) / fileKB);
    hourlyPauses.push_back(run.hourlyPauseMs);
    hourlyIdlePauses.push_back(run.hourlyIdlePauseMs);
    hourlySaves.push_back(run.hourlySave);
    exitPauses.push_back(run.exitPauseMs);
    exitIdlePauses.push_back(run.exitIdlePauseMs);
  }
  const auto [fastest, slowest] = std::minmax_element(starts.begin(), starts.end());
  const Figures f{Median(starts),      Median(saves),        pugixml,
                  Median(afterStarts), Median(savePeaks),    *fastest,
                  *slowest,            Median(hourlyPauses), Median(hourlyIdlePauses),
                  Median(hourlySaves), Median(exitPauses),   Median(exitIdlePauses),
                  Median(savesAdded),  Median(exitSavesAdded)};
  state.counters["start_ms"] = f.start * 1e3;
  state.counters["save_ms"] = f.save * 1e3;
  state.counters["pugixml_ms"] = f.pugixml * 1e3;
  state.counters["start/pugixml"] = f.start / f.pugixml;
  state.counters["save/pugixml"] = f.save / f.pugixml;
  state.counters["after-start/file"] = f.afterStart;
  state.counters["save-peak/file"] = f.savePeak;
  state.counters["save-added/file"] = f.saveAdded;
  state.counters["exit-save-added/file"] = f.exitSaveAdded;
  state.counters["fileMB"] = fileKB / 1024.0;
  state.counters["hourly_pause_ms"] = f.hourlyPauseMs;
  state.counters["hourly_idle_pause_ms"] = f.hourlyIdlePauseMs;
  state.counters["hourly_save_ms"] = f.hourlySave * 1e3;
  state.counters["exit_pause_ms"] = f.exitPauseMs;
  state.counters["exit_idle_pause_ms"] = f.exitIdlePauseMs;
  (notesLines > 0 ? LongNotesResults() : Results())[n] = f;
}

void BM_StartAndSave(benchmark::State& state) {
  StartAndSave(state, 0);
}

void BM_StartAndSaveLongNotes(benchmark::State& state) {
  StartAndSave(state, LongNotesLines);
}

void PrintSummary() {
  std::printf("\nSummary at each size: start (median, fastest to slowest), save and pugixml's warm parse of the same"
              " XML (seconds), memory per file size\n");
  for (const auto& [n, f] : Results())
    std::printf("  %7d activities: start %.3f (%.3f to %.3f)  save %.3f  pugixml %.3f  after-start/file %.2f  "
                "save-peak/file %.2f\n"
                "                    hourly save %.3f s, longest pause %.0f ms (idle window %.0f ms); exit save's "
                "longest pause %.0f ms (idle window %.0f ms)\n"
                "                    memory added per file size: hourly save %.2f, exit save %.2f\n",
                n, f.start, f.fastest, f.slowest, f.save, f.pugixml, f.afterStart, f.savePeak, f.hourlySave,
                f.hourlyPauseMs, f.hourlyIdlePauseMs, f.exitPauseMs, f.exitIdlePauseMs, f.saveAdded, f.exitSaveAdded);
  for (const auto& [n, f] : Results()) {
    std::printf("hourly-save-pause-ms-%dk %.0f\n", n / 1000, f.hourlyPauseMs);
    std::printf("hourly-save-idle-pause-ms-%dk %.0f\n", n / 1000, f.hourlyIdlePauseMs);
    std::printf("exit-save-pause-ms-%dk %.0f\n", n / 1000, f.exitPauseMs);
    std::printf("exit-save-idle-pause-ms-%dk %.0f\n", n / 1000, f.exitIdlePauseMs);
    std::printf("save-added/file-%dk %.2f\n", n / 1000, f.saveAdded);
    std::printf("exit-save-added/file-%dk %.2f\n", n / 1000, f.exitSaveAdded);
  }
  for (const auto& [n, f] : LongNotesResults()) {
    std::printf("  %7d activities, notes of %d lines: start %.3f (%.3f to %.3f)  save %.3f\n"
                "                    hourly save's longest pause %.0f ms (idle window %.0f ms); exit save's longest "
                "pause %.0f ms (idle window %.0f ms)\n",
                n, LongNotesLines, f.start, f.fastest, f.slowest, f.save, f.hourlyPauseMs, f.hourlyIdlePauseMs,
                f.exitPauseMs, f.exitIdlePauseMs);
    std::printf("hourly-save-pause-ms-%dk-notes-%d-lines %.0f\n", n / 1000, LongNotesLines, f.hourlyPauseMs);
    std::printf("exit-save-pause-ms-%dk-notes-%d-lines %.0f\n", n / 1000, LongNotesLines, f.exitPauseMs);
    if (const auto without = Results().find(n); without != Results().end())
      std::printf("start-added-s-notes-%d-lines-%dk %.3f\n", LongNotesLines, n / 1000, f.start - without->second.start);
  }
  const auto at = Results().find(100000);
  if (at == Results().end())
    return;
  const Figures& f = at->second;
  std::printf("start/pugixml %.2f\n", f.start / f.pugixml);
  std::printf("save/pugixml %.2f\n", f.save / f.pugixml);
  std::printf("after-start/file %.2f\n", f.afterStart);
  std::printf("save-peak/file %.2f\n", f.savePeak);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], IdleWindowFlag) == 0) {
    const TChildApplication app("bench_start");
    ServeIdleWindow(argc, argv);
  }
  ServeChildRun(argc, argv, "--start-child", RunHere);
  {
    QCoreApplication app(argc, argv);
    // The anchor's heap keeps its memory between parses ("warm"), as the data file benchmark's does.
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());
    for (const int activities : {10000, 100000, 1000000})
      benchmark::RegisterBenchmark("StartAndSave", BM_StartAndSave)
          ->Arg(activities)
          ->Iterations(activities >= 1000000 ? 3 : 7)
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("StartAndSaveLongNotes", BM_StartAndSaveLongNotes)
        ->Arg(100000)
        ->Iterations(7)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    RunBenchmarks(argc, argv);
    PrintSummary();
    FinalizeQuillonUnit();
  }
  return 0;
}
