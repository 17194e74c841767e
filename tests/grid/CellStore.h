/*
 * Implements the typed grid's cell model on a vector of row records, each holding its own texts,
 * object pointers and height, so moving or permuting a row carries all three together. A row's
 * text and object vectors start empty and grow only when a cell is written through Cell, which
 * keeps both the same length. Reads past their end yield an empty text or null. After reordering
 * rows the store tells the base through RowMoved or RowsPermuted, and through SizeChanged after a
 * count change. Tests read ColWidths, BoundsFitted and Refusals to see what the base asked of the
 * store.
 */
#pragma once

// The typed grid's cell model over a plain in-memory store, for tests without a widget. Rows hold their cells,
// tags and height and move whole, as the string grid's rows do.

#include "grid/FloatGridCells.h"

#include <vector>

class TCellStore : public TFloatGridCells {
public:
  // Only the rows are created here; the column count is just a number, and cells appear when first
  // written.
  TCellStore(int32_t Cols = 5, int32_t Rows = 5) : fCols(Cols) {
    fRows.resize(static_cast<size_t>(Rows));
  }

  QString GetCells(int32_t ACol, int32_t ARow) const override {
    const TRowData* row = Find(ARow);
    // A row whose Texts is not longer than ACol has never had that cell written, so it reads as an
    // empty text.
    return row && ACol < static_cast<int32_t>(row->Texts.size()) ? row->Texts[static_cast<size_t>(ACol)] : QString();
  }
  void SetCells(int32_t ACol, int32_t ARow, const QString& Value) override { Cell(ACol, ARow).first = Value; }
  void* GetObjects(int32_t ACol, int32_t ARow) const override {
    const TRowData* row = Find(ARow);
    return row && ACol < static_cast<int32_t>(row->Objects.size()) ? row->Objects[static_cast<size_t>(ACol)] : nullptr;
  }
  // Writes through the pointer Cell returns into the row's Objects vector.
  void SetObjects(int32_t ACol, int32_t ARow, void* Value) override { *Cell(ACol, ARow).second = Value; }
  int32_t FixedCols() const override { return fFixedCols; }
  int32_t FixedRows() const override { return fFixedRows; }
  int32_t GetRowHeights(int32_t Index) const override {
    // Rows outside the store report 18, the same height a new TRowData gets and DefaultRowHeight
    // returns.
    return Index >= 0 && Index < static_cast<int32_t>(fRows.size()) ? fRows[static_cast<size_t>(Index)].Height : 18;
  }
  void SetRowHeights(int32_t Index, int32_t Value) override { fRows.at(static_cast<size_t>(Index)).Height = Value; }
  void SetColWidths(int32_t Index, int32_t Value) override {
    // Widths never set are filled with 64: setting index 3 first gives {64, 64, 64, Value}.
    if (ColWidths.size() <= static_cast<size_t>(Index))
      ColWidths.resize(static_cast<size_t>(Index) + 1, 64);
    ColWidths[static_cast<size_t>(Index)] = Value;
  }
  int32_t DefaultRowHeight() const override { return 18; }
  void MoveRow(int32_t FromIndex, int32_t ToIndex) override {
    // The row is moved out before the erase so its texts, objects and height travel as one;
    // ToIndex counts positions after the erase.
    TRowData row = std::move(fRows.at(static_cast<size_t>(FromIndex)));
    fRows.erase(fRows.begin() + FromIndex);
    fRows.insert(fRows.begin() + ToIndex, std::move(row));
    // Keeps the current row on the row that moved.
    if (fCurrent.Y == FromIndex)
      fCurrent.Y = ToIndex;
    // The base hears of the move only once the vector is in its new order.
    RowMoved(FromIndex, ToIndex);
  }
  void MoveColumn(int32_t FromIndex, int32_t ToIndex) override {
    for (TRowData& row : fRows) {
      // Padding every row to fCols makes FromIndex and ToIndex valid even in rows never written
      // that far; it also drops any cell past fCols.
      row.Texts.resize(static_cast<size_t>(fCols));
      row.Objects.resize(static_cast<size_t>(fCols));
      const QString text = row.Texts[static_cast<size_t>(FromIndex)];
      void* object = row.Objects[static_cast<size_t>(FromIndex)];
      row.Texts.erase(row.Texts.begin() + FromIndex);
      row.Objects.erase(row.Objects.begin() + FromIndex);
      row.Texts.insert(row.Texts.begin() + ToIndex, text);
      row.Objects.insert(row.Objects.begin() + ToIndex, object);
    }
  }
  void PermuteRows(const std::vector<int32_t>& Order) override {
    // Position i takes old row Order[i]: with three rows, Order {0, 2, 1} swaps rows 1 and 2.
    std::vector<TRowData> rows(fRows.size());
    for (size_t i = 0; i < Order.size(); ++i)
      rows[i] = fRows[static_cast<size_t>(Order[i])];
    fRows.swap(rows);
    RowsPermuted(Order);
  }
  int32_t Col() const override { return fCurrent.X; }
  int32_t Row() const override { return fCurrent.Y; }
  void SetCol(int32_t Value) override { fCurrent.X = Value; }
  void SetRow(int32_t Value) override { fCurrent.Y = Value; }
  TGridRect Selection() const override { return fSelection; }
  TColor Color() const override { return clWhite; }
  void InvalidateGrid() override {}
  // Counts calls so a test can see how often the base fitted the bounds.
  void SetBoundsToCells(bool, bool) override { ++BoundsFitted; }

