#include "InstanceProbeRun.h"
#include "platform/SingleInstance.h"
#include "platform/SocketPath.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <csignal>
#include <memory>
#include <utility>

// The first instance takes a later start's message at once while its message loop runs, and while a question of its
// start runs events: the later start ends, and the first is woken once its message loop runs.
TEST(SingleInstance, ASecondProcessWakesTheFirstOnceAndEnds) {
  for (const bool running : {true, false}) {
    SCOPED_TRACE(running ? "the first's message loop runs" : "the first's start runs events");
    QTemporaryDir dir;
    TSingleInstance first(QStringLiteral("QUILMapping"), dir.path());
    ASSERT_EQ(first.CheckOtherInstance({}), TInstanceCheck::icFirst);
    int wakes = 0;
    QObject::connect(&first, &TSingleInstance::InstanceMessageReceived, [&] { ++wakes; });
    if (running)
      first.MessageLoopBegins();

    EXPECT_EQ(RunProbe(dir.path(), {"a", "b", QString(5000, u'x')}), 0);
    if (!running) {
      QCoreApplication::processEvents();
      EXPECT_EQ(wakes, 0) << "woken before its window is made";
      first.MessageLoopBegins();
    }
    EXPECT_TRUE(WaitUntil([&] { return wakes > 0; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(wakes, 1);
  }
}

// A start during a long start of the first, which runs no event (its load): it learns at once that the first is
// starting, and hands its start over without a word as soon as the first notes progress; the first is woken once its
// message loop runs. Without progress the later start waits: the first holds its start until the test has looked.
TEST(SingleInstance, AStartDuringALongStartOfTheFirstHandsItOverOnceTheFirstMovesOn) {
  QTemporaryDir dir;
  const QString unbounded = QString::number(10 * WaitDeadlineMs);
  ProbeProcess first({dir.path(), "--no-progress-ms", unbounded, "--starting"});
  ASSERT_EQ(first.NextLine(), "starting");
  ProbeProcess second({dir.path(), "--no-progress-ms", unbounded});
  EXPECT_EQ(second.NextLine(), QStringLiteral("waiting for starting %1").arg(first.Pid()));
  EXPECT_TRUE(second.Running()) << "it waits while the first shows no progress";
  first.Send("progress");
  EXPECT_EQ(first.NextLine(), "progressed");
  EXPECT_EQ(second.ExitCode(), 0) << "it handed its start over";
  EXPECT_EQ(second.Rest(), QString()) << "and told nothing";
  first.Send("run");
  EXPECT_EQ(first.NextLine(), "locked");
  EXPECT_EQ(first.NextLine(), "woken") << "its window shows once it is made";
  EXPECT_EQ(first.End(), 1);
}

// A first instance whose GUI thread shows no progress for its NoProgressMs: the later start names it for what it
// does. One that loads or saves is never to be ended; one whose message loop does not come round is. A process that
// is stopped in its start answers nothing at all, and its mark tells that it starts. The message waits in the first:
// it is woken once it moves on.
TEST(SingleInstance, AFirstInstanceWithoutProgressIsNamedForWhatItDoes) {
  struct Case {
    const char* what;
    QStringList first;        // the first's options
    QByteArray hold;          // sent to the first to hold its GUI thread, with its reply
    bool stopped;             // the first's process stopped
    QString waiting;          // what the later start says it waits for, if anything
    QString starts;           // the text
    bool kill;                // whether the text advises to end the process
    QByteArray release;       // sent to the first to let it go on
  } const cases[] = {
      {"a start without progress", {"--no-progress-ms", "300", "--starting"}, {}, false, "starting",
       "Quillon (process %1) is still starting: it is loading your data", false, "run"},
      {"a save that holds the GUI thread", {"--no-progress-ms", "300", "--hold"}, "save", false, "saving",
       "Quillon (process %1) is saving your data", false, "go"},
      {"a message loop that does not come round", {"--no-progress-ms", "300", "--hold"}, "hold", false, {},
       "Quillon is running (process %1) but does not answer.", true, "go"},
      {"a process stopped in its start", {"--starting"}, {}, true, {},
       "Quillon (process %1) is still starting: it is loading your data", false, "run"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QTemporaryDir dir;
    ProbeProcess first(QStringList{dir.path()} + c.first);
    const QString ready = first.NextLine();
    if (!c.hold.isEmpty()) {
      first.Send(c.hold);
      EXPECT_EQ(first.NextLine(), c.hold == "save" ? "saving" : "held");
    }
    if (c.stopped) {
      ASSERT_TRUE(first.Signal(SIGSTOP)) << "the first ended: " << first.Rest().toStdString();
    }

    // It waits for the first's answer however long that takes, or, where no answer can come, a short while.
    ProbeProcess second({dir.path(), "--answer-ms", c.stopped ? "300" : QString::number(WaitDeadlineMs),
                         "--no-progress-ms", "0"});
    const QString pid = QString::number(first.Pid());
    if (!c.waiting.isEmpty()) {
      EXPECT_EQ(second.NextLine(), "waiting for " + c.waiting + ' ' + pid);
    }
    EXPECT_EQ(second.ExitCode(), 3);
    const QString told = second.Rest().trimmed();
    EXPECT_TRUE(told.startsWith(c.starts.arg(pid))) << told.toStdString();
    EXPECT_EQ(told.contains("kill " + pid), c.kill) << told.toStdString();
    EXPECT_EQ(told.contains("do not end Quillon"), !c.kill) << told.toStdString();

    if (c.stopped) {
      ASSERT_TRUE(first.Signal(SIGCONT));
    }
    first.Send(c.release);
    if (ready == "starting") {
      EXPECT_EQ(first.NextLine(), "locked");
    }
    EXPECT_EQ(first.NextLine(), "woken") << "it shows its window once it moves on";
    EXPECT_EQ(first.End(), 1);
  }
}

TEST(SingleInstance, AfterTheFirstEndsTheNextStartRuns) {
  QTemporaryDir dir;
  {
    TSingleInstance first(QStringLiteral("QUILMapping"), dir.path());
    ASSERT_EQ(first.CheckOtherInstance({}), TInstanceCheck::icFirst);
  }
  EXPECT_EQ(RunProbe(dir.path(), {}), 1);
}

TEST(SingleInstance, ALockLeftByADeadProcessIsTakenOver) {
  QTemporaryDir dir;
  QFile stale(dir.path() + "/QUILMapping.lock");
  ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
  stale.write("999999\nquillon\n" + QSysInfo::machineHostName().toUtf8() + "\n");
  stale.close();
  TSingleInstance guard(QStringLiteral("QUILMapping"), dir.path());
  EXPECT_EQ(guard.CheckOtherInstance({}), TInstanceCheck::icFirst);
}

// A running program that holds the lock but takes no message: it is still starting (it has not begun to listen),
// or it is ending. A later start waits for it, saying which; once the wait is over, that process is named as one
// that does not answer or as one that is still ending, and the start does not run beside it.
TEST(SingleInstance, ALiveLockWithoutListenerIsWaitedForThenNamed) {
  const qint64 self = QCoreApplication::applicationPid();
  const QString process = QStringLiteral("(process %1)").arg(self);
  struct Case {
    const char* what;
    bool ending;
    TInstanceState state;
    TInstanceCheck check;
    QString starts, ends;  // of the text
  } const cases[] = {
      {"a start that has not begun to listen", false, TInstanceState::isStarting, TInstanceCheck::icNoAnswer,
       "Quillon is running " + process + " but does not answer.", "and start Quillon again."},
      {"an instance that began to end", true, TInstanceState::isEnding, TInstanceCheck::icStillEnding,
       "Quillon " + process + " is still ending", "Start Quillon again once it has ended."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QTemporaryDir dir;
    QLockFile held(dir.path() + "/QUILMapping.lock");
    TSingleInstance first(QStringLiteral("QUILMapping"), dir.path());
    if (c.ending) {
      ASSERT_EQ(first.CheckOtherInstance({}), TInstanceCheck::icFirst);
      first.StopTakingMessages();
    } else {
      ASSERT_TRUE(held.tryLock(0));
    }
    TSingleInstance guard(QStringLiteral("QUILMapping"), dir.path());
    guard.EndWaitMs = 500;
    QList<std::pair<qint64, TInstanceState>> told;
    guard.OnWait = [&](qint64 pid, TInstanceState state) { told.append({pid, state}); };
    QElapsedTimer waited;
    waited.start();
    EXPECT_EQ(guard.CheckOtherInstance({}), c.check);
    EXPECT_GE(waited.elapsed(), 500);
    EXPECT_EQ(told, (QList<std::pair<qint64, TInstanceState>>{{self, c.state}}));
    EXPECT_TRUE(guard.ErrorText().startsWith(c.starts)) << guard.ErrorText().toStdString();
    EXPECT_TRUE(guard.ErrorText().endsWith(c.ends)) << guard.ErrorText().toStdString();
  }
}

// Two starts at the same moment: the loser finds the lock held by the winner before the winner listens. It waits,
// saying that it waits for a start (not for an end), and then wakes the winner once that takes messages, or runs
// once the winner ended without doing so, saying then that it waits for an end. The winner is held between the two
// steps by moving its socket aside (it still listens under the name it is moved to).
TEST(SingleInstance, AStartDuringTheStartOfTheFirstWaitsForItThenWakesItOrRuns) {
  for (const bool ends : {false, true}) {
    SCOPED_TRACE(ends ? "the first ends without taking messages" : "the first takes messages");
    QTemporaryDir dir;
    const QString socket = dir.filePath("QUILMapping.socket"), aside = dir.filePath("aside.socket");
    auto first = std::make_unique<TSingleInstance>(QStringLiteral("QUILMapping"), dir.path());
    ASSERT_EQ(first->CheckOtherInstance({}), TInstanceCheck::icFirst);
    int wakes = 0;
    QObject::connect(first.get(), &TSingleInstance::InstanceMessageReceived, [&] { ++wakes; });
    first->MessageLoopBegins();
    ASSERT_TRUE(QFile::rename(socket, aside));

    const QString pid = QString::number(QCoreApplication::applicationPid());
    ProbeProcess second({dir.path(), "--hold"});
    EXPECT_EQ(second.NextLine(), "waiting for starting " + pid);
    if (!ends) {
      ASSERT_TRUE(QFile::rename(aside, socket));
      EXPECT_EQ(second.ExitCode(), 0) << "it handed its start to the first";
      EXPECT_TRUE(WaitUntil([&] { return wakes > 0; }));
      continue;
    }
    first->StopTakingMessages();
    EXPECT_EQ(second.NextLine(), "waiting for ending " + pid);
    first.reset();
    EXPECT_FALSE(QFile::exists(dir.filePath("QUILMapping.ending"))) << "the end's mark goes with the end";
    EXPECT_EQ(second.NextLine(), "locked");
    EXPECT_EQ(second.End(), 1);
    EXPECT_EQ(wakes, 0);
  }
}

// A hung first instance: the system accepts the connection for it, but nobody ever reads the message. The later
// start says so once its wait is over, instead of ending as if the message had been taken.
TEST(SingleInstance, AFirstInstanceThatAcceptsButNeverAnswersIsNamed) {
  QTemporaryDir dir;
  QLockFile held(dir.path() + "/QUILMapping.lock");
  ASSERT_TRUE(held.tryLock(0));
  QLocalServer hung;
  const TSocketPath socket(dir.path() + "/QUILMapping.socket");
  ASSERT_TRUE(hung.listen(socket.Address())) << hung.errorString().toStdString();

  QString told;
  QElapsedTimer waited;
  waited.start();
  EXPECT_EQ(RunProbe(dir.path(), {"--answer-ms", "700", "--no-progress-ms", "0"}, &told), 3);
  EXPECT_GE(waited.elapsed(), 700);
  EXPECT_TRUE(hung.hasPendingConnections()) << "the message reached the socket";
  const QString pid = QString::number(QCoreApplication::applicationPid());
  EXPECT_TRUE(told.startsWith("Quillon is running (process " + pid + ") but does not answer.")) << told.toStdString();
  EXPECT_TRUE(told.contains("kill " + pid)) << told.toStdString();
}

// A first instance that begins to end takes no further message: a start during its end waits, and runs once the
// first has released its locks, whether the first ends or dies. A third start then wakes the second.
TEST(SingleInstance, AStartDuringTheEndOfTheFirstWaitsForItAndRuns) {
  for (const bool killed : {false, true}) {
    SCOPED_TRACE(killed ? "the first dies" : "the first ends");
    QTemporaryDir dir;
    const QString data = dir.filePath("Data");
    ASSERT_TRUE(QDir().mkpath(data));
    ProbeProcess first({dir.path(), "--data", data, "--hold"});
    ASSERT_EQ(first.NextLine(), "locked");
    first.Send("end");
    ASSERT_EQ(first.NextLine(), "ending");

    ProbeProcess second({dir.path(), "--data", data, "--hold"});
    EXPECT_EQ(second.NextLine(), QStringLiteral("waiting for ending %1").arg(first.Pid()));
    if (killed)
      first.Kill();
    else
      EXPECT_EQ(first.End(), 1);
    EXPECT_EQ(second.NextLine(), "locked") << "the second holds the instance's lock and the data folder's";

    EXPECT_EQ(RunProbe(dir.path(), {}), 0);
    EXPECT_EQ(second.NextLine(), "woken");
    EXPECT_EQ(second.End(), 1);
  }
}


// A start told to stop waiting (the process is asked to end) ends its check at once, whether it waits for the lock's
// holder to listen or for the running instance's answer, however long it would wait for them otherwise.
TEST(SingleInstance, AStartToldToStopWaitingEndsItsWaitAtOnce) {
  for (const bool listens : {false, true}) {
    SCOPED_TRACE(listens ? "the running instance accepts but never answers" : "the lock's holder does not listen");
    QTemporaryDir dir;
    QLockFile held(dir.path() + "/QUILMapping.lock");
    ASSERT_TRUE(held.tryLock(0));
    QLocalServer hung;
    const TSocketPath socket(dir.path() + "/QUILMapping.socket");
    if (listens) {
      ASSERT_TRUE(hung.listen(socket.Address())) << hung.errorString().toStdString();
    }
    TSingleInstance guard(QStringLiteral("QUILMapping"), dir.path());
    guard.EndWaitMs = WaitDeadlineMs;
    guard.AnswerTimeOutMs = WaitDeadlineMs;
    int looks = 0;
    guard.StopWaiting = [&] { return ++looks > 2; };
    EXPECT_EQ(guard.CheckOtherInstance({}), TInstanceCheck::icStopped);
    EXPECT_EQ(looks, 3) << "it stopped at the first look that told it to";
  }
}

// A runtime folder whose path leaves no room for the socket's name in a socket's address (XDG_RUNTIME_DIR of 100
// characters and more): the first instance listens all the same, a later start wakes it, and its end removes the
// socket's file.
TEST(SingleInstance, ARuntimeFolderOfAnyLengthTakesLaterStarts) {
  QTemporaryDir dir;
  const QString runtime = dir.filePath(QString(150, u'r'));
  ASSERT_TRUE(QDir().mkdir(runtime));
  auto first = std::make_unique<TSingleInstance>(QStringLiteral("QUILMapping"), runtime);
  ASSERT_EQ(first->CheckOtherInstance({}), TInstanceCheck::icFirst) << first->ErrorText().toStdString();
  int wakes = 0;
  QObject::connect(first.get(), &TSingleInstance::InstanceMessageReceived, [&] { ++wakes; });
  first->MessageLoopBegins();
  EXPECT_TRUE(QFileInfo(runtime + "/QUILMapping.socket").exists());
  EXPECT_EQ(RunProbe(runtime, {}), 0);
  EXPECT_TRUE(WaitUntil([&] { return wakes > 0; }));
  first.reset();
  EXPECT_FALSE(QFileInfo(runtime + "/QUILMapping.socket").exists());
}

// An address that fits is the path itself; one that does not reaches the same file through its folder, where a
// server listens and a client connects; a name that no address holds is told in words.
TEST(SocketPath, AnAddressFitsWhateverTheFoldersLength) {
  QTemporaryDir dir;
  const QString longFolder = dir.filePath(QString(150, u'f'));
  ASSERT_TRUE(QDir().mkdir(longFolder));
  const TSocketPath shortPath(QStringLiteral("/tmp/QUILMapping.socket"));
  EXPECT_EQ(shortPath.Address(), shortPath.Path());
  EXPECT_EQ(shortPath.Unfit(), QString());

  const TSocketPath longPath(longFolder + "/QUILMapping.socket");
  EXPECT_EQ(longPath.Unfit(), QString());
  QLocalServer server;
  server.setSocketOptions(QLocalServer::UserAccessOption);
  ASSERT_TRUE(server.listen(longPath.Address())) << server.errorString().toStdString();
  EXPECT_TRUE(QFileInfo(longPath.Path()).exists());
  EXPECT_EQ(QFile::permissions(longPath.Path()) & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther |
                                                   QFile::WriteOther),
            QFile::Permissions()) << "the user's alone";
  QLocalSocket client;
  client.connectToServer(longPath.Address());
  EXPECT_TRUE(client.waitForConnected(WaitDeadlineMs)) << client.errorString().toStdString();

  const TSocketPath nameTooLong(dir.filePath(QString(120, u'n')));
  EXPECT_EQ(nameTooLong.Unfit(), QStringLiteral("the path is too long for a socket"));
}
