// Renders a small string grid in each drawing style into one PNG, for a look at the result:
//   grid_shot [file.png]     (QT_QPA_PLATFORM=offscreen, or under xvfb-run)
#include "grid/FloatGridBase.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <cstdio>

namespace {

// Caption text; the empty string is reached only by a value outside the three listed styles.
const char* StyleName(TGridDrawingStyle style) {
  switch (style) {
  case TGridDrawingStyle::gdsClassic: return "classic";
  case TGridDrawingStyle::gdsThemed: return "themed";
  case TGridDrawingStyle::gdsGradient: return "gradient";
  }
  return "";
}

// The state each panel is driven into.
enum class TVariant { vNormal, vRowSelect, vEditing, vRightToLeft };

// Builds a fresh grid, drives it into the variant's state with real key and mouse events, and
// grabs the whole widget as an image.
QImage Shot(TGridDrawingStyle style, TVariant variant) {
  TStringGridEx grid;
  if (variant == TVariant::vRightToLeft)
    grid.setLayoutDirection(Qt::RightToLeft);
  grid.resize(420, 190);
  grid.SetColCount(6);
  grid.SetRowCount(30);
  grid.SetDrawingStyle(style);
  // Read, extended and written back as one set, so the grid's existing options stay on.
  TGridOptions options = grid.Options();
  options.Include(TGridOption::goFixedRowClick);
  options.Include(TGridOption::goFixedHotTrack);
  if (variant == TVariant::vRowSelect)
    options.Include(TGridOption::goRowSelect);
  if (variant == TVariant::vEditing)
    options.Include(TGridOption::goEditing);
  grid.SetOptions(options);
  // Row 0 holds titles; the corner stays empty since column 0 gets row numbers.
  const char* titles[] = {"", "Project", "Task", "Start", "Hours", "Price"};
  for (int c = 0; c < 6; ++c)
    grid.SetCells(c, 0, QString::fromLatin1(titles[c]));
  for (int r = 1; r < 30; ++r) {
    grid.SetCells(0, r, QString::number(r));
    grid.SetCells(1, r, QStringLiteral("Website %1").arg(r));
    grid.SetCells(2, r, r % 3 ? QStringLiteral("Design") : QStringLiteral("Meeting"));
    // e.g. r = 5 gives 06-03-24 09:05.
    grid.SetCells(3, r, QStringLiteral("%1-03-24 09:%2").arg(r % 28 + 1, 2, 10, QLatin1Char('0')).arg(r % 60, 2, 10, QLatin1Char('0')));
    // For r = 7: 1.75 hours and € 87.50.
    grid.SetCells(4, r, QString::number(r * 0.25, 'f', 2));
    grid.SetCells(5, r, QStringLiteral("€ %1").arg(r * 12.5, 0, 'f', 2));
  }
  grid.SetColWidths(0, 28);
  grid.SetColWidths(1, 90);
  grid.SetRowHeights(4, -1);  // a hidden row
  // The activation wait below is capped at 500 ms and its result ignored, so a platform that never
  // activates still yields a shot.
  grid.show();
  grid.activateWindow();
  QApplication::setActiveWindow(&grid);
  grid.setFocus();
  (void)QTest::qWaitForWindowActive(&grid, 500);
  if (variant == TVariant::vEditing) {
    grid.SetCol(2);
    grid.SetRow(3);
    // F2 opens the editor on cell (2, 3); the next key goes to the editor itself, so it shows with
    // typed text.
    QTest::keyClick(&grid, Qt::Key_F2);
    QTest::keyClick(grid.InplaceEditor(), Qt::Key_S);
  } else if (variant == TVariant::vRowSelect) {
    grid.SetRow(6);
  } else {
    // Columns 2 to 3, rows 2 to 5.
    grid.SetSelection({2, 2, 3, 5});  // the current cell is the bottom-right one
  }
  // Hover the "Task" header so that it shows hot (coming from elsewhere: the pointer may be there already).
  QTest::mouseMove(grid.viewport(), QPoint(150, 100));
  QTest::mouseMove(grid.viewport(), QPoint(150, 10));
  QApplication::processEvents();
  return grid.grab().toImage();
}

}  // namespace

// Lays out eight panels two across and four down, saves the sheet to the named file or
// grid_shot.png, and exits with 1 if saving fails.
int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QString file = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("grid_shot.png");
  struct Panel {
    TGridDrawingStyle style;
    TVariant variant;
    const char* note;
  };
  const Panel panels[] = {
      {TGridDrawingStyle::gdsClassic, TVariant::vNormal, ""},
      {TGridDrawingStyle::gdsClassic, TVariant::vRowSelect, " (row select)"},
      {TGridDrawingStyle::gdsThemed, TVariant::vNormal, ""},
      {TGridDrawingStyle::gdsThemed, TVariant::vRowSelect, " (row select)"},
      {TGridDrawingStyle::gdsGradient, TVariant::vNormal, ""},
      {TGridDrawingStyle::gdsGradient, TVariant::vRowSelect, " (row select)"},
      {TGridDrawingStyle::gdsGradient, TVariant::vEditing, " (editing)"},
      {TGridDrawingStyle::gdsGradient, TVariant::vRightToLeft, " (right to left)"},
  };
  // Each 430 x 215 slot fits a 20-pixel caption band over the 420 x 190 grid.
  QImage sheet(2 * 430, 4 * 215, QImage::Format_RGB32);
  sheet.fill(Qt::white);
  QPainter painter(&sheet);
  for (int i = 0; i < 8; ++i) {
    // e.g. panel 5 sits in column 1, row 2, at (430, 430).
    const int x = (i % 2) * 430;
    const int y = (i / 2) * 215;
    painter.drawText(QPoint(x + 2, y + 14),
                     QString::fromLatin1(StyleName(panels[i].style)) + QString::fromLatin1(panels[i].note));
    painter.drawImage(QPoint(x, y + 20), Shot(panels[i].style, panels[i].variant));
  }
  painter.end();
  if (!sheet.save(file)) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
    return 1;
  }
  std::printf("%s\n", qPrintable(file));
  return 0;
}
