#include "platform/SessionEvents.h"
#include "support/Wait.h"

#include <QCoreApplication>
#include <csignal>
#include <gtest/gtest.h>
#include <thread>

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

// From InstallEndSignalHandlers on (the first lines of the program), a signal to end that comes before any event loop
// or TSessionEvents, to this thread or another, neither ends the process nor is lost: it is noted at once (the first
// one kept) and becomes ShutdownRequested once a TSessionEvents made later runs its event loop.
TEST(SessionEvents, ASignalBeforeTheEventsAreMadeIsNotedAndHandedOverLater) {
  ASSERT_TRUE(InstallEndSignalHandlers());
  const int first = EndSignal();
  std::thread worker([] { ::raise(SIGINT); });
  worker.join();
  ::raise(SIGHUP);
  EXPECT_EQ(EndSignal(), first != 0 ? first : SIGINT);

  TSessionEvents events;
  ASSERT_TRUE(events.InstallSignalHandlers());
  int requests = 0;
  QObject::connect(&events, &TSessionEvents::ShutdownRequested, [&] { ++requests; });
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
