#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>
#include <atomic>
#include <functional>
#include <memory>

class TSocketPath;

// What a later start learns of the running instance while that one has not taken its message.
enum class TInstanceState {
  isStarting,  // it is in its start (it loads its data); its window shows once it is made
  isRunning,   // its message loop runs, but does not come round to the message
  isSaving,    // its GUI thread saves the data
  isEnding,    // it has stopped taking messages: it ends
};

enum class TInstanceCheck {
  icFirst,        // this process is the running instance
  icOther,        // another instance runs and has taken the message; end at once
  icNoAnswer,     // another instance runs but made no progress for NoProgressMs (it hangs, or it was starting and did
                  // not begin to take messages within the wait): tell the user (ErrorText)
  icStillEnding,  // another instance was ending and had not ended when the wait was over: tell the user
  icUndecided,    // the guard could not tell: never run a second full instance on the same data
  icStopped,      // StopWaiting held during a wait: end at once
};

// Signs that the GUI thread of the running instance moves on while none of its events run, read by the instance's
// listener (TSingleInstance): the pieces of a long work (the start's load and fills) each note their progress, and a
// save on the GUI thread says that it saves. Cheap and safe from any thread.
void NoteProgress();
class TSavingNote {
public:
  TSavingNote();
  ~TSavingNote();
  TSavingNote(const TSavingNote&) = delete;
  TSavingNote& operator=(const TSavingNote&) = delete;
};

// One instance per user session: a lock file in the user's runtime folder decides who runs; the running
// instance listens on a user-only local socket beside it, and a second start sends it the registered message
// (with its command line, which nobody reads) and ends once the running instance has answered that it took it.
// A lock left by a crashed instance is taken over.
// The running instance listens on a thread of its own from the moment it holds the lock, through its whole start:
// it takes a message once its GUI thread shows progress (the event that the message posts to it runs, or the start
// notes a piece of its work done: NoteProgress), and emits it once the message loop runs (MessageLoopBegins). A
// message that finds no progress for NoProgressMs is answered with what the instance does; the later start tells the
// user so, and never to end an instance that loads or saves. While it starts, a mark beside the lock names its
// process, so that a start that gets no answer at all (the process is stopped) learns that it starts.
// From the moment the running instance begins to end it takes no message: it marks that it ends (a file beside the
// lock that names its process) and stops listening. A start that then finds the lock held but nobody listening
// waits for the lock to be released (or for a listener: a first instance that holds the lock and has not listened
// yet, and has not marked an end) and runs once it has it.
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
  // How long the running instance's GUI thread may show no progress before a message is answered that it does not
  // come round to it (a start's load or a save that long without a step counts as held).
  int NoProgressMs = 30000;
  // How much longer than NoProgressMs a later start waits for any answer (a process that is stopped gives none).
  int AnswerTimeOutMs = 5000;
  // Called when a check begins to wait for an instance that takes no message, or that took the message but is busy
  // (starting or saving), with its process and what it does; again when either changes during the wait. Not while
  // no process is named in the lock.
  std::function<void(qint64 pid, TInstanceState state)> OnWait;
  // Asked between two looks at the lock and while an answer is awaited (several times a second): true ends the
  // check with icStopped (the process is asked to end). No event loop runs during the check.
  std::function<bool()> StopWaiting;

  // The running instance's message loop runs from now on: a message taken during the start is emitted once it runs,
  // each later one as it comes.
  void MessageLoopBegins();
  // The running instance begins to end: it marks that it ends, takes no further message, and a start that is
  // waiting for its answer learns that it was not taken. Nothing when this process is not the running instance.
  void StopTakingMessages();

signals:
  // A later start sent the registered message.
  void InstanceMessageReceived();

private:
  class TListener;
  enum class TAnswer {
    anTaken,     // the running instance answered that it took the message
    anNotTaken,  // nobody listens, or the connection was closed without that answer: the instance is ending
    anHeld,      // the running instance answered that it made no progress for its NoProgressMs (fAnswerState)
    anNone,      // the connection was accepted but nobody answered in time: the process does not run
    anStopped,   // StopWaiting held before the answer came
  };
  bool Listen();
  TAnswer TellRunningInstance(const QStringList& arguments);
  bool Stopped() const { return StopWaiting && StopWaiting(); }
  // The process that holds the lock, or 0.
  qint64 LockHolder() const;
  // What the process pid, which holds the lock, has marked that it does: isEnding, isStarting, or isRunning.
  TInstanceState MarkedState(qint64 pid) const;
  // The state of this process told to a start that waits for its answer (from the listener's thread).
  TInstanceState OwnState() const;
  QString NoAnswerText(TInstanceState state) const;
  QString StillEndingText() const;
  // On the GUI thread: the listener took a message.
  void MessageTaken();
  // Stops the listener's thread, which takes no message from then on.
  void EndListener();

  QString fMessage = QStringLiteral("QUIL_APP_INST");
  QString fLockPath, fEndingPath, fStartingPath, fError;
  // Held while the instance listens: the socket's address may reach its file through the folder held open.
  std::unique_ptr<TSocketPath> fSocket;
  bool fEndMarked = false, fStartMarked = false;
  // What the running instance told a start that waits for its answer.
  TInstanceState fAnswerState = TInstanceState::isRunning;
  bool fAnswerStateTold = false;
  std::atomic<bool> fLoopRuns{false};
  bool fMessageWaits = false;  // taken during the start, not emitted yet
  std::unique_ptr<QLockFile> fLock;
  QThread fListenerThread;
  std::unique_ptr<TListener> fListener;
};
