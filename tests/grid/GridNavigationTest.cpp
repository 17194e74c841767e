/*
 * Tests TGridLayout's keyboard navigation and scrollbar arithmetic as plain calculations with no
 * widget involved. Each case builds a fresh layout, computes the draw info for a 300 x 200 client
 * and checks what CalcKeyMove, CalcScrollRange, CalcScrollPos, CalcScrollCommand or
 * CalcColOffsetCommand return. Nothing is applied back to the layout, so each result depends only
 * on the Current, Anchor, TopLeft, options and sizes set just before the call. Most expected
 * values follow from the ten-by-twenty layout: columns 1-3 and rows 1-7 fully visible, and a
 * largest top-left of (7, 13).
 */
#include "grid/GridLayout.h"

#include <gtest/gtest.h>

namespace {

// Modifier sets named so the case table reads as key plus modifier.
constexpr TShiftState None{};
constexpr TShiftState Shift{TShiftStateFlag::ssShift};
constexpr TShiftState Ctrl{TShiftStateFlag::ssCtrl};
constexpr TShiftState Alt{TShiftStateFlag::ssAlt};

// 10 columns of 64 and 20 rows of 24, one fixed of each; a 300 x 200 client shows columns 1-3 and rows 1-7
// fully; the largest top-left is (7, 13).
TGridLayout TenByTwenty() {
  // Only the counts are set; widths, heights, the fixed column and fixed row and the top-left all
  // come from the layout's defaults.
  TGridLayout layout;
  layout.ColCount = 10;
  layout.RowCount = 20;
  return layout;
}

}  // namespace

