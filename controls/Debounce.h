#pragma once

#include <QObject>
#include <QTimer>
#include <functional>

// Work that runs a few timer ticks after the last of a burst of requests: each request resets the tick count (the
// timer's Tag) to 0 and starts the timer; the workTick-th tick stops the timer and does the work.
class TDebounce {
public:
  TDebounce(QObject* parent, std::function<void()> work, int interval = 250, int workTick = 4);

  void Request();
  // Forgets a pending request.
  void Stop();
  // Does the work of a pending request now.
  void Flush();
  // One tick of the timer (the timer calls it; tests drive it by hand).
  void Tick();
  bool Pending() const { return fTimer->isActive(); }
  int Tag() const { return fTag; }
  QTimer* Timer() const { return fTimer; }

private:
  QTimer* fTimer;  // owned by the parent
  std::function<void()> fWork;
  int fWorkTick;
  int fTag = 0;
};
