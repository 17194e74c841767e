// The typed grid at 100,000 rows x 12 typed columns (dates, durations, numbers, lists, check boxes, texts):
// filling it through the typed setters, sorting it by a date and by a text column against std::stable_sort on
// the same keys, and painting one viewport at 1,000 and at 100,000 rows.
#include "grid/FloatGrid.h"
#include "PaintViewport.h"

#include "base/Format.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCollator>
#include <QImage>
#include <algorithm>
#include <chrono>
#include <memory>
#include <numeric>
#include <random>

namespace {

constexpr int TypedCols = 12;
constexpr int TypedRows = 100000;
const char* const TypedFormats[TypedCols] = {"&Date",  "&Duration", "0.00", "[Standard,Fix Price,Budget]", "b", "$",
                                             "&Date", "&h:0.0h",   "€ 0.00", "[Open,Closed]", "b", "$"};

std::unique_ptr<TFloatGrid> MakeTypedGrid(int rows) {
  FormatSettings() = TFormatSettings::Invariant();
  InitGridFormatSettings();
  GridDrawingStyleMode = 4;
  auto grid = std::make_unique<TFloatGrid>();
  grid->SetColCount(TypedCols + 1);
  grid->SetRowCount(rows + 1);
  TStringList formats;
  formats.Add(QStringLiteral("f"));
  for (const char* f : TypedFormats)
    formats.Add(QString::fromUtf8(f));
  grid->SetFormats(formats);
  grid->SetFormatType(TFormatType::ftColumn);
  grid->resize(1100, 600);
  return grid;
}

// Row r's values, scattered so that no column comes sorted.
void FillTyped(TFloatGrid& grid, int rows) {
  std::mt19937 random(42);
  static const char* const words[] = {"Design", "meeting", "Support", "travel", "Review", "call"};
  ++grid.LockCount;
  for (int r = 1; r <= rows; ++r) {
    const uint32_t k = random();
    grid.SetCellDateTime(1, r, 44000 + (k % 2000) + (k % 96) / 96.0);
    grid.SetCell(2, r, (k % 600) / 96.0);
    grid.SetCell(3, r, (k % 100000) / 100.0);
    grid.SetCell(4, r, k % 3);
    grid.SetCellAsBool(5, r, (k & 1) != 0);
    grid.SetCellText(6, r, QStringLiteral("%1 %2").arg(QString::fromLatin1(words[k % 6])).arg(k % 997), false);
    grid.SetCellDateTime(7, r, 45000 + (k % 700));
    grid.SetCell(8, r, (k % 40) / 96.0);
    grid.SetCell(9, r, (k % 3000) / 10.0);
    grid.SetCell(10, r, (k >> 3) % 2);
    grid.SetCellAsBool(11, r, (k & 2) != 0);
    grid.SetCellText(12, r, QStringLiteral("Note %1").arg(k % 10007), false);
  }
  --grid.LockCount;
}

void BM_TypedFill(benchmark::State& state) {
  for (auto _ : state) {
    auto grid = MakeTypedGrid(TypedRows);
    FillTyped(*grid, TypedRows);
    benchmark::DoNotOptimize(grid.get());
  }
  state.SetItemsProcessed(state.iterations() * TypedRows * TypedCols);
}
BENCHMARK(BM_TypedFill)->Unit(benchmark::kMillisecond)->Iterations(1);

double Seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// Sorting the whole grid on column 1 (dates, by number) or 6 (texts), from a shuffled order each time, against
// std::stable_sort of the row indexes on the same keys (numbers, or the collator's sort keys of the texts).
void BM_TypedSort(benchmark::State& state) {
  const int col = static_cast<int>(state.range(0));
  const bool asString = col == 6;
  auto grid = MakeTypedGrid(TypedRows);
  FillTyped(*grid, TypedRows);
  std::mt19937 random(7);
  double gridSeconds = 0, baseSeconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<int32_t> order(static_cast<size_t>(grid->TCustomGridEx::RowCount()));
    std::iota(order.begin(), order.end(), 0);
    std::shuffle(order.begin() + 1, order.end(), random);
    grid->PermuteRows(order);
    // The baseline's keys, read outside its timing.
    std::vector<double> numbers;
    std::vector<QCollatorSortKey> texts;
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    for (int r = 1; r <= TypedRows; ++r) {
      const QString text = grid->GetCells(col, r);
      if (asString)
        texts.push_back(collator.sortKey(text));
      else
        numbers.push_back(text.toDouble());
    }
    std::vector<int32_t> indexes(TypedRows);
    std::iota(indexes.begin(), indexes.end(), 0);
    const auto baseStart = std::chrono::steady_clock::now();
    if (asString)
      std::stable_sort(indexes.begin(), indexes.end(), [&](int32_t a, int32_t b) {
        return texts[static_cast<size_t>(a)].compare(texts[static_cast<size_t>(b)]) < 0;
      });
    else
      std::stable_sort(indexes.begin(), indexes.end(), [&](int32_t a, int32_t b) {
        return numbers[static_cast<size_t>(a)] < numbers[static_cast<size_t>(b)];
      });
    baseSeconds += Seconds(std::chrono::steady_clock::now() - baseStart);
    benchmark::DoNotOptimize(indexes.data());
    state.ResumeTiming();

    const auto start = std::chrono::steady_clock::now();
    grid->SortRows(col, asString, false);
    gridSeconds += Seconds(std::chrono::steady_clock::now() - start);
  }
  state.counters["grid_ms"] = benchmark::Counter(gridSeconds * 1000, benchmark::Counter::kAvgIterations);
  state.counters["stable_sort_ms"] = benchmark::Counter(baseSeconds * 1000, benchmark::Counter::kAvgIterations);
  state.counters["ratio"] = gridSeconds / baseSeconds;
}
BENCHMARK(BM_TypedSort)->Arg(1)->Arg(6)->Unit(benchmark::kMillisecond)->Iterations(3);

// One viewport painted into an image, halfway down the grid.
void BM_TypedPaintViewport(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  auto grid = MakeTypedGrid(rows);
  FillTyped(*grid, rows);
  PaintViewport(state, *grid, rows);
}
BENCHMARK(BM_TypedPaintViewport)->Arg(1000)->Arg(TypedRows)->Unit(benchmark::kMicrosecond);

}  // namespace
