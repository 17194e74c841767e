// The synchronisation's cost on the program's side for 10k, 100k and 1M activities in 100 shared projects:
// building the request (every activity changed, tree and UTF-8 body) and applying a reply (the full run's
// replacement and the incremental merge, after the reply check), each without the exchange; and a whole full
// synchronisation against the stand-in service (started here) for 10k and 100k activities.
//
// The heap keeps what it once had (one heap for all threads, no trimming, no separately mapped blocks), every case
// runs once untimed first, and what the previous run freed is merged before the timed part, so that the times
// are the operation's own and not the first touch of fresh memory, which costs more than the work on a virtual
// machine. The stand-in's own time (Python) is part of a synchronisation's.
//
// Summary lines "<name> <measured>": seconds per operation (the fastest timed run), and the growth per tenfold size
// (target <= 12).

#include "bench/support/BenchMain.h"
#include "bench/support/BenchTime.h"
#include "bench/support/BenchModel.h"
#include "bench/support/RetrieveReply.h"
#include "cloud/QuillonCloud.h"
#include "support/StandInServer.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>
#include <malloc.h>
#include <map>
#include <memory>
#include <string>
#include <thread>

namespace {

std::map<std::string, std::map<int, double>>& Results() {
  static std::map<std::string, std::map<int, double>> results;
  return results;
}

// The bench model with its 100 projects shared as the reply text names them: server ids 1001..1100, and the
// activities with the server ids and own ids of the reply's, in its order.
void BuildSharedModel(int n, TQuillonActivityModified state) {
  BuildModel(n);
  CloudUserName = "Bench User";
  const int perProject = n / kProjects;
  int64_t uid = 0x1A2B3C4D00000000LL;
  int32_t id = 100000;
  for (int p = 0; p < kProjects; ++p) {
    TQuillonProject* project = GetQuillon()->Projects().GetProject(p);
    project->SetdbID(1001 + p);
    for (int k = 0; k < perProject; ++k) {
      TQuillonActivity* a = project->Activities().GetActivity(k);
      a->SetdbID(++id);
      a->SetID(++uid);
      a->SetModifiedState(state);
    }
  }
}

// Lets the allocator merge what the last model and tree freed now (a request above the small sizes does that),
// so that a timed operation does not pay for freeing what came before it.
void SettleHeap() {
  void* volatile block = malloc(1 << 20);
  free(block);
}

// The fastest of the timed runs: what the code takes when the shared machine leaves it alone.
void Record(const std::string& name, int n, double best) {
  Results()[name][n] = best;
}

// Builds the request once; its time.
double Request(int n) {
  BuildSharedModel(n, TQuillonActivityModified::msModified);
  TJSON request;
  std::vector<std::pair<int32_t, int64_t>> sent;
  TQuillonSyncMode mode = TQuillonSyncMode::smChanges;
  SettleHeap();
  const auto start = Clock::now();
  BuildSyncRequest({}, mode, request, sent);
  const QByteArray body = request.TextUtf8();
  const double t = Seconds(start);
  benchmark::DoNotOptimize(body.size());
  return t;
}

void BM_Request(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Request(n);
  double best = std::numeric_limits<double>::max();
  for (auto _ : state) {
    const double t = Request(n);
    state.SetIterationTime(t);
    best = std::min(best, t);
  }
  Record("request", n, best);
}

// Applies the reply once to a model holding the same activities; its time, or a negative one when the reply
// was not applied as it should be.
double ApplyOnce(int n, const QByteArray& text, TQuillonSyncMode mode) {
  BuildSharedModel(n, TQuillonActivityModified::msUnchanged);
  auto reply = std::make_unique<TJSON>();
  reply->SetTextUtf8(text);
  int32_t response = 0;
  SettleHeap();
  const auto start = Clock::now();
  const bool checked = CheckSyncReply(*reply, mode);
  const int32_t count = checked ? ApplySyncReply(*reply, mode, {}, response) : -1;
  const double t = Seconds(start);
  const bool applied =
      count == n + 4 + kProjects && GetQuillon()->Projects().GetProject(0)->Activities().Count() == n / kProjects;
  return applied ? t : -1;
}

void Apply(benchmark::State& state, TQuillonSyncMode mode, const char* name) {
  const int n = static_cast<int>(state.range(0));
  const QByteArray text = RetrieveReplyText(n);
  ApplyOnce(n, text, mode);
  double best = std::numeric_limits<double>::max();
  for (auto _ : state) {
    const double t = ApplyOnce(n, text, mode);
    if (t < 0) {
      state.SkipWithError("the reply was not applied as it should be");
      return;
    }
    state.SetIterationTime(t);
    best = std::min(best, t);
  }
  Record(name, n, best);
}

void BM_ApplyFull(benchmark::State& state) {
  Apply(state, TQuillonSyncMode::smFull, "apply full");
}

void BM_ApplyChanges(benchmark::State& state) {
  Apply(state, TQuillonSyncMode::smChanges, "apply changes");
}

// The stand-in with the account and the 100 projects holding n activities between them.
QJsonObject Seed(int n) {
  QJsonArray projects;
  const int perProject = n / kProjects;
  qint64 uid = 1;
  for (int p = 0; p < kProjects; ++p) {
    QJsonArray activities;
    for (int k = 0; k < perProject; ++k)
      activities.append(QJsonObject{{"uid", ++uid}, {"username", "Bench User"}, {"starttime", 1600000000 + k * 1067},
                                    {"endtime", 1600003600 + k * 1067},
                                    {"description", QStringLiteral("Worked on item %1 of the planning").arg(k)},
                                    {"taskname", "Development"}, {"price", 85.5}, {"status", "Open"},
                                    {"statustype", 0}, {"invoice", ""}, {"tasktype", 0}, {"deleted", false},
                                    {"active", false}});
    projects.append(QJsonObject{{"id", 1001 + p},
                                {"name", QStringLiteral("Project %1").arg(p)},
                                {"users", QJsonObject{{"bench@example.com", 1}}},
                                {"activities", activities}});
  }
  return QJsonObject{
      {"accounts", QJsonArray{QJsonObject{{"email", "bench@example.com"}, {"name", "Bench User"}, {"password", "pw"}}}},
      {"projects", projects}};
}

TStandInServer*& Server() {
  static TStandInServer* server = nullptr;
  return server;
}

// One full synchronisation into a model whose shared projects are empty; its time, or a negative one when it
// failed.
double FullSyncOnce(int n, QObject& requester) {
  BuildSharedModel(kProjects, TQuillonActivityModified::msUnchanged);
  for (int p = 0; p < kProjects; ++p)
    GetQuillon()->Projects().GetProject(p)->Activities().Clear();
  GetQuillon()->SetCloudEmail("bench@example.com");
  GetQuillon()->SetCloudPassword("pw");
  QEventLoop loop;
  int32_t response = 1;
  // The worker frees the previous job after reporting it: that is not this job's time.
  while (TQUILRestThread::State() != 1)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  SettleHeap();
  const auto start = Clock::now();
  TQuillonCloudSynchronize::Start({}, TQuillonSyncMode::smFull, &requester, [&](const TQuillonSyncResult& r) {
    response = r.Response;
    loop.quit();
  });
  loop.exec();
  const double t = Seconds(start);
  const bool synchronised = response == 0 && GetQuillon()->Projects().GetProject(0)->Activities().Count() == n / kProjects;
  return synchronised ? t : -1;
}

void BM_FullSync(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  TStandInServer& server = *Server();
  if (!server.Running()) {
    state.SkipWithError(server.Error().toStdString().c_str());
    return;
  }
  server.Seed(Seed(n));
  CloudURL = server.URL();
  CloudCAFile = TStandInServer::CAFile();
  QObject requester;
  RegisterCloudForm(&requester);
  FullSyncOnce(n, requester);
  double best = std::numeric_limits<double>::max();
  for (auto _ : state) {
    const double t = FullSyncOnce(n, requester);
    if (t < 0) {
      state.SkipWithError("the synchronisation failed");
      break;
    }
    state.SetIterationTime(t);
    best = std::min(best, t);
  }
  UnregisterCloudForm(&requester);
  Record("full sync", n, best);
}

void Register(const char* name, void (*function)(benchmark::State&), std::initializer_list<int> sizes) {
  for (int n : sizes)
    benchmark::RegisterBenchmark(name, function)
        ->Arg(n)
        ->Iterations(n >= 1000000 ? 2 : n >= 100000 ? 5 : 10)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
}

void PrintSummary() {
  std::printf("\n");
  const std::map<int, const char*> sizes = {{10000, "10k"}, {100000, "100k"}, {1000000, "1M"}};
  for (const auto& [name, bySize] : Results()) {
    std::string key = name;
    for (char& c : key)
      c = c == ' ' ? '_' : c;
    for (const auto& [n, seconds] : bySize)
      std::printf("cloudsync_%s_%s_s %.4f\n", key.c_str(), sizes.at(n), seconds);
    for (const auto& [n, seconds] : bySize)
      if (bySize.count(n * 10))
        std::printf("cloudsync_%s_%s_over_%s %.2f\n", key.c_str(), sizes.at(n * 10), sizes.at(n),
                    bySize.at(n * 10) / seconds);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // One heap for every thread: the worker's replies too reuse what the heap once had, instead of fresh pages of
  // a heap of the worker's own.
  mallopt(M_ARENA_MAX, 1);
  mallopt(M_MMAP_MAX, 0);
  mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());
  QCoreApplication app(argc, argv);
  InitializeQuillonUnit();
  InitializeQuillonREST();
  InitializeQuillonCloud();
  CloudStallTimeout = 600;
  Server() = new TStandInServer;
  // The synchronisations first, while the heap is small: after the 1M cases its free lists are long.
  Register("sync/full", BM_FullSync, {10000, 100000});
  Register("request", BM_Request, {10000, 100000, 1000000});
  Register("apply/full", BM_ApplyFull, {10000, 100000, 1000000});
  Register("apply/changes", BM_ApplyChanges, {10000, 100000, 1000000});
  RunBenchmarks(argc, argv);
  FinalizeQuillonREST();
  delete Server();
  FinalizeQuillonCloud();
  FinalizeQuillonUnit();
  PrintSummary();
  return 0;
}
