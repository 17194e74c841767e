#pragma once

#include "grid/FloatGridBase.h"

#include <QApplication>
#include <QImage>
#include <benchmark/benchmark.h>

// Paints one viewport of a filled grid of `rows` rows into an image, halfway down, once per iteration.
inline void PaintViewport(benchmark::State& state, TCustomGridEx& grid, int rows) {
  grid.show();
  QApplication::processEvents();
  grid.SetTopRow(rows / 2);
  QImage image(grid.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    grid.viewport()->render(&image);
    benchmark::ClobberMemory();
  }
}
