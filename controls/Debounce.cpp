/*
 * Runs a callback once the timer has ticked workTick times with no new request, because each
 * Request restarts the timer and rewinds the count. With the defaults of 250 ms and 4 ticks, the
 * work runs about a second after the last request.
 */
#include "Debounce.h"

TDebounce::TDebounce(QObject* parent, std::function<void()> work, int interval, int workTick)
    : fTimer(new QTimer(parent)), fWork(std::move(work)), fWorkTick(workTick) {
  fTimer->setInterval(interval);
  QObject::connect(fTimer, &QTimer::timeout, fTimer, [this] { Tick(); });
}

void TDebounce::Request() {
  fTag = 0;
  fTimer->start();
}

void TDebounce::Stop() {
  fTimer->stop();
  fTag = 0;
}

void TDebounce::Flush() {
  if (!fTimer->isActive())
    return;
  Stop();
  fWork();
}

void TDebounce::Tick() {
  if (++fTag < fWorkTick)
    return;
  Stop();
  fWork();
}
