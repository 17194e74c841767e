#include "platform/SingleInstance.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

void SpinUntil(const std::function<bool()>& done, int ms = 3000) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < ms)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

int RunProbe(const QString& folder, const QStringList& extra) {
  QProcess p;
  p.start(QStringLiteral(QUILLON_INSTANCE_PROBE), QStringList{folder} + extra);
  // The probe talks to this process's event loop, so keep it turning while waiting.
  SpinUntil([&] { return p.state() == QProcess::NotRunning; }, 10000);
  return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

}  // namespace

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
  EXPECT_EQ(guard.CheckOtherInstance({}), TInstanceCheck::icUndecided);
  EXPECT_FALSE(guard.ErrorText().isEmpty());
}
