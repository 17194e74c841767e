// Renders a small string grid in each drawing style into one PNG, for a look at the result:
//   grid_shot [file.png]     (QT_QPA_PLATFORM=offscreen, or under xvfb-run)
#include "grid/FloatGridBase.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <cstdio>

namespace {

const char* StyleName(TGridDrawingStyle style) {
  switch (style) {
  case TGridDrawingStyle::gdsClassic: return "classic";
  case TGridDrawingStyle::gdsThemed: return "themed";
  case TGridDrawingStyle::gdsGradient: return "gradient";
  }
  return "";
}

QImage Shot(TGridDrawingStyle style, bool rowSelect) {
  TStringGridEx grid;
  grid.resize(420, 190);
  grid.SetColCount(6);
  grid.SetRowCount(30);
  grid.SetDrawingStyle(style);
  TGridOptions options = grid.Options();
  options.Include(TGridOption::goFixedRowClick);
  options.Include(TGridOption::goFixedHotTrack);
  if (rowSelect)
    options.Include(TGridOption::goRowSelect);
  grid.SetOptions(options);
  const char* titles[] = {"", "Project", "Task", "Start", "Hours", "Price"};
  for (int c = 0; c < 6; ++c)
    grid.SetCells(c, 0, QString::fromLatin1(titles[c]));
  for (int r = 1; r < 30; ++r) {
    grid.SetCells(0, r, QString::number(r));
    grid.SetCells(1, r, QStringLiteral("Website %1").arg(r));
    grid.SetCells(2, r, r % 3 ? QStringLiteral("Design") : QStringLiteral("Meeting"));
    grid.SetCells(3, r, QStringLiteral("%1-03-24 09:%2").arg(r % 28 + 1, 2, 10, QLatin1Char('0')).arg(r % 60, 2, 10, QLatin1Char('0')));
    grid.SetCells(4, r, QString::number(r * 0.25, 'f', 2));
    grid.SetCells(5, r, QStringLiteral("€ %1").arg(r * 12.5, 0, 'f', 2));
  }
  grid.SetColWidths(0, 28);
  grid.SetColWidths(1, 90);
  grid.SetRowHeights(4, -1);  // a hidden row
  grid.show();
  grid.activateWindow();
  QApplication::setActiveWindow(&grid);
  grid.setFocus();
  (void)QTest::qWaitForWindowActive(&grid, 500);
  grid.SetSelection({2, 2, 3, 5});
  grid.SetCol(2);
  grid.SetRow(6);
  // Hover the "Task" header so that it shows hot.
  QTest::mouseMove(grid.viewport(), QPoint(150, 10));
  QApplication::processEvents();
  return grid.grab().toImage();
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QString file = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("grid_shot.png");
  const TGridDrawingStyle styles[] = {TGridDrawingStyle::gdsClassic, TGridDrawingStyle::gdsThemed,
                                      TGridDrawingStyle::gdsGradient};
  QImage sheet(2 * 430, 3 * 215, QImage::Format_RGB32);
  sheet.fill(Qt::white);
  QPainter painter(&sheet);
  for (int i = 0; i < 3; ++i) {
    for (int rowSelect = 0; rowSelect < 2; ++rowSelect) {
      painter.drawText(QPoint(rowSelect * 430 + 2, i * 215 + 14),
                       QStringLiteral("%1%2").arg(QString::fromLatin1(StyleName(styles[i])), rowSelect ? " (row select)" : ""));
      painter.drawImage(QPoint(rowSelect * 430, i * 215 + 20), Shot(styles[i], rowSelect != 0));
    }
  }
  painter.end();
  if (!sheet.save(file)) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
    return 1;
  }
  std::printf("%s\n", qPrintable(file));
  return 0;
}
