// The project page on the data-file benchmark's model (100 projects sharing 100,000 activities) with one more
// project of 10,000 or 1,000 activities: the activity table filled for that project (FillHourTable: the filtered
// list, the sort, every row's cells and the sums). The window is made offscreen and never shown.
//
// Target: the fill of 10,000 activities costs at most 12 times the fill of 1,000.

#include "app/quillonMainFormUnit.h"
#include "base/DateTime.h"
#include "bench/support/BenchModel.h"
#include "model/QuillonUnit.h"
#include "platform/Folders.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>

namespace {

constexpr int kModelActivities = 100000;

// Seconds per fill by the project's activity count.
std::map<int, double>& HourTableResults() {
  static std::map<int, double> results;
  return results;
}

// The model with one more project of `activities` activities, the values a timed activity carries.
TQuillonProject* BuildLargeProject(int activities) {
  BuildModel(kModelActivities);
  TQuillon& q = *GetQuillon();
  TQuillonProject* project = q.Projects().Add();
  project->SetName(QStringLiteral("Large project"));
  TDateTime start = 45000;
  for (int k = 0; k < activities; ++k) {
    TQuillonActivity* a = project->Activities().Add(true);
    a->SetStartTime(start);
    a->SetEndTime(start + 0.0416666666666667);
    start += 0.0123456789;
    a->SetTaskName(k % 4 == 3 ? QStringLiteral("Travel") : QStringLiteral("Design"));
    a->SetDescription(QStringLiteral("Worked on item %1 of the planning").arg(k));
    a->SetPrice(85.5);
    if (k % 5 == 0)
      a->SetStatus(QStringLiteral("Closed"));
  }
  return project;
}

// A portable program in a new folder of its own: the window finds no data file there and keeps the model.
struct TProgramFolder {
  TProgramFolder() {
    qputenv("XDG_CONFIG_HOME", (dir.path() + "/config").toUtf8());
    qputenv("XDG_DATA_HOME", (dir.path() + "/share").toUtf8());
    QDir().mkpath(dir.path() + "/program");
    SetExecutablePath(dir.path() + "/program/quillon");
    ResetFolderCache();
  }
  ~TProgramFolder() {
    SetExecutablePath({});
    ResetFolderCache();
  }
  QTemporaryDir dir;
};

void BM_FillHourTable(benchmark::State& state) {
  const int activities = static_cast<int>(state.range(0));
  TProgramFolder folder;
  TQuillonProject* project = BuildLargeProject(activities);
  double seconds = 0;
  {
    TQuillonMainForm form;
    form.UpdateButtons(project, true);
    for (auto _ : state) {
      const auto start = std::chrono::steady_clock::now();
      form.FillHourTable(project, nullptr);
      seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["rows"] = static_cast<double>(form.HourTableList().Count());
  }
  FinalizeQuillonUnit();
  HourTableResults()[activities] = seconds / static_cast<double>(state.iterations());
}

void RegisterHourTableBenchmarks() {
  benchmark::RegisterBenchmark("FillHourTable", BM_FillHourTable)
      ->Arg(1000)
      ->Arg(10000)
      ->Unit(benchmark::kMillisecond)
      ->Iterations(5);
}

void PrintHourTableSummary() {
  const std::map<int, double>& r = HourTableResults();
  std::printf("\nSummary: FillHourTable of one project in a model of %d activities\n", kModelActivities);
  for (const auto& [n, s] : r)
    std::printf("  %6d activities: %8.2f ms\n", n, s * 1000);
  if (r.count(1000) && r.count(10000))
    std::printf("  10,000 / 1,000 = %.2f (target <= 12)\n", r.at(10000) / r.at(1000));
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  InitializeQuillonUnit();
  RegisterHourTableBenchmarks();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  PrintHourTableSummary();
  return 0;
}
