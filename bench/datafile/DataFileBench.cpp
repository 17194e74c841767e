// The data file's content: a model of 100 projects written into a tree and saved (XML and binary form), and the
// file loaded and read back into a new model.
//
// Every case is split into its two phases: the model's own (model -> tree, tree -> model) and the tree file's
// (tree -> file, file -> tree), measured in the same operation, so that the share of the model layer shows.
// Loads and reads run in a new process of this program each, the way the program reads its data file at start
// (see bench/treefile): "cold" is that fresh process as it is; the benchmark time ("warm") first faults in
// enough heap and keeps it, so that the times are the code's own. Writes run in the benchmark process, whose heap
// keeps what it once faulted in (no trimming, no separately mapped blocks), after one write that is not timed.
// The tree of each write is freed after it, with the allocator's merging of the freed blocks, which glibc puts
// off until the next larger request: that is the cost of freeing the last tree, not of writing the next one
// (in the program any larger allocation between two saves runs it).
//
// Counters: ms per operation, tree_ms and model_ms for the phases, model/tree (their ratio), total/tree (the
// whole operation against the tree file's phase), the file size, and the peak RSS (VmHWM) of the operation.

#include "model/QuillonUnit.h"
#include "treefile/TreeFiler.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include "bench/support/BenchMain.h"
#include "bench/support/BenchTime.h"
#include "bench/support/BenchModel.h"
#include "bench/support/ChildRun.h"

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <limits>
#include <malloc.h>
#include <map>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

QString FilePath(int activities, const std::string& kind) {
  return WorkDir().filePath(QStringLiteral("QuillonData-%1.%2").arg(activities).arg(QString::fromStdString(kind)));
}

bool SaveTree(const TTreeFilerNode& tree, const std::string& kind, const QString& file) {
  return kind == "xml" ? tree.SaveToXML(file, false) : tree.SaveToBinary(file);
}

bool LoadTree(TTreeFilerNode& tree, const std::string& kind, const QString& file) {
  return kind == "xml" ? tree.LoadFromXML(file, false) : tree.LoadFromBinary(file);
}

struct Phases {
  double tree = -1;  // negative: the operation failed
  double model = 0;
  long peakKB = 0;
  long riseKB = 0;
  double free = 0;  // freeing the tree after a read, as the program does once the model holds the data
};

// Seconds per phase of each case and size, for the summary.
std::map<std::string, std::map<int, Phases>>& Results() {
  static std::map<std::string, std::map<int, Phases>> results;
  return results;
}

// Frees the tree and lets the allocator merge the freed blocks now (a request above the small sizes does that).
void FreeTree(std::unique_ptr<TTreeFilerNode>& tree) {
  tree.reset();
  void* volatile block = malloc(1 << 20);
  free(block);
}

void SetCounters(benchmark::State& state, const QString& file, const Phases& p) {
  state.counters["ms"] = (p.tree + p.model) * 1e3;
  state.counters["tree_ms"] = p.tree * 1e3;
  state.counters["model_ms"] = p.model * 1e3;
  state.counters["model/tree"] = p.model / p.tree;
  state.counters["total/tree"] = (p.tree + p.model) / p.tree;
  state.counters["fileMB"] = static_cast<double>(QFileInfo(file).size()) / 1e6;
  state.counters["peakRSS_MB"] = static_cast<double>(p.peakKB) / 1024.0;
}

void BM_Write(benchmark::State& state, const std::string& kind) {
  const int n = static_cast<int>(state.range(0));
  BuildModel(n);
  const QString file = FilePath(n, kind);
  auto warmUp = std::make_unique<TTreeFilerNode>();
  GetQuillon()->WriteToFiler(*warmUp);
  FreeTree(warmUp);
  Phases sum;
  long peakKB = 0;
  for (auto _ : state) {
    auto tree = std::make_unique<TTreeFilerNode>();
    ResetPeakRSS();
    const auto start = Clock::now();
    GetQuillon()->WriteToFiler(*tree);
    const double model = Seconds(start);
    const auto saved = Clock::now();
    if (!SaveTree(*tree, kind, file)) {
      state.SkipWithError("save failed");
      return;
    }
    const double treeSeconds = Seconds(saved);
    peakKB = std::max(peakKB, StatusKB("VmHWM"));
    FreeTree(tree);
    state.SetIterationTime(model + treeSeconds);
    sum.model += model;
    sum.tree = (sum.tree < 0 ? 0 : sum.tree) + treeSeconds;
  }
  const double iterations = static_cast<double>(state.iterations());
  const Phases perOp{sum.tree / iterations, sum.model / iterations, peakKB, 0};
  SetCounters(state, file, perOp);
  Results()[kind + " write"][n] = perOp;
  FinalizeQuillonUnit();
}

