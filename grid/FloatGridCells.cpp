// The cell format language over the cell store: format lookup, the shown text of a cell, typed cell access,
// tags, headers and the placeholder row.
#include "FloatGridCells.h"

#include "base/Format.h"
#include "base/MathUtils.h"
#include "base/SysUtils.h"
#include "base/TypedNumber.h"

#include <cmath>
#include <limits>

// Builds the default date-time pattern from the locale. Month comes first when the short date
// format has an "m" before its first "d", or has no "d" at all. For example, "dd/MM/yyyy"
// lowercases to "dd/mm/yyyy", where "m" is at 3 and "d" at 0, so the pattern is day first:
// "dd/mm/yy hh:nn:ss" with "/" and ":" as the separators.
TFloatGridCells::TFloatGridCells() {
  const TFormatSettings& fs = FormatSettings();
  const QString pattern = fs.ShortDateFormat.toLower();
  const qsizetype m = pattern.indexOf(u'm'), d = pattern.indexOf(u'd');
  // Each arg call replaces every placeholder of the lowest number left, so all "%1" take the date
  // separator and all "%2" the time separator.
  const QString layout = m >= 0 && (d < 0 || m < d) ? QStringLiteral("mm%1dd%1yy hh%2nn%2ss")
                                                     : QStringLiteral("dd%1mm%1yy hh%2nn%2ss");
  fDefaultDateTimeFormat = layout.arg(fs.DateSeparator).arg(fs.TimeSeparator);
}

// Counts

int32_t TFloatGridCells::RowCount() const {
  // A store holding exactly one row past the fixed ones, at height -1, holds only the hidden
  // placeholder. For example, FixedRows 1, BaseRowCount 2 and row 1 at height -1 report 1.
  const int32_t base = BaseRowCount();
  const int32_t fixed = FixedRows();
  return base == fixed + 1 && GetRowHeights(fixed) == -1 ? fixed : base;
}

// The store never has fewer than FixedRows + 1 rows; asking for fewer keeps that row as the hidden
// placeholder.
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
  // When restoring the placeholder alone already gives Value (old == fixed, Value == fixed + 1),
  // the store count stays as it is and the change is reported here.
  if (RowCount() != Value)
    SetBaseRowCount(Value);
  else if (Value != old)
    SizeChanged(ColCount(), old);
}

// Re-applying the row count keeps the placeholder rule in step with the new number of fixed rows.
void TFloatGridCells::SetFixedRows(int32_t Value) {
  SetBaseFixedRows(Value);
  SetRowCount(RowCount());
}

// Re-applies the column count after the store's fixed columns change.
void TFloatGridCells::SetFixedCols(int32_t Value) {
  SetBaseFixedCols(Value);
  SetColCount(ColCount());
}

// Lists

void TFloatGridCells::SetFormats(const TStringList& Value) {
  // FormatsChanged may rewrite entries of the copy (legacy list names) before they are parsed.
  FFormats = Value;
  FormatsChanged();
}

void TFloatGridCells::ParseFormats() {
  // Rebuilds one record per Formats entry, so fFormatRecords stays index-aligned with FFormats.
  std::vector<std::shared_ptr<const TCellFormat>> records;
  records.reserve(static_cast<size_t>(FFormats.Count()));
  for (qsizetype i = 0; i < FFormats.Count(); ++i) {
    const QString& text = FFormats[i];
    // An entry that did not change keeps its record.
    const size_t same = static_cast<size_t>(i);
    // Records are shared and immutable, so one reused by position stays valid for any caller still
    // holding it.
    if (same < fFormatRecords.size() && fFormatRecords[same]->Source == text)
      records.push_back(fFormatRecords[same]);
    else
      records.push_back(std::make_shared<const TCellFormat>(ParseCellFormat(text)));
  }
  fFormatRecords = std::move(records);
  // Handler records are parsed again from the texts handlers give after each reparse.
  fHandlerFormats.clear();
}

