#include "InstanceProbeRun.h"
#include "platform/SingleInstance.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QTemporaryDir>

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

// A running program that holds the lock but takes no message: it is ending (or still starting), so a later start
// waits for it. Once the wait is over, that process is named, and the start does not run beside it.
TEST(SingleInstance, ALiveLockWithoutListenerIsWaitedForThenNamed) {
  QTemporaryDir dir;
  QLockFile held(dir.path() + "/QUILMapping.lock");
  ASSERT_TRUE(held.tryLock(0));
  TSingleInstance guard(QStringLiteral("QUILMapping"), dir.path());
  guard.EndWaitMs = 500;
  qint64 waitedFor = -1;
  guard.OnWaitForEnd = [&](qint64 pid) { waitedFor = pid; };
  QElapsedTimer waited;
  waited.start();
  EXPECT_EQ(guard.CheckOtherInstance({}), TInstanceCheck::icStillEnding);
  EXPECT_GE(waited.elapsed(), 500);
  const qint64 self = QCoreApplication::applicationPid();
  EXPECT_EQ(waitedFor, self);
  EXPECT_TRUE(guard.ErrorText().startsWith(QStringLiteral("Quillon (process %1) is still ending").arg(self)))
      << guard.ErrorText().toStdString();
  EXPECT_TRUE(guard.ErrorText().contains(QStringLiteral("Start Quillon again once it has ended.")))
      << guard.ErrorText().toStdString();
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
    EXPECT_EQ(second.NextLine(), QStringLiteral("waiting %1").arg(first.Pid()));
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

