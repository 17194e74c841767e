#pragma once

// The report page over the report fixture, offscreen, with the standard dialogs answered by the test.

#include "ReportFixture.h"
#include "controls/Dialogs.h"
#include "grid/FloatGridFormat.h"
#include "model/ModelFixture.h"
#include "reports/QuillonReportFrame.h"

#include <QComboBox>
#include <QListWidget>
#include <gtest/gtest.h>
#include <memory>

class ReportFrameTest : public ModelTest {
protected:
  void SetUp() override {
    ModelTest::SetUp();
    InitializeQuillonUnit();
    InitGridFormatSettings();
    GridIncludeSeconds = false;
    f = BuildReportFixture();
    Q().SetCurrency(QStringLiteral("\u20ac"));
    SetMessageDlgFunction([this](const QString& Msg, TMsgDlgType, TMsgDlgButtons) {
      messages << Msg;
      return answer;
    });
    frame = std::make_unique<TReportFrame>();
    frame->resize(1271, 700);
  }

  void TearDown() override {
    frame.reset();
    SetMessageDlgFunction({});
    SetInputQueryFunction({});
    SetFileDialogFunction({});
    SetExecuteModalFunction({});
    SetReportInvoiceDialogFactory({});
    ModelTest::TearDown();
  }

  // Enters the page; the rebuild it asks for is left to the test.
  void Enter(TQuillonProject* Project = nullptr) {
    frame->Initialize(Project);
    frame->tmUpdate->stop();
  }

  // Checks or unchecks the item of that text in a list (as a click does: the list's handler runs).
  static void Check(QListWidget* List, const QString& Text, bool Checked) {
    for (int r = 0; r < List->count(); ++r)
      if (List->item(r)->text() == Text)
        List->item(r)->setCheckState(Checked ? Qt::Checked : Qt::Unchecked);
  }
  static Qt::CheckState State(QListWidget* List, const QString& Text) {
    for (int r = 0; r < List->count(); ++r)
      if (List->item(r)->text() == Text)
        return List->item(r)->checkState();
    return Qt::PartiallyChecked;
  }

  // The page's headings and tables: "# text" (tag 1), "## text" (tag 2), "[title | period | lines]" for a table and
  // "[budget title]" for a budget summary.
  QStringList Outline() const {
    QStringList out;
    TReportObjects& objects = frame->Objects();
    for (size_t i = 0; i < objects.size(); ++i) {
      if (const TReportHeading* heading = objects.Heading(i))
        out << (heading->Tag == 1 ? QStringLiteral("# ") : QStringLiteral("## ")) + heading->Text;
      else if (TFloatGridEx* grid = objects.Table(i))
        out << (grid->IsBudget() ? QStringLiteral("[budget %1]").arg(grid->Title())
                                 : QStringLiteral("[%1 | %2 | %3]")
                                       .arg(grid->Title(), grid->Period())
                                       .arg(grid->RowCount() - 3));
    }
    return out;
  }

  // The tables of the page, in order.
  std::vector<TFloatGridEx*> Tables() const {
    std::vector<TFloatGridEx*> tables;
    TReportObjects& objects = frame->Objects();
    for (size_t i = 0; i < objects.size(); ++i)
      if (TFloatGridEx* grid = objects.Table(i))
        tables.push_back(grid);
    return tables;
  }

  // The shown texts of a row, joined by "|".
  static QString Row(TFloatGrid* Grid, int32_t R) {
    QStringList cells;
    for (int32_t c = 0; c < Grid->ColCount(); ++c)
      cells << Grid->GetCellDisplay(c, R);
    return cells.join(u'|');
  }

  TReportFixture f;
  std::unique_ptr<TReportFrame> frame;
  QStringList messages;
  TModalResult answer = TModalResult::mrYes;
};
