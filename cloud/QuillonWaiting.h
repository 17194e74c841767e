#pragma once

// The wait dialog of a blocking cloud call that lasts longer than about three seconds: "Please wait..." with a
// running bar, shown without modality over the application's main window, which is disabled meanwhile. Showings
// nest; the dialog goes when the outermost one ends.

#include <QDialog>

class QLabel;
class QProgressBar;

class TQUILWaitDialog : public QDialog {
public:
  explicit TQUILWaitDialog(QWidget* parent = nullptr);
  // Shows the dialog modally once the event loop runs.
  void AsyncShowModal();
  // The nested showings.
  int Tag() const { return fTag; }
  void SetTag(int Value) { fTag = Value; }

  QLabel* Label1;
  QProgressBar* ProgressBar1;

private:
  void FormCreate();

  int fTag = 0;
};

// The window the dialog is centred on and that is disabled while it shows (the program's main window).
void SetApplicationMainWindow(QWidget* Window);
QWidget* ApplicationMainWindow();
// One more showing: the dialog is created on first use (freed by FreeWaitDialog, at the latest with the
// application) and shown; the main window is disabled.
void ShowWaitDialog();
// One showing less; at none the main window is enabled again and the dialog hidden (not freed).
void HideWaitDialog();
// The dialog, nullptr before its first showing.
TQUILWaitDialog* WaitDialog();
void FreeWaitDialog();
