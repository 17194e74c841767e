/*
 * Starts a Python server under QProcess and reads the port it announces on its first line. Both
 * the start and the wait for that line are bounded by StartBoundMs. On any failure it returns 0
 * and fills error with the cause, followed by whatever partial line was read.
 */
#include "ScriptServer.h"

#include "support/Wait.h"

#include <QDeadlineTimer>

int StartScriptServer(QProcess& process, const QStringList& arguments, const QString& what, QString& error) {
  process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  process.start(QStringLiteral("python3"), arguments);
  if (!process.waitForStarted(StartBoundMs)) {
    error = QStringLiteral("python3 does not start: ") + process.errorString();
    return 0;
  }
  // Waits while the server runs and has not reported: no line yet is no failure.
  const QDeadlineTimer bound(StartBoundMs);
  while (!process.canReadLine() && process.state() == QProcess::Running && !bound.hasExpired())
    process.waitForReadyRead(static_cast<int>(bound.remainingTime()));
  const QByteArray line = process.readLine().trimmed();
  // Only a line that begins with "PORT " counts: "PORT 8443" gives 8443. A non-numeric rest gives
  // 0 from toInt, which callers read as failure, since a running server needs a port above 0.
  if (line.startsWith("PORT "))
    return line.mid(5).toInt();
  if (process.state() != QProcess::Running)
    error = what + QStringLiteral(" ended without reporting its port (exit code %1): ").arg(process.exitCode());
  else if (bound.hasExpired())
    error = what + QStringLiteral(" did not report its port in %1 minutes: ").arg(StartBoundMs / 60000);
  else
    error = what + QStringLiteral(" did not report its port: ");
  error += QString::fromLocal8Bit(line);
  return 0;
}
