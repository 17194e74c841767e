/*
 * Turns numbers and dates into text, and reads dates and times back, using the separators and
 * names in a TFormatSettings. Format walks a printf-like string and hands each placeholder to an
 * integer writer or to one of three float writers. FixedFloat and the number masks both round
 * through DecimalText, which rounds half away from zero using 15 significant digits.
 * FormatDateTime passes a pattern to DateTimeFormatter, which can expand the standard formats in
 * settings up to two levels deep. FormatFloat splits a mask into positive, negative and zero
 * sections, and ApplyMask places digits into the chosen section. The Try readers scan a date, then
 * a time, and report the first problem they meet through an optional reason string.
 */
#include "Format.h"

#include "Exception.h"

#include <QStringList>
#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

// Every bad placeholder, missing argument or wrong kind of argument throws here, so Format returns
// no partial text.
[[noreturn]] void FormatError(const QString& format) {
  throw EConvertError(QStringLiteral("Format '%1' invalid or incompatible with argument").arg(format));
}

QString Latin1(const char* first, const char* last) {
  return QString::fromLatin1(first, last - first);
}

}  // namespace

// Returns |value| rounded to decimals places (clamped to 0..18) as plain digits with a '.', and
// puts a '-' in front only when a nonzero digit survives. NaN and infinities come out as to_chars
// writes them.
QString DecimalText(double value, int decimals) {
  decimals = std::clamp(decimals, 0, 18);
  if (!std::isfinite(value)) {
    char buf[16];
    auto res = std::to_chars(buf, buf + sizeof buf, value);
    return Latin1(buf, res.ptr);
  }
  // The 15 significant digits first: 2.675 is stored as 2.67499999999999982236431605997495353221893310546875,
  // which reads "2.67500000000000" at 15 digits and so rounds to "2.68" as a person would.
  char buf[64];
  // A precision of 14 in scientific form gives one digit before the point and 14 after it, 15
  // significant digits in all.
  auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific, 14);
  const std::string_view sci(buf, res.ptr - buf);  // "d.ddddddddddddddde[+-]xx"
  const size_t e = sci.find('e');
  int exponent = 0;
  // Steps past an explicit '+' because from_chars does not accept one.
  std::from_chars(sci.data() + e + 1 + (sci[e + 1] == '+' ? 1 : 0), sci.data() + sci.size(), exponent);
  std::string digits;  // the 15 significant digits without the point
  digits.reserve(16);
  digits += sci[0];
  digits.append(sci.substr(2, e - 2));
  // Place the digits: the units digit sits at index "point" of "whole", fraction digits after it.
  const int lead = std::max(0, -exponent);  // zeros before the first significant digit (0.00ddd)
  std::string whole(static_cast<size_t>(lead), '0');
  whole += digits;
  int point = lead + exponent + 1;  // count of integer digits in "whole"
  // Values with more integer digits than 15 significant ones get zero-filled: 1e20 gives point 21
  // and six zeros appended.
  if (point > static_cast<int>(whole.size()))
    whole.append(static_cast<size_t>(point) - whole.size(), '0');
  const int keep = point + decimals;  // digits kept
  if (keep < static_cast<int>(whole.size())) {
    // Rounds on the first dropped digit only. For 1234.5 at 0 decimals, keep is 4, whole[4] is
    // '5', so "1234" becomes "1235".
    const bool up = keep >= 0 && whole[static_cast<size_t>(keep)] >= '5';
    whole.resize(static_cast<size_t>(std::max(keep, 0)));
    if (up) {  // halves away from zero: carry through the kept digits
      int i = keep - 1;
      for (; i >= 0 && whole[static_cast<size_t>(i)] == '9'; --i)
        whole[static_cast<size_t>(i)] = '0';
      if (i >= 0)
        ++whole[static_cast<size_t>(i)];
      else {
        // Every kept digit was 9. For 9.996 at 2 decimals, "999" turns to "000", a '1' goes in
        // front and point moves to 2, giving "10.00".
        whole.insert(whole.begin(), '1');
        ++point;
      }
    }
  }
  // Zero-fills the fraction when decimals reach past the 15 significant digits.
  if (static_cast<int>(whole.size()) < point + decimals)
    whole.append(static_cast<size_t>(point + decimals) - whole.size(), '0');
  std::string text = point > 0 ? whole.substr(0, static_cast<size_t>(point)) : std::string("0");
  const size_t firstNonZero = text.find_first_not_of('0');
  // Strips leading zeros from the integer part but keeps the last one, so 0.5 stays "0.5" and does
  // not become ".5".
  text.erase(0, firstNonZero == std::string::npos ? text.size() - 1 : firstNonZero);
  if (decimals > 0)
    text += '.' + whole.substr(static_cast<size_t>(std::max(point, 0)), static_cast<size_t>(decimals));
  if (value < 0 && text.find_first_not_of("0.") != std::string::npos)
    text.insert(text.begin(), '-');
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

namespace {

// Writes up to precision significant digits and drops trailing zeros. It uses plain notation when
// the decimal exponent is between -4 and precision-1, and d.dddE[-]x otherwise, with the exponent
// zero-padded to minExpDigits and no '+'. Callers keep precision between 1 and 18.
QString GeneralFloat(double value, int precision, QChar decimal, int minExpDigits) {
  if (std::isnan(value))
    return QStringLiteral("NAN");
  if (std::isinf(value))
    return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
  if (value == 0)
    return QStringLiteral("0");
  // The text is put together in one buffer: this runs for every number written to a tree file.
  char buf[64];
  const auto res =
      std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific, precision - 1);
  const char* mark = std::find(buf, res.ptr, 'e');
  char digits[32];
  int count = 0;
  for (const char* p = buf; p < mark; ++p)
    if (*p != '.')
      digits[count++] = *p;
  // Trims trailing zeros of the mantissa (2.50 gives "25" and prints 2.5), keeping at least one
  // digit.
  while (count > 1 && digits[count - 1] == '0')
    --count;
  int e = 0;
  std::from_chars(mark + 1 + (mark[1] == '+' ? 1 : 0), res.ptr, e);

