#pragma once

// The clocks a time tracker lives by. The wall clock gives the present as a real instant (UTC), which may be set,
// corrected or jump; two elapsed clocks never jump: one counts the machine's sleep, the other stops while it sleeps.
// Local times (TDateTime values, as the data file keeps them) are read through the local zone's rules, so that the
// time between two of them is the time that really passed, across daylight-saving switches too.

#include "DateTime.h"

#include <QByteArray>
#include <QTimeZone>
#include <cstdint>
#include <functional>

// One reading of the clocks, in milliseconds: Utc since 1970-01-01 (the wall clock's instant), Boot since some
// moment (counts the machine's sleep), Awake since some moment (stops while the machine sleeps).
struct TClockReading {
  int64_t Utc = 0;
  int64_t Boot = 0;
  int64_t Awake = 0;
};

TClockReading ReadClock();
// Replaces the clocks (tests); an empty function restores the system's. While only a Now function is set
// (SetNowFunction), the clocks follow Now(): its instant, and elapsed clocks that never part from it.
void SetClockFunction(std::function<TClockReading()> clock);

// The zone whose rules read local times: the system's, or one that is given (tests); an invalid zone restores
// the system's.
void SetLocalZone(const QTimeZone& zone);
QByteArray LocalZoneId();
// Reads the system's zone anew, which may change while the program runs: true when it changed (never while a
// given zone stands).
bool RefreshLocalZone();

// The local time of an instant.
TDateTime UtcToLocal(int64_t utc);
// The instant of a local time: in the repeated hour of an autumn switch its first, in the hour a spring switch
// leaves out the time as the clock would have shown it without the switch (02:30 is 03:30 summer time).
int64_t LocalToUtc(TDateTime local);
// Milliseconds that really pass from Start to End, both local times; negative when End comes first. Of the two
// instants of a time in the repeated autumn hour, those are taken whose distance is the least that is not
// negative, so that no length is negative or an hour longer than the time that passed.
int64_t RealMSecsBetween(TDateTime Start, TDateTime End);
// The local time MSecs after Local (before it when negative), the one from which RealMSecsBetween gives MSecs
// back wherever it can.
TDateTime AddRealMSecs(TDateTime Local, int64_t MSecs);

// The local time as the program's first reading of the clocks and the time elapsed since count it: a date the wall
// clock only jumped to since the program started is not its date.
TDateTime SteadyNow();
