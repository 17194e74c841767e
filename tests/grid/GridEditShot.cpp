// Renders the typed grid's editors into one PNG, for a look at them: an in-place editor with its word completion,
// a pick list dropped down from a list cell, and the masked date editor.
//   grid_edit_shot [file.png]     (QT_QPA_PLATFORM=offscreen, or under xvfb-run)
#include "grid/FloatGrid.h"

#include "base/Format.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <cstdio>

namespace {

// Five rounds of delivering posted events and processing events, because handling one event can
// post more; this lets focus changes, popups and repaints settle before a grab.
void Settle() {
  for (int i = 0; i < 5; ++i) {
    QCoreApplication::sendPostedEvents();
    QApplication::processEvents();
  }
}

// The grid with the popup drawn where it lies on the screen.
QImage Snapshot(TFloatGrid& grid) {
  // Settling first makes the popup's visibility and position reflect the last key sent.
  Settle();
  const QImage gridImage = grid.grab().toImage();
  TFloatGridPopup* popup = grid.Popup();
  if (!popup->isVisible())
    return gridImage;
  const QImage popupImage = popup->grab().toImage();
  // The popup is grabbed on its own, so its place relative to the grid comes from comparing both
  // origins in global coordinates.
  const QPoint offset = popup->mapToGlobal(QPoint(0, 0)) - grid.mapToGlobal(QPoint(0, 0));
  // The canvas is the union of both rectangles. If the popup lies left of or above the grid,
  // area.topLeft() is negative, and subtracting it below shifts both images into view.
  const QRect area = QRect(QPoint(0, 0), gridImage.size()).united(QRect(offset, popupImage.size()));
  QImage image(area.size(), QImage::Format_RGB32);
  image.fill(Qt::lightGray);
  QPainter painter(&image);
  painter.drawImage(-area.topLeft(), gridImage);
  painter.drawImage(offset - area.topLeft(), popupImage);
  painter.setPen(Qt::darkGray);
  // Shrinking by one pixel keeps the frame on the popup image's last row and column, since the
  // outline is drawn one pixel past width and height.
  painter.drawRect(QRect(offset - area.topLeft(), popupImage.size()).adjusted(0, 0, -1, -1));
  return image;
}

// Both shots and the date editor use the same layout: a row-number column, then text, list,
// date-time and number columns.
void Prepare(TFloatGrid& grid, TStringList& words) {
  grid.resize(560, 130);
  grid.move(40, 40);
  grid.SetColCount(5);
  grid.SetRowCount(5);
  grid.SetDefaultRowHeight(20);
  grid.SetFormats(TStringList(QStringList{"f", "$", "[Standard,Fix Price,Budget]", "&DateTime", "0.00"}));
  grid.SetFormatType(TFormatType::ftColumn);
  grid.SetColumnHeaders(TStringList(QStringList{"#", "Description", "Type", "Start", "Amount"}));
  // The format list is read back and the word list is attached as the object of entry 1, the
  // Description column the first shot types into. Only a pointer is stored, so words in main is
  // declared before the grids and outlives them.
  TStringList formats = grid.Formats();
  formats.SetObjects(1, &words);
  grid.SetFormats(formats);
  grid.SetColWidths(0, 24);
  grid.SetColWidths(1, 180);
  grid.SetColWidths(2, 110);
  grid.SetColWidths(3, 120);
  grid.SetColWidths(4, 80);
  // Row 4 is blank except for its list index, so the first shot has an empty Description cell to
  // type into.
  const char* rows[4][4] = {{"Design work", "0", "45651.4375", "1234.5"},
                            {"Project.Alpha review", "1", "45652.75", "0"},
                            {"Travel", "2", "45653.5", "-12.25"},
                            {"", "0", "", ""}};
  for (int r = 1; r <= 4; ++r) {
    grid.SetCells(0, r, QString::number(r));
    for (int c = 1; c <= 4; ++c)
      grid.SetCells(c, r, QString::fromUtf8(rows[r - 1][c - 1]));
  }
  grid.Loaded();
  grid.show();
  QApplication::setActiveWindow(&grid);
  (void)QTest::qWaitForWindowActive(&grid, 1000);
  grid.setFocus();
  Settle();
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QString file = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("grid_edit_shot.png");
  // Invariant settings make the number and date texts independent of the machine's locale.
  FormatSettings() = TFormatSettings::Invariant();
  InitGridFormatSettings();
  GridDrawingStyleMode = 4;
  GridScale = 1;
  TStringList words(QStringList{"Project.Alpha", "Project.Beta", "Price", "Planning"});

  // An in-place editor with a word being completed.
  TFloatGrid editing;
  Prepare(editing, words);
  // The keys go to whichever widget has focus after FocusCell, so they reach the editor it opened
  // on column 1, row 4.
  editing.FocusCell(1, 4, true);
  for (const char* key : {"P", "r"})
    QTest::keyClick(QApplication::focusWidget(), key[0]);
  Settle();
  // Ctrl+Space on the in-place editor asks for completion of the typed "Pr".
  QTest::keyClick(editing.InplaceEditor(), Qt::Key_Space, Qt::ControlModifier);
  const QImage first = Snapshot(editing);
  editing.Popup()->hide();
  editing.hide();

  // A pick list dropped down from a list cell.
  TFloatGrid picking;
  Prepare(picking, words);
  // Column 2, row 2 holds list index 1; EditCell drops its pick list down, and Down moves the
  // highlight so the shot shows a selection.
  picking.FocusCell(2, 2, true);
  picking.EditCell(false);
  QTest::keyClick(picking.Popup()->ListBox, Qt::Key_Down);
  const QImage second = Snapshot(picking);
  picking.Popup()->hide();
  picking.hide();

  // The masked date editor.
  TFloatGrid dating;
  Prepare(dating, words);
  dating.FocusCell(3, 1, true);
  dating.EditCell(false);
  // One character of the masked text is selected, so the shot shows the editor's selection.
  dating.DateEditor()->setSelection(15, 1);
  const QImage third = Snapshot(dating);

  // The three shots are stacked with a 10-pixel gap between each pair, which accounts for the 20
  // extra rows.
  QImage image(std::max({first.width(), second.width(), third.width()}),
               first.height() + second.height() + third.height() + 20, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.drawImage(0, 0, first);
  painter.drawImage(0, first.height() + 10, second);
  painter.drawImage(0, first.height() + second.height() + 20, third);
  painter.end();
  // On a failed save the program writes to stderr and returns 1; on success it prints the file
  // name.
  if (!image.save(file)) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
    return 1;
  }
  std::printf("%s\n", qPrintable(file));
  return 0;
}
