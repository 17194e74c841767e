// The JSON tree on a synchronisation reply of 10k, 100k and 1M activities: parsing (UTF-8 text to tree) and
// writing (tree to UTF-8 text), and nlohmann::json on the same text in the same run for comparison. Only the
// operation is timed; building the text and freeing the trees are not. The heap keeps what it once had (no
// trimming, no separately mapped blocks) and every case runs once untimed first, so that the times are the
// code's own and not the first touch of fresh memory, which costs more than the parsing on a virtual machine.
//
// Summary lines "<name> <measured>": seconds per operation (the fastest timed run), ours against nlohmann at
// 100k (target <= 3), and the growth from 100k to 1M (target <= 12).

#include "bench/support/BenchMain.h"
#include "bench/support/BenchTime.h"
#include "bench/support/RetrieveReply.h"
#include "cloud/JSON.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>
#include <malloc.h>
#include <map>
#include <memory>
#include <string>

namespace {

const QByteArray& Reply(int n) {
  static std::map<int, QByteArray> texts;
  QByteArray& text = texts[n];
  if (text.isEmpty())
    text = RetrieveReplyText(n);
  return text;
}

// Seconds per operation by case and size.
std::map<std::string, std::map<int, double>>& Results() {
  static std::map<std::string, std::map<int, double>> results;
  return results;
}

// The fastest of the timed runs: what the code takes when the shared machine leaves it alone.
void Record(benchmark::State& state, const std::string& name, int n, double best) {
  const double perOp = best;
  Results()[name][n] = perOp;
  state.counters["MB/s"] = static_cast<double>(Reply(n).size()) / 1e6 / perOp;
}

void BM_ParseOurs(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const QByteArray& text = Reply(n);
  TJSON().SetTextUtf8(text);
  double best = std::numeric_limits<double>::max();
  for (auto _ : state) {
    auto tree = std::make_unique<TJSON>();
    const auto start = Clock::now();
    tree->SetTextUtf8(text);
    const double t = Seconds(start);
    state.SetIterationTime(t);
    best = std::min(best, t);
    benchmark::DoNotOptimize(tree->Count());
  }
  Record(state, "parse ours", n, best);
}

void BM_WriteOurs(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  auto tree = std::make_unique<TJSON>();
  tree->SetTextUtf8(Reply(n));
  benchmark::DoNotOptimize(tree->TextUtf8().size());
  double best = std::numeric_limits<double>::max();
  for (auto _ : state) {
    const auto start = Clock::now();
    const QByteArray out = tree->TextUtf8();
    const double t = Seconds(start);
    state.SetIterationTime(t);
    best = std::min(best, t);
    benchmark::DoNotOptimize(out.size());
  }
  Record(state, "write ours", n, best);
}

void BM_ParseNlohmann(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const QByteArray& text = Reply(n);
  benchmark::DoNotOptimize(nlohmann::json::parse(text.begin(), text.end()).size());
  double best = std::numeric_limits<double>::max();
  for (auto _ : state) {
    const auto start = Clock::now();
    nlohmann::json tree = nlohmann::json::parse(text.begin(), text.end());
    const double t = Seconds(start);
    state.SetIterationTime(t);
    best = std::min(best, t);
    benchmark::DoNotOptimize(tree.size());
  }
  Record(state, "parse nlohmann", n, best);
}

void BM_WriteNlohmann(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const nlohmann::json tree = nlohmann::json::parse(Reply(n).begin(), Reply(n).end());
  benchmark::DoNotOptimize(tree.dump().size());
  double best = std::numeric_limits<double>::max();
  for (auto _ : state) {
    const auto start = Clock::now();
    const std::string out = tree.dump();
    const double t = Seconds(start);
    state.SetIterationTime(t);
    best = std::min(best, t);
    benchmark::DoNotOptimize(out.size());
  }
  Record(state, "write nlohmann", n, best);
}

void Register(const char* name, void (*function)(benchmark::State&)) {
  for (int n : {10000, 100000, 1000000})
    benchmark::RegisterBenchmark(name, function)
        ->Arg(n)
        ->Iterations(n >= 1000000 ? 3 : n >= 100000 ? 5 : 20)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
}

void PrintSummary() {
  std::printf("\n");
  const auto& r = Results();
  const char* sizes[] = {"10k", "100k", "1M"};
  for (const auto& [name, bySize] : r) {
    int i = 0;
    for (const auto& [n, seconds] : bySize) {
      std::string key = name;
      for (char& c : key)
        c = c == ' ' ? '_' : c;
      std::printf("json_%s_%s_s %.4f\n", key.c_str(), sizes[i++], seconds);
    }
  }
  const auto ratio = [&](const char* a, int na, const char* b, int nb) {
    if (!r.count(a) || !r.count(b) || !r.at(a).count(na) || !r.at(b).count(nb))
      return -1.0;
    return r.at(a).at(na) / r.at(b).at(nb);
  };
  std::printf("json_parse_100k_ours_over_nlohmann %.2f\n", ratio("parse ours", 100000, "parse nlohmann", 100000));
  std::printf("json_write_100k_ours_over_nlohmann %.2f\n", ratio("write ours", 100000, "write nlohmann", 100000));
  std::printf("json_parse_1M_over_100k %.2f\n", ratio("parse ours", 1000000, "parse ours", 100000));
  std::printf("json_write_1M_over_100k %.2f\n", ratio("write ours", 1000000, "write ours", 100000));
}

}  // namespace

int main(int argc, char** argv) {
  mallopt(M_MMAP_MAX, 0);
  mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());
  QCoreApplication app(argc, argv);
  Register("parse/ours", BM_ParseOurs);
  Register("parse/nlohmann", BM_ParseNlohmann);
  Register("write/ours", BM_WriteOurs);
  Register("write/nlohmann", BM_WriteNlohmann);
  RunBenchmarks(argc, argv);
  PrintSummary();
  return 0;
}
