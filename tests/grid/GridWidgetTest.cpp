// The grid control on the offscreen platform: mouse, keyboard, editor, wheel, scroll bars and painting.
#include "grid/FloatGridBase.h"
#include "support/Wait.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

namespace {

class TTestGrid : public TStringGridEx {
public:
  using TCustomGridEx::CalcDrawInfo;
  int32_t EditLimit = 0;

protected:
  int32_t GetEditLimit() override { return EditLimit; }
};

void ShowActive(QWidget& window) {
  window.show();
  QApplication::setActiveWindow(&window);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window, WaitDeadlineMs));
}

// A grid of Cols x Rows with one fixed column and row, 60 x 20 cells, shown active with the focus.
void ShowGrid(TTestGrid& grid, int cols, int rows, QSize size = {300, 200}) {
  grid.SetColCount(cols);
  grid.SetRowCount(rows);
  grid.SetDefaultColWidth(60);
  grid.SetDefaultRowHeight(20);
  grid.resize(size);
  ShowActive(grid);
  grid.setFocus();
  QApplication::processEvents();
}

QPoint Center(TTestGrid& grid, int col, int row) {
  return grid.CellRect(col, row).ToQRect().center();
}

TGridOptions With(const TTestGrid& grid, std::initializer_list<TGridOption> options) {
  TGridOptions result = grid.Options();
  for (TGridOption option : options)
    result.Include(option);
  return result;
}

void Wheel(QWidget* target, int delta) {
  QWheelEvent event(QPointF(10, 10), QPointF(target->mapToGlobal(QPoint(10, 10))), QPoint(), QPoint(0, delta),
                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(target, &event);
}

QImage Render(TTestGrid& grid) {
  QApplication::processEvents();
  return grid.viewport()->grab().toImage();
}

bool Near(QColor a, QColor b, int tolerance = 3) {
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance;
}

}  // namespace

TEST(GridWidget, ClickSelectsAndDragExtends) {
  TTestGrid grid;
  ShowGrid(grid, 6, 20);
  int clicks = 0;
  grid.OnClick = [&clicks](TCustomGridEx*) { ++clicks; };

  QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, Center(grid, 2, 3));
  EXPECT_EQ(grid.Col(), 2);
  EXPECT_EQ(grid.Row(), 3);
  EXPECT_EQ(grid.Selection(), (TGridRect{2, 3, 2, 3}));
  EXPECT_EQ(clicks, 1);

  QTest::mousePress(grid.viewport(), Qt::LeftButton, {}, Center(grid, 1, 1));
  QTest::mouseMove(grid.viewport(), Center(grid, 3, 2));
  QTest::mouseRelease(grid.viewport(), Qt::LeftButton, {}, Center(grid, 3, 2));
  EXPECT_EQ(grid.Selection(), (TGridRect{1, 1, 3, 2}));
  EXPECT_EQ(grid.Col(), 1);

  QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::ShiftModifier, Center(grid, 3, 5));
  EXPECT_EQ(grid.Selection(), (TGridRect{1, 1, 3, 5}));

  // A click on a fixed cell changes nothing.
  QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, Center(grid, 0, 4));
  EXPECT_EQ(grid.Col(), 1);
}

TEST(GridWidget, EditingGridsSelectNoRange) {
  TTestGrid grid;
  ShowGrid(grid, 6, 20);
  grid.SetOptions(With(grid, {TGridOption::goEditing}));
  QTest::mousePress(grid.viewport(), Qt::LeftButton, {}, Center(grid, 1, 1));
  QTest::mouseMove(grid.viewport(), Center(grid, 3, 3));
  QTest::mouseRelease(grid.viewport(), Qt::LeftButton, {}, Center(grid, 3, 3));
  EXPECT_EQ(grid.Selection(), (TGridRect{1, 1, 1, 1}));
  QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::ShiftModifier, Center(grid, 3, 3));
  EXPECT_EQ(grid.Selection(), (TGridRect{3, 3, 3, 3}));
}

