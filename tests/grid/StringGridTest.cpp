// The grid control's rules that need no display: properties, counts, selection, moves with their contents and the
// cell store behind Cells, Objects and the row and column views.
#include "grid/FloatGridBase.h"

#include "base/StringList.h"

#include <gtest/gtest.h>

namespace {

void ExpectGridError(const std::function<void()>& action, const char* message) {
  try {
    action();
    ADD_FAILURE() << "no exception, expected " << message;
  } catch (const EInvalidGridOperation& e) {
    EXPECT_EQ(e.Message(), QString::fromLatin1(message));
  }
}

void* Ptr(intptr_t value) {
  return reinterpret_cast<void*>(value);
}

// Exposes the protected operations the tests drive.
class TTestGrid : public TStringGridEx {
public:
  using TCustomGridEx::AdjustCount;
  using TCustomGridEx::DeleteColumn;
  using TCustomGridEx::DeleteRow;
  using TStringGridEx::GetEditText;
  using TStringGridEx::SetEditText;
};

}  // namespace

TEST(StringGrid, Defaults) {
  TTestGrid grid;
  EXPECT_EQ(grid.ColCount(), 5);
  EXPECT_EQ(grid.RowCount(), 5);
  EXPECT_EQ(grid.FixedCols(), 1);
  EXPECT_EQ(grid.FixedRows(), 1);
  EXPECT_EQ(grid.DefaultColWidth(), 64);
  EXPECT_EQ(grid.DefaultRowHeight(), 24);
  EXPECT_EQ(grid.GridLineWidth(), 1);
  EXPECT_EQ(grid.Options().ToBits(), 0x1Fu);
  EXPECT_EQ(grid.DrawingStyle(), TGridDrawingStyle::gdsThemed);
  EXPECT_EQ(grid.ScrollBars(), TScrollStyle::ssBoth);
  EXPECT_EQ(grid.BorderStyle(), TBorderStyle::bsSingle);
  EXPECT_EQ(grid.FixedColor(), clBtnFace);
  EXPECT_EQ(grid.Color(), clWindow);
  EXPECT_EQ(grid.GradientStartColor(), 0xFFFFFF);
  EXPECT_EQ(grid.GradientEndColor(), 0xD5D5D5);  // 0xF0F0F0 darkened by 25 steps of lightness
  EXPECT_TRUE(grid.DefaultDrawing());
  EXPECT_TRUE(grid.TabStop());
  EXPECT_FALSE(grid.EditorMode());
  EXPECT_FALSE(grid.DisableInactiveScrollbars());
  EXPECT_EQ(grid.size(), QSize(320, 120));
  EXPECT_EQ(grid.LeftCol(), 1);
  EXPECT_EQ(grid.TopRow(), 1);
  EXPECT_EQ(grid.Selection(), (TGridRect{1, 1, 1, 1}));
}

TEST(StringGrid, CountsKeepFixedCountsBelowThem) {
  TTestGrid grid;
  grid.SetColCount(0);
  EXPECT_EQ(grid.ColCount(), 1);
  EXPECT_EQ(grid.FixedCols(), 0);  // one column: no fixed column can remain
  grid.SetColCount(6);
  grid.SetFixedCols(3);
  ExpectGridError([&] { grid.SetFixedCols(6); }, SFixedColTooBig);
  ExpectGridError([&] { grid.SetFixedRows(5); }, SFixedRowTooBig);
  ExpectGridError([&] { grid.SetFixedCols(-1); }, SGridIndexOutOfRange);
  EXPECT_EQ(grid.FixedCols(), 3);
  EXPECT_EQ(grid.Col(), 3);  // a fixed count change resets top-left, current cell and anchor
  EXPECT_EQ(grid.LeftCol(), 3);
  grid.SetColCount(3);
  EXPECT_EQ(grid.FixedCols(), 2);
  EXPECT_EQ(grid.Col(), 2);
  grid.SetRowCount(1);
  EXPECT_EQ(grid.FixedRows(), 0);
  EXPECT_EQ(grid.Row(), 0);
}

