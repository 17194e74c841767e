/*
 * Reads a number as a person types it: NumberBody strips the sign and any unit or currency signs,
 * and ReadShape checks the rest against one set of separators, with WholeDigits checking the
 * thousands groups. ReadShape then rebuilds the accepted digits as plain "digits.fraction" text
 * with its exponent and converts that with TryStrToFloat and ".". ReadTypedNumber makes a second
 * attempt with "." as the decimal point when the locale's own separators fail. TakeLocaleNumbers
 * fills the separators that ReadTypedNumber reads from the settings.
 */
#include "TypedNumber.h"

#include "SysUtils.h"

#include <QLocale>
#include <algorithm>

namespace {

// The separators a number may be written with.
struct TNumberShape {
  QChar Decimal;
  QChar Group;  // none (null) when no thousands separator is taken
  bool BlankGroups = false;

  // A null Group accepts no separator at all; with BlankGroups, any whitespace counts as the group
  // separator.
  bool IsGroup(QChar c) const { return !Group.isNull() && (c == Group || (BlankGroups && c.isSpace())); }
};

bool IsDigit(QChar c) {
  return c >= u'0' && c <= u'9';
}

QString Quote(QStringView Text) {
  return u'"' + Text.toString() + u'"';
}

// The characters from At on that cannot be part of a number, up to the next digit or blank.
QString StrayText(QStringView Text, qsizetype At) {
  // The character at At is always included, so the quoted text is never empty: in "12x5" from
  // index 2 it is "x".
  qsizetype end = At + 1;
  while (end < Text.size() && !IsDigit(Text[end]) && !Text[end].isSpace())
    ++end;
  return Quote(Text.mid(At, end - At));
}

// Text without a sign ("-" or "+", kept in Negative) at its start.
QStringView TakeSign(QStringView Text, bool& Signed, bool& Negative) {
  // Only one sign is taken in the whole number: once Signed is set, the text comes back unchanged,
  // so the second "-" of "--5" later shows up as stray text.
  if (Signed || Text.isEmpty() || (Text.front() != u'-' && Text.front() != u'+'))
    return Text;
  Signed = true;
  Negative = Text.front() == u'-';
  return Text.mid(1).trimmed();
}

// Text without Unit or currency signs before or after it, and without its sign.
QStringView NumberBody(QStringView Text, QStringView Unit, bool& Negative) {
  bool sign = false;
  QStringView s = TakeSign(Text.trimmed(), sign, Negative);
  // Each pass strips one unit or currency sign and then a sign, until a pass takes nothing, so "-€
  // 12", "EUR -12" and "12 %" all leave "12".
  for (bool taken = true; taken && !s.isEmpty();) {
    taken = true;
    if (!Unit.isEmpty() && s.startsWith(Unit, Qt::CaseInsensitive))
      s = s.mid(Unit.size());
    else if (!Unit.isEmpty() && s.endsWith(Unit, Qt::CaseInsensitive))
      s.chop(Unit.size());
    else if (s.front().category() == QChar::Symbol_Currency)
      s = s.mid(1);
    else if (s.back().category() == QChar::Symbol_Currency)
      s.chop(1);
    else
      taken = false;
    s = TakeSign(s.trimmed(), sign, Negative);
  }
  return s;
}

// The digits of the whole part (thousands separators in their places taken out).
bool WholeDigits(QStringView Whole, const TNumberShape& Shape, QString& Digits, QString& Reason) {
  qsizetype run = 0;
  bool grouped = false;
  const QString badGroup =
      QStringLiteral("a thousands separator %1 must be followed by three digits").arg(Quote(QString(Shape.Group)));
  for (qsizetype i = 0; i < Whole.size(); ++i) {
    const QChar c = Whole[i];
    if (IsDigit(c)) {
      Digits += c;
      ++run;
    } else if (Shape.IsGroup(c)) {
      // The first group may hold one to three digits and every later group exactly three:
      // "1.234.567" passes, "1234.567" fails at the separator, and "12.34" fails in the check
      // after the loop.
      if (run == 0 || run > 3 || (grouped && run != 3)) {
        Reason = badGroup;
        return false;
      }
      grouped = true;
      run = 0;
    } else {
      Reason = QStringLiteral("it holds %1").arg(StrayText(Whole, i));
      return false;
    }
  }
  if (grouped && run != 3) {
    Reason = badGroup;
    return false;
  }
  return true;
}

// Body read with the separators of Shape.
bool ReadShape(QStringView Body, const TNumberShape& Shape, double& Value, QString& Reason) {
  QStringView mantissa = Body;
  QString exponent;
  // The first "e" or "E" starts the exponent. Its digits, after an optional sign, must number one
  // to four; otherwise the reason names the text from the "E", so "1E12345" is reported as holding
  // "E".
  const qsizetype e = Body.indexOf(u'e', 0, Qt::CaseInsensitive);
  if (e >= 0) {
    // An exponent: a sign and digits after the "E" ("1,5E-3"), nothing else.
    const QStringView power = Body.mid(e + 1);
    const QStringView powerDigits = power.startsWith(u'-') || power.startsWith(u'+') ? power.mid(1) : power;
    if (powerDigits.isEmpty() || powerDigits.size() > 4 ||
        !std::all_of(powerDigits.begin(), powerDigits.end(), IsDigit)) {
      Reason = QStringLiteral("it holds %1").arg(StrayText(Body, e));
      return false;
    }
    mantissa = Body.left(e);
    exponent = u'E' + power.toString();
  }
  const qsizetype point = mantissa.indexOf(Shape.Decimal);
  const QString decimal = Quote(QString(Shape.Decimal));
  if (point >= 0 && mantissa.indexOf(Shape.Decimal, point + 1) >= 0) {
    Reason = QStringLiteral("the decimal separator %1 stands in it more than once").arg(decimal);
    return false;
  }
  const QStringView fraction = point < 0 ? QStringView() : mantissa.mid(point + 1);
  for (const QChar c : fraction)
    if (!IsDigit(c)) {
      Reason = QStringLiteral("only digits may follow the decimal separator %1").arg(decimal);
      return false;
    }
  QString digits;
  if (!WholeDigits(point < 0 ? mantissa : mantissa.left(point), Shape, digits, Reason))
    return false;
  // A lone separator such as "," has neither whole nor fractional digits.
  if (digits.isEmpty() && fraction.isEmpty()) {
    Reason = QStringLiteral("it holds no digits");
    return false;
  }
  // Worked example with "," as decimal and "." as group: "1.234,5E3" becomes "1234.5E3", which is
  // 1234500. An empty whole part becomes "0", so ",5" is read as "0.5". Any refusal from
  // TryStrToFloat is reported as too large.
  const QString text = (digits.isEmpty() ? QStringLiteral("0") : digits) + u'.' + fraction.toString() + exponent;
  if (!TryStrToFloat(text, Value, u'.')) {
    Reason = QStringLiteral("it is too large");
    return false;
  }
  return true;
}

}  // namespace