TEST(GridWidget, DragSizesAColumn) {
  TTestGrid grid;
  ShowGrid(grid, 6, 20);
  grid.SetOptions(With(grid, {TGridOption::goColSizing, TGridOption::goRowSizing}));
  std::vector<int> sized;
  grid.OnColumnSized = [&sized](TCustomGridEx*, int32_t index) { sized.push_back(index); };

  const int border = grid.CellRect(1, 0).Right;
  QTest::mousePress(grid.viewport(), Qt::LeftButton, {}, QPoint(border, 10));
  QTest::mouseMove(grid.viewport(), QPoint(border + 25, 10));
  QTest::mouseRelease(grid.viewport(), Qt::LeftButton, {}, QPoint(border + 25, 10));
  EXPECT_EQ(grid.GetColWidths(1), 85);
  EXPECT_EQ(sized, std::vector<int>{1});

  // Dragged to 1 pixel or less: nothing changes and nothing is reported.
  const int border2 = grid.CellRect(2, 0).Right;
  QTest::mousePress(grid.viewport(), Qt::LeftButton, {}, QPoint(border2, 10));
  QTest::mouseMove(grid.viewport(), QPoint(border2 - 70, 10));
  QTest::mouseRelease(grid.viewport(), Qt::LeftButton, {}, QPoint(border2 - 70, 10));
  EXPECT_EQ(grid.GetColWidths(2), 60);
  EXPECT_EQ(sized.size(), 1u);

  // Rows are sized in the fixed column, and never reported as a sized column.
  const int rowBorder = grid.CellRect(0, 2).Bottom;
  QTest::mousePress(grid.viewport(), Qt::LeftButton, {}, QPoint(10, rowBorder));
  QTest::mouseMove(grid.viewport(), QPoint(10, rowBorder + 10));
  QTest::mouseRelease(grid.viewport(), Qt::LeftButton, {}, QPoint(10, rowBorder + 10));
  EXPECT_EQ(grid.GetRowHeights(2), 30);
  EXPECT_EQ(sized.size(), 1u);
}

TEST(GridWidget, DragMovesARowWithItsCells) {
  TTestGrid grid;
  ShowGrid(grid, 4, 10);
  grid.SetOptions(With(grid, {TGridOption::goRowMoving}));
  for (int r = 0; r < 10; ++r)
    grid.SetCells(1, r, QStringLiteral("r%1").arg(r));
  std::vector<std::pair<int, int>> moved;
  grid.OnRowMoved = [&moved](TCustomGridEx*, int32_t from, int32_t to) { moved.emplace_back(from, to); };
  QTest::mousePress(grid.viewport(), Qt::LeftButton, {}, Center(grid, 0, 2));
  QTest::mouseMove(grid.viewport(), Center(grid, 1, 5));
  QTest::mouseRelease(grid.viewport(), Qt::LeftButton, {}, Center(grid, 1, 5));
  EXPECT_EQ(moved, (std::vector<std::pair<int, int>>{{2, 5}}));
  EXPECT_EQ(grid.GetCells(1, 5), "r2");
  EXPECT_EQ(grid.GetCells(1, 2), "r3");
}

