#pragma once

#include <atomic>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class TMirelWorkerThread;

// A thread object in the classic style: created suspended, started once, runs Execute on its own thread and
// then its termination hook; with FreeOnTerminate the object deletes itself after the hook.
class TMirelThread {
public:
  TMirelThread() = default;
  virtual ~TMirelThread();
  TMirelThread(const TMirelThread&) = delete;
  TMirelThread& operator=(const TMirelThread&) = delete;

  void Start();
  virtual void Terminate() { fTerminateRequested = true; }
  bool Terminated() const { return fTerminateRequested; }
  bool FreeOnTerminate() const { return fFreeOnTerminate; }
  void SetFreeOnTerminate(bool value) { fFreeOnTerminate = value; }
  // Waits for a thread that does not free itself.
  void WaitFor();

  // Runs f on the main (GUI) thread and waits for it; runs it directly when called there or when no
  // application object exists.
  static void Synchronize(const std::function<void()>& f);

protected:
  virtual void Execute() = 0;
  // Runs on the thread after Execute; hands an exception that ended Execute to the application's handler on
  // the main thread.
  virtual void DoTerminate();
  std::exception_ptr fFatalException;

private:
  void Run();
  std::thread fThread;
  std::atomic<bool> fTerminateRequested{false};
  bool fFreeOnTerminate = false;
  bool fStarted = false;
};

// Where exceptions that ended a thread are reported (on the main thread); the program sets its exception
// report here. Without a handler they are dropped.
void SetThreadExceptionHandler(std::function<void(std::exception_ptr)> handler);

// Background work on behalf of an owner. Started only through WorkerThreads().Execute; frees itself at the end.
class TMirelWorkerThread : public TMirelThread {
public:
  using TNotifyEvent = std::function<void(TMirelWorkerThread* sender)>;
  using TSubWorkDoneEvent = std::function<void(TMirelWorkerThread* sender, void* data)>;

  explicit TMirelWorkerThread(const void* aOwner);
  TMirelWorkerThread(const void* aOwner, TNotifyEvent workDoneEvent);

  const void* Owner() const { return fOwner; }
  TNotifyEvent OnWorkDone;
  TSubWorkDoneEvent OnSubWorkDone;

  void Terminate() override;
  // Workers are never resumed directly.
  void SetSuspended(bool value);

protected:
  virtual void DoWorkDone();
  virtual void DoSubWorkDone(void* data);
  void DoTerminate() override;

  bool fInMainThread = false;     // the work ran on the main thread: no synchronisation at the end
  bool fWorkDoneComplete = true;  // whether the completion event is to be raised
  std::atomic<bool> fTerminated{false};

private:
  friend class TMirelWorkerThreads;
  const void* fOwner;
};

// The process-wide registry of background work: owners register, workers run for an owner, and a worker's
// completion reaches its owner on the main thread only while the owner is still registered.
class TMirelWorkerThreads {
public:
  void RegisterThreadOwner(const void* owner);
  // Terminates and silences the owner's workers, then removes the first registration of owner.
  void UnregisterThreadOwner(const void* owner);
  bool OwnerExists(const void* owner) const;
  void TerminateOwnerThreads(const void* owner);
  // Raises Exception "Owner not registered" (and does not start the thread) for an unknown owner.
  void Execute(TMirelWorkerThread* thread);
  int RunningCount() const;
  static bool MainThread();

private:
  friend class TMirelWorkerThread;
  friend void FinalizeMirelThreads();
  void RemoveThread(TMirelWorkerThread* thread);

  std::vector<TMirelWorkerThread*> fThreads;
  std::vector<const void*> fOwnerList;
  mutable std::mutex CSThreads;
  mutable std::mutex CSOwners;
};

TMirelWorkerThreads& WorkerThreads();
// Terminates every worker and waits until all have ended (dispatching main-thread calls meanwhile).
void FinalizeMirelThreads();
