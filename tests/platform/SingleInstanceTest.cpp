#include "InstanceProbeRun.h"
#include "platform/SingleInstance.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QTemporaryDir>
#include <memory>
#include <utility>

TEST(SingleInstance, ASecondProcessWakesTheFirstOnceAndEnds) {
  QTemporaryDir dir;
  TSingleInstance first(QStringLiteral("QUILMapping"), dir.path());
  ASSERT_EQ(first.CheckOtherInstance({}), TInstanceCheck::icFirst);
  int wakes = 0;
  QObject::connect(&first, &TSingleInstance::InstanceMessageReceived, [&] { ++wakes; });

  EXPECT_EQ(RunProbe(dir.path(), {"a", "b", QString(5000, u'x')}), 0);
  EXPECT_TRUE(WaitUntil([&] { return wakes > 0; }));
  QCoreApplication::processEvents();
  EXPECT_EQ(wakes, 1);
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
  ASSERT_TRUE(hung.listen(dir.path() + "/QUILMapping.socket"));

  QString told;
  QElapsedTimer waited;
  waited.start();
  EXPECT_EQ(RunProbe(dir.path(), {"--answer-ms", "700"}, &told), 3);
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
    if (listens) {
      ASSERT_TRUE(hung.listen(dir.path() + "/QUILMapping.socket"));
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