void TFloatGridCells::ParseLimits() {
  // Example: "0,100" gives both bounds, "*,5.5" only an upper bound of 5.5, "abc,2" only 2, and
  // "10" none. The "." separator holds whatever the locale is.
  fLimitValues.clear();
  for (qsizetype i = 0; i < fLimits.Count(); ++i) {
    // "lower,upper" with "." as the decimal separator; a side that is empty, begins with "*" or is no number has
    // no bound, and so has an entry without ",".
    std::array<std::optional<double>, 2> bounds;
    const QString& entry = fLimits[i];
    const qsizetype comma = entry.indexOf(u',');
    for (int side = 0; side < 2 && comma >= 0; ++side) {
      const QString text = side == 1 ? entry.mid(comma + 1) : entry.left(comma);
      double value = 0;
      if (!text.isEmpty() && !text.startsWith(u'*') &&
          TryStrToFloat(text, value, PointFormatSettings.DecimalSeparator))
        bounds[static_cast<size_t>(side)] = value;
    }
    // One entry per Limits line, even a line with no bounds, so the list lines up with
    // FormatIndex.
    fLimitValues.push_back(bounds);
  }
}

void TFloatGridCells::SetFormatType(TFormatType Value) {
  // Until a format type is set, FormatsChanged leaves the Formats entries and the line sizes
  // alone.
  FFormatType = Value;
  FFormatTypeLoaded = true;
  FormatsChanged();
}

void TFloatGridCells::SetLimits(const TStringList& Value) {
  fLimits = Value;
  // The bounds are read before FormatsChanged runs.
  ParseLimits();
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
  // Repaints, since a zero value's shown text depends on this switch.
  InvalidateGrid();
}

void TFloatGridCells::SetCellsEnabled(bool Value) {
  fCellsEnabled = Value;
  // EditModeChanged runs before the repaint.
  EditModeChanged();
  InvalidateGrid();
}

