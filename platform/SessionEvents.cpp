#include "SessionEvents.h"

#include "base/ApplicationEnd.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int SignalPipe[2] = {-1, -1};
std::atomic<int> FirstSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler notes the signal in a lock-free atomic");

// Async-signal-safe: lock-free atomics and write(2), errno kept for the code the signal interrupted.
void OnSignal(int sig) {
  const int savedErrno = errno;
  int none = 0;
  FirstSignal.compare_exchange_strong(none, sig);
  NoteEndAsked();
  const char c = static_cast<char>(sig);
  [[maybe_unused]] ssize_t n = ::write(SignalPipe[1], &c, 1);
  errno = savedErrno;
}

// Whether the process ignores the signal: it was started so (nohup ignores SIGHUP, a shell's background job SIGINT),
// and every later call finds it so.
bool Ignored(int sig) {
  struct sigaction current = {};
  return ::sigaction(sig, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

// What asked the program to end where it came before any signal to end (logind, the session manager), as EndCause
// names it.
QString AskedFirst;

void NoteAsked(const QString& by) {
  if (AskedFirst.isEmpty() && EndSignal() == 0)
    AskedFirst = by;
  NoteEndAsked();
}

const QString LoginService = QStringLiteral("org.freedesktop.login1");
const QString LoginPath = QStringLiteral("/org/freedesktop/login1");
const QString LoginManager = QStringLiteral("org.freedesktop.login1.Manager");

}  // namespace

bool InstallEndSignalHandlers() {
  if (SignalPipe[0] < 0) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, SignalPipe) != 0)
      return false;
    // A burst of signals that fills the pipe loses the bytes after the first, never blocks the handler.
    ::fcntl(SignalPipe[1], F_SETFL, O_NONBLOCK);
  }
  struct sigaction sa = {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigset_t ends;
  sigemptyset(&ends);
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    sigaddset(&ends, sig);
    if (sig != SIGTERM && Ignored(sig))
      continue;
    if (::sigaction(sig, &sa, nullptr) != 0)
      return false;
  }
  // Blocked by the program's first step until now: one that came meanwhile reaches the handler here (an ignored one
  // goes).
  return ::pthread_sigmask(SIG_UNBLOCK, &ends, nullptr) == 0;
}

int EndSignal() {
  return FirstSignal.load();
}

int EndSignalFd() {
  return SignalPipe[0];
}

QString SignalName(int signal) {
  switch (signal) {
  case SIGTERM:
    return QStringLiteral("SIGTERM");
  case SIGINT:
    return QStringLiteral("SIGINT");
  case SIGHUP:
    return QStringLiteral("SIGHUP");
  default:
    return QStringLiteral("signal %1").arg(signal);
  }
}

QString EndCause() {
  if (!AskedFirst.isEmpty())
    return AskedFirst;
  return EndSignal() != 0 ? SignalName(EndSignal()) : QString();
}

void NoteSessionManagersEnd() {
  NoteAsked(QStringLiteral("the session manager's end of the session"));
}

TSessionEvents::TSessionEvents(QObject* parent) : QObject(parent) {}

TSessionEvents::~TSessionEvents() {
  ReleaseInhibitor(fSleepInhibitor);
  ReleaseInhibitor(fShutdownInhibitor);
}

bool TSessionEvents::InstallSignalHandlers() {
  if (!InstallEndSignalHandlers())
    return false;
  fSignalNotifier = std::make_unique<QSocketNotifier>(SignalPipe[0], QSocketNotifier::Read);
  connect(fSignalNotifier.get(), &QSocketNotifier::activated, this, &TSessionEvents::ReadSignal);
  return true;
}

void TSessionEvents::ReadSignal() {
  char c;
  if (::read(SignalPipe[0], &c, 1) == 1)
    emit ShutdownRequested();
}

bool TSessionEvents::ConnectLogind() {
  QDBusConnection bus = QDBusConnection::systemBus();
  if (!bus.isConnected())
    return false;
  fLogin = std::make_unique<QDBusInterface>(LoginService, LoginPath, LoginManager, bus);
  if (!fLogin->isValid()) {
    fLogin.reset();
    return false;
  }
  bus.connect(LoginService, LoginPath, LoginManager, QStringLiteral("PrepareForSleep"), this,
              SLOT(PrepareForSleep(bool)));
  bus.connect(LoginService, LoginPath, LoginManager, QStringLiteral("PrepareForShutdown"), this,
              SLOT(PrepareForShutdown(bool)));
  TakeInhibitor(QStringLiteral("sleep"), fSleepInhibitor);
  TakeInhibitor(QStringLiteral("shutdown"), fShutdownInhibitor);
  return true;
}

void TSessionEvents::PrepareForSleep(bool start) {
  if (start) {
    emit Suspending();
    ReleaseInhibitor(fSleepInhibitor);  // the handlers are done: let the machine sleep
  } else {
    if (fLogin)
      TakeInhibitor(QStringLiteral("sleep"), fSleepInhibitor);
    emit Resumed();
  }
}

void TSessionEvents::PrepareForShutdown(bool start) {
  if (!start)
    return;
  NoteAsked(QStringLiteral("logind's PrepareForShutdown"));
  emit ShutdownRequested();
  ReleaseInhibitor(fShutdownInhibitor);
}

void TSessionEvents::TakeInhibitor(const QString& what, int& fd) {
  if (!fLogin || fd >= 0)
    return;
  QDBusReply<QDBusUnixFileDescriptor> reply =
      fLogin->call(QStringLiteral("Inhibit"), what, QStringLiteral("Quillon"),
                   QStringLiteral("Saving the running activity"), QStringLiteral("delay"));
  if (reply.isValid())
    fd = ::dup(reply.value().fileDescriptor());
}

void TSessionEvents::ReleaseInhibitor(int& fd) {
  if (fd >= 0) {
    ::close(fd);
    fd = -1;
  }
}
