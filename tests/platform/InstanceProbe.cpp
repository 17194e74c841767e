// A second start of the program in miniature:
//   InstanceProbe <runtime folder> [--answer-ms <ms>] [--data <data folder> [--hold]] [command line...]
// runs the single-instance guard on the runtime folder and exits 0 when another instance was told, 2 when
// undecided, 3 when another instance runs but does not answer within the given time (the text on stdout). As the
// first instance it takes the data folder's lock when one is given: 4 when another process
// holds it (the error text on stdout), 5 when no lock file can be made; with --hold it writes "locked" and keeps
// the lock until its standard input closes. Otherwise it exits 1: this one would run.
#include "platform/DataFolderLock.h"
#include "platform/SingleInstance.h"

#include <QCoreApplication>
#include <QFile>
#include <cstdio>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QStringList args = app.arguments().mid(1);
  const QString runtimeFolder = args.value(0);
  args.removeFirst();
  TSingleInstance guard(QStringLiteral("QUILMapping"), runtimeFolder);
  if (args.value(0) == QStringLiteral("--answer-ms")) {
    guard.AnswerTimeOutMs = args.value(1).toInt();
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
    std::printf("%s\n", qPrintable(guard.ErrorText()));
    return 3;
  case TInstanceCheck::icUndecided:
    return 2;
  case TInstanceCheck::icFirst:
    break;
  }
  if (dataFolder.isEmpty())
    return 1;
  TDataFolderLock lock(dataFolder);
  switch (lock.Lock()) {
  case TDataFolderLockState::dlHeld:
    std::printf("%s\n", qPrintable(lock.ErrorText()));
    return 4;
  case TDataFolderLockState::dlUnavailable:
    return 5;
  case TDataFolderLockState::dlLocked:
    break;
  }
  if (hold) {
    std::printf("locked\n");
    std::fflush(stdout);
    QFile input;
    if (input.open(stdin, QIODevice::ReadOnly))
      input.readAll();
  }
  return 1;
}
