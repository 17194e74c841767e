// Flag lists, row visibility and colours, change marks, adding, removing and clearing rows and columns, and
// values by name.
#include "FloatGridCells.h"

#include "base/Format.h"
#include "base/MathUtils.h"
#include "base/SysUtils.h"

namespace {

// Raises LockCount for its lifetime.
class TLockScope {
public:
  // While LockCount is nonzero, SetRowVisible skips its resize to the cells, so batch operations
  // resize once at the end.
  explicit TLockScope(int32_t& lock) : fLock(lock) { ++fLock; }
  ~TLockScope() { --fLock; }
  TLockScope(const TLockScope&) = delete;
  TLockScope& operator=(const TLockScope&) = delete;

private:
  int32_t& fLock;
};

// The lists that belong to a row and move with it: change marks, fixed-column buttons, bold and hidden rows.
constexpr int32_t RowBoundLists[] = {1, 4, 5, 7};

// Moves the flag at from to position to, shifting the flags in between. The list is first padded
// with spaces so both positions exist. When both are past the end, both rows are unflagged and
// nothing changes. Example: "1  " moved from 0 to 2 gives "  1".
void MoveChar(QString& list, int32_t from, int32_t to) {
  if (from >= list.size() && to >= list.size())
    return;
  const int32_t needed = std::max(from, to) + 1;
  if (list.size() < needed)
    list.append(QString(needed - list.size(), u' '));
  const QChar c = list[from];
  list.remove(from, 1);
  list.insert(to, c);
}

}  // namespace

// Flag lists

QString& TFloatGridCells::BoolList(int32_t Item) {
  // Lists are numbered 1 to 7 and map to BoolLists[0..6]; any other number throws ERangeError.
  if (Item < 1 || Item > 7)
    throw ERangeError(QStringLiteral("Range check error"));
  return BoolLists[static_cast<size_t>(Item - 1)];
}

const QString& TFloatGridCells::BoolList(int32_t Item) const {
  if (Item < 1 || Item > 7)
    throw ERangeError(QStringLiteral("Range check error"));
  return BoolLists[static_cast<size_t>(Item - 1)];
}

bool TFloatGridCells::GetBoolList(int32_t Item, int32_t Index) const {
  // Item is the position in the list and Index is the list number. Positions outside the list read
  // as false.
  const QString& list = BoolList(Index);
  return Item >= 0 && Item < list.size() && list[Item] == u'1';
}

// Clearing past the end is a no-op. Setting grows the list by 9 spaces at a time until the
// position exists; example: an empty list set at 12 grows to 18 characters. A negative position
// throws only after the list number passes its check.
void TFloatGridCells::SetBoolList(int32_t Item, int32_t Index, bool Value) {
  QString& list = BoolList(Index);
  if (Item < 0)
    throw ERangeError(QStringLiteral("Range check error"));
  if (!Value) {
    if (Item < list.size())
      list[Item] = u' ';
    return;
  }
  while (list.size() <= Item)
    list.append(QString(9, u' '));
  list[Item] = u'1';
}

bool TFloatGridCells::GetRowVisible(int32_t Index) {
  // A normal row is visible unless its hidden flag in list 7 is set. A group header counts as
  // visible only while every row up to the next header (or to the end) is visible.
  if (!IsGroupHeader(0, Index))
    return !GetBoolList(Index, 7);
  for (int32_t r = Index + 1; r < RowCount(); ++r) {
    if (IsGroupHeader(0, r))
      break;
    if (!GetRowVisible(r))
      return false;
  }
  return true;
}

void TFloatGridCells::SetRowVisible(int32_t Index, bool Value) {
  const std::shared_ptr<const TCellFormat> format = FormatRecord(0, Index);
  // For a bare group header, every row under it is set recursively under the lock, so their
  // resizes wait. The header keeps its own height.
  if (format->Bare && format->Kind == TCellKind::GroupHeader) {
    TLockScope lock(LockCount);
    for (int32_t r = Index + 1; r < RowCount() && !IsGroupHeader(0, r); ++r)
      SetRowVisible(r, Value);
  } else if (!Value) {
    // Hiding sets the height to -1, which the painter skips. Showing restores a height only for a
    // row that was hidden.
    SetRowHeights(Index, -1);
  } else if (GetRowHeights(Index) == -1) {
    // A spacer row gets its own height back.
    const bool spacer = format->Bare && format->Kind == TCellKind::Spacer;
    SetRowHeights(Index, spacer ? format->Size.value_or(DefaultRowHeight()) : DefaultRowHeight());
  }
  // The hidden flag is written for every row, headers included. The lock has already been released
  // here, so a header resizes once after its loop.
  SetBoolList(Index, 7, !Value);
  if (LockCount == 0)
    SetBoundsToCells(AutoSizeWidth(), AutoSizeHeight());
}

