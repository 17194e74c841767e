/*
 * Starts gnome-keyring-daemon's secrets component on a session bus of the test's own, with its
 * home, data, config and runtime folders under Folder. Start waits until org.freedesktop.secrets
 * is registered. The destructor kills the keyring and drops this process's named connection; fBus,
 * destroyed after the body, then ends the bus.
 */
#include "support/TestSecretService.h"

#include "support/Wait.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QStandardPaths>

namespace {

QString KeyringProgram() {
  return QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon"));
}

}  // namespace

TTestSecretService::~TTestSecretService() {
  if (fKeyring.state() != QProcess::NotRunning) {
    fKeyring.kill();
    fKeyring.waitForFinished(WaitDeadlineMs);
  }
  QDBusConnection::disconnectFromBus(QStringLiteral("TestSecretService"));
}

bool TTestSecretService::Available() {
  return TTestBus::Available() && !KeyringProgram().isEmpty();
}

QProcessEnvironment TTestSecretService::Environment(QProcessEnvironment Environment) const {
  Environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), fAddress);
  return Environment;
}

bool TTestSecretService::Start(const QString& Folder, QString& Why) {
  const QDir folder(Folder);
  for (const char* name : {"bus", "home", "data", "config", "runtime"})
    if (!folder.mkpath(QString::fromLatin1(name))) {
      Why = QStringLiteral("no folder %1 in %2").arg(QString::fromLatin1(name), Folder);
      return false;
    }
  // The runtime folder is made owner-only, as XDG_RUNTIME_DIR is expected to be.
  QFile::setPermissions(folder.filePath(QStringLiteral("runtime")), QFile::ReadOwner | QFile::WriteOwner |
                                                                        QFile::ExeOwner);
  fAddress = fBus.Start(folder.filePath(QStringLiteral("bus")), QStringLiteral("session"), Why);
  if (fAddress.isEmpty())
    return false;
  // Environment() reads fAddress, so it must come after fBus.Start; the keyring then registers on
  // the test's bus and not on this run's session bus.
  QProcessEnvironment environment = Environment(QProcessEnvironment::systemEnvironment());
  environment.insert(QStringLiteral("HOME"), folder.filePath(QStringLiteral("home")));
  environment.insert(QStringLiteral("XDG_DATA_HOME"), folder.filePath(QStringLiteral("data")));
  environment.insert(QStringLiteral("XDG_CONFIG_HOME"), folder.filePath(QStringLiteral("config")));
  environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder.filePath(QStringLiteral("runtime")));
  fKeyring.setProcessEnvironment(environment);
  fKeyring.start(KeyringProgram(), {QStringLiteral("--foreground"), QStringLiteral("--unlock"),
                                    QStringLiteral("--components=secrets")});
  if (!fKeyring.waitForStarted(StartBoundMs)) {
    Why = fKeyring.errorString();
    return false;
  }
  // The login keyring's password, on standard input.
  fKeyring.write("test keyring password");
  // Closing standard input marks the end of the password.
  fKeyring.closeWriteChannel();
  // A connection under a name of its own, so the check below asks the test's bus; the destructor
  // disconnects it by that name.
  QDBusConnection bus = QDBusConnection::connectToBus(fAddress, QStringLiteral("TestSecretService"));
  // The wait also ends when the keyring stops, so a daemon that fails at once is reported without
  // waiting out the deadline.
  if (!WaitUntil([&] {
        return fKeyring.state() != QProcess::Running ||
               bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")).value();
      })) {
    Why = QStringLiteral("the Secret Service did not come on the bus");
    return false;
  }
  if (fKeyring.state() != QProcess::Running) {
    Why = QStringLiteral("gnome-keyring-daemon ended: ") + QString::fromLocal8Bit(fKeyring.readAllStandardError());
    return false;
  }
  return true;
}
