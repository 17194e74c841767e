#include "LocalTime.h"

#include <QDateTime>
#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <time.h>
#include <vector>

namespace {

constexpr int64_t DayMSecs = 86400000;
// From 1899-12-30 to 1970-01-01.
constexpr int64_t EpochMSecs = 25569 * DayMSecs;
constexpr int64_t Far = INT64_C(1) << 60;

TNowFunction& NowFunction() {
  static TNowFunction f;
  return f;
}

std::function<TClockReading()>& ClockFunction() {
  static std::function<TClockReading()> f;
  return f;
}

int64_t ClockMSecs(clockid_t id) {
  timespec ts{};
  clock_gettime(id, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// A stretch of time with one offset from UTC: its instants from UtcStart to the next stretch's, its local times
// [WallStart, WallEnd) and of those the ones that no other stretch has, [SafeStart, SafeEnd); all in milliseconds
// since 1970-01-01, local times counted on the local clock.
struct TEra {
  int64_t UtcStart = -Far;
  int64_t Offset = 0;
  int64_t WallStart = -Far, WallEnd = Far;
  int64_t SafeStart = -Far, SafeEnd = Far;
};

// A zone's offsets from 1800 to fifteen years after the present one, read once (the zone's own table, then its rule,
// which Qt works out a year at a time): outside them the first or the last offset holds.
class TZoneRules {
public:
  TZoneRules(QByteArray Id, const QTimeZone& Zone);
  const QByteArray& Id() const { return fId; }
  int64_t OffsetAt(int64_t utc) const;
  // The offsets a local time may have: two in a repeated hour (that of the earlier instant first), else one; in a
  // missing hour the offset before the switch.
  int Offsets(int64_t wall, int64_t offsets[2]) const;
  // Whether the stretch last looked up holds both as its own local times: then the time between them is their
  // difference (the case of nearly every activity, asked without a search).
  bool LastEraHolds(int64_t wallA, int64_t wallB) const {
    const TEra& e = fEras[fLast.load(std::memory_order_relaxed)];
    return wallA >= e.SafeStart && wallA < e.SafeEnd && wallB >= e.SafeStart && wallB < e.SafeEnd;
  }
  // The same after looking up the first one.
  bool OneEraHolds(int64_t wallA, int64_t wallB) const;

private:
  // The local times of each stretch, from the instants it starts at.
  void Bound();
  size_t EraOfWall(int64_t wall) const;

  QByteArray fId;
  std::vector<TEra> fEras;
  // The stretch last looked up: the times of a list of activities mostly lie in one (a hint, whichever thread set it).
  mutable std::atomic<size_t> fLast{0};
};

TZoneRules::TZoneRules(QByteArray Id, const QTimeZone& Zone) : fId(std::move(Id)) {
  const QDateTime from(QDate(1800, 1, 1), QTime(0, 0), Qt::UTC);
  const QDateTime to(QDate(QDate::currentDate().year() + 15, 1, 1), QTime(0, 0), Qt::UTC);
  TEra first;
  first.Offset = (Zone.isValid() ? Zone.offsetFromUtc(from) : QDateTime::currentDateTime().offsetFromUtc()) * 1000LL;
  fEras.push_back(first);
  const auto add = [&](const QTimeZone::OffsetData& change) {
    const int64_t offset = change.offsetFromUtc * 1000LL;
    if (offset == fEras.back().Offset)
      return;
    TEra era;
    era.UtcStart = change.atUtc.toMSecsSinceEpoch();
    era.Offset = offset;
    fEras.push_back(era);
  };
  if (!Zone.isValid()) {
    Bound();
    return;
  }
  const QTimeZone::OffsetDataList listed = Zone.transitions(from, to);
  for (const QTimeZone::OffsetData& change : listed)
    add(change);
  // Beyond the zone's own table its rule goes on; Qt finds no switch from the table's last one itself.
  for (QDateTime at = listed.isEmpty() ? from : listed.last().atUtc.addSecs(1);;) {
    const QTimeZone::OffsetData next = Zone.nextTransition(at);
    if (!next.atUtc.isValid() || next.atUtc >= to || next.atUtc < at)
      break;
    add(next);
    at = next.atUtc.addSecs(1);
  }
  Bound();
}

void TZoneRules::Bound() {
  for (size_t k = 0; k < fEras.size(); ++k) {
    TEra& e = fEras[k];
    if (k > 0)
      e.WallStart = e.UtcStart + e.Offset;
    if (k + 1 < fEras.size())
      e.WallEnd = fEras[k + 1].UtcStart + e.Offset;
  }
  for (size_t k = 0; k < fEras.size(); ++k) {
    TEra& e = fEras[k];
    e.SafeStart = k > 0 ? std::max(e.WallStart, fEras[k - 1].WallEnd) : e.WallStart;
    e.SafeEnd = k + 1 < fEras.size() ? std::min(e.WallEnd, fEras[k + 1].WallStart) : e.WallEnd;
  }
}

int64_t TZoneRules::OffsetAt(int64_t utc) const {
  const auto it = std::upper_bound(fEras.begin(), fEras.end(), utc,
                                   [](int64_t u, const TEra& e) { return u < e.UtcStart; });
  return (it == fEras.begin() ? fEras.front() : *(it - 1)).Offset;
}

size_t TZoneRules::EraOfWall(int64_t wall) const {
  const size_t last = fLast.load(std::memory_order_relaxed);
  const TEra& hint = fEras[last];
  if (wall >= hint.SafeStart && wall < hint.SafeEnd)
    return last;
  const auto it = std::upper_bound(fEras.begin(), fEras.end(), wall,
                                   [](int64_t w, const TEra& e) { return w < e.WallStart; });
  const size_t k = it == fEras.begin() ? 0 : static_cast<size_t>(it - fEras.begin()) - 1;
  fLast.store(k, std::memory_order_relaxed);
  return k;
}

bool TZoneRules::OneEraHolds(int64_t wallA, int64_t wallB) const {
  EraOfWall(wallA);
  return LastEraHolds(wallA, wallB);
}

int TZoneRules::Offsets(int64_t wall, int64_t offsets[2]) const {
  const size_t k = EraOfWall(wall);
  const TEra& e = fEras[k];
  if (wall >= e.SafeStart && wall < e.SafeEnd) {
    offsets[0] = e.Offset;
    return 1;
  }
  int n = 0;
  if (k > 0 && wall < fEras[k - 1].WallEnd)
    offsets[n++] = fEras[k - 1].Offset;
  if (wall < e.WallEnd)
    offsets[n++] = e.Offset;
  if (n == 0)
    offsets[n++] = e.Offset;
  return n;
}

struct TZones {
  std::mutex lock;
  std::map<QByteArray, std::unique_ptr<const TZoneRules>> rules;  // kept for the program's life
  bool given = false;
};

// The rules local times are read by (nullptr until the first reading): every length of every activity reads it.
std::atomic<const TZoneRules*> CurrentRules{nullptr};

TZones& Zones() {
  static TZones zones;
  return zones;
}

const TZoneRules* RulesOf(const QTimeZone& zone, const QByteArray& id) {
  TZones& zones = Zones();
  const std::lock_guard<std::mutex> hold(zones.lock);
  std::unique_ptr<const TZoneRules>& rules = zones.rules[id];
  if (!rules)
    rules = std::make_unique<TZoneRules>(id, zone);
  return rules.get();
}

const TZoneRules& Rules() {
  const TZoneRules* rules = CurrentRules.load(std::memory_order_acquire);
  if (!rules) {
    RefreshLocalZone();
    rules = CurrentRules.load(std::memory_order_acquire);
  }
  return *rules;
}

int64_t Wall(TDateTime local) {
  return DateTimeToMSecs(local) - EpochMSecs;
}

// The first reading of the clocks since the program started, or since the clocks were replaced.
struct TFirstReading {
  std::mutex lock;
  std::atomic<bool> taken{false};
  TClockReading reading;
};

TFirstReading& First() {
  static TFirstReading first;
  return first;
}

void NoteFirst(const TClockReading& reading) {
  TFirstReading& first = First();
  if (first.taken.load(std::memory_order_acquire))
    return;
  const std::lock_guard<std::mutex> hold(first.lock);
  if (!first.taken.load(std::memory_order_relaxed)) {
    first.reading = reading;
    first.taken.store(true, std::memory_order_release);
  }
}

}  // namespace

TClockReading ReadClock() {
  TClockReading reading;
  if (ClockFunction()) {
    reading = ClockFunction()();
  } else if (NowFunction()) {
    const int64_t utc = LocalToUtc(NowFunction()());
    reading = {utc, utc, utc};
  } else {
    reading = {ClockMSecs(CLOCK_REALTIME), ClockMSecs(CLOCK_BOOTTIME), ClockMSecs(CLOCK_MONOTONIC)};
  }
  NoteFirst(reading);
  return reading;
}

void SetClockFunction(std::function<TClockReading()> clock) {
  ClockFunction() = std::move(clock);
  First().taken.store(false, std::memory_order_release);
}

TDateTime Now() {
  if (NowFunction() && !ClockFunction())
    return NowFunction()();
  // The wall clock alone, once the first reading of all the clocks is taken.
  if (ClockFunction() || !First().taken.load(std::memory_order_acquire))
    return UtcToLocal(ReadClock().Utc);
  return UtcToLocal(ClockMSecs(CLOCK_REALTIME));
}

void SetNowFunction(TNowFunction now) {
  NowFunction() = std::move(now);
  First().taken.store(false, std::memory_order_release);
}

void SetLocalZone(const QTimeZone& zone) {
  TZones& zones = Zones();
  zones.given = zone.isValid();
  if (!zones.given) {
    CurrentRules.store(nullptr, std::memory_order_release);
    RefreshLocalZone();
    return;
  }
  CurrentRules.store(RulesOf(zone, zone.id()), std::memory_order_release);
}

QByteArray LocalZoneId() {
  return Rules().Id();
}

bool RefreshLocalZone() {
  TZones& zones = Zones();
  const TZoneRules* old = CurrentRules.load(std::memory_order_acquire);
  if (zones.given && old)
    return false;
  const QByteArray id = QTimeZone::systemTimeZoneId();
  if (old && old->Id() == id)
    return false;
  CurrentRules.store(RulesOf(QTimeZone(id), id), std::memory_order_release);
  return old != nullptr;
}

TDateTime UtcToLocal(int64_t utc) {
  return MSecsToDateTime(utc + Rules().OffsetAt(utc) + EpochMSecs);
}

int64_t LocalToUtc(TDateTime local) {
  const int64_t wall = Wall(local);
  int64_t offsets[2];
  Rules().Offsets(wall, offsets);
  return wall - offsets[0];
}

int64_t RealMSecsBetween(TDateTime Start, TDateTime End) {
  const TZoneRules& rules = Rules();
  const int64_t start = Wall(Start), end = Wall(End);
  if (rules.LastEraHolds(start, end) || rules.OneEraHolds(start, end))
    return end - start;
  int64_t startOffsets[2], endOffsets[2];
  const int starts = rules.Offsets(start, startOffsets);
  const int ends = rules.Offsets(end, endOffsets);
  if (starts == 1 && ends == 1)
    return (end - endOffsets[0]) - (start - startOffsets[0]);
  bool found = false;
  int64_t least = 0, latest = -Far;
  for (int i = 0; i < starts; ++i)
    for (int j = 0; j < ends; ++j) {
      const int64_t d = (end - endOffsets[j]) - (start - startOffsets[i]);
      if (d >= 0 && (!found || d < least)) {
        least = d;
        found = true;
      }
      latest = std::max(latest, d);
    }
  return found ? least : latest;
}

TDateTime AddRealMSecs(TDateTime Local, int64_t MSecs) {
  const int64_t wall = Wall(Local);
  int64_t offsets[2];
  const int n = Rules().Offsets(wall, offsets);
  const TDateTime first = UtcToLocal(wall - offsets[0] + MSecs);
  for (int i = 1; i < n; ++i) {
    if (RealMSecsBetween(Local, first) == MSecs)
      return first;
    const TDateTime other = UtcToLocal(wall - offsets[i] + MSecs);
    if (RealMSecsBetween(Local, other) == MSecs)
      return other;
  }
  return first;
}

TDateTime SteadyNow() {
  const TClockReading now = ReadClock();
  const TClockReading first = First().reading;
  const int64_t jumped = (now.Utc - now.Boot) - (first.Utc - first.Boot);
  return jumped == 0 ? Now() : UtcToLocal(now.Utc - jumped);
}
