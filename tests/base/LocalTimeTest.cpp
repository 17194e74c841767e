/*
 * Tests the local-time layer: TDateTime values encoded and decoded, local times converted to and
 * from UTC milliseconds in a zone the test sets, and the clock read through functions a test can
 * replace. The fixture resets the zone and the clock after each test, so one test's zone or clock
 * never reaches the next. Most cases lie on daylight-saving switches, where wall time and elapsed
 * time part. The clock tests feed readings with separate Utc, Boot and Awake counts to show which
 * of them Now and SteadyNow follow.
 */
#include "base/LocalTime.h"

#include <QTimeZone>
#include <gtest/gtest.h>

namespace {

TDateTime At(int y, int m, int d, int h, int n) {
  return EncodeDateTime(y, m, d, h, n, 0, 0);
}

// Decoded to whole seconds, so comparisons drop the milliseconds and a failure prints a date
// rather than a double.
QString Text(TDateTime value) {
  int y, m, d, h, n, s, z;
  DecodeDateTime(value, y, m, d, h, n, s, z);
  return QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", y, m, d, h, n, s);
}

// Local times of a zone of the test's.
class LocalTimeTest : public ::testing::Test {
protected:
  // Both are reset with empty values, so a zone or clock set by one test cannot carry into the
  // next.
  void TearDown() override {
    SetClockFunction({});
    SetLocalZone(QTimeZone());
  }
  static void Zone(const char* id) { SetLocalZone(QTimeZone(id)); }
};

}  // namespace

TEST(DateTimeMSecs, ValuesBeforeTheEpochLieOnTheSameLineAndComposeAsTheyRead) {
  // The negative cases have a day part and a time part of opposite sign, such as -1.25. The round
  // trip through milliseconds must bring back the same date and time of day, not a value shifted
  // by a day.
  const TDateTime cases[] = {0, 0.25, 45000.5, -1, -1.25, -363.5, EncodeDate(1000, 1, 2) - 0.5};
  for (TDateTime v : cases) {
    EXPECT_EQ(Text(MSecsToDateTime(DateTimeToMSecs(v))), Text(v)) << v;
  }
  // 1899-12-29 06:00 lies six hours after 1899-12-29 00:00 and eighteen before 1899-12-30.
  EXPECT_EQ(DateTimeToMSecs(-1.25) - DateTimeToMSecs(-1), 6 * 3600000);
  EXPECT_EQ(DateTimeToMSecs(0) - DateTimeToMSecs(-1.25), 18 * 3600000);
  EXPECT_EQ(MilliSecondsBetween(-1.25, -1.5), 6 * 3600000);
  // ComposeDateTime is tried on a negative date and a far earlier one. It is also tried on a date
  // that already carries 08:00, which the given 17:30 replaces.
  EXPECT_EQ(Text(ComposeDateTime(EncodeDate(1899, 1, 1), EncodeTime(10, 0, 0, 0))), "1899-01-01 10:00:00");
  EXPECT_EQ(Text(ComposeDateTime(EncodeDate(1000, 1, 1), EncodeTime(11, 0, 0, 0))), "1000-01-01 11:00:00");
  EXPECT_EQ(Text(ComposeDateTime(At(2026, 5, 4, 8, 0), EncodeTime(17, 30, 0, 0))), "2026-05-04 17:30:00");
}

// Each case gives the real minutes between two local readings in the zone. For Berlin on
// 2026-03-29, 01:40 to 03:20 is 100 wall minutes, but the clock jumps from 02:00 to 03:00, leaving
// 40. The UTC case keeps all 100.
TEST_F(LocalTimeTest, TheTimeBetweenTwoLocalTimesIsTheTimeThatPassed) {
  struct Case {
    const char* zone;
    TDateTime start, end;
    int64_t minutes;
  } cases[] = {
      {"Europe/Berlin", At(2026, 5, 4, 9, 0), At(2026, 5, 4, 17, 0), 480},
      {"Europe/Berlin", At(2026, 3, 29, 1, 40), At(2026, 3, 29, 3, 20), 40},   // the spring switch
      {"Europe/Berlin", At(2026, 10, 25, 1, 30), At(2026, 10, 25, 3, 30), 180},  // the autumn switch
      {"Europe/Berlin", At(2026, 10, 25, 2, 40), At(2026, 10, 25, 2, 20), 40},   // summer 02:40 to winter 02:20
      {"Europe/Berlin", At(2026, 10, 25, 2, 10), At(2026, 10, 25, 2, 50), 40},   // both in the repeated hour
      {"Europe/Berlin", At(2026, 3, 29, 2, 30), At(2026, 3, 29, 3, 30), 0},      // 02:30 never was: it is 03:30
      {"Europe/Berlin", At(2026, 5, 4, 10, 0), At(2026, 5, 4, 9, 0), -60},
      {"Europe/Berlin", At(1899, 1, 1, 10, 0), At(1899, 1, 1, 12, 0), 120},
      {"America/New_York", At(2026, 3, 8, 1, 40), At(2026, 3, 8, 3, 20), 40},
      {"America/New_York", At(2026, 11, 1, 1, 40), At(2026, 11, 1, 1, 20), 40},
      {"America/New_York", At(2026, 11, 1, 0, 30), At(2026, 11, 1, 2, 30), 180},
      {"America/New_York", At(2040, 3, 11, 1, 30), At(2040, 3, 11, 3, 30), 60},  // past the zone file's own table
      {"UTC", At(2026, 3, 29, 1, 40), At(2026, 3, 29, 3, 20), 100},
  };
  for (const Case& c : cases) {
    Zone(c.zone);
    EXPECT_EQ(RealMSecsBetween(c.start, c.end), c.minutes * 60000) << c.zone << " " << qPrintable(Text(c.start));
    // Only forward spans are added back, checking that AddRealMSecs undoes what RealMSecsBetween
    // measured.
    if (c.minutes >= 0) {
      EXPECT_EQ(RealMSecsBetween(c.start, AddRealMSecs(c.start, c.minutes * 60000)), c.minutes * 60000)
          << c.zone << " " << qPrintable(Text(c.start));
    }
  }
}