  char16_t out[96];
  int n = 0;
  const auto put = [&](char16_t c) { out[n++] = c; };
  const auto putDigits = [&](int from, int to) {
    for (int i = from; i < to; ++i)
      put(static_cast<char16_t>(digits[i]));
  };
  if (value < 0)
    put(u'-');
  // With precision 15, 1e20 has e = 20 and prints "1E20", and 1.5e-5 has e = -5 and prints
  // "1.5E-5".
  if (e >= precision || e < -4) {
    put(static_cast<char16_t>(digits[0]));
    if (count > 1) {
      put(decimal.unicode());
      putDigits(1, count);
    }
    put(u'E');
    if (e < 0)
      put(u'-');
    char exp[8];
    const auto end = std::to_chars(exp, exp + sizeof exp, std::abs(e)).ptr;
    for (int pad = minExpDigits - static_cast<int>(end - exp); pad > 0; --pad)
      put(u'0');
    for (const char* p = exp; p < end; ++p)
      put(static_cast<char16_t>(*p));
  } else if (e < 0) {
    put(u'0');
    put(decimal.unicode());
    for (int i = 0; i < -e - 1; ++i)
      put(u'0');
    putDigits(0, count);
  } else if (count <= e + 1) {
    putDigits(0, count);
    for (int i = count; i < e + 1; ++i)
      put(u'0');
  } else {
    putDigits(0, e + 1);
    put(decimal.unicode());
    putDigits(e + 1, count);
  }
  return QString(reinterpret_cast<const QChar*>(out), n);
}

// Rounds through DecimalText and swaps in the decimal separator. With group set, it inserts the
// thousands separator every three digits leftward from the point, but not right after the sign:
// "-1234567.00" becomes "-1,234,567.00". Working from the right lets each insertion leave the
// earlier positions unchanged.
QString FixedFloat(double value, int precision, QChar decimal, QChar thousands, bool group) {
  if (std::isnan(value))
    return QStringLiteral("NAN");
  if (std::isinf(value))
    return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
  QString text = DecimalText(value, precision);
  // Compares the count of zeros and points with the length after the sign, so any nonzero digit
  // keeps the minus.
  if (text.startsWith(u'-') && text.mid(1).count(u'0') + text.mid(1).count(u'.') == text.size() - 1)
    text.remove(0, 1);  // no "-0.00"
  qsizetype point = text.indexOf(u'.');
  if (point >= 0)
    text[point] = decimal;
  else
    point = text.size();
  if (group) {
    const qsizetype first = text.startsWith(u'-') ? 1 : 0;
    for (qsizetype i = point - 3; i > first; i -= 3)
      text.insert(i, thousands);
  }
  return text;
}

// Always writes the exponent sign and pads the exponent to at least three digits. At precision 3,
// 1234.5 comes from to_chars as "1.23e+03" and becomes "1.23E+003". A precision below 1 is treated
// as 1.
QString ExponentFloat(double value, int precision, QChar decimal) {
  if (std::isnan(value) || std::isinf(value))
    return GeneralFloat(value, precision, decimal, 0);
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, std::max(precision, 1) - 1);
  QString text = Latin1(buf, res.ptr);
  const qsizetype e = text.indexOf(u'e');
  QString mantissa = text.left(e);
  mantissa.replace(u'.', decimal);
  const QChar sign = text[e + 1];
  const QString exp = text.mid(e + 2).rightJustified(3, u'0');
  return mantissa + u'E' + sign + exp;
}

// 'd' is signed. 'u' and 'x' take only the low 32 bits of an argument whose Is64() is false, so -1
// prints as 4294967295 or FFFFFFFF. Precision left-pads the digits with zeros, and any minus sign
// goes before that padding.
QString IntegerText(const TFormatArg& arg, QChar type, int precision) {
  QString digits;
  bool negative = false;
  const int64_t v = arg.Integer();
  switch (type.unicode()) {
  case u'd':
    negative = v < 0;
    // Negating in unsigned form keeps the size of INT64_MIN, 9223372036854775808, which no signed
    // positive value can hold.
    digits = QString::number(negative ? -static_cast<uint64_t>(v) : static_cast<uint64_t>(v));
    break;
  case u'u':
    digits = QString::number(arg.Is64() ? static_cast<uint64_t>(v) : static_cast<uint64_t>(static_cast<uint32_t>(v)));
    break;
  default:  // x
    digits = QString::number(arg.Is64() ? static_cast<uint64_t>(v) : static_cast<uint64_t>(static_cast<uint32_t>(v)), 16)
                 .toUpper();
    break;
  }
  if (precision > digits.size())
    digits = QString(precision - digits.size(), u'0') + digits;
  return negative ? u'-' + digits : digits;
}

}  // namespace

QString Format(const QString& format, std::initializer_list<TFormatArg> args) {
  return Format(format, args, FormatSettings());
}

