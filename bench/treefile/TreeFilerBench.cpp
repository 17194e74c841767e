// The tree file on trees shaped like a data file (100 projects, 15 values per activity), against pugixml's DOM
// parse of the same XML bytes.
//
// Headline: parsing the XML bytes from memory into a tree, ours against pugixml, on the same bytes and in the
// same process run:
// - warm: both parse alternately in one fresh process of this program whose heap first faults in enough memory
//   and keeps it (no trimming, no blocks mapped apart), the first round not timed: pugixml's memory is reused
//   from that heap, ours is mapped anew by each tree and handed back when it goes (as the program does);
// - cold: each parse in a fresh process that first reads the file into memory, as a program at its start.
// In the warm process also: our binary load from memory, against our XML parse, and the binary save (into
// memory) of the tree it loaded, against the binary load. Further: the peak memory of a load from the XML file
// in a fresh process against the file size (and what of it stays after the tree is freed), the saves in the
// benchmark process, and a read of the values back.
//
// The binary reader's bound: files that inflate beyond any real file of their size (60 million empty nodes in
// 3.5 MB, one text of 1 GiB in 1 MB) and the worst that a file of 3.5 MB may hold within the bound (the text of
// one repeated character that any stream may hold and long texts between incompressible values, or empty nodes
// between incompressible values), each loaded from its file in a fresh process as the program does, against
// zlib's plain inflate of the same bytes.
//
// The run ends with a summary: the figures per size, then one line per target, "<name> <measured>", at 100,000
// activities, and the bound's seconds.

#include "treefile/TreeFiler.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include "bench/support/BenchMain.h"
#include "bench/support/BenchTime.h"
#include "bench/support/ChildRun.h"

#include <benchmark/benchmark.h>
#include <pugixml.hpp>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr int kProjects = 100;
constexpr int kHeadline = 100000;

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

// The files of a size, written once (through the saves of this program).
void EnsureFiles(int activities) {
  if (QFile::exists(FilePath(activities, "xml")) && QFile::exists(FilePath(activities, "bin")))
    return;
  const bool built = !Trees().count(activities);
  Tree(activities).SaveToXML(FilePath(activities, "xml"), false);
  Tree(activities).SaveToBinary(FilePath(activities, "bin"));
  if (built)
    Trees().erase(activities);
}

QByteArray ReadFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

double FileMB(int activities, const char* extension) {
  return static_cast<double>(QFileInfo(FilePath(activities, extension)).size()) / 1e6;
}

// Seconds (or ratios) per case and size, for the summary at the end.
std::map<std::string, std::map<int, double>>& Results() {
  static std::map<std::string, std::map<int, double>> results;
  return results;
}

// The parses and loads, each from bytes in memory.
bool ParseOurs(const QByteArray& bytes) {
  QByteArray copy = bytes;  // shares the bytes
  QBuffer buffer(&copy);
  buffer.open(QIODevice::ReadOnly);
  TTreeFilerNode tree;
  return tree.LoadFromXML(buffer, false);
}

bool ParsePugi(const QByteArray& bytes) {
  pugi::xml_document document;
  return static_cast<bool>(document.load_buffer(bytes.constData(), static_cast<size_t>(bytes.size())));
}

bool LoadBinary(const QByteArray& bytes) {
  QByteArray copy = bytes;
  QBuffer buffer(&copy);
  buffer.open(QIODevice::ReadOnly);
  TTreeFilerNode tree;
  return tree.LoadFromBinary(buffer);
}

// Seconds of one operation (freeing what it made included), or a negative value when it failed.
double Time(const std::function<bool()>& operation) {
  const auto start = Clock::now();
  return operation() ? Seconds(start) : -1;
}

// A run in a fresh process: what it reports (negative times: the operation failed).
struct ChildResult {
  double seconds = -1;
  long riseKB = 0;  // peak RSS during the operation over the RSS before it
  long keptKB = 0;  // RSS after the tree was freed over the RSS before the operation
  // The warm run's averages.
  double xml = -1;
  double pugixml = -1;
  double binary = -1;
  double binarySave = -1;
};

QString BinaryPath(const QString& xmlPath) {
  return xmlPath.left(xmlPath.size() - 3) + QStringLiteral("bin");
}

