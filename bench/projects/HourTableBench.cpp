// The activity table of the project page on the data-file benchmark's model (100 projects sharing 100,000
// activities) with one more project of 10,000 or 1,000 activities: the table filled for that project
// (FillHourTable: the filtered list, the sort, every row's cells and the sums). The window is made offscreen in a
// portable program folder of its own, and never shown.
//
// Times are medians of the iterations, after one fill that is not timed. Summary lines:
// FillHourTable/<activities>_ms and FillHourTable/ratio (10,000 over 1,000; target <= 12).

#include "HourTableBench.h"

#include "app/quillonMainFormUnit.h"
#include "base/DateTime.h"
#include "bench/support/BenchModel.h"
#include "bench/support/Median.h"
#include "model/QuillonUnit.h"
#include "platform/Folders.h"

#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <algorithm>
#include <map>
#include <vector>

namespace {

constexpr int kModelActivities = 100000;

// Seconds per fill by the project's activity count.
std::map<int, double>& Results() {
  static std::map<int, double> results;
  return results;
}

// A portable program in a new folder of its own: the window finds no data file there and keeps the model.
struct TProgramFolder {
  TProgramFolder() {
    qputenv("XDG_CONFIG_HOME", (dir.path() + "/config").toUtf8());
    qputenv("XDG_DATA_HOME", (dir.path() + "/share").toUtf8());
    qputenv("HOME", (dir.path() + "/home").toUtf8());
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

// The model with one more project of `activities` activities, the values a timed activity carries.
TQuillonProject* BuildLargeProject(int activities) {
  BuildModel(kModelActivities);
  TQuillonProject* project = GetQuillon()->Projects().Add();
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

void BM_FillHourTable(benchmark::State& state) {
  const int activities = static_cast<int>(state.range(0));
  TProgramFolder folder;
  TQuillonProject* project = BuildLargeProject(activities);
  std::vector<double> seconds;
  {
    TQuillonMainForm form;
    form.SelectProject(project);
    form.FillHourTable(project, nullptr);  // the table's first fill sizes its stores; not timed
    for (auto _ : state) {
      const auto start = std::chrono::steady_clock::now();
      form.FillHourTable(project, nullptr);
      seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
      state.SetIterationTime(seconds.back());
    }
    state.counters["rows"] = static_cast<double>(form.HourTableList().Count());
  }
  FinalizeQuillonUnit();
  Results()[activities] = Median(std::move(seconds));
}

}  // namespace

void RegisterHourTableBenchmarks() {
  benchmark::RegisterBenchmark("FillHourTable", BM_FillHourTable)
      ->Arg(1000)
      ->Arg(10000)
      ->Unit(benchmark::kMillisecond)
      ->UseManualTime()
      ->Iterations(15);
}

void PrintHourTableSummary() {
  const std::map<int, double>& r = Results();
  for (const auto& [n, s] : r)
    std::printf("FillHourTable/%d_ms %.2f\n", n, s * 1000);
  if (r.count(1000) && r.count(10000))
    std::printf("FillHourTable/ratio %.2f\n", r.at(10000) / r.at(1000));
}
