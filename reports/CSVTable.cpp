/*
 * Turns delimited text into a table read line by line. SplitCSVLine cuts one line into fields.
 * TCSVTable keeps the lines that are not blank, and Update picks the delimiter, takes the column
 * names from the first line, builds a sorted name index and puts the cursor on the first data
 * line. Moving the cursor splits that line into fCurrentValues, which the field getters read by
 * column name through ColumnOf.
 */
#include "CSVTable.h"

#include "base/Exception.h"
#include "base/SysUtils.h"
#include "base/Windows1252.h"

#include <QFile>
#include <QStringDecoder>
#include <algorithm>
#include <array>

QStringList SplitCSVLine(const QString& Line, QChar Delimiter) {
  QStringList fields;
  const qsizetype n = Line.size();
  qsizetype pos = 0;
  for (;;) {
    qsizetype end = n;
    QString field;
    if (pos < n && Line[pos] == u'"') {
      bool inQuotes = true;
      // E.g. with ',' the line "a,""b""",c: quotes toggle inQuotes, so only the comma after the
      // last quote ends the field. mid, chop and replace then turn "a,""b""" into a,"b", and the
      // next field is c.
      for (qsizetype i = pos + 1; i < n; ++i) {
        if (Line[i] == u'"')
          inQuotes = !inQuotes;
        else if (Line[i] == Delimiter && !inQuotes) {
          end = i;
          break;
        }
      }
      field = Line.mid(pos + 1, end - pos - 1);
      if (field.endsWith(u'"'))
        field.chop(1);
      field.replace(QStringLiteral("\"\""), QStringLiteral("\""));
    } else {
      const qsizetype found = Delimiter.isNull() ? -1 : Line.indexOf(Delimiter, pos);
      end = found < 0 ? n : found;
      field = Line.mid(pos, end - pos);
    }
    fields << field;
    // A delimiter as the last character leaves pos equal to n on the next turn, which gives the
    // final empty field.
    if (end >= n)
      return fields;
    pos = end + 1;
  }
}

QString DecodeCSVText(const QByteArray& Bytes) {
  QString marked;
  if (DecodeByteOrderMark(Bytes, marked))
    return marked;
  QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
  const QString text = utf8(Bytes);
  // An invalid UTF-8 sequence anywhere sends the whole text to Windows-1252, never a mix of both.
  return utf8.hasError() ? DecodeWindows1252(Bytes) : text;
}

void TCSVTable::LoadFromFile(const QString& FileName, bool HasHeader) {
  QFile file(FileName);
  if (!file.open(QIODevice::ReadOnly))
    throw EInOutError(QStringLiteral("Cannot open file \"%1\". %2").arg(FileName, file.errorString()));
  TStringList lines;
  lines.SetText(DecodeCSVText(file.readAll()));
  LoadFromStrings(lines.ToStringList(), HasHeader);
}

void TCSVTable::LoadFromStrings(const QStringList& Items, bool HasHeader) {
  fLines.clear();
  for (const QString& line : Items)
    if (!Trim(line).isEmpty())
      fLines << line;
  Update(HasHeader);
}

void TCSVTable::SetLines(const QStringList& Value) {
  fLines = Value;
  Update(true);
}

void TCSVTable::Update(bool HasHeader) {
  fIsValid = false;
  // With no lines, only fIsValid changes: the columns, index, header flag and cursor keep their
  // earlier values.
  if (fLines.isEmpty())
    return;
  fHasHeader = HasHeader;
  fIsValid = true;
  if (fAutoDetectDelimiter)
    DetectDelimiter();
  fColumns = SplitCSVLine(fLines[0], fDelimiter);
  if (!fHasHeader)
    for (qsizetype i = 0; i < fColumns.size(); ++i)
      fColumns[i] = QStringLiteral("Column %1").arg(i + 1);
  Top();
  fColumnsIndex.Clear();
  fColumnsIndex.SetSorted(false);
  // Each name carries its column number as its object, so ColumnOf still finds it after sorting
  // reorders the entries; duplicate names are kept.
  for (qsizetype i = 0; i < fColumns.size(); ++i)
    fColumnsIndex.AddObject(fColumns[i], reinterpret_cast<void*>(i));
  fColumnsIndex.SetDuplicates(TDuplicates::dupAccept);
  fColumnsIndex.SetSorted(true);
}

