// The project page: the project list's fill and the find box's keystroke (FillProjectsBench.cpp). The summary
// lines "<name> <measured>" close the output.

#include "FillProjectsBench.h"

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
  RegisterFillProjectsBenchmarks();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  PrintFillProjectsSummary();
  return 0;
}
