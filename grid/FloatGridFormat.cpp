/*
 * Converts between grid cell text and values and reads cell format strings. InitGridFormatSettings
 * fills the grid's date and time settings from the locale, and GridDateTimeToStr reads them
 * afterwards. StrToDateTimeFmt reads text by an upper-cased pattern: ReadToken splits the pattern
 * into tokens, and small readers consume the text. TryStrToGridDate and TryStrToDuration build on
 * that reading, while DurationToTimeStr and DurationToDisplayStr write the matching text back.
 * ParseCellFormat splits one format string into a TCellFormat through KindOf, WordOf and the
 * Is*Format predicates. Smaller helpers split number masks, read integers, look up unit
 * conversions and find word boundaries.
 */
#include "FloatGridFormat.h"

#include "base/Exception.h"
#include "base/Format.h"
#include "base/MathUtils.h"
#include "base/SysUtils.h"

#include <cmath>
#include <limits>

// GridDateTimeToStr reads these two settings, and only InitGridFormatSettings fills them. Until it
// has run, they hold default-constructed settings.
TFormatSettings GridFormatSettings;
TFormatSettings GridFormatSettingsSeconds;
bool GridIncludeSeconds = false;
const TFormatSettings PointFormatSettings = TFormatSettings::Invariant();
uint8_t GridDrawingStyleMode = 0;
double GridScale = 0;

// There are two sets of twelve. TryStrToGridDate maps entry k to month k % 12 + 1, so a name from
// either set becomes the same two-digit month.
const std::array<const char*, 24> GridMonthAbbreviations = {
    "jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec",
    "jan", "feb", "mrt", "apr", "mei", "jun", "jul", "aug", "sep", "okt", "nov", "dec"};

// FindUnitConversion returns the multiplier and offset of the entry whose name equals the unit
// exactly, with case counting.
const std::array<TUnitConversion, 17> UnitConversions = {{
    {QStringLiteral("mm"), 1000, 0},
    {QStringLiteral("µm"), 1000000, 0},
    {QStringLiteral("m/min"), 60, 0},
    {QStringLiteral("/min"), 60, 0},
    {QStringLiteral("m/h"), 3600, 0},
    {QStringLiteral("/h"), 3600, 0},
    {QStringLiteral("min"), 1.0 / 60, 0},
    {QStringLiteral("h"), 1.0 / 3600, 0},
    {QStringLiteral("°C"), 1, -273},
    {QStringLiteral("kw"), 0.001, 0},
    {QStringLiteral("mw"), 0.000001, 0},
    {QStringLiteral("gw"), 0.000000001, 0},
    {QStringLiteral("%"), 100, 0},
    {QStringLiteral("mpa"), 0.000001, 0},
    {QStringLiteral("kpa"), 0.001, 0},
    {QStringLiteral("nm³/h"), 3600, 0},
    {QStringLiteral("m³/h"), 3600, 0},
}};

// The grid's date pattern is the locale's short date pattern with every day, month and year field
// widened to a fixed width. The time patterns are fixed, with or without seconds.
void InitGridFormatSettings() {
  const TFormatSettings& locale = FormatSettings();
  GridFormatSettings = locale;
  QString pattern = locale.ShortDateFormat;
  const int ci = static_cast<int>(TReplaceFlag::rfReplaceAll) | static_cast<int>(TReplaceFlag::rfIgnoreCase);
  // The steps first shrink each run to one letter and then widen it, so the order matters: "yyyy"
  // must go before "yyy" and "yy". Matching ignores case. Example "dd/MM/yyyy": the first five
  // steps give "d/M/y", and the last three give "dd/MM/yyyy" again. "d.M.yy" also ends as
  // "dd.MM.yyyy".
  const std::pair<const char*, const char*> steps[] = {{"dd", "d"},   {"MM", "M"},  {"yyyy", "y"}, {"yyy", "y"},
                                                       {"yy", "y"},   {"d", "dd"},  {"M", "MM"},   {"y", "yyyy"}};
  for (const auto& [from, to] : steps)
    pattern = StringReplace(pattern, QString::fromLatin1(from), QString::fromLatin1(to), ci);
  GridFormatSettings.ShortDateFormat = pattern;
  GridFormatSettings.LongDateFormat = pattern;
  GridFormatSettings.ShortTimeFormat = QStringLiteral("hh:mm");
  GridFormatSettings.LongTimeFormat = QStringLiteral("hh:mm");
  GridFormatSettingsSeconds = GridFormatSettings;
  GridFormatSettingsSeconds.ShortTimeFormat = QStringLiteral("hh:mm:ss");
  GridFormatSettingsSeconds.LongTimeFormat = QStringLiteral("hh:mm:ss");
  // When the pattern does not contain the locale's separator, the separator is taken from today's
  // date in the locale's format. The first of '.', '/' and '-' found there wins. If none is found,
  // the locale's separator stays. Then all three characters in the pattern become that separator.
  if (pattern.contains(locale.DateSeparator))
    return;
  const QString today = FormatDateTime(locale.ShortDateFormat, Today(), locale);
  QChar separator = GridFormatSettings.DateSeparator;
  for (const QChar c : {QChar(u'.'), QChar(u'/'), QChar(u'-')})
    if (today.contains(c)) {
      separator = c;
      break;
    }
  GridFormatSettings.DateSeparator = separator;
  for (const QChar c : {QChar(u'.'), QChar(u'/'), QChar(u'-')})
    pattern.replace(c, separator);
  GridFormatSettings.ShortDateFormat = pattern;
  GridFormatSettingsSeconds.DateSeparator = separator;
  GridFormatSettingsSeconds.ShortDateFormat = pattern;
}

