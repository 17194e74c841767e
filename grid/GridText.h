#pragma once

// Delimited text of grid cells: the fields of the clipboard text, of exported files and of string lists. A field
// that holds the delimiter, a tab or a line break, or begins with a double-quote character, is enclosed in double
// quotes with its own double quotes doubled, so that every text reads back as it was written.

#include <QChar>
#include <QList>
#include <QString>
#include <QStringList>
#include <Qt>

class QFontMetrics;
class QWidget;

QString QuoteGridField(const QString& Field, QChar Delimiter);

// Splits Text into records at line breaks (CR LF, LF or CR) and each record into fields at Delimiter (a null
// Delimiter keeps every record one field). A field that begins with a double quote and has its closing quote
// before the next delimiter or line break is read unquoted and may span line breaks; without a closing quote it
// is read as it stands. A final record without line break counts; nothing after the last line break does not.
QList<QStringList> SplitGridText(const QString& Text, QChar Delimiter);

// The delimiter of a text of separated fields: a tab when one stands outside quoted fields, else ListSeparator when
// it does, else none.
QChar GridTextDelimiter(const QString& Text, QChar ListSeparator);

// The text a cell of Width pixels draws on one line: Text elided to the width, measured on no more characters than
// the width can show (a text of millions of characters costs what the cell shows).
QString ElideCellText(const QFontMetrics& Metrics, const QString& Text, Qt::TextElideMode Mode, int Width);

// Text wider than Width pixels on one line, measured on no more characters than the width can show.
bool CellTextWider(const QFontMetrics& Metrics, const QString& Text, int Width);

// The width of Text on one line, measured on no more characters than Widget's screen can show across: what a
// column or a list widened to its texts can show of a text of millions of characters.
int ScreenTextWidth(const QWidget& Widget, const QFontMetrics& Metrics, const QString& Text);
