#include "SingleInstance.h"

#include "SocketPath.h"
#include "base/SysUtils.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

constexpr int MaxCommandLine = 4095;
constexpr int ConnectAttemptMs = 100;
// Between two looks at the lock of an instance that takes no message.
constexpr int RetryMs = 100;
// Between two looks of the listener at the messages that wait for the GUI thread.
constexpr int ListenerLookMs = 20;

// The running instance's answers, one a line: "taken" ends the exchange; "busy <state>" says at once that the GUI
// thread is busy (starting or saving) and the answer follows; "held <state>" ends it: no progress for NoProgressMs.
constexpr char TakenAnswer[] = "taken";
constexpr char BusyAnswer[] = "busy";
constexpr char HeldAnswer[] = "held";

// The GUI thread's signs of progress (NoteProgress, TSavingNote).
std::atomic<quint64> Progress{0};
std::atomic<int> Saves{0};

QByteArray StateWord(TInstanceState state) {
  switch (state) {
  case TInstanceState::isStarting:
    return "starting";
  case TInstanceState::isRunning:
    return "running";
  case TInstanceState::isSaving:
    return "saving";
  case TInstanceState::isEnding:
    break;
  }
  return "ending";
}

std::optional<TInstanceState> StateOfWord(const QByteArray& word) {
  for (TInstanceState state : {TInstanceState::isStarting, TInstanceState::isRunning, TInstanceState::isSaving,
                               TInstanceState::isEnding})
    if (StateWord(state) == word)
      return state;
  return std::nullopt;
}

// Writes a mark that names this process at path. Whatever stands under the mark's name (a mark an instance that died
// left, a link) goes first: the mark is a file of this process's own.
bool WriteMark(const QString& path) {
  QFile::remove(path);
  QFile mark(path);
  if (!mark.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
    return false;
  mark.write(QByteArray::number(QCoreApplication::applicationPid()));
  return true;
}

// Why no socket can listen at path, which fits an address, in the system's words: what its folder refuses.
QString ListenRefusal(const QString& path) {
  const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
  struct stat info;
  if (::stat(folder.constData(), &info) != 0)
    return SystemErrorText(errno);
  if (!S_ISDIR(info.st_mode))
    return SystemErrorText(ENOTDIR);
  if (::faccessat(AT_FDCWD, folder.constData(), W_OK | X_OK, AT_EACCESS) != 0)
    return SystemErrorText(errno);
  return QStringLiteral("the system refuses a socket there");
}

bool MarkNames(const QString& path, qint64 pid) {
  QFile mark(path);
  return pid != 0 && mark.open(QIODevice::ReadOnly) && mark.read(32).toLongLong() == pid;
}

}  // namespace

void NoteProgress() {
  Progress.fetch_add(1, std::memory_order_relaxed);
}

TSavingNote::TSavingNote() {
  Saves.fetch_add(1);
}

TSavingNote::~TSavingNote() {
  Saves.fetch_sub(1);
}

// The running instance's listener, on a thread of its own, so that a later start is answered while the GUI thread
// runs no event (a long start, a save). Each message posts an event to the GUI thread, and is answered "taken" once
// that event ran or the GUI thread noted progress since the message came, or "held" once NoProgressMs passed
// without either.
class TSingleInstance::TListener : public QObject {
public:
  explicit TListener(TSingleInstance& owner) : fOwner(owner) {}

  // On the listener's thread: the error, or nothing once it listens.
  QString Listen(const TSocketPath& path) {
    if (!path.Unfit().isEmpty())
      return QStringLiteral("Cannot listen on %1: %2.").arg(path.Path(), path.Unfit());
    fServer = std::make_unique<QLocalServer>();
    fServer->setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(path.Address());  // a socket file left by a crashed instance
    if (!fServer->listen(path.Address())) {
      const QString error = QStringLiteral("Cannot listen on %1: %2.").arg(path.Path(), ListenRefusal(path.Path()));
      fServer.reset();
      return error;
    }
    connect(fServer.get(), &QLocalServer::newConnection, this, [this] {
      while (QLocalSocket* socket = fServer->nextPendingConnection())
        Read(socket);
    });
    fLook = std::make_unique<QTimer>();
    fLook->setInterval(ListenerLookMs);
    connect(fLook.get(), &QTimer::timeout, this, [this] { Look(); });
    return {};
  }

  // On the listener's thread: no further message is taken, and a start whose message was not answered yet learns
  // that it was not taken.
  void Close() {
    fLook.reset();
    fWaiting.clear();
    if (!fServer)
      return;
    fServer->close();  // the socket file goes with it: a later start finds nobody listening
    for (QLocalSocket* socket : fServer->findChildren<QLocalSocket*>())
      if (socket->state() == QLocalSocket::ConnectedState) {
        socket->disconnect(this);
        socket->abort();
      }
    fServer.reset();
  }

private:
  struct TWaiting {
    QPointer<QLocalSocket> socket;
    std::shared_ptr<std::atomic<bool>> taken;  // by the GUI thread
    quint64 progress;                          // the GUI thread's when the message came
    QElapsedTimer waited;
  };

