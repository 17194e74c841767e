// The cell format language over the cell store: format lookup, the shown text of a cell, typed cell access,
// tags, headers and the placeholder row.
#include "FloatGridCells.h"

#include "base/Format.h"
#include "base/MathUtils.h"
#include "base/SysUtils.h"

#include <cmath>
#include <limits>

namespace {

// Number kinds that copy as shown numbers: every numeric kind but the dates; a duration in hours, minutes or
// seconds ("&h:0.0") is such a number.
bool IsConvertedNumberFormat(const QString& Format) {
  if (Format.size() >= 3 && Format[0] == u'&' && Format[2] == u':')
    return true;
  return IsNumericFormat(Format) && !IsDateTimeFormat(Format);
}

bool HasFlagPrefix(const QString& Format) {
  if (Format.size() <= 1)
    return false;
  const QChar c = Format[0].toLower();
  return c == u'r' || c == u'd' || c == u'#';
}

}  // namespace

TFloatGridCells::TFloatGridCells() {
  const TFormatSettings& fs = FormatSettings();
  const QString pattern = fs.ShortDateFormat.toLower();
  const qsizetype m = pattern.indexOf(u'm'), d = pattern.indexOf(u'd');
  const QString layout = m >= 0 && (d < 0 || m < d) ? QStringLiteral("mm%1dd%1yy hh%2nn%2ss")
                                                     : QStringLiteral("dd%1mm%1yy hh%2nn%2ss");
  fDefaultDateTimeFormat = layout.arg(fs.DateSeparator).arg(fs.TimeSeparator);
}

// Counts

int32_t TFloatGridCells::RowCount() const {
  const int32_t base = BaseRowCount();
  const int32_t fixed = FixedRows();
  return base == fixed + 1 && GetRowHeights(fixed) == -1 ? fixed : base;
}

void TFloatGridCells::SetRowCount(int32_t Value) {
  const int32_t old = RowCount();
  const int32_t fixed = FixedRows();
  if (Value < fixed + 1) {
    SetBaseRowCount(fixed + 1);
    SetRowHeights(fixed, -1);
    if (Value != old)
      SizeChanged(ColCount(), old);
    return;
  }
  // Only the placeholder gets its height back (a data row hidden by the user stays hidden), and it comes back as a
  // new row.
  if (old == fixed) {
    SetRowHeights(fixed, DefaultRowHeight());
    if (fClearDataOnSizeChange)
      ResetNewRow(fixed);
  }
  if (RowCount() != Value)
    SetBaseRowCount(Value);
  else if (Value != old)
    SizeChanged(ColCount(), old);
}

void TFloatGridCells::SetFixedRows(int32_t Value) {
  SetBaseFixedRows(Value);
  SetRowCount(RowCount());
}

void TFloatGridCells::SetFixedCols(int32_t Value) {
  SetBaseFixedCols(Value);
  SetColCount(ColCount());
}

// Lists

void TFloatGridCells::SetFormats(const TStringList& Value) {
  FFormats = Value;
  FormatsChanged();
}

void TFloatGridCells::SetFormatType(TFormatType Value) {
  FFormatType = Value;
  FFormatTypeLoaded = true;
  FormatsChanged();
}

void TFloatGridCells::SetLimits(const TStringList& Value) {
  fLimits = Value;
  FormatsChanged();
}

void TFloatGridCells::SetColumnHeaders(const TStringList& Value) {
  FStringCols = Value;
  UpdateHeaders();
}

void TFloatGridCells::SetRowHeaders(const TStringList& Value) {
  FStringRows = Value;
  UpdateHeaders();
}

void TFloatGridCells::SetValueNames(const TStringList& Value) {
  FValueNames = Value;
}

void TFloatGridCells::SetValueHints(const TStringList& Value) {
  FValueHints = Value;
}

void TFloatGridCells::SetDisplayNullAsMinus(bool Value) {
  fDisplayNullAsMinus = Value;
  InvalidateGrid();
}

void TFloatGridCells::SetCellsEnabled(bool Value) {
  fCellsEnabled = Value;
  EditModeChanged();
  InvalidateGrid();
}

void TFloatGridCells::AssignCellModel(const TFloatGridCells& Source) {
  FFormats = Source.FFormats;
  fLimits = Source.fLimits;
  FStringCols = Source.FStringCols;
  FStringRows = Source.FStringRows;
  FValueNames = Source.FValueNames;
  FValueHints = Source.FValueHints;
  FFormatType = Source.FFormatType;
  FFormatTypeLoaded = Source.FFormatTypeLoaded;
  fRowColor = Source.fRowColor;
  fDisplayNullAsMinus = Source.fDisplayNullAsMinus;
  fCellsEnabled = Source.fCellsEnabled;
  fClearDataOnSizeChange = Source.fClearDataOnSizeChange;
  fAutoSizeWidth = Source.fAutoSizeWidth;
  fAutoSizeHeight = Source.fAutoSizeHeight;
  InvalidateGrid();
}

