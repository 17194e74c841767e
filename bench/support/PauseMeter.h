#pragma once

// The longest gap between the ticks of a 1 ms timer while it runs: the longest the GUI thread did not answer.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <algorithm>

class TPauseMeter {
public:
  TPauseMeter() {
    fTimer.setTimerType(Qt::PreciseTimer);
    fTimer.setInterval(1);
    QObject::connect(&fTimer, &QTimer::timeout, [this] {
      fLongest = std::max(fLongest, fClock.nsecsElapsed());
      fClock.restart();
    });
    fClock.start();
    fTimer.start();
  }
  double LongestMs() const { return static_cast<double>(std::max(fLongest, fClock.nsecsElapsed())) / 1e6; }

private:
  QTimer fTimer;
  QElapsedTimer fClock;
  qint64 fLongest = 0;
};