  void Read(QLocalSocket* socket) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    auto readLine = [this, socket] {
      // Only the first line counts; the command line after it is not used.
      if (!socket->canReadLine())
        return;
      const QString line = QString::fromUtf8(socket->readLine()).trimmed();
      socket->disconnect(this);
      if (line == fOwner.fMessage)
        Take(socket);
      else
        socket->disconnectFromServer();
    };
    connect(socket, &QLocalSocket::readyRead, this, readLine);
    readLine();  // the line may have arrived before the connection was taken
  }

  // Told first what keeps the GUI thread, which the event posted to it may wait for.
  void Take(QLocalSocket* socket) {
    const quint64 progress = Progress.load();
    QElapsedTimer waited;
    waited.start();
    if (const TInstanceState state = fOwner.OwnState(); state != TInstanceState::isRunning) {
      socket->write(BusyAnswer + (' ' + StateWord(state)) + '\n');
      socket->flush();
    }
    auto taken = std::make_shared<std::atomic<bool>>(false);
    TSingleInstance* owner = &fOwner;
    QMetaObject::invokeMethod(
        owner,
        [owner, taken] {
          *taken = true;
          owner->MessageTaken();
        },
        Qt::QueuedConnection);
    fWaiting.push_back({socket, std::move(taken), progress, waited});
    fLook->start();
  }

  void Look() {
    for (auto waiting = fWaiting.begin(); waiting != fWaiting.end();) {
      QLocalSocket* socket = waiting->socket;
      if (socket && socket->state() == QLocalSocket::ConnectedState) {
        if (*waiting->taken || Progress.load() != waiting->progress)
          Answer(*socket, TakenAnswer);
        else if (waiting->waited.elapsed() >= fOwner.NoProgressMs)
          Answer(*socket, HeldAnswer + (' ' + StateWord(fOwner.OwnState())));
        else {
          ++waiting;
          continue;
        }
      }
      waiting = fWaiting.erase(waiting);
    }
    if (fWaiting.empty())
      fLook->stop();
  }

  static void Answer(QLocalSocket& socket, const QByteArray& line) {
    socket.write(line + '\n');
    socket.flush();
    socket.disconnectFromServer();
  }

  TSingleInstance& fOwner;
  std::unique_ptr<QLocalServer> fServer;
  std::unique_ptr<QTimer> fLook;
  std::vector<TWaiting> fWaiting;
};

TSingleInstance::TSingleInstance(const QString& name, const QString& folder, QObject* parent) : QObject(parent) {
  QString dir = folder;
  if (dir.isEmpty())
    dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (dir.isEmpty())
    dir = QDir::tempPath();
  fLockPath = dir + u'/' + name + QStringLiteral(".lock");
  fSocket = std::make_unique<TSocketPath>(dir + u'/' + name + QStringLiteral(".socket"));
  fEndingPath = dir + u'/' + name + QStringLiteral(".ending");
  fStartingPath = dir + u'/' + name + QStringLiteral(".starting");
}

