// The typed grid as a control: drawing styles, cells painted by kind (checked at a few pixels), pictures of the
// grid, the editor texts and the grid as the store of its cell model.
#include "PinnedGridFormats.h"
#include "grid/FloatGrid.h"

#include "base/Format.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

// Makes the protected editor text methods callable from the tests and exposes the effective
// drawing style.
class TTestFloatGrid : public TFloatGrid {
public:
  using TFloatGrid::GetEditText;
  using TFloatGrid::SetEditText;
  TGridDrawingStyle EffectiveStyle() const { return FInternalDrawingStyle; }
};

class FloatGridWidgetTest : public ::testing::Test {
protected:
  // Each test starts from mode 4, because tests such as DrawingStyleMode change this global
  // setting.
  void SetUp() override { GridDrawingStyleMode = 4; }
  TPinnedGridFormats pinned;
};

// One cell painted alone onto a white image of the cell's size.
QImage PaintCell(TFloatGrid& grid, int32_t col, int32_t row, int32_t width, int32_t height, TGridDrawState state,
                 bool onScreen = false) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setPen(Qt::black);
  painter.setBrush(Qt::white);
  grid.DrawCellContent(painter, col, row, {0, 0, width, height}, state, onScreen, 1.0, false);
  return image;
}

// Counts the pixels darker than threshold inside area. QRect's bottom() and right() are inclusive,
// so the loops cover exactly the rectangle.
int DarkPixels(const QImage& image, const QRect& area, int threshold = 90) {
  int count = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if (qGray(image.pixel(x, y)) < threshold)
        ++count;
  return count;
}

// Compares only red, green and blue, each within tolerance; alpha is ignored.
bool Near(QRgb pixel, QColor expected, int tolerance = 3) {
  return std::abs(qRed(pixel) - expected.red()) <= tolerance && std::abs(qGreen(pixel) - expected.green()) <= tolerance &&
         std::abs(qBlue(pixel) - expected.blue()) <= tolerance;
}

}  // namespace

TEST(FloatGridDrawing, CheckBoxSideFollowsTheRule) {
  EXPECT_EQ(CheckBoxSide(11, 2.0, 18), 22);  // rounding and truncation agree
  EXPECT_EQ(CheckBoxSide(11, 1.6, 18), 17);  // 17.6 rounds to 18, above 0.95 x 18, so it is cut to 17
  EXPECT_EQ(CheckBoxSide(11, 1.4, 18), 0);   // below 1.5 the bitmap is drawn unscaled
  EXPECT_EQ(CheckBoxSide(11, 1.5, 40), 16);  // 16.5 rounds to the even 16
}

// The global mode overrides the style the grid asked for: 4 gives gradient, 1 gives themed, and 0
// keeps classic. Each change needs UpdateDrawingStyle to take effect.
TEST_F(FloatGridWidgetTest, DrawingStyleMode) {
  TTestFloatGrid grid;
  grid.SetDrawingStyle(TGridDrawingStyle::gdsClassic);
  GridDrawingStyleMode = 4;
  grid.UpdateDrawingStyle();
  EXPECT_EQ(grid.EffectiveStyle(), TGridDrawingStyle::gdsGradient);
  GridDrawingStyleMode = 1;
  grid.UpdateDrawingStyle();
  EXPECT_EQ(grid.EffectiveStyle(), TGridDrawingStyle::gdsThemed);
  GridDrawingStyleMode = 0;
  grid.UpdateDrawingStyle();
  EXPECT_EQ(grid.EffectiveStyle(), TGridDrawingStyle::gdsClassic);
}