namespace {

// Token codes of the pattern language of StrToDateTimeFmt.
enum TDateToken : int {
  // dtEnd is also what ReadToken gives for a character it does not know, with length 0.
  dtEnd = 0,
  dtC = 1,
  dtD = 2,
  dtDD = 3,
  dtDDD = 4,
  dtDDDD = 5,
  dtDDDDD = 6,
  dtDDDDDD = 7,
  dtM = 8,
  dtMM = 9,
  dtMMM = 10,
  dtMMMM = 11,
  dtY = 12,
  dtYY = 13,
  dtYYYY = 14,
  dtH = 15,
  dtHH = 16,
  dtN = 17,
  dtNN = 18,
  dtS = 19,
  dtSS = 20,
  dtZ = 21,
  dtZZZ = 22,
  dtT = 23,
  dtTT = 24,
  dtAmPm = 25,
  dtAP = 26,
  dtAmPmLocale = 27,
  dtDateSep = 28,
  dtTimeSep = 29,
  dtQuoted = 30,
  dtLiteral = 31,
};

struct TTokenRead {
  int Code = dtEnd;
  qsizetype Length = 0;  // characters of the pattern taken
  // Length counts the quotes of a quoted literal, including a closing quote when there is one.
  QString Text;          // a literal's text (without quotes)
};

// Each of these characters is a one-character literal that the text must contain at that place.
// '/' and ':' are not in the list, so ReadToken reads them as separators.
bool IsLiteralChar(QChar c) {
  static const QString literals = QStringLiteral("\t\n\r .,~!#$%^&*()_-=+\\|]}[{?;`@");
  return literals.contains(c);
}

// The token at Pos of an upper-case pattern. A run of one letter names a token by its length; runs longer than the
// longest name take that name ("DDDDDDD" is DDDDDD and one "D"), lengths without a name ("YYY", "ZZ") end the
// stream. A single quote starts a literal like a double quote.
TTokenRead ReadToken(const QString& p, qsizetype pos) {
  TTokenRead t;
  const QChar c = p[pos];
  if (IsLiteralChar(c)) {
    t.Code = dtLiteral;
    t.Length = 1;
    t.Text = QString(c);
    return t;
  }
  // An unclosed quote takes the rest of the pattern. Example: 'at' gives Text "at" with Length 4,
  // and an unclosed 'at at the end gives Text "at" with Length 3.
  if (c == u'"' || c == u'\'') {
    const qsizetype end = p.indexOf(c, pos + 1);
    const qsizetype stop = end < 0 ? p.size() : end;
    t.Code = dtQuoted;
    t.Text = p.mid(pos + 1, stop - pos - 1);
    t.Length = (end < 0 ? stop : stop + 1) - pos;
    return t;
  }
  // The longer names are tested first, so "AM/PM" is never read as "A/P". An 'A' that starts none
  // of the three names falls to the default case and ends the stream.
  const QStringView rest = QStringView(p).mid(pos);
  if (rest.startsWith(u"AM/PM"))
    return {dtAmPm, 5, {}};
  if (rest.startsWith(u"A/P"))
    return {dtAP, 3, {}};
  if (rest.startsWith(u"AMPM"))
    return {dtAmPmLocale, 4, {}};
  if (c == u'/')
    return {dtDateSep, 1, {}};
  if (c == u':')
    return {dtTimeSep, 1, {}};
  qsizetype run = 1;
  while (pos + run < p.size() && p[pos + run] == c)
    ++run;
  // Codes by run length 1, 2, 3, ...; the last entry serves longer runs.
  auto pick = [&](std::initializer_list<int> codes) -> TTokenRead {
    const qsizetype n = static_cast<qsizetype>(codes.size());
    const qsizetype used = std::min(run, n);
    const int code = *(codes.begin() + (used - 1));
    return code == dtEnd ? TTokenRead{} : TTokenRead{code, used, {}};
  };
  switch (c.unicode()) {
  // 'C' takes one character, however long its run.
  case u'C': return {dtC, 1, {}};
  case u'D': return pick({dtD, dtDD, dtDDD, dtDDDD, dtDDDDD, dtDDDDDD});
  case u'M': return pick({dtM, dtMM, dtMMM, dtMMMM});
  case u'Y': return pick({dtY, dtYY, dtEnd, dtYYYY});
  case u'H': return pick({dtH, dtHH});
  case u'N': return pick({dtN, dtNN});
  case u'S': return pick({dtS, dtSS});
  case u'Z': return pick({dtZ, dtEnd, dtZZZ});
  case u'T': return pick({dtT, dtTT});
  default: return {};
  }
}

bool IsDigit(const QString& text, qsizetype pos) {
  return pos < text.size() && text[pos] >= u'0' && text[pos] <= u'9';
}

// Up to maxDigits digits (none reads as 0); false where a further digit follows them: the field was typed with
// more digits than it has.
bool ReadDigits(const QString& text, qsizetype& pos, int maxDigits, int& value) {
  value = 0;
  for (int i = 0; i < maxDigits && IsDigit(text, pos); ++i)
    value = value * 10 + (text[pos++].unicode() - u'0');
  return !IsDigit(text, pos);
}

// The comparison ignores case and moves pos only on a match. An empty name never matches, so an
// empty AM or PM string refuses the text.
bool MatchText(const QString& text, qsizetype& pos, const QString& what) {
  if (what.isEmpty() || QStringView(text).mid(pos, what.size()).compare(what, Qt::CaseInsensitive) != 0)
    return false;
  pos += what.size();
  return true;
}

// The index (0-based) of the first name that the text continues with, or -1.
template <size_t N>
int MatchName(const QString& text, qsizetype& pos, const std::array<QString, N>& names) {
  for (size_t i = 0; i < N; ++i)
    if (MatchText(text, pos, names[i]))
      return static_cast<int>(i);
  return -1;
}

}  // namespace

