/*
 * Runs a dbus-daemon of the test's own. Start writes a configuration into Folder that listens in
 * the socket folder and lets every connection own, send and receive anything, starts the daemon in
 * the foreground and reads the address it prints. The destructor kills a daemon still running and
 * waits for its end.
 */
#include "support/TestBus.h"

#include "support/Wait.h"

#include <QFile>
#include <QStandardPaths>

namespace {

QString DaemonProgram() {
  return QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
}

}  // namespace

TTestBus::~TTestBus() {
  if (fDaemon.state() != QProcess::NotRunning) {
    fDaemon.kill();
    fDaemon.waitForFinished(WaitDeadlineMs);
  }
}

bool TTestBus::Available() {
  return !DaemonProgram().isEmpty();
}

QString TTestBus::Start(const QString& Folder, const QString& Type, QString& Why) {
  fSockets = std::make_unique<TSocketFolder>(Folder);
  // An empty path means TSocketFolder found no folder for the socket, so no bus is started.
  if (fSockets->Path().isEmpty()) {
    Why = QStringLiteral("no folder for the bus's socket");
    return {};
  }
  QFile config(Folder + QStringLiteral("/bus.conf"));
  if (!config.open(QIODevice::WriteOnly)) {
    Why = config.errorString();
    return {};
  }
  config.write(QStringLiteral("<busconfig><type>%1</type><listen>unix:dir=%2</listen>"
                              "<policy context=\"default\"><allow user=\"*\"/><allow send_destination=\"*\"/>"
                              "<allow receive_sender=\"*\"/><allow own=\"*\"/></policy></busconfig>")
                   .arg(Type, fSockets->Path())
                   .toUtf8());
  config.close();
  fDaemon.start(DaemonProgram(), {QStringLiteral("--config-file=") + config.fileName(), QStringLiteral("--nofork"),
                                  QStringLiteral("--print-address=1")});
  if (!fDaemon.waitForStarted(StartBoundMs)) {
    Why = fDaemon.errorString();
    return {};
  }
  // Waited for while the bus runs and has not told its address.
  while (!fDaemon.canReadLine()) {
    if (!fDaemon.waitForReadyRead(StartBoundMs)) {
      Why = QStringLiteral("the bus told no address: ") + QString::fromLocal8Bit(fDaemon.readAllStandardError());
      return {};
    }
  }
  // With --print-address=1 the daemon's first line on standard output is its address; trimming
  // drops the newline.
  return QString::fromUtf8(fDaemon.readLine()).trimmed();
}