TEST(GridNavigation, KeyTable) {
  const TGridOptions rowSelect{TGridOption::goRowSelect};
  struct Case {
    const char* name;
    int key;
    TShiftState shift;
    TGridOptions extra;
    TGridCoord current, topLeft;
    TGridCoord newCurrent, newTopLeft;
    bool moveAnchor;
  };
  // Worked numbers: page down from top row 1 makes row 7, the last full one, both current and top;
  // near the end the top is already at its largest, 13, so only the current row moves, 18 to 19;
  // Ctrl+Right moves current and left column together to column 3, the last full column; Tab from
  // the last column 9 wraps to column 1, the first non-fixed one, on the next row.
  const Case cases[] = {
      {"down", Qt::Key_Down, None, {}, {1, 1}, {1, 1}, {1, 2}, {1, 1}, true},
      {"up at the first row", Qt::Key_Up, None, {}, {1, 1}, {1, 1}, {1, 1}, {1, 1}, true},
      {"right", Qt::Key_Right, None, {}, {1, 1}, {1, 1}, {2, 1}, {1, 1}, true},
      {"left at the first column", Qt::Key_Left, None, {}, {1, 1}, {1, 1}, {1, 1}, {1, 1}, true},
      {"left with row select", Qt::Key_Left, None, rowSelect, {1, 5}, {1, 1}, {1, 4}, {1, 1}, true},
      {"right with row select", Qt::Key_Right, None, rowSelect, {1, 5}, {1, 1}, {1, 6}, {1, 1}, true},
      {"ctrl down scrolls only", Qt::Key_Down, Ctrl, {}, {1, 1}, {1, 1}, {1, 1}, {1, 2}, true},
      {"ctrl up at the top", Qt::Key_Up, Ctrl, {}, {1, 1}, {1, 1}, {1, 1}, {1, 1}, true},
      {"ctrl right pages", Qt::Key_Right, Ctrl, {}, {1, 1}, {1, 1}, {3, 1}, {3, 1}, true},
      {"ctrl right with row select", Qt::Key_Right, Ctrl, rowSelect, {1, 1}, {1, 1}, {1, 1}, {1, 1}, true},
      {"page down", Qt::Key_PageDown, None, {}, {1, 1}, {1, 1}, {1, 7}, {1, 7}, true},
      {"page down near the end", Qt::Key_PageDown, None, {}, {1, 18}, {1, 13}, {1, 19}, {1, 13}, true},
      {"page up near the start", Qt::Key_PageUp, None, {}, {1, 3}, {1, 1}, {1, 1}, {1, 1}, true},
      {"ctrl page down", Qt::Key_PageDown, Ctrl, {}, {1, 2}, {1, 1}, {1, 7}, {1, 1}, true},
      {"ctrl page up", Qt::Key_PageUp, Ctrl, {}, {1, 9}, {1, 5}, {1, 5}, {1, 5}, true},
      {"home", Qt::Key_Home, None, {}, {5, 5}, {1, 1}, {1, 5}, {1, 1}, true},
      {"home with row select", Qt::Key_Home, None, rowSelect, {1, 5}, {1, 1}, {1, 1}, {1, 1}, true},
      {"end", Qt::Key_End, None, {}, {5, 5}, {1, 1}, {9, 5}, {1, 1}, true},
      {"end with row select", Qt::Key_End, None, rowSelect, {1, 5}, {1, 1}, {1, 19}, {1, 1}, true},
      {"ctrl home", Qt::Key_Home, Ctrl, {}, {5, 5}, {3, 3}, {1, 1}, {3, 3}, true},
      {"ctrl end", Qt::Key_End, Ctrl, {}, {5, 5}, {1, 1}, {9, 19}, {1, 1}, true},
      {"shift down keeps the anchor", Qt::Key_Down, Shift, {}, {1, 1}, {1, 1}, {1, 2}, {1, 1}, false},
      {"tab wraps to the next row", Qt::Key_Tab, None, {}, {9, 3}, {1, 1}, {1, 4}, {1, 1}, true},
      {"tab wraps to the first row", Qt::Key_Tab, None, {}, {9, 19}, {1, 1}, {1, 1}, {1, 1}, true},
      {"shift tab wraps to the last cell", Qt::Key_Tab, Shift, {}, {1, 1}, {1, 1}, {9, 19}, {1, 1}, true},
      {"shift tab wraps to the row above", Qt::Key_Tab, Shift, {}, {1, 4}, {1, 1}, {9, 3}, {1, 1}, true},
      {"alt tab does nothing", Qt::Key_Tab, Alt, {}, {2, 2}, {1, 1}, {2, 2}, {1, 1}, true},
      {"a key of no meaning", Qt::Key_A, None, {}, {2, 2}, {1, 1}, {2, 2}, {1, 1}, true},
  };
  // A fresh layout for each case, so no key's result leaks into the next case.
  for (const Case& c : cases) {
    TGridLayout layout = TenByTwenty();
    layout.Options = layout.Options + c.extra;
    layout.Current = c.current;
    // The anchor comes from AnchorFor, so in the row-select cases it sits where that mode would
    // put it rather than on the current cell.
    layout.Anchor = layout.AnchorFor(c.current);
    layout.TopLeft = c.topLeft;
    const TGridKeyMove move = layout.CalcKeyMove(c.key, c.shift, layout.CalcDrawInfo(300, 200));
    SCOPED_TRACE(c.name);
    EXPECT_EQ(move.NewCurrent, c.newCurrent);
    EXPECT_EQ(move.NewTopLeft, c.newTopLeft);
    EXPECT_EQ(move.MoveAnchor, c.moveAnchor);
    // No key in the table is F2, so none of them may switch the editor on.
    EXPECT_FALSE(move.EditorOn);
  }
}

TEST(GridNavigation, TabStopsF2AndMirroring) {
  TGridLayout layout = TenByTwenty();
  // A value of 0 clears the tab stop of columns 2 and 3 (1 is the default passed), so Tab from (1,
  // 1) jumps to 4 and Shift+Tab from (4, 1) jumps back to 1.
  layout.TabStops.Set(2, 0, layout.ColCount, 1);
  layout.TabStops.Set(3, 0, layout.ColCount, 1);
  const TGridDrawInfo info = layout.CalcDrawInfo(300, 200);
  EXPECT_EQ(layout.CalcKeyMove(Qt::Key_Tab, None, info).NewCurrent, (TGridCoord{4, 1}));
  layout.Current = {4, 1};
  EXPECT_EQ(layout.CalcKeyMove(Qt::Key_Tab, Shift, info).NewCurrent, (TGridCoord{1, 1}));

  // Without any tab stop the search stops where it started, one row further.
  TGridLayout none;
  none.ColCount = 3;
  for (int c = 0; c < 3; ++c)
    none.TabStops.Set(c, 0, 3, 1);
  // With every column cleared, the search for the next stop wraps round to column 2 again, but the
  // wrap has already moved it to row 2.
  none.Current = {2, 1};
  EXPECT_EQ(none.CalcKeyMove(Qt::Key_Tab, None, none.CalcDrawInfo(300, 200)).NewCurrent, (TGridCoord{2, 2}));

  // F2 turns the editor on whether or not Ctrl is held.
  EXPECT_TRUE(layout.CalcKeyMove(Qt::Key_F2, None, info).EditorOn);
  EXPECT_TRUE(layout.CalcKeyMove(Qt::Key_F2, Ctrl, info).EditorOn);

  TGridLayout mirrored = TenByTwenty();
  mirrored.RightToLeft = true;
  mirrored.Current = {3, 1};
  // The draw info of the unmirrored layout is reused; both layouts have the same counts and sizes.
  // Mirrored, Left goes to the higher column, 3 to 4.
  EXPECT_EQ(mirrored.CalcKeyMove(Qt::Key_Left, None, info).NewCurrent, (TGridCoord{4, 1}));
  EXPECT_TRUE(mirrored.CalcKeyMove(Qt::Key_Home, Ctrl, info).InvalidateAll);
}