// Reads Text by Format in two passes. The first pass replaces C, DDDDD, DDDDDD, T and TT by the
// patterns of FormatSettings() and upper-cases the result again. The second pass walks that
// pattern and the text side by side, reading fields into the numbers below. 'M' always reads a
// month; minutes are read only by 'N'. Reading stops when either the pattern or the text runs out,
// so a shorter text is accepted and text left over is ignored.
bool StrToDateTimeFmt(const QString& Format, const QString& Text, TDateTime& Value) {
  const TFormatSettings& fs = FormatSettings();
  // Fields that the text never reaches keep these starting values.
  int year = 1899, month = 12, day = 30, hour = 0, minute = 0, second = 0, msec = 0;
  const QString format = Format.toUpper();
  const QString text = Text.toUpper();

  QString expanded;
  for (qsizetype pos = 0; pos < format.size();) {
    const TTokenRead t = ReadToken(format, pos);
    if (t.Code == dtEnd)
      break;
    switch (t.Code) {
    case dtC: expanded += fs.ShortDateFormat + u' ' + fs.LongTimeFormat; break;
    case dtDDDDD: expanded += fs.ShortDateFormat; break;
    case dtDDDDDD: expanded += fs.LongDateFormat; break;
    case dtT: expanded += fs.ShortTimeFormat; break;
    case dtTT: expanded += fs.LongTimeFormat; break;
    default: expanded += format.mid(pos, t.Length); break;
    }
    pos += t.Length;
  }
  expanded = expanded.toUpper();

  bool ok = true;
  // Whether the text reached a date field, or a time field: a field that was typed must make a valid value.
  bool dateTyped = false, timeTyped = false;
  qsizetype tp = 0;
  for (qsizetype pos = 0; ok && pos < expanded.size() && tp < text.size();) {
    const TTokenRead t = ReadToken(expanded, pos);
    pos += t.Length;
    switch (t.Code) {
    case dtD:
    case dtDD:
      ok = ReadDigits(text, tp, 2, day);
      dateTyped = true;
      break;
    case dtM:
    case dtMM:
      ok = ReadDigits(text, tp, 2, month);
      dateTyped = true;
      break;
    case dtH:
    case dtHH:
      ok = ReadDigits(text, tp, 2, hour);
      timeTyped = true;
      break;
    case dtN:
    case dtNN:
      ok = ReadDigits(text, tp, 2, minute);
      timeTyped = true;
      break;
    case dtS:
    case dtSS:
      ok = ReadDigits(text, tp, 2, second);
      timeTyped = true;
      break;
    case dtZ:
    case dtZZZ:
      ok = ReadDigits(text, tp, 3, msec);
      timeTyped = true;
      break;
    case dtY:
    case dtYY:
    case dtYYYY:
      ok = ReadDigits(text, tp, 4, year);
      dateTyped = true;
      // A year under 1000 is moved into a century: "49" gives 2049 and "50" gives 1950.
      if (year < 1000)
        year += year < 50 ? 2000 : 1900;
      break;
    // Day names are only consumed. They set no field and do not count as a typed date.
    case dtDDD: ok = MatchName(text, tp, fs.ShortDayNames) >= 0; break;
    case dtDDDD: ok = MatchName(text, tp, fs.LongDayNames) >= 0; break;
    case dtMMM:
    case dtMMMM: {
      const int m = t.Code == dtMMM ? MatchName(text, tp, fs.ShortMonthNames) : MatchName(text, tp, fs.LongMonthNames);
      ok = m >= 0;
      dateTyped = true;
      if (ok)
        month = m + 1;
      break;
    }
    // PM adds 12 to the hour read so far; AM leaves the hour as it is.
    case dtAmPm:
      if (MatchText(text, tp, QStringLiteral("PM")))
        hour += 12;
      else
        ok = MatchText(text, tp, QStringLiteral("AM"));
      break;
    case dtAP:
      if (MatchText(text, tp, QStringLiteral("P")))
        hour += 12;
      else
        ok = MatchText(text, tp, QStringLiteral("A"));
      break;
    case dtAmPmLocale:
      if (MatchText(text, tp, fs.TimePMString))
        hour += 12;
      else
        ok = MatchText(text, tp, fs.TimeAMString);
      break;
    case dtDateSep: ok = MatchText(text, tp, QString(fs.DateSeparator)); break;
    case dtTimeSep: ok = MatchText(text, tp, QString(fs.TimeSeparator)); break;
    case dtQuoted:
    // An empty quoted literal passes without consuming text.
    case dtLiteral: ok = t.Text.isEmpty() || MatchText(text, tp, t.Text); break;
    default: ok = false; break;
    }
  }
  // Value is cleared first, so every refusal leaves 0.
  Value = 0;
  if (!ok)
    return false;
  TDateTime date = 0, time = 0;
  const bool dateOk = TryEncodeDate(year, month, day, date);
  const bool timeOk = TryEncodeTime(hour, minute, second, msec, time);
  // An impossible date or time that was typed is no other one.
  if ((dateTyped && !dateOk) || (timeTyped && !timeOk))
    return false;
  if (dateOk && timeOk)
    Value = date < 0 ? date - time : date + time;
  else if (dateOk)
    Value = date;
  else if (timeOk)
    Value = time;
  return dateOk || timeOk;
}