void TFloatGridCells::FormatsChanged() {
  if (!FFormatTypeLoaded)
    return;
  for (qsizetype i = 0; i < FFormats.Count(); ++i) {
    const QString& entry = FFormats[i];
    if (SameText(entry, u"list"))
      FFormats.SetStrings(i, QStringLiteral("lookuplist object"));
    else if (SameText(entry, u"listsimple"))
      FFormats.SetStrings(i, QStringLiteral("lookuplist index"));
    else if (SameText(entry, u"$list"))
      FFormats.SetStrings(i, QStringLiteral("lookupedit"));
  }
  for (qsizetype i = 0; i < FFormats.Count(); ++i) {
    const QString& entry = FFormats[i];
    int32_t size = 0;
    if (SameText(entry, u"h")) {
      size = 15;
    } else if (entry.startsWith(u's', Qt::CaseInsensitive)) {
      if (!TryStrToInt(QStringView(entry).mid(1, 100), size))
        size = 2;
    } else {
      continue;
    }
    const int32_t index = static_cast<int32_t>(i);
    if (FFormatType == TFormatType::ftColumn && index < ColCount())
      SetColWidths(index, size);
    else if (FFormatType == TFormatType::ftRows && index < RowCount())
      SetRowHeights(index, size);
  }
}

// Format lookup

int32_t TFloatGridCells::FormatIndex(int32_t ACol, int32_t ARow) const {
  return FFormatType == TFormatType::ftColumn ? ACol : ARow;
}

void TFloatGridCells::GetFormatParts(int32_t ACol, int32_t ARow, QString& Format, QString& SecondPart) {
  SecondPart.clear();
  if (ACol == 0 && ARow == 0 && FixedRows() >= 1 && fHeaderCollapse) {
    Format = QStringLiteral("h");
    return;
  }
  const int32_t index = FormatIndex(ACol, ARow);
  Format = index >= 0 && index < FFormats.Count() ? FFormats[index] : QStringLiteral("0.00");
  if (OnGetCellFormat) {
    TStringList* strings = nullptr;
    bool enabled = fCellsEnabled;
    OnGetCellFormat(EventSender(), ACol, ARow, Format, strings, enabled);
  }
  const qsizetype semicolon = Format.indexOf(u';');
  if (semicolon >= 0) {
    SecondPart = Format.mid(semicolon + 1);
    Format.truncate(semicolon);
  }
}

QString TFloatGridCells::GetFormat(int32_t ACol, int32_t ARow) {
  QString format, second;
  GetFormatParts(ACol, ARow, format, second);
  return format;
}

bool TFloatGridCells::IsCellEditable(int32_t ACol, int32_t ARow) {
  const int32_t index = FormatIndex(ACol, ARow);
  bool result = GetFormatEnabled(index);
  QString entry = index >= 0 && index < FFormats.Count() ? FFormats[index] : QStringLiteral("0.00");
  if (!fCellsEnabled || entry.startsWith(u'r'))
    result = false;
  if (OnGetCellFormat) {
    TStringList* strings = nullptr;
    OnGetCellFormat(EventSender(), ACol, ARow, entry, strings, result);
  }
  return result;
}

TStringList* TFloatGridCells::GetCellStrings(int32_t ACol, int32_t ARow) {
  const int32_t index = FormatIndex(ACol, ARow);
  TStringList* strings =
      index >= 0 && index < FFormats.Count() ? static_cast<TStringList*>(FFormats.Objects(index)) : nullptr;
  if (OnGetCellFormat) {
    QString format;
    bool enabled = false;
    OnGetCellFormat(EventSender(), ACol, ARow, format, strings, enabled);
  }
  return strings;
}

namespace {

bool ReadLimit(const TStringList& limits, int32_t index, bool upper, double& value) {
  if (index < 0 || index >= limits.Count())
    return false;
  const QString& entry = limits[index];
  const qsizetype comma = entry.indexOf(u',');
  if (comma < 0)
    return false;
  const QString side = upper ? entry.mid(comma + 1) : entry.left(comma);
  if (side.isEmpty() || side.startsWith(u'*'))
    return false;
  return TryStrToFloat(side, value, PointFormatSettings.DecimalSeparator);
}

}  // namespace