TEST(GridWidget, TypingEditsTheCell) {
  TTestGrid grid;
  ShowGrid(grid, 5, 5);
  grid.SetOptions(With(grid, {TGridOption::goEditing}));
  grid.SetCells(1, 1, "old");
  grid.SetCells(2, 1, "xyz");
  std::vector<QString> reported;
  grid.OnSetEditText = [&reported](TCustomGridEx*, int32_t, int32_t, const QString& value) { reported.push_back(value); };

  // Opening the editor loads the text without writing it back.
  grid.SetCol(2);
  QTest::keyClick(&grid, Qt::Key_F2);
  ASSERT_NE(grid.InplaceEditor(), nullptr);
  EXPECT_TRUE(grid.InplaceEditor()->isVisible());
  EXPECT_EQ(grid.InplaceEditor()->text(), "xyz");
  EXPECT_EQ(grid.InplaceEditor()->cursorPosition(), 3);  // F2: caret at the end, nothing selected
  EXPECT_FALSE(grid.InplaceEditor()->hasSelectedText());
  EXPECT_TRUE(reported.empty());
  EXPECT_EQ(grid.InplaceEditor()->geometry(), grid.CellRect(2, 1).ToQRect());
  QTest::keyClick(&grid, Qt::Key_Return);  // closes the editor
  EXPECT_FALSE(grid.EditorMode());
  EXPECT_FALSE(grid.InplaceEditor()->isVisible());
  EXPECT_EQ(grid.GetCells(2, 1), "xyz");

  // A typed character replaces the whole text and reaches the cell at once, as does every further key.
  grid.SetCol(1);
  reported.clear();
  QTest::keyClick(&grid, Qt::Key_A, Qt::NoModifier);
  EXPECT_TRUE(grid.EditorMode());
  EXPECT_EQ(grid.InplaceEditor()->text(), "a");
  EXPECT_EQ(grid.GetCells(1, 1), "a");
  QTest::keyClick(grid.InplaceEditor(), Qt::Key_B);
  EXPECT_EQ(grid.GetCells(1, 1), "ab");
  EXPECT_FALSE(grid.InplaceEditor()->hasSelectedText());  // the editor's own text is not loaded again
  EXPECT_EQ(reported, (std::vector<QString>{"a", "ab"}));

  // Escape goes to the grid and does not bring the old text back.
  QTest::keyClick(grid.InplaceEditor(), Qt::Key_Escape);
  EXPECT_EQ(grid.GetCells(1, 1), "ab");
  EXPECT_TRUE(grid.EditorMode());

  // Writing the current cell from code reloads the editor.
  grid.SetCells(1, 1, "code");
  EXPECT_EQ(grid.InplaceEditor()->text(), "code");

  // Enter in the editor ends editing; Down moves on to the next row.
  QTest::keyClick(grid.InplaceEditor(), Qt::Key_Return);
  EXPECT_FALSE(grid.EditorMode());
  QTest::keyClick(&grid, Qt::Key_Down);
  EXPECT_EQ(grid.Row(), 2);
}

TEST(GridWidget, EditorKeysWithAlwaysShowEditor) {
  TTestGrid grid;
  ShowGrid(grid, 5, 5);
  grid.SetOptions(With(grid, {TGridOption::goEditing, TGridOption::goAlwaysShowEditor}));
  grid.SetCells(2, 1, "abc");
  grid.SetCol(2);
  ASSERT_NE(grid.InplaceEditor(), nullptr);
  TInplaceEdit* editor = grid.InplaceEditor();
  EXPECT_TRUE(editor->isVisible());
  EXPECT_TRUE(editor->hasSelectedText());  // loaded text is all selected

  // The whole text selected, caret at its end: Right leaves the cell.
  QTest::keyClick(editor, Qt::Key_Right);
  EXPECT_EQ(grid.Col(), 3);
  grid.SetCol(2);
  EXPECT_EQ(editor->text(), "abc");
  editor->setCursorPosition(1);
  QTest::keyClick(editor, Qt::Key_Left);  // inside the text: only the caret moves
  EXPECT_EQ(grid.Col(), 2);
  EXPECT_EQ(editor->cursorPosition(), 0);
  QTest::keyClick(editor, Qt::Key_Left);  // at the left side now
  EXPECT_EQ(grid.Col(), 1);
}

TEST(GridWidget, ReadOnlyCellsRefuseChanges) {
  TTestGrid grid;
  grid.EditLimit = -1;
  ShowGrid(grid, 5, 5);
  grid.SetOptions(With(grid, {TGridOption::goEditing}));
  grid.SetCells(1, 1, "fixed");
  QTest::keyClick(&grid, Qt::Key_F2);
  TInplaceEdit* editor = grid.InplaceEditor();
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->text(), "fixed");
  QTest::keyClick(editor, Qt::Key_X);
  QTest::keyClick(editor, Qt::Key_Backspace);
  QTest::keyClick(editor, Qt::Key_Delete);
  EXPECT_EQ(editor->text(), "fixed");
  EXPECT_EQ(grid.GetCells(1, 1), "fixed");
}