// The child's side of a read: with prefaultBytes, the heap first holds that much touched memory, which stays with
// the process (RunInChild sets the allocator up for that).
Phases ReadHere(const std::string& kind, const QString& file, size_t prefaultBytes) {
  PrefaultHeap(prefaultBytes);
  GetQuillon();
  Phases result;
  const long before = StatusKB("VmRSS");
  ResetPeakRSS();
  auto tree = std::make_unique<TTreeFilerNode>();
  const auto start = Clock::now();
  if (!LoadTree(*tree, kind, file))
    return result;
  result.tree = Seconds(start);
  const auto loaded = Clock::now();
  GetQuillon()->ReadFromFiler(*tree);
  result.model = Seconds(loaded);
  const auto read = Clock::now();
  FreeTree(tree);
  result.free = Seconds(read);
  result.peakKB = StatusKB("VmHWM");
  result.riseKB = result.peakKB - before;
  return result;
}

// Runs a read in a new process of this program (see main), which reports its result on a pipe.
Phases RunInChild(const std::string& kind, const QString& file, size_t prefaultBytes) {
  return ::RunInChild<Phases>("bench_datafile", "--read-child", kind, file.toStdString(), prefaultBytes);
}

// The file a read starts from, written first when a filter left out the writes.
void EnsureFile(int activities, const std::string& kind) {
  if (QFile::exists(FilePath(activities, kind)))
    return;
  BuildModel(activities);
  TTreeFilerNode tree;
  GetQuillon()->WriteToFiler(tree);
  SaveTree(tree, kind, FilePath(activities, kind));
  FinalizeQuillonUnit();
}

void BM_Read(benchmark::State& state, const std::string& kind) {
  const int n = static_cast<int>(state.range(0));
  EnsureFile(n, kind);
  const QString file = FilePath(n, kind);
  const Phases cold = RunInChild(kind, file, 0);
  if (cold.tree < 0) {
    state.SkipWithError("load failed");
    return;
  }
  // Room for what the cold read needed, plus the allocator's own slack.
  const size_t prefault = static_cast<size_t>(cold.riseKB) * 1024 * 5 / 4 + (64u << 20);
  Phases sum{0, 0, cold.peakKB, cold.riseKB};
  for (auto _ : state) {
    const Phases warm = RunInChild(kind, file, prefault);
    if (warm.tree < 0) {
      state.SkipWithError("load failed");
      return;
    }
    state.SetIterationTime(warm.tree + warm.model);
    sum.tree += warm.tree;
    sum.model += warm.model;
    sum.free += warm.free;
  }
  const double iterations = static_cast<double>(state.iterations());
  const Phases perOp{sum.tree / iterations, sum.model / iterations, cold.peakKB, cold.riseKB, sum.free / iterations};
  SetCounters(state, file, perOp);
  state.counters["cold_ms"] = (cold.tree + cold.model) * 1e3;
  state.counters["cold model/tree"] = cold.model / cold.tree;
  Results()[kind + " read"][n] = perOp;
  Results()[kind + " read cold"][n] = cold;
}