// Month abbreviations are replaced, ignoring case, by two-digit numbers, so "5 mar 2024" becomes
// "5 03 2024". A leading "(n)" adds n days, and the rest is read by Format. If that fails, the
// locale's general date reading is tried. On failure, Value holds just the day count.
bool TryStrToGridDate(const QString& Format, const QString& Text, TDateTime& Value) {
  QString text = Text;
  for (size_t k = 0; k < GridMonthAbbreviations.size(); ++k) {
    const QString abbreviation = QString::fromLatin1(GridMonthAbbreviations[k]);
    if (text.contains(abbreviation, Qt::CaseInsensitive))
      text.replace(abbreviation, QStringLiteral("%1").arg(k % 12 + 1, 2, 10, QLatin1Char('0')), Qt::CaseInsensitive);
  }
  int days = 0;
  if (text.startsWith(u'(')) {
    text.remove(0, 1);
    const qsizetype close = text.indexOf(u')');
    int n = 0;
    // A parenthesis that does not hold a number leaves the day count at 0, but its text is still
    // dropped.
    if (TryStrToInt(QStringView(text).left(close < 0 ? text.size() : close), n))
      days = n;
    text = Trim(close < 0 ? QString() : text.mid(close + 1));
  }
  TDateTime v = 0;
  bool ok = StrToDateTimeFmt(Format, text, v);
  if (!ok) {
    v = 0;
    ok = TryStrToDateTime(text, v, FormatSettings());
    if (!ok)
      v = 0;
  }
  Value = v + days;
  return ok;
}

namespace {

bool WholeNumber(QStringView text, int& value) {
  return TryStrToInt(text, value);
}

}  // namespace

// Without ':' or '.', the text reads as "90m" (minutes), "2h" (hours) or a plain number of hours.
// Otherwise the first ':' is the separator, or the first '.' when there is no ':'. So "1.30" means
// 1 hour 30 minutes, not a decimal. A second ':' adds seconds, as in "1:30:15".
bool TryStrToDuration(const QString& Text, TDateTime& Value) {
  qsizetype p = Text.indexOf(u':');
  if (p < 0)
    p = Text.indexOf(u'.');
  int n = 0;
  if (p < 0) {
    if (Text.endsWith(u'm') && WholeNumber(QStringView(Text).chopped(1), n)) {
      Value = n / MinsPerDay;
      return true;
    }
    if (Text.endsWith(u'h') && WholeNumber(QStringView(Text).chopped(1), n)) {
      Value = n / HoursPerDay;
      return true;
    }
    double x = 0;
    if (TryStrToFloat(Text, x)) {
      Value = x / HoursPerDay;
      return true;
    }
    return false;
  }
  int hours = 0, minutes = 0, seconds = 0;
  if (!WholeNumber(QStringView(Text).left(p), hours))
    return false;
  const qsizetype q = Text.indexOf(u':', p + 1);
  if (q < 0) {
    if (!WholeNumber(QStringView(Text).mid(p + 1), minutes))
      return false;
  } else if (!WholeNumber(QStringView(Text).mid(p + 1, q - p - 1), minutes) ||
             !WholeNumber(QStringView(Text).mid(q + 1), seconds)) {
    return false;
  }
  // Minutes up to 60 pass.
  if (minutes > 60)
    return false;
  Value = hours / HoursPerDay + minutes / MinsPerDay + seconds / SecsPerDay;
  return true;
}

