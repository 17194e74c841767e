// A string grid of 100,000 rows x 12 columns: filling it, scrolling it from top to bottom a page at a time,
// painting one viewport (at 1,000 and at 100,000 rows), and the memory its cell store takes.
#include "bench/support/BenchMain.h"
#include "grid/FloatGridBase.h"
#include "PaintViewport.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QScrollBar>
#include <cstdio>
#include <malloc.h>
#include <memory>

namespace {

constexpr int Cols = 12;
constexpr int Rows = 100000;

// Short texts of the kinds a time-tracking table holds: numbers, names, dates, times, durations, prices, flags.
QString CellText(int col, int row) {
  static const char* const tasks[] = {"Design", "Meeting", "Support", "Travel"};
  switch (col) {
  case 0: return QString::number(row);
  case 1: return QStringLiteral("Project %1").arg(row % 50);
  case 2: return QString::fromLatin1(tasks[row % 4]);
  case 3: return QStringLiteral("%1-%2-24").arg(row % 28 + 1, 2, 10, QLatin1Char('0')).arg(row % 12 + 1, 2, 10, QLatin1Char('0'));
  case 4: return QStringLiteral("%1:%2").arg(row % 24, 2, 10, QLatin1Char('0')).arg(row % 60, 2, 10, QLatin1Char('0'));
  case 5: return QStringLiteral("%1:%2").arg(row % 9).arg(row % 4 * 15, 2, 10, QLatin1Char('0'));
  case 6: return QStringLiteral("%1.%2").arg(row % 500).arg(row % 100, 2, 10, QLatin1Char('0'));
  case 7: return row % 3 ? QStringLiteral("Open") : QStringLiteral("Closed");
  case 8: return QStringLiteral("Call %1").arg(row % 1000);
  case 9: return row % 2 ? QStringLiteral("1") : QStringLiteral("0");
  case 10: return QStringLiteral("anna");
  default: return QStringLiteral("€ %1.00").arg(row % 300);
  }
}

std::unique_ptr<TStringGridEx> MakeGrid(int rows) {
  auto grid = std::make_unique<TStringGridEx>();
  grid->SetColCount(Cols);
  grid->SetRowCount(rows);
  grid->resize(900, 600);
  return grid;
}

void Fill(TStringGridEx& grid, int rows) {
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < Cols; ++c)
      grid.SetCells(c, r, CellText(c, r));
}

size_t HeapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

void BM_Fill(benchmark::State& state) {
  for (auto _ : state) {
    auto grid = MakeGrid(Rows);
    Fill(*grid, Rows);
    benchmark::DoNotOptimize(grid.get());
  }
  state.SetItemsProcessed(state.iterations() * Rows * Cols);
}
BENCHMARK(BM_Fill)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ScrollPages(benchmark::State& state) {
  auto grid = MakeGrid(Rows);
  Fill(*grid, Rows);
  grid->show();
  QApplication::processEvents();
  int64_t pages = 0;
  for (auto _ : state) {
    grid->SetTopRow(1);
    QApplication::processEvents();
    const int last = Rows - 1;
    while (grid->VisibleRowCount() + grid->TopRow() - 1 < last) {
      grid->ModifyScrollBar(TScrollBarKind::sbVertical, TScrollCode::scPageDown, 0);
      QApplication::processEvents();  // paints what the scroll uncovered
      ++pages;
    }
  }
  state.counters["pages"] = benchmark::Counter(static_cast<double>(pages), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ScrollPages)->Unit(benchmark::kMillisecond)->Iterations(2);

// One viewport (about 30 rows x 12 columns) painted into an image, halfway down the grid.
void BM_PaintViewport(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  auto grid = MakeGrid(rows);
  Fill(*grid, rows);
  PaintViewport(state, *grid, rows);
}
BENCHMARK(BM_PaintViewport)->Arg(1000)->Arg(Rows)->Unit(benchmark::kMicrosecond);

// Heap taken by the filled grid against the raw UTF-16 size of its 1.2M texts.
void BM_StoreMemory(benchmark::State& state) {
  for (auto _ : state) {
    const size_t before = HeapInUse();
    auto grid = MakeGrid(Rows);
    Fill(*grid, Rows);
    const size_t after = HeapInUse();
    size_t raw = 0;
    for (int r = 0; r < Rows; ++r)
      for (int c = 0; c < Cols; ++c)
        raw += sizeof(char16_t) * static_cast<size_t>(CellText(c, r).size());
    const double cells = double(Rows) * Cols;
    const double used = double(after - before);
    state.counters["raw_bytes_per_cell"] = double(raw) / cells;
    state.counters["heap_bytes_per_cell"] = used / cells;
    state.counters["ratio"] = used / double(raw);
    std::printf("cell store: %.0f cells, raw UTF-16 %.1f MB, heap %.1f MB, %.2fx\n", cells, double(raw) / 1e6,
                used / 1e6, used / double(raw));
  }
}
BENCHMARK(BM_StoreMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  RunBenchmarks(argc, argv);
  return 0;
}
