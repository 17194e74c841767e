#pragma once

// The report page over the report fixture, offscreen, with the standard dialogs answered by the test.

#include "ReportFixture.h"
#include "controls/Dialogs.h"
#include "grid/FloatGridFormat.h"
#include "model/ModelFixture.h"
#include "reports/QuillonReportFrame.h"
#include "reports/ReportTableGrid.h"
#include "reports/ReportView.h"

#include <QComboBox>
#include <QListWidget>
#include <gtest/gtest.h>
#include <map>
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
    grids.clear();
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
  // Only this report type checked.
  void OnlyType(const QString& type) {
    for (const char* t : {"Overviews", "Details", "Timeline"})
      Check(frame->clbReportTypes, QString::fromLatin1(t), type == QLatin1String(t));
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
    const TReportContent& content = frame->Objects();
    for (size_t i = 0; i < content.size(); ++i) {
      const TReportSection& section = content.Section(i);
      if (!section.IsTable) {
        const TReportHeading& heading = content.Heading(section).Heading;
        out << (heading.Tag == 1 ? QStringLiteral("# ") : QStringLiteral("## ")) + heading.Text;
        continue;
      }
      const TReportTable& table = content.Table(section);
      out << (table.IsBudget ? QStringLiteral("[budget %1]").arg(table.Title)
                             : QStringLiteral("[%1 | %2 | %3]").arg(table.Title, table.Period).arg(table.LineCount));
    }
    return out;
  }

  // The tables of the page, in order, each held by a grid of its own.
  std::vector<TFloatGridEx*> Tables() {
    if (gridsContent != frame->Content()) {
      grids.clear();
      gridsContent = frame->Content();
    }
    std::vector<TFloatGridEx*> tables;
    const TReportContent& content = *gridsContent;
    for (size_t i = 0; i < content.size(); ++i) {
      if (!content.Section(i).IsTable)
        continue;
      std::unique_ptr<TReportTableGrid>& grid = grids[i];
      if (!grid) {
        grid = std::make_unique<TReportTableGrid>(*frame->pgHourTable);
        grid->Bind(gridsContent, i);
      }
      tables.push_back(grid.get());
    }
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
  // The grids of Tables(), by section, for the report they were made for.
  std::map<size_t, std::unique_ptr<TReportTableGrid>> grids;
  std::shared_ptr<const TReportContent> gridsContent;
  QStringList messages;
  TModalResult answer = TModalResult::mrYes;
};
