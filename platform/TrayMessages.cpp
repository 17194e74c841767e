/*
 * Tells whether the tray is a StatusNotifierItem host reached over D-Bus, and whether tray
 * messages may carry markup, by blocking calls on the session bus. The tray kind is asked once per
 * process and kept. The markup question asks the notification server again on each call. Each
 * answer can be replaced through its setter, which is read before any bus call; no value lets the
 * bus decide again.
 */
#include "TrayMessages.h"

#include "base/SysUtils.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QStringList>
#include <QVariant>

namespace {

// Each call blocks its caller, so a bus that never answers costs at most this long per call.
constexpr int DBusTimeOutMs = 250;
// The bus's own time-out, which Qt keeps as it asks the watcher about its host.
constexpr int DBusDefaultTimeOut = -1;

const QString Watcher = QStringLiteral("org.kde.StatusNotifierWatcher");

// Set by SetTrayMessageBodyIsMarkup; empty means the bus decides.
std::optional<bool>& Replacement() {
  static std::optional<bool> value;
  return value;
}

std::optional<bool>& KindReplacement() {
  static std::optional<bool> value;
  return value;
}

// The reply to one call, or an invalid QVariant when there is none.
QVariant Call(const QDBusConnection& Bus, QDBusMessage Message, int TimeOutMs) {
  const QDBusMessage reply = Bus.call(Message, QDBus::Block, TimeOutMs);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
    return {};
  return reply.arguments().first();
}

bool NotificationServerTakesMarkup(const QDBusConnection& Bus) {
  const QVariant capabilities = Call(
      Bus,
      QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.Notifications"),
                                     QStringLiteral("/org/freedesktop/Notifications"),
                                     QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("GetCapabilities")),
      DBusTimeOutMs);
  // A server that gives no answer is taken to accept markup; one that answers needs "body-markup"
  // among its capabilities.
  return !capabilities.isValid() || capabilities.toStringList().contains(QStringLiteral("body-markup"));
}

}  // namespace

bool TrayIsStatusNotifierItem(const QDBusConnection& Bus) {
  if (!Bus.isConnected())
    return false;
  QDBusMessage owner =
      QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                     QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
  owner << Watcher;
  // Without an owner of the watcher's name nothing hosts items, and the property is never asked.
  if (!Call(Bus, owner, DBusTimeOutMs).toBool())
    return false;
  QDBusMessage host = QDBusMessage::createMethodCall(Watcher, QStringLiteral("/StatusNotifierWatcher"),
                                                     QStringLiteral("org.freedesktop.DBus.Properties"),
                                                     QStringLiteral("Get"));
  host << Watcher << QStringLiteral("IsStatusNotifierHostRegistered");
  // The property comes back wrapped in a D-Bus variant; a failed call unwraps to false.
  return qvariant_cast<QDBusVariant>(Call(Bus, host, DBusDefaultTimeOut)).variant().toBool();
}

bool TrayIsStatusNotifierItem() {
  // The replacement is read on every call, so it wins even after the answer below was kept.
  if (const std::optional<bool> value = KindReplacement())
    return *value;
  static const bool answer = [] {
    // Only X11 and Wayland sessions ask the bus; any other platform answers false.
    const QString platform = QGuiApplication::platformName();
    return (platform == QLatin1String("xcb") || platform.startsWith(QLatin1String("wayland"))) &&
           TrayIsStatusNotifierItem(QDBusConnection::sessionBus());
  }();
  return answer;
}

void SetTrayIsStatusNotifierItem(std::optional<bool> Value) {
  KindReplacement() = Value;
}

QString TrayToolTip(const QString& Text, bool StatusNotifierItem, QString (*OwnHint)(const QString&)) {
  QString lines = LFLineBreaks(Text);
  // Vertical tab, form feed, NEL and the Unicode line and paragraph separators become newlines
  // too, so "a\vb" gives "a\nb".
  for (QChar& c : lines)
    if (c == u'\v' || c == u'\f' || c == QChar(0x85) || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
      c = u'\n';
  return StatusNotifierItem ? lines : OwnHint(lines);
}

bool TrayMessageBodyIsMarkup(const QDBusConnection& Bus) {
  return TrayIsStatusNotifierItem(Bus) && NotificationServerTakesMarkup(Bus);
}

bool TrayMessageBodyIsMarkup() {
  if (const std::optional<bool> value = Replacement())
    return *value;
  // Unlike the tray kind, the server's capabilities are asked again on each call.
  return TrayIsStatusNotifierItem() && NotificationServerTakesMarkup(QDBusConnection::sessionBus());
}

void SetTrayMessageBodyIsMarkup(std::optional<bool> Value) {
  Replacement() = Value;
}