TEST_F(FloatGridWidgetTest, DefaultsOfTheControl) {
  TFloatGrid grid;
  EXPECT_EQ(grid.DefaultRowHeight(), 18);
  EXPECT_FALSE(grid.Ctl3D());
  EXPECT_EQ(grid.StringColor(), 125);
  EXPECT_EQ(grid.ReadOnlyColor(), clBtnFace);
  EXPECT_EQ(grid.ReadOnlyColorFixed(), clBtnShadow);
  EXPECT_EQ(grid.SelectionLumaOffset(), -50);
  EXPECT_EQ(grid.AutoCompleteChars(), ".");
  EXPECT_EQ(grid.AutoCompleteActivationChars(), ".+-*/");
  EXPECT_TRUE(grid.MayEdit());
  EXPECT_TRUE(grid.CellsEnabled());
  EXPECT_TRUE(grid.ClearDataOnSizeChange());
  EXPECT_TRUE(grid.NextCellOnEnter());
  EXPECT_FALSE(grid.MayAddDelRows());
  EXPECT_EQ(grid.DefaultDateTimeFormat(), "dd-mm-yy hh:nn:ss");
  EXPECT_EQ(grid.ChangedCol(), -1);
  EXPECT_EQ(grid.ChangedState(), TFloatGridChangedState::csUser);
  EXPECT_EQ(grid.CellButton()->text(), "...");
  EXPECT_FALSE(grid.CellButton()->isVisibleTo(&grid));

  // The default date-time format is built at construction from the short date format, so
  // "m/d/yyyy" with '/' gives "mm/dd/yy hh:nn:ss".
  FormatSettings().ShortDateFormat = "m/d/yyyy";
  FormatSettings().DateSeparator = u'/';
  TFloatGrid american;
  EXPECT_EQ(american.DefaultDateTimeFormat(), "mm/dd/yy hh:nn:ss");
}

// An empty list cell still draws some ink. An index beyond the list (7) is painted exactly like
// the empty one, while index 0 looks different.
TEST_F(FloatGridWidgetTest, EmptyListCellIsPaintedAsNoValue) {
  TFloatGrid grid;
  grid.SetColCount(2);
  grid.SetRowCount(5);
  grid.SetFormats(Lines({"f", "[Standard,Fix Price,Budget]"}));
  grid.SetFormatType(TFormatType::ftColumn);
  grid.SetCells(1, 1, "");
  grid.SetCells(1, 2, "7");  // beyond the list
  grid.SetCells(1, 3, "0");
  grid.UpdateDrawingStyle();
  const QImage empty = PaintCell(grid, 1, 1, 100, 18, {});
  EXPECT_GT(DarkPixels(empty, empty.rect()), 0);
  EXPECT_EQ(empty, PaintCell(grid, 1, 2, 100, 18, {}));
  EXPECT_NE(empty, PaintCell(grid, 1, 3, 100, 18, {}));
}

TEST_F(FloatGridWidgetTest, CheckBoxesColoursBarsAndPasswords) {
  TFloatGrid grid;
  grid.SetColCount(5);
  grid.SetRowCount(4);
  grid.SetFormats(Lines({"f", "b", "c", "0.0%", "*"}));
  grid.SetFormatType(TFormatType::ftColumn);
  grid.SetCells(1, 1, "1");
  grid.SetCells(1, 2, "0");
  grid.SetCells(2, 1, "255,Red");
  grid.SetCells(3, 1, "150");
  grid.SetCells(3, 2, "-5");
  grid.SetCells(2, 2, "255,Red");
  grid.SetCells(3, 3, "50");
  grid.UpdateDrawingStyle();

  const QImage checked = PaintCell(grid, 1, 1, 40, 18, {});
  const QImage unchecked = PaintCell(grid, 1, 2, 40, 18, {});
  // The 11-pixel box in a 40-wide cell; a checked box must have at least 5 more dark pixels than
  // an unchecked one.
  const QRect box(15, 4, 11, 11);
  EXPECT_GT(DarkPixels(checked, box), DarkPixels(unchecked, box) + 4);

  const QImage colour = PaintCell(grid, 2, 1, 60, 18, {});
  EXPECT_TRUE(Near(colour.pixel(2, 2), QColor(255, 0, 0)));
  // Red swatch at the left of the cell, with the caption text to its right.
  EXPECT_GT(DarkPixels(colour, QRect(15, 2, 30, 14), 40), 0);  // the caption

  grid.SetRowHeights(2, -1);  // a hidden row paints nothing
  const QImage hidden = PaintCell(grid, 2, 2, 60, 18, {});
  // Threshold 250 counts even faint pixels, so a hidden row must leave the image pure white.
  EXPECT_EQ(DarkPixels(hidden, hidden.rect(), 250), 0);
  grid.SetRowHeights(2, 18);

  const QColor bar(238, 238, 255);
  // The percent bar of a 100-wide cell: 150% fills the whole width, -5% paints none, and 50% ends
  // between x 48 and x 52.
  const QImage full = PaintCell(grid, 3, 1, 100, 18, {});
  EXPECT_TRUE(Near(full.pixel(2, 2), bar));
  EXPECT_TRUE(Near(full.pixel(97, 2), bar));
  const QImage negative = PaintCell(grid, 3, 2, 100, 18, {});
  EXPECT_TRUE(Near(negative.pixel(2, 2), Qt::white));
  const QImage half = PaintCell(grid, 3, 3, 100, 18, {});
  EXPECT_TRUE(Near(half.pixel(48, 1), bar));
  EXPECT_TRUE(Near(half.pixel(52, 1), Qt::white));
}