  // Collects what the base hands over so tests can compare refusal messages.
  void TellRefusals() override { Refusals << TakeRefusals(); }

  void SetSelection(const TGridRect& Value) { fSelection = Value; }
  void SetEditorOpen(bool Value) { fEditorOpen = Value; }
  int32_t BaseRows() const { return BaseRowCount(); }

  std::vector<int32_t> ColWidths;
  int32_t BoundsFitted = 0;
  QStringList Refusals;

protected:
  TCustomGridEx* EventSender() override { return nullptr; }
  int32_t BaseColCount() const override { return fCols; }
  void SetBaseColCount(int32_t Value) override {
    const int32_t old = fCols;
    // At least one column beyond the fixed ones always remains; SizeChanged gets the old column
    // count and the unchanged row count.
    fCols = std::max(Value, fFixedCols + 1);
    if (fCols != old)
      SizeChanged(old, static_cast<int32_t>(fRows.size()));
  }
  int32_t BaseRowCount() const override { return static_cast<int32_t>(fRows.size()); }
  void SetBaseRowCount(int32_t Value) override {
    const int32_t old = BaseRowCount();
    // Same floor for rows: at least fFixedRows + 1 row remains.
    const int32_t count = std::max(Value, fFixedRows + 1);
    fRows.resize(static_cast<size_t>(count));
    if (count != old)
      SizeChanged(fCols, old);
  }
  void SetBaseFixedRows(int32_t Value) override { fFixedRows = Value; }
  void SetBaseFixedCols(int32_t Value) override { fFixedCols = Value; }
  void DeleteRow(int32_t ARow) override {
    // The row is first moved to the end, so the resize that follows drops it, and RowMoved has
    // already let the base follow it.
    MoveRow(ARow, BaseRowCount() - 1);
    SetBaseRowCount(BaseRowCount() - 1);
  }
  void DeleteColumn(int32_t ACol) override {
    // As DeleteRow: the column is moved last and then cut off by the smaller count.
    MoveColumn(ACol, fCols - 1);
    SetBaseColCount(fCols - 1);
  }
  void StoreEditText(int32_t ACol, int32_t ARow, const QString& Value) override { SetCells(ACol, ARow, Value); }
  bool CellEditorOpen() const override { return fEditorOpen; }
  void DisarmEditor() override {}
  void HideCellControls() override {}

private:
  struct TRowData {
    std::vector<QString> Texts;
    std::vector<void*> Objects;
    int32_t Height = 18;
  };
  const TRowData* Find(int32_t ARow) const {
    return ARow >= 0 && ARow < static_cast<int32_t>(fRows.size()) ? &fRows[static_cast<size_t>(ARow)] : nullptr;
  }
  // Returns the text by reference and the object slot by pointer; both point into the row's
  // vectors and stay valid only until those resize. at throws for a row outside the store.
  std::pair<QString&, void**> Cell(int32_t ACol, int32_t ARow) {
    TRowData& row = fRows.at(static_cast<size_t>(ARow));
    if (row.Texts.size() <= static_cast<size_t>(ACol)) {
      // Both vectors grow together, so Texts and Objects always have the same length.
      row.Texts.resize(static_cast<size_t>(ACol) + 1);
      row.Objects.resize(static_cast<size_t>(ACol) + 1);
    }
    return {row.Texts[static_cast<size_t>(ACol)], &row.Objects[static_cast<size_t>(ACol)]};
  }

  std::vector<TRowData> fRows;
  int32_t fCols;
  int32_t fFixedCols = 1;
  int32_t fFixedRows = 1;
  // Starts on the first data cell, given one fixed row and one fixed column.
  TGridCoord fCurrent{1, 1};
  TGridRect fSelection{1, 1, 1, 1};
  bool fEditorOpen = false;
};
