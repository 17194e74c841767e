#include "SingleInstance.h"

#include "base/SysUtils.h"

#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <algorithm>

namespace {

constexpr int MaxCommandLine = 4095;
constexpr int ConnectAttemptMs = 100;

}  // namespace

TSingleInstance::TSingleInstance(const QString& name, const QString& folder, QObject* parent) : QObject(parent) {
  QString dir = folder;
  if (dir.isEmpty())
    dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (dir.isEmpty())
    dir = QDir::tempPath();
  fLockPath = dir + u'/' + name + QStringLiteral(".lock");
  fSocketPath = dir + u'/' + name + QStringLiteral(".socket");
}

TSingleInstance::~TSingleInstance() {
  fServer.reset();
  if (fLock)
    fLock->unlock();
}

TInstanceCheck TSingleInstance::CheckOtherInstance(const QStringList& arguments) {
  fError.clear();
  fLock = std::make_unique<QLockFile>(fLockPath);
  fLock->setStaleLockTime(0);  // only a dead owner makes a lock stale, never its age
  if (fLock->tryLock(0)) {
    if (Listen())
      return TInstanceCheck::icFirst;
    fLock->unlock();
    return TInstanceCheck::icUndecided;
  }
  if (fLock->error() != QLockFile::LockFailedError) {
    fError = QStringLiteral("The lock file %1 cannot be created.").arg(fLockPath);
    return TInstanceCheck::icUndecided;
  }
  // A live process holds the lock (a dead one's lock would have been taken over): whether it cannot be reached or
  // does not take the message, it runs without answering.
  if (TellRunningInstance(arguments))
    return TInstanceCheck::icOther;
  fError = NoAnswerText();
  return TInstanceCheck::icNoAnswer;
}

QString TSingleInstance::NoAnswerText() const {
  qint64 pid = 0;
  QString host, application;
  if (!fLock->getLockInfo(&pid, &host, &application))
    return QStringLiteral("Quillon is running but does not answer. Wait a moment and start Quillon again; if it "
                          "still does not answer, end the running Quillon (with the system monitor) and start it "
                          "again.");
  return QStringLiteral("Quillon is running (process %1) but does not answer. Wait a moment and start Quillon "
                        "again; if it still does not answer, end that process (with the system monitor, or "
                        "\"kill %1\" in a terminal) and start Quillon again.")
      .arg(pid);
}

bool TSingleInstance::Listen() {
  fServer = std::make_unique<QLocalServer>();
  fServer->setSocketOptions(QLocalServer::UserAccessOption);
  QLocalServer::removeServer(fSocketPath);  // a socket file left by a crashed instance
  if (!fServer->listen(fSocketPath)) {
    fError = QStringLiteral("Cannot listen on %1: %2").arg(fSocketPath, fServer->errorString());
    fServer.reset();
    return false;
  }
  connect(fServer.get(), &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* socket = fServer->nextPendingConnection())
      ReadConnection(socket);
  });
  return true;
}

void TSingleInstance::ReadConnection(QLocalSocket* socket) {
  connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
  auto readLine = [this, socket] {
    // Only the first line counts; the command line after it is not used.
    if (!socket->canReadLine())
      return;
    const QString line = QString::fromUtf8(socket->readLine()).trimmed();
    socket->disconnect(this);
    socket->disconnectFromServer();
    if (line == fMessage)
      emit InstanceMessageReceived();
  };
  connect(socket, &QLocalSocket::readyRead, this, readLine);
  readLine();  // the line may have arrived before the connection was taken
}

// The running instance closes the connection once it has read the message: that is its answer. A hung instance
// still accepts connections (the system does that), but never reads or closes.
bool TSingleInstance::TellRunningInstance(const QStringList& arguments) {
  const QString commandLine = Trim(arguments.join(u' ')).left(MaxCommandLine);
  const int attempts = std::max(1, ConnectTimeOutMs / ConnectAttemptMs);
  for (int attempt = 0; attempt < attempts; ++attempt) {
    QLocalSocket socket;
    socket.connectToServer(fSocketPath);
    if (socket.waitForConnected(ConnectAttemptMs)) {
      socket.write((fMessage + u'\n' + commandLine + u'\n').toUtf8());
      const bool taken = socket.waitForBytesWritten(AnswerTimeOutMs) &&
                         (socket.state() == QLocalSocket::UnconnectedState ||
                          socket.waitForDisconnected(AnswerTimeOutMs));
      socket.abort();
      return taken;
    }
    QThread::msleep(ConnectAttemptMs);
  }
  return false;
}
