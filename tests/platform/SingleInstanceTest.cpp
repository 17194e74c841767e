#include "InstanceProbeRun.h"
#include "platform/SingleInstance.h"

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

// A running program that holds the lock but cannot be reached: it is named, and the start does not run beside it.
TEST(SingleInstance, ALiveLockWithoutListenerDoesNotAnswer) {
  QTemporaryDir dir;
  QLockFile held(dir.path() + "/QUILMapping.lock");
  ASSERT_TRUE(held.tryLock(0));
  TSingleInstance guard(QStringLiteral("QUILMapping"), dir.path());
  guard.ConnectTimeOutMs = 200;
  EXPECT_EQ(guard.CheckOtherInstance({}), TInstanceCheck::icNoAnswer);
  EXPECT_TRUE(guard.ErrorText().startsWith(
      QStringLiteral("Quillon is running (process %1) but does not answer.").arg(QCoreApplication::applicationPid())))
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