// The warm run: rounds of each operation, alternately, after one round that is not timed.
ChildResult RunWarm(const QString& xmlFile, int rounds) {
  const QByteArray xml = ReadFile(xmlFile);
  const QByteArray binary = ReadFile(BinaryPath(xmlFile));
  ChildResult result;
  double sums[4] = {};
  for (int round = 0; round <= rounds; ++round) {
    double times[4] = {Time([&] { return ParseOurs(xml); }), Time([&] { return ParsePugi(xml); }),
                       Time([&] { return LoadBinary(binary); }), -1};
    // The save alone, of the tree the binary bytes hold.
    QByteArray copy = binary;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    TTreeFilerNode tree;
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    if (tree.LoadFromBinary(buffer))
      times[3] = Time([&] { return tree.SaveToBinary(out); });
    if (*std::min_element(times, times + 4) < 0)
      return result;
    for (int k = 0; k < 4 && round > 0; ++k)
      sums[k] += times[k] / rounds;
  }
  result.xml = sums[0];
  result.pugixml = sums[1];
  result.binary = sums[2];
  result.binarySave = sums[3];
  return result;
}

// The child's side: reads the file into memory (not timed), then parses or loads it; "xml-file" loads the
// file itself, as the program does, and reports the memory.
ChildResult RunHere(const std::string& kind, const std::string& path, size_t prefault) {
  const QString file = QString::fromStdString(path);
  if (kind.rfind("warm", 0) == 0) {
    PrefaultHeap(prefault);
    return RunWarm(file, std::stoi(kind.substr(4)));
  }
  const QByteArray bytes = kind == "xml-file" ? QByteArray() : ReadFile(file);
  ChildResult result;
  const long before = StatusKB("VmRSS");
  ResetPeakRSS();
  if (kind == "binary-file") {
    const auto start = Clock::now();
    auto tree = std::make_unique<TTreeFilerNode>();
    result.binary = tree->LoadFromBinary(file) ? 1 : 0;
    result.seconds = Seconds(start);
    result.riseKB = StatusKB("VmHWM") - before;
    return result;
  }
  if (kind == "xml-file") {
    const auto start = Clock::now();
    auto tree = std::make_unique<TTreeFilerNode>();
    const bool ok = tree->LoadFromXML(file, false);
    result.seconds = ok ? Seconds(start) : -1;
    result.riseKB = StatusKB("VmHWM") - before;
    tree.reset();
    result.keptKB = StatusKB("VmRSS") - before;
    return result;
  }
  if (kind == "ours")
    result.seconds = Time([&] { return ParseOurs(bytes); });
  else if (kind == "pugixml")
    result.seconds = Time([&] { return ParsePugi(bytes); });
  else
    result.seconds = Time([&] { return LoadBinary(bytes); });
  result.riseKB = StatusKB("VmHWM") - before;
  return result;
}

ChildResult RunCold(const std::string& kind, const QString& file) {
  return ::RunInChild<ChildResult>("bench_treefile", "--child", kind, file.toStdString(), 0);
}

ChildResult RunWarm(int rounds, const QString& file, size_t prefault) {
  return ::RunInChild<ChildResult>("bench_treefile", "--child", "warm" + std::to_string(rounds), file.toStdString(),
                                   prefault);
}

void Report(benchmark::State& state, const std::string& name, double seconds) {
  state.counters[name + "_ms"] = seconds * 1e3;
  Results()[name][static_cast<int>(state.range(0))] = seconds;
}

int Rounds(int activities) {
  return activities >= 1000000 ? 2 : activities >= 100000 ? 4 : 8;
}

// The headline: ours and pugixml on the same XML bytes, cold and warm; our binary load and save with them.
void BM_Loads(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  EnsureFiles(n);
  const QString xml = FilePath(n, "xml");
  const int rounds = Rounds(n);
  double cold[3] = {};
  long rise = 0;
  ChildResult warm;
  for (auto _ : state) {
    const int coldRounds = std::max(1, rounds / 2);
    for (int round = 0; round < coldRounds; ++round) {
      const ChildResult runs[3] = {RunCold("ours", xml), RunCold("pugixml", xml), RunCold("binary", FilePath(n, "bin"))};
      for (int k = 0; k < 3; ++k) {
        if (runs[k].seconds < 0) {
          state.SkipWithError("load failed");
          return;
        }
        cold[k] += runs[k].seconds / coldRounds;
        rise = std::max(rise, runs[k].riseKB);
      }
    }
    // Heap for what the largest cold load needed (pugixml's; a tree that maps its memory needs none), plus the
    // allocator's own slack.
    warm = RunWarm(rounds, xml, static_cast<size_t>(rise) * 1024 * 5 / 4 + (64u << 20));
    if (warm.xml < 0) {
      state.SkipWithError("warm run failed");
      return;
    }
    state.SetIterationTime(warm.xml);
  }
  Report(state, "xml parse cold", cold[0]);
  Report(state, "pugixml parse cold", cold[1]);
  Report(state, "binary load cold", cold[2]);
  Report(state, "xml parse", warm.xml);
  Report(state, "pugixml parse", warm.pugixml);
  Report(state, "binary load", warm.binary);
  Report(state, "binary save", warm.binarySave);
  state.counters["ours/pugixml"] = warm.xml / warm.pugixml;
  state.counters["fileMB"] = FileMB(n, "xml");
}

