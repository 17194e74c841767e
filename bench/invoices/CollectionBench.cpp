// The "Create invoice" dialog's "All projects" collection (CollectInvoiceActivities) over the benchmarks' model of
// 100 projects sharing 100,000 or 1,000,000 activities, with 200 open invoices booked on some of them; the anchor is
// one plain pass over the same activities that only reads each one's status type and invoice number.
//
// Each timed run starts with cold caches (a walk over a buffer larger than the caches comes first, untimed): the
// dialog collects once, after the user has worked elsewhere, so neither size finds its activities in the caches.
// Times are medians of the iterations. Summary lines: Collect/<activities>_ms, Anchor/<activities>_ms,
// Collect/ratio (1M over 100k; target <= 12) and Collect/vs_anchor_<activities> (collection over anchor).

#include "bench/support/BenchMain.h"
#include "bench/support/BenchModel.h"
#include "bench/support/Median.h"
#include "model/QuillonInvoices.h"
#include "reports/QuillonCreateInvoiceRules.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kInvoices = 200;

// Median seconds by case and activity count.
std::map<std::string, std::map<int, double>>& Results() {
  static std::map<std::string, std::map<int, double>> results;
  return results;
}

int& BuiltFor() {
  static int built = 0;
  return built;
}

// The model of that size with 200 open invoices: every 50th activity of the first projects is booked on one.
void EnsureModel(int activities) {
  if (BuiltFor() == activities)
    return;
  BuildModel(activities);
  TQuillon& q = *GetQuillon();
  for (int i = 0; i < kInvoices; ++i) {
    TQuillonInvoice* invoice = q.Invoices().AddNew(QStringLiteral("B-%1").arg(i, 5, 10, QLatin1Char('0')));
    invoice->SetStatus(i % 2 ? TQuillonInvoiceStatus::isSubmitted : TQuillonInvoiceStatus::isDraft);
    TQuillonProject* project = q.Projects().GetProject(i % q.Projects().Count());
    for (qsizetype k = i / q.Projects().Count(); k < project->Activities().Count(); k += 50)
      project->Activities().GetActivity(k)->SetInvoiceNumber(invoice->Number());
  }
  BuiltFor() = activities;
}

// Writes every cache line of a buffer larger than the processor's caches.
void EvictCaches() {
  static std::vector<char> buffer(256u << 20);
  for (size_t i = 0; i < buffer.size(); i += 64)
    ++buffer[i];
  benchmark::DoNotOptimize(buffer.data());
}

template <class F>
void Timed(benchmark::State& State, const std::string& Name, F&& Work) {
  const int activities = static_cast<int>(State.range(0));
  EnsureModel(activities);
  std::vector<double> seconds;
  qsizetype found = 0;
  for (auto _ : State) {
    State.PauseTiming();
    EvictCaches();
    State.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    found = Work();
    seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    State.SetIterationTime(seconds.back());
  }
  State.counters["activities"] = static_cast<double>(found);
  Results()[Name][activities] = Median(seconds);
}

void BM_Collect(benchmark::State& State) {
  Timed(State, "Collect", [] {
    TQuillonProject& seed = *GetQuillon()->Projects().GetProject(0);
    TQuillonActivityList list;
    list.Add(seed.Activities().GetActivity(0));
    CollectInvoiceActivities(TInvoiceCollectOption::icoAllProjects, seed, TInvoiceDateRange(), list);
    return list.Count();
  });
}

void BM_Anchor(benchmark::State& State) {
  Timed(State, "Anchor", [] {
    const TQuillonProjectList& projects = GetQuillon()->Projects();
    qsizetype count = 0;
    for (qsizetype p = 0; p < projects.Count(); ++p) {
      const TQuillonActivityListOwner& activities = projects.GetProject(p)->Activities();
      for (qsizetype i = 0; i < activities.Count(); ++i) {
        const TQuillonActivity* a = activities.GetActivity(i);
        count += a->StatusType() == TQuillonStatusType::qlsOpen && a->InvoiceNumber().isEmpty();
      }
    }
    benchmark::DoNotOptimize(count);
    return count;
  });
}

void PrintSummary() {
  std::printf("\nSummary\n");
  for (const auto& [name, sizes] : Results())
    for (const auto& [n, s] : sizes)
      std::printf("%s/%d_ms %.2f\n", name.c_str(), n, s * 1000);
  const auto& collect = Results()["Collect"];
  const auto& anchor = Results()["Anchor"];
  if (collect.count(100000) && collect.count(1000000))
    std::printf("Collect/ratio %.2f\n", collect.at(1000000) / collect.at(100000));
  for (const auto& [n, s] : collect)
    if (anchor.count(n) && anchor.at(n) > 0)
      std::printf("Collect/vs_anchor_%d %.2f\n", n, s / anchor.at(n));
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  InitializeQuillonUnit();
  // Both cases of one size run one after the other on one model.
  for (const int n : {100000, 1000000}) {
    benchmark::RegisterBenchmark(("Anchor/" + std::to_string(n)).c_str(), BM_Anchor)
        ->Arg(n)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(15);
    benchmark::RegisterBenchmark(("Collect/" + std::to_string(n)).c_str(), BM_Collect)
        ->Arg(n)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(15);
  }
  RunBenchmarks(argc, argv);
  PrintSummary();
  FinalizeQuillonUnit();
  return 0;
}