// Only bare formats of kind GroupHeader count as headers.
bool TFloatGridCells::IsGroupHeader(int32_t ACol, int32_t ARow) {
  const std::shared_ptr<const TCellFormat> format = FormatRecord(ACol, ARow);
  return format->Bare && format->Kind == TCellKind::GroupHeader;
}

TColor TFloatGridCells::GetRowColor(int32_t ARow) const {
  // Rows past the stored colours, or below 0, use the grid's Color().
  return ARow >= 0 && ARow < static_cast<int32_t>(fRowColor.size()) ? fRowColor[static_cast<size_t>(ARow)] : Color();
}

void TFloatGridCells::SetRowColor(int32_t ARow, TColor Value) {
  if (ARow < 0)
    throw ERangeError(QStringLiteral("Range check error"));
  // Missing entries are filled with the grid's Color() so only the given row gets the new value.
  if (ARow >= static_cast<int32_t>(fRowColor.size()))
    fRowColor.resize(static_cast<size_t>(ARow) + 1, Color());
  fRowColor[static_cast<size_t>(ARow)] = Value;
  InvalidateGrid();
}

void TFloatGridCells::MoveRowState(int32_t FromIndex, int32_t ToIndex) {
  // The row-bound flags and the row colours move together. The colours are resized so both indices
  // exist. Example: [a,b,c] moved from 0 to 2 gives [b,c,a].
  if (FromIndex == ToIndex || FromIndex < 0 || ToIndex < 0)
    return;
  for (int32_t list : RowBoundLists)
    MoveChar(BoolList(list), FromIndex, ToIndex);
  const int32_t count = static_cast<int32_t>(fRowColor.size());
  if (FromIndex < count || ToIndex < count) {
    fRowColor.resize(static_cast<size_t>(std::max({count, FromIndex + 1, ToIndex + 1})), Color());
    const TColor color = fRowColor[static_cast<size_t>(FromIndex)];
    fRowColor.erase(fRowColor.begin() + FromIndex);
    fRowColor.insert(fRowColor.begin() + ToIndex, color);
  }
}

void TFloatGridCells::RowMoved(int32_t FromIndex, int32_t ToIndex) {
  MoveRowState(FromIndex, ToIndex);
}

void TFloatGridCells::RowsPermuted(const std::vector<int32_t>& Order) {
  // Order[i] is the old index of the row now at i; positions past Order keep their own entry.
  // Empty lists are skipped. Example: flags "1 " with Order {1,0} become " 1".
  const int32_t n = static_cast<int32_t>(Order.size());
  for (int32_t list : RowBoundLists) {
    QString& flags = BoolList(list);
    if (flags.isEmpty())
      continue;
    QString moved(std::max<qsizetype>(flags.size(), n), u' ');
    for (int32_t i = 0; i < moved.size(); ++i) {
      const int32_t from = i < n ? Order[static_cast<size_t>(i)] : i;
      if (from < flags.size())
        moved[i] = flags[from];
    }
    flags = moved;
  }
  if (!fRowColor.empty()) {
    const TColor color = Color();
    // Padded with the grid's Color() so the permuted vector covers both the old size and the
    // order.
    std::vector<TColor> moved(std::max(fRowColor.size(), Order.size()), color);
    for (size_t i = 0; i < moved.size(); ++i) {
      const size_t from = i < Order.size() ? static_cast<size_t>(Order[i]) : i;
      if (from < fRowColor.size())
        moved[i] = fRowColor[from];
    }
    fRowColor.swap(moved);
  }
}

// Change marks

