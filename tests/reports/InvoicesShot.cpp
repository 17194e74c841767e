// Pictures of the invoices page over the invoice fixture (not a test: run it and look at the PNGs):
//   invoices_shot DIR
// writes DIR/invoices-draft.png (the draft with its activities and entries, the filter panel open),
// DIR/invoices-approved.png (an approved invoice, read only), DIR/invoices-status.png and
// DIR/invoices-client.png (the open status and client boxes), DIR/invoices-options.png (the options drop-down),
// DIR/invoices-record.png and DIR/invoices-add-activities.png (the two dialogs), DIR/invoices-preview.png (the
// print preview with the tests' invoice template). Runs on the screen (Xvfb) or offscreen.

#include "InvoiceFixture.h"
#include "base/FormatSettings.h"
#include "controls/Dialogs.h"
#include "controls/MirelFrmUtilsWidgets.h"
#include "grid/FloatGridFormat.h"
#include "reports/QuillonAddInvoiceActivities.h"
#include "reports/QuillonInvoiceMenuFrame.h"
#include "reports/QuillonInvoiceRecordDialog.h"
#include "reports/QuillonInvoicesFrameUnit.h"
#include "reports/QuillonPrintTemplates.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QListWidget>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

void Save(QWidget& Window, const QString& File) {
  QTest::qWait(300);
  Window.grab().save(File);
}

// The frame with an open combo's list drawn over it where it opens.
void SaveWithPopup(QWidget& Window, QComboBox* Combo, const QString& File) {
  Combo->showPopup();
  QTest::qWait(300);
  QWidget* popup = Combo->view()->window();
  QImage image = Window.grab().toImage();
  QPainter painter(&image);
  painter.drawPixmap(Window.mapFromGlobal(popup->mapToGlobal(QPoint(0, 0))), popup->grab());
  painter.end();
  image.save(File);
  Combo->hidePopup();
}

void Select(TQUILInvoicesFrame& Frame, TQuillonInvoice* Invoice) {
  for (int i = 0; i < Frame.lbInvoices->count(); ++i)
    if (Frame.lbInvoices->item(i)->text() == Invoice->GetPrettyText())
      Frame.lbInvoices->setCurrentRow(i);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
  InitDpiScaling();
  InitGridFormatSettings();
  GridDrawingStyleMode = 4;
  SetNowFunction([] { return EncodeDateTime(2026, 3, 10, 9, 0, 0, 0); });
  InitializeQuillonUnit();
  const TInvoiceFixture f = BuildInvoiceFixture();
  GetQuillon()->SetCurrency(QStringLiteral("\u20ac"));
  TQuillonInvoiceItem* hosting = f.Draft->Items().Add();
  hosting->SetItemType(TQuillonInvoiceItemType::iiuAmount);
  hosting->SetTask(QStringLiteral("Work"));
  hosting->SetDescription(QStringLiteral("Hosting, one year"));
  hosting->SetItemUnit(QStringLiteral("year"));
  hosting->SetAmount(1);
  hosting->SetPrice(120);
  hosting->SetVAT(0.21);
  TQuillonInvoiceItem* note = f.Draft->Items().Add();
  note->SetItemType(TQuillonInvoiceItemType::iiuAmount);
  note->SetDescription(QStringLiteral("Thank you for your business"));
  f.Draft->SetMemo(QStringLiteral("Second phase of the website"));
  f.Draft->SetLastPDFFileName(QDir::tempPath() + QStringLiteral("/Invoice 2026-00001 Invoice 1.pdf"));

  TQUILInvoicesFrame frame;
  frame.resize(1271, 900);
  frame.show();
  if (!QTest::qWaitForWindowExposed(&frame))
    return 1;
  frame.Initialize();
  frame.btnFilterToggleClick();
  Select(frame, f.Draft);
  Save(frame, dir + QStringLiteral("/invoices-draft.png"));
  SaveWithPopup(frame, frame.cbStatus, dir + QStringLiteral("/invoices-status.png"));
  SaveWithPopup(frame, frame.cbClient, dir + QStringLiteral("/invoices-client.png"));

  // The options drop-down under the settings button, taken from the screen region it covers.
  frame.btnProjectMenuClick();
  QTest::qWait(400);
  if (auto* menu = frame.findChild<TInvoiceMenuFrame*>(); menu && menu->window()->isVisible()) {
    QImage image = frame.grab().toImage();
    QPainter painter(&image);
    painter.drawPixmap(frame.mapFromGlobal(menu->mapToGlobal(QPoint(0, 0))), menu->grab());
    painter.end();
    image.save(dir + QStringLiteral("/invoices-options.png"));
    menu->window()->close();
  }

  SetExecuteModalFunction([&](QDialog& Dialog) {
    Dialog.show();
    QTest::qWait(300);
    const QString name = Dialog.objectName() == QLatin1String("TProjectInvoicesRecordDialog")
                             ? QStringLiteral("/invoices-record.png")
                             : QStringLiteral("/invoices-add-activities.png");
    if (auto* form = qobject_cast<TAddInvoiceActivitiesForm*>(&Dialog); form && form->clbActivities->count() > 0)
      form->clbActivities->item(0)->setCheckState(Qt::Checked);
    QTest::qWait(100);
    Dialog.grab().save(dir + name);
    Dialog.hide();
    return false;
  });
  TProjectInvoicesRecordDialog record(&frame);
  record.Execute(f.Draft, TQuillonInvoiceStatus::isApproved);
  TAddInvoiceActivitiesForm add(&frame);
  add.Execute(f.Draft);
  SetExecuteModalFunction({});

  Select(frame, f.Approved);
  Save(frame, dir + QStringLiteral("/invoices-approved.png"));

  // The print preview of the draft with the tests' invoice template.
  SetTemplatesFolder(QFileInfo(QStringLiteral(QUILLON_INVOICE_TEMPLATE)).absolutePath());
  Select(frame, f.Draft);
  frame.btnPreviewClick();
  QTest::qWait(1500);
  Save(frame, dir + QStringLiteral("/invoices-preview.png"));
  return 0;
}