TEST(GridScrolling, RangesAndPositions) {
  TGridLayout layout = TenByTwenty();
  const TGridDrawInfo info = layout.CalcDrawInfo(300, 200);
  int maxTop = 0;
  // maxTop is an output: 13, the largest top row. The bar's range is the fixed 0..ScrollRangeMax
  // and not the row count.
  TScrollBarSetup bar = layout.CalcScrollRange(TScrollBarKind::sbVertical, info, false, maxTop);
  EXPECT_EQ(maxTop, 13);
  EXPECT_EQ(bar.Min, 0);
  EXPECT_EQ(bar.Max, ScrollRangeMax);
  EXPECT_TRUE(bar.Enabled);

  // Four data rows fit in the seven visible ones, so there is nothing to scroll.
  layout.RowCount = 5;  // every row fits
  const TGridDrawInfo small = layout.CalcDrawInfo(300, 200);
  bar = layout.CalcScrollRange(TScrollBarKind::sbVertical, small, false, maxTop);
  EXPECT_EQ(bar.Max, 0);  // an empty range hides the bar
  // The flag keeps the bar shown: Max becomes 1 and the bar is disabled instead of being hidden by
  // an empty range.
  bar = layout.CalcScrollRange(TScrollBarKind::sbVertical, small, true, maxTop);
  EXPECT_EQ(bar.Max, 1);  // kept visible, disabled
  EXPECT_FALSE(bar.Enabled);
  EXPECT_EQ(layout.CalcScrollPos(TScrollBarKind::sbVertical, small), 0);

  layout.RowCount = 20;
  struct Case {
    int topRow, pos;
  };
  // The expected positions fit a linear scale of top rows 1..13 onto 0..127, rounded: row 7 gives
  // 6 × 127 / 12 = 63.5, so 64; row 2 gives 10.6, so 11.
  for (const Case& c : {Case{1, 0}, Case{13, 127}, Case{7, 64}, Case{2, 11}}) {
    layout.TopLeft.Y = c.topRow;
    EXPECT_EQ(layout.CalcScrollPos(TScrollBarKind::sbVertical, layout.CalcDrawInfo(300, 200)), c.pos) << c.topRow;
  }

  TGridLayout oneColumn;
  oneColumn.ColCount = 1;
  oneColumn.FixedCols = 0;
  oneColumn.TopLeft.X = 0;
  oneColumn.ColWidths.Set(0, 500, 1, 64);
  // A single column scrolls in pixels: Max is 500 - 300 = 200, and the position is ColOffset as it
  // stands.
  bar = oneColumn.CalcScrollRange(TScrollBarKind::sbHorizontal, oneColumn.CalcDrawInfo(300, 200), false, maxTop);
  EXPECT_EQ(bar.Max, 200);
  oneColumn.ColOffset = 37;
  EXPECT_EQ(oneColumn.CalcScrollPos(TScrollBarKind::sbHorizontal, oneColumn.CalcDrawInfo(300, 200)), 37);
}

