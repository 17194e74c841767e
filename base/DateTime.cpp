/*
 * Converts the day-count double to calendar fields by rounding it to whole milliseconds and
 * splitting it into a TimeStamp, a day number counted from 0001-01-01 plus the milliseconds into
 * that day, then breaking the day number down by 400-, 100-, 4- and 1-year cycles; encoding sums
 * the same counts back. The weekday, ISO week, month steps and QDateTime conversions go through
 * these. Because the fraction runs forwards before the epoch, joining a negative date with a time
 * subtracts the time.
 */
#include "DateTime.h"

#include "Exception.h"

#include <cmath>

namespace {

// Days from 0001-01-01 to 1899-12-30.
constexpr int64_t DateDelta = 693594;

const int MonthDays[2][12] = {{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
                              {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31}};

struct TimeStamp {
  int64_t date;  // days since 0001-01-01 plus one
  int64_t time;  // milliseconds into the day
};

TimeStamp ToTimeStamp(TDateTime value) {
  const auto ms = static_cast<int64_t>(std::nearbyint(value * MSecsPerDay));
  // Division truncates toward zero and the time takes the absolute remainder: -1.25 is -108000000
  // ms, giving day 693593 (1899-12-29) and time 21600000 (06:00).
  return {DateDelta + ms / 86400000, std::llabs(ms) % 86400000};
}

void DecodeDays(int64_t days, int& year, int& month, int& day) {
  // days counts from 0001-01-01 = 1.
  const int64_t D1 = 365, D4 = D1 * 4 + 1, D100 = D4 * 25 - 1, D400 = D100 * 4 + 1;
  // Trace for value 0, day 693594: t 693593 gives 4 cycles of 400 (year 1601), 2 of 100 (1801), 24
  // of 4 (1897), 2 single years (1899) and 363 days left, which after eleven months' 334 is 30
  // December.
  int64_t t = days - 1;
  int64_t y = 1;
  while (t < 0) {  // dates before year 1 are not used; keep the arithmetic total
    t += D400;
    y -= 400;
  }
  y += (t / D400) * 400;
  t %= D400;
  int64_t i = t / D100;
  int64_t d = t % D100;
  // A quotient of 4 happens only on the last day of a 400-year cycle, which belongs to the fourth
  // century's last year; the same holds below for the last day of a 4-year cycle.
  if (i == 4) {
    --i;
    d += D100;
  }
  y += i * 100;
  i = d / D4;
  d %= D4;
  y += i * 4;
  i = d / D1;
  d %= D1;
  if (i == 4) {
    --i;
    d += D1;
  }
  y += i;
  const bool leap = IsLeapYear(static_cast<int>(y));
  int m = 0;
  while (d >= MonthDays[leap][m]) {
    d -= MonthDays[leap][m];
    ++m;
  }
  year = static_cast<int>(y);
  month = m + 1;
  day = static_cast<int>(d) + 1;
}

}  // namespace

bool IsLeapYear(int year) {
  return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int DaysInAMonth(int year, int month) {
  return MonthDays[IsLeapYear(year)][month - 1];
}

bool TryEncodeDate(int year, int month, int day, TDateTime& result) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInAMonth(year, month))
    return false;
  const bool leap = IsLeapYear(year);
  int64_t d = day;
  for (int m = 0; m < month - 1; ++m)
    d += MonthDays[leap][m];
  const int64_t y = year - 1;
  // Adds the days of all whole years before: for 1899-12-30, 364 plus 1898*365+474-18+4 is 693594,
  // so the result is 0.
  d += y * 365 + y / 4 - y / 100 + y / 400;
  result = static_cast<double>(d - DateDelta);
  return true;
}

TDateTime EncodeDate(int year, int month, int day) {
  TDateTime r;
  if (!TryEncodeDate(year, month, day, r))
    throw EConvertError(QStringLiteral("Invalid argument to date encode"));
  return r;
}

bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& result) {
  if (hour < 0 || hour >= 24 || min < 0 || min >= 60 || sec < 0 || sec >= 60 || msec < 0 || msec >= 1000)
    return false;
  result = (hour * 3600000.0 + min * 60000.0 + sec * 1000.0 + msec) / MSecsPerDay;
  return true;
}

TDateTime EncodeTime(int hour, int min, int sec, int msec) {
  TDateTime r;
  if (!TryEncodeTime(hour, min, sec, msec, r))
    throw EConvertError(QStringLiteral("Invalid argument to time encode"));
  return r;
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int min, int sec, int msec) {
  const TDateTime d = EncodeDate(year, month, day);
  const TDateTime t = EncodeTime(hour, min, sec, msec);
  // Before the epoch the time counts forwards from the day, so it is subtracted: 1899-12-29 06:00
  // is -1 - 0.25 = -1.25.
  return d >= 0 ? d + t : d - t;
}

void DecodeDate(TDateTime value, int& year, int& month, int& day) {
  DecodeDays(ToTimeStamp(value).date, year, month, day);
}

void DecodeTime(TDateTime value, int& hour, int& min, int& sec, int& msec) {
  int64_t t = ToTimeStamp(value).time;
  hour = static_cast<int>(t / 3600000);
  t %= 3600000;
  min = static_cast<int>(t / 60000);
  t %= 60000;
  sec = static_cast<int>(t / 1000);
  msec = static_cast<int>(t % 1000);
}