void TFloatGridCells::SetCellChanged(int32_t ACol, int32_t ARow) {
  // Marks both the row and the column, so IsChanged and the bold-row painting see the change.
  SetRowUpdate(ARow, true);
  SetColUpdate(ACol, true);
  DoChange();
}

void TFloatGridCells::DoChange() {
  // Cell controls are hidden before the handler runs. OnChange is emptied during the call so a
  // change raised inside the handler does not call it again. TRestore puts the handler back even
  // if it throws, and this overwrites any assignment to OnChange made inside the handler.
  HideCellControls();
  if (!OnChange)
    return;
  TNotifyEvent handler = std::move(OnChange);
  OnChange = nullptr;
  struct TRestore {
    TNotifyEvent& target;
    TNotifyEvent& handler;
    ~TRestore() { target = std::move(handler); }
  } restore{OnChange, handler};
  handler(EventSender());
}

void TFloatGridCells::ClearUpdate() {
  // Lists 1 and 2 hold the change marks. If the editor is open over a marked row or column, that
  // cell is marked again so the edit in progress keeps its mark.
  const bool markAgain = CellEditorOpen() && (GetColUpdate(Col()) || GetRowUpdate(Row()));
  BoolList(1).clear();
  BoolList(2).clear();
  if (markAgain) {
    SetColUpdate(Col(), true);
    SetRowUpdate(Row(), true);
  }
}

bool TFloatGridCells::IsChanged() const {
  return BoolList(1).contains(u'1') || BoolList(2).contains(u'1');
}

void TFloatGridCells::SetIsChanged(bool Value) {
  // False clears the marks. True is accepted only when something is already marked; otherwise it
  // throws.
  if (!Value)
    ClearUpdate();
  else if (!IsChanged())
    throw EFloatGridError(QString::fromLatin1(SCannotSetChanged));
}

void TFloatGridCells::SetValueChanged(const QString& Name, int32_t Index) {
  const TGridCoord cell = ValueCell(Name, Index);
  SetCellChanged(cell.X, cell.Y);
}

// Rows and columns

int32_t TFloatGridCells::InsertRow(int32_t beforeRow) {
  // -1 means the current row. A row is appended, emptied, moved into place and made current, and
  // its index is returned.
  if (beforeRow == -1)
    beforeRow = Row();
  AddRow();
  const int32_t last = RowCount() - 1;
  for (int32_t c = 0; c < ColCount(); ++c)
    SetCells(c, last, QString());
  MoveRow(last, beforeRow);
  SetRow(beforeRow);
  return beforeRow;
}

int32_t TFloatGridCells::InsertCol(int32_t beforeCol) {
  // -1 means the current column. Only the BaseRowCount rows are emptied in the new column.
  if (beforeCol == -1)
    beforeCol = Col();
  AddCol();
  const int32_t last = ColCount() - 1;
  for (int32_t r = 0; r < BaseRowCount(); ++r)
    SetCells(last, r, QString());
  MoveColumn(last, beforeCol);
  SetCol(beforeCol);
  return beforeCol;
}

void TFloatGridCells::RemoveRow(int32_t ARow) {
  if (ARow == -1)
    ARow = Row();
  // Fixed rows cannot be removed. When a single non-fixed row is left, the row count shrinks
  // instead of calling DeleteRow; that row is the last one.
  if (ARow < FixedRows())
    throw EFloatGridError(QString::fromLatin1(SCannotDeleteFixedRow));
  const int32_t current = Row();
  if (RowCount() - FixedRows() > 1)
    DeleteRow(ARow);
  else
    SetRowCount(RowCount() - 1);
  // The previous current row is kept, clamped to the new last row, but only if that row is not
  // fixed.
  const int32_t row = std::min(current, RowCount() - 1);
  if (row >= FixedRows())
    SetRow(row);
}

void TFloatGridCells::RemoveCol(int32_t ACol) {
  // The current column moves only when the column was named explicitly; with -1 it is left to the
  // grid.
  const bool given = ACol != -1;
  if (!given)
    ACol = Col();
  if (ACol < FixedCols())
    throw EFloatGridError(QString::fromLatin1(SCannotDeleteFixedCol));
  if (ColCount() - FixedCols() > 1)
    DeleteColumn(ACol);
  else
    SetColCount(ColCount() - 1);
  if (given) {
    const int32_t col = std::min(ACol, ColCount() - 1);
    if (col >= FixedCols())
      SetCol(col);
  }
}

