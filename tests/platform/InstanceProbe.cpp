// A start of the program in miniature:
//   InstanceProbe <runtime folder> [--answer-ms <ms>] [--no-progress-ms <ms>] [--wait-ms <ms>] [--data <data folder>]
//                 [--starting | --hold] [command line...]
// runs the single-instance guard on the runtime folder and exits 0 when another instance was told, 2 when
// undecided, 3 when another instance runs but does not answer (the text on stdout), 6 when another instance
// was still ending when the wait (--wait-ms) was over (the text on stdout). It writes "waiting for <state> <pid>"
// (state: ending, starting, saving) when it begins to wait for an instance that takes no message or is busy, and
// again when what it waits for changes. As the first instance it takes the data folder's lock when one is given:
// 4 when another process holds it (the error text on stdout), 5 when no lock file can be made, 7 when what stands
// at the lock file's name keeps any lock file from it (the error text on stdout).
// With --starting the first instance writes "starting" and stays in its start, no event of it running, as the
// program's load does: an input line "progress" notes a piece of its work done (it writes "progressed"), "run" ends
// the start. With --hold, or after its start, it writes "locked" and runs its message loop until its standard input
// closes, as the program does: it writes "woken" for each later start that told it; on an input line "end" it begins
// to end (takes no further message) and writes "ending"; on "hold" or "save" its GUI thread writes "held" or "saving"
// and runs no event (saving for "save") until the next input line. At the end it releases the data folder's lock
// before the instance's, as the program does. Otherwise it exits 1: this one would run.
#include "platform/DataFolderLock.h"
#include "platform/SingleInstance.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cstdio>
#include <memory>
#include <optional>
#include <unistd.h>

namespace {

void Say(const QString& line) {
  std::printf("%s\n", qPrintable(line));
  std::fflush(stdout);
}

// The next line of standard input, read without any event running; nothing once the input closed.
std::optional<QByteArray> ReadLine(QByteArray& received) {
  for (;;) {
    if (const qsizetype end = received.indexOf('\n'); end >= 0) {
      const QByteArray line = received.left(end);
      received.remove(0, end + 1);
      return line;
    }
    char bytes[256];
    const ssize_t size = ::read(STDIN_FILENO, bytes, sizeof bytes);
    if (size <= 0)
      return std::nullopt;
    received.append(bytes, size);
  }
}

// The start: false when the input closed before "run".
bool Start(QByteArray& received) {
  Say(QStringLiteral("starting"));
  while (const std::optional<QByteArray> line = ReadLine(received)) {
    if (*line == "run")
      return true;
    if (*line == "progress") {
      NoteProgress();
      Say(QStringLiteral("progressed"));
    }
  }
  return false;
}

// Runs until standard input closes.
void Hold(TSingleInstance& guard, QByteArray& received) {
  QObject::connect(&guard, &TSingleInstance::InstanceMessageReceived, [] { Say(QStringLiteral("woken")); });
  guard.MessageLoopBegins();
  QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
  const auto take = [&](const QByteArray& line) {
    if (line == "end") {
      guard.StopTakingMessages();
      Say(QStringLiteral("ending"));
    } else if (line == "hold") {
      Say(QStringLiteral("held"));
      (void)ReadLine(received);
    } else if (line == "save") {
      const TSavingNote saving;
      Say(QStringLiteral("saving"));
      (void)ReadLine(received);
    }
  };
  const auto takeAll = [&] {
    for (qsizetype end; (end = received.indexOf('\n')) >= 0;) {
      const QByteArray line = received.left(end);
      received.remove(0, end + 1);
      take(line);
    }
  };
  QObject::connect(&input, &QSocketNotifier::activated, [&] {
    char bytes[256];
    const ssize_t size = ::read(STDIN_FILENO, bytes, sizeof bytes);
    if (size <= 0) {
      QCoreApplication::quit();
      return;
    }
    received.append(bytes, size);
    takeAll();
  });
  Say(QStringLiteral("locked"));
  takeAll();  // lines that came with the start's last
  QCoreApplication::exec();
}

QString StateName(TInstanceState state) {
  switch (state) {
  case TInstanceState::isEnding:
    return QStringLiteral("ending");
  case TInstanceState::isSaving:
    return QStringLiteral("saving");
  case TInstanceState::isRunning:
    return QStringLiteral("running");
  case TInstanceState::isStarting:
    break;
  }
  return QStringLiteral("starting");
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QStringList args = app.arguments().mid(1);
  const QString runtimeFolder = args.value(0);
  args.removeFirst();
  TSingleInstance guard(QStringLiteral("QUILMapping"), runtimeFolder);
  guard.OnWait = [](qint64 pid, TInstanceState state) {
    Say(QStringLiteral("waiting for %1 %2").arg(StateName(state)).arg(pid));
  };
  QString dataFolder;
  for (bool option = true; option;) {
    const QString name = args.value(0);
    const int value = args.value(1).toInt();
    if (name == QStringLiteral("--answer-ms"))
      guard.AnswerTimeOutMs = value;
    else if (name == QStringLiteral("--no-progress-ms"))
      guard.NoProgressMs = value;
    else if (name == QStringLiteral("--wait-ms"))
      guard.EndWaitMs = value;
    else if (name == QStringLiteral("--data"))
      dataFolder = args.value(1);
    else
      option = false;
    if (option)
      args = args.mid(2);
  }
  const bool starting = args.value(0) == QStringLiteral("--starting");
  const bool hold = starting || args.value(0) == QStringLiteral("--hold");
  if (hold)
    args.removeFirst();

  switch (guard.CheckOtherInstance(args)) {
  case TInstanceCheck::icOther:
    return 0;
  case TInstanceCheck::icNoAnswer:
    Say(guard.ErrorText());
    return 3;
  case TInstanceCheck::icStillEnding:
    Say(guard.ErrorText());
    return 6;
  case TInstanceCheck::icUndecided:
  case TInstanceCheck::icStopped:  // the probe never stops its waits
    return 2;
  case TInstanceCheck::icFirst:
    break;
  }
  std::unique_ptr<TDataFolderLock> lock;
  if (!dataFolder.isEmpty()) {
    lock = std::make_unique<TDataFolderLock>(dataFolder);
    switch (lock->Lock()) {
    case TDataFolderLockState::dlHeld:
      Say(lock->ErrorText());
      return 4;
    case TDataFolderLockState::dlUnavailable:
      return 5;
    case TDataFolderLockState::dlBlocked:
      Say(lock->ErrorText());
      return 7;
    case TDataFolderLockState::dlLocked:
      break;
    }
  }
  QByteArray received;
  if (hold && (!starting || Start(received)))
    Hold(guard, received);
  lock.reset();
  return 1;
}
