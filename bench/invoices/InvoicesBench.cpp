// The invoices page over the benchmarks' model (100 projects) with 100k and 1M activities and 200 open invoices,
// offscreen: entering the page (every open invoice's activity copies rebuilt, the list filled, the last invoice
// shown) and showing an invoice of 5k activities (entries regrouped, both grids and the totals filled).
//
// Each case is timed in processor seconds of the GUI thread, the best of its iterations. The summary ends the
// output, one "<name> <measured>" line each: seconds per case and size, and the ratio 1M / 100k per case (target
// <= 12: the page's work grows with the activities at most linearly).

#include "bench/support/BenchMain.h"
#include "bench/support/BenchModel.h"
#include "controls/MirelFrmUtilsWidgets.h"
#include "grid/FloatGridFormat.h"
#include "model/QuillonInvoices.h"
#include "reports/QuillonInvoicesFrameUnit.h"

#include <QApplication>
#include <QListWidget>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <string>

namespace {

constexpr int kInvoices = 200;
constexpr int kLargeInvoice = 5000;
constexpr int kPerInvoice = 20;

double ThreadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

std::map<std::string, double>& Results() {
  static std::map<std::string, double> results;
  return results;
}

int gBuiltFor = 0;

// The model of that many activities with 200 draft invoices: the first books 5k activities, the others 20 each,
// taken from the projects in turn.
void EnsureModel(int activities) {
  if (gBuiltFor == activities)
    return;
  BuildModel(activities);
  TQuillon& q = *GetQuillon();
  q.Invoices().SetUse(true);
  q.Invoices().SetFilterSettings(QString());
  int project = 0;
  qsizetype index = 0;
  const auto next = [&]() {
    for (;;) {
      TQuillonProject* p = q.Projects().GetProject(project);
      if (index < p->Activities().Count())
        return p->Activities().GetActivity(index++);
      project = (project + 1) % static_cast<int>(q.Projects().Count());
      index = 0;
    }
  };
  for (int i = 0; i < kInvoices; ++i) {
    TQuillonInvoice* invoice = q.Invoices().AddNew(QStringLiteral("B-%1").arg(i + 1, 5, 10, QChar(u'0')));
    invoice->SetDate(45000 + i);
    const int count = i == 0 ? kLargeInvoice : kPerInvoice;
    for (int k = 0; k < count; ++k)
      next()->SetInvoiceNumber(invoice->Number());
  }
  gBuiltFor = activities;
}

std::string SizeName(int activities) {
  return activities >= 1000000 ? "1M" : std::to_string(activities / 1000) + "k";
}

void Record(const std::string& name, double seconds) {
  auto [it, fresh] = Results().emplace(name, seconds);
  if (!fresh)
    it->second = std::min(it->second, seconds);
}

void BM_Initialize(benchmark::State& state) {
  const int activities = static_cast<int>(state.range(0));
  EnsureModel(activities);
  TQUILInvoicesFrame frame;
  frame.resize(1271, 900);
  for (auto _ : state) {
    const double start = ThreadSeconds();
    frame.Initialize();
    Record("initialize_" + SizeName(activities), ThreadSeconds() - start);
  }
  state.counters["invoices"] = frame.lbInvoices->count();
}

void BM_InvoiceToGUI(benchmark::State& state) {
  const int activities = static_cast<int>(state.range(0));
  EnsureModel(activities);
  TQUILInvoicesFrame frame;
  frame.resize(1271, 900);
  frame.Initialize();
  TQuillonInvoice* large = GetQuillon()->Invoices().GetByName(QStringLiteral("B-00001"));
  for (auto _ : state) {
    const double start = ThreadSeconds();
    frame.InvoiceToGUI(large, false);
    Record("invoice_to_gui_" + SizeName(activities), ThreadSeconds() - start);
  }
  state.counters["copies"] = static_cast<double>(large->Activities().Count());
}

void PrintSummary() {
  const std::map<std::string, double>& r = Results();
  for (const auto& [name, seconds] : r)
    std::printf("%s %.6f\n", name.c_str(), seconds);
  for (const char* kind : {"initialize", "invoice_to_gui"}) {
    const auto small = r.find(std::string(kind) + "_100k");
    const auto large = r.find(std::string(kind) + "_1M");
    if (small != r.end() && large != r.end() && small->second > 0)
      std::printf("%s_ratio_1M_100k %.2f\n", kind, large->second / small->second);
  }
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  InitDpiScaling();
  InitGridFormatSettings();
  InitializeQuillonUnit();
  for (int activities : {100000, 1000000}) {
    benchmark::RegisterBenchmark("Initialize", BM_Initialize)->Arg(activities)->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    benchmark::RegisterBenchmark("InvoiceToGUI", BM_InvoiceToGUI)->Arg(activities)
        ->Unit(benchmark::kMillisecond)->Iterations(3);
  }
  RunBenchmarks(argc, argv);
  PrintSummary();
  return 0;
}