// Reads placeholders of the form %[index:][-][width][.precision]type, where index, width and
// precision may each be '*' to take the next integer argument. An index resets the argument
// cursor, so later placeholders go on from there.
QString Format(const QString& format, std::initializer_list<TFormatArg> args, const TFormatSettings& settings) {
  QString out;
  out.reserve(format.size() + 16);
  const TFormatArg* argv = args.begin();
  const int argc = static_cast<int>(args.size());
  int next = 0;
  const qsizetype n = format.size();
  qsizetype i = 0;
  // Reads a run of digits or a single '*' at i. It returns false, leaving i where it was, when
  // neither is there.
  auto readNumber = [&](int& value) -> bool {
    if (i < n && format[i] == u'*') {
      ++i;
      if (next >= argc || !argv[next].IsInteger())
        FormatError(format);
      value = static_cast<int>(argv[next++].Integer());
      return true;
    }
    if (i >= n || !format[i].isDigit())
      return false;
    value = 0;
    while (i < n && format[i].isDigit())
      value = value * 10 + format[i++].digitValue();
    return true;
  };
  while (i < n) {
    const qsizetype pct = format.indexOf(u'%', i);
    if (pct < 0) {
      out += QStringView(format).mid(i);
      break;
    }
    out += QStringView(format).mid(i, pct - i);
    i = pct + 1;
    // "%%" writes one percent sign and uses no argument.
    if (i < n && format[i] == u'%') {
      out += u'%';
      ++i;
      continue;
    }
    int width = -1, precision = -1, number = 0;
    bool left = false;
    // A leading number is an argument index only when ':' follows it. Otherwise it is the width,
    // and then no '-' flag is read after it, so "%5-d" ends up with '-' as its type.
    if (readNumber(number)) {
      if (i < n && format[i] == u':') {
        ++i;
        next = number;
      } else {
        width = number;
      }
    }
    if (width < 0) {
      if (i < n && format[i] == u'-') {
        left = true;
        ++i;
      }
      readNumber(width);
    }
    // A '.' with no number after it means precision 0.
    if (i < n && format[i] == u'.') {
      ++i;
      if (!readNumber(precision))
        precision = 0;
    }
    // Throws when the format ends before a type letter or no argument is left for the placeholder.
    if (i >= n || next >= argc)
      FormatError(format);
    // Lowercased, so "%D" and "%d" are the same.
    const QChar type = format[i++].toLower();
    const TFormatArg& arg = argv[next++];
    QString text;
    switch (type.unicode()) {
    case u'd':
    case u'u':
    case u'x':
      if (!arg.IsInteger())
        FormatError(format);
      text = IntegerText(arg, type, precision);
      break;
    case u'f':
    case u'n':
    case u'e':
    case u'g': {
      if (!arg.IsFloat() && !arg.IsInteger())
        FormatError(format);
      // The float types also accept integer arguments, which they convert to double.
      const double v = arg.IsFloat() ? arg.Float() : static_cast<double>(arg.Integer());
      // With no precision given, f and n use 2 decimals and e and g use 15 digits. A given
      // precision is capped at 18, and g also raises it to at least 1.
      if (type == u'f' || type == u'n')
        text = FixedFloat(v, precision < 0 ? 2 : std::min(precision, 18), settings.DecimalSeparator,
                          settings.ThousandSeparator, type == u'n');
      else if (type == u'e')
        text = ExponentFloat(v, precision < 0 ? 15 : std::min(precision, 18), settings.DecimalSeparator);
      else
        text = GeneralFloat(v, precision < 0 ? 15 : std::clamp(precision, 1, 18), settings.DecimalSeparator, 0);
      break;
    }
    case u's':
      if (!arg.IsString())
        FormatError(format);
      // For strings, precision is the most characters kept.
      text = precision >= 0 ? arg.String().left(precision) : arg.String();
      break;
    default:
      FormatError(format);
    }
    // Width only pads with spaces; longer text is kept whole.
    if (width > text.size())
      text = left ? text.leftJustified(width, u' ') : text.rightJustified(width, u' ');
    out += text;
  }
  return out;
}

QString FloatToStr(double value) {
  return FloatToStr(value, FormatSettings());
}

// Writes 15 significant digits in general form with the settings' decimal separator.
QString FloatToStr(double value, const TFormatSettings& settings) {
  return GeneralFloat(value, 15, settings.DecimalSeparator, 0);
}

// Uses '.' whatever the settings say, for text that must read the same everywhere.
QString FloatToStrDot(double value) {
  return GeneralFloat(value, 15, u'.', 0);
}

namespace {

// Decodes the value once, then Append writes to fOut as it walks a pattern. Letters match in any
// case, but a group counts only repeats of the exact same character. fSettings is a reference, so
// the settings must outlive the formatter.
class DateTimeFormatter {
public:
  DateTimeFormatter(TDateTime value, const TFormatSettings& settings) : fValue(value), fSettings(settings) {
    DecodeDateTime(value, fYear, fMonth, fDay, fHour, fMin, fSec, fMSec);
  }

