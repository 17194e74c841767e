#pragma once

#include <QLockFile>
#include <QLocalServer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

// What a start that waits knows of the running instance that takes no message.
enum class TInstanceState {
  isStarting,  // it has not begun to take messages yet
  isEnding,    // it has stopped taking them: it ends
};

enum class TInstanceCheck {
  icFirst,        // this process is the running instance
  icOther,        // another instance runs and has been told; end at once
  icNoAnswer,     // another instance runs but did not take the message (it hangs, or is busy, or it was starting
                  // and did not begin to take messages within the wait): tell the user
  icStillEnding,  // another instance was ending and had not ended when the wait was over: tell the user
  icUndecided,    // the guard could not tell: never run a second full instance on the same data
  icStopped,      // StopWaiting held during a wait: end at once
};

// One instance per user session: a lock file in the user's runtime folder decides who runs; the running
// instance listens on a user-only local socket beside it, and a second start sends it the registered message
// (with its command line, which nobody reads) and ends once the running instance has answered that it took it.
// A lock left by a crashed instance is taken over.
// From the moment the running instance begins to end it takes no message: it marks that it ends (a file beside the
// lock that names its process) and stops listening. A start that then finds the lock held but nobody listening
// waits for the lock to be released (or for a listener: a first instance that is still starting, which holds the
// lock and has not listened yet, and has not marked an end) and runs once it has it.
class TSingleInstance : public QObject {
  Q_OBJECT
public:
  // folder: where the lock file and the socket live (the user's runtime folder by default).
  explicit TSingleInstance(const QString& name = QStringLiteral("QUILMapping"), const QString& folder = {},
                           QObject* parent = nullptr);
  ~TSingleInstance() override;

  void RegisterInstanceMessage(const QString& message) { fMessage = message; }
  const QString& InstanceMessage() const { return fMessage; }
  // arguments: the command line without the program name. Blocks while another instance ends (see EndWaitMs).
  TInstanceCheck CheckOtherInstance(const QStringList& arguments);
  // Why the last check was undecided, or which process does not answer or is still ending.
  const QString& ErrorText() const { return fError; }
  // How long a later start waits for an instance that holds the lock but takes no message (it is ending, or
  // still starting) to end or to listen. An exit save of a large data file takes many seconds, and the end may
  // wait on a question to the user.
  int EndWaitMs = 120000;
  // How long a later start waits for the running instance to answer its message.
  int AnswerTimeOutMs = 5000;
  // Called when a check begins to wait for an instance that takes no message, with its process and whether it is
  // starting or ending; again when either changes during the wait. Not while no process is named in the lock.
  std::function<void(qint64 pid, TInstanceState state)> OnWait;
  // Asked between two looks at the lock and while an answer is awaited (several times a second): true ends the
  // check with icStopped (the process is asked to end). No event loop runs during the check.
  std::function<bool()> StopWaiting;

  // The running instance begins to end: it marks that it ends, takes no further message, and a start that is
  // waiting for its answer learns that it was not taken. Nothing when this process is not the running instance.
  void StopTakingMessages();

signals:
  // A later start sent the registered message.
  void InstanceMessageReceived();

private:
  enum class TAnswer {
    anTaken,     // the running instance answered that it took the message
    anNotTaken,  // nobody listens, or the connection was closed without that answer: the instance is ending
    anNone,      // the connection was accepted but nobody answered in time: the instance hangs or is busy
    anStopped,   // StopWaiting held before the answer came
  };
  bool Listen();
  TAnswer TellRunningInstance(const QStringList& arguments);
  bool Stopped() const { return StopWaiting && StopWaiting(); }
  // The process that holds the lock, or 0.
  qint64 LockHolder() const;
  // Whether the process pid, which holds the lock and takes no message, has marked that it ends.
  TInstanceState StateOf(qint64 pid) const;
  QString NoAnswerText() const;
  QString StillEndingText() const;
  void ReadConnection(class QLocalSocket* socket);

  QString fMessage = QStringLiteral("QUIL_APP_INST");
  QString fLockPath, fSocketPath, fEndingPath, fError;
  bool fEndMarked = false;
  std::unique_ptr<QLockFile> fLock;
  std::unique_ptr<QLocalServer> fServer;
};