// The anchor: pugixml's parse of the same XML bytes from memory in this process, warm (the best of a few runs
// after one that is not counted).
void BM_PugixmlParse(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  EnsureFile(n, "xml");
  QFile file(FilePath(n, "xml"));
  file.open(QIODevice::ReadOnly);
  const QByteArray bytes = file.readAll();
  {
    pugi::xml_document first;
    first.load_buffer(bytes.constData(), static_cast<size_t>(bytes.size()));
  }
  double best = 1e9;
  for (auto _ : state) {
    pugi::xml_document document;
    const auto start = Clock::now();
    if (!document.load_buffer(bytes.constData(), static_cast<size_t>(bytes.size()))) {
      state.SkipWithError("pugixml cannot parse the file");
      return;
    }
    const double seconds = Seconds(start);
    best = std::min(best, seconds);
    state.SetIterationTime(seconds);
  }
  Results()["pugixml parse"][n] = Phases{best, 0, 0, 0, 0};
}

void Register(const std::string& name, void (*function)(benchmark::State&, const std::string&),
              const std::string& kind, int activities, bool read) {
  const int iterations = activities >= 1000000 ? (read ? 1 : 2) : activities >= 100000 ? 3 : 5;
  benchmark::RegisterBenchmark(name.c_str(), function, kind)
      ->Arg(activities)
      ->Iterations(iterations)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
}

void PrintSummary() {
  std::printf("\nSummary: seconds per operation (model phase + tree file phase), peak RSS\n");
  for (const auto& [name, sizes] : Results()) {
    std::printf("  %-16s", name.c_str());
    for (const auto& [n, p] : sizes)
      std::printf("  %7d: %7.3f s (%.3f + %.3f, %5.0f MB)", n, p.model + p.tree, p.model, p.tree,
                  static_cast<double>(p.peakKB) / 1024.0);
    if (sizes.count(100000) && sizes.count(1000000)) {
      const Phases& small = sizes.at(100000);
      const Phases& large = sizes.at(1000000);
      std::printf("   1M/100k = %.2f (model %.2f)", (large.model + large.tree) / (small.model + small.tree),
                  large.model / small.model);
    }
    std::printf("\n");
  }
  // The whole load as the program does it (file to model, the tree freed) against pugixml's parse of the bytes.
  const auto& r = Results();
  if (r.count("xml read") && r.count("pugixml parse") && r.at("xml read").count(100000) &&
      r.at("pugixml parse").count(100000)) {
    const Phases& load = r.at("xml read").at(100000);
    std::printf("  whole XML load at 100000 (tree %.3f + model %.3f + freeing %.3f s) against pugixml's parse (%.3f s)\n",
                load.tree, load.model, load.free, r.at("pugixml parse").at(100000).tree);
  }
  std::printf("  total / tree file phase (target <= 2):\n");
  for (const auto& [name, sizes] : Results()) {
    std::printf("  %-16s", name.c_str());
    for (const auto& [n, p] : sizes)
      std::printf("  %7d: %.2f", n, (p.model + p.tree) / p.tree);
    std::printf("\n");
  }
  if (r.count("xml read") && r.count("pugixml parse") && r.at("xml read").count(100000) &&
      r.at("pugixml parse").count(100000)) {
    const Phases& load = r.at("xml read").at(100000);
    std::printf("load/pugixml %.2f\n",
                (load.tree + load.model + load.free) / r.at("pugixml parse").at(100000).tree);
  }
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  InitializeQuillonUnit();
  // A read run for RunInChild: kind, file, bytes to fault in first, and the pipe to report on.
  ServeChildRun(argc, argv, "--read-child", [](const std::string& kind, const std::string& path, size_t prefault) {
    return ReadHere(kind, QString::fromLocal8Bit(path.c_str()), prefault);
  });
  // The writes' heap keeps its memory, as the reads' heap does (RunInChild).
  mallopt(M_MMAP_MAX, 0);
  mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());
  for (const int activities : {10000, 100000, 1000000}) {
    for (const std::string kind : {"xml", "bin"}) {
      Register(kind == "xml" ? "XmlWrite" : "BinaryWrite", BM_Write, kind, activities, false);
      Register(kind == "xml" ? "XmlRead" : "BinaryRead", BM_Read, kind, activities, true);
    }
    benchmark::RegisterBenchmark("PugixmlParse", BM_PugixmlParse)
        ->Arg(activities)
        ->Iterations(activities >= 1000000 ? 2 : 4)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  }
  RunBenchmarks(argc, argv);
  PrintSummary();
  FinalizeQuillonUnit();
  return 0;
}