  void Append(const QString& format, int level) {
    QChar lastToken = u' ';
    const qsizetype n = format.size();
    qsizetype i = 0;
    while (i < n) {
      const QChar starter = format[i++];
      QChar token = starter.toUpper();
      if (token >= u'A' && token <= u'Z') {
        // An 'm' group that comes after an 'h' group, even across separators, means minutes: in
        // "hh:mm" the second group becomes N.
        if (token == u'M' && lastToken == u'H')
          token = u'N';
        lastToken = token;
      }
      int count = 1;
      auto getCount = [&] {
        while (i < n && format[i] == starter) {
          ++i;
          ++count;
        }
      };
      switch (token.unicode()) {
      case u'Y':
        getCount();
        // "y" and "yy" give the last two digits of the year, and three or more y's give the year
        // padded to four digits.
        fOut += count <= 2 ? Number(fYear % 100, 2) : Number(fYear, 4);
        break;
      case u'M':
        getCount();
        // "m" and "mm" give the month number, "mmm" the short month name and four or more m's the
        // long name; the month (1..12) less one indexes the names.
        if (count <= 2)
          fOut += Number(fMonth, count);
        else if (count == 3)
          fOut += fSettings.ShortMonthNames[fMonth - 1];
        else
          fOut += fSettings.LongMonthNames[fMonth - 1];
        break;
      case u'D':
        getCount();
        // "ddd" and "dddd" index the day names by DayOfWeek less one. "ddddd" expands the short
        // date format and six or more d's the long one. The level limit stops nesting after two
        // expansions, so a settings format that refers to itself still ends.
        if (count <= 2)
          fOut += Number(fDay, count);
        else if (count == 3)
          fOut += fSettings.ShortDayNames[DayOfWeek(fValue) - 1];
        else if (count == 4)
          fOut += fSettings.LongDayNames[DayOfWeek(fValue) - 1];
        else if (level < 2)
          Append(count == 5 ? fSettings.ShortDateFormat : fSettings.LongDateFormat, level + 1);
        break;
      case u'H': {
        getCount();
        int h = fHour;
        // With an am/pm specifier later in the pattern, 13 prints as 1 and both 0 and 12 print as
        // 12.
        if (Uses12Hour(format, i)) {
          h %= 12;
          if (h == 0)
            h = 12;
        }
        // A count above 2 still pads only to two digits.
        fOut += Number(h, std::min(count, 2));
        break;
      }
      case u'N':
        getCount();
        fOut += Number(fMin, std::min(count, 2));
        break;
      case u'S':
        getCount();
        fOut += Number(fSec, std::min(count, 2));
        break;
      case u'Z':
        getCount();
        // "z" and "zz" print milliseconds unpadded, and "zzz" or longer pads them to three digits.
        fOut += Number(fMSec, count >= 3 ? 3 : 1);
        break;
      case u'T':
        getCount();
        // "t" expands the short time format, and "tt" or longer expands the long time format.
        if (level < 2)
          Append(count == 1 ? fSettings.ShortTimeFormat : fSettings.LongTimeFormat, level + 1);
        break;
      case u'C':
        getCount();
        // "c" gives the short date, followed by the long time only when the time of day is not
        // exactly midnight.
        if (level < 2) {
          Append(fSettings.ShortDateFormat, level + 1);
          if (fHour != 0 || fMin != 0 || fSec != 0 || fMSec != 0) {
            fOut += u' ';
            Append(fSettings.LongTimeFormat, level + 1);
          }
        }
        break;
      case u'A':
        AppendAmPm(format, i, starter);
        break;
      case u'/':
        fOut += fSettings.DateSeparator;
        break;
      case u':':
        fOut += fSettings.TimeSeparator;
        break;
      // Copies quoted text as written; a quote with no closing mark runs to the end of the
      // pattern.
      case u'"':
      case u'\'': {
        const qsizetype end = format.indexOf(starter, i);
        const qsizetype stop = end < 0 ? n : end;
        fOut += QStringView(format).mid(i, stop - i);
        i = stop < n ? stop + 1 : n;
        break;
      }
      default:
        fOut += starter;
      }
    }
  }

  QString Result() const { return fOut; }

private:
  static QString Number(int value, int digits) { return QString::number(value).rightJustified(digits, u'0'); }

  static bool StartsWithCI(const QString& s, qsizetype at, QLatin1StringView what) {
    return QStringView(s).mid(at, what.size()).compare(what, Qt::CaseInsensitive) == 0;
  }

  // Whether an am/pm specifier follows (outside literals), which switches h and hh to the 12-hour clock.
  static bool Uses12Hour(const QString& format, qsizetype from) {
    for (qsizetype i = from; i < format.size(); ++i) {
      const QChar c = format[i];
      if (c == u'"' || c == u'\'') {
        // An unclosed quote hides everything after it, so the scan ends there with false.
        const qsizetype end = format.indexOf(c, i + 1);
        if (end < 0)
          return false;
        i = end;
      } else if (c == u'a' || c == u'A') {
        if (StartsWithCI(format, i, QLatin1StringView("am/pm")) || StartsWithCI(format, i, QLatin1StringView("a/p")) ||
            StartsWithCI(format, i, QLatin1StringView("ampm")))
          return true;
      }
    }
    return false;
  }

  // i already points past the 'a', and at is its index. "am/pm" copies the pattern's own two
  // letters, keeping their case (at 13:00, "am/pm" gives "pm"). "a/p" copies the 'a' or 'p' as
  // written. "ampm" uses the settings' AM and PM strings. Any other 'a' is copied as it stands.
  void AppendAmPm(const QString& format, qsizetype& i, QChar starter) {
    const qsizetype at = i - 1;
    const bool pm = fHour >= 12;
    if (StartsWithCI(format, at, QLatin1StringView("am/pm"))) {
      const QString text = QStringView(format).mid(pm ? at + 3 : at, 2).toString();
      fOut += text;
      i = at + 5;
    } else if (StartsWithCI(format, at, QLatin1StringView("a/p"))) {
      fOut += format[pm ? at + 2 : at];
      i = at + 3;
    } else if (StartsWithCI(format, at, QLatin1StringView("ampm"))) {
      fOut += pm ? fSettings.TimePMString : fSettings.TimeAMString;
      i = at + 4;
    } else {
      fOut += starter;
    }
  }

  TDateTime fValue;
  const TFormatSettings& fSettings;
  int fYear, fMonth, fDay, fHour, fMin, fSec, fMSec;
  QString fOut;
};

}  // namespace

QString FormatDateTime(const QString& format, TDateTime value) {
  return FormatDateTime(format, value, FormatSettings());
}