// Saves into memory, the tree built once.
void MeasureSave(benchmark::State& state, const char* name, const std::function<bool(TTreeFilerNode&, QIODevice&)>& save) {
  const int n = static_cast<int>(state.range(0));
  TTreeFilerNode& tree = Tree(n);
  double total = 0;
  const int rounds = Rounds(n);
  for (auto _ : state) {
    for (int round = 0; round <= rounds; ++round) {
      QBuffer buffer;
      buffer.open(QIODevice::WriteOnly);
      const auto start = Clock::now();
      if (!save(tree, buffer)) {
        state.SkipWithError("save failed");
        return;
      }
      if (round > 0)  // the first round is not timed
        total += Seconds(start);
    }
    state.SetIterationTime(total / rounds);
  }
  Report(state, name, total / rounds);
}

void BM_XmlSave(benchmark::State& state) {
  MeasureSave(state, "xml save", [](TTreeFilerNode& tree, QIODevice& device) { return tree.SaveToXML(device); });
}

void BM_BinarySave(benchmark::State& state) {
  MeasureSave(state, "binary save here",
              [](TTreeFilerNode& tree, QIODevice& device) { return tree.SaveToBinary(device); });
  const int n = static_cast<int>(state.range(0));
  EnsureFiles(n);
  Trees().erase(n);  // the cases after this one start from the files alone
}

// The memory of a load from the XML file in a fresh process: the peak over the file size, and what stays
// once the tree is freed.
void BM_TreePeak(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  EnsureFiles(n);
  ChildResult result;
  for (auto _ : state) {
    result = RunCold("xml-file", FilePath(n, "xml"));
    if (result.seconds < 0) {
      state.SkipWithError("load failed");
      return;
    }
    state.SetIterationTime(result.seconds);
  }
  const double fileKB = FileMB(n, "xml") * 1e6 / 1024;
  Results()["tree peak/file"][n] = static_cast<double>(result.riseKB) / fileKB;
  Results()["kept after free/file"][n] = static_cast<double>(result.keptKB) / fileKB;
  Results()["xml load cold (file)"][n] = result.seconds;
  state.counters["peakMB"] = static_cast<double>(result.riseKB) / 1024;
  state.counters["keptMB"] = static_cast<double>(result.keptKB) / 1024;
}

// Loads the binary file and reads four values of every activity, by name.
void BM_ReadBack(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  EnsureFiles(n);
  TTreeFilerNode tree;
  tree.LoadFromBinary(FilePath(n, "bin"));
  double sum = 0;
  double total = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    const int projects = tree.GetNodesMax(u"Project"_qs);
    for (int p = 0; p <= projects; ++p) {
      TTreeFilerNode* list = tree.GetNodes(u"Project"_qs, p)->GetNodeByName(u"Activities"_qs);
      const int last = list->GetNodesMax(u"Activity"_qs);
      for (int k = 0; k <= last; ++k) {
        TTreeFilerNode* activity = list->GetNodes(u"Activity"_qs, k);
        sum += activity->ReadDouble(u"Start"_qs, 0) + activity->ReadInteger(u"CloudID"_qs, 0);
        sum += activity->ReadString(u"Description"_qs, {}).size() + activity->ReadBool(u"Billable"_qs, false);
      }
    }
    const double seconds = Seconds(start);
    state.SetIterationTime(seconds);
    total += seconds;
  }
  benchmark::DoNotOptimize(sum);
  Report(state, "read back", total / static_cast<double>(state.iterations()));
}

// A binary tree file written record by record through zlib at its tightest level.
class TBinaryFileWriter {
public:
  explicit TBinaryFileWriter(const QString& path) : fFile(path) {
    fFile.open(QIODevice::WriteOnly);
    deflateInit(&fZ, Z_BEST_COMPRESSION);
  }
  ~TBinaryFileWriter() { deflateEnd(&fZ); }

