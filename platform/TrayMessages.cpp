#include "TrayMessages.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>
#include <QVariant>

namespace {

constexpr int DBusTimeOutMs = 250;

std::optional<bool>& Replacement() {
  static std::optional<bool> value;
  return value;
}

// The reply to one call, or an invalid QVariant when there is none.
QVariant Call(const QDBusConnection& Bus, QDBusMessage Message) {
  const QDBusMessage reply = Bus.call(Message, QDBus::Block, DBusTimeOutMs);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
    return {};
  return reply.arguments().first();
}

}  // namespace

bool TrayMessageBodyIsMarkup(const QDBusConnection& Bus) {
  if (!Bus.isConnected())
    return false;
  QDBusMessage owner =
      QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                     QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
  owner << QStringLiteral("org.kde.StatusNotifierWatcher");
  if (!Call(Bus, owner).toBool())
    return false;
  const QVariant capabilities = Call(
      Bus, QDBusMessage::createMethodCall(
               QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
               QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("GetCapabilities")));
  return !capabilities.isValid() || capabilities.toStringList().contains(QStringLiteral("body-markup"));
}

bool TrayMessageBodyIsMarkup() {
  if (const std::optional<bool> value = Replacement())
    return *value;
  return TrayMessageBodyIsMarkup(QDBusConnection::sessionBus());
}

void SetTrayMessageBodyIsMarkup(std::optional<bool> Value) {
  Replacement() = Value;
}
