// The activity filter and the routines for periods, durations, report keys and names.

#include "QuillonCloudServices.h"
#include "QuillonUnit.h"
#include "base/Format.h"
#include "base/MathUtils.h"
#include "base/SysUtils.h"

#include <cstdlib>
#include <limits>

// Filters activities against criteria held as bar-delimited name lists, time bounds and week
// bounds. It also turns dates into integer period codes and back into labels, formats durations,
// builds dot-separated report keys, and compares strings naturally, with runs of digits compared
// by their value. AddStatus, AddTask and AddUser fill the lists that Match reads, and an empty
// list places no restriction. DateToPeriod packs the year times 100 plus a week, month or quarter,
// and PeriodToStr splits the code again with /100 and %100.
const std::array<QString, 12> LongMonthNames{
    QStringLiteral("January"), QStringLiteral("February"), QStringLiteral("March"),     QStringLiteral("April"),
    QStringLiteral("May"),     QStringLiteral("June"),     QStringLiteral("July"),      QStringLiteral("August"),
    QStringLiteral("September"), QStringLiteral("October"), QStringLiteral("November"), QStringLiteral("December"),
};

const std::array<QString, 12> ShortMonthNames{
    QStringLiteral("jan"), QStringLiteral("feb"), QStringLiteral("mar"), QStringLiteral("apr"),
    QStringLiteral("may"), QStringLiteral("jun"), QStringLiteral("jul"), QStringLiteral("aug"),
    QStringLiteral("sep"), QStringLiteral("oct"), QStringLiteral("nov"), QStringLiteral("dec"),
};

int32_t DefaultGridFontSize = 0;

namespace {
// An empty list first gets a leading "|", so every name sits between two bars: adding "a" then "b"
// gives "|a|b|", the form InList looks for.
void AddName(QString& list, const QString& name) {
  if (list.isEmpty())
    list = QStringLiteral("|");
  list += name + u'|';
}

// The name stands between two "|" of the list (looked for without making a string: the filter tests every
// activity).
bool InList(const QString& list, const QString& name) {
  const qsizetype n = name.size();
  // Each occurrence needs a bar on both sides: searching "an" in "|ann|an|" fails at 1, where "n"
  // follows, and succeeds at 5.
  for (qsizetype at = list.indexOf(name); at >= 0; at = list.indexOf(name, at + 1))
    if (at > 0 && list[at - 1] == u'|' && at + n < list.size() && list[at + n] == u'|')
      return true;
  return false;
}
}  // namespace

void TQuillonFilter::AddStatus(const TQuillonStatus& Status) {
  AddName(fStatus, Status.Name());
}

void TQuillonFilter::AddTask(const TQuillonTask& Task) {
  AddName(fTasks, Task.Name());
}

void TQuillonFilter::AddUser(const QString& User) {
  AddName(fUsers, User);
}

// An activity passes only if it meets every set criterion; a time or week bound of zero or less,
// or an empty list, is not checked.
bool TQuillonFilter::Match(const TQuillonActivity& Activity) const {
  if (!fIncludeInvoiced && !Activity.InvoiceNumber().isEmpty())
    return false;
  if (!fStatusTypes.Contains(Activity.StatusType()) || !fTaskTypes.Contains(Activity.TaskType()))
    return false;
  if (!fStatus.isEmpty() && !InList(fStatus, Activity.Status()))
    return false;
  if (!fUsers.isEmpty() &&
      !InList(fUsers, Activity.UserName().isEmpty() ? CloudUserName : Activity.UserName()))
    return false;
  // Start is tested against the start bound and end against the end bound, so the activity must
  // lie wholly inside both.
  if (fStartTime > 0 && Activity.StartTime() < fStartTime)
    return false;
  if (fEndTime > 0 && Activity.EndTime() > fEndTime)
    return false;
  if (!fTasks.isEmpty() && !InList(fTasks, Activity.TaskName()))
    return false;
  if (fStartWeek <= 0 && fEndWeek <= 0)
    return true;
  const int32_t week = Activity.Week();
  // With start week 10 and end week 0, week 10 and every later week pass.
  if (fStartWeek > 0) {
    if (week < fStartWeek || (fStartWeek == fEndWeek && week != fStartWeek))
      return false;
  }
  if (fEndWeek > 0 && week > fEndWeek)
    return false;
  return true;
}

// ---------------------------------------------------------------------------------------------------------------