void TCSVTable::DetectDelimiter() {
  static const std::array<QChar, 6> candidates = {u'\t', u';', u',', u'|', u'/', u'\\'};
  // A candidate qualifies when each of the first ten lines or fewer splits into as many fields as
  // the first. The largest count wins, and a tie keeps the earlier candidate. For "a;b;c" over
  // "1;2;3", tab gives 1 and semicolon 3, so semicolon wins.
  const qsizetype examined = std::min<qsizetype>(fLines.size(), 10);
  QChar winner;
  qsizetype best = -1;
  for (QChar candidate : candidates) {
    const qsizetype count = SplitCSVLine(fLines[0], candidate).size();
    bool qualifies = true;
    for (qsizetype i = 1; i < examined && qualifies; ++i)
      qualifies = SplitCSVLine(fLines[i], candidate).size() == count;
    if (qualifies && count > best) {
      best = count;
      winner = candidate;
    }
  }
  if (best < 0) {
    fIsValid = false;
    return;
  }
  fDelimiter = winner;
  // A winner of one field per line, as in a single-column file, stays the delimiter but leaves the
  // table not valid.
  if (best < 2)
    fIsValid = false;
}

void TCSVTable::SetCurrentLine(int32_t Value) {
  fEOF = false;
  if (Value >= fLines.size()) {
    fEOF = true;
    return;
  }
  fBOF = false;
  if (Value >= FirstDataLine()) {
    fCurrentLine = Value;
    fCurrentValues = SplitCSVLine(fLines[Value], fDelimiter);
  } else {
    fBOF = true;
  }
}

int32_t TCSVTable::TotalLines() const {
  return std::max<int32_t>(0, static_cast<int32_t>(fLines.size()) - (fHasHeader ? 1 : 0));
}

void TCSVTable::Top() {
  SetCurrentLine(FirstDataLine());
}

int32_t TCSVTable::ColumnOf(const QString& FieldName) const {
  qsizetype index = 0;
  if (!fColumnsIndex.Find(FieldName, index))
    return -1;
  return static_cast<int32_t>(reinterpret_cast<qsizetype>(fColumnsIndex.Objects(index)));
}

QString TCSVTable::GetItem(int32_t ColumnIndex) const {
  return ColumnIndex >= 0 && ColumnIndex < fCurrentValues.size() ? fCurrentValues[ColumnIndex] : QString();
}

QString TCSVTable::GetFieldAsString(const QString& FieldName) const {
  const int32_t column = ColumnOf(FieldName);
  if (column < 0)
    throw Exception(QStringLiteral("Field not found: ") + FieldName);
  return GetItem(column);
}

int32_t TCSVTable::GetFieldAsInteger(const QString& FieldName) const {
  return StrToIntDef(GetFieldAsString(FieldName), 0);
}

double TCSVTable::GetFieldAsDouble(const QString& FieldName) const {
  double value = 0;
  return TryStrToFloat(GetFieldAsString(FieldName), value) ? value : 0.0;
}

bool TCSVTable::GetFieldAsBool(const QString& FieldName) const {
  const QString text = Trim(GetFieldAsString(FieldName));
  // E.g. "TRUE" gives true, "2.5" true, and "0", "no" or an empty field false.
  if (SameText(text, u"True"))
    return true;
  if (SameText(text, u"False"))
    return false;
  double value = 0;
  return TryStrToFloat(text, value) && value != 0;
}

bool TCSVTable::GetFieldAsExists(const QString& FieldName) const {
  return ColumnOf(FieldName) >= 0;
}

// Checking first gives Default for a missing column instead of the exception that GetFieldAsString
// raises.
QString TCSVTable::ReadString(const QString& FieldName, const QString& Default) const {
  return GetFieldAsExists(FieldName) ? GetFieldAsString(FieldName) : Default;
}

int32_t TCSVTable::ReadInteger(const QString& FieldName, int32_t Default) const {
  return GetFieldAsExists(FieldName) ? GetFieldAsInteger(FieldName) : Default;
}

double TCSVTable::ReadDouble(const QString& FieldName, double Default) const {
  return GetFieldAsExists(FieldName) ? GetFieldAsDouble(FieldName) : Default;
}

bool TCSVTable::ReadBool(const QString& FieldName, bool Default) const {
  return GetFieldAsExists(FieldName) ? GetFieldAsBool(FieldName) : Default;
}