bool TFloatGridCells::GetMinLimit(int32_t ACol, int32_t ARow, double& Value) const {
  return ReadLimit(fLimits, FormatIndex(ACol, ARow), false, Value);
}

bool TFloatGridCells::GetMaxLimit(int32_t ACol, int32_t ARow, double& Value) const {
  return ReadLimit(fLimits, FormatIndex(ACol, ARow), true, Value);
}

// Shown text

QString TFloatGridCells::ListDisplayText(int32_t ACol, int32_t ARow, const QString& Format, const QString& Text) {
  const QString lower = Format.toLower();
  if (lower == QLatin1String("listcheckbox")) {
    TStringList* list = GetCellStrings(ACol, ARow);
    if (!list)
      return GetCells(ACol, ARow);
    const uint32_t mask = static_cast<uint32_t>(CellTextToInt(GetCells(ACol, ARow)));
    QStringList checked;
    for (qsizetype i = 0; i < list->Count(); ++i)
      if (i % 32 != 31 && (mask & (1u << (i % 32))) != 0)
        checked << list->Strings(i);
    return checked.join(u',');
  }
  if (lower == QLatin1String("lookupedit"))
    return Text;
  TStringList* list = GetCellStrings(ACol, ARow);
  if (!list)
    return QStringLiteral("(no value)");
  qsizetype index;
  if (lower == QLatin1String("lookuplist object"))
    index = list->IndexOfObject(reinterpret_cast<void*>(static_cast<intptr_t>(CellTextToInt(Text))));
  else if (lower == QLatin1String("lookuplist index"))
    index = CellTextToInt(Text);
  else
    index = list->IndexOf(Text);
  if (index >= 0 && index < list->Count())
    return list->Strings(index);
  const QString stored = GetCells(ACol, ARow);
  if (lower == QLatin1String("lookuplist string") && !stored.isEmpty())
    return u'[' + stored + u']';
  return QStringLiteral("(none)");
}

QString TFloatGridCells::NumberDisplayText(int32_t ACol, int32_t ARow, const QString& Format,
                                           const QString& SecondPart, const QString& Text, bool Converted) {
  double value = 0;
  if (!Text.isEmpty() && !TryStrToFloat(Text, value))
    return Text;
  if (Converted)
    value = ConvertCellValue(ACol, ARow, value, false);
  if (Format.startsWith(u'&')) {
    if (Text.isEmpty())
      return QString();
    const QString word = Format.mid(1);
    if (word.contains(QLatin1String("date"), Qt::CaseInsensitive) ||
        word.contains(QLatin1String("time"), Qt::CaseInsensitive) ||
        word.contains(QLatin1String("duration"), Qt::CaseInsensitive))
      return DateTimeToStr(word, value, GridIncludeSeconds);
    try {
      return DurationToDisplayStr(word.isEmpty() ? fDefaultDateTimeFormat : word, value);
    } catch (const EConvertError&) {
      return QStringLiteral("Invalid");
    }
  }
  if (value == 0 && (fDisplayNullAsMinus || SecondPart == QLatin1String("-")))
    return QStringLiteral("-");
  const TFormatSettings& fs = FormatSettings();
  if (Format.startsWith(u'g', Qt::CaseInsensitive)) {
    if (std::fabs(Frac(value)) > 1e-20)
      return FloatToStrF(value, TFloatFormat::ffGeneral, 7, 0, fs);
    return FormatFloat(QStringLiteral("0.0"), value, fs);
  }
  QString mask = Format;
  if (mask.startsWith(QLatin1String("$p")))
    mask.remove(0, 2);
  if (mask.startsWith(u'.'))
    mask.remove(0, 1);
  const qsizetype zero = mask.indexOf(u'0');
  if (zero >= 1)
    return mask.left(zero) + FormatFloat(mask.mid(zero), value, fs);
  return FormatFloat(mask, value, fs);
}

