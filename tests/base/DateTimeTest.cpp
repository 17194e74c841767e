/*
 * Exercises the date library, whose values are doubles counting days from 1899-12-30 with the
 * fraction as the time of day. It covers encoding and decoding, the exception messages,
 * millisecond rounding, ISO weeks, weekdays, month steps, interval counts, Unix seconds, the
 * replaceable clock and QDateTime conversion.
 */
#include "base/DateTime.h"
#include "base/Exception.h"

#include <gtest/gtest.h>

TEST(DateTime, EncodeDecodeRoundTripsAcrossCalendar) {
  // 1900 has no 29 February here: 1900-01-01 is day 2, and 31 plus 28 days later 1900-03-01 is day
  // 61.
  struct Case {
    int y, m, d;
    double days;
  } cases[] = {
      {1899, 12, 30, 0}, {1899, 12, 29, -1}, {1900, 1, 1, 2}, {1900, 3, 1, 61}, {2000, 2, 29, 36585},
      {2024, 12, 31, 45657}, {1, 1, 1, -693593}, {9999, 12, 31, 2958465},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EncodeDate(c.y, c.m, c.d), c.days) << c.y << "-" << c.m << "-" << c.d;
    int y, m, d;
    DecodeDate(c.days, y, m, d);
    EXPECT_EQ(y, c.y);
    EXPECT_EQ(m, c.m);
    EXPECT_EQ(d, c.d);
  }
}

TEST(DateTime, InvalidEncodingRaisesFixedMessages) {
  try {
    EncodeDate(2023, 2, 29);
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "Invalid argument to date encode");
  }
  try {
    EncodeTime(24, 0, 0, 0);
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "Invalid argument to time encode");
  }
}

// Before day zero the time is subtracted rather than added: 1899-12-29 is day -1 and 06:00 is
// 0.25, so the pair encodes as -1.25 and decodes back to 06:00.
TEST(DateTime, NegativeValuesKeepForwardTimeOfDay) {
  int y, m, d, h, n, s, z;
  DecodeDateTime(-1.25, y, m, d, h, n, s, z);
  EXPECT_EQ(y * 10000 + m * 100 + d, 18991229);
  EXPECT_EQ(h, 6);
  EXPECT_EQ(EncodeDateTime(1899, 12, 29, 6, 0, 0, 0), -1.25);
}

TEST(DateTime, DecodeRoundsToTheMillisecond) {
  int h, n, s, z;
  // The fraction is about 0.00086 ms short of midnight, so rounding to the millisecond rolls it to
  // 00:00:00.000 and DateOf moves to the next day.
  const TDateTime almostMidnight = 45000 + 0.99999999999;
  DecodeTime(almostMidnight, h, n, s, z);
  EXPECT_EQ(h * 3600 + n * 60 + s + z, 0);
  EXPECT_EQ(DateOf(almostMidnight), 45001);
  DecodeTime(EncodeTime(13, 45, 7, 123), h, n, s, z);
  EXPECT_EQ(h, 13);
  EXPECT_EQ(n, 45);
  EXPECT_EQ(s, 7);
  EXPECT_EQ(z, 123);
}

// Weeks start on Monday and week 1 holds the year's first Thursday, so 31 December 2024 falls in
// week 1 of 2025 and 3 January 2021 in week 53 of 2020.
TEST(DateTime, IsoWeeksAcrossYearEnds) {
  struct Case {
    int y, m, d, week, weekYear;
  } cases[] = {
      {2024, 12, 31, 1, 2025}, {2025, 1, 1, 1, 2025},  {2021, 1, 3, 53, 2020}, {2020, 12, 31, 53, 2020},
      {2023, 1, 1, 52, 2022},  {2023, 1, 2, 1, 2023},  {2026, 12, 12, 50, 2026}, {2015, 12, 31, 53, 2015},
  };
  for (const Case& c : cases) {
    int year = 0;
    EXPECT_EQ(WeekOfTheYear(EncodeDate(c.y, c.m, c.d), year), c.week) << c.y << "-" << c.m << "-" << c.d;
    EXPECT_EQ(year, c.weekYear);
  }
}

TEST(DateTime, DaysOfWeekAndMonths) {
  const TDateTime sat = EncodeDate(2026, 12, 12);
  // DayOfWeek counts Sunday as 1, so Saturday is 7, while DayOfTheWeek counts Monday as 1, making
  // it 6.
  EXPECT_EQ(DayOfWeek(sat), 7);
  EXPECT_EQ(DayOfTheWeek(sat), 6);
  EXPECT_EQ(StartOfTheWeek(sat + 0.5), EncodeDate(2026, 12, 7));
  // A day past the target month's end is clamped, 31 January to 29 February 2024, and the time of
  // day is kept.
  EXPECT_EQ(IncMonth(EncodeDate(2024, 1, 31) + 0.25, 1), EncodeDate(2024, 2, 29) + 0.25);
  EXPECT_EQ(IncMonth(EncodeDate(2024, 3, 15), -15), EncodeDate(2022, 12, 15));
}

TEST(DateTime, MillisecondsBetweenIsExactAtBoundaries) {
  const TDateTime start = EncodeDateTime(2026, 1, 1, 10, 0, 0, 0);
  EXPECT_EQ(MilliSecondsBetween(start, start + 60 * OneSecond), 60000);
  EXPECT_EQ(SecondsBetween(start + 5 * OneMinute, start), 300);
}

TEST(DateTime, UnixSecondsAndReplaceableClock) {
  EXPECT_EQ(DateTimeToUnix(EncodeDate(1970, 1, 2)), 86400);
  EXPECT_EQ(UnixToDateTime(86400), EncodeDate(1970, 1, 2));
  // The clock is shared state; the empty function set afterwards brings back the system time for
  // later tests.
  SetNowFunction([] { return EncodeDateTime(2026, 12, 12, 9, 30, 0, 0); });
  EXPECT_EQ(Now(), EncodeDateTime(2026, 12, 12, 9, 30, 0, 0));
  EXPECT_EQ(Today(), EncodeDate(2026, 12, 12));
  SetNowFunction({});
  EXPECT_GT(Now(), EncodeDate(2020, 1, 1));
}

TEST(DateTime, QDateTimeConversionRoundTrips) {
  const TDateTime v = EncodeDateTime(2025, 6, 30, 23, 59, 58, 7);
  EXPECT_EQ(QDateTimeToDateTime(DateTimeToQDateTime(v)), v);
}
