#pragma once

// A clock of the test's own behind the program's clock seam: the wall clock's instant and the two elapsed clocks,
// which the test moves, with local times read through a zone it names.

#include "base/LocalTime.h"

#include <QTimeZone>

class TTestClock {
public:
  TTestClock(const char* Zone, TDateTime LocalStart) {
    SetLocalZone(QTimeZone(Zone));
    reading = {LocalToUtc(LocalStart), 1000000, 1000000};
    SetClockFunction([this] { return reading; });
  }
  ~TTestClock() {
    SetClockFunction({});
    SetLocalZone(QTimeZone());
  }
  TTestClock(const TTestClock&) = delete;
  TTestClock& operator=(const TTestClock&) = delete;

  // Time passes.
  void Pass(int64_t MSecs) {
    reading.Utc += MSecs;
    reading.Boot += MSecs;
    reading.Awake += MSecs;
  }
  void PassMinutes(int64_t Minutes) { Pass(Minutes * 60000); }
  // The wall clock is set MSecs on (back where negative): by hand, by a time service, or a jump.
  void SetWall(int64_t MSecs) { reading.Utc += MSecs; }
  // The machine sleeps MSecs: the wall clock and the boot clock count them.
  void Sleep(int64_t MSecs) {
    reading.Utc += MSecs;
    reading.Boot += MSecs;
  }
  // The local zone changes.
  static void Zone(const char* Zone) { SetLocalZone(QTimeZone(Zone)); }
  TDateTime Local() const { return UtcToLocal(reading.Utc); }

  TClockReading reading;
};