QString FormatDateTime(const QString& format, TDateTime value, const TFormatSettings& settings) {
  DateTimeFormatter f(value, settings);
  // An empty pattern is read as "c".
  f.Append(format.isEmpty() ? QStringLiteral("c") : format, 0);
  return f.Result();
}

// precision is the count of significant digits (1..18). digits is the count of decimals in the
// fixed and number styles, and the smallest exponent width (at most 4) in the general and exponent
// styles: 1234.6 with precision 4 and digits 2 in exponent style gives "1.235E+03".
QString FloatToStrF(double value, TFloatFormat format, int precision, int digits, const TFormatSettings& settings) {
  precision = std::clamp(precision, 1, 18);
  digits = std::clamp(digits, 0, 18);
  switch (format) {
  case TFloatFormat::ffGeneral:
    return GeneralFloat(value, precision, settings.DecimalSeparator, std::min(digits, 4));
  case TFloatFormat::ffExponent: {
    if (std::isnan(value) || std::isinf(value))
      return GeneralFloat(value, precision, settings.DecimalSeparator, 0);
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, precision - 1);
    QString text = Latin1(buf, res.ptr);
    const qsizetype e = text.indexOf(u'e');
    QString mantissa = text.left(e);
    mantissa.replace(u'.', settings.DecimalSeparator);
    // Unlike ExponentFloat, pads the exponent to min(digits, 4) digits; padding never shortens it,
    // so digits 0 still prints "03".
    return mantissa + u'E' + text[e + 1] + text.mid(e + 2).rightJustified(std::min(digits, 4), u'0');
  }
  case TFloatFormat::ffFixed:
  case TFloatFormat::ffNumber:
    break;
  }
  return FixedFloat(value, digits, settings.DecimalSeparator, settings.ThousandSeparator,
                    format == TFloatFormat::ffNumber);
}