TEST(StringGrid, FailedSizeChangeRestoresTheCounts) {
  TTestGrid grid;
  grid.SetRowHeights(2, 30);
  ExpectGridError([&] { grid.SetRowCount(TGridExtents::MaxCount + 1); }, SGridTooLarge);
  EXPECT_EQ(grid.RowCount(), 5);
  EXPECT_EQ(grid.GetRowHeights(2), 30);

  class TFailingGrid : public TStringGridEx {
  public:
    bool Fail = true;

  protected:
    void SizeChanged(int32_t, int32_t) override {
      if (Fail) {
        Fail = false;
        throw EInvalidGridOperation(QStringLiteral("refused"));
      }
    }
  } failing;
  EXPECT_THROW(failing.SetColCount(8), EInvalidGridOperation);
  EXPECT_EQ(failing.ColCount(), 5);
}

TEST(StringGrid, LineSizes) {
  TTestGrid grid;
  EXPECT_EQ(grid.GetColWidths(5), 64);  // beyond the grid: the default
  ExpectGridError([&] { grid.SetColWidths(5, 10); }, SGridIndexOutOfRange);
  ExpectGridError([&] { grid.SetRowHeights(-1, 10); }, SGridIndexOutOfRange);
  ExpectGridError([&] { grid.SetTabStops(5, false); }, SGridIndexOutOfRange);
  grid.SetColWidths(2, 10);
  grid.SetRowHeights(3, -1);
  grid.SetTabStops(1, false);
  EXPECT_EQ(grid.GetColWidths(2), 10);
  EXPECT_EQ(grid.GetRowHeights(3), -1);
  EXPECT_FALSE(grid.GetTabStops(1));
  EXPECT_TRUE(grid.GetTabStops(2));
  grid.SetDefaultRowHeight(30);  // discards every individual height
  EXPECT_EQ(grid.GetRowHeights(3), 30);
  EXPECT_EQ(grid.GetColWidths(2), 10);

  grid.ChangeScale(3, 2);
  EXPECT_EQ(grid.GetColWidths(2), 15);
  EXPECT_EQ(grid.GetColWidths(1), 96);
  EXPECT_EQ(grid.DefaultColWidth(), 96);
  EXPECT_EQ(grid.DefaultRowHeight(), 45);
  grid.SetRowHeights(1, -1);
  grid.ChangeScale(2, 1);
  EXPECT_EQ(grid.GetRowHeights(1), -2);  // a hidden row stays hidden
}

TEST(StringGrid, SelectionIndexesAreChecked) {
  TTestGrid grid;
  ExpectGridError([&] { grid.SetSelection({1, 1, 5, 2}); }, SGridIndexOutOfRange);
  ExpectGridError([&] { grid.MoveCurrent(0, 5, true, false); }, SGridIndexOutOfRange);
  ExpectGridError([&] { grid.MoveAnchor({-1, 1}); }, SGridIndexOutOfRange);
  ExpectGridError([&] { grid.SetTopRow(5); }, SGridIndexOutOfRange);
  ExpectGridError([&] { grid.MoveColumn(1, 5); }, SGridIndexOutOfRange);
  ExpectGridError([&] { grid.MoveRow(-1, 2); }, SGridIndexOutOfRange);
  EXPECT_EQ(grid.Selection(), (TGridRect{1, 1, 1, 1}));

  int clicks = 0;
  grid.OnClick = [&clicks](TCustomGridEx*) { ++clicks; };
  grid.SetCol(9);  // ignored, yet reported as a click
  EXPECT_EQ(grid.Col(), 1);
  EXPECT_EQ(clicks, 1);

  grid.SetSelection({3, 4, 1, 2});
  EXPECT_EQ(grid.Selection(), (TGridRect{1, 2, 3, 4}));
  EXPECT_EQ(grid.Col(), 1);  // the current cell is the rectangle's bottom-right given
  EXPECT_EQ(grid.Row(), 2);
  grid.SetRowCount(6);  // a count change collapses the range onto the current cell
  EXPECT_EQ(grid.Selection(), (TGridRect{1, 2, 1, 2}));
}

