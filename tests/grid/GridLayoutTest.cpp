#include "grid/GridLayout.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Columns 30, 40, hidden, 50, 60, 70 (one fixed); rows of the default 24 (one fixed); 1-pixel lines.
TGridLayout SixColumns() {
  TGridLayout layout;
  layout.ColCount = 6;
  layout.RowCount = 10;
  const int widths[] = {30, 40, -1, 50, 60, 70};
  for (int i = 0; i < 6; ++i)
    layout.ColWidths.Set(i, widths[i], layout.ColCount, layout.DefaultColWidth);
  return layout;
}

void ExpectMessage(const std::function<void()>& action, const char* message) {
  try {
    action();
    ADD_FAILURE() << "no exception, expected " << message;
  } catch (const EInvalidGridOperation& e) {
    EXPECT_EQ(e.Message(), QString::fromLatin1(message));
  }
}

}  // namespace

TEST(GridExtents, CreatedOnFirstWriteWithDefaults) {
  TGridExtents extents;
  EXPECT_FALSE(extents.Assigned());
  EXPECT_EQ(extents.Get(3, 64), 64);
  ExpectMessage([&] { extents.Set(5, 10, 5, 64); }, SGridIndexOutOfRange);
  EXPECT_FALSE(extents.Assigned());  // a failed write changes nothing
  extents.Set(2, 10, 5, 64);
  EXPECT_EQ(extents.Count(), 5);
  EXPECT_EQ(extents.Get(2, 64), 10);
  EXPECT_EQ(extents.Get(0, 64), 64);
  EXPECT_EQ(extents.Get(5, 99), 99);  // outside reads the default
  EXPECT_EQ(extents.Get(-1, 99), 99);
}

TEST(GridExtents, ResizeModifyAndMove) {
  TGridExtents extents;
  extents.Resize(8, 1);  // nothing without an array
  EXPECT_FALSE(extents.Assigned());
  for (int i = 0; i < 4; ++i)
    extents.Set(i, 10 + i, 4, 0);
  extents.Resize(6, 7);
  EXPECT_EQ(extents.Count(), 6);
  EXPECT_EQ(extents.Get(5, 0), 7);
  extents.Resize(3, 7);
  EXPECT_EQ(extents.Count(), 3);
  EXPECT_EQ(extents.Get(2, 0), 12);

  extents.Modify(1, 2, 5);  // 10 5 5 11 12
  EXPECT_EQ(extents.Count(), 5);
  EXPECT_EQ(extents.Get(1, 0), 5);
  EXPECT_EQ(extents.Get(3, 0), 11);
  extents.Modify(0, -2, 0);  // 5 11 12
  EXPECT_EQ(extents.Get(0, 0), 5);
  ExpectMessage([&] { extents.Modify(4, 1, 0); }, SGridIndexOutOfRange);
  ExpectMessage([&] { extents.Modify(1, -3, 0); }, STooManyDeleted);
  ExpectMessage([&] { extents.Resize(TGridExtents::MaxCount + 1, 0); }, SGridTooLarge);

  extents.Move(0, 2);  // 11 12 5
  EXPECT_EQ(extents.Get(0, 0), 11);
  EXPECT_EQ(extents.Get(2, 0), 5);
  extents.Move(2, 0);  // 5 11 12
  EXPECT_EQ(extents.Get(0, 0), 5);
  EXPECT_EQ(extents.Get(1, 0), 11);

  TGridExtents copy = extents;
  EXPECT_TRUE(copy == extents);
  copy.Set(0, 6, 3, 0);
  EXPECT_FALSE(copy == extents);
  EXPECT_TRUE(TGridExtents() == TGridExtents());
}

TEST(GridLayout, AxisInformation) {
  struct Case {
    int clientWidth;
    int leftCol;
    int fixedBoundary, gridBoundary, lastFull, fullVisBoundary;
  };
  // Column 2 is hidden: with a 1-pixel line it takes no space at all.
  const Case cases[] = {
      {150, 1, 31, 150, 3, 123},
      {183, 1, 31, 183, 4, 184},  // only the trailing line of column 4 is cut: it still counts as full
      {182, 1, 31, 182, 3, 123},
      {400, 1, 31, 255, 5, 255},
      {40, 1, 31, 40, 1, 31},  // not even column 1 fits: LastFullVisibleCell stays at LeftCol
      {150, 4, 31, 150, 4, 92},
  };
  for (const Case& c : cases) {
    TGridLayout layout = SixColumns();
    layout.TopLeft.X = c.leftCol;
    const TGridAxisDrawInfo horz = layout.CalcDrawInfo(c.clientWidth, 200).Horz;
    SCOPED_TRACE(c.clientWidth);
    EXPECT_EQ(horz.EffectiveLineWidth, 1);
    EXPECT_EQ(horz.FixedBoundary, c.fixedBoundary);
    EXPECT_EQ(horz.GridBoundary, c.gridBoundary);
    EXPECT_EQ(horz.LastFullVisibleCell, c.lastFull);
    EXPECT_EQ(horz.FullVisBoundary, c.fullVisBoundary);
  }

  TGridLayout noLines = SixColumns();
  noLines.Options = {TGridOption::goHorzLine};
  const TGridDrawInfo info = noLines.CalcDrawInfo(150, 200);
  EXPECT_EQ(info.Horz.EffectiveLineWidth, 0);
  EXPECT_EQ(info.Horz.FixedBoundary, 30);
  EXPECT_EQ(info.Vert.EffectiveLineWidth, 1);
  EXPECT_EQ(info.Vert.FixedBoundary, 25);
}

