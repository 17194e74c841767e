#pragma once

#include <QDateTime>
#include <cmath>
#include <cstdint>
#include <functional>

// Days since 1899-12-30; the fraction is the time of day. Before the epoch the integral part counts days
// backwards while the fraction still runs forwards (-1.25 is 1899-12-29 06:00).
using TDateTime = double;

inline constexpr double HoursPerDay = 24;
inline constexpr double MinsPerDay = 24 * 60;
inline constexpr double SecsPerDay = 24 * 60 * 60;
inline constexpr double MSecsPerDay = SecsPerDay * 1000;
inline constexpr double OneHour = 1 / HoursPerDay;
inline constexpr double OneMinute = 1 / MinsPerDay;
inline constexpr double OneSecond = 1 / SecsPerDay;
inline constexpr double OneMillisecond = 1 / MSecsPerDay;
inline constexpr TDateTime UnixDateDelta = 25569;  // 1970-01-01

// Raise EConvertError "Invalid argument to date encode" / "Invalid argument to time encode".
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int min, int sec, int msec);
TDateTime EncodeDateTime(int year, int month, int day, int hour, int min, int sec, int msec);
bool TryEncodeDate(int year, int month, int day, TDateTime& result);
bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& result);

// Decoding rounds to the nearest millisecond first, so 0.99999999999 is the next day at 00:00.
void DecodeDate(TDateTime value, int& year, int& month, int& day);
void DecodeTime(TDateTime value, int& hour, int& min, int& sec, int& msec);
void DecodeDateTime(TDateTime value, int& year, int& month, int& day, int& hour, int& min, int& sec, int& msec);

bool IsLeapYear(int year);
int DaysInAMonth(int year, int month);
int YearOf(TDateTime value);
int MonthOf(TDateTime value);
int DayOf(TDateTime value);
int HourOf(TDateTime value);
int MinuteOf(TDateTime value);
int SecondOf(TDateTime value);

TDateTime DateOf(TDateTime value);  // the day, time cut off
TDateTime TimeOf(TDateTime value);  // the time of day
int DayOfWeek(TDateTime value);     // 1 = Sunday ... 7 = Saturday
int DayOfTheWeek(TDateTime value);  // ISO: 1 = Monday ... 7 = Sunday
// ISO 8601 week (1..53); year receives the week's own year (31 Dec 2024 is week 1 of 2025).
int WeekOfTheYear(TDateTime value, int& year);
int WeekOfTheYear(TDateTime value);
TDateTime StartOfTheWeek(TDateTime value);  // Monday 00:00 of the ISO week
TDateTime IncMonth(TDateTime value, int months);  // keeps the time; clamps the day to the month's length
TDateTime IncDay(TDateTime value, int days);

// The date of Date joined with the time of day of Time (a date before 1899-12-30 takes the time backwards, as the
// value's form asks).
TDateTime ComposeDateTime(TDateTime Date, TDateTime Time);
// A value as milliseconds since 1899-12-30 00:00 on one straight line (whole milliseconds, as decoding rounds), and
// back: before 1899-12-30 they count the day backwards and its time forwards, as the value does.
inline int64_t DateTimeToMSecs(TDateTime value);
TDateTime MSecsToDateTime(int64_t msecs);
// DateTimeToMSecs of a value before 1899-12-30, whose day counts backwards and its time forwards.
int64_t DateTimeToMSecsBefore1900(TDateTime value);
inline int64_t DateTimeToMSecs(TDateTime value) {
  return value >= 0 ? static_cast<int64_t>(std::nearbyint(value * MSecsPerDay)) : DateTimeToMSecsBefore1900(value);
}

// Whole milliseconds between two values as the calendar counts them (always >= 0), for comparing against stated
// thresholds; the time that really passes between two local times is RealMSecsBetween (LocalTime.h).
int64_t MilliSecondsBetween(TDateTime a, TDateTime b);
int64_t SecondsBetween(TDateTime a, TDateTime b);

// Seconds since 1970-01-01 counted on the same clock as the TDateTime (no time-zone shift).
int64_t DateTimeToUnix(TDateTime value);
TDateTime UnixToDateTime(int64_t seconds);

QDateTime DateTimeToQDateTime(TDateTime value);  // local time
TDateTime QDateTimeToDateTime(const QDateTime& value);

// The current local time: the clock's instant read through the local zone's rules (LocalTime.h), or what a
// replaceable function gives, so that tests can pin the time.
using TNowFunction = std::function<TDateTime()>;
TDateTime Now();
TDateTime Today();
void SetNowFunction(TNowFunction now);  // an empty function restores the clock