void TFloatGridCells::RemoveSelectedRows() {
  {
    TLockScope lock(LockCount);
    const TGridRect selection = Selection();
    // Rows are removed from the bottom up so the indices still to visit do not shift. The lock
    // defers the resize to a single call afterwards.
    for (int32_t r = selection.Bottom; r >= selection.Top; --r)
      RemoveRow(r);
  }
  SetBoundsToCells(AutoSizeWidth(), AutoSizeHeight());
}

void TFloatGridCells::RemoveSelectedColumns() {
  {
    TLockScope lock(LockCount);
    const TGridRect selection = Selection();
    for (int32_t c = selection.Right; c >= selection.Left; --c)
      RemoveCol(c);
  }
  SetBoundsToCells(AutoSizeWidth(), AutoSizeHeight());
}

// Clearing

void TFloatGridCells::Clear() {
  // Objects are released in every cell but text only in non-fixed cells. Every non-fixed row and
  // column is then marked changed, and one change event and one range event follow.
  const int32_t cols = ColCount(), rows = BaseRowCount();
  for (int32_t r = 0; r < rows; ++r)
    for (int32_t c = 0; c < cols; ++c) {
      if (GetObjects(c, r))
        SetObjects(c, r, nullptr);
      if (!IsFixedCell(c, r) && !GetCells(c, r).isEmpty())
        SetCells(c, r, QString());
    }
  for (int32_t r = FixedRows(); r < RowCount(); ++r)
    SetRowUpdate(r, true);
  for (int32_t c = FixedCols(); c < cols; ++c)
    SetColUpdate(c, true);
  DoChange();
  DoChangedRange({FixedCols(), FixedRows(), ColCount() - 1, RowCount() - 1}, TFloatGridChangedState::csClear);
}

void TFloatGridCells::ClearAll() {
  // Unlike Clear, fixed cells are emptied too, the change marks are cleared, and no events are
  // raised.
  const int32_t cols = ColCount(), rows = BaseRowCount();
  for (int32_t r = 0; r < rows; ++r)
    for (int32_t c = 0; c < cols; ++c) {
      if (GetObjects(c, r))
        SetObjects(c, r, nullptr);
      if (!GetCells(c, r).isEmpty())
        SetCells(c, r, QString());
    }
  ClearUpdate();
}

void TFloatGridCells::ClearSelection(bool IncludeID) {
  const TGridRect selection = Selection();
  const int32_t width = selection.Right - selection.Left + 1;
  // One flag per selected cell, indexed (r - Top) x width + (c - Left); example: width 3 and cell
  // (Left+1, Top+1) give index 4. DoChangedCells reports only the cells that were writable.
  std::vector<bool> written(static_cast<size_t>(width * (selection.Bottom - selection.Top + 1)), false);
  for (int32_t r = selection.Top; r <= selection.Bottom; ++r)
    for (int32_t c = selection.Left; c <= selection.Right; ++c) {
      if (!IsCellWritable(c, r))
        continue;
      written[static_cast<size_t>((r - selection.Top) * width + c - selection.Left)] = true;
      SetCells(c, r, QString());
      if (IncludeID)
        SetObjects(c, r, nullptr);
      SetRowUpdate(r, true);
      SetColUpdate(c, true);
    }
  DoChange();
  DoChangedCells(
      selection,
      [&](int32_t c, int32_t r) { return written[static_cast<size_t>((r - selection.Top) * width + c - selection.Left)]; },
      TFloatGridChangedState::csClear);
}

void TFloatGridCells::SetDefaultValues() {
  // FValueNames entries read "name=default" and align with the rows (ftRows) or the columns.
  // Entries without '=' are skipped. Each default is written across the non-fixed cells of its row
  // or column.
  const bool rows = FFormatType == TFormatType::ftRows;
  const int32_t first = rows ? FixedRows() : FixedCols();
  const int32_t last = rows ? RowCount() : ColCount();
  for (int32_t index = first; index < last && index < FValueNames.Count(); ++index) {
    const QString& entry = FValueNames[index];
    const qsizetype eq = entry.indexOf(u'=');
    if (eq < 0)
      continue;
    const QString value = GetDefaultValue(entry.left(eq));
    if (rows)
      for (int32_t c = FixedCols(); c < ColCount(); ++c)
        SetCells(c, index, value);
    else
      for (int32_t r = FixedRows(); r < RowCount(); ++r)
        SetCells(index, r, value);
  }
}

