// The worker thread of the cloud client, its queue of work items, and the blocking call that waits for a queued
// exchange with the GUI kept alive.

#include "QuillonREST.h"
#include "QuillonWaiting.h"

#include "base/Format.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QScopeGuard>
#include <QThread>
#include <thread>

namespace {

// A function-local static is built on first use, so SetQUILDebugHook and Debug share one hook with
// no dependence on the order in which globals are initialised.
TQUILDebugHook& DebugHook() {
  static TQUILDebugHook hook;
  return hook;
}

// A GUI step of a work item, handed from the worker to the GUI thread. The worker waits until the step is done,
// or until it is cancelled before it began (the program ends).
struct TGuiStep {
  // Waiting lasts until the GUI thread picks the step up, Running while its work runs, and Done
  // afterwards. Only CancelWaitingStep sets Cancelled, and only from Waiting, so a step that has
  // started always reaches Done.
  enum class TState { Waiting, Running, Done, Cancelled };
  std::mutex lock;
  std::condition_variable changed;
  TState state = TState::Waiting;
};

// The worker's state. Never freed: a worker that does not end in time at the program's end is left to the
// process's end, and must still find it.
struct TWorker {
  // Filled by Enqueue on any thread and drained by HandleMsgs on the worker.
  TQUILRestQueue queue;
  std::thread thread;
  // Holds 0 after the loop has ended, 1 while started or idle, and 2 while HandleMsgs runs. It is
  // written only through SetState, so waiters on stateChanged see each change.
  std::atomic<int> state{0};
  // While false, Enqueue refuses work. Start sets it true and SafeTerminate sets it false.
  std::atomic<bool> accepting{false};
  std::atomic<bool> terminate{false};
  std::mutex stateLock;
  std::condition_variable stateChanged;
  std::mutex stepLock;
  // The most recent GUI step, kept so that CancelWaitingStep can find it from another thread.
  std::shared_ptr<TGuiStep> step;
};

TWorker& Worker() {
  // Allocated on the heap, so no static destructor runs at exit. Destroying a std::thread that is
  // still joinable would end the process.
  static TWorker* worker = new TWorker;
  return *worker;
}

// Set only by WorkerLoop on its own thread, so every other thread reads false.
thread_local bool IsWorker = false;
// GUI thread only.
int GuiStepDepth = 0;

// Used both when Enqueue refuses a call and when a queued call is destroyed without ever being
// answered.
const QString RefusedReason = QStringLiteral("the program is ending");

void SetState(int state) {
  TWorker& w = Worker();
  {
    std::lock_guard<std::mutex> guard(w.stateLock);
    // Stored under stateLock even though state is atomic. SafeTerminate checks state under the
    // same lock, so the notify cannot fall between its check and its wait.
    w.state = state;
  }
  w.stateChanged.notify_all();
}

// Runs work on the GUI thread and waits for it; false when it was cancelled before it began.
bool RunOnGui(const std::function<void()>& work) {
  QCoreApplication* app = QCoreApplication::instance();
  TWorker& w = Worker();
  // With no application nothing would run the queued lambda, and after terminate the worker must
  // not block. Both cases report false, which makes HandleMsgs stop.
  if (!app || w.terminate)
    return false;
  auto step = std::make_shared<TGuiStep>();
  {
    std::lock_guard<std::mutex> guard(w.stepLock);
    // Published before the lambda is queued, so a SafeTerminate arriving from this point on can
    // find the step and cancel it.
    w.step = step;
  }
  QMetaObject::invokeMethod(
      app,
      [step, &work] {
        {
          std::lock_guard<std::mutex> guard(step->lock);
          // Checked under the step's lock, so start and cancellation cannot both win. Once the
          // state is Running, CancelWaitingStep leaves the step alone.
          if (step->state == TGuiStep::TState::Cancelled)
            return;
          step->state = TGuiStep::TState::Running;
        }
        // The depth lets InGuiStep, and through it Call, see that code is running inside a worker
        // step. A Call made there runs Execute directly instead of queueing behind the worker that
        // is waiting for this step.
        ++GuiStepDepth;
        work();
        --GuiStepDepth;
        {
          std::lock_guard<std::mutex> guard(step->lock);
          step->state = TGuiStep::TState::Done;
        }
        step->changed.notify_all();
      },
      Qt::QueuedConnection);
  std::unique_lock<std::mutex> lock(step->lock);
  // There is no timeout, so apart from Done the only way out is CancelWaitingStep.
  step->changed.wait(lock, [&] {
    return step->state == TGuiStep::TState::Done || step->state == TGuiStep::TState::Cancelled;
  });
  return step->state == TGuiStep::TState::Done;
}

void CancelWaitingStep() {
  TWorker& w = Worker();
  std::shared_ptr<TGuiStep> step;
  {
    std::lock_guard<std::mutex> guard(w.stepLock);
    // The shared pointer is copied under stepLock, which keeps the step alive while it is being
    // marked, even if a new step replaces it.
    step = w.step;
  }
  if (!step)
    return;
  {
    std::lock_guard<std::mutex> guard(step->lock);
    if (step->state == TGuiStep::TState::Waiting)
      step->state = TGuiStep::TState::Cancelled;
  }
  step->changed.notify_all();
}

// The program's own Exception gives its Message(). Any other std::exception gives what(), read as
// local 8-bit text.
QString MessageOf(const std::exception& e) {
  if (const auto* own = dynamic_cast<const Exception*>(&e))
    return own->Message();
  return QString::fromLocal8Bit(e.what());
}

// Serves the queue until it is empty or the program ends.
void HandleMsgs() {
  TWorker& w = Worker();
  while (!w.terminate) {
    // An empty queue yields null and ends this pass; WorkerLoop then waits for the next signal.
    std::unique_ptr<TQUILRestObj> item = w.queue.SafePop();
    if (!item)
      return;
    bool failed = false;
    // Marks the item as failed and hands it the message. It runs on the GUI thread when called
    // from PerformBefore, while this worker is blocked in RunOnGui.
    const auto fail = [&](const QString& message) {
      failed = true;
      item->SetExceptionMsg(message);
    };
    // If PerformBefore fails, Perform is skipped, but PerformAfter still runs and is told of the
    // failure.
    if (item->DoPerformBefore()) {
      const bool ran = RunOnGui([&] {
        try {
          item->PerformBefore();
        } catch (const std::exception& e) {
          fail(MessageOf(e));
        } catch (...) {
          fail(QStringLiteral("Unknown exception"));
        }
      });
      // False means the step was cancelled for shutdown. The item is destroyed unperformed, and a
      // TQUILRestCall then answers its waiter with RefusedReason.
      if (!ran)
        return;
    }
    if (!failed) {
      try {
        item->Perform();
      } catch (const std::exception& e) {
        fail(MessageOf(e));
      } catch (...) {
        fail(QStringLiteral("Unknown exception"));
      }
    }
    if (item->DoPerformAfter()) {
      const bool ran = RunOnGui([&] {
        try {
          item->PerformAfter(failed);
        } catch (...) {
          // The item's own report failed; the worker goes on with the next one.
        }
      });
      if (!ran)
        return;
    }
  }
}

void WorkerLoop() {
  IsWorker = true;
  TWorker& w = Worker();
  while (!w.terminate) {
    // The loop wakes at least every 100 ms to recheck terminate; a timeout or a wake caused only
    // by Stop skips the pass. WaitAndReset consumes the event, so a push made during a pass
    // signals again and causes another pass, which may find the queue already empty.
    if (!w.queue.WaitAndReset(100, w.terminate) || w.terminate)
      continue;
    SetState(2);
    try {
      HandleMsgs();
    } catch (...) {
      // A failing pass of the loop is dropped; the loop goes on.
    }
    SetState(1);
  }
  // State 0 is what SafeTerminate waits for before it joins the thread.
  SetState(0);
}

bool OnGuiThread() {
  const QCoreApplication* app = QCoreApplication::instance();
  // False when no application object exists, so Call then runs Execute directly.
  return app && QThread::currentThread() == app->thread();
}

}  // namespace

