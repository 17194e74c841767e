/*
 * Shows the progress of long work in a dialog that is created only once the work has run past its
 * delay. Step processes the program's events at most every EventsEveryMs. Tests can answer in the
 * user's place (CancelFunction) or watch each step (WatchFunction) through holders shared by the
 * whole process. RunAnswering runs work on a thread of its own and keeps processing events on the
 * calling thread until that work ends.
 */
#include "ProgressWindow.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QLabel>
#include <QProgressDialog>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <thread>

namespace {

constexpr int EventsEveryMs = 50;
// The bar always runs from 0 to Scale, whatever the maximum: 250000 of 1000000 bytes shows as
// 250000 * 1000 / 1000000 = 250.
constexpr int Scale = 1000;  // the bar's steps

// The holders are function-local statics, so a test can set them before any window exists.
TProgressCancelFunction& CancelFunction() {
  static TProgressCancelFunction function;
  return function;
}

TProgressWatchFunction& WatchFunction() {
  static TProgressWatchFunction function;
  return function;
}

}  // namespace

void SetProgressCancelFunction(TProgressCancelFunction Function) { CancelFunction() = std::move(Function); }

void SetProgressWatchFunction(TProgressWatchFunction Function) { WatchFunction() = std::move(Function); }

TProgressWindow::TProgressWindow(QWidget* Owner, const QString& Caption, int64_t Maximum, int ShowAfterMs)
    : fOwner(Owner), fCaption(Caption), fText(Caption), fMaximum(std::max<int64_t>(Maximum, 0)),
      fShowAfterMs(ShowAfterMs) {
  fStarted.start();
  fLastEvents.start();
}

// The owner may have deleted the dialog already; the QPointer then holds null and the delete does
// nothing.
TProgressWindow::~TProgressWindow() { delete fDialog.data(); }

void TProgressWindow::SetMaximum(int64_t Value) { fMaximum = std::max<int64_t>(Value, 0); }

QProgressDialog* TProgressWindow::Dialog() const { return fDialog.data(); }

bool TProgressWindow::Shown() const { return fDialog && fDialog->isVisible(); }

void TProgressWindow::Show() {
  // A range of 0 to 0 gives Qt's moving bar for an unknown amount.
  fDialog = new QProgressDialog(fText, QCoreApplication::translate("TProgressWindow", "Cancel"), 0,
                                fMaximum > 0 ? Scale : 0, fOwner);
  fDialog->setWindowTitle(fCaption);
  // The text may name files: shown as it is, never as markup.
  auto* label = new QLabel(fText, fDialog);
  label->setTextFormat(Qt::PlainText);
  fDialog->setLabel(label);
  fDialog->setWindowModality(Qt::ApplicationModal);
  // The dialog stays up and keeps its value when the bar reaches its end; only this class closes
  // it.
  fDialog->setAutoClose(false);
  fDialog->setAutoReset(false);
  fDialog->setMinimumDuration(0);
  fDialog->setMinimumWidth(360);
  // The flag is read by the next Step, which then returns false.
  QObject::connect(fDialog, &QProgressDialog::canceled, [this] { fCancelled = true; });
  fDialog->show();
}

bool TProgressWindow::Step(int64_t Value, const QString& Text) {
  if (fCancelled)
    return false;
  fValue = Value;
  if (!Text.isEmpty())
    fText = Text;
  if (const auto& watch = WatchFunction())
    watch(fCaption, Value, fMaximum, fText);
  // With a test's answer the window is never created and no events are processed: Step returns
  // right after asking.
  if (const auto& answer = CancelFunction()) {
    fCancelled = answer(fCaption, Value);
    return !fCancelled;
  }
  // Between throttled steps only the value and the text are kept, for the next step that gets past
  // this check.
  if (fLastEvents.elapsed() < EventsEveryMs)
    return true;
  fLastEvents.restart();
  if (!fDialog && fStarted.elapsed() >= fShowAfterMs)
    Show();
  if (fDialog) {
    fDialog->setLabelText(fText);
    // A moving bar while the amount is unknown.
    if (const int top = fMaximum > 0 ? Scale : 0; fDialog->maximum() != top)
      fDialog->setRange(0, top);
    if (fMaximum > 0)
      fDialog->setValue(int(std::clamp<int64_t>(fValue * Scale / fMaximum, 0, Scale - 1)));
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  } else {
    // Before the window shows, user input waits, so the user cannot start anything else meanwhile.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  }
  return !fCancelled;
}

void RunAnswering(const std::function<void()>& Work, const std::function<void()>& Between) {
  std::atomic<bool> done{false};
  std::exception_ptr failure;
  // The lambda captures these locals by reference; the join below keeps them alive for as long as
  // the thread runs.
  std::thread worker([&] {
    try {
      Work();
    } catch (...) {
      failure = std::current_exception();
    }
    done = true;
  });
  // Polls every 10 ms.
  while (!done.load()) {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    if (Between)
      Between();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Joined before rethrowing, so the thread has ended by the time the caller sees Work's
  // exception.
  worker.join();
  if (failure)
    std::rethrow_exception(failure);
}