QString TFloatGridCells::GetDefaultValue(const QString& Name) {
  // The default is the text after the first '=' and before the first ','. Unless the format record
  // at that index is Text, it is parsed with a point separator and reformatted with the grid's
  // FormatSettings. Example: "Width=2.5,mm" gives "2.5" in the grid's number format.
  const qsizetype index = FValueNames.IndexOfName(Name);
  if (index < 0)
    return QString();
  const QString& entry = FValueNames[index];
  QString text = entry.mid(entry.indexOf(u'=') + 1);
  const qsizetype comma = text.indexOf(u',');
  if (comma >= 0)
    text.truncate(comma);
  const bool textFormat = index < static_cast<qsizetype>(fFormatRecords.size()) && fFormatRecords[index]->Text;
  double value = 0;
  if (!textFormat && TryStrToFloat(text, value, PointFormatSettings.DecimalSeparator))
    text = FloatToStr(value, FormatSettings());
  return text;
}

void TFloatGridCells::ResetCell(int32_t ACol, int32_t ARow) {
  // The object is dropped, and the text falls back to the default of the name at the cell's format
  // index, or to empty. It is written only when it differs, avoiding needless change
  // notifications.
  if (GetObjects(ACol, ARow))
    SetObjects(ACol, ARow, nullptr);
  const int32_t index = FormatIndex(ACol, ARow);
  const QString entry = index >= 0 && index < FValueNames.Count() ? FValueNames[index] : QString();
  const qsizetype eq = entry.indexOf(u'=');
  const QString text = eq < 0 ? QString() : GetDefaultValue(entry.left(eq));
  if (text != GetCells(ACol, ARow))
    SetCells(ACol, ARow, text);
}

void TFloatGridCells::ResetNewRow(int32_t ARow) {
  // Bold, change and button flags are cleared, and each cell of the row is reset to its default.
  SetRowBold(ARow, false);
  SetRowUpdate(ARow, false);
  SetFixedColButton(ARow, false);
  // A new row does not inherit the hidden flag or the colour of a row that once stood at its index.
  SetBoolList(ARow, 7, false);
  if (ARow < static_cast<int32_t>(fRowColor.size()))
    fRowColor[static_cast<size_t>(ARow)] = Color();
  for (int32_t c = 0; c < ColCount(); ++c)
    ResetCell(c, ARow);
}

void TFloatGridCells::SizeChanged(int32_t OldColCount, int32_t OldRowCount) {
  // Only when fClearDataOnSizeChange is set are the columns and rows added since the old counts
  // reset. Negative old counts are treated as 0. The resize, the OnSizeChanged event and the
  // header update happen in every case.
  if (fClearDataOnSizeChange) {
    const int32_t cols = ColCount(), rows = RowCount();
    for (int32_t c = std::max(OldColCount, 0); c < cols; ++c) {
      SetColUpdate(c, false);
      SetFixedRowButton(c, false);
      for (int32_t r = 0; r < rows; ++r)
        ResetCell(c, r);
    }
    for (int32_t r = std::max(OldRowCount, 0); r < rows; ++r)
      ResetNewRow(r);
  }
  SetBoundsToCells(AutoSizeWidth(), AutoSizeHeight());
  if (OnSizeChanged)
    OnSizeChanged(EventSender());
  UpdateHeaders();
}

// Values by name

int32_t TFloatGridCells::GetSafeValueIndex(const QString& Name) const {
  // An exact match of the whole entry is tried first, then a match by name.
  const qsizetype exact = FValueNames.IndexOf(Name);
  if (exact >= 0)
    return static_cast<int32_t>(exact);
  return static_cast<int32_t>(FValueNames.IndexOfName(Name));
}

int32_t TFloatGridCells::GetValueIndex(const QString& Name) const {
  // Throws when the name is unknown, so every value accessor below fails the same way.
  const int32_t index = GetSafeValueIndex(Name);
  if (index < 0)
    throw EFloatGridError(Format(QString::fromLatin1(SValueNameNotFound), {Name}));
  return index;
}