TEST(GridWidget, FocusLeavingEndsEditing) {
  QWidget window;
  auto* layout = new QHBoxLayout(&window);
  auto* grid = new TTestGrid;
  auto* other = new QLineEdit;
  layout->addWidget(grid);
  layout->addWidget(other);
  grid->SetOptions(With(*grid, {TGridOption::goEditing}));
  window.resize(500, 200);
  ShowActive(window);
  grid->setFocus();
  QTest::keyClick(grid, Qt::Key_Q);
  ASSERT_TRUE(grid->EditorMode());
  other->setFocus();
  QApplication::processEvents();
  EXPECT_FALSE(grid->EditorMode());
  EXPECT_FALSE(grid->InplaceEditor()->isVisible());
  EXPECT_EQ(grid->GetCells(1, 1), "q");
}

TEST(GridWidget, WheelMovesTheCurrentRowAndScrolls) {
  TTestGrid grid;
  ShowGrid(grid, 4, 100);
  for (int i = 0; i < 30; ++i)
    Wheel(grid.viewport(), -120);
  EXPECT_EQ(grid.Row(), 31);
  EXPECT_GT(grid.TopRow(), 1);
  const TGridDrawInfo info = grid.CalcDrawInfo();
  EXPECT_EQ(info.Vert.LastFullVisibleCell, 31);  // scrolled just enough to show it
  Wheel(grid.viewport(), 240);
  EXPECT_EQ(grid.Row(), 29);
  Wheel(grid.viewport(), 60);  // half a notch does nothing yet
  EXPECT_EQ(grid.Row(), 29);
  Wheel(grid.viewport(), 60);
  EXPECT_EQ(grid.Row(), 28);
}