void SetQUILDebugHook(TQUILDebugHook hook) {
  DebugHook() = std::move(hook);
}

void TQUILRestClient::Debug(QObject* obj, const QString& msg) {
  // An empty hook converts to false, so Debug does nothing until a hook is set.
  if (DebugHook())
    DebugHook()(obj, msg);
}

// ---------------------------------------------------------------------------------------------------------------
// Result slot and queued call

void TQUILRestEvent::SetResult(std::unique_ptr<TJSON> Value) {
  {
    // fSignalled is set under fLock before the notify, so a WaitFor that checks its predicate
    // cannot miss the result.
    std::lock_guard<std::mutex> guard(fLock);
    fResultValue = std::move(Value);
    fSignalled = true;
  }
  fChanged.notify_all();
}

void TQUILRestEvent::SetException(const QString& Message) {
  {
    std::lock_guard<std::mutex> guard(fLock);
    // The failure path sets fSignalled too, so WaitFor also ends for failures. IsException is then
    // what Call checks.
    fIsException = true;
    fExceptionMsg = Message;
    fSignalled = true;
  }
  fChanged.notify_all();
}

bool TQUILRestEvent::WaitFor(int Milliseconds) {
  std::unique_lock<std::mutex> lock(fLock);
  // Returns true once SetResult or SetException has run, and false when the timeout passes. Call
  // polls it in 50 ms slices.
  return fChanged.wait_for(lock, std::chrono::milliseconds(Milliseconds), [this] { return fSignalled; });
}