// Hours are not wrapped at 24: 1.5 days gives "36:00". The fraction is rounded to milliseconds,
// and a fraction that rounds up to a whole day carries into the days. A value that is not finite,
// or whose size is above 1e12 days, gives an empty text.
QString DurationToTimeStr(TDateTime Value, bool IncludeSeconds) {
  const bool negative = Value < 0;
  const double v = std::fabs(Value);
  if (!std::isfinite(v) || v > 1e12)
    return QString();
  int64_t days = Trunc(v);
  int64_t ms = Round((v - static_cast<double>(days)) * MSecsPerDay);
  if (ms >= static_cast<int64_t>(MSecsPerDay)) {
    ++days;
    ms -= static_cast<int64_t>(MSecsPerDay);
  }
  const int64_t hours = days * 24 + ms / 3600000;
  const int64_t minutes = ms / 60000 % 60;
  const int64_t seconds = ms / 1000 % 60;
  QString text = QStringLiteral("%1:%2").arg(hours, 2, 10, QLatin1Char('0')).arg(minutes, 2, 10, QLatin1Char('0'));
  if (IncludeSeconds)
    text += QStringLiteral(":%1").arg(seconds, 2, 10, QLatin1Char('0'));
  // The minus sign is written only when days or milliseconds are not zero, so -0.25 gives
  // "-06:00".
  return negative && ms + days > 0 ? u'-' + text : text;
}

// Throws EConvertError outside the range shown. From 1000 days on, the value is formatted with the
// full Format. Below that, only the part of Format from its first 'h' (in any case) is used, else
// the part after its first space, else "hh:nn:ss". A value of at least one day gets its whole days
// in parentheses, the form that TryStrToGridDate reads back.
QString DurationToDisplayStr(const QString& Format, TDateTime Value) {
  if (!std::isfinite(Value) || Value < -693593 || Value >= 2958466)
    throw EConvertError(QStringLiteral("Invalid date"));
  if (Value >= 1000)
    return FormatDateTime(Format, Value, FormatSettings());
  QString pattern;
  const qsizetype h = Format.indexOf(u'h', 0, Qt::CaseInsensitive);
  if (h >= 0) {
    pattern = Format.mid(h);
  } else {
    const qsizetype space = Format.indexOf(u' ');
    pattern = space >= 0 ? Format.mid(space + 1) : QStringLiteral("hh:nn:ss");
  }
  const QString text = FormatDateTime(pattern, Value, FormatSettings());
  if (Value >= 1)
    return QStringLiteral("(%1) %2").arg(Trunc(Value)).arg(text);
  return text;
}

// The words are searched ignoring case. "datetime" contains both "date" and "time" and so gives
// the date, a space and the time. "duration" contains neither word. A format without any of these
// words gives an empty text.
QString GridDateTimeToStr(const QString& Format, TDateTime Value, bool IncludeSeconds) {
  const TFormatSettings& fs = IncludeSeconds ? GridFormatSettingsSeconds : GridFormatSettings;
  const bool hasDate = Format.contains(QLatin1String("date"), Qt::CaseInsensitive);
  const bool hasTime = Format.contains(QLatin1String("time"), Qt::CaseInsensitive);
  if (hasDate && hasTime)
    return FormatDateTime(fs.ShortDateFormat, Value, fs) + u' ' + FormatDateTime(fs.LongTimeFormat, Value, fs);
  if (hasTime)
    return FormatDateTime(fs.LongTimeFormat, Value, fs);
  if (hasDate)
    return FormatDateTime(fs.ShortDateFormat, Value, fs);
  if (Format.contains(QLatin1String("duration"), Qt::CaseInsensitive))
    return DurationToTimeStr(Value, IncludeSeconds);
  return QString();
}

// A flag is a leading 'r', 'd' or '#' (letters in any case) that is followed by at least one more
// character, so "r" alone is no flag.
bool HasFlagPrefix(const QString& Format) {
  if (Format.size() <= 1)
    return false;
  const QChar c = Format[0].toLower();
  return c == u'r' || c == u'd' || c == u'#';
}

bool IsStringFormat(const QString& Format) {
  return Format.startsWith(QLatin1String("$[")) || Format == QLatin1String("$") || Format == QLatin1String("$\\") ||
         Format == QLatin1String("$p");
}

// The format is lower-cased and loses one flag before the tests; any format then starting with 't'
// counts as text.
bool IsTextFormat(const QString& Format) {
  QString f = Format.toLower();
  if (HasFlagPrefix(f))
    f.remove(0, 1);
  if (f.startsWith(QLatin1String("$[")) || f.startsWith(u't'))
    return true;
  for (const char* word : {"lookuplist string", "$list", "lookupedit", "$", "$\\", "$p"})
    if (f == QLatin1String(word))
      return true;
  return false;
}

namespace {

QString WithoutFlagPrefix(const QString& Format) {
  return HasFlagPrefix(Format) ? Format.mid(1) : Format;
}

}  // namespace

// Whatever no rule below refuses is numeric, including date formats starting with '&' and the
// empty format. A leading '.' is numeric before any other test.
bool IsNumericFormat(const QString& Format) {
  const QString f = WithoutFlagPrefix(Format);
  if (f.startsWith(u'.'))
    return true;
  const QString lower = f.toLower();
  if (f.startsWith(QLatin1String("$[")) || f.startsWith(u'[') || lower.contains(QLatin1String("lookup")))
    return false;
  for (const char* word : {"x", "h", "b", "r", "f"})
    if (lower == QLatin1String(word))
      return false;
  if (lower.startsWith(u's') || lower.startsWith(u'p') || lower.startsWith(u'c') || f.startsWith(u'"') ||
      f.startsWith(u'_') || f.startsWith(u't') || f == QLatin1String("*") || IsStringFormat(f))
    return false;
  return true;
}

