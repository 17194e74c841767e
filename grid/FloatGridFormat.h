#pragma once

// The routines of the typed-cell grid's module that need no grid: the classifiers of the cell format language and
// the record a format text reads into, the integer reading of cell texts, the grid's date, time and duration texts
// with their format records, the table of named value units, and the process-wide drawing settings.

#include "GridTypes.h"
#include "base/DateTime.h"
#include "base/FormatSettings.h"

#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <optional>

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
// not reach keep 1899-12-30 00:00. False (and Value 0) on a mismatch, where a field has more digits than it takes,
// or where the text reached a date field and the date is impossible, or a time field and the time is.
bool StrToDateTimeFmt(const QString& Format, const QString& Text, TDateTime& Value);
// The message that refuses Text, no date (or time, ...: Kind) for Reason: "29-02-2027 is no date: February 2027 has
// the days 1 to 28."
QString DateTextRefusal(const QString& Text, const QString& Kind, const QString& Reason);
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
// A flag prefix that most operations remove: "r" or "d" in either case, or "#", before at least one more
// character.
bool HasFlagPrefix(const QString& Format);

// The kind of a cell format: what a cell's text holds and how it is shown (unit and flag prefixes removed).
enum class TCellKind : uint8_t {
  Number,        // a number mask: "0.00", "€ 0.00", ".€ 0.00", "$p0.00", "0.0%", the empty mask, any other text
  General,       // "g": the general number form
  Integer,       // "i"
  DateWord,      // "&" + a word with "date", "time" or "duration": a date value shown by the word
  DatePattern,   // "&" + another pattern: a date value shown by the pattern
  TextDate,      // "t" + pattern: a date kept as the text typed
  Text,          // "$"
  Path,          // "$\"
  TextButton,    // "$p": a text with a "..." button
  TextChoice,    // "$[" items "]": the chosen item's text
  IndexChoice,   // "[" items "]": the index of the chosen item
  LookupString,  // "lookuplist string"
  LookupObject,  // "lookuplist object"
  LookupIndex,   // "lookuplist index"
  LookupEdit,    // "lookupedit"
  ListCheckBox,  // "listcheckbox": a bit mask of checked items
  CheckBox,      // "b"
  BoolWord,      // "b" + more letters: "True" or "False"
  Password,      // "*"
  PushButton,    // "p" + caption
  Colour,        // "c": a colour number with a caption
  Quoted,        // a text in double quotes
  Label,         // "_" + text
  Blank,         // "x"
  Spacer,        // "s" + pixels
  GroupHeader,   // "h"
  HeaderCopy,    // "f": shows the header of its row or column
  Stored,        // a lone "r": the text as stored
};

// The words of the date kinds ("&Date", ...), compared without regard to case.
enum class TDateWord : uint8_t {
  None,           // not one of the words below
  Date,           // "&date"
  Time,           // "&time"
  DateTime,       // "&datetime"
  Duration,       // "&duration"
  DurationLong,   // "&durationlong"
  DurationHours,  // "&durationhours"
  DurationOther,  // another word beginning with "&duration"
};

// A cell format text read once: its parts and the answers that painting, keys, values, editors and persistence
// ask of it. The text stays what is stored, compared and shown; the record is what the grid switches on.
struct TCellFormat {
  QString Source;      // the whole text read
  QString Format;      // the text before the first ";"
  QString SecondPart;  // the text after it; "-" shows a zero as "-"
  QString Body;        // Format without its unit prefix and one flag prefix: the kind with its mask or pattern
  TCellKind Kind = TCellKind::Number;
  TDateWord Word = TDateWord::None;  // of a date kind written as Body

  // "&h:", "&m:", "&s:": a duration in days shown in hours, minutes or seconds (another letter: factor 1).
  bool HasUnit = false;
  double UnitFactor = 1;
  QChar Flag;           // the flag prefix that Body lost ("r", "R", "d", "D" or "#"), or none
  bool Bare = false;    // no unit and no flag prefix: Body is Format
  bool ReadOnly = false;  // begins with a lower-case "r": not editable
  bool Locked = false;      // begins with "r" or "d" in either case: opens no editor
  bool KeysLocked = false;  // the same after a leading "#": takes no typed keys and no steps
  bool TypedAsText = false; // in lower case and after a leading "#" a string format: any character opens its editor
  bool Disabled = false;  // a "d" flag: painted with the read-only colours
  bool Button = false;    // a "#" flag: a "..." button square at the right end
  bool EllipsisButton = false;  // begins with "$p": the button square has the caption "..."
  bool HoverButton = false;     // begins with "$p" or "#": the pointer over its right end shows the cell button
  bool EndsWithHash = false;    // not stepped by keypad minus; a list opens no editor on typed digits
  // A list cell: "[" and "$[" items and the lookup kinds; it has a drop-down square, opens the list popup and,
  // but for "$[", steps through its items.
  bool List = false;
  bool Lookup = false;    // Body contains "lookup" in any case
  bool FixedLook = false; // painted like a fixed cell: quoted texts, "f", spacers, group headers
  bool LeftAligned = false;
  bool PercentBar = false;  // a "%" mask without double quotes: painted as a bar
  QString BarMask;          // the percentage bar's mask
  QString Mask;             // the number mask of the number kinds
  QString Pattern;          // "t" and "&" kinds: the date pattern (empty: the grid's default)
  QString Caption;          // "p": the button caption (empty: the cell text)
  QStringList Items;        // the items of "[" and "$[" kinds
  std::optional<int32_t> Size;  // "s" + N: the pixels, when a whole number follows

  // The classifiers' answers for Format.
  bool Numeric = false;
  bool Text = false;
  bool DateTime = false;
  bool String = false;

  // Values: units convert it (a number kind that is no date, or one with a unit); the user may write it;
  // a text that is no number is cleared; Get and SetCellDateTime read it as a number ("&") or a text ("t").
  bool ConvertedNumber = false;
  bool Writable = true;
  bool ClearsInvalid = false;
  enum class TSetCell : uint8_t { Number, Integer, Refused } SetCellAs = TSetCell::Number;
  enum class TDateValue : uint8_t { None, Number, Text } DateValue = TDateValue::None;
  QString DateValuePattern;  // of a "t" date value: its pattern (empty: the grid's default)

  bool IsStringKind() const {
    return Kind == TCellKind::Text || Kind == TCellKind::Path || Kind == TCellKind::TextButton ||
           Kind == TCellKind::TextChoice;
  }
};

// Reads a format text ("&h:r0.0;-"): the text before the first ";" is the format, the rest its second part.
TCellFormat ParseCellFormat(const QString& Text);

// A number mask (its first section) in two: the digits, decimal point and exponent it writes, without thousands
// separators ("0.00" of "\u20ac #,##0.00"), and the unit it shows beside them, its literal text, quoted or not,
// trimmed ("\u20ac" of "\u20ac 0.00", "%" of "0.0%", "EUR" of "\"EUR\" #,##0"; empty when it shows none).
struct TNumberMaskParts {
  QString Digits;
  QString Unit;
};
TNumberMaskParts SplitNumberMask(const QString& Mask);
inline QString NumberMaskUnit(const QString& Mask) {
  return SplitNumberMask(Mask).Unit;
}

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