bool ReadTypedNumber(QStringView Text, const TFormatSettings& Settings, QStringView Unit, double& Value,
                     QString& Reason) {
  Reason.clear();
  bool negative = false;
  const QStringView body = NumberBody(Text, Unit, negative);
  if (body.isEmpty()) {
    Reason = QStringLiteral("it holds no digits");
    return false;
  }
  const QChar decimal = Settings.DecimalSeparator;
  const QChar group = Settings.ThousandSeparator;
  // A group separator equal to the decimal separator is ignored, and a locale that groups by a
  // blank accepts any blank.
  bool read = ReadShape(body, {decimal, group == decimal ? QChar() : group, group.isSpace()}, Value, Reason);
  // The point where it cannot separate thousands, and never beside the locale's decimal separator.
  if (!read && decimal != u'.' && body.contains(u'.')) {
    if (body.contains(decimal)) {
      if (group != u'.')
        Reason = QStringLiteral("a \".\" cannot stand beside the decimal separator %1").arg(Quote(QString(decimal)));
    } else {
      QString pointReason;
      read = ReadShape(body, {u'.', group == u'.' ? QChar() : group, group.isSpace()}, Value, pointReason);
    }
  }
  // The sign is applied only after parsing, because NumberBody has already removed it from the
  // body.
  if (read && negative)
    Value = -Value;
  // A successful retry would otherwise leave the first read's failure reason in Reason.
  if (read)
    Reason.clear();
  return read;
}

void TakeLocaleNumbers(TFormatSettings& Settings, const QLocale& Locale) {
  const QString decimal = Locale.decimalPoint();
  const QString group = Locale.groupSeparator();
  // A separator longer than one character falls back to "." for the decimal and to a blank for the
  // group. A group separator equal to the decimal one also falls back to a blank.
  Settings.DecimalSeparator = decimal.size() == 1 ? decimal.at(0) : QChar(u'.');
  Settings.ThousandSeparator = group.size() == 1 && group.at(0) != Settings.DecimalSeparator ? group.at(0)
                                                                                            : QChar(u' ');
  Settings.UpdateListSeparator();
}