int32_t DateToPeriod(TQuillonPeriodType PeriodType, TDateTime Date, int32_t Week) {
  switch (PeriodType) {
    case TQuillonPeriodType::qlDay:
      // A day period is the whole day number of the date.
      return static_cast<int32_t>(Trunc(DateOf(Date)));
    case TQuillonPeriodType::qlWeek: {
      int weekYear = 0;
      const int isoWeek = WeekOfTheYear(Date, weekYear);
      // The year the ISO week belongs to, times 100, plus the week; a nonzero Week replaces the
      // computed week but keeps that year, e.g. 2024 and week 5 give 202405.
      return weekYear * 100 + (Week == 0 ? isoWeek : Week);
    }
    case TQuillonPeriodType::qlMonth:
      return YearOf(Date) * 100 + MonthOf(Date);
    case TQuillonPeriodType::qlQuarter:
      // August 2024 gives (8-1)/3+1 = 3, so 202403.
      return YearOf(Date) * 100 + (MonthOf(Date) - 1) / 3 + 1;
    case TQuillonPeriodType::qlYear:
      return YearOf(Date);
    case TQuillonPeriodType::qlpNone:
      break;
  }
  // qlpNone yields 0.
  return 0;
}

QString PeriodToStr(int32_t Period, TQuillonPeriodType PeriodType, bool Long) {
  // Year and the part below 100 are split for every type, even where the case does not use them; a
  // day period is a plain day number instead.
  const QString year = QString::number(Period / 100);
  const int32_t m = Period % 100;
  switch (PeriodType) {
    case TQuillonPeriodType::qlDay:
      return FormatDateTime(FormatSettings().LongDateFormat, Period);
    case TQuillonPeriodType::qlWeek:
      return year + (Long ? QStringLiteral(" week ") : QStringLiteral(" wk")) + QString::number(m);
    case TQuillonPeriodType::qlMonth:
      // A month outside 1..12 is written as a number so the name arrays are never indexed out of
      // range.
      if (m < 1 || m > 12)
        return year + u' ' + QString::number(m);
      // Long puts the month first ("August 2024"), short puts the year first ("2024 aug").
      return Long ? LongMonthNames[static_cast<size_t>(m - 1)] + u' ' + year
                  : year + u' ' + ShortMonthNames[static_cast<size_t>(m - 1)];
    case TQuillonPeriodType::qlQuarter:
      return year + (Long ? QStringLiteral(" Quarter ") : QStringLiteral(" Q")) + QString::number(m);
    case TQuillonPeriodType::qlYear:
      return QString::number(Period);
    case TQuillonPeriodType::qlpNone:
      break;
  }
  // qlpNone gives "(all)".
  return QStringLiteral("(all)");
}

namespace {
int64_t WholeSeconds(TDateTime Duration) {
  // Days become rounded seconds: 1.5 hours is 0.0625 days, giving 5400.
  return Round(Duration * SecsPerDay);
}
}  // namespace

QString DurationToStr(TDateTime Duration, bool AllowMinutesOnly, bool Short) {
  const int64_t s = WholeSeconds(Duration);
  // Leftover seconds are dropped and hours are not wrapped at 24: 5400 s gives 1 hour 30 min.
  const int64_t hours = s / 3600;
  const int64_t minutes = (s / 60) % 60;
  // Under an hour only minutes are shown when allowed: 1800 s gives "30 min".
  if (AllowMinutesOnly && hours == 0)
    return Format(Short ? QStringLiteral("%d m") : QStringLiteral("%d min"), {minutes});
  return Format(Short ? QStringLiteral("%d h %d m") : QStringLiteral("%d hours %d min"), {hours, minutes});
}

QString DurationToClockStr(TDateTime Duration, bool WithSeconds) {
  const int64_t s = WholeSeconds(Duration);
  const int64_t hours = s / 3600;
  const int64_t minutes = (s / 60) % 60;
  if (WithSeconds)
    return Format(QStringLiteral("%.2d:%.2d:%.2d"), {hours, minutes, s % 60});
  return Format(QStringLiteral("%.2d:%.2d"), {hours, minutes});
}

QString SafeFormatDateTime(const QString& Format, TDateTime Value, const QString& Default) {
  // Values of 30000 or less, and values FormatDateTime throws on, give Default.
  if (Value <= 30000)
    return Default;
  try {
    return FormatDateTime(Format, Value);
  } catch (const Exception&) {
    return Default;
  }
}

TQuillonKeyOptions MakeKeyOptions(bool InvoiceNumber, bool User) {
  TQuillonKeyOptions options;
  if (InvoiceNumber)
    options.Include(TQuillonKeyOption::koInvoiceNumber);
  if (User)
    options.Include(TQuillonKeyOption::koUser);
  return options;
}

namespace {

// The key's parts after its period, as "%.3d.%s.%s.%.3f.%.1d" of Format writes them: the project index with at
// least three digits, the task, the status, the price with three decimals (the locale's separator) and the task
// type. Put together by hand: a report makes a key for every activity.
void AppendReportKey(QString& Key, int32_t ProjectIndex, const QString& TaskName, const QString& Status, double Price,
                     TQuillonTaskType TaskType) {
  // The magnitude is taken in 64 bits so the smallest int32 negates without overflow; the sign
  // goes before the padding: -5 gives "-005", 1234 stays "1234".
  const QString index = QString::number(std::abs(static_cast<int64_t>(ProjectIndex)));
  Key += u'.';
  if (ProjectIndex < 0)
    Key += u'-';
  for (qsizetype pad = index.size(); pad < 3; ++pad)
    Key += u'0';
  Key += index;
  Key += u'.';
  Key += TaskName;
  Key += u'.';
  Key += Status;
  Key += u'.';
  Key += FloatToStrF(Price, TFloatFormat::ffFixed, 18, 3, FormatSettings());
  Key += u'.';
  Key += QString::number(static_cast<int>(TaskType));
}

}  // namespace