QString TFloatGridCells::CellDisplayText(int32_t ACol, int32_t ARow, bool Converted) {
  const QString text = GetCellAsString(ACol, ARow);
  if (IsFixedCell(ACol, ARow))
    return text;
  QString format, second;
  GetFormatParts(ACol, ARow, format, second);
  if (format.size() >= 3 && format[0] == u'&' && format[2] == u':')
    format.remove(0, 3);
  if (HasFlagPrefix(format))
    format.remove(0, 1);
  const QString lower = format.toLower();
  if (format.startsWith(QLatin1String("$[")))
    return text;
  if (format.startsWith(u'[')) {
    QString items = format;
    if (items.endsWith(u'#'))
      items.chop(1);
    const QStringList parts = items.mid(1, items.size() - 2).split(u',');
    // An empty text is no choice, although it reads as index 0.
    const int32_t index = CellTextToInt(text);
    if (text.trimmed().isEmpty() || index < 0 || index >= parts.size() || parts[index].isEmpty())
      return QStringLiteral("(no value)");
    return parts[index];
  }
  if (lower == QLatin1String("listcheckbox") || lower == QLatin1String("lookupedit") ||
      lower == QLatin1String("lookuplist object") || lower == QLatin1String("lookuplist index") ||
      lower == QLatin1String("lookuplist string"))
    return ListDisplayText(ACol, ARow, format, text);
  if (lower == QLatin1String("x") || lower.startsWith(u's') || lower == QLatin1String("h"))
    return QString();
  if (format.startsWith(u'"'))
    return format.mid(1, format.size() - 2);
  if (format.startsWith(u'_'))
    return format.mid(1);
  if (lower.startsWith(u'b'))
    return CellTextToInt(text) != 0 ? QStringLiteral("True") : QStringLiteral("False");
  if (lower.startsWith(u't')) {
    if (text.isEmpty())
      return QString();
    const QString pattern = format.size() > 1 ? format.mid(1) : fDefaultDateTimeFormat;
    TDateTime value = 0;
    if (TryStrToGridDate(pattern, text, value)) {
      try {
        return DurationToDisplayStr(pattern, value);
      } catch (const EConvertError&) {
        return text;
      }
    }
    return text;
  }
  if (lower == QLatin1String("i"))
    return QString::number(CellTextToInt(text));
  // A password never shows its characters: one star for each, at most twelve.
  if (format == QLatin1String("*"))
    return QString(std::min<qsizetype>(text.size(), 12), u'*');
  if (IsStringFormat(format) || lower == QLatin1String("r") || lower == QLatin1String("f") ||
      lower.startsWith(u'p') || lower.startsWith(u'c'))
    return text;
  return NumberDisplayText(ACol, ARow, format, second, text, Converted);
}

// Typed cells

bool TFloatGridCells::InterpretCell(int32_t Col, int32_t Row, const QString& CellString, QString& Output) {
  Output = CellString;
  bool interpreted = false;
  if (OnInterpretCell) {
    QString value = CellString;
    OnInterpretCell(EventSender(), Col, Row, CellString, value, interpreted);
    if (interpreted)
      Output = value;
  }
  return interpreted;
}

QString TFloatGridCells::GetCellAsString(int32_t ACol, int32_t ARow) {
  const QString stored = GetCells(ACol, ARow);
  if (!OnInterpretCell)
    return stored;
  QString output;
  InterpretCell(ACol, ARow, stored, output);
  return output;
}

double TFloatGridCells::GetCell(int32_t ACol, int32_t ARow) {
  double value = 0;
  return TryStrToFloat(GetCellAsString(ACol, ARow), value) ? value : 0;
}

void TFloatGridCells::SetCell(int32_t ACol, int32_t ARow, double Value) {
  double limit = 0;
  if (GetMaxLimit(ACol, ARow, limit) && Value > limit)
    Value = limit;
  if (GetMinLimit(ACol, ARow, limit) && Value < limit)
    Value = limit;
  QString format = GetFormat(ACol, ARow);
  if (HasFlagPrefix(format))
    format.remove(0, 1);
  QString text;
  if (SameText(format, u"i")) {
    const double rounded = std::nearbyint(Value);
    if (!(rounded >= std::numeric_limits<int32_t>::min() && rounded <= std::numeric_limits<int32_t>::max()))
      throw ERangeError(QStringLiteral("Range check error"));
    text = QString::number(static_cast<int32_t>(rounded));
  } else if (!IsStringFormat(format) && !SameText(format, u"x") && !SameText(format, u"r") &&
             !SameText(format, u"f")) {
    text = FloatToStrF(Value, TFloatFormat::ffGeneral, 15, 0, FormatSettings());
  } else {
    return;
  }
  SetCellText(ACol, ARow, text, false);
}

bool TFloatGridCells::GetCellIsValid(int32_t ACol, int32_t ARow) {
  double value = 0;
  return TryStrToFloat(GetCellAsString(ACol, ARow), value);
}

int32_t TFloatGridCells::GetCellAsInteger(int32_t ACol, int32_t ARow) {
  const double rounded = std::nearbyint(GetCell(ACol, ARow));
  if (!(rounded >= std::numeric_limits<int32_t>::min() && rounded <= std::numeric_limits<int32_t>::max()))
    throw ERangeError(QStringLiteral("Range check error"));
  return static_cast<int32_t>(rounded);
}