QString TFloatGridCells::GetSafeValueName(int32_t Idx) const {
  // Returns the part before '=', the whole entry if it has none, and empty for an index out of
  // range.
  if (Idx < 0 || Idx >= FValueNames.Count())
    return QString();
  const QString& entry = FValueNames[Idx];
  const qsizetype eq = entry.indexOf(u'=');
  return eq < 0 ? entry : entry.left(eq);
}

QString TFloatGridCells::GetSafeValueHint(int32_t Idx) const {
  return Idx >= 0 && Idx < FValueHints.Count() ? FValueHints[Idx] : QString();
}

TGridCoord TFloatGridCells::ValueCell(const QString& Name, int32_t Index) const {
  // In ftColumn format the value index is the column and Index the row; otherwise they swap.
  // Example: in ftRows, "Width" at entry 3 with Index 5 gives cell (5, 3).
  const int32_t value = GetValueIndex(Name);
  return FFormatType == TFormatType::ftColumn ? TGridCoord{value, Index} : TGridCoord{Index, value};
}

QString TFloatGridCells::GetValueAsString(const QString& Name, int32_t Index) const {
  const TGridCoord cell = ValueCell(Name, Index);
  return GetCells(cell.X, cell.Y);
}

void TFloatGridCells::SetValueAsString(const QString& Name, int32_t Index, const QString& Value) {
  const TGridCoord cell = ValueCell(Name, Index);
  SetCells(cell.X, cell.Y, Value);
}

QString TFloatGridCells::GetValueAsDisplay(const QString& Name, int32_t Index) {
  const TGridCoord cell = ValueCell(Name, Index);
  return GetCellDisplay(cell.X, cell.Y);
}

double TFloatGridCells::GetValueAsDouble(const QString& Name, int32_t Index) {
  const TGridCoord cell = ValueCell(Name, Index);
  return GetCell(cell.X, cell.Y);
}

void TFloatGridCells::SetValueAsDouble(const QString& Name, int32_t Index, double Value) {
  const TGridCoord cell = ValueCell(Name, Index);
  SetCell(cell.X, cell.Y, Value);
}

int32_t TFloatGridCells::GetValueAsInteger(const QString& Name, int32_t Index) {
  const TGridCoord cell = ValueCell(Name, Index);
  return GetCellAsInteger(cell.X, cell.Y);
}

void TFloatGridCells::SetValueAsInteger(const QString& Name, int32_t Index, int32_t Value) {
  const TGridCoord cell = ValueCell(Name, Index);
  SetCellAsInteger(cell.X, cell.Y, Value);
}

bool TFloatGridCells::GetValueAsBool(const QString& Name, int32_t Index) {
  const TGridCoord cell = ValueCell(Name, Index);
  return GetCellAsBool(cell.X, cell.Y);
}

void TFloatGridCells::SetValueAsBool(const QString& Name, int32_t Index, bool Value) {
  const TGridCoord cell = ValueCell(Name, Index);
  SetCellAsBool(cell.X, cell.Y, Value);
}

TDateTime TFloatGridCells::GetValueAsDateTime(const QString& Name, int32_t Index) {
  const TGridCoord cell = ValueCell(Name, Index);
  return GetCellDateTime(cell.X, cell.Y);
}

void TFloatGridCells::SetValueAsDateTime(const QString& Name, int32_t Index, TDateTime Value) {
  const TGridCoord cell = ValueCell(Name, Index);
  SetCellDateTime(cell.X, cell.Y, Value);
}

int32_t TFloatGridCells::GetValueID(const QString& Name, int32_t Index) const {
  const TGridCoord cell = ValueCell(Name, Index);
  return GetCellID(cell.X, cell.Y);
}

void TFloatGridCells::SetValueID(const QString& Name, int32_t Index, int32_t Value) {
  const TGridCoord cell = ValueCell(Name, Index);
  SetCellID(cell.X, cell.Y, Value);
}

bool TFloatGridCells::GetValueIsValid(const QString& Name, int32_t Index) const {
  // Valid when the stored text parses as a float with the default separator.
  double value = 0;
  return TryStrToFloat(GetValueAsString(Name, Index), value);
}
