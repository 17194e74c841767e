#include "SingleInstance.h"

#include "base/SysUtils.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <algorithm>

namespace {

constexpr int MaxCommandLine = 4095;
constexpr int ConnectAttemptMs = 100;
// Between two looks at the lock of an instance that takes no message.
constexpr int RetryMs = 100;
// The running instance's answer to the registered message.
constexpr char TakenAnswer[] = "taken\n";

}  // namespace

TSingleInstance::TSingleInstance(const QString& name, const QString& folder, QObject* parent) : QObject(parent) {
  QString dir = folder;
  if (dir.isEmpty())
    dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (dir.isEmpty())
    dir = QDir::tempPath();
  fLockPath = dir + u'/' + name + QStringLiteral(".lock");
  fSocketPath = dir + u'/' + name + QStringLiteral(".socket");
  fEndingPath = dir + u'/' + name + QStringLiteral(".ending");
}

// An end that was not announced (a start that goes no further) is marked as well. The mark goes once the lock is
// released: while the lock is held, a start that finds nobody listening always learns the end from it.
TSingleInstance::~TSingleInstance() {
  StopTakingMessages();
  fServer.reset();
  if (fLock)
    fLock->unlock();
  if (fEndMarked)
    QFile::remove(fEndingPath);
}

TInstanceCheck TSingleInstance::CheckOtherInstance(const QStringList& arguments) {
  fError.clear();
  fLock = std::make_unique<QLockFile>(fLockPath);
  fLock->setStaleLockTime(0);  // only a dead owner makes a lock stale, never its age
  QElapsedTimer waited;
  qint64 toldPid = 0;
  TInstanceState toldState = TInstanceState::isStarting;
  for (;;) {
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
    // A live process holds the lock (a dead one's lock would have been taken over).
    switch (TellRunningInstance(arguments)) {
    case TAnswer::anTaken:
      return TInstanceCheck::icOther;
    case TAnswer::anNone:
      fError = NoAnswerText();
      return TInstanceCheck::icNoAnswer;
    case TAnswer::anStopped:
      return TInstanceCheck::icStopped;
    case TAnswer::anNotTaken:
      break;
    }
    if (!waited.isValid())
      waited.start();
    // Without a process the lock tells nothing: it changes hands right now (written by a start, or just released
    // by an end), or it was damaged while held.
    const qint64 pid = LockHolder();
    const TInstanceState state = StateOf(pid);
    if (pid != 0 && (pid != toldPid || state != toldState)) {
      toldPid = pid;
      toldState = state;
      if (OnWait)
        OnWait(pid, state);
    }
    if (waited.elapsed() >= EndWaitMs) {
      // Told as it was last seen: a start that never began to listen does not answer.
      if (toldPid == 0 || toldState == TInstanceState::isStarting) {
        fError = NoAnswerText();
        return TInstanceCheck::icNoAnswer;
      }
      fError = StillEndingText();
      return TInstanceCheck::icStillEnding;
    }
    QThread::msleep(RetryMs);
    if (Stopped())
      return TInstanceCheck::icStopped;
  }
}

qint64 TSingleInstance::LockHolder() const {
  qint64 pid = 0;
  QString host, application;
  return fLock->getLockInfo(&pid, &host, &application) ? pid : 0;
}

TInstanceState TSingleInstance::StateOf(qint64 pid) const {
  QFile mark(fEndingPath);
  if (pid != 0 && mark.open(QIODevice::ReadOnly) && mark.read(32).toLongLong() == pid)
    return TInstanceState::isEnding;
  return TInstanceState::isStarting;
}

QString TSingleInstance::NoAnswerText() const {
  const qint64 pid = LockHolder();
  if (pid == 0)
    return QStringLiteral("Quillon is running but does not answer. Wait a moment and start Quillon again; if it "
                          "still does not answer, end the running Quillon (with the system monitor) and start it "
                          "again.");
  return QStringLiteral("Quillon is running (process %1) but does not answer. Wait a moment and start Quillon "
                        "again; if it still does not answer, end that process (with the system monitor, or "
                        "\"kill %1\" in a terminal) and start Quillon again.")
      .arg(pid);
}

QString TSingleInstance::StillEndingText() const {
  const qint64 pid = LockHolder();
  const QString process = pid == 0 ? QString() : QStringLiteral(" (process %1)").arg(pid);
  return QStringLiteral("Quillon%1 is still ending: it may still be saving your data, or waiting for an answer "
                        "in one of its windows. Start Quillon again once it has ended.")
      .arg(process);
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

void TSingleInstance::StopTakingMessages() {
  if (!fServer || !fServer->isListening())
    return;
  // Marked before anybody can find it not listening. Whatever stands under the mark's name (a mark an instance that
  // died left, a link) goes first: the mark is a file of this process's own.
  QFile::remove(fEndingPath);
  QFile mark(fEndingPath);
  fEndMarked = mark.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  mark.write(QByteArray::number(QCoreApplication::applicationPid()));
  mark.close();
  fServer->close();  // the socket file goes with it: a later start finds nobody listening
  // A start whose message has not been read yet learns that it was not taken.
  for (QLocalSocket* socket : fServer->findChildren<QLocalSocket*>())
    if (socket->state() == QLocalSocket::ConnectedState) {
      socket->disconnect(this);
      socket->abort();
    }
}

void TSingleInstance::ReadConnection(QLocalSocket* socket) {
  connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
  auto readLine = [this, socket] {
    // Only the first line counts; the command line after it is not used.
    if (!socket->canReadLine())
      return;
    const QString line = QString::fromUtf8(socket->readLine()).trimmed();
    socket->disconnect(this);
    const bool taken = line == fMessage;
    if (taken) {
      socket->write(TakenAnswer);
      socket->flush();
    }
    socket->disconnectFromServer();
    if (taken)
      emit InstanceMessageReceived();
  };
  connect(socket, &QLocalSocket::readyRead, this, readLine);
  readLine();  // the line may have arrived before the connection was taken
}

// The running instance answers with a line once it has read the message. An instance that begins to end closes
// the connection without it, and so does the system when the process ends. A hung instance still accepts
// connections (the system does that), but never reads or answers.
TSingleInstance::TAnswer TSingleInstance::TellRunningInstance(const QStringList& arguments) {
  QLocalSocket socket;
  socket.connectToServer(fSocketPath);
  if (!socket.waitForConnected(ConnectAttemptMs))
    return TAnswer::anNotTaken;
  const QString commandLine = Trim(arguments.join(u' ')).left(MaxCommandLine);
  socket.write((fMessage + u'\n' + commandLine + u'\n').toUtf8());
  QElapsedTimer waited;
  waited.start();
  while (!socket.canReadLine() && socket.state() == QLocalSocket::ConnectedState) {
    if (Stopped()) {
      socket.abort();
      return TAnswer::anStopped;
    }
    const qint64 left = AnswerTimeOutMs - waited.elapsed();
    if (left <= 0)
      break;
    (void)socket.waitForReadyRead(int(std::min<qint64>(left, RetryMs)));
  }
  if (socket.canReadLine())
    return socket.readLine() == TakenAnswer ? TAnswer::anTaken : TAnswer::anNotTaken;
  const bool connected = socket.state() == QLocalSocket::ConnectedState;
  socket.abort();
  return connected ? TAnswer::anNone : TAnswer::anNotTaken;
}
