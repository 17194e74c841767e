#pragma once

#include <QTemporaryDir>
#include <chrono>

// The wall clock of the benchmarks, and the folder their files go to (removed when the program ends).
using Clock = std::chrono::steady_clock;

inline double Seconds(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

inline QTemporaryDir& WorkDir() {
  static QTemporaryDir dir;
  return dir;
}
