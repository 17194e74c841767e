#include "platform/SessionEvents.h"
#include "support/Wait.h"

#include <QCoreApplication>
#include <csignal>
#include <gtest/gtest.h>

TEST(SessionEvents, TerminationSignalsArriveOnTheEventLoop) {
  TSessionEvents events;
  ASSERT_TRUE(events.InstallSignalHandlers());
  int requests = 0;
  QObject::connect(&events, &TSessionEvents::ShutdownRequested, [&] { ++requests; });
  ::raise(SIGHUP);
  ::raise(SIGTERM);
  EXPECT_TRUE(WaitUntil([&] { return requests >= 2; }));
  QCoreApplication::processEvents();
  EXPECT_EQ(requests, 2);
}

TEST(SessionEvents, SleepAndShutdownSignalsMapToEvents) {
  TSessionEvents events;
  QStringList seen;
  QObject::connect(&events, &TSessionEvents::Suspending, [&] { seen << "suspend"; });
  QObject::connect(&events, &TSessionEvents::Resumed, [&] { seen << "resume"; });
  QObject::connect(&events, &TSessionEvents::ShutdownRequested, [&] { seen << "shutdown"; });
  events.PrepareForSleep(true);
  events.PrepareForSleep(false);
  events.PrepareForShutdown(false);
  events.PrepareForShutdown(true);
  EXPECT_EQ(seen, QStringList({"suspend", "resume", "shutdown"}));
}
