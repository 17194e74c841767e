/*
 * Holds a string grid's text and objects in sparse per-row lists, and shows any single row or
 * column as a fixed-length TStrings view. A row's list is created only when one of its cells is
 * written. Reads of unwritten cells give an empty string or null. A view's FIndex encodes its
 * line: a value above zero is row FIndex-1, below zero is column -FIndex-1, and zero is no line at
 * all. Writes go through SetCells and SetObjects, which repaint at once or, during an update, once
 * at its end. Moving or reordering rows and columns reorders the stored lists.
 */
#include "FloatGridBase.h"

#include "base/ShownText.h"
#include "base/StringList.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <vector>

namespace {

// More than 256 rows, or 512 columns for ColQuantum, picks the large quantum. It is chosen from
// the counts at construction.
TSPAQuantum RowQuantum(int32_t rowCount) {
  return rowCount > 256 ? TSPAQuantum::SPALarge : TSPAQuantum::SPASmall;
}

TSPAQuantum ColQuantum(int32_t colCount) {
  return colCount > 512 ? TSPAQuantum::SPALarge : TSPAQuantum::SPASmall;
}

}  // namespace

// TStringGridStrings

int32_t TStringGridStrings::Count() const {
  // A row view has one entry per column, and a column view one per row. For example, FIndex 3 is
  // row 2 with ColCount entries.
  if (FIndex == 0)
    return 0;
  return FIndex > 0 ? FGrid->ColCount() : FGrid->RowCount();
}

QString TStringGridStrings::Strings(int32_t Index) const {
  if (FIndex == 0)
    return {};
  // For example, FIndex -1 reads column 0, entry Index being the row.
  return FIndex > 0 ? FGrid->GetCells(Index, FIndex - 1) : FGrid->GetCells(-FIndex - 1, Index);
}

void TStringGridStrings::SetStrings(int32_t Index, const QString& S) {
  if (FIndex > 0)
    FGrid->SetCells(Index, FIndex - 1, S);
  else if (FIndex < 0)
    FGrid->SetCells(-FIndex - 1, Index, S);
}

void* TStringGridStrings::Objects(int32_t Index) const {
  if (FIndex == 0)
    return nullptr;
  return FIndex > 0 ? FGrid->GetObjects(Index, FIndex - 1) : FGrid->GetObjects(-FIndex - 1, Index);
}

void TStringGridStrings::SetObjects(int32_t Index, void* AObject) {
  if (FIndex > 0)
    FGrid->SetObjects(Index, FIndex - 1, AObject);
  else if (FIndex < 0)
    FGrid->SetObjects(-FIndex - 1, Index, AObject);
}

// Fills the first empty entry and never grows the line. An empty S is stored as a space so the
// slot counts as taken afterwards. A full line returns -1.
int32_t TStringGridStrings::Add(const QString& S) {
  for (int32_t i = 0; i < Count(); ++i) {
    if (Strings(i).isEmpty()) {
      SetStrings(i, S.isEmpty() ? QStringLiteral(" ") : S);
      return i;
    }
  }
  return -1;
}

// The view's length is set by the grid, so inserting raises an error, and so does deleting.
void TStringGridStrings::Insert(int32_t, const QString&) {
  InvalidGridOp(SCannotInsertDelete);
}

void TStringGridStrings::Delete(int32_t) {
  InvalidGridOp(SCannotInsertDelete);
}

// A row view clears only the entries stored for it. A column view writes every row's entry, from
// the last row to the first.
void TStringGridStrings::Clear() {
  if (FIndex > 0) {
    FGrid->ClearRowEntries(FIndex - 1);
  } else if (FIndex < 0) {
    for (int32_t i = Count() - 1; i >= 0; --i) {
      SetObjects(i, nullptr);
      SetStrings(i, QString());
    }
  }
}

void TStringGridStrings::Assign(const TStrings& Source) {
  TStringsBatch batch(*this);
  // Only the shorter of the two lengths is copied, so extra source lines are dropped.
  const int32_t count = std::min(Source.Count(), Count());
  for (int32_t i = 0; i < count; ++i) {
    SetStrings(i, Source.Strings(i));
    SetObjects(i, Source.Objects(i));
  }
}