// With ftRows, rows 1 and 4 have format "h" and head groups. An open group shows a glyph without
// the vertical stroke; hiding row 2 closes it and brings the stroke in. Once row 4 becomes the
// last row, it draws no glyph.
TEST_F(FloatGridWidgetTest, GroupGlyphs) {
  TFloatGrid grid;
  grid.SetColCount(2);
  grid.SetRowCount(6);
  grid.SetFormats(Lines({"f", "h", "0.00", "0.00", "h", "0.00"}));
  grid.SetFormatType(TFormatType::ftRows);
  // The glyph's vertical stroke (the "+" of GRID_EXPAND) lies at (8, 4..6) of a 18-pixel cell.
  auto plus = [&](int32_t row) { return qGray(PaintCell(grid, 0, row, 60, 18, {}).pixel(8, 7)) < 90; };
  auto glyph = [&](int32_t row) { return DarkPixels(PaintCell(grid, 0, row, 14, 18, {}), QRect(4, 4, 9, 9)) > 0; };
  EXPECT_FALSE(plus(1));  // collapse glyph: the group is open
  EXPECT_TRUE(glyph(1));
  grid.SetRowVisible(2, false);
  EXPECT_TRUE(plus(1));
  grid.SetRowVisible(5, true);
  EXPECT_TRUE(glyph(4));
  grid.SetRowCount(5);
  EXPECT_FALSE(glyph(4));  // the last row has no group
}

// Column 0 has format "r". Its fixed cell is reported to OnDrawCell as disabled, with the pen set
// to the read-only fixed colour. Setting defaultDraw to false stops the grid's own painting.
TEST_F(FloatGridWidgetTest, DisabledFixedCellsAndSelectionColour) {
  TFloatGrid grid;
  grid.SetColCount(3);
  grid.SetRowCount(3);
  grid.SetFormats(Lines({"r", "0.00", "0.00"}));
  grid.SetFormatType(TFormatType::ftColumn);
  TColor seen = -1;
  bool disabled = false;
  grid.OnDrawCell = [&](QPainter* canvas, int32_t, int32_t, const TRect&, TGridDrawState, bool Disabled, bool& defaultDraw) {
    seen = FromQColor(canvas->pen().color());
    disabled = Disabled;
    defaultDraw = false;
  };
  PaintCell(grid, 0, 1, 40, 18, {});
  EXPECT_TRUE(disabled);
  EXPECT_EQ(seen, ColorToRGB(clBtnShadow));
  grid.OnDrawCell = nullptr;

  grid.SetRowColor(1, RGBColor(200, 220, 240));
  const QImage plain = PaintCell(grid, 1, 1, 40, 18, {});
  const QImage selected = PaintCell(grid, 1, 1, 40, 18, {TGridDrawStateFlag::gdSelected});
  EXPECT_TRUE(Near(plain.pixel(2, 2), QColor(200, 220, 240)));
  // With the default luma offset of -50, a selected cell is more than 20 grey levels darker than
  // the same cell unselected. At offset 0 the two are identical.
  EXPECT_LT(qGray(selected.pixel(2, 2)), qGray(plain.pixel(2, 2)) - 20);
  grid.SetSelectionLumaOffset(0);
  EXPECT_EQ(PaintCell(grid, 1, 1, 40, 18, {TGridDrawStateFlag::gdSelected}).pixel(2, 2), plain.pixel(2, 2));
  // The colour from OnGetCellColor wins over the row colour set above.
  grid.OnGetCellColor = [](TCustomGridEx*, int32_t, int32_t, TColor& colour) { colour = RGBColor(0, 128, 0); };
  EXPECT_TRUE(Near(PaintCell(grid, 1, 1, 40, 18, {}).pixel(2, 2), QColor(0, 128, 0)));
}

