#include "Format.h"

#include "Exception.h"

#include <charconv>
#include <cmath>

namespace {

[[noreturn]] void FormatError(const QString& format) {
  throw EConvertError(QStringLiteral("Format '%1' invalid or incompatible with argument").arg(format));
}

QString Latin1(const char* first, const char* last) {
  return QString::fromLatin1(first, last - first);
}

// Digits of |value| in scientific form: mantissa digits without trailing zeros and the decimal exponent E
// (value = d.ddd x 10^E).
void Scientific(double value, int precision, QString& digits, int& exponent) {
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific, precision - 1);
  const char* e = std::find(buf, res.ptr, 'e');
  digits.clear();
  for (const char* p = buf; p < e; ++p)
    if (*p != '.')
      digits += QLatin1Char(*p);
  while (digits.size() > 1 && digits.endsWith(u'0'))
    digits.chop(1);
  std::from_chars(e + 1 + (e[1] == '+' ? 1 : 0), res.ptr, exponent);
}

QString GeneralFloat(double value, int precision, QChar decimal, int minExpDigits) {
  if (std::isnan(value))
    return QStringLiteral("NAN");
  if (std::isinf(value))
    return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
  if (value == 0)
    return QStringLiteral("0");
  QString digits;
  int e = 0;
  Scientific(value, precision, digits, e);
  QString out = value < 0 ? QStringLiteral("-") : QString();
  if (e >= precision || e < -4) {
    out += digits[0];
    if (digits.size() > 1)
      out += decimal + digits.mid(1);
    out += u'E';
    if (e < 0)
      out += u'-';
    out += QString::number(std::abs(e)).rightJustified(minExpDigits, u'0');
  } else if (e < 0) {
    out += u'0' + QString(decimal) + QString(-e - 1, u'0') + digits;
  } else if (digits.size() <= e + 1) {
    out += digits + QString(e + 1 - digits.size(), u'0');
  } else {
    out += digits.left(e + 1) + decimal + digits.mid(e + 1);
  }
  return out;
}

QString FixedFloat(double value, int precision, QChar decimal, QChar thousands, bool group) {
  if (std::isnan(value))
    return QStringLiteral("NAN");
  if (std::isinf(value))
    return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
  char buf[400];
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, precision);
  QString text = Latin1(buf, res.ptr);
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

QString IntegerText(const TFormatArg& arg, QChar type, int precision) {
  QString digits;
  bool negative = false;
  const int64_t v = arg.Integer();
  switch (type.unicode()) {
  case u'd':
    negative = v < 0;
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

QString Format(const QString& format, std::initializer_list<TFormatArg> args, const TFormatSettings& settings) {
  QString out;
  out.reserve(format.size() + 16);
  const TFormatArg* argv = args.begin();
  const int argc = static_cast<int>(args.size());
  int next = 0;
  const qsizetype n = format.size();
  qsizetype i = 0;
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
    if (i < n && format[i] == u'%') {
      out += u'%';
      ++i;
      continue;
    }
    int width = -1, precision = -1, number = 0;
    bool left = false;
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
    if (i < n && format[i] == u'.') {
      ++i;
      if (!readNumber(precision))
        precision = 0;
    }
    if (i >= n || next >= argc)
      FormatError(format);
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
      const double v = arg.IsFloat() ? arg.Float() : static_cast<double>(arg.Integer());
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
      text = precision >= 0 ? arg.String().left(precision) : arg.String();
      break;
    default:
      FormatError(format);
    }
    if (width > text.size())
      text = left ? text.leftJustified(width, u' ') : text.rightJustified(width, u' ');
    out += text;
  }
  return out;
}

QString FloatToStr(double value) {
  return FloatToStr(value, FormatSettings());
}

QString FloatToStr(double value, const TFormatSettings& settings) {
  return GeneralFloat(value, 15, settings.DecimalSeparator, 0);
}

QString FloatToStrDot(double value) {
  return GeneralFloat(value, 15, u'.', 0);
}

namespace {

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
        fOut += count <= 2 ? Number(fYear % 100, 2) : Number(fYear, 4);
        break;
      case u'M':
        getCount();
        if (count <= 2)
          fOut += Number(fMonth, count);
        else if (count == 3)
          fOut += fSettings.ShortMonthNames[fMonth - 1];
        else
          fOut += fSettings.LongMonthNames[fMonth - 1];
        break;
      case u'D':
        getCount();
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
        if (Uses12Hour(format, i)) {
          h %= 12;
          if (h == 0)
            h = 12;
        }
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
        fOut += Number(fMSec, count >= 3 ? 3 : 1);
        break;
      case u'T':
        getCount();
        if (level < 2)
          Append(count == 1 ? fSettings.ShortTimeFormat : fSettings.LongTimeFormat, level + 1);
        break;
      case u'C':
        getCount();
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
  f.Append(format.isEmpty() ? QStringLiteral("c") : format, 0);
  return f.Result();
}