TEST(GridWidget, ScrollBars) {
  TTestGrid grid;
  ShowGrid(grid, 4, 100);
  QScrollBar* bar = grid.verticalScrollBar();
  EXPECT_TRUE(bar->isVisible());
  EXPECT_EQ(bar->maximum(), 127);
  EXPECT_FALSE(grid.horizontalScrollBar()->isVisible());  // every column fits

  const int lastFull = grid.CalcDrawInfo().Vert.LastFullVisibleCell;
  bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
  EXPECT_EQ(grid.TopRow(), lastFull);
  bar->triggerAction(QAbstractSlider::SliderToMaximum);
  EXPECT_EQ(bar->value(), 127);
  EXPECT_EQ(grid.CalcDrawInfo().Vert.LastFullVisibleCell, 99);
  bar->triggerAction(QAbstractSlider::SliderToMinimum);
  EXPECT_EQ(grid.TopRow(), 1);
  EXPECT_EQ(bar->value(), 0);

  // Keys scroll the bar with them.
  QTest::keyClick(&grid, Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(bar->value(), 127);

  // All rows fit: the bar goes, or stays disabled on request.
  grid.SetRowCount(3);
  QApplication::processEvents();
  EXPECT_FALSE(bar->isVisible());
  grid.SetDisableInactiveScrollbars(true);
  grid.SetRowCount(4);
  QApplication::processEvents();
  EXPECT_TRUE(bar->isVisible());
  EXPECT_FALSE(bar->isEnabled());
  EXPECT_EQ(bar->maximum(), 1);
}

// Rows scrolled out of sight above come back when the rows below them no longer fill the grid, with scroll bars and
// without (where nothing else could scroll them back): rows added and the last one brought into view, then the grid
// grown to fit every row, as a list that sizes itself to its rows does; or rows gone while the last ones showed.
TEST(GridWidget, TheTopRowComesBackWhenTheRowsFitAgain) {
  struct Case {
    const char* what;
    TScrollStyle bars;
    bool grown;      // else rows gone
    int32_t topRow;  // afterwards
  };
  const Case cases[] = {
      {"grown, no scroll bars", TScrollStyle::ssNone, true, 1},
      {"grown, vertical scroll bar", TScrollStyle::ssVertical, true, 1},
      {"rows gone, no scroll bars", TScrollStyle::ssNone, false, 2},
      {"rows gone, vertical scroll bar", TScrollStyle::ssVertical, false, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TTestGrid grid;
    grid.SetScrollBars(c.bars);
    ShowGrid(grid, 2, 3);
    // The height of Rows rows, the fixed one included.
    const auto fitRows = [&grid](int32_t rows) {
      grid.resize(grid.width(), grid.height() - grid.viewport()->height() + rows * (20 + grid.GridLineWidth()));
    };
    fitRows(3);
    grid.SetRowCount(c.grown ? 5 : 10);
    grid.SetRow(grid.RowCount() - 1);
    ASSERT_EQ(grid.TopRow(), grid.RowCount() - 2) << "scrolled to the last row";
    if (c.grown)
      fitRows(5);
    else
      grid.SetRowCount(4);
    EXPECT_EQ(grid.TopRow(), c.topRow);
    EXPECT_EQ(grid.CalcDrawInfo().Vert.LastFullVisibleCell, grid.RowCount() - 1);
    EXPECT_EQ(grid.Row(), grid.RowCount() - 1);
  }
}

TEST(GridWidget, OneColumnScrollsByPixels) {
  TTestGrid grid;
  ShowGrid(grid, 1, 5, {300, 200});
  grid.SetColWidths(0, 500);
  QScrollBar* bar = grid.horizontalScrollBar();
  EXPECT_TRUE(bar->isVisible());
  EXPECT_EQ(bar->maximum(), 500 - grid.viewport()->width());
  bar->triggerAction(QAbstractSlider::SliderToMaximum);
  EXPECT_EQ(bar->value(), bar->maximum());
  // Made narrower than its offset allows, the column snaps to its end.
  grid.SetColWidths(0, 400);
  EXPECT_EQ(bar->value(), 400 - grid.viewport()->width());
}

TEST(GridWidget, FixedCellClicksAndHotTracking) {
  TTestGrid grid;
  ShowGrid(grid, 4, 5);
  grid.SetOptions(With(grid, {TGridOption::goFixedRowClick, TGridOption::goFixedHotTrack}));
  std::vector<std::pair<int, int>> clicked;
  grid.OnFixedCellClick = [&clicked](TCustomGridEx*, int32_t col, int32_t row) { clicked.emplace_back(col, row); };
  QTest::mouseMove(grid.viewport(), Center(grid, 2, 2));
  QTest::mouseMove(grid.viewport(), Center(grid, 2, 0));
  QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, Center(grid, 2, 0));
  EXPECT_EQ(clicked, (std::vector<std::pair<int, int>>{{2, 0}}));
  // Released over a data cell: no click.
  QTest::mouseMove(grid.viewport(), Center(grid, 1, 0));
  QTest::mousePress(grid.viewport(), Qt::LeftButton, {}, Center(grid, 1, 0));
  QTest::mouseRelease(grid.viewport(), Qt::LeftButton, {}, Center(grid, 1, 3));
  EXPECT_EQ(clicked.size(), 1u);
}

TEST(GridWidget, KeysNavigateAndTabWraps) {
  TTestGrid grid;
  ShowGrid(grid, 4, 30);
  grid.SetOptions(With(grid, {TGridOption::goTabs}));
  QTest::keyClick(&grid, Qt::Key_Tab);
  EXPECT_EQ(grid.Col(), 2);
  grid.SetCol(3);
  QTest::keyClick(&grid, Qt::Key_Tab);
  EXPECT_EQ(grid.Col(), 1);
  EXPECT_EQ(grid.Row(), 2);
  QTest::keyClick(&grid, Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(grid.Col(), 3);
  EXPECT_EQ(grid.Row(), 1);
  const int lastFull = grid.CalcDrawInfo().Vert.LastFullVisibleCell;
  QTest::keyClick(&grid, Qt::Key_PageDown);
  EXPECT_EQ(grid.TopRow(), lastFull);
  EXPECT_EQ(grid.Row(), lastFull);
}

// Painting: a 3 x 4 grid with 40 x 20 cells, not focused, cell (1, 1) selected by a range that does not hold the
// current cell's focus mark.
class GridPaint : public testing::TestWithParam<TGridDrawingStyle> {
protected:
  void SetUp() override {
    grid.SetColCount(3);
    grid.SetRowCount(4);
    grid.SetDefaultColWidth(40);
    grid.SetDefaultRowHeight(20);
    grid.SetDrawingStyle(GetParam());
    grid.resize(200, 120);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid, WaitDeadlineMs));
    grid.SetSelection({1, 1, 2, 2});
  }
  QColor Pixel(int x, int y) { return Render(grid).pixelColor(x, y); }

  TTestGrid grid;
};