  void Int(int32_t value) {
    for (int i = 0; i < 4; ++i)
      fPending += static_cast<char>((static_cast<uint32_t>(value) >> (8 * i)) & 0xFF);
    Flush(Z_NO_FLUSH);
  }
  // A text of count units, as the bytes given (repeated as needed).
  void Text(int32_t count, const std::string& bytes) {
    Int(count);
    for (size_t left = static_cast<size_t>(count) * 2; left > 0;) {
      const size_t take = std::min(left, bytes.size());
      fPending.append(bytes, 0, take);
      left -= take;
      Flush(Z_NO_FLUSH);
    }
  }
  void Marker() { Text(2, std::string("<\0>\0", 4)); }
  // A record's start: the marker, an empty name and no attributes.
  void Record() {
    Marker();
    Int(0);
    Int(0);
  }
  void Finish() { Flush(Z_FINISH); }

private:
  void Flush(int flush) {
    if (flush == Z_NO_FLUSH && fPending.size() < (1u << 20))
      return;
    fZ.next_in = reinterpret_cast<Bytef*>(fPending.data());
    fZ.avail_in = static_cast<uInt>(fPending.size());
    char out[1 << 16];
    do {
      fZ.next_out = reinterpret_cast<Bytef*>(out);
      fZ.avail_out = sizeof out;
      deflate(&fZ, flush);
      fFile.write(out, static_cast<qint64>(sizeof out - fZ.avail_out));
    } while (fZ.avail_out == 0 || fZ.avail_in > 0);
    fPending.clear();
  }

  QFile fFile;
  z_stream fZ{};
  std::string fPending;
};

std::string RandomBytes(size_t size, uint32_t& seed) {
  std::string bytes(size, '\0');
  for (char& c : bytes) {
    seed = seed * 1103515245u + 12345u;
    c = static_cast<char>(seed >> 16);
  }
  return bytes;
}

struct BoundFile {
  const char* name;
  std::function<void(TBinaryFileWriter&)> write;
};

const BoundFile kBoundFiles[] = {
    {"bomb-nodes",
     [](TBinaryFileWriter& out) {  // the root with 60 million empty children
       out.Record();
       out.Int(0);
       out.Int(60000000);
       for (int i = 0; i < 60000000; ++i) {
         out.Record();
         out.Int(0);
         out.Int(0);
       }
     }},
    {"bomb-text",
     [](TBinaryFileWriter& out) {  // the root with one text of 1 GiB
       out.Record();
       out.Int(1);
       out.Text(512 << 20, "a");
       out.Int(0);
     }},
    {"bound-texts",
     [](TBinaryFileWriter& out) {  // the text that any stream may hold, then texts of 2 MB, each after an
                                   // incompressible value of 18 KB
       uint32_t seed = 1;
       out.Record();
       out.Int(321);
       out.Text(static_cast<int32_t>(kTreeFilerBinaryInflatedFloor / 2), "a");
       for (int i = 0; i < 160; ++i) {
         out.Text(9000, RandomBytes(18000, seed));
         out.Text(1 << 20, "a");
       }
       out.Int(0);
     }},
    {"bound-nodes",
     [](TBinaryFileWriter& out) {  // lists of 200 empty nodes, each list with an incompressible value of 70 bytes
       uint32_t seed = 1;
       out.Record();
       out.Int(0);
       out.Int(38000);
       for (int i = 0; i < 38000; ++i) {
         out.Record();
         out.Int(1);
         out.Text(35, RandomBytes(70, seed));
         out.Int(200);
         for (int k = 0; k < 200; ++k) {
           out.Record();
           out.Int(0);
           out.Int(0);
         }
       }
     }},
};

// zlib's plain inflate of a file's bytes, the output dropped.
double InflateSeconds(const QByteArray& bytes) {
  const auto start = Clock::now();
  z_stream z{};
  inflateInit(&z);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData()));
  z.avail_in = static_cast<uInt>(bytes.size());
  std::vector<char> out(1 << 20);
  int result;
  do {
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    result = inflate(&z, Z_NO_FLUSH);
  } while (result == Z_OK);
  inflateEnd(&z);
  return Seconds(start);
}

