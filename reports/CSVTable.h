#pragma once

// A reader of delimited text tables: the lines of a file or a list of texts, the field delimiter found by
// itself, the column names from the first line, and a cursor over the data lines with fields by column name.

#include "base/StringList.h"

#include <QChar>
#include <QString>
#include <QStringList>
#include <cstdint>

// The fields of one line: a field that begins with a double quote runs to the first delimiter outside quotes
// and loses its opening quote, a closing quote at its end and the doubling of quotes inside; any other field runs
// to the next delimiter as it stands. An empty line is one empty field; a line ending in a delimiter ends in an
// empty field.
QStringList SplitCSVLine(const QString& Line, QChar Delimiter);

// The text of a file's bytes: a byte-order mark selects UTF-8 or UTF-16 (either order); without one the bytes are
// read as UTF-8 when they are valid UTF-8, else as Windows-1252.
QString DecodeCSVText(const QByteArray& Bytes);

class TCSVTable {
public:
  TCSVTable() = default;
  TCSVTable(const TCSVTable&) = delete;
  TCSVTable& operator=(const TCSVTable&) = delete;

  // Reads the lines (a file that cannot be read raises EInOutError naming it), drops every line that is empty or
  // holds only characters up to U+0020, then Update.
  void LoadFromFile(const QString& FileName, bool HasHeader);
  void LoadFromStrings(const QStringList& Items, bool HasHeader);
  // Rebuilds delimiter, columns and cursor from the lines; with no lines the table only becomes not valid.
  void Update(bool HasHeader);

  const QStringList& Lines() const { return fLines; }
  // Copies the lines and runs Update with a header.
  void SetLines(const QStringList& Value);
  QChar Delimiter() const { return fDelimiter; }
  void SetDelimiter(QChar Value) { fDelimiter = Value; }
  bool AutoDetectDelimiter() const { return fAutoDetectDelimiter; }
  void SetAutoDetectDelimiter(bool Value) { fAutoDetectDelimiter = Value; }
  const QStringList& Columns() const { return fColumns; }
  // EOF and BOF (named so because <cstdio> defines EOF as a macro).
  bool Eof() const { return fEOF; }
  bool Bof() const { return fBOF; }
  bool IsValid() const { return fIsValid; }
  int32_t CurrentLine() const { return fCurrentLine; }
  void SetCurrentLine(int32_t Value);
  // The number of lines, less one when the first is a header.
  int32_t TotalLines() const;

  // Cursor.
  void Top();
  void Next() { SetCurrentLine(fCurrentLine + 1); }
  void Prev() { SetCurrentLine(fCurrentLine - 1); }
  void Bottom() { SetCurrentLine(static_cast<int32_t>(fLines.size()) - 1); }

  // The field of the current line in a column (empty beyond the line's end); a name that is no column raises
  // Exception "Field not found: " + the name. The conversions give 0, 0.0 or False for a text that does not
  // convert: integers are 32-bit decimal, doubles use the locale's decimal separator, Booleans accept "True",
  // "False" (any case) and numbers (not 0 is True).
  QString GetFieldAsString(const QString& FieldName) const;
  int32_t GetFieldAsInteger(const QString& FieldName) const;
  double GetFieldAsDouble(const QString& FieldName) const;
  bool GetFieldAsBool(const QString& FieldName) const;
  bool GetFieldAsExists(const QString& FieldName) const;
  // The same, with Default for a column that does not exist.
  QString ReadString(const QString& FieldName, const QString& Default) const;
  int32_t ReadInteger(const QString& FieldName, int32_t Default) const;
  double ReadDouble(const QString& FieldName, double Default) const;
  bool ReadBool(const QString& FieldName, bool Default) const;
  // The field of the current line at a position, empty outside the line's fields.
  QString GetItem(int32_t ColumnIndex) const;

private:
  void DetectDelimiter();
  int32_t FirstDataLine() const { return fHasHeader ? 1 : 0; }
  // The column number of a name, -1 when none.
  int32_t ColumnOf(const QString& FieldName) const;

  QStringList fLines;
  QStringList fColumns;
  QStringList fCurrentValues;
  TStringList fColumnsIndex;
  int32_t fCurrentLine = 0;
  bool fEOF = false;
  bool fBOF = false;
  QChar fDelimiter;
  bool fAutoDetectDelimiter = true;
  bool fHasHeader = false;
  bool fIsValid = false;
};
