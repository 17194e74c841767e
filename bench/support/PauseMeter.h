#pragma once

// The longest gap between the ticks of a 1 ms timer while it runs: the longest the GUI thread did not answer, in wall
// time, and the most CPU time the thread spent in one gap (which a busy machine inflates less than the wall time: the
// work the thread itself did while it did not answer).

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <algorithm>
#include <time.h>

class TPauseMeter {
public:
  TPauseMeter() {
    fTimer.setTimerType(Qt::PreciseTimer);
    fTimer.setInterval(1);
    QObject::connect(&fTimer, &QTimer::timeout, [this] {
      fLongest = std::max(fLongest, fClock.nsecsElapsed());
      fClock.restart();
      const qint64 cpu = CpuNs();
      fLongestCpu = std::max(fLongestCpu, cpu - fCpu);
      fCpu = cpu;
    });
    fClock.start();
    fCpu = CpuNs();
    fTimer.start();
  }
  double LongestMs() const { return static_cast<double>(std::max(fLongest, fClock.nsecsElapsed())) / 1e6; }
  double LongestCpuMs() const { return static_cast<double>(std::max(fLongestCpu, CpuNs() - fCpu)) / 1e6; }

private:
  // The CPU time of the thread that made the meter (the timer's thread).
  static qint64 CpuNs() {
    timespec time{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
    return qint64(time.tv_sec) * 1000000000 + time.tv_nsec;
  }

  QTimer fTimer;
  QElapsedTimer fClock;
  qint64 fLongest = 0;
  qint64 fCpu = 0;
  qint64 fLongestCpu = 0;
};