bool TFloatGridCells::GetCellAsBool(int32_t ACol, int32_t ARow) {
  const QString text = GetCellAsString(ACol, ARow);
  if (text == QLatin1String("True"))
    return true;
  if (text.isEmpty() || SameText(text, u"no") || SameText(text, u"false") || text == QLatin1String("0"))
    return false;
  return true;
}

QString TFloatGridCells::GetCellsConverted(int32_t ACol, int32_t ARow) {
  const QString text = GetCellAsString(ACol, ARow);
  if (IsFixedCell(ACol, ARow))
    return text;
  const QString format = GetFormat(ACol, ARow);
  if (!IsConvertedNumberFormat(format))
    return text;
  double value = 0;
  if (!TryStrToFloat(text, value))
    value = 0;
  return FloatToStrF(ConvertCellValue(ACol, ARow, value, false), TFloatFormat::ffGeneral, 15, 0, FormatSettings());
}

void TFloatGridCells::SetCellsConverted(int32_t ACol, int32_t ARow, const QString& Value) {
  const QString format = GetFormat(ACol, ARow);
  if (IsFixedCell(ACol, ARow) || !IsConvertedNumberFormat(format)) {
    SetCells(ACol, ARow, Value);
    return;
  }
  double value = 0;
  if (!TryStrToFloat(Value, value))
    value = 0;
  SetCells(ACol, ARow,
           FloatToStrF(ConvertCellValue(ACol, ARow, value, true), TFloatFormat::ffGeneral, 15, 0, FormatSettings()));
}

void TFloatGridCells::SetCellText(int32_t ACol, int32_t ARow, const QString& Text, bool FromEditor) {
  StoreCellText(ACol, ARow, Text, FromEditor, false);
}

void TFloatGridCells::StoreCellText(int32_t ACol, int32_t ARow, const QString& Text, bool FromEditor,
                                    bool KeepRefused) {
  const bool editorOpen = CellEditorOpen();
  if (!editorOpen)
    DisarmEditor();
  QString text = Text;
  if (FromEditor) {
    // Only number kinds are normalised: text-like cells keep exactly what was typed.
    const QString format = GetFormat(ACol, ARow);
    double value = 0;
    if (IsNumericFormat(format) && TryStrToFloat(text, value)) {
      value = ConvertCellValue(ACol, ARow, value, true);
      double old = 0;
      if (TryStrToFloat(GetCells(ACol, ARow), old) && std::fabs(old - value) < 1e-10)
        return;
      text = FloatToStrF(value, TFloatFormat::ffGeneral, 16, 4, FormatSettings());
    }
  }
  if (text == GetCells(ACol, ARow))
    return;
  QString checked = text;
  if (ValidateCell(ACol, ARow, checked, false, false)) {
    StoreEditText(ACol, ARow, checked);
    SetCellChanged(ACol, ARow);
    if (editorOpen)
      fEditingCoords = {ACol, ARow};
  } else if (editorOpen) {
    // The editor keeps showing the refused text; the end of the edit corrects and reports it.
    StoreEditText(ACol, ARow, text);
    fEditingCoords = {ACol, ARow};
  } else if (KeepRefused) {
    StoreEditText(ACol, ARow, text);
    SetCellChanged(ACol, ARow);
  }
}

// Tags

int32_t TFloatGridCells::GetCellID(int32_t ACol, int32_t ARow) const {
  return static_cast<int32_t>(reinterpret_cast<intptr_t>(GetObjects(ACol, ARow)) - 1);
}

void TFloatGridCells::SetCellID(int32_t ACol, int32_t ARow, int32_t Value) {
  SetObjects(ACol, ARow, reinterpret_cast<void*>(static_cast<intptr_t>(Value) + 1));
}

uintptr_t TFloatGridCells::GetCellIDN(int32_t ACol, int32_t ARow) const {
  return reinterpret_cast<uintptr_t>(GetObjects(ACol, ARow));
}

void TFloatGridCells::SetCellIDN(int32_t ACol, int32_t ARow, uintptr_t Value) {
  SetObjects(ACol, ARow, reinterpret_cast<void*>(Value));
}

// Headers

void TFloatGridCells::UpdateHeaders() {
  if (FixedRows() >= 1)
    for (int32_t c = 0; c < ColCount() && c < FStringCols.Count(); ++c)
      SetCells(c, 0, FStringCols[c]);
  if (FixedCols() >= 1) {
    const int32_t first = FixedRows() > 0 ? 1 : 0;
    for (int32_t r = first; r < RowCount() && r - first < FStringRows.Count(); ++r)
      SetCells(0, r, FStringRows[r - first]);
  }
}
