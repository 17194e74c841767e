#pragma once

// The progress of long work, with Cancel. The window stays hidden while the work is short: it appears once the
// work has run for a second. Between steps the program's events are processed (at most every 50 ms), so its
// windows keep painting; until the window shows, the user's input waits, so nothing else starts meanwhile.
// GUI thread only.

#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <functional>

class QProgressDialog;
class QWidget;

class TProgressWindow {
public:
  // Maximum: the amount of the whole work (bytes, rows, pages...), 0 when unknown (a moving bar); work in phases
  // may change it between steps. The window appears once the work has run ShowAfterMs.
  TProgressWindow(QWidget* Owner, const QString& Caption, int64_t Maximum = 0, int ShowAfterMs = 1000);
  ~TProgressWindow();
  TProgressWindow(const TProgressWindow&) = delete;
  TProgressWindow& operator=(const TProgressWindow&) = delete;

  void SetMaximum(int64_t Value);
  // Value of the maximum is done; Text, when given, becomes the line shown. False once the user cancelled: the
  // caller then stops and leaves things as they were before the work.
  bool Step(int64_t Value, const QString& Text = QString());
  bool Cancelled() const { return fCancelled; }
  // Whether the window has appeared.
  bool Shown() const;
  QProgressDialog* Dialog() const;

private:
  void Show();

  QPointer<QWidget> fOwner;
  QString fCaption;
  QString fText;
  int64_t fMaximum;
  int fShowAfterMs;
  int64_t fValue = 0;
  bool fCancelled = false;
  QElapsedTimer fStarted;
  QElapsedTimer fLastEvents;
  QPointer<QProgressDialog> fDialog;
};

// Runs Work on a thread of its own while this thread goes on with the program's events (the windows paint, timers
// run; the user's input waits), calling Between, when given, every few milliseconds until Work is done. Work must
// touch no window; an exception it throws is thrown again here.
void RunAnswering(const std::function<void()>& Work, const std::function<void()>& Between = {});

// Tests answer in the user's place: the function is asked at every step (the caption and the value) and a true
// answer cancels. The window then never shows. An empty function restores the real window.
using TProgressCancelFunction = std::function<bool(const QString& Caption, int64_t Value)>;
void SetProgressCancelFunction(TProgressCancelFunction Function);
// Tests see every step as the window would show it: the caption, the value of the maximum and the line. The window
// behaves as it would without the function; an empty function ends the watch.
using TProgressWatchFunction =
    std::function<void(const QString& Caption, int64_t Value, int64_t Maximum, const QString& Text)>;
void SetProgressWatchFunction(TProgressWatchFunction Function);