TEST(StringGrid, SelectionRules) {
  TTestGrid grid;
  grid.SetRowCount(10);
  grid.MoveCurrent(2, 3, true, false);
  grid.MoveAnchor({4, 6});
  EXPECT_EQ(grid.Selection(), (TGridRect{2, 3, 4, 6}));

  // With goEditing there is no range: the anchor moves with the current cell.
  grid.SetOptions(grid.Options() + TGridOption::goEditing);
  grid.MoveAnchor({1, 1});
  EXPECT_EQ(grid.Selection(), (TGridRect{1, 1, 1, 1}));

  // Row select: whole rows from the first data column to the last column.
  TTestGrid rows;
  rows.SetRowCount(10);
  rows.SetOptions(rows.Options() + TGridOption::goRowSelect);
  rows.MoveCurrent(3, 4, true, false);
  EXPECT_EQ(rows.Col(), 1);
  EXPECT_EQ(rows.Selection(), (TGridRect{1, 4, 4, 4}));

  // A veto by SelectCell leaves everything as it was.
  TTestGrid veto;
  veto.OnSelectCell = [](TCustomGridEx*, int32_t ACol, int32_t, bool& CanSelect) { CanSelect = ACol != 3; };
  veto.MoveCurrent(3, 2, true, false);
  EXPECT_EQ(veto.Col(), 1);
  veto.MoveCurrent(2, 2, true, false);
  EXPECT_EQ(veto.Col(), 2);
}

TEST(StringGrid, CellStore) {
  TTestGrid grid;
  grid.SetRowCount(1001);
  grid.SetCells(3, 1000, "x");
  EXPECT_EQ(grid.GetCells(3, 1000), "x");
  EXPECT_EQ(grid.GetCells(2, 1000), "");
  EXPECT_EQ(grid.GetCells(2, 999), "");
  ExpectGridError([&] { grid.SetCells(5, 0, "y"); }, SGridIndexOutOfRange);
  ExpectGridError([&] { grid.GetCells(0, 1001); }, SGridIndexOutOfRange);
  ExpectGridError([&] { grid.SetObjects(-1, 0, nullptr); }, SGridIndexOutOfRange);

  grid.SetObjects(1, 1, Ptr(5));
  grid.SetCells(1, 1, "");
  EXPECT_EQ(grid.GetObjects(1, 1), Ptr(5));  // the object keeps the cell

  // Cells beyond a lowered count stay stored and come back.
  grid.SetCells(4, 2, "far");
  grid.SetColCount(3);
  grid.SetColCount(5);
  EXPECT_EQ(grid.GetCells(4, 2), "far");
}

TEST(StringGrid, RowAndColumnViews) {
  TTestGrid grid;
  TStrings* row = grid.GetRows(1);
  EXPECT_EQ(row->Count(), 5);
  EXPECT_EQ(row->Add(""), 0);  // an empty text is written as a single space
  EXPECT_EQ(grid.GetCells(0, 1), " ");
  EXPECT_EQ(row->Add("b"), 1);
  for (int i = 2; i < 5; ++i)
    row->SetStrings(i, "z");
  EXPECT_EQ(row->Add("c"), -1);  // full: the grid does not grow
  try {
    grid.GetCols(0)->Insert(0, "x");
    FAIL();
  } catch (const EInvalidGridOperation& e) {
    EXPECT_EQ(e.Message(), SCannotInsertDelete);
  }
  EXPECT_THROW(grid.GetCols(0)->Delete(0), EInvalidGridOperation);
  ExpectGridError([&] { grid.GetRows(5); }, SGridIndexOutOfRange);

  TStrings* column = grid.GetCols(2);
  EXPECT_EQ(column->Count(), 5);
  EXPECT_EQ(column->Strings(1), "z");
  EXPECT_EQ(grid.GetCols(2), column);  // a view is kept

  TStringList source(QStringList{"s0", "s1", "s2", "s3", "s4", "s5", "s6"});
  source.SetObjects(1, Ptr(3));
  grid.SetCols(3, *column);  // the same grid: column 3 takes column 2's texts
  EXPECT_EQ(grid.GetCells(3, 1), "z");
  grid.GetCols(4)->Assign(source);  // only as many items as the view has
  EXPECT_EQ(grid.GetCells(4, 4), "s4");
  EXPECT_EQ(grid.GetObjects(4, 1), Ptr(3));

  // Clearing a row view blanks its cells, also one kept beyond the column count.
  grid.SetCells(4, 3, "beyond");
  grid.SetObjects(4, 3, Ptr(9));
  grid.SetCells(1, 3, "in");
  grid.SetColCount(3);
  grid.GetRows(3)->Clear();
  grid.SetColCount(5);
  EXPECT_EQ(grid.GetCells(4, 3), "");
  EXPECT_EQ(grid.GetObjects(4, 3), nullptr);
  EXPECT_EQ(grid.GetCells(1, 3), "");

  grid.GetCols(4)->Clear();
  EXPECT_EQ(grid.GetCells(4, 4), "");
  EXPECT_EQ(grid.GetObjects(4, 1), nullptr);
}