TEST_P(GridPaint, CellsLinesAndSelection) {
  const QImage image = Render(grid);
  const QColor window = ToQColor(clWindow);
  const QColor highlight = ToQColor(clHighlight);
  // Data cell (2, 3) is neither fixed nor selected.
  EXPECT_TRUE(Near(image.pixelColor(100, 70), window));
  // The empty area right of the last column and below the last row has the cell colour.
  EXPECT_TRUE(Near(image.pixelColor(150, 50), window));
  EXPECT_TRUE(Near(image.pixelColor(50, 100), window));

  switch (GetParam()) {
  case TGridDrawingStyle::gdsClassic:
    EXPECT_TRUE(Near(image.pixelColor(20, 10), ToQColor(clBtnFace)));
    EXPECT_TRUE(Near(image.pixelColor(60, 30), highlight));
    EXPECT_EQ(image.pixelColor(81, 70), QColor(0xC0, 0xC0, 0xC0));  // data line
    EXPECT_EQ(image.pixelColor(40, 10), QColor(0, 0, 0));            // fixed line
    break;
  case TGridDrawingStyle::gdsGradient: {
    EXPECT_EQ(image.pixelColor(81, 70), QColor(0xF0, 0xF0, 0xF0));
    EXPECT_EQ(image.pixelColor(40, 10), QColor(0xC0, 0xC0, 0xC0));
    // Fixed cells run from white at the top to the end colour at the bottom.
    EXPECT_TRUE(Near(image.pixelColor(20, 0), QColor(0xFF, 0xFF, 0xFF), 4));
    EXPECT_TRUE(Near(image.pixelColor(20, 19), QColor(0xD5, 0xD5, 0xD5), 4));
    // A selected cell: a highlight frame around a lighter gradient.
    EXPECT_TRUE(Near(image.pixelColor(41, 30), highlight));
    const QColor top = image.pixelColor(60, 22);
    const QColor bottom = image.pixelColor(60, 39);
    EXPECT_TRUE(Near(top, ToQColor(GetShadowColor(clHighlight, 45)), 8));
    EXPECT_GT(top.lightness(), bottom.lightness());
    break;
  }
  case TGridDrawingStyle::gdsThemed:
    EXPECT_FALSE(Near(image.pixelColor(20, 10), window));  // a styled header
    EXPECT_TRUE(Near(image.pixelColor(60, 30), highlight, 12));
    break;
  }
}

INSTANTIATE_TEST_SUITE_P(Styles, GridPaint,
                         testing::Values(TGridDrawingStyle::gdsClassic, TGridDrawingStyle::gdsThemed,
                                         TGridDrawingStyle::gdsGradient));

TEST(GridPainting, LineColoursGapsAndHiddenRows) {
  TTestGrid grid;
  grid.SetColCount(3);
  grid.SetRowCount(3);
  grid.SetDefaultColWidth(40);
  grid.SetDefaultRowHeight(20);
  grid.SetDrawingStyle(TGridDrawingStyle::gdsClassic);
  grid.resize(200, 120);
  grid.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid, WaitDeadlineMs));

  EXPECT_EQ(Render(grid).pixelColor(60, 62), QColor(0xC0, 0xC0, 0xC0));  // below row 2
  grid.SetColor(clSilver);  // a silver grid draws its data lines grey
  EXPECT_EQ(Render(grid).pixelColor(81, 50), QColor(0x80, 0x80, 0x80));
  grid.SetColor(clWindow);

  grid.SetOptions(grid.Options() - TGridOption::goVertLine);  // the gaps are painted in the cell colour
  EXPECT_TRUE(Near(Render(grid).pixelColor(81, 50), ToQColor(clWindow)));

  grid.SetRowHeights(2, -1);  // a hidden row draws neither its cells nor its line
  const QImage hidden = Render(grid);
  EXPECT_TRUE(Near(hidden.pixelColor(60, 62), ToQColor(clWindow)));
  EXPECT_TRUE(Near(hidden.pixelColor(20, 50), ToQColor(clWindow)));
}

