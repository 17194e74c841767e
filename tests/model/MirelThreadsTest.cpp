/*
 * These tests check the WorkerThreads registry. A worker runs only for a registered owner. Its
 * completion callback and any exception it throws are handled on the main thread. Unregistering
 * the owner silences work that is still running. GateWorker holds its body until a flag the test
 * owns turns true, and ThrowingWorker fails at once. DrainWorkers waits for RunningCount to reach
 * zero and then processes events, so that calls queued for the main thread run before a test
 * checks their effects.
 */
#include "base/Exception.h"
#include "model/MirelThreads.h"
#include "support/Wait.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

namespace {

// A worker whose body waits until released, so tests decide when it ends.
class GateWorker : public TMirelWorkerThread {
public:
  // fRelease refers to the test's own atomic, so that variable must outlive the worker. Every
  // started worker here is drained or waited for before the test returns.
  GateWorker(const void* owner, std::atomic<bool>& release, TNotifyEvent done = {})
      : TMirelWorkerThread(owner, std::move(done)), fRelease(release) {}

protected:
  void Execute() override {
    // The loop ends on either the release or termination, so a terminated worker whose gate stays
    // closed still finishes.
    while (!fRelease && !Terminated())
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

private:
  std::atomic<bool>& fRelease;
};

class ThrowingWorker : public TMirelWorkerThread {
public:
  using TMirelWorkerThread::TMirelWorkerThread;

protected:
  void Execute() override { throw std::runtime_error("worker failed"); }
};

// Dispatches main-thread calls until every worker has ended.
void DrainWorkers() {
  ASSERT_TRUE(WaitUntil([] { return WorkerThreads().RunningCount() == 0; }));
  // The completion call is queued for the main thread. Without this call, the callback would not
  // yet have run when the test checks it.
  QCoreApplication::processEvents();
}

}  // namespace

TEST(WorkerThreads, CompletionReachesARegisteredOwnerOnTheMainThread) {
  int owner = 0;
  WorkerThreads().RegisterThreadOwner(&owner);
  std::atomic<bool> release{true};
  bool done = false, onMain = false;
  WorkerThreads().Execute(new GateWorker(&owner, release, [&](TMirelWorkerThread*) {
    done = true;
    onMain = TMirelWorkerThreads::MainThread();
  }));
  DrainWorkers();
  EXPECT_TRUE(done);
  EXPECT_TRUE(onMain);
  WorkerThreads().UnregisterThreadOwner(&owner);
}

TEST(WorkerThreads, UnregisteringSilencesRunningWork) {
  int owner = 0;
  WorkerThreads().RegisterThreadOwner(&owner);
  std::atomic<bool> release{false};
  bool done = false;
  WorkerThreads().Execute(new GateWorker(&owner, release, [&](TMirelWorkerThread*) { done = true; }));
  // The owner is unregistered while the gate is still closed, so the work is still running when
  // its owner goes.
  WorkerThreads().UnregisterThreadOwner(&owner);
  release = true;
  DrainWorkers();
  EXPECT_FALSE(done);
}

TEST(WorkerThreads, OwnersCountRegistrationsAndUnknownOwnersAreRefused) {
  int owner = 0, stranger = 0;
  WorkerThreads().RegisterThreadOwner(&owner);
  // Registrations are counted: after two registrations, one unregister leaves the owner known, and
  // only the second removes it.
  WorkerThreads().RegisterThreadOwner(&owner);
  WorkerThreads().UnregisterThreadOwner(&owner);
  EXPECT_TRUE(WorkerThreads().OwnerExists(&owner));
  WorkerThreads().UnregisterThreadOwner(&owner);
  EXPECT_FALSE(WorkerThreads().OwnerExists(&owner));

  std::atomic<bool> release{true};
  auto* worker = new GateWorker(&stranger, release);
  try {
    // The worker's owner was never registered, so Execute throws and leaves RunningCount at 0. The
    // test keeps the worker and deletes it itself at the end.
    WorkerThreads().Execute(worker);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Owner not registered");
  }
  EXPECT_EQ(WorkerThreads().RunningCount(), 0);
  try {
    worker->SetSuspended(false);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Use WorkerThreads object instead");
  }
  delete worker;
}

TEST(WorkerThreads, AnExceptionInTheWorkReachesTheHandlerOnTheMainThread) {
  int owner = 0;
  WorkerThreads().RegisterThreadOwner(&owner);
  QString message;
  bool onMain = false;
  std::atomic<bool> handled{false};
  // The handler captures locals by reference, so it is reset to empty before the test returns.
  SetThreadExceptionHandler([&](std::exception_ptr e) {
    onMain = TMirelWorkerThreads::MainThread();
    try {
      std::rethrow_exception(e);
    } catch (const std::exception& ex) {
      message = ex.what();
    }
    handled = true;
  });
  WorkerThreads().Execute(new ThrowingWorker(&owner));
  // The worker leaves the running ones before its exception reaches the main thread: the wait is for the handler.
  EXPECT_TRUE(WaitUntil([&] { return handled.load(); })) << "the handler did not run";
  EXPECT_EQ(message, "worker failed");
  EXPECT_TRUE(onMain);
  SetThreadExceptionHandler({});
  WorkerThreads().UnregisterThreadOwner(&owner);
}
