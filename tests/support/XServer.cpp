#include "XServer.h"

#include "Wait.h"

#include <QStandardPaths>
#include <unistd.h>

namespace {

// The display numbers of this process's X servers, one per attempt: its process id plus a multiple of the kernel's
// largest process id (PID_MAX_LIMIT). Two processes that run at the same time have two ids, so no X server of another
// test, of this suite or of one beside it, starts at a number of this process's: none takes a server's number while it
// runs, nor while it ends and removes its socket file. The numbers lie far above those of desktops, benchmarks and
// -displayfd's search from 0; a server of another kind found at one (Linux's abstract socket names, which only one
// server holds while it runs, turn the second away) is left alone, and the next attempt takes the next number.
constexpr int DisplayAttempts = 5;
int DisplayNumber(int attempt) {
  constexpr int pidLimit = 1 << 22;
  return (attempt + 1) * pidLimit + static_cast<int>(::getpid());
}

}  // namespace

bool TXServer::Available() {
  return !QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty() &&
         !QStandardPaths::findExecutable(QStringLiteral("xwininfo")).isEmpty();
}

QString TXServer::DisplayNobodyServes() {
  return QStringLiteral(":%1").arg(DisplayNumber(DisplayAttempts));
}

QString TXServer::Start(QString& Why) {
  const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
  for (int attempt = 0; attempt < DisplayAttempts && fDisplay.isEmpty(); ++attempt) {
    const QString number = QString::number(DisplayNumber(attempt));
    // It writes its number once it takes clients, or ends at once where another server holds the number (taking
    // nothing of that one's). Without a reset when its last client goes: the check below goes just before the
    // program comes, and a client that comes during a reset is dropped ("could not connect to display"). Without
    // the keyboard's auto-repeat: a key whose release comes late on a busy machine is pressed once.
    fServer.start(xvfb, {QStringLiteral(":") + number, QStringLiteral("-displayfd"), QStringLiteral("1"),
                         QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-noreset"),
                         QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("1280x1024x24"),
                         QStringLiteral("-r")});
    (void)WaitUntil([&] { return fServer.canReadLine() || fServer.state() == QProcess::NotRunning; }, StartBoundMs);
    if (fServer.readLine().trimmed() == number.toLatin1() && Answers(QStringLiteral(":") + number)) {
      fDisplay = QStringLiteral(":") + number;
    } else {
      Why += QStringLiteral("\n:%1: %2").arg(number, QString::fromLocal8Bit(fServer.readAllStandardError()).trimmed());
      End();
    }
  }
  return fDisplay;
}

// Whether the server runs and takes a client at that display.
bool TXServer::Answers(const QString& At) {
  QProcess root;
  root.start(QStringLiteral("xwininfo"), {QStringLiteral("-display"), At, QStringLiteral("-root")});
  return root.waitForFinished(StartBoundMs) && root.exitStatus() == QProcess::NormalExit && root.exitCode() == 0 &&
         Running();
}

void TXServer::End() {
  if (fServer.state() == QProcess::NotRunning)
    return;
  fServer.terminate();
  if (!fServer.waitForFinished(30000)) {
    fServer.kill();
    fServer.waitForFinished();
  }
}