QString FormatReportKey(int32_t Period, int32_t ProjectIndex, const QString& TaskName, const QString& Status,
                        double Price, TQuillonTaskType TaskType) {
  QString key = QString::number(Period);
  // The reserve is only a capacity hint; a longer key still grows.
  key.reserve(key.size() + TaskName.size() + Status.size() + 24);
  AppendReportKey(key, ProjectIndex, TaskName, Status, Price, TaskType);
  return key;
}

QString FormatReportKey(int32_t Period, int32_t ProjectIndex, const QString& TaskName, const QString& Status,
                        double Price, TQuillonTaskType TaskType, const QString& UserName) {
  // Same key as the shorter overload with a final dot and the user name.
  QString key = QString::number(Period);
  key.reserve(key.size() + TaskName.size() + Status.size() + UserName.size() + 25);
  AppendReportKey(key, ProjectIndex, TaskName, Status, Price, TaskType);
  key += u'.';
  key += UserName;
  return key;
}

QString FormatInvoiceReportKey(const QString& InvoiceNumber, int32_t Period, int32_t ProjectIndex,
                               const QString& TaskName, const QString& Status, double Price,
                               TQuillonTaskType TaskType) {
  // Keys begin with the invoice number, then the period and the usual parts.
  QString key = InvoiceNumber;
  key.reserve(key.size() + TaskName.size() + Status.size() + 36);
  key += u'.';
  key += QString::number(Period);
  AppendReportKey(key, ProjectIndex, TaskName, Status, Price, TaskType);
  return key;
}

// Removes the leading ASCII digits from S and returns their value; without digits S is unchanged
// and 0 comes back.
uint64_t ExtractLeadingNumber(QString& S) {
  qsizetype n = 0;
  while (n < S.size() && S.at(n) >= u'0' && S.at(n) <= u'9')
    ++n;
  uint64_t value = 0;
  bool fits = true;
  for (qsizetype i = 0; i < n; ++i) {
    const uint64_t digit = S.at(i).unicode() - u'0';
    // Flags a run where value*10+digit would pass the uint64 maximum; the digits are still removed
    // but 0 is returned.
    if (value > (std::numeric_limits<uint64_t>::max() - digit) / 10)
      fits = false;
    value = value * 10 + digit;
  }
  S.remove(0, n);
  return fits ? value : 0;
}

// Case-insensitive; digit runs at the same place compare by value, so "item9" comes before
// "item10": "item" matches, then 9 < 10.
int CompareNatural(const QString& A, const QString& B) {
  QString a = LowerCase(A);
  QString b = LowerCase(B);
  int result = 0;
  // Equal or empty strings skip the loop and are decided by length alone.
  if (a != b && !a.isEmpty() && !b.isEmpty()) {
    const auto isDigit = [](QChar c) { return c >= u'0' && c <= u'9'; };
    while (result == 0 && !a.isEmpty() && !b.isEmpty()) {
      if (isDigit(a.at(0)) && isDigit(b.at(0))) {
        const uint64_t x = ExtractLeadingNumber(a);
        const uint64_t y = ExtractLeadingNumber(b);
        // "007" and "7" both read 7, so the comparison goes on past them.
        result = x < y ? -1 : (x > y ? 1 : 0);
      } else {
        const char16_t x = a.at(0).unicode();
        const char16_t y = b.at(0).unicode();
        result = x < y ? -1 : (x > y ? 1 : 0);
        a.remove(0, 1);
        b.remove(0, 1);
      }
    }
  }
  // When all compared parts match, the shorter remainder sorts first: "a" against "ab" leaves ""
  // and "b", giving -1.
  if (result == 0)
    result = a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
  return result;
}

// Compares two entries of List by index, in the form a list sort can call.
int CompareNaturalStrings(const TStringList& List, qsizetype Index1, qsizetype Index2) {
  return CompareNatural(List[Index1], List[Index2]);
}

TStringList SplitToStringList(const QString& Text, QChar Separator) {
  return TStringList(Text.split(Separator));
}

// Turns ".xml" into ".bin" and back, with a case-sensitive test; any other extension gives an
// empty string.
QString SwapDataFileExt(const QString& FileName) {
  const QString ext = ExtractFileExt(FileName);
  if (ext == QStringLiteral(".xml"))
    return ChangeFileExt(FileName, QStringLiteral(".bin"));
  if (ext == QStringLiteral(".bin"))
    return ChangeFileExt(FileName, QStringLiteral(".xml"));
  return {};
}
