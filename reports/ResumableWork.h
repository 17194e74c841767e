#pragma once

// Work that gives the control back at its checkpoints: a coroutine whose body writes `co_yield TCheckpoint{}` where
// it may stop, run by its owner one stretch at a time (the report page rebuilds a report in slices between the
// program's events). Freeing the work ends it where it stands, its locals freed.

#include <coroutine>
#include <exception>
#include <utility>

struct TCheckpoint {};

class TResumableWork {
public:
  struct promise_type {
    std::exception_ptr Error;

    TResumableWork get_return_object() {
      return TResumableWork(std::coroutine_handle<promise_type>::from_promise(*this));
    }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    std::suspend_always yield_value(TCheckpoint) noexcept { return {}; }
    void return_void() noexcept {}
    void unhandled_exception() noexcept { Error = std::current_exception(); }
  };

  TResumableWork() = default;
  TResumableWork(TResumableWork&& Other) noexcept : fHandle(std::exchange(Other.fHandle, {})) {}
  TResumableWork& operator=(TResumableWork&& Other) noexcept {
    if (this != &Other) {
      Reset();
      fHandle = std::exchange(Other.fHandle, {});
    }
    return *this;
  }
  TResumableWork(const TResumableWork&) = delete;
  TResumableWork& operator=(const TResumableWork&) = delete;
  ~TResumableWork() { Reset(); }

  // Runs the work to its next checkpoint: true when it stopped there, false when it has ended (or there is none).
  // An exception the work raised is raised here, and the work has ended.
  bool Resume() {
    if (!fHandle || fHandle.done())
      return false;
    fHandle.resume();
    if (std::exception_ptr error = std::exchange(fHandle.promise().Error, nullptr)) {
      Reset();
      std::rethrow_exception(error);
    }
    return !fHandle.done();
  }
  // Work is under way (begun and not ended).
  bool Running() const { return fHandle && !fHandle.done(); }
  void Reset() {
    if (fHandle)
      fHandle.destroy();
    fHandle = {};
  }

private:
  explicit TResumableWork(std::coroutine_handle<promise_type> Handle) : fHandle(Handle) {}

  std::coroutine_handle<promise_type> fHandle;
};
