/*
 * Runs work on std::threads that follow a classic thread-object life cycle, and keeps a registry
 * of workers bound to owners. A worker is registered and started through WorkerThreads().Execute
 * and runs Execute on its own thread. In DoTerminate it passes its completion to the main thread
 * through Synchronize and then leaves the registry. A self-freeing thread is deleted by Run once
 * the hook is done. Two separate mutexes guard the worker list and the owner list, and exceptions
 * that end a thread go to one process-wide handler.
 */
#include "MirelThreads.h"

#include "base/Exception.h"

#include <QCoreApplication>
#include <QThread>
#include <algorithm>
#include <chrono>

namespace {

std::function<void(std::exception_ptr)>& ExceptionHandler() {
  // A function-local static, built on first use; it stays empty until SetThreadExceptionHandler
  // stores a handler.
  static std::function<void(std::exception_ptr)> handler;
  return handler;
}

}  // namespace

void SetThreadExceptionHandler(std::function<void(std::exception_ptr)> handler) {
  ExceptionHandler() = std::move(handler);
}

TMirelThread::~TMirelThread() {
  if (fThread.joinable()) {
    // A self-freeing thread is destroyed on its own thread, and joining oneself would throw, so
    // the handle is detached there instead.
    if (fThread.get_id() == std::this_thread::get_id())
      fThread.detach();
    else
      fThread.join();
  }
}

void TMirelThread::Start() {
  if (fStarted)
    return;
  fStarted = true;
  fThread = std::thread([this] { Run(); });
  // A self-freeing object is deleted by Run on its own thread, where no other thread joins it, so
  // the handle is released at once.
  if (fFreeOnTerminate)
    fThread.detach();
}

void TMirelThread::WaitFor() {
  if (fThread.joinable() && fThread.get_id() != std::this_thread::get_id())
    fThread.join();
}

void TMirelThread::Run() {
  try {
    Execute();
  } catch (...) {
    fFatalException = std::current_exception();
  }
  DoTerminate();
  if (fFreeOnTerminate)
    delete this;
}

void TMirelThread::DoTerminate() {
  if (fFatalException) {
    const std::exception_ptr e = fFatalException;
    Synchronize([e] {
      if (ExceptionHandler())
        ExceptionHandler()(e);
    });
  }
}

void TMirelThread::Synchronize(const std::function<void()>& f) {
  QCoreApplication* app = QCoreApplication::instance();
  // A blocking queued call from the main thread to itself would wait forever, so on the main
  // thread f runs directly.
  if (!app || QThread::currentThread() == app->thread()) {
    f();
    return;
  }
  QMetaObject::invokeMethod(app, f, Qt::BlockingQueuedConnection);
}

TMirelWorkerThread::TMirelWorkerThread(const void* aOwner) : fOwner(aOwner) {
  SetFreeOnTerminate(true);
}

TMirelWorkerThread::TMirelWorkerThread(const void* aOwner, TNotifyEvent workDoneEvent) : TMirelWorkerThread(aOwner) {
  OnWorkDone = std::move(workDoneEvent);
}

void TMirelWorkerThread::Terminate() {
  fTerminated = true;
  TMirelThread::Terminate();
}

void TMirelWorkerThread::SetSuspended(bool) {
  throw Exception(QStringLiteral("Use WorkerThreads object instead"));
}

void TMirelWorkerThread::DoWorkDone() {
  if (OnWorkDone)
    OnWorkDone(this);
}

void TMirelWorkerThread::DoSubWorkDone(void* data) {
  if (OnSubWorkDone)
    OnSubWorkDone(this, data);
}

void TMirelWorkerThread::DoTerminate() {
  // A worker whose work ran on the main thread uses no Synchronize here and raises no OnWorkDone
  // from this hook.
  if (!fInMainThread)
    Synchronize([this] {
      // OnWorkDone is read on the main thread only, where TerminateOwnerThreads clears it.
      if (WorkerThreads().OwnerExists(fOwner) && fWorkDoneComplete)
        DoWorkDone();
    });
  // Leaving the registry lowers RunningCount, which FinalizeMirelThreads waits on; any exception
  // is still reported afterwards.
  WorkerThreads().RemoveThread(this);
  TMirelThread::DoTerminate();
}

void TMirelWorkerThreads::RegisterThreadOwner(const void* owner) {
  std::lock_guard lock(CSOwners);
  fOwnerList.push_back(owner);
}

void TMirelWorkerThreads::UnregisterThreadOwner(const void* owner) {
  TerminateOwnerThreads(owner);
  std::lock_guard lock(CSOwners);
  const auto it = std::find(fOwnerList.begin(), fOwnerList.end(), owner);
  if (it != fOwnerList.end())
    fOwnerList.erase(it);
}

bool TMirelWorkerThreads::OwnerExists(const void* owner) const {
  std::lock_guard lock(CSOwners);
  return std::find(fOwnerList.begin(), fOwnerList.end(), owner) != fOwnerList.end();
}

void TMirelWorkerThreads::TerminateOwnerThreads(const void* owner) {
  std::lock_guard lock(CSThreads);
  for (TMirelWorkerThread* t : fThreads)
    if (t->fOwner == owner) {
      t->OnWorkDone = nullptr;
      t->Terminate();
    }
}

void TMirelWorkerThreads::Execute(TMirelWorkerThread* thread) {
  {
    std::lock_guard lock(CSOwners);
    // The owner lock is released before the thread lock is taken, and an unknown owner throws
    // before anything is registered.
    if (std::find(fOwnerList.begin(), fOwnerList.end(), thread->fOwner) == fOwnerList.end())
      throw Exception(QStringLiteral("Owner not registered"));
  }
  {
    std::lock_guard lock(CSThreads);
    // Registered before Start, so that RemoveThread at the worker's end finds it and
    // FinalizeMirelThreads can terminate it in the meantime.
    fThreads.push_back(thread);
  }
  thread->Start();
}

int TMirelWorkerThreads::RunningCount() const {
  std::lock_guard lock(CSThreads);
  return static_cast<int>(fThreads.size());
}

bool TMirelWorkerThreads::MainThread() {
  QCoreApplication* app = QCoreApplication::instance();
  // With no application object every thread counts as the main one, which matches the direct call
  // in Synchronize.
  return app ? QThread::currentThread() == app->thread() : true;
}

void TMirelWorkerThreads::RemoveThread(TMirelWorkerThread* thread) {
  std::lock_guard lock(CSThreads);
  const auto it = std::find(fThreads.begin(), fThreads.end(), thread);
  if (it != fThreads.end())
    fThreads.erase(it);
}

TMirelWorkerThreads& WorkerThreads() {
  static TMirelWorkerThreads registry;
  return registry;
}

void FinalizeMirelThreads() {
  TMirelWorkerThreads& r = WorkerThreads();
  {
    std::lock_guard lock(r.CSThreads);
    for (TMirelWorkerThread* t : r.fThreads) {
      t->OnWorkDone = nullptr;
      t->Terminate();
    }
  }
  // The thread lock is released before this wait because each ending worker takes it in
  // RemoveThread. Events are processed because each worker's Synchronize blocks until the main
  // thread runs its call.
  while (r.RunningCount() > 0) {
    if (QCoreApplication::instance())
      QCoreApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}