TEST(GridScrolling, Commands) {
  struct Case {
    const char* name;
    TScrollCode code;
    int pos;
    bool thumbTracking;
    int topRow;
    int expected;
  };
  // Page up from top row 13 makes it the last full row of seven, so the new top is 13 - 6 = 7. A
  // thumb at 64 lands on row 7, the same scale CalcScrollPos uses. scTrack moves only with
  // goThumbTracking; otherwise the top stays at 1.
  const Case cases[] = {
      {"line down", TScrollCode::scLineDown, 0, false, 1, 2},
      {"line up at the top", TScrollCode::scLineUp, 0, false, 1, 1},
      {"line down at the end", TScrollCode::scLineDown, 0, false, 13, 13},
      {"page down: the last full row becomes the top", TScrollCode::scPageDown, 0, false, 1, 7},
      {"page up: the old top becomes the last full row", TScrollCode::scPageUp, 0, false, 13, 7},
      {"page up near the start", TScrollCode::scPageUp, 0, false, 3, 1},
      {"thumb at the end", TScrollCode::scPosition, 127, false, 1, 13},
      {"thumb in the middle", TScrollCode::scPosition, 64, false, 1, 7},
      {"thumb drag without tracking", TScrollCode::scTrack, 64, false, 1, 1},
      {"thumb drag with tracking", TScrollCode::scTrack, 64, true, 1, 7},
      {"top", TScrollCode::scTop, 0, false, 9, 1},
      {"bottom", TScrollCode::scBottom, 0, false, 1, 13},
  };
  for (const Case& c : cases) {
    TGridLayout layout = TenByTwenty();
    if (c.thumbTracking)
      layout.Options.Include(TGridOption::goThumbTracking);
    layout.TopLeft.Y = c.topRow;
    SCOPED_TRACE(c.name);
    EXPECT_EQ(layout.CalcScrollCommand(TScrollBarKind::sbVertical, c.code, c.pos, layout.CalcDrawInfo(300, 200)),
              c.expected);
  }
}

TEST(GridScrolling, NeverStopsOnHiddenRows) {
  TGridLayout layout = TenByTwenty();
  // A height of -1 hides rows 2-4, so a line down from row 1 skips to 5 and a line up from 5 goes
  // back to 1.
  for (int r = 2; r <= 4; ++r)
    layout.RowHeights.Set(r, -1, layout.RowCount, layout.DefaultRowHeight);
  auto command = [&](TScrollCode code, int pos = 0) {
    return layout.CalcScrollCommand(TScrollBarKind::sbVertical, code, pos, layout.CalcDrawInfo(300, 200));
  };
  EXPECT_EQ(command(TScrollCode::scLineDown), 5);
  layout.TopLeft.Y = 5;
  EXPECT_EQ(command(TScrollCode::scLineUp), 1);
  // With three rows hidden, rows 5-11 fill the view from the top row 5: page down lands on 11.
  EXPECT_EQ(command(TScrollCode::scPageDown), 11);
  // A thumb position keeps landing on the same row: it is taken as it is.
  layout.TopLeft.Y = 1;
  EXPECT_EQ(command(TScrollCode::scPosition, 10), 2);
}

TEST(GridScrolling, OneColumnScrollsPixels) {
  TGridLayout layout;
  layout.ColCount = 1;
  layout.FixedCols = 0;
  layout.TopLeft.X = 0;
  layout.ColWidths.Set(0, 500, 1, 64);
  const TGridDrawInfo info = layout.CalcDrawInfo(300, 200);
  // The line step is the 8 passed in; a page is the 300-pixel client, clamped to 200.
  EXPECT_EQ(layout.CalcColOffsetCommand(TScrollCode::scLineDown, 0, 8, info), 8);
  EXPECT_EQ(layout.CalcColOffsetCommand(TScrollCode::scPageDown, 0, 8, info), 200);  // clamped to 500 - 300
  EXPECT_EQ(layout.CalcColOffsetCommand(TScrollCode::scBottom, 0, 8, info), 200);
  EXPECT_EQ(layout.CalcColOffsetCommand(TScrollCode::scPosition, 120, 8, info), 120);
  // A thumb drag without goThumbTracking leaves the offset where it is, 0.
  EXPECT_EQ(layout.CalcColOffsetCommand(TScrollCode::scTrack, 120, 8, info), 0);
  layout.ColOffset = 50;
  // From offset 50, a line up gives 50 - 8 = 42 and a page up gives 50 - 300, clamped to 0.
  EXPECT_EQ(layout.CalcColOffsetCommand(TScrollCode::scLineUp, 0, 8, info), 42);
  EXPECT_EQ(layout.CalcColOffsetCommand(TScrollCode::scPageUp, 0, 8, info), 0);
  EXPECT_EQ(layout.CalcColOffsetCommand(TScrollCode::scTop, 0, 8, info), 0);
  // A column narrower than the view cannot be scrolled at all.
  layout.ColWidths.Set(0, 100, 1, 64);
  EXPECT_EQ(layout.CalcColOffsetCommand(TScrollCode::scBottom, 0, 8, layout.CalcDrawInfo(300, 200)), 0);
}