bool TQUILRestEvent::Signalled() const {
  std::lock_guard<std::mutex> guard(fLock);
  return fSignalled;
}

std::unique_ptr<TJSON> TQUILRestEvent::ExtractResult() {
  std::lock_guard<std::mutex> guard(fLock);
  // The value is moved out, so a second call returns null.
  return std::move(fResultValue);
}

TQUILRestCall::TQUILRestCall(TQUILRestClient& Rest, const QString& Method, const TJSON* Params, bool Compression,
                             std::shared_ptr<TQUILRestEvent> Event)
    : fRest(Rest), fEvent(std::move(Event)), fMethod(Method), fParams(Params), fCompression(Compression) {
  // This makes HandleMsgs run PerformAfter through RunOnGui, which writes the call's Debug line.
  // Params is held only as a pointer; it stays valid because Call blocks until the event is
  // signalled.
  fDoPerformAfter = true;
}

TQUILRestCall::~TQUILRestCall() {
  // Answers a waiter that would otherwise wait forever when the item is destroyed without a
  // result: for example when it is cleared from the queue or dropped because a GUI step was
  // cancelled.
  if (fEvent && !fEvent->Signalled())
    fEvent->SetException(Format(QStringLiteral("Rest call %s failed : %s"), {fMethod, RefusedReason}));
}

void TQUILRestCall::Perform() {
  std::unique_ptr<TJSON> result;
  try {
    // A std::exception from Execute becomes the event's failure, prefixed with the method name,
    // and does not reach HandleMsgs.
    result = fRest.Execute(fMethod, fParams, fCompression);
  } catch (const std::exception& e) {
    fEvent->SetException(Format(QStringLiteral("Rest call %s failed : %s"), {fMethod, MessageOf(e)}));
    return;
  }
  fEvent->SetResult(std::move(result));
}

void TQUILRestCall::PerformAfter(bool Failed) {
  TQUILRestClient::Debug(nullptr, Failed ? QStringLiteral("Call ") + fMethod + QStringLiteral(" failed...")
                                         : QStringLiteral("_Done"));
}

// ---------------------------------------------------------------------------------------------------------------
// Queue

void TQUILRestQueue::SafePush(std::unique_ptr<TQUILRestObj> Msg) {
  std::lock_guard<std::mutex> guard(fCS);
  fItems.push_back(std::move(Msg));
  // fCount is set to the deque's size after each change, always while fCS is held.
  fCount = static_cast<int32_t>(fItems.size());
}

// Returns null on an empty queue; otherwise ownership of the front item passes to the caller.
std::unique_ptr<TQUILRestObj> TQUILRestQueue::SafePop() {
  std::lock_guard<std::mutex> guard(fCS);
  if (fItems.empty())
    return nullptr;
  std::unique_ptr<TQUILRestObj> item = std::move(fItems.front());
  fItems.pop_front();
  fCount = static_cast<int32_t>(fItems.size());
  return item;
}

TQUILRestObj* TQUILRestQueue::SafePeek() const {
  std::lock_guard<std::mutex> guard(fCS);
  return fItems.empty() ? nullptr : fItems.front().get();
}

void TQUILRestQueue::Clear() {
  std::deque<std::unique_ptr<TQUILRestObj>> items;
  {
    std::lock_guard<std::mutex> guard(fCS);
    // The items are swapped out under the lock and destroyed after it is released. Their
    // destructors, which may signal waiting callers, therefore run outside fCS.
    items.swap(fItems);
    fCount = 0;
  }
}

void TQUILRestQueue::Signal() {
  {
    std::lock_guard<std::mutex> guard(fCS);
    fEvent = true;
  }
  fEventChanged.notify_all();
}

void TQUILRestQueue::Wake() {
  // Notifies without setting fEvent, so a waiter returns only if its Stop flag is true. This
  // serves shutdown without starting a pass.
  fEventChanged.notify_all();
}

bool TQUILRestQueue::WaitAndReset(int Milliseconds, const std::atomic<bool>& Stop) {
  std::unique_lock<std::mutex> lock(fCS);
  // Stop is read inside the predicate while fCS is held. On a true result the event flag is
  // consumed.
  if (!fEventChanged.wait_for(lock, std::chrono::milliseconds(Milliseconds), [&] { return fEvent || Stop.load(); }))
    return false;
  fEvent = false;
  return true;
}

// ---------------------------------------------------------------------------------------------------------------
// Worker

void TQUILRestThread::Start() {
  TWorker& w = Worker();
  // If a worker exists and has not been told to end, Start does nothing. A worker that was told to
  // end is joined before a new one starts.
  if (w.thread.joinable()) {
    if (!w.terminate)
      return;
    w.thread.join();
  }
  w.terminate = false;
  // accepting and the state are set before the thread starts, so Enqueue can queue work at once
  // and its Signal wakes the loop.
  w.accepting = true;
  SetState(1);
  w.thread = std::thread(WorkerLoop);
}