TEST(StringGrid, MovesCarryTheirContents) {
  TTestGrid grid;
  grid.SetRowCount(8);
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 5; ++c)
      grid.SetCells(c, r, QStringLiteral("%1.%2").arg(c).arg(r));
  grid.SetRowHeights(2, 40);
  std::vector<std::pair<int, int>> moved;
  grid.OnRowMoved = [&moved](TCustomGridEx*, int32_t from, int32_t to) { moved.emplace_back(from, to); };

  grid.SetRow(4);
  grid.MoveRow(2, 5);
  EXPECT_EQ(grid.Row(), 3);  // rows between shift towards the old place
  EXPECT_EQ(grid.GetCells(1, 5), "1.2");
  EXPECT_EQ(grid.GetCells(1, 2), "1.3");
  EXPECT_EQ(grid.GetCells(1, 4), "1.5");
  EXPECT_EQ(grid.GetRowHeights(5), 40);
  EXPECT_EQ(moved, (std::vector<std::pair<int, int>>{{2, 5}}));
  grid.SetRow(2);
  grid.MoveRow(2, 5);
  EXPECT_EQ(grid.Row(), 5);

  grid.SetColWidths(1, 30);
  grid.SetCol(3);
  grid.MoveColumn(1, 3);
  EXPECT_EQ(grid.Col(), 2);
  EXPECT_EQ(grid.GetColWidths(3), 30);
  EXPECT_EQ(grid.GetCells(3, 0), "1.0");
  EXPECT_EQ(grid.GetCells(1, 0), "2.0");
  EXPECT_EQ(grid.GetCells(4, 0), "4.0");

  grid.DeleteRow(1);  // moved to the end, then the count drops
  EXPECT_EQ(grid.RowCount(), 7);
  EXPECT_EQ(grid.GetCells(0, 1), "0.4");
  grid.DeleteColumn(0);
  EXPECT_EQ(grid.ColCount(), 4);
  EXPECT_EQ(grid.GetCells(0, 0), "2.0");
}

TEST(StringGrid, AdjustCount) {
  TTestGrid grid;
  grid.SetRowCount(10);
  grid.SetRowHeights(3, 40);
  grid.SetRow(5);
  grid.AdjustCount(2, 2, true);
  EXPECT_EQ(grid.RowCount(), 12);
  EXPECT_EQ(grid.GetRowHeights(5), 40);
  EXPECT_EQ(grid.GetRowHeights(2), 24);
  EXPECT_EQ(grid.Row(), 7);
  grid.AdjustCount(6, -3, true);  // the current row was among the removed ones
  EXPECT_EQ(grid.RowCount(), 9);
  EXPECT_EQ(grid.Row(), 6);
  ExpectGridError([&] { grid.AdjustCount(8, -3, true); }, STooManyDeleted);
  ExpectGridError([&] { grid.AdjustCount(1, -8, true); }, STooManyDeleted);  // would leave only the fixed row
  ExpectGridError([&] { grid.AdjustCount(10, 1, true); }, SGridIndexOutOfRange);
  EXPECT_EQ(grid.RowCount(), 9);

  grid.SetTabStops(2, false);
  grid.AdjustCount(1, 1, false);
  EXPECT_EQ(grid.ColCount(), 6);
  EXPECT_FALSE(grid.GetTabStops(3));
  grid.SetTabStops(5, false);  // the tab stops follow the new count
}

TEST(StringGrid, EditTextStoresOnlyChanges) {
  TTestGrid grid;
  grid.SetCells(1, 1, "old");
  std::vector<QString> reported;
  grid.OnSetEditText = [&reported](TCustomGridEx*, int32_t, int32_t, const QString& value) {
    reported.push_back(value);
  };
  grid.OnGetEditText = [](TCustomGridEx*, int32_t, int32_t, QString& value) { value += "!"; };
  EXPECT_EQ(grid.GetEditText(1, 1), "old!");
  grid.SetEditText(1, 1, "old");
  grid.SetEditText(1, 1, "new");
  EXPECT_EQ(grid.GetCells(1, 1), "new");
  EXPECT_EQ(reported, (std::vector<QString>{"old", "new"}));
}
