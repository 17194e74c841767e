// Saving and loading a tree shaped like a data file, in both forms, against pugixml's DOM parse of the same
// XML file.
//
// Each load runs in a new process of this program, the way the program loads its data file at start: a fresh
// heap, so that what earlier cases freed does not decide the cost. "cold" is that fresh process as it is (every page
// of the new tree is faulted in, which this machine makes expensive); "warm" (the benchmark time) first
// faults in enough heap and keeps it (no trimming, no separately mapped blocks), so that the time is the
// parser's own. Saves and the read-back walk run in the benchmark process.
//
// Counters: ms per operation, MB/s over the file size, the file size, cold_ms, and of the cold load the peak
// RSS of its process and how far the load raised it.

#include "treefile/TreeFiler.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include "bench/support/ChildRun.h"

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <malloc.h>
#include <map>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kProjects = 100;

QTemporaryDir& WorkDir() {
  static QTemporaryDir dir;
  return dir;
}

QString FilePath(int activities, const char* extension) {
  return WorkDir().filePath(QStringLiteral("data-%1.%2").arg(activities).arg(QLatin1String(extension)));
}

// A data file's tree: settings, then Project[i] nodes with a few values and an Activities node holding
// Activity[k] nodes of 15 values each.
std::unique_ptr<TTreeFilerNode> BuildTree(int activities) {
  auto root = std::make_unique<TTreeFilerNode>();
  root->WriteString(u"QUILVersion"_qs, u"5.1.0"_qs);
  for (int i = 0; i < 25; ++i)
    root->WriteInteger(QStringLiteral("Setting%1").arg(i), i * 17);
  root->WriteString(u"ColumnWidths"_qs, u"120"_qs);
  root->WriteString(u"ColumnWidths"_qs, u"80"_qs, {}, 1);
  root->WriteString(u"ColumnWidths"_qs, u"300"_qs, {}, 2);
  TTreeFilerNode* status = root->GetNodeByName(u"Status"_qs);
  status->SetAsStringItem(0, u"Open"_qs);
  status->SetAsStringItem(1, u"Closed"_qs);
  const int perProject = activities / kProjects;
  int serial = 0;
  for (int p = 0; p < kProjects; ++p) {
    TTreeFilerNode* project = root->GetNodes(u"Project"_qs, p);
    project->WriteString(u"Name"_qs, QStringLiteral("Project %1 \u00E9").arg(p));
    project->WriteInteger(u"Color"_qs, 0x1FFFFFFF);
    project->WriteString(u"Client"_qs, QStringLiteral("Client %1").arg(p % 7));
    project->WriteString(u"Notes"_qs, u"First line of the notes\r\nhttps://example.com/p"_qs);
    project->WriteDouble(u"Budget"_qs, 1500.5 + p);
    project->WriteBool(u"Archived"_qs, p % 9 == 0);
    project->WriteInteger(u"CloudOptions"_qs, 1);
    TTreeFilerNode* tasks = project->GetNodeByName(u"Tasks"_qs);
    tasks->SetAsStringItem(0, u"Design"_qs);
    tasks->SetAsStringItem(1, u"Development"_qs);
    tasks->SetAsStringItem(2, u"Meeting"_qs);
    TTreeFilerNode* list = project->GetNodeByName(u"Activities"_qs);
    for (int k = 0; k < perProject; ++k, ++serial) {
      TTreeFilerNode* activity = list->GetNodes(u"Activity"_qs, k);
      const double start = 44000.0 + serial * 0.0123456789;
      activity->WriteDouble(u"Start"_qs, start);
      activity->WriteDouble(u"Stop"_qs, start + 0.0416666666666667);
      activity->WriteString(u"ID"_qs, QStringLiteral("$1A2B3C4D%1").arg(serial, 8, 16, QChar(u'0')).toUpper());
      activity->WriteString(u"Task"_qs, tasks->GetAsStringItem(k % 3));
      QString description = QStringLiteral("Worked on item %1 of the planning").arg(k);
      if (k % 7 == 0)
        description += u" <draft> & review"_qs;
      if (k % 10 == 0)
        description += u"\r\nSecond line of the description"_qs;
      activity->WriteString(u"Description"_qs, description);
      activity->WriteString(u"Status"_qs, u"Open"_qs);
      activity->WriteDouble(u"Price"_qs, 85.5);
      activity->WriteString(u"User"_qs, u"$1A2B3C4D"_qs);
      activity->WriteInteger(u"Modified"_qs, k % 3);
      activity->WriteBool(u"Billable"_qs, true);
      activity->WriteBool(u"Invoiced"_qs, k % 4 == 0);
      activity->WriteInteger(u"CloudID"_qs, 100000 + serial);
      activity->WriteInteger(u"TaskType"_qs, 0);
      activity->WriteDouble(u"Rate"_qs, 1.0);
      activity->WriteString(u"Invoice"_qs, k % 4 == 0 ? QStringLiteral("INV-%1").arg(k) : QString());
    }
  }
  return root;
}

