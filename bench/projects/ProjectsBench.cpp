// The project page: the project list's fill and the find box's keystroke (FillProjectsBench.cpp), the activity
// table's fill (HourTableBench.cpp). The summary lines "<name> <measured>" close the output.

#include "bench/support/BenchMain.h"
#include "FillProjectsBench.h"
#include "HourTableBench.h"

#include "app/quillonMainFormUnit.h"
#include "controls/MirelFrmUtilsWidgets.h"
#include "grid/FloatGridFormat.h"
#include "model/QuillonUnit.h"

#include <QApplication>

#include <benchmark/benchmark.h>

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  InitDpiScaling();
  InitGridFormatSettings();
  InitializeQuillonUnit();
  InitializeQuillonMainFormUnit();
  // The activity table's fills first: each makes and closes its own window, while the project list's benchmarks
  // keep theirs open until their summary.
  RegisterHourTableBenchmarks();
  RegisterFillProjectsBenchmarks();
  RunBenchmarks(argc, argv);
  PrintFillProjectsSummary();
  PrintHourTableSummary();
  return 0;
}