TEST_F(FloatGridWidgetTest, TwoLineHeaders) {
  TFloatGrid grid;
  grid.SetColCount(2);
  grid.SetCells(1, 0, "Price [EUR]");
  // Measures ink in the top and bottom halves of the header. At height 40 the header text spreads
  // over both halves, but at 25 all ink stays in the top half.
  auto halves = [&](int32_t height) {
    grid.SetRowHeights(0, height);
    const QImage image = PaintCell(grid, 1, 0, 120, height, {});
    return std::make_pair(DarkPixels(image, QRect(0, 0, 120, height / 2)),
                          DarkPixels(image, QRect(0, height / 2, 120, height - height / 2)));
  };
  const auto [top40, bottom40] = halves(40);
  EXPECT_GT(top40, 0);
  EXPECT_GT(bottom40, 0);
  const auto [top25, bottom25] = halves(25);
  EXPECT_GT(top25, 0);
  EXPECT_EQ(bottom25, 0);
}

TEST_F(FloatGridWidgetTest, PicturesOfTheGrid) {
  TFloatGrid grid;
  grid.SetColCount(3);
  grid.SetRowCount(3);
  grid.SetFormats(Lines({"f", "0.00", "$"}));
  grid.SetFormatType(TFormatType::ftColumn);
  grid.SetCells(1, 1, "2");
  grid.SetCells(2, 2, "text");
  auto picture = [&](double scale) {
    QImage image(800, 400, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    grid.DrawGridTo(painter, 0, 0, scale);
    return image;
  };
  const QImage one = picture(1.0);
  // A scale of 0 gives the same picture as scale 1.
  EXPECT_EQ(picture(0), one);
  // The outer frame closes the picture; at scale 2 everything but the pen width doubles.
  const int width = 3 * (64 + 1);
  EXPECT_EQ(qGray(one.pixel(width, 5)), 0);
  EXPECT_GT(qGray(one.pixel(width + 5, 5)), 200);
  const QImage two = picture(2.0);
  EXPECT_EQ(qGray(two.pixel(2 * width, 5)), 0);
  EXPECT_GT(qGray(two.pixel(2 * width - 1, 50)), 100);
  EXPECT_GT(qGray(two.pixel(2 * width + 5, 5)), 200);
  EXPECT_TRUE(Near(one.pixel(10, 10), QColor(192, 192, 192)));  // fixed cells are silver in pictures
}

// A grid painted onto another canvas shows what it shows of itself: from its first row on and scrolled further down,
// with its selection, a spacer row and the colours of its cells.
TEST_F(FloatGridWidgetTest, PaintToDrawsWhatTheGridShows) {
  TFloatGrid grid;
  grid.SetColCount(3);
  grid.SetFixedCols(0);
  grid.SetRowCount(14);
  grid.SetFormats(Lines({"&DateTime", "$", "0.00"}));
  grid.SetColumnHeaders(Lines({"When", "What", "Amount"}));
  grid.SetDrawingStyle(TGridDrawingStyle::gdsGradient);
  grid.SetScrollBars(TScrollStyle::ssNone);
  for (int32_t r = 1; r < 14; ++r) {
    grid.SetCells(0, r, QString::number(46000 + r * 1.25));
    grid.SetCells(1, r, QStringLiteral("Line %1").arg(r));
    grid.SetCells(2, r, QString::number(r * 7.5));
  }
  // Row 12 becomes a 3-pixel spacer, and even rows are tinted by OnGetCellColor.
  grid.SetRowHeights(12, 3);
  grid.OnGetCellColor = [](TCustomGridEx*, int32_t, int32_t Row, TColor& Color) {
    Color = Row % 2 == 0 ? 0xF4F4F4 : 0xFFFFFF;
  };
  grid.resize(260, 170);
  grid.show();
  grid.SetSelection({1, 3, 2, 4});
  for (const int32_t top : {1, 6}) {
    grid.SetTopRow(top);
    const QImage shown = grid.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QImage painted(shown.size(), QImage::Format_RGB32);
    // The black fill means any pixel PaintTo leaves unpainted shows up as a difference.
    painted.fill(Qt::black);
    QPainter painter(&painted);
    // The grid is scrolled back to row 1 before painting, so only PaintTo's top argument chooses
    // which row is drawn first.
    grid.SetTopRow(1);
    grid.PaintTo(painter, QRegion(painted.rect()), top, painted.size(), false);
    painter.end();
    EXPECT_EQ(grid.TopRow(), 1) << "the grid keeps its own top row";
    EXPECT_EQ(painted, shown) << "top row " << top;
  }
}

TEST_F(FloatGridWidgetTest, EditorTexts) {
  TTestFloatGrid grid;
  grid.SetColCount(4);
  grid.SetRowCount(3);
  grid.SetFormats(Lines({"f", "*", "&h:0.00", "$"}));
  grid.SetFormatType(TFormatType::ftColumn);
  grid.SetCells(1, 1, "secret");
  grid.SetCells(2, 1, "0.5");
  grid.SetCells(3, 1, "007");
  grid.SetCol(1);
  grid.SetRow(1);
  // A password cell gives an empty editor text.
  EXPECT_EQ(grid.GetEditText(1, 1), "");
  grid.SetCol(2);
  // 0.5 is shown as "12" and "6" is stored as 0.25, a factor of 24 between the cell and its editor
  // text. The text "007" keeps its leading zeros.
  EXPECT_EQ(grid.GetEditText(2, 1), "12");
  grid.SetCol(3);
  EXPECT_EQ(grid.GetEditText(3, 1), "007");
  grid.SetEditText(2, 1, "6");
  EXPECT_EQ(grid.GetCells(2, 1), "0.25");
  EXPECT_TRUE(grid.GetRowUpdate(1));
}

TEST_F(FloatGridWidgetTest, TheGridIsTheStoreOfItsModel) {
  TFloatGrid grid;
  grid.SetColCount(3);
  grid.SetRowCount(5);
  grid.SetFormats(Lines({"f", "0.00", "$"}));
  grid.SetFormatType(TFormatType::ftColumn);
  const char* values[] = {"3", "1", "2", "0"};
  for (int r = 1; r < 5; ++r) {
    grid.SetCells(1, r, values[r - 1]);
    grid.SetCells(2, r, QStringLiteral("row %1").arg(r));
  }
  grid.SetRowHeights(1, 30);
  grid.SetRowVisible(4, false);
  grid.SetRow(2);
  // Sorting ascending on column 1 (3, 1, 2, 0) orders the rows as row 4, row 2, row 3, row 1. Row
  // heights and hidden state move with their rows: the hidden row 4 becomes row 1, and the
  // 30-pixel row 1 becomes row 4.
  grid.SortRows(1, false, false);
  EXPECT_EQ(grid.GetCells(2, 1), "row 4");
  EXPECT_EQ(grid.GetRowHeights(1), -1);
  EXPECT_FALSE(grid.GetRowVisible(1));
  EXPECT_EQ(grid.GetRowHeights(4), 30);
  EXPECT_EQ(grid.Row(), 2);  // the current row follows its row ("row 2" is now second)
  EXPECT_EQ(grid.GetCells(2, grid.Row()), "row 2");

  TCustomGridEx* sender = nullptr;
  grid.OnChanged = [&](TCustomGridEx* s) { sender = s; };
  grid.SetSelection({1, 2, 1, 2});
  // Clearing the selection raises OnChanged with the grid as sender.
  grid.ClearSelection(false);
  EXPECT_EQ(sender, &grid);

  // Asking for 0 rows leaves the grid reporting 1 row, while the base class reports 2. Headers set
  // after the shrink still land in row 0.
  grid.SetRowCount(0);
  EXPECT_EQ(grid.RowCount(), 1);
  EXPECT_EQ(grid.TCustomGridEx::RowCount(), 2);
  grid.SetColumnHeaders(Lines({"", "Amount", "Name"}));
  EXPECT_EQ(grid.GetCells(1, 0), "Amount");
}