namespace {

// One section of a number mask, read once: where its placeholders are and what they ask for.
struct TMaskInfo {
  int IntPlaces = 0;     // "0" and "#" before the decimal point
  int MinInt = 0;        // placeholders from the first "0" before the decimal point to the point
  int FracZeros = 0;     // "0" after the point
  int FracPlaces = 0;    // "0" and "#" after the point
  // Set by any ',' before the decimal point.
  bool Thousands = false;
  // Set by the first 'E' or 'e' that is directly followed by '+' or '-'.
  bool Scientific = false;
  // Count of '0' placeholders right after the exponent sign.
  int ExpDigits = 0;
};

// Calls Visit(position, character) for every character of the mask outside quoted literals and Literal(text) for
// the text of each literal.
template <class V, class L>
void WalkMask(const QString& mask, V&& Visit, L&& Literal) {
  const qsizetype n = mask.size();
  for (qsizetype i = 0; i < n; ++i) {
    const QChar c = mask[i];
    if (c == u'"' || c == u'\'') {
      const qsizetype end = mask.indexOf(c, i + 1);
      const qsizetype stop = end < 0 ? n : end;
      Literal(mask.mid(i + 1, stop - i - 1));
      // A literal with no closing quote takes the rest of the mask.
      i = stop;
    } else {
      // Visit returns the last index it used, so the walk can skip tokens longer than one
      // character, such as "E+00".
      i = Visit(i, c);
    }
  }
}

bool IsExponentAt(const QString& mask, qsizetype i) {
  return (mask[i] == u'E' || mask[i] == u'e') && i + 1 < mask.size() && (mask[i + 1] == u'+' || mask[i + 1] == u'-');
}

TMaskInfo AnalyseMask(const QString& mask) {
  TMaskInfo info;
  bool point = false;
  bool zeroSeen = false;
  WalkMask(
      mask,
      [&](qsizetype i, QChar c) -> qsizetype {
        // Placeholders after the exponent are not counted.
        if (info.Scientific)
          return i;
        if (c == u'0' || c == u'#') {
          if (point) {
            ++info.FracPlaces;
            if (c == u'0')
              info.FracZeros = info.FracPlaces;
          } else {
            ++info.IntPlaces;
            zeroSeen = zeroSeen || c == u'0';
            // Only integer places from the first '0' onward count toward MinInt: "#,#00" has 4
            // places and MinInt 2.
            if (zeroSeen)
              ++info.MinInt;
          }
        } else if (c == u'.') {
          point = true;
        } else if (c == u',' && !point) {
          info.Thousands = true;
        } else if (IsExponentAt(mask, i)) {
          info.Scientific = true;
          qsizetype j = i + 2;
          while (j < mask.size() && mask[j] == u'0') {
            ++info.ExpDigits;
            ++j;
          }
          return j - 1;
        }
        return i;
      },
      [](const QString&) {});
  return info;
}

// Integer and fraction digits of |value| rounded to Decimals places ("" for a zero integer part).
void SplitDigits(double value, int decimals, QString& intDigits, QString& fracDigits) {
  // Rounds to the mask's fraction places so ApplyMask and the zero-section test agree. A zero
  // integer part becomes "", so "#.##" writes 0.5 as ".5".
  const QString text = DecimalText(std::fabs(value), decimals);
  const qsizetype point = text.indexOf(u'.');
  intDigits = point < 0 ? text : text.left(point);
  fracDigits = point < 0 ? QString() : text.mid(point + 1);
  qsizetype lead = 0;
  while (lead < intDigits.size() && intDigits[lead] == u'0')
    ++lead;
  intDigits.remove(0, lead);
}

// Places the integer digits right-aligned under the integer placeholders, with any digits that do
// not fit all going out at the first one. Fraction digits fill the fraction placeholders in order,
// and other characters and literals are copied through.
QString ApplyMask(const QString& mask, double value, bool withSign, const TFormatSettings& settings) {
  const TMaskInfo info = AnalyseMask(mask);
  int exponent = 0;
  double v = value;
  if (info.Scientific && v != 0) {
    // Scales v so the mask's integer places hold the leading digits: 12345 with "0.00E+00" gives
    // exponent 4 and v 1.2345, which prints "1.23E+04".
    exponent = static_cast<int>(std::floor(std::log10(std::fabs(v)))) - (std::max(info.IntPlaces, 1) - 1);
    v = v / std::pow(10.0, exponent);
    QString i, f;
    SplitDigits(v, info.FracPlaces, i, f);
    // 9.996 with "0.00E+00" rounds to "10.00", so the exponent becomes 1 and v becomes 0.9996,
    // which rounds to 1.00 and prints "1.00E+01".
    if (i.size() > std::max(info.IntPlaces, 1)) {  // rounding carried into another digit
      ++exponent;
      v /= 10;
    }
  }
  QString intDigits, fracDigits;
  SplitDigits(v, info.FracPlaces, intDigits, fracDigits);
  // Drops zeros only in the '#' places past the last '0': 1.5 with "0.0#" rounds to "50" and shows
  // "1.5".
  while (fracDigits.size() > info.FracZeros && fracDigits.endsWith(u'0'))
    fracDigits.chop(1);
  // Pads with zeros up to MinInt, so 0.5 with "0.00" shows "0.50" and not ".50".
  if (intDigits.size() < info.MinInt)
    intDigits = QString(info.MinInt - intDigits.size(), u'0') + intDigits;
  // The sign follows the digits actually shown, so -0.001 with "0.00" prints "0.00" with no minus.
  const bool nonZero = intDigits.count(u'0') != intDigits.size() || fracDigits.count(u'0') != fracDigits.size();

  QString out;
  if (withSign && value < 0 && nonZero)
    out += u'-';
  int intPlace = 0;
  int fracPlace = 0;
  bool point = false;
  bool intDone = false;
  // Writes the thousands separator after a digit when the count of digits to its right is a
  // nonzero multiple of three.
  auto emitInt = [&](qsizetype from, qsizetype to) {
    for (qsizetype p = from; p < to; ++p) {
      out += intDigits[p];
      const qsizetype remaining = intDigits.size() - 1 - p;
      if (info.Thousands && remaining > 0 && remaining % 3 == 0)
        out += settings.ThousandSeparator;
    }
  };
  // A mask with no integer placeholders still writes the integer digits, at the point, at the
  // exponent or at the end of the mask.
  auto finishInt = [&] {
    if (!intDone && info.IntPlaces == 0)
      emitInt(0, intDigits.size());
    intDone = true;
  };
  bool exponentDone = false;
  WalkMask(
      mask,
      [&](qsizetype i, QChar c) -> qsizetype {
        if (exponentDone) {
          out += c;
          return i;
        }
        if ((c == u'0' || c == u'#') && !point) {
          const qsizetype len = intDigits.size();
          const qsizetype placesLeft = info.IntPlaces - intPlace;  // this one included
          // For 12345 with "#,##0" the first placeholder writes the digits that do not fit, "12,",
          // and each of the others writes one digit, giving "12,345". For 5, only the last
          // placeholder has a digit.
          if (intPlace == 0)
            emitInt(0, std::max<qsizetype>(0, len - (placesLeft - 1)));
          else if (len - placesLeft >= 0)
            emitInt(len - placesLeft, len - placesLeft + 1);
          ++intPlace;
        } else if (c == u'0' || c == u'#') {
          if (fracPlace < fracDigits.size())
            out += fracDigits[fracPlace];
          ++fracPlace;
        } else if (c == u'.' && !point) {
          finishInt();
          point = true;
          if (!fracDigits.isEmpty())
            out += settings.DecimalSeparator;
        } else if (c == u',') {
        } else if (info.Scientific && IsExponentAt(mask, i)) {
          // Writes '-' for a negative exponent and '+' only when the mask says "E+". Everything
          // after the exponent is copied as it stands.
          finishInt();
          out += c;
          if (exponent < 0)
            out += u'-';
          else if (mask[i + 1] == u'+')
            out += u'+';
          out += QString::number(std::abs(exponent)).rightJustified(info.ExpDigits, u'0');
          exponentDone = true;
          qsizetype j = i + 2;
          while (j < mask.size() && mask[j] == u'0')
            ++j;
          return j - 1;
        } else {
          out += c;
        }
        return i;
      },
      [&](const QString& literal) { out += literal; });
  finishInt();
  return out;
}

// Splits on ';' into at most three sections, and any later ';' stays in the third. Quoted text,
// quotes included, passes through whole, so a ';' inside quotes does not split.
QStringList MaskSections(const QString& mask) {
  QStringList sections;
  QString current;
  const qsizetype n = mask.size();
  for (qsizetype i = 0; i < n; ++i) {
    const QChar c = mask[i];
    if (c == u'"' || c == u'\'') {
      const qsizetype end = mask.indexOf(c, i + 1);
      // An unclosed quote takes the rest of the mask into the current section.
      const qsizetype stop = end < 0 ? n - 1 : end;
      current += mask.mid(i, stop - i + 1);
      i = stop;
    } else if (c == u';' && sections.size() < 2) {
      sections << current;
      current.clear();
    } else {
      current += c;
    }
  }
  sections << current;
  return sections;
}

}  // namespace

QString FormatFloat(const QString& format, double value) {
  return FormatFloat(format, value, FormatSettings());
}

