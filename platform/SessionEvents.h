#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <memory>

class QDBusInterface;

// Called first in main, before any window or thread: from then on SIGTERM, SIGINT and SIGHUP never take their
// default action, whichever thread they meet. SIGINT and SIGHUP that the program was started ignoring (nohup, a
// background job) stay ignored; SIGTERM is always taken. The handler only notes the signal (EndSignal, and that the end
// is asked: NoteEndAsked, base/ApplicationEnd.h) and writes it into a self-pipe made by the first call, whose reading
// end TSessionEvents watches; a later call installs the same handlers.
// The signals are then unblocked in the calling thread: one that came while the program's first step kept them
// blocked comes then. False when the pipe cannot be made or a handler cannot be installed.
bool InstallEndSignalHandlers();
// The first of those signals that came, or 0. Safe from any thread; a wait that no event loop runs looks at it.
int EndSignal();
// The reading end of the self-pipe, readable once one of those signals came (-1 before InstallEndSignalHandlers made
// it): a wait that no event loop runs polls it beside what it waits for, and leaves its bytes to TSessionEvents.
int EndSignalFd();
// "SIGTERM", "SIGINT" or "SIGHUP" ("signal 10" for another).
QString SignalName(int signal);
// What asked the program to end first, as its journal names it: the signal (SignalName), logind's PrepareForShutdown
// ("logind's PrepareForShutdown") or the session manager ("the session manager's end of the session"); empty where
// nothing did. From the GUI thread. Each of them notes that the end is asked (NoteEndAsked).
QString EndCause();
// Notes for EndCause that the session manager ended the program (XSMP's Die, a Quit event to the application). From the
// GUI thread.
void NoteSessionManagersEnd();

// Power and session events of the desktop, each as one signal: logind's PrepareForSleep on the system bus
// (with a delay inhibitor, so the handlers of Suspending run before the machine sleeps), logind's
// PrepareForShutdown (with a delay inhibitor as well), and SIGTERM, SIGINT and SIGHUP (through a self-pipe, so
// the handlers run on the GUI thread). Without a system bus the program simply gets no power events.
class TSessionEvents : public QObject {
  Q_OBJECT
public:
  explicit TSessionEvents(QObject* parent = nullptr);
  ~TSessionEvents() override;

  // SIGTERM, SIGINT and SIGHUP (those not ignored since the start) become ShutdownRequested, each once the event loop
  // runs, one that came before this call as well (InstallEndSignalHandlers, which this calls, noted it); false when
  // the self-pipe cannot be made.
  bool InstallSignalHandlers();
  // Listens to logind; false when there is no system bus or no logind.
  bool ConnectLogind();

public slots:
  // The logind signal handlers (public so that they can be driven without a bus).
  void PrepareForSleep(bool start);
  void PrepareForShutdown(bool start);

signals:
  void Suspending();  // the machine is about to sleep
  void Resumed();
  void ShutdownRequested();  // log-off, shut-down or a termination signal

private:
  void TakeInhibitor(const QString& what, int& fd);
  static void ReleaseInhibitor(int& fd);
  void ReadSignal();

  std::unique_ptr<QDBusInterface> fLogin;
  std::unique_ptr<QSocketNotifier> fSignalNotifier;
  int fSleepInhibitor = -1;
  int fShutdownInhibitor = -1;
};