void TStringGridStrings::Assign(const TStringList& Source) {
  TStringsBatch batch(*this);
  const auto count = std::min(static_cast<int32_t>(Source.Count()), Count());
  for (int32_t i = 0; i < count; ++i) {
    SetStrings(i, Source.Strings(i));
    SetObjects(i, Source.Objects(i));
  }
}

// While updating, cell writes mark the grid and skip repainting.
void TStringGridStrings::SetUpdateState(bool Updating) {
  FGrid->SetUpdateState(Updating);
}

// TStringGridEx

TStringGridEx::TStringGridEx(QWidget* AOwner)
    : TDrawGridEx(AOwner), FData(RowQuantum(F.RowCount)), FRows(RowQuantum(F.RowCount)), FCols(ColQuantum(F.ColCount)) {}

TStringGridEx::~TStringGridEx() = default;

// Rows are made only on write. Readers use FData.Get and treat a missing row as empty.
TStringSparseList* TStringGridEx::EnsureRow(int32_t ARow) {
  TStringSparseList* row = FData.Get(ARow);
  return row ? row : FData.Put(ARow, std::make_unique<TStringSparseList>());
}

// One view per index is kept and owned by Views, so repeated calls return the same pointer.
TStringGridStrings* TStringGridEx::EnsureView(TSparseOwner<TStringGridStrings>& Views, int32_t Index, int32_t Encoded) {
  TStringGridStrings* view = Views.Get(Index);
  return view ? view : Views.Put(Index, std::make_unique<TStringGridStrings>(this, Encoded));
}

QString TStringGridEx::GetCells(int32_t ACol, int32_t ARow) const {
  CheckCell(ACol, ARow);
  const TStringSparseList* row = FData.Get(ARow);
  return row ? row->Strings(ACol) : QString();
}

void TStringGridEx::SetCells(int32_t ACol, int32_t ARow, const QString& Value) {
  CheckCell(ACol, ARow);
  EnsureRow(ARow)->SetStrings(ACol, Value);
  UpdateCell(ACol, ARow);
}

void* TStringGridEx::GetObjects(int32_t ACol, int32_t ARow) const {
  CheckCell(ACol, ARow);
  const TStringSparseList* row = FData.Get(ARow);
  return row ? row->Objects(ACol) : nullptr;
}

void TStringGridEx::SetObjects(int32_t ACol, int32_t ARow, void* Value) {
  CheckCell(ACol, ARow);
  EnsureRow(ARow)->SetObjects(ACol, Value);
  UpdateCell(ACol, ARow);
}

TStrings* TStringGridEx::GetCols(int32_t Index) {
  CheckCell(Index, 0);
  // Column Index is encoded as -Index-1, so column 0 gets -1.
  return EnsureView(FCols, Index, -Index - 1);
}

void TStringGridEx::SetCols(int32_t Index, const TStrings& Value) {
  GetCols(Index)->Assign(Value);
}

TStrings* TStringGridEx::GetRows(int32_t Index) {
  CheckCell(0, Index);
  return EnsureView(FRows, Index, Index + 1);
}

void TStringGridEx::SetRows(int32_t Index, const TStrings& Value) {
  GetRows(Index)->Assign(Value);
}

void TStringGridEx::ClearRowEntries(int32_t ARow) {
  TStringSparseList* row = FData.Get(ARow);
  if (!row)
    return;
  // The indexes are gathered first, so the list is not changed while ForAll walks it.
  std::vector<int32_t> indexes;
  row->ForAll([&indexes](int32_t index, const QString&, void*) {
    indexes.push_back(index);
    return 0;
  });
  for (int32_t index : indexes) {
    // Cells inside the grid go through SetObjects and SetCells and are repainted. Entries beyond
    // ColCount are cleared in the row list directly.
    if (index < F.ColCount) {
      SetObjects(index, ARow, nullptr);
      SetCells(index, ARow, QString());
    } else {
      // A cell kept beyond the column count.
      row->SetObjects(index, nullptr);
      row->SetStrings(index, QString());
    }
  }
}