QString FormatFloat(const QString& format, double value, const TFormatSettings& settings) {
  // NaN, infinities and values of magnitude 1e18 or more skip the mask and are written in general
  // form.
  if (std::isnan(value) || std::isinf(value) || std::fabs(value) >= 1e18)
    return GeneralFloat(value, 15, settings.DecimalSeparator, 0);
  const QStringList sections = MaskSections(format);
  QString mask = sections[0];
  bool withSign = true;
  // The negative section is used only when it is given and not empty, and it is written without a
  // sign, so any sign must be in the mask itself.
  if (value < 0 && sections.size() > 1 && !sections[1].isEmpty()) {
    mask = sections[1];
    withSign = false;
  }
  // The zero section applies when the value rounds to zero at the chosen mask's fraction places:
  // 0.004 with "0.00;;'zero'" prints "zero".
  if (sections.size() > 2 && !sections[2].isEmpty()) {
    QString i, f;
    SplitDigits(value, AnalyseMask(mask).FracPlaces, i, f);
    if (i.isEmpty() && f.count(u'0') == f.size())
      return ApplyMask(sections[2], 0, true, settings);
  }
  // An empty first section, as from an empty format, falls back to general form.
  if (mask.isEmpty())
    return GeneralFloat(value, 15, settings.DecimalSeparator, 0);
  return ApplyMask(mask, value, withSign, settings);
}

namespace {

// Reads up to MaxDigits decimal digits at Pos; false when there is none.
bool ScanNumber(const QString& s, qsizetype& pos, int maxDigits, int& value, int& count) {
  value = 0;
  count = 0;
  // The digit cap lets a reader stop after the digits a field allows, leaving any extra digit for
  // ReadToEnd to report.
  while (pos < s.size() && count < maxDigits && s[pos] >= u'0' && s[pos] <= u'9') {
    value = value * 10 + (s[pos].unicode() - u'0');
    ++pos;
    ++count;
  }
  return count > 0;
}

void SkipBlanks(const QString& s, qsizetype& pos) {
  while (pos < s.size() && s[pos] == u' ')
    ++pos;
}

// Skips blanks first, so separators may have spaces around them.
bool ScanChar(const QString& s, qsizetype& pos, QChar c) {
  SkipBlanks(s, pos);
  if (pos < s.size() && s[pos] == c) {
    ++pos;
    return true;
  }
  return false;
}

// The AM or PM marker at Pos: 0 none, 1 AM, 2 PM.
int ScanAmPm(const QString& s, qsizetype& pos, const TFormatSettings& settings) {
  SkipBlanks(s, pos);
  const QStringView rest = QStringView(s).mid(pos);
  // Tries the settings' strings first, then "AM" and "PM", in any case. Empty settings strings are
  // passed over so they cannot match every text.
  const std::pair<QString, int> markers[] = {{settings.TimeAMString, 1},
                                             {settings.TimePMString, 2},
                                             {QStringLiteral("AM"), 1},
                                             {QStringLiteral("PM"), 2}};
  for (const auto& [text, kind] : markers)
    if (!text.isEmpty() && rest.startsWith(text, Qt::CaseInsensitive)) {
      pos += text.size();
      return kind;
    }
  return 0;
}

// Sets *why, when asked, to the first reason given.
bool Fault(QString* why, const QString& reason) {
  // Keeps only the first reason and returns false, so a caller can write "return Fault(...)".
  if (why && why->isEmpty())
    *why = reason;
  return false;
}

// Why a date of these numbers is none, or why it is.
bool CheckDate(int year, int month, int day, TDateTime& value, const TFormatSettings& settings, QString* why) {
  // The reasons below are worked out only after encoding has failed; past the two range checks,
  // the month is valid for indexing its name.
  if (TryEncodeDate(year, month, day, value))
    return true;
  if (year < 1 || year > 9999)
    return Fault(why, QStringLiteral("a year runs from 1 to 9999"));
  if (month < 1 || month > 12)
    return Fault(why, QStringLiteral("a month runs from 1 to 12"));
  return Fault(why, QStringLiteral("%1 %2 has the days 1 to %3")
                        .arg(settings.LongMonthNames[static_cast<size_t>(month - 1)])
                        .arg(year)
                        .arg(DaysInAMonth(year, month)));
}

bool CheckTime(int hour, int min, int sec, int msec, TDateTime& value, QString* why) {
  if (TryEncodeTime(hour, min, sec, msec, value))
    return true;
  if (hour < 0 || hour > 23)
    return Fault(why, QStringLiteral("an hour runs from 0 to 23"));
  if (min < 0 || min > 59)
    return Fault(why, QStringLiteral("a minute runs from 0 to 59"));
  // Reached when hour and minute are in range but the encoding still failed.
  return Fault(why, QStringLiteral("a second runs from 0 to 59"));
}

// After a reading that stopped at pos: a digit there is one too many for the number before it.
bool ReadToEnd(const QString& s, qsizetype pos, QString* why) {
  SkipBlanks(s, pos);
  if (pos >= s.size())
    return true;
  // ScanNumber stops at four digits, so in a date ending "20245" the '5' is left over and reported
  // here.
  if (s[pos] >= u'0' && s[pos] <= u'9')
    return Fault(why, QStringLiteral("a number in it has too many digits"));
  return Fault(why, QStringLiteral("it goes on with \"%1\"").arg(s.mid(pos)));
}

// Reads two or three numbers joined by the date separator. Their order comes from where Y, M and D
// first appear in the short date format.
bool ScanDate(const QString& s, qsizetype& pos, TDateTime& value, const TFormatSettings& settings,
              QString* why = nullptr) {
  const QString form = QStringLiteral("it does not read as %1").arg(settings.ShortDateFormat);
  SkipBlanks(s, pos);
  int n1, n2, n3 = 0, c1, c2, c3 = 0;
  if (!ScanNumber(s, pos, 4, n1, c1) || !ScanChar(s, pos, settings.DateSeparator))
    return Fault(why, form);
  SkipBlanks(s, pos);
  if (!ScanNumber(s, pos, 4, n2, c2))
    return Fault(why, form);
  bool three = false;
  {
    // A separator with no number after it is given back, so that the text after it is reported by
    // ReadToEnd.
    qsizetype save = pos;
    if (ScanChar(s, pos, settings.DateSeparator)) {
      SkipBlanks(s, pos);
      three = ScanNumber(s, pos, 4, n3, c3);
      if (!three)
        pos = save;
    } else {
      pos = save;
    }
  }
  const QString pattern = settings.ShortDateFormat.toUpper();
  const qsizetype y = pattern.indexOf(u'Y'), m = pattern.indexOf(u'M'), d = pattern.indexOf(u'D');
  int year, month, day, yearDigits;
  const int currentYear = YearOf(Today());
  // With two numbers the year is the current one, and month or day comes first as M or D does in
  // the format.
  if (!three) {
    year = currentYear;
    yearDigits = 4;
    if (m >= 0 && (d < 0 || m < d)) {
      month = n1;
      day = n2;
    } else {
      day = n1;
      month = n2;
    }
  } else if (y >= 0 && (m < 0 || y < m) && (d < 0 || y < d)) {
    year = n1, yearDigits = c1, month = n2, day = n3;
  } else if (m >= 0 && (d < 0 || m < d)) {
    month = n1, day = n2, year = n3, yearDigits = c3;
  } else {
    day = n1, month = n2, year = n3, yearDigits = c3;
  }
  // A year of at most two digits is placed within 50 years of the current one: when the current
  // year ends in 30, 95 means the previous century's 95.
  if (yearDigits <= 2) {
    const int century = currentYear - currentYear % 100;
    year += century;
    if (year < currentYear - 50)
      year += 100;
    else if (year > currentYear + 50)
      year -= 100;
  }
  return CheckDate(year, month, day, value, settings, why);
}

// The AM or PM marker may stand before or after the numbers. A bare hour needs one ("3 PM"), while
// "hh:mm" does not. Seconds are optional, and milliseconds follow the decimal separator or '.'
// with up to three digits.
bool ScanTime(const QString& s, qsizetype& pos, TDateTime& value, const TFormatSettings& settings,
              QString* why = nullptr) {
  const QString form = QStringLiteral("it does not read as hh%1mm").arg(settings.TimeSeparator);
  int ampm = ScanAmPm(s, pos, settings);
  SkipBlanks(s, pos);
  int hour, min = 0, sec = 0, msec = 0, count;
  if (!ScanNumber(s, pos, 2, hour, count))
    return Fault(why, form);
  bool minutes = false;
  if (ScanChar(s, pos, settings.TimeSeparator)) {
    SkipBlanks(s, pos);
    if (!ScanNumber(s, pos, 2, min, count))
      return Fault(why, form);
    minutes = true;
    if (ScanChar(s, pos, settings.TimeSeparator)) {
      SkipBlanks(s, pos);
      if (!ScanNumber(s, pos, 2, sec, count))
        return Fault(why, form);
      if (ScanChar(s, pos, settings.DecimalSeparator) || ScanChar(s, pos, u'.')) {
        if (!ScanNumber(s, pos, 3, msec, count))
          return Fault(why, form);
      }
    }
  }
  if (ampm == 0)
    ampm = ScanAmPm(s, pos, settings);
  if (!minutes && ampm == 0)
    return Fault(why, form);
  // 12 AM becomes hour 0 and 1 PM becomes 13; 12 PM stays 12.
  if (ampm != 0) {
    if (hour > 12)
      return Fault(why, QStringLiteral("an hour with AM or PM runs from 0 to 12"));
    if (ampm == 1 && hour == 12)
      hour = 0;
    else if (ampm == 2 && hour < 12)
      hour += 12;
  }
  return CheckTime(hour, min, sec, msec, value, why);
}

bool AtEnd(const QString& s, qsizetype pos) {
  SkipBlanks(s, pos);
  return pos >= s.size();
}

}  // namespace

