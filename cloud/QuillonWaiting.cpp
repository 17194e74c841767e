/*
 * Keeps one process-wide wait dialog and the main window in function-local static QPointers, so
 * either reads as null once its widget is deleted. ShowWaitDialog and HideWaitDialog count nested
 * showings in the dialog's Tag. Each show disables the main window and, if the dialog is hidden,
 * centres and shows it. Each hide lowers the count, and only when it is no longer positive
 * re-enables the window and hides the dialog. Calls must pair. After FreeWaitDialog the next show
 * creates a fresh dialog.
 */
#include "QuillonWaiting.h"

#include "base/ApplicationEnd.h"
#include "graphics/MirelFrmUtils.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QScreen>

namespace {

QPointer<QWidget>& MainWindow() {
  static QPointer<QWidget> window;
  return window;
}

QPointer<TQUILWaitDialog>& Dialog() {
  static QPointer<TQUILWaitDialog> dialog;
  return dialog;
}

// Centres on the main window's frame while that window is visible, else on the primary screen's
// free area; with neither valid area the dialog keeps its position.
void CenterOn(QWidget& dialog, const QWidget* window) {
  QRect area;
  if (window && window->isVisible())
    area = window->frameGeometry();
  else if (const QScreen* screen = QGuiApplication::primaryScreen())
    area = screen->availableGeometry();
  if (area.isValid())
    dialog.move(area.center() - QPoint(dialog.width() / 2, dialog.height() / 2));
}

}  // namespace

TQUILWaitDialog::TQUILWaitDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      Label1(new QLabel(QStringLiteral("Waiting for active sync to complete"), this)),
      ProgressBar1(new QProgressBar(this)) {
  setWindowTitle(QStringLiteral("Please wait..."));
  QFont font(QStringLiteral("Tahoma"));
  font.setPointSize(8);
  setFont(font);
  setFixedSize(ScaleForDpi(397), ScaleForDpi(73));
  FormCreate();
}

void TQUILWaitDialog::FormCreate() {
  Label1->move(ScaleForDpi(16), ScaleForDpi(16));
  Label1->adjustSize();
  const int left = Label1->x();
  ProgressBar1->setGeometry(left, Label1->geometry().bottom() + 1 + ScaleForDpi(10), width() - left - ScaleForDpi(20),
                            Label1->height());
  ProgressBar1->setTextVisible(false);
  // Marquee: a bar without a range runs to and fro.
  ProgressBar1->setRange(0, 0);
}

void TQUILWaitDialog::AsyncShowModal() {
  // Queued, so exec() starts from the event loop after the caller has returned rather than
  // blocking inside this call.
  QMetaObject::invokeMethod(this, [this] { exec(); }, Qt::QueuedConnection);
}

void SetApplicationMainWindow(QWidget* Window) {
  MainWindow() = Window;
}

QWidget* ApplicationMainWindow() {
  return MainWindow();
}

void ShowWaitDialog() {
  if (!Dialog()) {
    Dialog() = new TQUILWaitDialog;
    DeleteWithApplication(Dialog());
  }
  TQUILWaitDialog& dialog = *Dialog();
  if (QWidget* window = MainWindow())
    window->setEnabled(false);
  // The nesting count: two shows then one hide leave it at 1, so the dialog stays.
  dialog.SetTag(dialog.Tag() + 1);
  if (!dialog.isVisible()) {
    CenterOn(dialog, MainWindow());
    dialog.show();
  }
}

void HideWaitDialog() {
  TQUILWaitDialog* dialog = Dialog();
  if (!dialog)
    return;
  // A hide without a matching show drives the count to 0 or below, which still re-enables the
  // window.
  dialog->SetTag(dialog->Tag() - 1);
  if (dialog->Tag() > 0)
    return;
  if (QWidget* window = MainWindow())
    window->setEnabled(true);
  dialog->hide();
}

TQUILWaitDialog* WaitDialog() {
  return Dialog();
}

void FreeWaitDialog() {
  // QPointer turns null when the dialog is deleted, so Dialog() is null afterwards and a repeated
  // call deletes nothing.
  delete Dialog().data();
}
