// Pictures of the print preview over the report fixture, drawn by Folium (not a test: run it and look at them):
//   quillon_print_shot DIR
// writes DIR/print-preview.png (the report page with its preview, pages fitted to the width), DIR/report.pdf
// (the same pages as PDF; pdftoppm turns a page into a PNG) and DIR/print-fields.png (the preview of an invoice
// template with option fields, the test library "fields"). Runs on the screen (Xvfb) or offscreen.

#include "ReportFixture.h"
#include "base/FormatSettings.h"
#include "controls/Dialogs.h"
#include "controls/MirelFrmUtilsWidgets.h"
#include "grid/FloatGridFormat.h"
#include "reports/QuillonPrint.h"
#include "reports/QuillonReportFrame.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTest>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
  InitDpiScaling();
  InitGridFormatSettings();
  SetNowFunction([] { return ReportFixtureNow(); });
  InitializeQuillonUnit();
  BuildReportFixture();
  GetQuillon()->SetCurrency(QStringLiteral("\u20ac"));
  SetTemplatesFolder(QFileInfo(QStringLiteral(QUILLON_FOLIUM)).absolutePath());
  SetMessageDlgFunction([](const QString& Msg, TMsgDlgType, TMsgDlgButtons) {
    qWarning("%s", qPrintable(Msg));
    return TModalResult::mrOk;
  });

  TReportFrame frame;
  frame.resize(1271, 900);
  frame.show();
  if (!QTest::qWaitForWindowExposed(&frame))
    return 1;
  frame.Initialize(nullptr);
  frame.cbPeriodType->setCurrentIndex(3);
  for (int r = 0; r < frame.clbReportTypes->count(); ++r)
    frame.clbReportTypes->item(r)->setCheckState(Qt::Checked);
  frame.BuildReport();
  frame.JvTransparentButton1Click();
  TPrintPreviewFrame* preview = frame.PrintPreview();
  preview->cbScaleMode->setCurrentIndex(preview->cbScaleMode->findText(QStringLiteral("Page Width")));
  preview->cbScaleModeChange();
  QTest::qWait(500);
  frame.grab().save(dir + QStringLiteral("/print-preview.png"));
  preview->cbOpenPDF->setChecked(false);
  const bool saved = preview->SavePDF(dir + QStringLiteral("/report.pdf"));
  std::printf("%d pages; %s\n", preview->PageCount(), saved ? "report.pdf written" : "no PDF");

  QTemporaryDir fields;
  QFile::copy(QStringLiteral(QUILLON_TEST_PLUGINS "/fields.so"), fields.filePath(QStringLiteral("invoiceFields.so")));
  SetTemplatesFolder(fields.path());
  TPrintPreviewFrame invoice;
  invoice.resize(1000, 700);
  invoice.SetRendererType(TQuillonTemplateType::rtInvoice);
  invoice.show();
  if (!QTest::qWaitForWindowExposed(&invoice))
    return 1;
  invoice.UpdatePreview();
  QTest::qWait(300);
  invoice.grab().save(dir + QStringLiteral("/print-fields.png"));
  return saved ? 0 : 1;
}
