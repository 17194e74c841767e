#pragma once

#include <QChar>
#include <QString>
#include <array>

// The one record of number and date formats: texts shown to the user are formatted through it; texts in files
// never are (they always use "." and fixed patterns).
struct TFormatSettings {
  QChar DecimalSeparator = u'.';
  QChar ThousandSeparator = u',';
  QChar DateSeparator = u'-';
  QChar TimeSeparator = u':';
  // Linux has no list separator of its own: ";" where the decimal separator is ",", else ",".
  QChar ListSeparator = u',';
  QString ShortDateFormat = QStringLiteral("dd-mm-yyyy");
  QString LongDateFormat = QStringLiteral("dddd d mmmm yyyy");
  QString ShortTimeFormat = QStringLiteral("hh:nn");
  QString LongTimeFormat = QStringLiteral("hh:nn:ss");
  QString TimeAMString = QStringLiteral("AM");
  QString TimePMString = QStringLiteral("PM");
  std::array<QString, 12> ShortMonthNames{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::array<QString, 12> LongMonthNames{"January", "February", "March",     "April",   "May",      "June",
                                         "July",    "August",   "September", "October", "November", "December"};
  std::array<QString, 7> ShortDayNames{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};  // Sunday first
  std::array<QString, 7> LongDayNames{"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

  // Fixed English values with "." (the state at start, and what tests rely on).
  static TFormatSettings Invariant();
  // The user's locale (separators, date and time patterns in this program's pattern language, names).
  static TFormatSettings FromLocale();
  // Sets ListSeparator from DecimalSeparator by the rule above.
  void UpdateListSeparator();
};

// The process-wide record; the program fills it from the locale at start-up.
TFormatSettings& FormatSettings();
