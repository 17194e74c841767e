#pragma once

// The set-up of a benchmark that drives the program's pages: invariant number formats, the grids' settings, an
// empty model, and messages written to stderr rather than shown (run after the QApplication is made).

#include "base/FormatSettings.h"
#include "controls/Dialogs.h"
#include "grid/FloatGridFormat.h"
#include "model/QuillonUnit.h"

#include <QString>
#include <cstdio>

inline void InitializePageBench() {
  FormatSettings() = TFormatSettings::Invariant();
  InitGridFormatSettings();
  InitializeQuillonUnit();
  SetMessageDlgFunction([](const QString& Msg, TMsgDlgType, TMsgDlgButtons) {
    std::fprintf(stderr, "%s\n", qPrintable(Msg));
    return TModalResult::mrOk;
  });
}