void TStringGridEx::UpdateCell(int32_t ACol, int32_t ARow) {
  // During an update, FNeedsUpdating records the write in place of a repaint.
  if (!FUpdating)
    InvalidateCell(ACol, ARow);
  else
    FNeedsUpdating = true;
  // The editor reloads when its cell changes, except while FEditUpdate is nonzero, as it is during
  // a write made by the editor itself.
  if (ACol == F.Current.X && ARow == F.Current.Y && FEditUpdate == 0)
    InvalidateEditor();
}

void TStringGridEx::SetUpdateState(bool Updating) {
  FUpdating = Updating;
  // The writes deferred during an update become one whole-grid repaint at its end.
  if (!Updating && FNeedsUpdating) {
    InvalidateGrid();
    FNeedsUpdating = false;
  }
}

QString TStringGridEx::GetEditText(int32_t ACol, int32_t ARow) {
  QString result = GetCells(ACol, ARow);
  // The handler may replace the text the editor gets.
  if (OnGetEditText)
    OnGetEditText(this, ACol, ARow, result);
  return result;
}

void TStringGridEx::SetEditText(int32_t ACol, int32_t ARow, const QString& Value) {
  {
    // The destructor re-enables editor updates however the block is left, so the write below does
    // not reload the editor it came from.
    struct TEditUpdate {
      TStringGridEx* grid;
      ~TEditUpdate() { grid->EnableEditUpdate(); }
    } editUpdate{this};
    DisableEditUpdate();
    if (Value != GetCells(ACol, ARow))
      SetCells(ACol, ARow, Value);
  }
  TDrawGridEx::SetEditText(ACol, ARow, Value);
}

void TStringGridEx::ColumnMoved(int32_t FromIndex, int32_t ToIndex) {
  // Each stored row moves its entry from FromIndex to ToIndex.
  FData.List.ForAll([FromIndex, ToIndex](int32_t, void* row) {
    static_cast<TStringSparseList*>(row)->Move(FromIndex, ToIndex);
    return 0;
  });
  InvalidateGrid();
  TDrawGridEx::ColumnMoved(FromIndex, ToIndex);
}

void TStringGridEx::RowMoved(int32_t FromIndex, int32_t ToIndex) {
  FData.List.Move(FromIndex, ToIndex);
  InvalidateGrid();
  TDrawGridEx::RowMoved(FromIndex, ToIndex);
}

void TStringGridEx::RowsPermuted(const std::vector<int32_t>& Order) {
  FData.List.Permute(Order);
  TDrawGridEx::RowsPermuted(Order);
}

// The text 6 pixels in from the cell's left edge (right edge from right to left), centred vertically, clipped
// to the cell; the rectangle passed on leaves out the first 4 pixels.
void TStringGridEx::DrawCell(int32_t ACol, int32_t ARow, const TRect& ARect, TGridDrawState AState) {
  TRect rect = ARect;
  if (DefaultDrawing()) {
    const bool rightToLeft = isRightToLeft();
    if (rightToLeft)
      rect.Right -= 4;
    else
      rect.Left += 4;
    const QString text = GetCells(ACol, ARow);
    QPainter* canvas = Canvas();
    if (!text.isEmpty() && canvas && !rect.IsEmpty()) {
      const QFontMetrics metrics(canvas->font());
      const int32_t textHeight = metrics.height();
      // The text is centred: a 24-pixel rectangle with 16-pixel text starts 4 below its top.
      const int32_t top = rect.Top + (rect.Height() - textHeight) / 2;
      const QRect cell = rect.ToQRect();
      canvas->save();
      canvas->setClipRect(cell, Qt::IntersectClip);
      const int flags = Qt::AlignTop | Qt::TextSingleLine | (rightToLeft ? Qt::AlignRight : Qt::AlignLeft);
      // Clipped to the cell, the text shows no more characters than the cell is wide in pixels.
      canvas->drawText(QRect(rect.Left + 2, top, rect.Width() - 4, textHeight), flags | Qt::TextDontClip,
                       ShownPart(text, rect.Width()));
      canvas->restore();
    }
  }
  TDrawGridEx::DrawCell(ACol, ARow, rect, AState);
}
