#pragma once

#include "FormatSettings.h"

#include <QString>
#include <cstdint>

class QIODevice;

// Integer texts: optional blanks, a sign, decimal digits or hexadecimal after "$", "0x" or "x". Decimal texts
// must fit the type; hexadecimal texts may use the full unsigned range and wrap ("$FFFFFFFF" is -1).
bool TryStrToInt(QStringView text, int32_t& value);
bool TryStrToInt64(QStringView text, int64_t& value);
// Raise EConvertError "'%s' is not a valid integer value".
int32_t StrToInt(QStringView text);
int64_t StrToInt64(QStringView text);
int32_t StrToIntDef(QStringView text, int32_t def);
int64_t StrToInt64Def(QStringView text, int64_t def);

// Decimal numbers with the given separator, an optional sign, surrounding blanks and an exponent; the whole text
// must be the number. StrToFloat raises EConvertError "'%s' is not a valid floating point value".
bool TryStrToFloat(QStringView text, double& value, QChar decimalSeparator);
bool TryStrToFloat(QStringView text, double& value);  // with FormatSettings().DecimalSeparator
double StrToFloat(QStringView text);
double StrToFloatDef(QStringView text, double def);
// The longest prefix that is a "." number (after leading blanks): "12abc" is 12, "abc" is 0, "1,5" is 1.
double StrToFloatPrefix(QStringView text);

// Trim, TrimLeft and TrimRight remove every character at or below the blank (control characters included).
QString Trim(const QString& s);
QString TrimLeft(const QString& s);
QString TrimRight(const QString& s);

// Case-insensitive comparison of texts (Unicode simple case folding), and ASCII-only case mapping.
bool SameText(QStringView a, QStringView b);
int CompareText(QStringView a, QStringView b);
QString LowerCase(const QString& s);
QString UpperCase(const QString& s);

enum class TReplaceFlag { rfReplaceAll = 1, rfIgnoreCase = 2 };
QString StringReplace(const QString& s, const QString& oldPattern, const QString& newPattern, int flags);

// The text with each line break (CR LF, CR) as LF, as message boxes and labels break lines.
QString LFLineBreaks(QString text);
// The text with each line break (CR LF, CR, LF) as CR LF, the form the data model keeps: a text editor's lines,
// separated by LF, handed to the model; and the form its texts come back in after a save.
QString CRLFLineBreaks(QString text);

// Writes text to standard error, which the session's journal keeps: each of its lines as a line of its own that
// starts "Quillon: ".
void PrintToJournal(const QString& text);

// File names: "/" separates folders; the extension is the part from the last "." of the last name.
QString ExtractFileName(const QString& path);
QString ExtractFilePath(const QString& path);  // with the trailing "/"
QString ExtractFileExt(const QString& path);   // with the ".", empty when none
QString ChangeFileExt(const QString& path, const QString& ext);
QString IncludeTrailingPathDelimiter(const QString& path);
QString ExcludeTrailingPathDelimiter(const QString& path);
// Renames `from` over `to` in one step (`to`, when there, is replaced whole or not at all); false with the
// system's reason in `error`.
bool RenameFileAtomic(const QString& from, const QString& to, QString& error);

// The system's text for an error number (an errno value), as strerror gives it.
QString SystemErrorText(int error);
// Why a write to device failed: the system's reason when the write left one (systemError: errno, cleared before
// the write), else the device's own. Qt's file devices keep no reason for a write the system cut short (a full
// disk), and say "Unknown error".
QString WriteFailure(const QIODevice& device, int systemError);
