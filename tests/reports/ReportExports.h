#pragma once

// The report the export checks use, and its five exports written through the page's "Export" command.

#include "controls/Dialogs.h"
#include "reports/QuillonReportFrame.h"

#include <QComboBox>
#include <QListWidget>
#include <QString>
#include <QStringList>

// The file names of the five exports, by the export dialog's filter (1 to 5).
inline const QStringList ReportExportNames = {QStringLiteral("report.csv"), QStringLiteral("report.txt"),
                                              QStringLiteral("report.html"), QStringLiteral("report.xml"),
                                              QStringLiteral("report-detail.csv")};

// The fixture's report by month with budgets, all three report types, closed activities included.
inline void ShowFixtureReport(TReportFrame& Frame) {
  const auto check = [](QListWidget* list, const QString& text) {
    for (int r = 0; r < list->count(); ++r)
      if (list->item(r)->text() == text)
        list->item(r)->setCheckState(Qt::Checked);
  };
  Frame.Initialize(nullptr);
  check(Frame.clbReportTypes, QStringLiteral("Timeline"));
  check(Frame.clbOptions, ShowBudgetsText);
  check(Frame.clbStatus, QStringLiteral("[Select all]"));
  Frame.cbPeriodType->setCurrentIndex(3);
  Frame.tmUpdate->stop();
  Frame.BuildReport();
}

// Writes the exports into Dir as the user would choose them in the export dialog.
inline void WriteReportExports(TReportFrame& Frame, const QString& Dir) {
  for (int index = 0; index < ReportExportNames.size(); ++index) {
    SetFileDialogFunction([&](const TFileDialogRequest&, QString& FileName, int& FilterIndex) {
      FileName = Dir + u'/' + ReportExportNames[index];
      FilterIndex = index;
      return true;
    });
    Frame.btnExportClick();
  }
  SetFileDialogFunction({});
}
