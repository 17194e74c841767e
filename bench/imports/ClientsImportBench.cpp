// The clients CSV import over files of 30,000 and 300,000 rows, into a register of 100 clients:
// - Read: the anchor, the file's bytes read into the CSV table (decoded, cut into records and lines);
// - Plain: a plain file read and imported (every row a new client with the next free number);
// - Detailed: a detailed file read and imported (rows by number: half update the register's clients, half add
//   clients; every tenth row has no number and takes the next free one);
// - Page: the plain file through the clients page's Import button (file dialog and question answered), the page's
//   list refilled with every client.
// Each iteration starts from the same register (rebuilt untimed). Times are medians of the iterations.
// Summary lines "<name> <measured>": <case>/<rows>_s, <case>/ratio (300,000 over 30,000 rows: linear is 10) and
// <case>/vs_read_<rows> (the case over the anchor on the same bytes).

#include "bench/support/BenchMain.h"
#include "bench/support/Median.h"
#include "controls/Dialogs.h"
#include "model/QuillonClients.h"
#include "model/QuillonUnit.h"
#include "reports/CSVTable.h"
#include "reports/QuillonClientsFrameUnit.h"
#include "reports/QuillonClientsRules.h"

#include <QApplication>
#include <QFile>
#include <QListWidget>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kRegister = 100;

std::map<std::string, std::map<int, double>>& Results() {
  static std::map<std::string, std::map<int, double>> results;
  return results;
}

// The register every iteration starts from: clients 000001 to 000100.
void ResetRegister() {
  TQuillonClientList& clients = GetQuillon()->Clients();
  clients.Clear();
  for (int i = 0; i < kRegister; ++i) {
    TQuillonClient* client = clients.AddNew();
    client->SetName(QStringLiteral("Registered %1").arg(i));
  }
}

// A file of `rows` clients with every field filled; detailed files also carry Number and Information.
const QByteArray& File(int rows, bool detailed) {
  static std::map<std::pair<int, bool>, QByteArray> files;
  QByteArray& bytes = files[{rows, detailed}];
  if (!bytes.isEmpty())
    return bytes;
  const int columns = detailed ? static_cast<int>(ClientCSVColumns().size()) : ClientCSVPlainColumns;
  QString text = ClientCSVColumns().mid(0, columns).join(u';') + QStringLiteral("\r\n");
  for (int r = 0; r < rows; ++r) {
    QStringList fields = {QStringLiteral("Client %1 B.V.").arg(r), QStringLiteral("Contact %1").arg(r),
                          QStringLiteral("c%1@example.com").arg(r), QStringLiteral("+31 20 555 %1").arg(r),
                          QString(), QStringLiteral("Street %1").arg(r % 997),
                          QStringLiteral("%1 AB").arg(1000 + r % 9000), QStringLiteral("Amsterdam"),
                          QStringLiteral("Netherlands"), QStringLiteral("NL%1B01").arg(r, 9, 10, QLatin1Char('0'))};
    if (detailed) {
      // Rows 0, 2, 4 ... name the register's and new numbers in turn; every tenth row names none.
      const int number = r % 2 == 0 ? 1 + (r / 2) % kRegister : kRegister + 1 + r;
      fields << (r % 10 == 5 ? QString() : QStringLiteral("%1").arg(number, 6, 10, QLatin1Char('0')))
             << QStringLiteral("plain information %1").arg(r);
    }
    text += fields.join(u';') + QStringLiteral("\r\n");
  }
  bytes = QByteArray("\xEF\xBB\xBF") + text.toUtf8();
  return bytes;
}

template <class F>
void Timed(benchmark::State& State, const std::string& Name, F&& Work) {
  const int rows = static_cast<int>(State.range(0));
  std::vector<double> seconds;
  qsizetype result = 0;
  for (auto _ : State) {
    State.PauseTiming();
    ResetRegister();
    State.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    result = Work(rows);
    seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    State.SetIterationTime(seconds.back());
  }
  State.counters["clients"] = static_cast<double>(result);
  Results()[Name][rows] = Median(seconds);
}

qsizetype Import(int rows, bool detailed) {
  TCSVTable table;
  LoadClientCSV(table, File(rows, detailed));
  const TClientImport import = ReadClientImport(table);
  ApplyClientImport(GetQuillon()->Clients(), import);
  return GetQuillon()->Clients().Count();
}

void BM_Read(benchmark::State& State) {
  Timed(State, "Read", [](int rows) {
    TCSVTable table;
    LoadClientCSV(table, File(rows, false));
    return static_cast<qsizetype>(table.TotalLines());
  });
}

void BM_Plain(benchmark::State& State) {
  Timed(State, "Plain", [](int rows) { return Import(rows, false); });
}

void BM_Detailed(benchmark::State& State) {
  Timed(State, "Detailed", [](int rows) { return Import(rows, true); });
}

void BM_Page(benchmark::State& State) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("clients.csv"));
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(File(static_cast<int>(State.range(0)), false)) < 0)
    State.SkipWithError("the file cannot be written");
  file.close();
  SetFileDialogFunction([&](const TFileDialogRequest&, QString& FileName, int&) {
    FileName = path;
    return true;
  });
  SetMessageDlgFunction([](const QString&, TMsgDlgType, TMsgDlgButtons) { return TModalResult::mrYes; });
  TQUILClientsFrame frame;
  frame.resize(1000, 640);
  frame.show();
  Timed(State, "Page", [&](int) {
    frame.btnImportClick();
    return static_cast<qsizetype>(frame.lbClients->count());
  });
  SetFileDialogFunction({});
  SetMessageDlgFunction({});
}

void PrintSummary() {
  std::printf("\nSummary\n");
  for (const auto& [name, sizes] : Results())
    for (const auto& [n, s] : sizes)
      std::printf("%s/%d_s %.3f\n", name.c_str(), n, s);
  const auto& read = Results()["Read"];
  for (const auto& [name, sizes] : Results()) {
    if (name == "Read")
      continue;
    if (sizes.count(30000) && sizes.count(300000))
      std::printf("%s/ratio %.2f\n", name.c_str(), sizes.at(300000) / sizes.at(30000));
    for (const auto& [n, s] : sizes)
      if (read.count(n) && read.at(n) > 0)
        std::printf("%s/vs_read_%d %.2f\n", name.c_str(), n, s / read.at(n));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  InitializeQuillonUnit();
  for (const int n : {30000, 300000}) {
    const int iterations = n > 100000 ? 3 : 5;
    using TCase = std::pair<const char*, void (*)(benchmark::State&)>;
    for (const TCase& c : {TCase{"Read", BM_Read}, TCase{"Plain", BM_Plain}, TCase{"Detailed", BM_Detailed},
                           TCase{"Page", BM_Page}})
      benchmark::RegisterBenchmark((std::string(c.first) + "/" + std::to_string(n)).c_str(), c.second)
          ->Arg(n)
          ->Unit(benchmark::kMillisecond)
          ->UseManualTime()
          ->Iterations(iterations);
  }
  RunBenchmarks(argc, argv);
  PrintSummary();
  FinalizeQuillonUnit();
  return 0;
}