bool TQUILRestThread::Enqueue(std::unique_ptr<TQUILRestObj> Msg) {
  TWorker& w = Worker();
  // Before Start or after SafeTerminate, Msg is refused and destroyed on return.
  if (!w.accepting)
    return false;
  w.queue.SafePush(std::move(Msg));
  w.queue.Signal();
  return true;
}

void TQUILRestThread::SafeTerminate(bool ClearQueue, bool WaitForThreadToEnd) {
  TWorker& w = Worker();
  // The order is: refuse new work, optionally empty the queue, raise terminate, then cancel any
  // waiting GUI step so a worker blocked in RunOnGui can leave.
  w.accepting = false;
  if (ClearQueue) {
    w.queue.Clear();
    w.queue.Signal();
  }
  w.terminate = true;
  w.queue.Wake();
  CancelWaitingStep();
  if (!WaitForThreadToEnd || !w.thread.joinable())
    return;
  std::unique_lock<std::mutex> lock(w.stateLock);
  // Waits for up to ten one-second slices for the loop to report state 0. A worker still busy
  // after that is detached and left to the end of the process.
  for (int i = 0; i < 10 && w.state != 0; ++i)
    w.stateChanged.wait_for(lock, std::chrono::milliseconds(1000), [&] { return w.state == 0; });
  const bool ended = w.state == 0;
  lock.unlock();
  if (ended)
    w.thread.join();
  else
    w.thread.detach();
}

bool TQUILRestThread::Accepting() {
  return Worker().accepting;
}

int TQUILRestThread::State() {
  return Worker().state;
}

int32_t TQUILRestThread::QueueCount() {
  return Worker().queue.Count();
}

bool TQUILRestThread::InGuiStep() {
  // True only on the GUI thread while a worker step's work runs there, including any Calls that
  // work makes.
  return OnGuiThread() && GuiStepDepth > 0;
}

bool TQUILRestThread::IsWorkerThread() {
  return IsWorker;
}

bool TQUILRestThread::Aborting() {
  // Lets an item running on the worker notice shutdown; false on any other thread.
  return IsWorker && Worker().terminate;
}

void InitializeQuillonREST() {
  TQUILRestThread::Start();
}

void FinalizeQuillonREST() {
  // Each TQUILRestCall cleared from the queue answers its event with the refusal text. The wait
  // dialog is freed only after the worker has been waited for.
  TQUILRestThread::SafeTerminate(true, true);
  FreeWaitDialog();
}

// ---------------------------------------------------------------------------------------------------------------
// Blocking call

std::unique_ptr<TJSON> TQUILRestClient::Call(const QString& Method, const TJSON* Params, bool Compression) {
  // The worker cannot serve a call made while it waits for the GUI step that makes it, nor one of its own.
  if (fThreadCall || !OnGuiThread() || TQUILRestThread::InGuiStep())
    return Execute(Method, Params, Compression);
  Debug(nullptr, QStringLiteral("Call ") + Method + QStringLiteral("... "));
  auto event = std::make_shared<TQUILRestEvent>();
  // A refused Enqueue throws at once. The event is shared with the queued item, so it lives as
  // long as either side needs it.
  if (!TQUILRestThread::Enqueue(std::make_unique<TQUILRestCall>(*this, Method, Params, Compression, event)))
    throw Exception(Format(QStringLiteral("Rest call %s failed : %s"), {Method, RefusedReason}));
  // The wait cursor and dialog need widgets. A plain core application only pumps events while it
  // waits.
  const bool widgets = qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
  int slices = 0;
  bool cursor = false;
  bool dialog = false;
  // Restores the cursor and hides the dialog on every exit, including the throw below.
  const auto restore = qScopeGuard([&] {
    if (cursor)
      QGuiApplication::restoreOverrideCursor();
    if (dialog)
      HideWaitDialog();
  });
  // Each slice waits 50 ms and then processes events, so the GUI can still run the worker's GUI
  // steps. The cursor changes after the first slice, and the dialog appears at slice 60, about 3 s
  // in (60 × 50 ms), plus the time spent in processEvents.
  while (!event->WaitFor(50)) {
    ++slices;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (!widgets)
      continue;
    if (!cursor) {
      QGuiApplication::setOverrideCursor(Qt::WaitCursor);
      cursor = true;
    }
    if (slices == 60) {
      ShowWaitDialog();
      dialog = true;
    }
  }
  // The result is taken before the exception check; on failure it is null and dropped.
  std::unique_ptr<TJSON> result = event->ExtractResult();
  if (event->IsException())
    throw Exception(event->ExceptionMsg());
  return result;
}