void DecodeDateTime(TDateTime value, int& year, int& month, int& day, int& hour, int& min, int& sec, int& msec) {
  DecodeDate(value, year, month, day);
  DecodeTime(value, hour, min, sec, msec);
}

int YearOf(TDateTime value) {
  int y, m, d;
  DecodeDate(value, y, m, d);
  return y;
}

int MonthOf(TDateTime value) {
  int y, m, d;
  DecodeDate(value, y, m, d);
  return m;
}

int DayOf(TDateTime value) {
  int y, m, d;
  DecodeDate(value, y, m, d);
  return d;
}

int HourOf(TDateTime value) {
  int h, n, s, z;
  DecodeTime(value, h, n, s, z);
  return h;
}

int MinuteOf(TDateTime value) {
  int h, n, s, z;
  DecodeTime(value, h, n, s, z);
  return n;
}

int SecondOf(TDateTime value) {
  int h, n, s, z;
  DecodeTime(value, h, n, s, z);
  return s;
}

TDateTime DateOf(TDateTime value) {
  return static_cast<double>(ToTimeStamp(value).date - DateDelta);
}

TDateTime TimeOf(TDateTime value) {
  return static_cast<double>(ToTimeStamp(value).time) / MSecsPerDay;
}

int DayOfWeek(TDateTime value) {
  // Day 693594 (value 0) leaves 6, giving 7, a Saturday.
  return static_cast<int>(ToTimeStamp(value).date % 7) + 1;
}

int DayOfTheWeek(TDateTime value) {
  const int d = DayOfWeek(value) - 1;  // 0 = Sunday
  return d == 0 ? 7 : d;
}

int WeekOfTheYear(TDateTime value, int& year) {
  // The ISO week belongs to the year of its Thursday.
  const TDateTime thursday = DateOf(value) - DayOfTheWeek(value) + 4;
  year = YearOf(thursday);
  // For 31 Dec 2024, a Tuesday, the Thursday is 2 Jan 2025, one day after 1 Jan, so 1/7 truncates
  // to 0 and it is week 1 of 2025.
  return static_cast<int>((thursday - EncodeDate(year, 1, 1)) / 7) + 1;
}

int WeekOfTheYear(TDateTime value) {
  int year;
  return WeekOfTheYear(value, year);
}

TDateTime StartOfTheWeek(TDateTime value) {
  return DateOf(value) - (DayOfTheWeek(value) - 1);
}

TDateTime IncMonth(TDateTime value, int months) {
  int y, m, d;
  DecodeDate(value, y, m, d);
  // Counts months from year 0 so the year carries: 2024-01-31 plus 1 is 2024-02, its day cut to
  // 29; EncodeDate throws if the year leaves 1..9999.
  int total = y * 12 + (m - 1) + months;
  y = total / 12;
  m = total % 12 + 1;
  d = std::min(d, DaysInAMonth(y, m));
  const TDateTime date = EncodeDate(y, m, d);
  const TDateTime time = TimeOf(value);
  return date >= 0 ? date + time : date - time;
}

TDateTime IncDay(TDateTime value, int days) {
  return value + days;
}

TDateTime ComposeDateTime(TDateTime Date, TDateTime Time) {
  const TDateTime date = DateOf(Date);
  const TDateTime time = TimeOf(Time);
  return date >= 0 ? date + time : date - time;
}

int64_t DateTimeToMSecsBefore1900(TDateTime value) {
  const TimeStamp stamp = ToTimeStamp(value);
  // Puts pre-epoch values on one line: -1.25 gives -86400000 + 21600000 = -64800000.
  return (stamp.date - DateDelta) * 86400000 + stamp.time;
}

TDateTime MSecsToDateTime(int64_t msecs) {
  // Floor division, so the time part is never negative: -64800000 gives day -1 and time 0.25,
  // joined back to -1.25.
  const int64_t day = msecs >= 0 ? msecs / 86400000 : -((-msecs + 86399999) / 86400000);
  const double time = static_cast<double>(msecs - day * 86400000) / MSecsPerDay;
  return day >= 0 ? static_cast<double>(day) + time : static_cast<double>(day) - time;
}

int64_t MilliSecondsBetween(TDateTime a, TDateTime b) {
  // Goes through DateTimeToMSecs so values on both sides of the epoch compare on one line.
  return std::llabs(DateTimeToMSecs(a) - DateTimeToMSecs(b));
}

int64_t SecondsBetween(TDateTime a, TDateTime b) {
  return MilliSecondsBetween(a, b) / 1000;
}

int64_t DateTimeToUnix(TDateTime value) {
  // Rounds to the nearest whole second.
  return static_cast<int64_t>(std::nearbyint((value - UnixDateDelta) * SecsPerDay));
}

TDateTime UnixToDateTime(int64_t seconds) {
  return UnixDateDelta + static_cast<double>(seconds) / SecsPerDay;
}

QDateTime DateTimeToQDateTime(TDateTime value) {
  int y, m, d, h, n, s, z;
  DecodeDateTime(value, y, m, d, h, n, s, z);
  return QDateTime(QDate(y, m, d), QTime(h, n, s, z));
}

TDateTime QDateTimeToDateTime(const QDateTime& value) {
  const QDate d = value.date();
  const QTime t = value.time();
  return EncodeDateTime(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second(), t.msec());
}

TDateTime Today() {
  return DateOf(Now());
}
