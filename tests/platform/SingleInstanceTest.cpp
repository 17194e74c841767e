#include "InstanceProbeRun.h"
#include "platform/SingleInstance.h"

#include <QFile>
#include <QTemporaryDir>

TEST(SingleInstance, ASecondProcessWakesTheFirstOnceAndEnds) {
  QTemporaryDir dir;
  TSingleInstance first(QStringLiteral("QUILMapping"), dir.path());
  ASSERT_EQ(first.CheckOtherInstance({}), TInstanceCheck::icFirst);
  int wakes = 0;
  QObject::connect(&first, &TSingleInstance::InstanceMessageReceived, [&] { ++wakes; });

  EXPECT_EQ(RunProbe(dir.path(), {"a", "b", QString(5000, u'x')}), 0);
  SpinUntil([&] { return wakes > 0; });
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

TEST(SingleInstance, ALiveLockWithoutListenerIsUndecided) {
  QTemporaryDir dir;
  QLockFile held(dir.path() + "/QUILMapping.lock");
  ASSERT_TRUE(held.tryLock(0));
  TSingleInstance guard(QStringLiteral("QUILMapping"), dir.path());
  guard.ConnectTimeOutMs = 200;
  EXPECT_EQ(guard.CheckOtherInstance({}), TInstanceCheck::icUndecided);
  EXPECT_FALSE(guard.ErrorText().isEmpty());
}
