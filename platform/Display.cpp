#include "Display.h"

#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

namespace {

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
  xcb_connection_t* connection = xcb_connect(name.constData(), nullptr);
  const bool answers = xcb_connection_has_error(connection) == 0;
  xcb_disconnect(connection);
  return answers ? QString() : QStringLiteral("no X server answers at %1 %2").arg(told, QString::fromLocal8Bit(name));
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
  bool answers = size_t(path.size()) < sizeof address.sun_path;
  if (answers) {
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    answers = socket >= 0 && ::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    if (socket >= 0)
      ::close(socket);
  }
  return answers ? QString() : QStringLiteral("no Wayland compositor answers at %1").arg(told);
}

}  // namespace

QString WhyNoDisplay(const QStringList& arguments) {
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
  if (why.contains(QString()))
    return {};
  why.removeDuplicates();
  return why.join(QStringLiteral(", and "));
}