void BM_BinaryBound(benchmark::State& state) {
  for (auto _ : state) {
    double total = 0;
    for (const BoundFile& bound : kBoundFiles) {
      const QString file = WorkDir().filePath(QString::fromLatin1(bound.name) + QStringLiteral(".bin"));
      if (!QFile::exists(file)) {
        TBinaryFileWriter out(file);
        bound.write(out);
        out.Finish();
      }
      const ChildResult result = RunCold("binary-file", file);
      if (result.seconds < 0) {
        state.SkipWithError("the load did not run");
        return;
      }
      const std::string name = bound.name;
      state.counters[name + "_s"] = result.seconds;
      state.counters[name + "_peakMB"] = static_cast<double>(result.riseKB) / 1024;
      state.counters[name + "_loaded"] = result.binary;
      state.counters[name + "_fileMB"] = static_cast<double>(QFileInfo(file).size()) / 1e6;
      Results()[name + " seconds"][0] = result.seconds;
      Results()[name + " zlib inflate"][0] = InflateSeconds(ReadFile(file));
      Results()[name + " peak MB"][0] = static_cast<double>(result.riseKB) / 1024;
      Results()[name + " loaded"][0] = result.binary;
      total += result.seconds;
    }
    state.SetIterationTime(total);
  }
}

void Register(const char* name, void (*function)(benchmark::State&), int activities) {
  benchmark::RegisterBenchmark(name, function)
      ->Arg(activities)
      ->Iterations(1)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
}

double Figure(const std::string& name, int n) {
  const auto& r = Results();
  const auto it = r.find(name);
  if (it == r.end() || !it->second.count(n))
    return -1;
  return it->second.at(n);
}

double Ratio(const std::string& a, const std::string& b, int n) {
  const double x = Figure(a, n);
  const double y = Figure(b, n);
  return x > 0 && y > 0 ? x / y : -1;
}

void PrintSummary() {
  const auto& r = Results();
  std::printf("\nFigures (seconds per operation; memory as a multiple of the XML file size)\n");
  for (const auto& [name, figures] : r) {
    std::printf("  %-22s", name.c_str());
    for (const auto& [n, value] : figures)
      std::printf("  %7d: %8.3f", n, value);
    if (figures.count(100000) && figures.count(1000000) && figures.at(100000) > 0)
      std::printf("   1M/100k = %.2f", figures.at(1000000) / figures.at(100000));
    std::printf("\n");
  }
  struct Target {
    const char* name;
    const char* a;
    const char* b;
  } targets[] = {
      {"xml-parse/pugixml", "xml parse", "pugixml parse"},
      {"xml-parse-cold/pugixml-cold", "xml parse cold", "pugixml parse cold"},
      {"binary-load/xml-load", "binary load", "xml parse"},
      {"binary-save/binary-load", "binary save", "binary load"},
  };
  std::printf("\nRatios          ");
  std::set<int> sizes;
  for (const auto& [name, figures] : r)
    for (const auto& [n, value] : figures)
      sizes.insert(n);
  for (const int n : sizes)
    std::printf("  %9d", n);
  std::printf("\n");
  for (const Target& t : targets) {
    std::printf("  %-28s", t.name);
    for (const int n : sizes)
      std::printf("  %9.2f", Ratio(t.a, t.b, n));
    std::printf("\n");
  }
  std::printf("\n");
  for (const Target& t : targets)
    if (Ratio(t.a, t.b, kHeadline) > 0 && std::string(t.name).find("cold") == std::string::npos)
      std::printf("%s %.2f\n", t.name, Ratio(t.a, t.b, kHeadline));
  if (Figure("tree peak/file", kHeadline) > 0)
    std::printf("tree-peak/file %.2f\n", Figure("tree peak/file", kHeadline));
  for (const BoundFile& bound : kBoundFiles) {
    const std::string name = bound.name;
    if (Figure(name + " seconds", 0) >= 0)
      std::printf("%s-seconds %.3f\n%s/zlib-inflate %.2f\n", bound.name, Figure(name + " seconds", 0), bound.name,
                  Ratio(name + " seconds", name + " zlib inflate", 0));
  }
}

}  // namespace

int main(int argc, char** argv) {
  InitializeTreeFiler(true);
  ServeChildRun(argc, argv, "--child", [](const std::string& kind, const std::string& path, size_t prefault) {
    return RunHere(kind, path, prefault);
  });
  for (const int activities : {10000, 100000, 1000000}) {
    Register("XmlSave", BM_XmlSave, activities);
    Register("BinarySave", BM_BinarySave, activities);
    Register("Loads", BM_Loads, activities);
    Register("TreePeak", BM_TreePeak, activities);
    Register("ReadBack", BM_ReadBack, activities);
  }
  benchmark::RegisterBenchmark("BinaryBound", BM_BinaryBound)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
  RunBenchmarks(argc, argv);
  PrintSummary();
  return 0;
}