TEST(GridLayout, CalcMaxTopLeftSkipsHiddenLines) {
  TGridLayout layout = SixColumns();
  const TGridDrawInfo info = layout.CalcDrawInfo(150, 200);
  EXPECT_EQ(layout.CalcMaxTopLeft({5, 1}, info).X, 5);  // 70 wide: only itself fits
  EXPECT_EQ(layout.CalcMaxTopLeft({4, 1}, info).X, 3);  // 60 + 50 fit; the hidden column is passed
  EXPECT_EQ(layout.CalcMaxTopLeft({2, 1}, info).X, 1);  // a hidden start line takes the line before it
  EXPECT_EQ(layout.CalcMaxTopLeft({0, 0}, info).X, 0);  // below the fixed count: unchanged
  EXPECT_EQ(layout.CalcMaxTopLeft({5, 9}, info).Y, 3);  // rows 3..9 take 7 * 25 = 175 of 175

  TGridLayout wide = SixColumns();
  wide.ColWidths.Set(1, 400, 6, 64);
  EXPECT_EQ(wide.CalcMaxTopLeft({2, 1}, wide.CalcDrawInfo(150, 200)).X, 1);
}

TEST(GridLayout, CellFromPoint) {
  struct Case {
    int x, y, leftCol;
    int col, row;
  };
  const Case cases[] = {
      {0, 0, 1, 0, 0},     {30, 24, 1, 0, 0},  // the trailing line belongs to the cell
      {31, 25, 1, 1, 1},   {71, 48, 1, 1, 1},   {72, 50, 1, 3, 2},  // the hidden column takes nothing
      {254, 10, 1, 5, 0},  {255, 10, 1, -1, -1},  // beyond the last column both are -1
      {31, 10, 3, 3, 0},   {10, 260, 1, -1, -1},  // beyond the last row
  };
  for (const Case& c : cases) {
    TGridLayout layout = SixColumns();
    layout.TopLeft.X = c.leftCol;
    const TGridCoord coord = layout.CalcCoordFromPoint(c.x, c.y, layout.CalcDrawInfo(400, 300));
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    EXPECT_EQ(coord.X, c.col);
    EXPECT_EQ(coord.Y, c.row);
  }

  TGridLayout mirrored = SixColumns();
  mirrored.RightToLeft = true;
  EXPECT_EQ(mirrored.CalcCoordFromPoint(399, 0, mirrored.CalcDrawInfo(400, 300)).X, 0);
  EXPECT_EQ(mirrored.CalcCoordFromPoint(360, 0, mirrored.CalcDrawInfo(400, 300)).X, 1);
}

TEST(GridLayout, CellRectangles) {
  struct Case {
    TGridRect cells;
    int leftCol;
    bool includeLine;
    TRect expected;
  };
  const Case cases[] = {
      {{1, 1, 1, 1}, 1, false, {31, 25, 71, 49}},
      {{1, 1, 1, 1}, 1, true, {31, 25, 72, 50}},
      {{0, 0, 0, 0}, 1, false, {0, 0, 30, 24}},
      {{1, 1, 3, 2}, 1, false, {31, 25, 122, 74}},
      {{4, 1, 4, 1}, 1, false, {123, 25, 150, 49}},  // partly shown: cut at the client edge
      {{5, 1, 5, 1}, 1, false, {}},                  // beyond the partly shown column
      {{1, 1, 1, 1}, 3, false, {}},                  // scrolled out of view
      {{1, 1, 4, 1}, 3, false, {31, 25, 142, 49}},   // from the first shown column
      {{3, 1, 1, 1}, 1, false, {}},                  // inverted
  };
  for (const Case& c : cases) {
    TGridLayout layout = SixColumns();
    layout.TopLeft.X = c.leftCol;
    const TRect r = layout.GridRectToScreenRect(c.cells, layout.CalcDrawInfo(150, 300), c.includeLine);
    SCOPED_TRACE(testing::Message() << c.cells.Left << ".." << c.cells.Right << " from " << c.leftCol);
    EXPECT_EQ(r, c.expected);
  }

  // The column after the last full one starts beyond the client area: nothing of it shows.
  TGridLayout layout = SixColumns();
  EXPECT_EQ(layout.GridRectToScreenRect({4, 1, 4, 1}, layout.CalcDrawInfo(122, 300), false), TRect());

  TGridLayout mirrored = SixColumns();
  mirrored.RightToLeft = true;
  EXPECT_EQ(mirrored.GridRectToScreenRect({1, 1, 1, 1}, mirrored.CalcDrawInfo(150, 300), false),
            (TRect{79, 25, 119, 49}));
}