TEST_F(LocalTimeTest, InstantsAndLocalTimesAcrossTheSwitches) {
  Zone("Europe/Berlin");
  const int64_t autumn = LocalToUtc(At(2026, 10, 25, 2, 40));  // the first 02:40, summer time
  EXPECT_EQ(Text(UtcToLocal(autumn)), "2026-10-25 02:40:00");
  // One real hour after the summer 02:40 is the winter 02:40, and two hours after it is 03:40.
  EXPECT_EQ(Text(UtcToLocal(autumn + 3600000)), "2026-10-25 02:40:00");
  EXPECT_EQ(Text(UtcToLocal(autumn + 2 * 3600000)), "2026-10-25 03:40:00");
  // An hour added at 01:30 crosses the missing hour and lands at 03:30.
  EXPECT_EQ(Text(AddRealMSecs(At(2026, 3, 29, 1, 30), 3600000)), "2026-03-29 03:30:00");
  // 03:30 winter time less two real hours lands in the first 02:30, in summer time.
  EXPECT_EQ(Text(AddRealMSecs(At(2026, 10, 25, 3, 30), -2 * 3600000)), "2026-10-25 02:30:00");
  EXPECT_EQ(LocalZoneId(), "Europe/Berlin");
  Zone("Asia/Kolkata");
  // The same instant read in another zone: 00:40 UTC plus 5:30 gives 06:10.
  EXPECT_EQ(Text(UtcToLocal(autumn)), "2026-10-25 06:10:00");
}

TEST_F(LocalTimeTest, NowIsTheClocksInstantAndSteadyNowIgnoresTheJumpsSinceTheStart) {
  Zone("Europe/Berlin");
  TClockReading clock{LocalToUtc(At(2026, 12, 16, 9, 0)), 5000, 4000};
  SetClockFunction([&] { return clock; });
  EXPECT_EQ(Text(Now()), "2026-12-16 09:00:00");
  clock.Utc += 365LL * 86400000 + 60000;  // a minute passes, and the wall clock is set a year on
  clock.Boot += 60000;
  clock.Awake += 60000;
  EXPECT_EQ(Text(Now()), "2027-12-16 09:01:00");
  // SteadyNow moves only by the minute Boot counted and ignores the year added to Utc.
  EXPECT_EQ(Text(SteadyNow()), "2026-12-16 09:01:00");
  clock.Utc += 3600000;  // a sleep of an hour: both the wall clock and the boot clock count it
  clock.Boot += 3600000;
  // Awake stays put through the sleep, yet SteadyNow moves the hour, so it follows Boot and not
  // Awake.
  EXPECT_EQ(Text(SteadyNow()), "2026-12-16 10:01:00");
}

TEST_F(LocalTimeTest, APinnedNowDrivesClocksThatNeverJump) {
  Zone("Europe/Berlin");
  TDateTime pinned = At(2026, 10, 25, 1, 50);
  SetNowFunction([&] { return pinned; });
  const TClockReading before = ReadClock();
  // 01:50 summer time to 03:10 winter time is 80 wall minutes but 140 real ones: 23:50 to 02:10
  // UTC.
  pinned = At(2026, 10, 25, 3, 10);
  const TClockReading after = ReadClock();
  SetNowFunction({});
  EXPECT_EQ(after.Utc - before.Utc, 140 * 60000);
  EXPECT_EQ(after.Boot - before.Boot, after.Utc - before.Utc);
  EXPECT_EQ(after.Awake - before.Awake, after.Utc - before.Utc);
}
