#pragma once

// Numbers as people type them, in the separators of their locale.

#include "FormatSettings.h"

#include <QLocale>
#include <QString>
#include <QStringView>

// Reads Text as a number written the locale's way: an optional sign, digits with the decimal separator and the
// thousands separators in their places (groups of three; where the locale separates thousands by a blank, any blank
// does), an optional exponent ("1,5E3"), with a currency sign or Unit (a unit the cell shows, such as "EUR" or "%")
// before or after it. A "." is taken as the decimal point as well where it cannot be a thousands separator: with
// "," as decimal separator "12.5" is 12.5, while "1.234" is 1234 where "." separates thousands and 1.234 where it
// does not. A text that is no number gives false and, in Reason, why (for instance: it holds "x").
bool ReadTypedNumber(QStringView Text, const TFormatSettings& Settings, QStringView Unit, double& Value,
                     QString& Reason);

// The locale's number separators (decimal, thousands, and with them the list separator) taken into Settings; its
// date and time formats are left as they are.
void TakeLocaleNumbers(TFormatSettings& Settings, const QLocale& Locale = QLocale());