bool IsDateTimeFormat(const QString& Format) {
  const QString f = WithoutFlagPrefix(Format);
  return f.startsWith(u't') || f.startsWith(u'&');
}

namespace {

// The kind of a format without its prefixes; the first rule that matches wins.
TCellKind KindOf(const QString& Body, const QString& Lower) {
  if (Body.startsWith(QLatin1String("$[")))
    return TCellKind::TextChoice;
  if (Body.startsWith(u'['))
    return TCellKind::IndexChoice;
  // Whole words: the letters in any case, or as they stand where Exact is set.
  static const struct {
    const char* Word;
    TCellKind Kind;
    bool Exact;
  } words[] = {{"listcheckbox", TCellKind::ListCheckBox, false},
               {"lookupedit", TCellKind::LookupEdit, false},
               {"lookuplist object", TCellKind::LookupObject, false},
               {"lookuplist index", TCellKind::LookupIndex, false},
               {"lookuplist string", TCellKind::LookupString, false},
               {"x", TCellKind::Blank, false},
               {"h", TCellKind::GroupHeader, false},
               {"i", TCellKind::Integer, false},
               {"r", TCellKind::Stored, false},
               {"f", TCellKind::HeaderCopy, false},
               {"*", TCellKind::Password, true},
               {"$", TCellKind::Text, true},
               {"$\\", TCellKind::Path, true},
               {"$p", TCellKind::TextButton, true}};
  for (const auto& word : words)
    if ((word.Exact ? Body : Lower) == QLatin1String(word.Word))
      return word.Kind;
  if (Lower.startsWith(u's'))
    return TCellKind::Spacer;
  if (Body.startsWith(u'"'))
    return TCellKind::Quoted;
  if (Body.startsWith(u'_'))
    return TCellKind::Label;
  if (Lower.startsWith(u'b'))
    return Lower.size() == 1 ? TCellKind::CheckBox : TCellKind::BoolWord;
  if (Lower.startsWith(u't'))
    return TCellKind::TextDate;
  if (Lower.startsWith(u'p'))
    return TCellKind::PushButton;
  if (Lower.startsWith(u'c'))
    return TCellKind::Colour;
  if (Body.startsWith(u'&')) {
    for (const char* word : {"date", "time", "duration"})
      if (Lower.contains(QLatin1String(word)))
        return TCellKind::DateWord;
    return TCellKind::DatePattern;
  }
  if (Lower.startsWith(u'g'))
    return TCellKind::General;
  return TCellKind::Number;
}

// It is called for every format. Only the exact words map to their values; any other
// "&duration..." gives DurationOther, and everything else gives None.
TDateWord WordOf(const QString& Lower) {
  static const std::pair<const char*, TDateWord> words[] = {
      {"&date", TDateWord::Date},         {"&time", TDateWord::Time},
      {"&datetime", TDateWord::DateTime}, {"&duration", TDateWord::Duration},
      {"&durationlong", TDateWord::DurationLong}, {"&durationhours", TDateWord::DurationHours}};
  for (const auto& [word, value] : words)
    if (Lower == QLatin1String(word))
      return value;
  return Lower.startsWith(QLatin1String("&duration")) ? TDateWord::DurationOther : TDateWord::None;
}

// The items between the brackets of "[A,B]" and "$[A,B]", a "#" after the closing bracket left out.
QStringList BracketItems(QString Body) {
  if (Body.endsWith(u'#'))
    Body.chop(1);
  const qsizetype open = Body.indexOf(u'[');
  const qsizetype close = Body.endsWith(u']') ? Body.size() - 1 : Body.size();
  return Body.mid(open + 1, close - open - 1).split(u',');
}

QString WithoutLeading(QString Text, QLatin1String Prefix) {
  if (Text.startsWith(Prefix))
    Text.remove(0, Prefix.size());
  return Text;
}

}  // namespace