std::map<int, std::unique_ptr<TTreeFilerNode>>& Trees() {
  static std::map<int, std::unique_ptr<TTreeFilerNode>> trees;
  return trees;
}

TTreeFilerNode& Tree(int activities) {
  auto& tree = Trees()[activities];
  if (!tree)
    tree = BuildTree(activities);
  return *tree;
}

// The files the loads read, written first when a filter left out the saves.
void EnsureFiles(int activities) {
  if (QFile::exists(FilePath(activities, "xml")) && QFile::exists(FilePath(activities, "bin")))
    return;
  Tree(activities).SaveToXML(FilePath(activities, "xml"), false);
  Tree(activities).SaveToBinary(FilePath(activities, "bin"));
  Trees().erase(activities);
}

// Seconds per operation of each case, for the summary at the end.
std::map<std::string, std::map<int, double>>& Results() {
  static std::map<std::string, std::map<int, double>> results;
  return results;
}

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void SetCounters(benchmark::State& state, const QString& file, double seconds) {
  const double megabytes = static_cast<double>(QFileInfo(file).size()) / 1e6;
  state.counters["ms"] = seconds * 1e3;
  state.counters["MB/s"] = megabytes / seconds;
  state.counters["fileMB"] = megabytes;
}

// Runs an operation in the benchmark process, timed per iteration.
void MeasureHere(benchmark::State& state, const char* name, const QString& file, const std::function<bool()>& prepare,
                 const std::function<bool()>& operation, const std::function<void()>& cleanup) {
  double total = 0;
  for (auto _ : state) {
    prepare();
    const auto start = Clock::now();
    if (!operation()) {
      state.SkipWithError("operation failed");
      return;
    }
    const double seconds = Seconds(start);
    state.SetIterationTime(seconds);
    total += seconds;
    cleanup();
  }
  const double perOp = total / static_cast<double>(state.iterations());
  SetCounters(state, file, perOp);
  Results()[name][static_cast<int>(state.range(0))] = perOp;
}

struct ChildResult {
  double seconds = -1;  // negative: the load failed
  long peakKB = 0;
  long riseKB = 0;
};

bool LoadFile(const std::string& kind, const std::string& path) {
  if (kind == "pugixml")
    return static_cast<bool>((new pugi::xml_document)->load_file(path.c_str()));
  const QString file = QString::fromStdString(path);
  if (kind == "xml")
    return (new TTreeFilerNode)->LoadFromXML(file, false);
  return (new TTreeFilerNode)->LoadFromBinary(file);
}

// The child's side: with prefaultBytes, the heap first holds that much touched memory, which stays with the
// process for the load (RunInChild sets the allocator up for that).
ChildResult LoadHere(const std::string& kind, const std::string& path, size_t prefaultBytes) {
  PrefaultHeap(prefaultBytes);
  ChildResult result;
  const long before = StatusKB("VmRSS");
  ResetPeakRSS();
  const auto start = Clock::now();
  const bool ok = LoadFile(kind, path);
  result.seconds = ok ? Seconds(start) : -1;
  result.peakKB = StatusKB("VmHWM");
  result.riseKB = result.peakKB - before;
  return result;
}

// Runs a load in a new process of this program (see main), which reports its result on a pipe.
ChildResult RunInChild(const std::string& kind, const QString& file, size_t prefaultBytes) {
  return ::RunInChild<ChildResult>("bench_treefile", "--load-child", kind, file.toStdString(), prefaultBytes);
}

void MeasureLoad(benchmark::State& state, const char* name, const char* kind, const QString& file) {
  const int activities = static_cast<int>(state.range(0));
  const ChildResult cold = RunInChild(kind, file, 0);
  if (cold.seconds < 0) {
    state.SkipWithError("load failed");
    return;
  }
  // Room for what the cold load needed, plus the allocator's own slack.
  const size_t prefault = static_cast<size_t>(cold.riseKB) * 1024 * 5 / 4 + (64u << 20);
  double total = 0;
  for (auto _ : state) {
    const ChildResult warm = RunInChild(kind, file, prefault);
    if (warm.seconds < 0) {
      state.SkipWithError("load failed");
      return;
    }
    state.SetIterationTime(warm.seconds);
    total += warm.seconds;
  }
  const double perOp = total / static_cast<double>(state.iterations());
  SetCounters(state, file, perOp);
  state.counters["cold_ms"] = cold.seconds * 1e3;
  state.counters["peakRSS_MB"] = static_cast<double>(cold.peakKB) / 1024.0;
  state.counters["riseRSS_MB"] = static_cast<double>(cold.riseKB) / 1024.0;
  Results()[name][activities] = perOp;
  Results()[std::string(name) + " cold"][activities] = cold.seconds;
}