void TFloatGridCells::AssignCellModel(const TFloatGridCells& Source) {
  // Copies the parsed records themselves (shared, immutable) instead of parsing again. The flag
  // lists, the default date-time pattern and HeaderCollapse keep this grid's values.
  FFormats = Source.FFormats;
  fFormatRecords = Source.fFormatRecords;
  // Starts this grid's handler-format cache empty.
  fHandlerFormats.clear();
  fLimits = Source.fLimits;
  fLimitValues = Source.fLimitValues;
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

// Rewrites the legacy entries "list", "listsimple" and "$list" (any case) to their lookup forms in
// FFormats itself, so Formats() shows the new text. This runs before parsing so the records read
// the new form.
void TFloatGridCells::FormatsChanged() {
  if (FFormatTypeLoaded)
    for (qsizetype i = 0; i < FFormats.Count(); ++i) {
      const QString& entry = FFormats[i];
      if (SameText(entry, u"list"))
        FFormats.SetStrings(i, QStringLiteral("lookuplist object"));
      else if (SameText(entry, u"listsimple"))
        FFormats.SetStrings(i, QStringLiteral("lookuplist index"));
      else if (SameText(entry, u"$list"))
        FFormats.SetStrings(i, QStringLiteral("lookupedit"));
    }
  ParseFormats();
  if (!FFormatTypeLoaded)
    return;
  // Bare group headers and spacers size their line: a column width under ftColumn, a row height
  // under ftRows, only for lines that exist.
  for (size_t i = 0; i < fFormatRecords.size(); ++i) {
    const TCellFormat& format = *fFormatRecords[i];
    if (!format.Bare || (format.Kind != TCellKind::GroupHeader && format.Kind != TCellKind::Spacer))
      continue;
    // A group header always gets 15; a spacer gets its Size or 2. For example, a bare spacer with
    // size 6 gives 6, and one without a size gives 2.
    const int32_t size = format.Kind == TCellKind::GroupHeader ? 15 : format.Size.value_or(2);
    const int32_t index = static_cast<int32_t>(i);
    if (FFormatType == TFormatType::ftColumn && index < ColCount())
      SetColWidths(index, size);
    else if (FFormatType == TFormatType::ftRows && index < RowCount())
      SetRowHeights(index, size);
  }
}

// Format lookup

int32_t TFloatGridCells::FormatIndex(int32_t ACol, int32_t ARow) const {
  // ftColumn formats by column; any other type formats by row.
  return FFormatType == TFormatType::ftColumn ? ACol : ARow;
}

std::shared_ptr<const TCellFormat> TFloatGridCells::FormatRecord(int32_t ACol, int32_t ARow) {
  // These static records are parsed once and shared by every grid.
  static const auto header = std::make_shared<const TCellFormat>(ParseCellFormat(QStringLiteral("h")));
  static const auto fallback = std::make_shared<const TCellFormat>(ParseCellFormat(QStringLiteral("0.00")));
  // With HeaderCollapse on and at least one fixed row, the top-left cell always formats as a group
  // header.
  if (ACol == 0 && ARow == 0 && FixedRows() >= 1 && fHeaderCollapse)
    return header;
  // An index outside the Formats list falls back to "0.00".
  const int32_t index = FormatIndex(ACol, ARow);
  const std::shared_ptr<const TCellFormat>& record =
      index >= 0 && static_cast<size_t>(index) < fFormatRecords.size() ? fFormatRecords[static_cast<size_t>(index)]
                                                                       : fallback;
  if (!OnGetCellFormat)
    return record;
  const std::shared_ptr<const TCellFormat> given = record;
  QString text = given->Source;
  TStringList* strings = nullptr;
  bool enabled = fCellsEnabled;
  // Only the format text the handler returns is used here; the list and the editability it sets
  // are dropped.
  OnGetCellFormat(EventSender(), ACol, ARow, text, strings, enabled);
  // An unchanged text returns the entry's own record. Any other text is parsed once and cached by
  // HandlerFormat.
  return text == given->Source ? given : HandlerFormat(text);
}

std::shared_ptr<const TCellFormat> TFloatGridCells::HandlerFormat(const QString& Text) {
  const auto found = fHandlerFormats.constFind(Text);
  if (found != fHandlerFormats.constEnd())
    return found.value();
  // Handlers give a few texts over and over; one that gives a new text each time does not grow the cache.
  if (fHandlerFormats.size() >= 256)
    fHandlerFormats.clear();
  auto record = std::make_shared<const TCellFormat>(ParseCellFormat(Text));
  fHandlerFormats.insert(Text, record);
  return record;
}

void TFloatGridCells::GetFormatParts(int32_t ACol, int32_t ARow, QString& Format, QString& SecondPart) {
  const std::shared_ptr<const TCellFormat> record = FormatRecord(ACol, ARow);
  Format = record->Format;
  SecondPart = record->SecondPart;
}

QString TFloatGridCells::GetFormat(int32_t ACol, int32_t ARow) {
  return FormatRecord(ACol, ARow)->Format;
}

bool TFloatGridCells::IsCellEditable(int32_t ACol, int32_t ARow) {
  // Starts from the format-enabled flag of the cell's Formats index (flag list 6). Cells disabled
  // or a read-only record turn it off.
  const int32_t index = FormatIndex(ACol, ARow);
  const bool listed = index >= 0 && static_cast<size_t>(index) < fFormatRecords.size();
  bool result = GetFormatEnabled(index);
  if (!fCellsEnabled || (listed && fFormatRecords[static_cast<size_t>(index)]->ReadOnly))
    result = false;
  // The handler sees the final result and may change it either way, even when CellsEnabled is off.
  // It receives the raw Formats entry, or "0.00" for an unlisted index.
  if (OnGetCellFormat) {
    QString entry = listed ? FFormats[index] : QStringLiteral("0.00");
    TStringList* strings = nullptr;
    OnGetCellFormat(EventSender(), ACol, ARow, entry, strings, result);
  }
  return result;
}

TStringList* TFloatGridCells::GetCellStrings(int32_t ACol, int32_t ARow) {
  const int32_t index = FormatIndex(ACol, ARow);
  // The item list is the object stored with the cell's Formats entry; a handler may replace it.
  TStringList* strings =
      index >= 0 && index < FFormats.Count() ? static_cast<TStringList*>(FFormats.Objects(index)) : nullptr;
  if (OnGetCellFormat) {
    QString format;
    bool enabled = false;
    // The format text (empty here) and the enabled flag handed to the handler are thrown away.
    OnGetCellFormat(EventSender(), ACol, ARow, format, strings, enabled);
  }
  return strings;
}

namespace {

// Returns false, leaving Value untouched, for an index outside Limits or a side without a bound.
bool ReadLimit(const std::vector<std::array<std::optional<double>, 2>>& limits, int32_t index, size_t side,
               double& value) {
  if (index < 0 || static_cast<size_t>(index) >= limits.size() || !limits[static_cast<size_t>(index)][side])
    return false;
  value = *limits[static_cast<size_t>(index)][side];
  return true;
}

}  // namespace

bool TFloatGridCells::GetMinLimit(int32_t ACol, int32_t ARow, double& Value) const {
  return ReadLimit(fLimitValues, FormatIndex(ACol, ARow), 0, Value);
}

bool TFloatGridCells::GetMaxLimit(int32_t ACol, int32_t ARow, double& Value) const {
  return ReadLimit(fLimitValues, FormatIndex(ACol, ARow), 1, Value);
}

// Shown text

QString TFloatGridCells::ListDisplayText(int32_t ACol, int32_t ARow, const TCellFormat& Format, const QString& Text) {
  // The stored text (not the interpreted one) is an integer bit mask. Item i shows when bit i mod
  // 32 is set, and items with i mod 32 == 31 never show. For example, mask 5 over items A, B, C
  // gives "A,C".
  if (Format.Kind == TCellKind::ListCheckBox) {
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
  if (Format.Kind == TCellKind::LookupEdit)
    return Text;
  TStringList* list = GetCellStrings(ACol, ARow);
  if (!list)
    return QStringLiteral("(no value)");
  qsizetype index;
  // LookupObject text is the integer stored as an item's object. LookupIndex text is the item
  // position. LookupString text is the item itself.
  if (Format.Kind == TCellKind::LookupObject)
    index = list->IndexOfObject(reinterpret_cast<void*>(static_cast<intptr_t>(CellTextToInt(Text))));
  else if (Format.Kind == TCellKind::LookupIndex)
    index = CellTextToInt(Text);
  else
    index = list->IndexOf(Text);
  if (index >= 0 && index < list->Count())
    return list->Strings(index);
  const QString stored = GetCells(ACol, ARow);
  // An unmatched LookupString cell shows its stored text in brackets, e.g. "[foo]".
  if (Format.Kind == TCellKind::LookupString && !stored.isEmpty())
    return u'[' + stored + u']';
  return QStringLiteral("(none)");
}

QString TFloatGridCells::NumberDisplayText(int32_t ACol, int32_t ARow, const TCellFormat& Format,
                                           const QString& Text, bool Converted) {
  double value = 0;
  // Text that is not a number is shown unchanged. Empty text reads as 0.
  if (!Text.isEmpty() && !TryStrToFloat(Text, value))
    return Text;
  // Converted asks for display units: ConvertCellValue runs with ToStored false.
  if (Converted)
    value = ConvertCellValue(ACol, ARow, value, false);
  if (Format.Kind == TCellKind::DateWord || Format.Kind == TCellKind::DatePattern) {
    if (Text.isEmpty())
      return QString();
    if (Format.Kind == TCellKind::DateWord)
      return DateTimeToStr(Format.Pattern, value, GridIncludeSeconds);
    try {
      return DurationToDisplayStr(Format.Pattern.isEmpty() ? fDefaultDateTimeFormat : Format.Pattern, value);
    } catch (const EConvertError&) {
      return QStringLiteral("Invalid");
    }
  }
  // Empty text counts as zero here too, so an empty number cell shows "-" when null-as-minus
  // applies.
  if (value == 0 && (fDisplayNullAsMinus || Format.SecondPart == QLatin1String("-")))
    return QStringLiteral("-");
  const TFormatSettings& fs = FormatSettings();
  if (Format.Kind == TCellKind::General) {
    // Whole values keep one decimal: 3 shows "3.0". Others use seven significant digits, e.g. 1/3
    // gives "0.3333333".
    if (std::fabs(Frac(value)) > 1e-20)
      return FloatToStrF(value, TFloatFormat::ffGeneral, 7, 0, fs);
    return FormatFloat(QStringLiteral("0.0"), value, fs);
  }
  // Text in front of the mask's first "0" is kept as written, and only the rest is a number
  // pattern. For example, mask "$0.00" with 2.5 gives "$" + "2.50". A mask beginning with "0", or
  // having none, is formatted whole.
  const qsizetype zero = Format.Mask.indexOf(u'0');
  if (zero >= 1)
    return Format.Mask.left(zero) + FormatFloat(Format.Mask.mid(zero), value, fs);
  return FormatFloat(Format.Mask, value, fs);
}

QString TFloatGridCells::CellDisplayText(int32_t ACol, int32_t ARow, bool Converted) {
  const QString text = GetCellAsString(ACol, ARow);
  // Fixed cells (headers) show their text unformatted.
  if (IsFixedCell(ACol, ARow))
    return text;
  const std::shared_ptr<const TCellFormat> record = FormatRecord(ACol, ARow);
  const TCellFormat& format = *record;
  switch (format.Kind) {
  case TCellKind::IndexChoice: {
    // An empty text is no choice, although it reads as index 0.
    const int32_t index = CellTextToInt(text);
    // For example, text "2" with items {a, b, c} shows "c", and "5" shows "(no value)".
    if (text.trimmed().isEmpty() || index < 0 || index >= format.Items.size() || format.Items[index].isEmpty())
      return QStringLiteral("(no value)");
    return format.Items[index];
  }
  case TCellKind::ListCheckBox:
  case TCellKind::LookupEdit:
  case TCellKind::LookupObject:
  case TCellKind::LookupIndex:
  case TCellKind::LookupString: return ListDisplayText(ACol, ARow, format, text);
  case TCellKind::Blank:
  case TCellKind::Spacer:
  case TCellKind::GroupHeader: return QString();
  // These kinds show text from the format, not the cell. A quoted body "'abc'" shows "abc"; a
  // label body drops its first character.
  case TCellKind::Quoted: return format.Body.mid(1, format.Body.size() - 2);
  case TCellKind::Label: return format.Body.mid(1);
  case TCellKind::CheckBox:
  // Any text that reads as a nonzero integer shows "True".
  case TCellKind::BoolWord: return CellTextToInt(text) != 0 ? QStringLiteral("True") : QStringLiteral("False");
  case TCellKind::TextDate: {
    if (text.isEmpty())
      return QString();
    const QString& pattern = format.Pattern.isEmpty() ? fDefaultDateTimeFormat : format.Pattern;
    TDateTime value = 0;
    // A text that the pattern cannot read, or whose redisplay fails, is shown as stored.
    if (TryStrToGridDate(pattern, text, value)) {
      try {
        return DurationToDisplayStr(pattern, value);
      } catch (const EConvertError&) {
        return text;
      }
    }
    return text;
  }
  case TCellKind::Integer: return QString::number(CellTextToInt(text));
  // A password never shows its characters: one star for each, at most twelve.
  case TCellKind::Password: return QString(std::min<qsizetype>(text.size(), 12), u'*');
  case TCellKind::TextChoice:
  case TCellKind::Text:
  case TCellKind::Path:
  case TCellKind::TextButton:
  case TCellKind::Stored:
  case TCellKind::HeaderCopy:
  case TCellKind::PushButton:
  case TCellKind::Colour: return text;
  case TCellKind::Number:
  case TCellKind::General:
  case TCellKind::DateWord:
  case TCellKind::DatePattern: break;
  }
  // Only the number and date kinds reach here.
  return NumberDisplayText(ACol, ARow, format, text, Converted);
}

// Typed cells

bool TFloatGridCells::InterpretCell(int32_t Col, int32_t Row, const QString& CellString, QString& Output) {
  // Output stays CellString unless a handler reports that it interpreted the text. The handler's
  // value starts as CellString too.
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
  // Without a handler the stored text is returned directly.
  if (!OnInterpretCell)
    return stored;
  QString output;
  InterpretCell(ACol, ARow, stored, output);
  return output;
}

double TFloatGridCells::GetCell(int32_t ACol, int32_t ARow) {
  double value = 0;
  // A text that is no number reads as 0, the same as a real 0; GetCellIsValid tells the two apart.
  return TryStrToFloat(GetCellAsString(ACol, ARow), value) ? value : 0;
}

void TFloatGridCells::SetCell(int32_t ACol, int32_t ARow, double Value) {
  double limit = 0;
  // The upper bound is applied first and the lower last, so the lower bound wins if the two cross.
  // For example, limits "0,10" turn 12 into 10.
  if (GetMaxLimit(ACol, ARow, limit) && Value > limit)
    Value = limit;
  if (GetMinLimit(ACol, ARow, limit) && Value < limit)
    Value = limit;
  QString text;
  switch (FormatRecord(ACol, ARow)->SetCellAs) {
  case TCellFormat::TSetCell::Integer: {
    // nearbyint rounds in the current rounding mode (by default half to even: 2.5 gives 2). NaN
    // and values outside int32 fail the check and throw.
    const double rounded = std::nearbyint(Value);
    if (!(rounded >= std::numeric_limits<int32_t>::min() && rounded <= std::numeric_limits<int32_t>::max()))
      throw ERangeError(QStringLiteral("Range check error"));
    text = QString::number(static_cast<int32_t>(rounded));
    break;
  }
  case TCellFormat::TSetCell::Number: text = FloatToStrF(Value, TFloatFormat::ffGeneral, 15, 0, FormatSettings()); break;
  // A refused format stores nothing.
  case TCellFormat::TSetCell::Refused: return;
  }
  // Goes through SetCellText, so validation and the change mark still apply.
  SetCellText(ACol, ARow, text, false);
}

bool TFloatGridCells::GetCellIsValid(int32_t ACol, int32_t ARow) {
  double value = 0;
  return TryStrToFloat(GetCellAsString(ACol, ARow), value);
}

int32_t TFloatGridCells::GetCellAsInteger(int32_t ACol, int32_t ARow) {
  // A text that is no number reads as 0 through GetCell.
  const double rounded = std::nearbyint(GetCell(ACol, ARow));
  if (!(rounded >= std::numeric_limits<int32_t>::min() && rounded <= std::numeric_limits<int32_t>::max()))
    throw ERangeError(QStringLiteral("Range check error"));
  return static_cast<int32_t>(rounded);
}

bool TFloatGridCells::GetCellAsBool(int32_t ACol, int32_t ARow) {
  const QString text = GetCellAsString(ACol, ARow);
  // Only the exact "True" matches here; "TRUE" falls through to the last line and is true too.
  if (text == QLatin1String("True"))
    return true;
  // Any other text, such as "0.0" or "yes", reads as true.
  if (text.isEmpty() || SameText(text, u"no") || SameText(text, u"false") || text == QLatin1String("0"))
    return false;
  return true;
}

QString TFloatGridCells::GetCellsConverted(int32_t ACol, int32_t ARow) {
  const QString text = GetCellAsString(ACol, ARow);
  if (IsFixedCell(ACol, ARow))
    return text;
  // Only records marked ConvertedNumber go through unit conversion.
  if (!FormatRecord(ACol, ARow)->ConvertedNumber)
    return text;
  double value = 0;
  if (!TryStrToFloat(text, value))
    value = 0;
  // A text that is no number converts as 0. The result is written with 15 significant digits in
  // the locale.
  return FloatToStrF(ConvertCellValue(ACol, ARow, value, false), TFloatFormat::ffGeneral, 15, 0, FormatSettings());
}

void TFloatGridCells::SetCellsConverted(int32_t ACol, int32_t ARow, const QString& Value) {
  // The inverse of GetCellsConverted: the value goes from display to stored units before it is
  // written.
  if (IsFixedCell(ACol, ARow) || !FormatRecord(ACol, ARow)->ConvertedNumber) {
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
  // A refused text is dropped unless an editor is open.
  StoreCellText(ACol, ARow, Text, FromEditor, false);
}

void TFloatGridCells::StoreCellText(int32_t ACol, int32_t ARow, const QString& Text, bool FromEditor,
                                    bool KeepRefused) {
  const bool editorOpen = CellEditorOpen();
  if (!editorOpen)
    DisarmEditor();
  // When the edit moves to another cell, that cell's current text is saved so a refusal can give
  // it back.
  if (editorOpen && (fEditingCoords.X != ACol || fEditingCoords.Y != ARow)) {
    fTextBeforeEdit = GetCells(ACol, ARow);
    fTextBeforeEditCoords = {ACol, ARow};
  }
  QString text = Text;
  if (FromEditor) {
    // Only number kinds are normalised: text-like cells keep exactly what was typed.
    double value = 0;
    QString reason;
    // Number cells convert the read value to stored units. A text that does not read goes on
    // unchanged to validation.
    if (FormatRecord(ACol, ARow)->Numeric && ReadCellNumber(ACol, ARow, text, value, reason)) {
      value = ConvertCellValue(ACol, ARow, value, true);
      double old = 0;
      // The same number typed in another form (e.g. "1.0" over "1") stores nothing and marks no
      // change.
      if (TryStrToFloat(GetCells(ACol, ARow), old) && std::fabs(old - value) < 1e-10)
        return;
      // 16 significant digits, so a stored value comes back from the text as typed.
      text = FloatToStrF(value, TFloatFormat::ffGeneral, 16, 4, FormatSettings());
    }
  }
  // An unchanged text is neither stored nor marked changed.
  if (text == GetCells(ACol, ARow))
    return;
  QString checked = text;
  // ValidateCell may rewrite checked; the rewritten text is what gets stored.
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
  // A null object reads as -1. SetCellID(-1) stores null, so a tag of -1 cannot be told from no
  // tag.
  return static_cast<int32_t>(reinterpret_cast<intptr_t>(GetObjects(ACol, ARow)) - 1);
}

void TFloatGridCells::SetCellID(int32_t ACol, int32_t ARow, int32_t Value) {
  SetObjects(ACol, ARow, reinterpret_cast<void*>(static_cast<intptr_t>(Value) + 1));
}

uintptr_t TFloatGridCells::GetCellIDN(int32_t ACol, int32_t ARow) const {
  // The raw object pointer bits, with no offset.
  return reinterpret_cast<uintptr_t>(GetObjects(ACol, ARow));
}

void TFloatGridCells::SetCellIDN(int32_t ACol, int32_t ARow, uintptr_t Value) {
  SetObjects(ACol, ARow, reinterpret_cast<void*>(Value));
}

// Headers

void TFloatGridCells::UpdateHeaders() {
  // Written through SetCells, so no checks or change events run. Only as many headers are written
  // as both the list and the count allow.
  if (FixedRows() >= 1)
    for (int32_t c = 0; c < ColCount() && c < FStringCols.Count(); ++c)
      SetCells(c, 0, FStringCols[c]);
  if (FixedCols() >= 1) {
    // With a fixed row, the corner cell belongs to the column headers. Row headers then start at
    // row 1, so FStringRows[0] goes to (0, 1) and FStringRows[1] to (0, 2).
    const int32_t first = FixedRows() > 0 ? 1 : 0;
    for (int32_t r = first; r < RowCount() && r - first < FStringRows.Count(); ++r)
      SetCells(0, r, FStringRows[r - first]);
  }
}