// An end that was not announced (a start that goes no further) is marked as well. The marks go once the lock is
// released: while the lock is held, a start that finds nobody listening always learns the end from it.
TSingleInstance::~TSingleInstance() {
  StopTakingMessages();
  if (fLock)
    fLock->unlock();
  if (fEndMarked)
    QFile::remove(fEndingPath);
  if (fStartMarked)
    QFile::remove(fStartingPath);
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
    case TAnswer::anHeld:
      fError = NoAnswerText(fAnswerState);
      return TInstanceCheck::icNoAnswer;
    case TAnswer::anNone:
      fError = NoAnswerText(fAnswerStateTold ? fAnswerState : MarkedState(LockHolder()));
      return TInstanceCheck::icNoAnswer;
    case TAnswer::anStopped:
      return TInstanceCheck::icStopped;
    case TAnswer::anNotTaken:
      break;
    }
    if (!waited.isValid())
      waited.start();
    // Without a process the lock tells nothing: it changes hands right now (written by a start, or just released
    // by an end), or it was damaged while held. A holder that does not listen and has not marked an end is
    // starting.
    const qint64 pid = LockHolder();
    const TInstanceState state =
        MarkedState(pid) == TInstanceState::isEnding ? TInstanceState::isEnding : TInstanceState::isStarting;
    if (pid != 0 && (pid != toldPid || state != toldState)) {
      toldPid = pid;
      toldState = state;
      if (OnWait)
        OnWait(pid, state);
    }
    if (waited.elapsed() >= EndWaitMs) {
      // Told as it was last seen: a start that never began to listen does not answer.
      if (toldPid == 0 || toldState == TInstanceState::isStarting) {
        fError = NoAnswerText(MarkedState(LockHolder()));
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

TInstanceState TSingleInstance::MarkedState(qint64 pid) const {
  if (MarkNames(fEndingPath, pid))
    return TInstanceState::isEnding;
  if (MarkNames(fStartingPath, pid))
    return TInstanceState::isStarting;
  return TInstanceState::isRunning;
}

TInstanceState TSingleInstance::OwnState() const {
  if (Saves.load() > 0)
    return TInstanceState::isSaving;
  return fLoopRuns ? TInstanceState::isRunning : TInstanceState::isStarting;
}

QString TSingleInstance::NoAnswerText(TInstanceState state) const {
  const qint64 pid = LockHolder();
  const QString process = pid == 0 ? QString() : QStringLiteral(" (process %1)").arg(pid);
  switch (state) {
  case TInstanceState::isStarting:
    return QStringLiteral("Quillon%1 is still starting: it is loading your data and has shown no progress for some "
                          "time (a large data file, a slow disk or a busy computer take their time). Its window "
                          "shows once your data is loaded. Wait for it; do not end Quillon while it loads.")
        .arg(process);
  case TInstanceState::isSaving:
    return QStringLiteral("Quillon%1 is saving your data and has shown no progress for some time (a large data "
                          "file, a slow disk or a busy computer take their time). Wait until it has saved, then start "
                          "Quillon again; do not end Quillon while it saves, or your latest changes may be lost.")
        .arg(process);
  case TInstanceState::isEnding:
    return StillEndingText();
  case TInstanceState::isRunning:
    break;
  }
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

// Marked as starting before anybody can find it listening: a start that gets no answer at all learns it so.
bool TSingleInstance::Listen() {
  fStartMarked = WriteMark(fStartingPath);
  fListener = std::make_unique<TListener>(*this);
  fListener->moveToThread(&fListenerThread);
  fListenerThread.start();
  QString error;
  QMetaObject::invokeMethod(
      fListener.get(), [this, &error] { error = fListener->Listen(*fSocket); }, Qt::BlockingQueuedConnection);
  if (error.isEmpty())
    return true;
  fError = error;
  EndListener();
  return false;
}

void TSingleInstance::EndListener() {
  QMetaObject::invokeMethod(fListener.get(), [this] { fListener->Close(); }, Qt::BlockingQueuedConnection);
  fListenerThread.quit();
  fListenerThread.wait();
  fListener.reset();
}

void TSingleInstance::MessageLoopBegins() {
  fLoopRuns = true;
  if (std::exchange(fStartMarked, false))
    QFile::remove(fStartingPath);
  if (std::exchange(fMessageWaits, false))
    QMetaObject::invokeMethod(this, [this] { emit InstanceMessageReceived(); }, Qt::QueuedConnection);
}

void TSingleInstance::MessageTaken() {
  if (fLoopRuns)
    emit InstanceMessageReceived();
  else
    fMessageWaits = true;
}

// Marked before anybody can find it not listening.
void TSingleInstance::StopTakingMessages() {
  if (!fListener)
    return;
  fEndMarked = WriteMark(fEndingPath);
  EndListener();
}

// The running instance answers with lines once it has read the message (TListener). An instance that begins to end
// closes the connection without "taken", and so does the system when the process ends. A process that is stopped
// (or a listener that hangs) still accepts connections (the system does that), but never answers.
TSingleInstance::TAnswer TSingleInstance::TellRunningInstance(const QStringList& arguments) {
  fAnswerStateTold = false;
  QLocalSocket socket;
  socket.connectToServer(fSocket->Address());
  if (!socket.waitForConnected(ConnectAttemptMs))
    return TAnswer::anNotTaken;
  const QString commandLine = Trim(arguments.join(u' ')).left(MaxCommandLine);
  socket.write((fMessage + u'\n' + commandLine + u'\n').toUtf8());
  QElapsedTimer waited;
  waited.start();
  const qint64 bound = qint64(NoProgressMs) + AnswerTimeOutMs;
  for (;;) {
    while (socket.canReadLine()) {
      const QList<QByteArray> words = socket.readLine().trimmed().split(' ');
      if (words == QList<QByteArray>{TakenAnswer})
        return TAnswer::anTaken;
      const std::optional<TInstanceState> state = StateOfWord(words.value(1));
      if (words.size() != 2 || !state)
        return TAnswer::anNotTaken;
      fAnswerState = *state;
      fAnswerStateTold = true;
      if (words[0] == HeldAnswer)
        return TAnswer::anHeld;
      if (words[0] != BusyAnswer)
        return TAnswer::anNotTaken;
      if (const qint64 pid = LockHolder(); pid != 0 && OnWait)
        OnWait(pid, *state);
    }
    if (socket.state() != QLocalSocket::ConnectedState)
      return TAnswer::anNotTaken;
    if (Stopped()) {
      socket.abort();
      return TAnswer::anStopped;
    }
    const qint64 left = bound - waited.elapsed();
    if (left <= 0)
      break;
    (void)socket.waitForReadyRead(int(std::min<qint64>(left, RetryMs)));
  }
  socket.abort();
  return TAnswer::anNone;
}