bool Nothing() {
  return true;
}

void Release() {}

void BM_XmlSave(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  TTreeFilerNode& tree = Tree(n);
  const QString file = FilePath(n, "xml");
  MeasureHere(state, "XML save", file, Nothing, [&] { return tree.SaveToXML(file, false); }, Release);
}

void BM_BinarySave(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  TTreeFilerNode& tree = Tree(n);
  const QString file = FilePath(n, "bin");
  MeasureHere(state, "binary save", file, Nothing, [&] { return tree.SaveToBinary(file); }, Release);
  Trees().erase(n);  // the loads below start from the files alone
}

void BM_XmlLoad(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  EnsureFiles(n);
  const QString file = FilePath(n, "xml");
  MeasureLoad(state, "XML load", "xml", file);
}

void BM_PugiLoad(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  EnsureFiles(n);
  const QString file = FilePath(n, "xml");
  MeasureLoad(state, "pugixml load", "pugixml", file);
}

void BM_BinaryLoad(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  EnsureFiles(n);
  const QString file = FilePath(n, "bin");
  MeasureLoad(state, "binary load", "binary", file);
}

void BM_ReadBack(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  EnsureFiles(n);
  const QString file = FilePath(n, "bin");
  std::unique_ptr<TTreeFilerNode> node;
  double sum = 0;
  MeasureHere(
      state, "read back", file,
      [&] {
        node = std::make_unique<TTreeFilerNode>();
        return node->LoadFromBinary(file);
      },
      [&] {
        const int projects = node->GetNodesMax(u"Project"_qs);
        for (int p = 0; p <= projects; ++p) {
          TTreeFilerNode* list = node->GetNodes(u"Project"_qs, p)->GetNodeByName(u"Activities"_qs);
          const int last = list->GetNodesMax(u"Activity"_qs);
          for (int k = 0; k <= last; ++k) {
            TTreeFilerNode* activity = list->GetNodes(u"Activity"_qs, k);
            sum += activity->ReadDouble(u"Start"_qs, 0) + activity->ReadInteger(u"CloudID"_qs, 0);
            sum += activity->ReadString(u"Description"_qs, {}).size() + activity->ReadBool(u"Billable"_qs, false);
          }
        }
        return true;
      },
      [&] { node.reset(); });
  benchmark::DoNotOptimize(sum);
}

void Register(const char* name, void (*function)(benchmark::State&), int activities, bool load) {
  const int iterations = activities >= 1000000 ? (load ? 1 : 2) : activities >= 100000 ? 3 : 5;
  benchmark::RegisterBenchmark(name, function)
      ->Arg(activities)
      ->Iterations(iterations)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
}

void PrintSummary() {
  auto& r = Results();
  std::printf("\nSummary (seconds per operation)\n");
  for (const auto& [name, times] : r) {
    std::printf("  %-18s", name.c_str());
    for (const auto& [n, seconds] : times)
      std::printf("  %7d: %8.3f s", n, seconds);
    if (times.count(100000) && times.count(1000000))
      std::printf("   1M/100k = %.2f", times.at(1000000) / times.at(100000));
    std::printf("\n");
  }
  for (const char* suffix : {"", " cold"}) {
    const std::string xml = std::string("XML load") + suffix;
    const std::string pugi = std::string("pugixml load") + suffix;
    const std::string binary = std::string("binary load") + suffix;
    if (r.count(xml) && r.count(pugi) && r[xml].count(100000) && r[pugi].count(100000))
      std::printf("  %s / %s at 100000: %.2f\n", xml.c_str(), pugi.c_str(), r[xml][100000] / r[pugi][100000]);
    if (r.count(xml) && r.count(binary))
      for (const auto& [n, seconds] : r[binary])
        if (r[xml].count(n))
          std::printf("  %s / %s at %d: %.2f\n", binary.c_str(), xml.c_str(), n, seconds / r[xml][n]);
  }
}

}  // namespace

int main(int argc, char** argv) {
  InitializeTreeFiler(true);
  // A load run for RunInChild: kind, file, bytes to fault in first, and the pipe to report on.
  ServeChildRun(argc, argv, "--load-child", [](const std::string& kind, const std::string& path, size_t prefault) {
    return LoadHere(kind, path, prefault);
  });
  for (const int activities : {10000, 100000, 1000000}) {
    Register("XmlSave", BM_XmlSave, activities, false);
    Register("BinarySave", BM_BinarySave, activities, false);
    Register("XmlLoad", BM_XmlLoad, activities, true);
    Register("PugiLoad", BM_PugiLoad, activities, true);
    Register("BinaryLoad", BM_BinaryLoad, activities, true);
    Register("ReadBack", BM_ReadBack, activities, false);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  PrintSummary();
  return 0;
}
