// The copies of the data file, each measure beside its anchor on the same bytes in the same run:
// - the start's decision whether a copy holds newer work of the data file as it stands (TDataState::Is), where
//   nothing of the data file moved and where its times moved but not its bytes, against a plain load of the data
//   file (what a start does anyway) and one plain read of its bytes, for data files of the size of 100k and 1M
//   activities; and the load that sums the bytes as they pass (a session's load of its data file) against the plain
//   one;
// - a save, a session's end and a start that offers a copy, with 10,000 copies of the data file's size kept beside
//   it (each of other bytes), against the same with none.
// Summary lines `<name> <measured>` end the output.

#include "app/DataFileStore.h"
#include "bench/support/BenchMain.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

// The program around the store: a model that is one text.
class BenchHost : public TDataFileHost {
public:
  explicit BenchHost(const QString& folder) : fFolder(folder) {}
  QString ProjectFileName() override { return fFolder + "/QuillonData.xml"; }
  bool GetBinFile(bool) override { return false; }
  void SetBinFile(bool) override {}
  int BackupInterval() override { return 1; }
  QString VersionText() override { return QStringLiteral("1.0"); }
  void WriteModel(TTreeFilerNode& root, TQuillonActivitySnapshot*) override { root.WriteString("Projects", model); }
  qsizetype ActivityCount() override { return 0; }
  void WriteWindowKeys(TTreeFilerNode& root, int archiveNr) override { root.WriteInteger("ArchiveNr", archiveNr); }
  int ReadWindowKeys(TTreeFilerNode& root) override { return root.ReadInteger("ArchiveNr", 0); }
  void ReadModel(TTreeFilerNode& root) override { model = root.ReadString("Projects", ""); }
  void CreateInitialContent() override { model = "initial"; }
  TRecoveryAnswer AskLoadRecovery(const QString&, TRecoveryAnswer preferred) override {
    ++questions;
    return preferred == TRecoveryAnswer::raLoad ? TRecoveryAnswer::raIgnore : preferred;
  }
  TMissingAnswer AskMissingFile(const QString&, const QStringList&, int&) override { return TMissingAnswer::maIgnore; }
  QString LocateFile() override { return {}; }
  TUnwritableAnswer AskUnwritableFile(const QString&, bool) override { return TUnwritableAnswer::uaIgnore; }
  int ChooseCopy(const QString&, const QStringList&) override { return -1; }
  TExitSaveAnswer AskExitSaveFailed(const QString&) override { return TExitSaveAnswer::esQuit; }
  QString ChooseFolder() override { return {}; }
  QStringList EmergencyFolders() override { return {}; }
  bool HoldsDataFolder() override { return true; }
  void RunSaving(const std::function<void()>& work) override { work(); }
  void ShowError(const QString&) override {}
  void ShowInformation(const QString&) override {}
  void ReportSilentSaveFailure(const QString&) override {}
  void WriteToJournal(const QString&) override {}
  void Terminate() override {}
  void ProcessMessages(int) override {}

  QString fFolder;
  QString model;
  int questions = 0;
};

std::map<std::string, double> Summary;

