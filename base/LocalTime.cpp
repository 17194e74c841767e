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

// A zone's offsets from 1800 to 2200, read once: outside them the first or the last offset holds.
class TZoneRules {
public:
  TZoneRules(QByteArray Id, const QTimeZone& Zone);
  const QByteArray& Id() const { return fId; }
  int64_t OffsetAt(int64_t utc) const;
  // The offsets a local time may have: two in a repeated hour (that of the earlier instant first), else one; in a
  // missing hour the offset before the switch.
  int Offsets(int64_t wall, int64_t offsets[2]) const;

private:
  QByteArray fId;
  std::vector<TEra> fEras;
};

TZoneRules::TZoneRules(QByteArray Id, const QTimeZone& Zone) : fId(std::move(Id)) {
  const QDateTime from(QDate(1800, 1, 1), QTime(0, 0), Qt::UTC);
  const QDateTime to(QDate(2200, 1, 1), QTime(0, 0), Qt::UTC);
  TEra first;
  first.Offset = (Zone.isValid() ? Zone.offsetFromUtc(from) : QDateTime::currentDateTime().offsetFromUtc()) * 1000LL;
  fEras.push_back(first);
  for (QDateTime at = from; Zone.isValid();) {
    QTimeZone::OffsetData next = Zone.nextTransition(at);
    // From the last switch of a zone's own table Qt finds none; a second later it finds the rule's next one.
    if (!next.atUtc.isValid())
      next = Zone.nextTransition(at.addSecs(1));
    if (!next.atUtc.isValid() || next.atUtc >= to || next.atUtc <= at)
      break;
    at = next.atUtc;
    const int64_t offset = next.offsetFromUtc * 1000LL;
    if (offset == fEras.back().Offset)
      continue;
    TEra era;
    era.UtcStart = next.atUtc.toMSecsSinceEpoch();
    era.Offset = offset;
    fEras.push_back(era);
  }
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

int TZoneRules::Offsets(int64_t wall, int64_t offsets[2]) const {
  const auto it = std::upper_bound(fEras.begin(), fEras.end(), wall,
                                   [](int64_t w, const TEra& e) { return w < e.WallStart; });
  const size_t k = it == fEras.begin() ? 0 : static_cast<size_t>(it - fEras.begin()) - 1;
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
  std::atomic<const TZoneRules*> current{nullptr};
  bool given = false;
};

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
  const TZoneRules* rules = Zones().current.load(std::memory_order_acquire);
  if (!rules) {
    RefreshLocalZone();
    rules = Zones().current.load(std::memory_order_acquire);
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
  return UtcToLocal(ReadClock().Utc);
}

void SetNowFunction(TNowFunction now) {
  NowFunction() = std::move(now);
  First().taken.store(false, std::memory_order_release);
}

void SetLocalZone(const QTimeZone& zone) {
  TZones& zones = Zones();
  zones.given = zone.isValid();
  if (!zones.given) {
    zones.current.store(nullptr, std::memory_order_release);
    RefreshLocalZone();
    return;
  }
  zones.current.store(RulesOf(zone, zone.id()), std::memory_order_release);
}

QByteArray LocalZoneId() {
  return Rules().Id();
}

bool RefreshLocalZone() {
  TZones& zones = Zones();
  const TZoneRules* old = zones.current.load(std::memory_order_acquire);
  if (zones.given && old)
    return false;
  const QByteArray id = QTimeZone::systemTimeZoneId();
  if (old && old->Id() == id)
    return false;
  zones.current.store(RulesOf(QTimeZone(id), id), std::memory_order_release);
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
