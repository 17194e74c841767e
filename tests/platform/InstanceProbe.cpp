// A start of the program in miniature:
//   InstanceProbe <runtime folder> [--answer-ms <ms>] [--wait-ms <ms>] [--data <data folder>] [--hold]
//                 [command line...]
// runs the single-instance guard on the runtime folder and exits 0 when another instance was told, 2 when
// undecided, 3 when another instance runs but does not answer within the given time, 6 when another instance
// was still ending when the wait (--wait-ms) was over (the text on stdout for 3 and 6). It writes "waiting for
// ending <pid>" or "waiting for starting <pid>" when it begins to wait for an instance that takes no message, and
// again when what it waits for changes. As the first instance it takes the data folder's lock when one is given:
// 4 when another process holds it (the error text on stdout), 5 when no lock file can be made, 7 when what stands
// at the lock file's name keeps any lock file from it (the error text on stdout).
// With --hold the first instance writes "locked" and runs until its standard input closes, as the program does:
// it writes "woken" for each later start that told it, and on an input line "end" it begins to end (takes no
// further message) and writes "ending". At the end it releases the data folder's lock before the instance's, as
// the program does. Otherwise it exits 1: this one would run.
#include "platform/DataFolderLock.h"
#include "platform/SingleInstance.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {

void Say(const QString& line) {
  std::printf("%s\n", qPrintable(line));
  std::fflush(stdout);
}

// Runs until standard input closes; an input line "end" stops the guard taking messages.
void Hold(TSingleInstance& guard) {
  QObject::connect(&guard, &TSingleInstance::InstanceMessageReceived, [] { Say(QStringLiteral("woken")); });
  QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
  QByteArray received;
  QObject::connect(&input, &QSocketNotifier::activated, [&] {
    char bytes[256];
    const ssize_t size = ::read(STDIN_FILENO, bytes, sizeof bytes);
    if (size <= 0) {
      QCoreApplication::quit();
      return;
    }
    received.append(bytes, size);
    for (qsizetype end; (end = received.indexOf('\n')) >= 0; received.remove(0, end + 1))
      if (received.left(end) == "end") {
        guard.StopTakingMessages();
        Say(QStringLiteral("ending"));
      }
  });
  Say(QStringLiteral("locked"));
  QCoreApplication::exec();
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QStringList args = app.arguments().mid(1);
  const QString runtimeFolder = args.value(0);
  args.removeFirst();
  TSingleInstance guard(QStringLiteral("QUILMapping"), runtimeFolder);
  guard.OnWait = [](qint64 pid, TInstanceState state) {
    Say(QStringLiteral("waiting for %1 %2")
            .arg(state == TInstanceState::isEnding ? QStringLiteral("ending") : QStringLiteral("starting"))
            .arg(pid));
  };
  if (args.value(0) == QStringLiteral("--answer-ms")) {
    guard.AnswerTimeOutMs = args.value(1).toInt();
    args = args.mid(2);
  }
  if (args.value(0) == QStringLiteral("--wait-ms")) {
    guard.EndWaitMs = args.value(1).toInt();
    args = args.mid(2);
  }
  QString dataFolder;
  if (args.value(0) == QStringLiteral("--data")) {
    dataFolder = args.value(1);
    args = args.mid(2);
  }
  const bool hold = args.value(0) == QStringLiteral("--hold");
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
  if (hold)
    Hold(guard);
  lock.reset();
  return 1;
}
