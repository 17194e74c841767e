// Pictures of the report page over the report fixture (not a test: run it and look at the PNGs):
//   report_shot DIR
// writes DIR/report-overview.png (overview and details by month with budgets), DIR/report-details.png (the
// details scrolled to the budget summary) and DIR/report-timeline.png (the timeline by month). Runs on the screen
// (Xvfb) or offscreen.

#include "ReportFixture.h"
#include "base/FormatSettings.h"
#include "controls/MirelFrmUtilsWidgets.h"
#include "grid/FloatGridFormat.h"
#include "reports/QuillonReportFrame.h"
#include "reports/ReportView.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QListWidget>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace {

void Check(QListWidget* List, const QString& Text, bool Checked) {
  for (int r = 0; r < List->count(); ++r)
    if (List->item(r)->text() == Text)
      List->item(r)->setCheckState(Checked ? Qt::Checked : Qt::Unchecked);
}

void Save(QWidget& Window, const QString& File) {
  QTest::qWait(300);
  Window.grab().save(File);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
  InitDpiScaling();
  InitGridFormatSettings();
  GridDrawingStyleMode = 4;
  SetNowFunction([] { return ReportFixtureNow(); });
  InitializeQuillonUnit();
  BuildReportFixture();
  GetQuillon()->SetCurrency(QStringLiteral("\u20ac"));

  TReportFrame frame;
  frame.resize(1271, 900);
  frame.show();
  if (!QTest::qWaitForWindowExposed(&frame))
    return 1;
  frame.Initialize(nullptr);
  frame.cbPeriodType->setCurrentIndex(3);
  Check(frame.clbOptions, ShowBudgetsText, true);
  frame.BuildReport();
  Save(frame, dir + QStringLiteral("/report-overview.png"));

  QScrollBar* bar = frame.ScrollBox1->verticalScrollBar();
  const TReportContent& report = frame.Objects();
  for (size_t i = 0; i < report.size(); ++i)
    if (!report.Section(i).IsTable && report.Heading(report.Section(i)).Heading.Text == QStringLiteral("Budget:"))
      bar->setValue(std::max(0, report.Section(i).Top - 420));
  Save(frame, dir + QStringLiteral("/report-details.png"));

  Check(frame.clbReportTypes, QStringLiteral("Overviews"), false);
  Check(frame.clbReportTypes, QStringLiteral("Details"), false);
  Check(frame.clbReportTypes, QStringLiteral("Timeline"), true);
  frame.BuildReport();
  bar->setValue(0);
  Save(frame, dir + QStringLiteral("/report-timeline.png"));
  FinalizeQuillonUnit();
  return 0;
}