double Seconds(const std::chrono::steady_clock::time_point& start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A data file of about size bytes in folder, written by a save.
void WriteDataFile(BenchHost& host, qint64 size, const QString& model) {
  host.model = model + QString(size - 300, u'x');
  TDataFileStore store(host);
  store.Save(TQUILSaveMode::qsmSilent);
}

// One read of the file's bytes, a piece at a time, as the anchor of what "one read" costs.
qint64 ReadOnce(const QString& file) {
  QFile in(file);
  in.open(QIODevice::ReadOnly);
  QByteArray piece(1 << 20, Qt::Uninitialized);
  qint64 total = 0;
  for (qint64 read; (read = in.read(piece.data(), piece.size())) > 0;)
    total += read;
  return total;
}

// The decision at start beside a plain load of the same data file and one read of its bytes.
void BM_Decision(benchmark::State& state) {
  const qint64 size = state.range(0) << 20;
  const std::string label = std::to_string(state.range(1)) + "k";
  QTemporaryDir dir;
  BenchHost host(dir.path());
  WriteDataFile(host, size, QStringLiteral("data"));
  const QString data = host.ProjectFileName();
  double summedLoad = 0, load = 0, read = 0, unmoved = 0, moved = 0;
  int rounds = 0;
  for (auto _ : state) {
    // The load a session makes of the data file, which records its state and the checksum of its bytes.
    TDataState recorded;
    auto start = std::chrono::steady_clock::now();
    {
      TTreeFilerNode tree;
      benchmark::DoNotOptimize(ReadTreeFile(data, tree, &recorded));
    }
    summedLoad += Seconds(start);
    start = std::chrono::steady_clock::now();
    {
      TTreeFilerNode tree;
      benchmark::DoNotOptimize(ReadTreeFile(data, tree));
    }
    load += Seconds(start);
    start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(ReadOnce(data));
    read += Seconds(start);
    start = std::chrono::steady_clock::now();
    const bool same = recorded.Is(data);
    unmoved += Seconds(start);
    // Its times moved (touch), its bytes as they were.
    ::utimensat(AT_FDCWD, QFile::encodeName(data).constData(), nullptr, 0);
    start = std::chrono::steady_clock::now();
    const bool stillSame = recorded.Is(data);
    moved += Seconds(start);
    if (!same || !stillSame)
      state.SkipWithError("the decision did not know the data file's bytes");
    ++rounds;
  }
  Summary["plain-load-ms-" + label] = load / rounds * 1000;
  Summary["load-with-checksum-ms-" + label] = summedLoad / rounds * 1000;
  Summary["one-read-ms-" + label] = read / rounds * 1000;
  Summary["decision-unmoved-ms-" + label] = unmoved / rounds * 1000;
  Summary["decision-moved-ms-" + label] = moved / rounds * 1000;
}
BENCHMARK(BM_Decision)->Args({62, 100})->Args({625, 1000})->Iterations(3)->Unit(benchmark::kMillisecond);

// A folder with a small data file and `kept` dated copies of its size beside it, each of other bytes.
void FillCopies(BenchHost& host, int kept) {
  WriteDataFile(host, 40 << 10, QStringLiteral("data"));
  const QByteArray bytes = [&] {
    QFile in(host.ProjectFileName());
    in.open(QIODevice::ReadOnly);
    return in.readAll();
  }();
  for (int i = 0; i < kept; ++i) {
    QByteArray copy = bytes;
    const QByteArray tag = QByteArray::number(i).rightJustified(8, '0');
    copy.replace(copy.indexOf("xxxxxxxx"), 8, tag);
    QFile out(QStringLiteral("%1/QuillonData_kept_20260101_%2-%3.bak")
                  .arg(host.fFolder)
                  .arg(i % 24 * 100 + i % 60, 4, 10, QLatin1Char('0'))
                  .arg(i));
    out.open(QIODevice::WriteOnly);
    out.write(copy);
  }
}

// A save, a session's end and a start with a copy to offer, with none or 10,000 copies kept beside the data file.
void BM_ManyCopies(benchmark::State& state) {
  const int kept = static_cast<int>(state.range(0));
  const std::string label = kept == 0 ? "none" : std::to_string(kept);
  QTemporaryDir dir;
  BenchHost host(dir.path());
  FillCopies(host, kept);
  double save = 0, end = 0, start = 0;
  int rounds = 0;
  for (auto _ : state) {
    TDataFileStore store(host);
    store.Load(host.ProjectFileName(), false, false);
    auto at = std::chrono::steady_clock::now();
    store.Save(TQUILSaveMode::qmsMessageOnError);
    save += Seconds(at);
    at = std::chrono::steady_clock::now();
    store.SaveForClose(true);
    end += Seconds(at);
    // A session that ended without its save: the next start offers its recovery file (Ignore keeps it aside).
    QString error;
    {
      TDataFileStore crashed(host);
      crashed.Load(host.ProjectFileName(), false, false);
      crashed.WriteCopy(RecoveryName(host.ProjectFileName()), error);
    }
    at = std::chrono::steady_clock::now();
    TDataFileStore next(host);
    next.Load(host.ProjectFileName(), false, false);
    start += Seconds(at);
    ++rounds;
  }
  Summary["save-ms-copies-" + label] = save / rounds * 1000;
  Summary["session-end-ms-copies-" + label] = end / rounds * 1000;
  Summary["start-with-a-copy-ms-copies-" + label] = start / rounds * 1000;
}
BENCHMARK(BM_ManyCopies)->Arg(0)->Arg(10000)->Iterations(3)->Unit(benchmark::kMillisecond);

void PrintSummary() {
  std::printf("\nSummary: milliseconds\n");
  for (const auto& [name, value] : Summary)
    std::printf("%s %.2f\n", name.c_str(), value);
  for (const char* size : {"100k", "1000k"}) {
    const std::string s = size;
    if (Summary.count("plain-load-ms-" + s))
      std::printf("decision-unmoved/plain-load-%s %.4f\ndecision-moved/one-read-%s %.2f\n"
                  "load-with-checksum/plain-load-%s %.2f\n",
                  size, Summary["decision-unmoved-ms-" + s] / Summary["plain-load-ms-" + s], size,
                  Summary["decision-moved-ms-" + s] / Summary["one-read-ms-" + s], size,
                  Summary["load-with-checksum-ms-" + s] / Summary["plain-load-ms-" + s]);
  }
  for (const char* what : {"save", "session-end", "start-with-a-copy"}) {
    const std::string w = what;
    if (Summary.count(w + "-ms-copies-none") && Summary.count(w + "-ms-copies-10000"))
      std::printf("%s-ms-added-by-10000-copies %.2f\n", what,
                  Summary[w + "-ms-copies-10000"] - Summary[w + "-ms-copies-none"]);
  }
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  RunBenchmarks(argc, argv);
  PrintSummary();
  return 0;
}
