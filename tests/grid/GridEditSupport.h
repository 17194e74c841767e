#pragma once

// Support of the editing tests of the typed grid: pinned number settings and clock, dialogs answered from
// queues, a grid with its protected members open, and helpers for keys and clicks.

#include "PinnedGridFormats.h"
#include "grid/FloatGrid.h"

#include "base/DateTime.h"
#include "base/Format.h"
#include "controls/Dialogs.h"
#include "support/Wait.h"

#include <QApplication>
#include <QClipboard>
#include <QTest>
#include <deque>
#include <gtest/gtest.h>

class TTestFloatGrid : public TFloatGrid {
public:
  using TCustomGridEx::CellRect;
  using TFloatGrid::Click;
  using TFloatGrid::DateEditorExit;
  using TFloatGrid::GetEditText;
  using TFloatGrid::KeyDown;
  using TFloatGrid::StoreDateEditorValue;
  void SetPendingCell(int32_t ACol, int32_t ARow) { fEditingCoords = {ACol, ARow}; }
};

// Pins "." as the decimal separator, "," as the list separator, dates as dd-mm-yyyy, the clock at
// 2024-12-25 10:15 and seconds off; dialogs answer from the queues below (an empty queue cancels).
class GridEditTest : public ::testing::Test {
protected:
  void SetUp() override {
    GridIncludeSeconds = false;
    GridDrawingStyleMode = 4;
    SetNowFunction([] { return EncodeDateTime(2024, 12, 25, 10, 15, 0, 0); });
    SetMessageDlgFunction([this](const QString& Msg, TMsgDlgType, TMsgDlgButtons) {
      messages << Msg;
      if (messageAnswers.empty())
        return TModalResult::mrCancel;
      const TModalResult answer = messageAnswers.front();
      messageAnswers.pop_front();
      return answer;
    });
    SetInputQueryFunction([this](const QString& Caption, const QString& Prompt, QString& Value) {
      prompts << Caption + u'|' + Prompt + u'|' + Value;
      if (inputAnswers.empty())
        return false;
      Value = inputAnswers.front();
      inputAnswers.pop_front();
      return true;
    });
    SetFileDialogFunction([this](const TFileDialogRequest& Request, QString& FileName, int& FilterIndex) {
      fileRequests << Request.Title + u'|' + Request.Filter.join(u'|');
      if (fileAnswer.isEmpty())
        return false;
      FileName = fileAnswer;
      FilterIndex = fileFilterIndex;
      return true;
    });
    SetExecuteModalFunction([this](QDialog& Dialog) { return modalAnswer ? modalAnswer(Dialog) : false; });
  }

  void TearDown() override {
    SetMessageDlgFunction(nullptr);
    SetInputQueryFunction(nullptr);
    SetFileDialogFunction(nullptr);
    SetExecuteModalFunction(nullptr);
    SetNowFunction(nullptr);
    QApplication::clipboard()->clear();
  }

  // "," as the decimal separator, "." for thousands and ";" as the list separator.
  static void UseCommaDecimal() {
    FormatSettings().DecimalSeparator = u',';
    FormatSettings().ThousandSeparator = u'.';
    FormatSettings().UpdateListSeparator();
    InitGridFormatSettings();
  }

  std::deque<TModalResult> messageAnswers;
  QStringList messages;
  std::deque<QString> inputAnswers;
  QStringList prompts;
  QString fileAnswer;
  int fileFilterIndex = 0;
  QStringList fileRequests;
  std::function<bool(QDialog&)> modalAnswer;

private:
  TPinnedGridFormats pinned;
};


inline void ShowActive(QWidget& window) {
  window.show();
  QApplication::setActiveWindow(&window);
  (void)QTest::qWaitForWindowActive(&window, WaitDeadlineMs);
  QApplication::processEvents();
}

// Formats (one per column), column headers and rows of cell texts (from row 1, column 0 on); one fixed row and
// column, 60 x 20 cells.
inline void SetUpGrid(TFloatGrid& grid, std::initializer_list<const char*> formats,
                      std::initializer_list<std::initializer_list<const char*>> rows) {
  grid.SetColCount(static_cast<int32_t>(formats.size()));
  grid.SetRowCount(static_cast<int32_t>(rows.size()) + 1);
  grid.SetDefaultColWidth(60);
  grid.SetDefaultRowHeight(20);
  grid.SetFormats(Lines(formats));
  grid.SetFormatType(TFormatType::ftColumn);
  int32_t r = 1;
  for (const auto& row : rows) {
    int32_t c = 0;
    for (const char* text : row)
      grid.SetCells(c++, r, QString::fromUtf8(text));
    ++r;
  }
  grid.Loaded();
}

inline void ShowGrid(TFloatGrid& grid, QSize size = {500, 200}) {
  grid.resize(size);
  ShowActive(grid);
  grid.setFocus();
  QApplication::processEvents();
}

inline void Settle() {
  for (int i = 0; i < 3; ++i) {
    QCoreApplication::sendPostedEvents();
    QApplication::processEvents();
  }
}

inline QPoint CellCenter(TTestFloatGrid& grid, int32_t col, int32_t row) {
  return grid.CellRect(col, row).ToQRect().center();
}

// Collects the change reports of a grid: "cell col,row state" and "range l,t-r,b state".
struct TChangeLog {
  QStringList entries;
  void Attach(TFloatGrid& grid, bool handleRanges = false) {
    grid.OnChanged = [this](TCustomGridEx* sender) {
      auto* g = static_cast<TFloatGrid*>(sender);
      entries << QStringLiteral("cell %1,%2 %3").arg(g->ChangedCol()).arg(g->ChangedRow()).arg(Name(g->ChangedState()));
    };
    grid.OnChangedRange = [this, handleRanges](TCustomGridEx*, const TGridRect& range, TFloatGridChangedState state,
                                               bool& handled) {
      entries << QStringLiteral("range %1,%2-%3,%4 %5")
                     .arg(range.Left).arg(range.Top).arg(range.Right).arg(range.Bottom).arg(Name(state));
      handled = handleRanges;
    };
  }
  static QString Name(TFloatGridChangedState state) {
    switch (state) {
    case TFloatGridChangedState::csUser: return QStringLiteral("user");
    case TFloatGridChangedState::csPaste: return QStringLiteral("paste");
    case TFloatGridChangedState::csClear: return QStringLiteral("clear");
    }
    return {};
  }
};