// value is written only on success, so it keeps its old value when the text is rejected.
bool TryStrToDate(const QString& text, TDateTime& value, const TFormatSettings& settings, QString* why) {
  qsizetype pos = 0;
  TDateTime v;
  if (!ScanDate(text, pos, v, settings, why) || !ReadToEnd(text, pos, why))
    return false;
  value = v;
  return true;
}

bool TryStrToTime(const QString& text, TDateTime& value, const TFormatSettings& settings, QString* why) {
  qsizetype pos = 0;
  TDateTime v;
  if (!ScanTime(text, pos, v, settings, why) || !ReadToEnd(text, pos, why))
    return false;
  value = v;
  return true;
}

bool TryStrToDateTime(const QString& text, TDateTime& value, const TFormatSettings& settings, QString* why) {
  qsizetype pos = 0;
  TDateTime date;
  QString dateWhy;
  // A date alone, or a date followed by a time, is accepted.
  if (ScanDate(text, pos, date, settings, &dateWhy)) {
    if (AtEnd(text, pos)) {
      value = date;
      return true;
    }
    TDateTime time;
    if (!ScanTime(text, pos, time, settings, why) || !ReadToEnd(text, pos, why))
      return false;
    value = ComposeDateTime(date, time);
    return true;
  }
  // A text that began as a date says why it is none; one that is no date at all may be a time.
  if (pos > 0 && !dateWhy.startsWith(QStringLiteral("it does not read")))
    return Fault(why, dateWhy);
  // Also reached when the text is a time only, since its first number is not followed by the date
  // separator.
  return TryStrToTime(text, value, settings, why);
}
