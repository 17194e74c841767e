#include "ScriptServer.h"

#include <QDeadlineTimer>

namespace {

// A busy machine may take many seconds to start the interpreter and load its modules.
constexpr qint64 StartDeadlineMs = 60000;

}  // namespace

int StartScriptServer(QProcess& process, const QStringList& arguments, const QString& what, QString& error) {
  process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  process.start(QStringLiteral("python3"), arguments);
  const QDeadlineTimer deadline(StartDeadlineMs);
  if (!process.waitForStarted(static_cast<int>(deadline.remainingTime()))) {
    error = QStringLiteral("python3 does not start: ") + process.errorString();
    return 0;
  }
  while (!process.canReadLine() && !deadline.hasExpired() &&
         process.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) {
  }
  const QByteArray line = process.readLine().trimmed();
  if (!line.startsWith("PORT ")) {
    error = what + QStringLiteral(" did not report its port: ") + QString::fromLocal8Bit(line);
    return 0;
  }
  return line.mid(5).toInt();
}