// The format is cut at its first ';'. An optional unit prefix comes first, then an optional flag,
// and the rest is the body. Example "&m:r0.00": the unit factor is MinsPerDay, the flag is 'r',
// the body is "0.00", and the kind is Number. A prefix with another letter still sets HasUnit but
// leaves UnitFactor unchanged.
TCellFormat ParseCellFormat(const QString& Text) {
  TCellFormat r;
  r.Source = Text;
  const qsizetype semicolon = Text.indexOf(u';');
  r.Format = semicolon < 0 ? Text : Text.left(semicolon);
  if (semicolon >= 0)
    r.SecondPart = Text.mid(semicolon + 1);
  const QString& f = r.Format;
  const QString lowerFormat = f.toLower();

  r.HasUnit = f.size() >= 3 && f[0] == u'&' && f[2] == u':';
  if (r.HasUnit) {
    switch (f[1].toLower().unicode()) {
    case u'h': r.UnitFactor = HoursPerDay; break;
    case u'm': r.UnitFactor = MinsPerDay; break;
    case u's': r.UnitFactor = SecsPerDay; break;
    default: break;
    }
  }
  const QString withoutUnit = r.HasUnit ? f.mid(3) : f;
  r.Body = withoutUnit;
  if (HasFlagPrefix(r.Body)) {
    r.Flag = r.Body[0];
    r.Body.remove(0, 1);
  }
  r.Bare = !r.HasUnit && r.Flag.isNull();
  const QString lower = r.Body.toLower();
  r.Kind = KindOf(r.Body, lower);
  r.Word = WordOf(lower);

  // These three look at the whole format, unit prefix included. ReadOnly needs a lower-case 'r';
  // Locked accepts 'r' or 'd' in any case.
  r.ReadOnly = f.startsWith(u'r');
  r.Locked = lowerFormat.startsWith(u'r') || lowerFormat.startsWith(u'd');
  // Keys read the format after a leading "#".
  const QString keyFormat = lowerFormat.startsWith(u'#') ? lowerFormat.mid(1) : lowerFormat;
  r.KeysLocked = keyFormat.startsWith(u'r') || keyFormat.startsWith(u'd');
  r.TypedAsText = IsStringFormat(keyFormat);
  // Painting reads a chain of flags: "#", then "r", then "d", each before at least one more character.
  QString chain = withoutUnit.toLower();
  for (const QChar flag : {QChar(u'#'), QChar(u'r'), QChar(u'd')})
    if (chain.size() > 1 && chain[0] == flag) {
      chain.remove(0, 1);
      r.Disabled = r.Disabled || flag == u'd';
    }
  r.Button = r.Flag == u'#';
  r.EllipsisButton = f.startsWith(QLatin1String("$p"));
  r.HoverButton = r.EllipsisButton || f.startsWith(u'#');
  r.EndsWithHash = f.endsWith(u'#');
  r.Lookup = lower.contains(QLatin1String("lookup"));
  r.List = chain.startsWith(u'[') || chain.startsWith(QLatin1String("$[")) || chain.contains(QLatin1String("lookup"));
  // Only formats without a flag can have a fixed look.
  r.FixedLook = r.Flag.isNull() && (r.Kind == TCellKind::Quoted || r.Kind == TCellKind::HeaderCopy ||
                                    r.Kind == TCellKind::Spacer || r.Kind == TCellKind::GroupHeader);
  r.LeftAligned = IsStringFormat(r.Body) || r.Body.startsWith(u'[') || r.Body.startsWith(u'*') ||
                  lower.startsWith(QLatin1String("lookup"));
  r.PercentBar = r.Body.contains(u'%') && !r.Body.contains(u'"');
  // BarMask drops a leading "$p", and Mask further drops a leading '.'.
  r.BarMask = WithoutLeading(r.Body, QLatin1String("$p"));
  r.Mask = WithoutLeading(r.BarMask, QLatin1String("."));
  switch (r.Kind) {
  case TCellKind::TextDate:
  case TCellKind::DateWord:
  // Pattern drops the leading 't' or '&'. Caption takes at most 100 characters after the 'p'. A
  // spacer whose size is not a number leaves Size as it was.
  case TCellKind::DatePattern: r.Pattern = r.Body.mid(1); break;
  case TCellKind::PushButton: r.Caption = r.Body.mid(1, 100); break;
  case TCellKind::TextChoice:
  case TCellKind::IndexChoice: r.Items = BracketItems(r.Body); break;
  case TCellKind::Spacer: {
    int32_t size = 0;
    if (TryStrToInt(QStringView(r.Body).mid(1), size))
      r.Size = size;
    break;
  }
  default: break;
  }

  // These predicates strip a flag but not a unit prefix, so "&h:0.00" starts with '&' and counts
  // as a date format. ConvertedNumber still holds for it through HasUnit.
  r.Numeric = IsNumericFormat(f);
  r.Text = IsTextFormat(f);
  r.DateTime = IsDateTimeFormat(f);
  r.String = IsStringFormat(f);

  r.ConvertedNumber = r.HasUnit || (r.Numeric && !r.DateTime);
  const QChar first = withoutUnit.isEmpty() ? QChar() : withoutUnit[0].toLower();
  // An empty format is writable, and so is any format whose first character after the unit prefix
  // is not 'r' or 'd' and which is not "x" or "f" in any case.
  r.Writable = withoutUnit.isEmpty() || (first != u'r' && first != u'd' && !SameText(withoutUnit, u"x") &&
                                         !SameText(withoutUnit, u"f"));
  r.ClearsInvalid = IsNumericFormat(withoutUnit) && !withoutUnit.startsWith(u'&');
  const QString oneFlagLess = WithoutFlagPrefix(f);
  if (SameText(oneFlagLess, u"i"))
    r.SetCellAs = TCellFormat::TSetCell::Integer;
  else if (IsStringFormat(oneFlagLess) || SameText(oneFlagLess, u"x") || SameText(oneFlagLess, u"r") ||
           SameText(oneFlagLess, u"f"))
    r.SetCellAs = TCellFormat::TSetCell::Refused;
  if (oneFlagLess.startsWith(u'&')) {
    r.DateValue = TCellFormat::TDateValue::Number;
  } else if (oneFlagLess.startsWith(u't', Qt::CaseInsensitive)) {
    r.DateValue = TCellFormat::TDateValue::Text;
    r.DateValuePattern = oneFlagLess.mid(1);
  }
  return r;
}

