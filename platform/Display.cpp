#include "Display.h"

#include "SessionEvents.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <xcb/xcb.h>

namespace {

using TClock = std::chrono::steady_clock;

// How long the check waits for a display's server to answer: far longer than a busy server takes (Qt's own connection
// waits without end).
constexpr std::chrono::milliseconds AnswerWait(5000);
// A connection that fails is made again, every RetryEvery for Retry: a server that starts or is busy may refuse one.
constexpr std::chrono::milliseconds Retry(1000), RetryEvery(100);

enum class TAnswer {
  Answers,
  Refused,  // no connection was taken, tried again for Retry
  Silent,   // no answer came within AnswerWait
  Ended     // a signal to end came first
};

// One attempt to connect, shared by the thread that makes it and the wait for it (which may go first).
struct TAttempt {
  TAttempt() {
    if (::pipe2(Done, O_CLOEXEC) != 0)
      Done[0] = Done[1] = -1;
  }
  ~TAttempt() {
    for (const int fd : Done)
      if (fd >= 0)
        ::close(fd);
  }
  TAttempt(const TAttempt&) = delete;
  TAttempt& operator=(const TAttempt&) = delete;
  int Done[2];  // written once the attempt has ended
  std::atomic<bool> Answers{false};
};

// Connect (which may wait without end, as a connection to a server that takes it and sends nothing does) made on a
// thread of its own, again while it fails for Retry; waited for at most AnswerWait, and never after a signal to end
// came (the thread is left to the process's end).
TAnswer Await(std::function<bool()> Connect) {
  const auto attempt = std::make_shared<TAttempt>();
  if (attempt->Done[0] < 0)
    return Connect() ? TAnswer::Answers : TAnswer::Refused;
  std::thread([attempt, Connect = std::move(Connect)] {
    const TClock::time_point until = TClock::now() + Retry;
    bool answers = Connect();
    while (!answers && TClock::now() < until) {
      std::this_thread::sleep_for(RetryEvery);
      answers = Connect();
    }
    attempt->Answers = answers;
    [[maybe_unused]] const ssize_t written = ::write(attempt->Done[1], "x", 1);
  }).detach();
  const TClock::time_point until = TClock::now() + AnswerWait;
  while (EndSignal() == 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - TClock::now());
    if (left.count() <= 0)
      return TAnswer::Silent;
    pollfd waited[] = {{attempt->Done[0], POLLIN, 0}, {EndSignalFd(), POLLIN, 0}};
    const int ready = ::poll(waited, 2, int(left.count()));
    if (ready < 0 && errno != EINTR)
      return TAnswer::Silent;
    if (ready > 0 && waited[0].revents != 0)
      return attempt->Answers ? TAnswer::Answers : TAnswer::Refused;
  }
  return TAnswer::Ended;
}

// The sentence of an answer that is not Answers, about Server at Where.
QString WhyNoAnswer(TAnswer Answer, const QString& Server, const QString& Where) {
  if (Answer == TAnswer::Silent)
    return QStringLiteral("the %1 at %2 does not answer: nothing came from it within %3 seconds")
        .arg(Server, Where)
        .arg(std::chrono::duration_cast<std::chrono::seconds>(AnswerWait).count());
  return QStringLiteral("no %1 answers at %2").arg(Server, Where);
}

// The value of the command line's last option of that name, Qt's way (one dash or two); empty where it has none.
QString LastOption(const QStringList& arguments, const QString& name) {
  QString value;
  for (qsizetype i = 0; i + 1 < arguments.size(); ++i)
    if (arguments[i] == u'-' + name || arguments[i] == QStringLiteral("--") + name)
      value = arguments[++i];
  return value;
}

// Why no X server answers at the display named (DISPLAY where nothing is); nothing when one does.
QString WhyNoXServer(const QString& named) {
  const QByteArray name = named.isEmpty() ? qgetenv("DISPLAY") : named.toLocal8Bit();
  const QString told = named.isEmpty() ? QStringLiteral("DISPLAY") : QStringLiteral("-display");
  if (name.isEmpty())
    return told + QStringLiteral(" is unset");
  const TAnswer answer = Await([name] {
    xcb_connection_t* connection = xcb_connect(name.constData(), nullptr);
    const bool answers = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return answers;
  });
  if (answer == TAnswer::Answers || answer == TAnswer::Ended)
    return {};
  return WhyNoAnswer(answer, QStringLiteral("X server"), told + u' ' + QString::fromLocal8Bit(name));
}

// Why no Wayland compositor answers; nothing when one does. Where WAYLAND_DISPLAY names none, the default one counts
// only when the platform is named.
QString WhyNoWaylandCompositor(bool named) {
  if (qEnvironmentVariableIsSet("WAYLAND_SOCKET"))
    return {};  // a connection handed over
  if (qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") && !named)
    return QStringLiteral("WAYLAND_DISPLAY is unset");
  const QByteArray name =
      qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ? QByteArray("wayland-0") : qgetenv("WAYLAND_DISPLAY");
  const QString told = QStringLiteral("WAYLAND_DISPLAY ") + QString::fromLocal8Bit(name);
  QByteArray path = name;
  if (!name.startsWith('/')) {
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
      return QStringLiteral("no Wayland compositor can be found at %1: XDG_RUNTIME_DIR is unset").arg(told);
    path = qgetenv("XDG_RUNTIME_DIR") + '/' + name;
  }
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (size_t(path.size()) >= sizeof address.sun_path)
    return WhyNoAnswer(TAnswer::Refused, QStringLiteral("Wayland compositor"), told);
  std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
  const TAnswer answer = Await([address] {
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool answers =
        socket >= 0 && ::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    if (socket >= 0)
      ::close(socket);
    return answers;
  });
  if (answer == TAnswer::Answers || answer == TAnswer::Ended)
    return {};
  return WhyNoAnswer(answer, QStringLiteral("Wayland compositor"), told);
}

}  // namespace

QString WhyNoDisplay(const QStringList& arguments) {
  if (EndSignal() != 0)
    return {};
  QString platforms = LastOption(arguments, QStringLiteral("platform"));
  if (platforms.isEmpty())
    platforms = qEnvironmentVariable("QT_QPA_PLATFORM");
  const QString display = LastOption(arguments, QStringLiteral("display"));
  QStringList why;
  if (platforms.isEmpty()) {
    why << WhyNoXServer(display) << WhyNoWaylandCompositor(false);
  } else {
    for (const QString& platform : platforms.split(u';', Qt::SkipEmptyParts)) {
      const QString name = platform.section(u':', 0, 0);
      if (name == QStringLiteral("xcb"))
        why << WhyNoXServer(display);
      else if (name.startsWith(QStringLiteral("wayland")))
        why << WhyNoWaylandCompositor(true);
      else
        return {};
    }
  }
  if (why.contains(QString()) || EndSignal() != 0)
    return {};
  why.removeDuplicates();
  return why.join(QStringLiteral(", and "));
}

QByteArray XDisplayName(const QStringList& arguments) {
  const QString named = LastOption(arguments, QStringLiteral("display"));
  return named.isEmpty() ? qgetenv("DISPLAY") : named.toLocal8Bit();
}
