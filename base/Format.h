#pragma once

#include "DateTime.h"
#include "FormatSettings.h"

#include <QString>
#include <cstdint>
#include <initializer_list>
#include <variant>

// One argument of Format: an integer (remembering whether it is 64-bit, for "%x" of negative values),
// a floating-point number or a text.
class TFormatArg {
public:
  TFormatArg(int v) : fValue(static_cast<int64_t>(v)) {}
  TFormatArg(unsigned v) : fValue(static_cast<int64_t>(v)), fIs64(false) {}
  TFormatArg(long v) : fValue(static_cast<int64_t>(v)), fIs64(true) {}
  TFormatArg(long long v) : fValue(static_cast<int64_t>(v)), fIs64(true) {}
  TFormatArg(unsigned long v) : fValue(static_cast<int64_t>(v)), fIs64(true) {}
  TFormatArg(unsigned long long v) : fValue(static_cast<int64_t>(v)), fIs64(true) {}
  TFormatArg(double v) : fValue(v) {}
  TFormatArg(const QString& v) : fValue(v) {}
  TFormatArg(const char* v) : fValue(QString::fromUtf8(v)) {}
  TFormatArg(const char16_t* v) : fValue(QString::fromUtf16(v)) {}
  TFormatArg(QChar v) : fValue(QString(v)) {}

  bool IsInteger() const { return std::holds_alternative<int64_t>(fValue); }
  bool IsFloat() const { return std::holds_alternative<double>(fValue); }
  bool IsString() const { return std::holds_alternative<QString>(fValue); }
  bool Is64() const { return fIs64; }
  int64_t Integer() const { return std::get<int64_t>(fValue); }
  double Float() const { return std::get<double>(fValue); }
  const QString& String() const { return std::get<QString>(fValue); }

private:
  std::variant<int64_t, double, QString> fValue;
  bool fIs64 = false;
};

// printf-style formatting with the classic rules:
//   %[index:][-][width][.precision]type, type one of d u x (upper-case hex) f n (thousands) e g s, and "%%";
//   "*" takes width or precision from the arguments; for d, u and x the precision is the minimum digit count.
// Floating-point types use settings.DecimalSeparator. A specifier that does not fit its argument raises
// EConvertError "Format '%s' invalid or incompatible with argument".
QString Format(const QString& format, std::initializer_list<TFormatArg> args);
QString Format(const QString& format, std::initializer_list<TFormatArg> args, const TFormatSettings& settings);

// Fixed-point text of value with Decimals places ("-2.68", "0.13", "1000.00"): the value is read at 15 significant
// digits, then rounded halves away from zero, so 2.675 gives "2.68" and 0.125 "0.13" although their binary values lie
// a little below. Format's "%f"/"%n", FloatToStrF's fixed forms and FormatFloat's masks, and with them every money
// text, round through it. "-" only for a non-zero text.
QString DecimalText(double value, int decimals);

// General float text with 15 significant digits: fixed notation where it fits, else "1.5E-7" / "1E20".
QString FloatToStr(double value);
QString FloatToStr(double value, const TFormatSettings& settings);
QString FloatToStrDot(double value);  // the same with "." whatever the settings (for files)

// ffGeneral: at most Precision significant digits, exponent form ("1.5E-7") when the number has more integer digits
// than Precision or is below 1E-5, the exponent with at least Digits digits; ffExponent: Precision digits in
// "d.dddE+ddd" form with at least Digits exponent digits; ffFixed and ffNumber: Digits decimals, ffNumber with
// thousands separators.
enum class TFloatFormat { ffGeneral, ffExponent, ffFixed, ffNumber };
QString FloatToStrF(double value, TFloatFormat format, int precision, int digits, const TFormatSettings& settings);

// Number masks: "0" a digit always shown, "#" a digit shown when significant, the first "." the decimal separator,
// "," (before the decimal point) thousands separators, "E+" "E-" "e+" "e-" scientific notation with the zeros
// after them as the least exponent digits, "..." and '...' literals, every other character itself. Up to three
// sections separated by ";": positive, negative (shown without a sign), zero. An empty mask gives the general form.
QString FormatFloat(const QString& format, double value);
QString FormatFloat(const QString& format, double value, const TFormatSettings& settings);

// Date and time patterns: d dd ddd dddd ddddd dddddd, m mm mmm mmmm (minutes right after h/hh), yy yyyy,
// h hh (12-hour with am/pm), n nn, s ss, z zzz, t tt, c, am/pm a/p ampm, "/" and ":" as the separators of
// settings, "..." and '...' literals; every other character stands for itself.
QString FormatDateTime(const QString& format, TDateTime value);
QString FormatDateTime(const QString& format, TDateTime value, const TFormatSettings& settings);

// Date texts: two or three numbers separated by settings.DateSeparator, in the order of the short date pattern
// (year first, month first, else day first); two numbers are day and month (or month and day) of the current
// year; a year of one or two digits lies within 50 years of the current one. Time texts: hours, ":" minutes,
// optionally ":" seconds and "." milliseconds, with the time separator of settings, optionally followed or
// preceded by the AM or PM text (or "AM"/"PM"). Date-time texts: a date, optionally followed by blanks and a
// time, or a time alone. Blanks around the text are ignored. A text that does not read leaves value as it was,
// and gives in why (when asked) what is wrong with it, as the rest of a sentence "<text> is no date: ..."
// ("February 2027 has the days 1 to 28", "an hour runs from 0 to 23").
bool TryStrToDate(const QString& text, TDateTime& value, const TFormatSettings& settings, QString* why = nullptr);
bool TryStrToTime(const QString& text, TDateTime& value, const TFormatSettings& settings, QString* why = nullptr);
bool TryStrToDateTime(const QString& text, TDateTime& value, const TFormatSettings& settings,
                      QString* why = nullptr);