TEST(GridPainting, HotAndPressedHeadersInTheGradientStyle) {
  TTestGrid grid;
  ShowGrid(grid, 3, 3);
  grid.SetDrawingStyle(TGridDrawingStyle::gdsGradient);
  grid.SetOptions(With(grid, {TGridOption::goFixedRowClick, TGridOption::goFixedHotTrack}));
  const QPoint header = Center(grid, 1, 0);
  const int bottomY = grid.CellRect(1, 0).Bottom - 1;
  const QColor normal = Render(grid).pixelColor(header.x(), bottomY);
  QTest::mouseMove(grid.viewport(), Center(grid, 1, 1));  // the pointer may still be there from another test
  QTest::mouseMove(grid.viewport(), header);
  const QColor hot = Render(grid).pixelColor(header.x(), bottomY);
  EXPECT_GT(hot.lightness(), normal.lightness());
  QTest::mousePress(grid.viewport(), Qt::LeftButton, {}, header);
  const QImage pressed = Render(grid);
  // Upside down: dark at the top, white at the bottom.
  EXPECT_LT(pressed.pixelColor(header.x(), grid.CellRect(1, 0).Top + 1).lightness(),
            pressed.pixelColor(header.x(), bottomY).lightness());
  QTest::mouseRelease(grid.viewport(), Qt::LeftButton, {}, header);
}

TEST(GridPainting, TextAndFocus) {
  TTestGrid grid;
  ShowGrid(grid, 3, 3);
  grid.SetDrawingStyle(TGridDrawingStyle::gdsClassic);
  grid.SetCells(2, 2, "WWWW");
  const TRect cell = grid.CellRect(2, 2);
  const QImage image = Render(grid);
  const QColor window = ToQColor(clWindow);
  int inked = 0;
  for (int y = cell.Top; y < cell.Bottom; ++y) {
    for (int x = cell.Left; x < cell.Left + 5; ++x)
      EXPECT_TRUE(Near(image.pixelColor(x, y), window)) << x << "," << y;  // the text starts 6 pixels in
    for (int x = cell.Left + 5; x < cell.Right; ++x)
      inked += Near(image.pixelColor(x, y), window, 60) ? 0 : 1;
  }
  EXPECT_GT(inked, 10);

  // The focused current cell gets the normal background and a dotted focus mark, not the highlight.
  const TRect current = grid.CellRect(1, 1);
  const QColor corner = image.pixelColor(current.Left, current.Top);
  EXPECT_FALSE(Near(corner, window));
  EXPECT_TRUE(Near(image.pixelColor(current.Left + 1, current.Top), window));
  EXPECT_TRUE(Near(image.pixelColor(current.Left + 10, current.Top + 10), window));
}

namespace {

// A cell of 12 million characters (a pasted separator): the editor shows what a line edit holds and never writes
// that part back, so leaving the cell keeps its whole text; a character typed over it replaces it all.
TEST(GridWidget, TheEditorOfAVeryLongTextKeepsTheWholeText) {
  TTestGrid grid;
  ShowGrid(grid, 5, 5);
  grid.SetOptions(With(grid, {TGridOption::goEditing}));
  const QString separator(12'000'000, u'-');
  grid.SetCells(1, 1, separator);
  grid.SetCells(1, 2, separator);
  std::vector<QString> reported;
  grid.OnSetEditText = [&reported](TCustomGridEx*, int32_t, int32_t, const QString& value) { reported.push_back(value); };
  grid.SetCol(1);
  grid.SetRow(1);
  QTest::keyClick(&grid, Qt::Key_F2);
  ASSERT_TRUE(grid.EditorMode());
  EXPECT_EQ(grid.InplaceEditor()->text().size(), 32767);
  EXPECT_TRUE(grid.InplaceEditor()->isReadOnly());
  QTest::keyClick(grid.InplaceEditor(), Qt::Key_Backspace);
  QTest::keyClick(grid.InplaceEditor(), Qt::Key_Return);
  EXPECT_FALSE(grid.EditorMode());
  EXPECT_EQ(grid.GetCells(1, 1).size(), separator.size());
  EXPECT_TRUE(reported.empty());

  grid.SetRow(2);
  QTest::keyClick(&grid, Qt::Key_A, Qt::NoModifier);
  EXPECT_EQ(grid.GetCells(1, 2), "a");
  EXPECT_FALSE(grid.InplaceEditor()->isReadOnly());
}

}  // namespace