// Only the first ';' section is read. Quoted text goes to the unit. "E+" and "E-" stay with the
// digits. '0', '#' and the first '.' are digits, ',' is dropped, and every other character, a
// second '.' included, goes to the unit. Example "#,##0.00 \"kg\"" gives the digits "###0.00" and
// the unit "kg".
TNumberMaskParts SplitNumberMask(const QString& Mask) {
  TNumberMaskParts parts;
  const QString section = Mask.section(u';', 0, 0);
  for (qsizetype i = 0; i < section.size(); ++i) {
    const QChar c = section[i];
    if (c == u'"' || c == u'\'') {
      const qsizetype end = section.indexOf(c, i + 1);
      const qsizetype stop = end < 0 ? section.size() : end;
      parts.Unit += section.mid(i + 1, stop - i - 1);
      i = stop;
    } else if ((c == u'E' || c == u'e') && i + 1 < section.size() &&
               (section[i + 1] == u'+' || section[i + 1] == u'-')) {
      parts.Digits += section.mid(i, 2);
      ++i;
    } else if (c == u'0' || c == u'#' || (c == u'.' && !parts.Digits.contains(u'.'))) {
      parts.Digits += c;
    } else if (c != u',') {
      parts.Unit += c;
    }
  }
  parts.Unit = parts.Unit.trimmed();
  return parts;
}

// Reads leading spaces, a sign, and a hex prefix ("$", "x" or "0x"), then digits until the first
// one that does not fit or the first that would pass the int32 maximum. The sign is applied only
// when the whole text was read: "-12" gives -12, but "-12a" gives 12. "$1F" gives 31.
int32_t CellTextToInt(const QString& Text) {
  const qsizetype n = Text.size();
  qsizetype i = 0;
  while (i < n && Text[i] == u' ')
    ++i;
  bool negative = false;
  if (i < n && (Text[i] == u'+' || Text[i] == u'-'))
    negative = Text[i++] == u'-';
  int base = 10;
  if (i < n && (Text[i] == u'$' || Text[i] == u'x' || Text[i] == u'X')) {
    base = 16;
    ++i;
  } else if (i + 1 < n && Text[i] == u'0' && (Text[i + 1] == u'x' || Text[i + 1] == u'X')) {
    base = 16;
    i += 2;
  }
  int64_t value = 0;
  for (; i < n; ++i) {
    const int digit = Text[i].isDigit() && Text[i].unicode() < 128 ? Text[i].unicode() - u'0'
                      : base == 16 && Text[i].toLower() >= u'a' && Text[i].toLower() <= u'f'
                          ? Text[i].toLower().unicode() - u'a' + 10
                          : -1;
    if (digit < 0)
      break;
    const int64_t next = value * base + digit;
    if (next > std::numeric_limits<int32_t>::max())
      break;
    value = next;
  }
  if (i >= n)
    return static_cast<int32_t>(negative ? -value : value);
  return static_cast<int32_t>(value);
}

bool FindUnitConversion(const QString& Unit, double& Multiplier, double& Offset) {
  Multiplier = 1;
  Offset = 0;
  if (Unit.isEmpty())
    return false;
  double number = 0;
  const QChar first = Unit[0];
  // "*2" gives the multiplier 2 and "/4" gives 0.25. A number that cannot be read counts as 1, and
  // zero refuses. A divisor whose size is at most 1e-9 is used as it stands, not inverted.
  if (first == u'*' || first == u'/') {
    if (!TryStrToFloat(QStringView(Unit).mid(1), number))
      number = 1;
    if (number == 0)
      return false;
    Multiplier = first == u'*' || std::fabs(number) <= 1e-9 ? number : 1 / number;
    return true;
  }
  // A sign makes the unit an offset. A text that cannot be read still returns true, with offset 0.
  if (first == u'+' || first == u'-') {
    if (TryStrToFloat(Unit, number))
      Offset = number;
    return true;
  }
  for (const TUnitConversion& unit : UnitConversions)
    if (unit.Name == Unit) {
      Multiplier = unit.Multiplier;
      Offset = unit.Offset;
      return true;
    }
  // An empty or unknown unit returns false with multiplier 1 and offset 0.
  return false;
}

TGridRect MakeGridRect(int32_t Left, int32_t Top, int32_t Right, int32_t Bottom) {
  return {Left, Top, Right, Bottom};
}

namespace {

// Word characters are ASCII letters, ASCII digits and '.'.
bool IsWordChar(QChar c) {
  return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'.';
}

}  // namespace

// Returns a 1-based position, or 0 when every character is a word character: "ab cd" gives 3.
int32_t FirstNonWordChar(const QString& S) {
  for (qsizetype i = 0; i < S.size(); ++i)
    if (!IsWordChar(S[i]))
      return static_cast<int32_t>(i + 1);
  return 0;
}

// Searches from the end: "ab cd ef" gives 6, and a text of only word characters gives 0.
int32_t LastNonWordChar(const QString& S) {
  for (qsizetype i = S.size() - 1; i >= 0; --i)
    if (!IsWordChar(S[i]))
      return static_cast<int32_t>(i + 1);
  return 0;
}
