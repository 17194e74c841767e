/*
 * Tells how many milliseconds the user has been idle, taken from the first source in a chain that
 * gives an answer. The system chain asks TX11IdleTime, then the desktop's D-Bus services, then the
 * time since the last key, mouse, wheel, touch or tablet event this process saw. The desktop chain
 * leaves out that last source. The sources and chains are function-local statics built on first
 * use. A replacement set with SetIdleTimeSource takes precedence over both chains, and the
 * last-input source answers nothing until Install has been called.
 */
#include "IdleTime.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QEvent>
#include <QVariant>
#include <algorithm>
#include <chrono>

namespace {

// Each bus call blocks its caller for at most this long. One query may make two calls, to Mutter
// and then to ScreenSaver.
constexpr int DBusTimeOutMs = 250;

// One call without arguments on the session bus; the first value of the reply, or an invalid QVariant.
QVariant CallSessionBus(const QString& service, const QString& path, const QString& interface, const QString& method) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected())
    return {};
  const QDBusMessage reply =
      bus.call(QDBusMessage::createMethodCall(service, path, interface, method), QDBus::Block, DBusTimeOutMs);
  // An error reply, a timeout and a reply without arguments all come back as an invalid QVariant,
  // so the caller moves on to the next service.
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
    return {};
  return reply.arguments().first();
}

// x11 and dbus are constructed before the chains that are given them, because members are built in
// declaration order.
struct SystemChain {
  SystemChain() {
    desktop.Append(x11);
    desktop.Append(dbus);
    chain.Append(x11);
    chain.Append(dbus);
    chain.Append(LastInputIdleTime());
  }
  TX11IdleTime x11;
  TDBusIdleTime dbus;
  TIdleTimeChain desktop;
  TIdleTimeChain chain;
};

SystemChain& System() {
  static SystemChain system;
  return system;
}

std::unique_ptr<TIdleTimeSource>& Replacement() {
  static std::unique_ptr<TIdleTimeSource> source;
  return source;
}

}  // namespace

std::optional<uint64_t> TDBusIdleTime::IdleMilliseconds() {
  // GNOME (also under Wayland): milliseconds as an unsigned 64-bit number.
  const QVariant mutter =
      CallSessionBus(QStringLiteral("org.gnome.Mutter.IdleMonitor"), QStringLiteral("/org/gnome/Mutter/IdleMonitor/Core"),
                     QStringLiteral("org.gnome.Mutter.IdleMonitor"), QStringLiteral("GetIdletime"));
  if (mutter.isValid())
    return mutter.toULongLong();
  // KDE and others: milliseconds as an unsigned 32-bit number.
  const QVariant saver =
      CallSessionBus(QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("/org/freedesktop/ScreenSaver"),
                     QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("GetSessionIdleTime"));
  if (saver.isValid())
    return saver.toULongLong();
  return std::nullopt;
}

// steady_clock is used so that a change of the wall clock does not bend the idle time.
int64_t TLastInputIdleTime::MonotonicMilliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Removing the filter first means a repeated Install still leaves only one filter. The idle time
// then restarts from now.
void TLastInputIdleTime::Install(QCoreApplication& application) {
  application.removeEventFilter(this);
  application.installEventFilter(this);
  fLastInput = Clock();
}

std::optional<uint64_t> TLastInputIdleTime::IdleMilliseconds() {
  if (!fLastInput)
    return std::nullopt;
  // The max keeps a Clock value earlier than the last input from wrapping around to a huge
  // unsigned number.
  return static_cast<uint64_t>(std::max<int64_t>(0, Clock() - *fLastInput));
}

bool TLastInputIdleTime::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TabletPress:
      fLastInput = Clock();
      break;
    default:
      break;
  }
  // Input is only noted here, never consumed: the base filter's result lets every event go on to
  // its receiver.
  return QObject::eventFilter(watched, event);
}

// The first source with a value wins. A zero idle time still counts as an answer, because the test
// is on the optional, not on its number.
std::optional<uint64_t> TIdleTimeChain::IdleMilliseconds() {
  for (TIdleTimeSource* source : fSources)
    if (const std::optional<uint64_t> ms = source->IdleMilliseconds())
      return ms;
  return std::nullopt;
}

TLastInputIdleTime& LastInputIdleTime() {
  static TLastInputIdleTime filter;
  return filter;
}

// When a replacement is set, both IdleTimeSource and DesktopIdleTimeSource return it, and System,
// with the chains it holds, is never built.
TIdleTimeSource& IdleTimeSource() {
  if (Replacement())
    return *Replacement();
  return System().chain;
}

TIdleTimeSource& DesktopIdleTimeSource() {
  if (Replacement())
    return *Replacement();
  return System().desktop;
}

void SetIdleTimeSource(std::unique_ptr<TIdleTimeSource> source) {
  Replacement() = std::move(source);
}
