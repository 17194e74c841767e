#pragma once

// The routines of the typed-cell grid's module that need no grid: the classifiers of the cell format language,
// the integer reading of cell texts, the grid's date, time and duration texts with their format records, the
// table of named value units, and the process-wide drawing settings.

#include "GridTypes.h"
#include "base/DateTime.h"
#include "base/FormatSettings.h"

#include <QString>
#include <array>
#include <cstdint>

// The grid's date records, built from the program's number and date record (FormatSettings()) by
// InitGridFormatSettings: both have the normalised short date pattern ("dd", "MM", "yyyy" with the grid's date
// separator) as their date patterns; GridFormatSettings has the time patterns "hh:mm", GridFormatSettingsSeconds
// "hh:mm:ss".
extern TFormatSettings GridFormatSettings;
extern TFormatSettings GridFormatSettingsSeconds;
// Whether date, time and duration cells show seconds; the main window keeps it with the data file.
extern bool GridIncludeSeconds;
// "." as the decimal separator whatever the locale: limits and default values of grids are written this way.
extern const TFormatSettings PointFormatSettings;

// 0: every grid uses its own DrawingStyle; 1: themed; 2: classic; 3: themed; 4: gradient.
extern uint8_t GridDrawingStyleMode;
// The scale every grid paints its cell content with on the screen (0 until the main window sets it).
extern double GridScale;

// English and Dutch month abbreviations in lower case; entry k (0-based) stands for month k % 12 + 1.
extern const std::array<const char*, 24> GridMonthAbbreviations;

void InitGridFormatSettings();

// Reads Text by a pattern of the token language of the grid (see the source for the tokens); fields the text does
// not reach keep 1899-12-30 00:00. False (and Value 0) on a mismatch or when neither the date nor the time read is
// valid.
bool StrToDateTimeFmt(const QString& Format, const QString& Text, TDateTime& Value);
// Month abbreviations become month numbers, a leading "(N)" adds N days, then StrToDateTimeFmt and, when that
// fails, the date-time reader of FormatSettings().
bool TryStrToGridDate(const QString& Format, const QString& Text, TDateTime& Value);
// Hours and minutes as typed: "90m", "2h", "1.5" (1 h 5 min), "1:30", "1:30:15", or a number of hours.
bool TryStrToDuration(const QString& Text, TDateTime& Value);
// "hh:mm" or "hh:mm:ss" of a duration; the hours may pass 24, the rest is cut, not rounded.
QString DurationToTimeStr(TDateTime Value, bool IncludeSeconds);
// A value below 1000 as the time part of Format (from its first "h"), with "(days) " in front from one day on;
// a larger value as a date by the whole Format. Raises EConvertError "Invalid date" for a value outside the years
// 1 to 9999.
QString DurationToDisplayStr(const QString& Format, TDateTime Value);
// The text of a date kind's word ("Date", "Time", "DateTime", "Duration", ...), with or without seconds.
QString GridDateTimeToStr(const QString& Format, TDateTime Value, bool IncludeSeconds);

bool IsNumericFormat(const QString& Format);
bool IsTextFormat(const QString& Format);
bool IsDateTimeFormat(const QString& Format);
bool IsStringFormat(const QString& Format);

// The integer reading of a cell text: blanks, a sign, decimal digits or hexadecimal after "$", "x", "X" or "0x",
// up to the first other character; a text read to its end gives the signed value, one that stops early the
// digits read without the sign.
int32_t CellTextToInt(const QString& Text);

// A unit between stored and shown values: shown = stored x Multiplier + Offset.
struct TUnitConversion {
  QString Name;
  double Multiplier = 1;
  double Offset = 0;
};
extern const std::array<TUnitConversion, 17> UnitConversions;
// The conversion of a unit text ("*F", "/F", "+N", "-N" or a name of UnitConversions, numbers in the program's
// locale); false, with 1 and 0, for an unknown name and for a factor of 0 (no unit can divide by zero).
bool FindUnitConversion(const QString& Unit, double& Multiplier, double& Offset);

TGridRect MakeGridRect(int32_t Left, int32_t Top, int32_t Right, int32_t Bottom);
// 1-based position of the first (last) character that is not an ASCII letter, a digit or "."; 0 when none.
int32_t FirstNonWordChar(const QString& S);
int32_t LastNonWordChar(const QString& S);