TEST(GridLayout, SizingHitZones) {
  struct Case {
    TGridOptions options;
    int x, y;
    TGridState state;
    int index, pos, ofs;
  };
  const TGridOptions cols{TGridOption::goColSizing, TGridOption::goVertLine, TGridOption::goHorzLine};
  const TGridOptions rows{TGridOption::goRowSizing, TGridOption::goVertLine, TGridOption::goHorzLine};
  const Case cases[] = {
      {cols, 68, 10, TGridState::gsColSizing, 1, 71, 3},  // 7-pixel zone starting 3 before the border
      {cols, 75, 10, TGridState::gsColSizing, 1, 71, -4},
      {cols, 76, 10, TGridState::gsNormal, -1, 0, 0},
      {cols, 120, 10, TGridState::gsColSizing, 3, 122, 2},
      {cols, 148, 10, TGridState::gsColSizing, 4, 150, 2},  // the client edge sizes the cut column
      {cols, 70, 30, TGridState::gsNormal, -1, 0, 0},       // column borders only in the fixed rows
      {cols, 20, 10, TGridState::gsNormal, -1, 0, 0},       // fixed columns cannot be sized
      {rows, 10, 49, TGridState::gsRowSizing, 1, 49, 0},
      {rows, 40, 49, TGridState::gsNormal, -1, 0, 0},  // row borders only in the fixed columns
      {{TGridOption::goVertLine}, 68, 10, TGridState::gsNormal, -1, 0, 0},
  };
  for (const Case& c : cases) {
    TGridLayout layout = SixColumns();
    layout.Options = c.options;
    const TGridSizingHit hit = layout.CalcSizingState(c.x, c.y, layout.CalcDrawInfo(150, 300));
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    EXPECT_EQ(hit.State, c.state);
    if (c.state != TGridState::gsNormal) {
      EXPECT_EQ(hit.Index, c.index);
      EXPECT_EQ(hit.SizingPos, c.pos);
      EXPECT_EQ(hit.SizingOfs, c.ofs);
    }
  }

  // Without fixed rows there are no column borders to drag, without fixed columns no row borders.
  TGridLayout noFixed = SixColumns();
  noFixed.FixedRows = 0;
  noFixed.FixedCols = 0;
  noFixed.TopLeft = {0, 0};
  noFixed.Options = {TGridOption::goColSizing, TGridOption::goRowSizing, TGridOption::goVertLine};
  for (int x = 0; x < 150; ++x)
    EXPECT_EQ(noFixed.CalcSizingState(x, 0, noFixed.CalcDrawInfo(150, 300)).State, TGridState::gsNormal);

  // A single data column wider than the view: the edge would name a column that does not exist.
  TGridLayout two;
  two.ColCount = 2;
  two.ColWidths.Set(1, 400, 2, 64);
  two.Options = {TGridOption::goColSizing, TGridOption::goVertLine};
  EXPECT_EQ(two.CalcSizingState(149, 10, two.CalcDrawInfo(150, 300)).State, TGridState::gsNormal);
}

TEST(GridLayout, SelectionAndMoves) {
  TGridLayout layout;
  layout.Current = {3, 4};
  layout.Anchor = {1, 2};
  EXPECT_EQ(layout.Selection(), (TGridRect{1, 2, 3, 4}));
  layout.Anchor = {4, 1};
  EXPECT_EQ(layout.Selection(), (TGridRect{3, 1, 4, 4}));
  EXPECT_EQ(layout.AnchorFor({2, 3}), (TGridCoord{2, 3}));
  layout.Options.Include(TGridOption::goRowSelect);
  EXPECT_EQ(layout.AnchorFor({2, 3}), (TGridCoord{4, 3}));

  struct Case {
    int pos, from, to, expected;
  };
  const Case moves[] = {{4, 2, 5, 3}, {2, 2, 5, 5}, {5, 2, 5, 4}, {1, 2, 5, 1}, {6, 2, 5, 6},
                        {3, 5, 2, 4}, {5, 5, 2, 2}, {2, 5, 2, 3}, {-1, 0, 3, -1}};
  for (const Case& m : moves)
    EXPECT_EQ(TGridLayout::MoveAdjust(m.pos, m.from, m.to), m.expected) << m.pos << " " << m.from << "->" << m.to;
}
