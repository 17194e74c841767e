// Renders a typed grid with one column of each kind into a PNG, for a look at the result:
//   floatgrid_shot [file.png]     (QT_QPA_PLATFORM=offscreen, or under xvfb-run)
#include "grid/FloatGrid.h"

#include "base/Format.h"

#include <QApplication>
#include <QImage>
#include <QTest>
#include <cstdio>

// Builds one grid with a column of each format kind, fills four data rows, and grabs the widget
// into a PNG. It returns 1 only when the image cannot be saved.
int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QString file = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("floatgrid_shot.png");
  // Set before the grid format settings are initialised, so the number and date texts in the
  // picture do not depend on the machine's locale.
  FormatSettings() = TFormatSettings::Invariant();
  InitGridFormatSettings();
  // Mode 4 makes the effective drawing style gradient even for a grid set to classic, as
  // DrawingStyleMode in the widget test shows.
  GridDrawingStyleMode = 4;
  GridScale = 1;

  // Each entry gives a header for row 0, a format string, a pixel width, and the texts for data
  // rows 1 to 4, where values[r - 1] goes into row r.
  struct TColumn {
    const char* header;
    const char* format;
    int width;
    const char* values[4];
  } columns[] = {
      {"#", "f", 24, {"", "", "", ""}},
      {"Number", "0.00", 60, {"1.5", "0", "-12.25", "abc"}},
      {"Price", "€ 0.00", 70, {"12.5", "1234.5", "0", ""}},
      {"VAT", "0.0%", 60, {"21", "150", "-5", "50"}},
      {"Count", "i", 44, {"3", "2.7", "-4", ""}},
      {"Date", "&Date", 76, {"45651", "45652.5", "", "45000"}},
      {"Time", "&Time", 50, {"0.5", "0.75", "", "0.1"}},
      {"Start", "&DateTime", 110, {"45651.4375", "45652.75", "", "45000.5"}},
      {"Duration", "&Duration", 60, {"1.5", "0.0625", "", "0.99999"}},
      {"Budget [h]", "&h:0.0h", 60, {"0.0625", "1", "0", ""}},
      {"Billed", "b", 44, {"1", "0", "1", ""}},
      {"Colour", "c", 70, {"255,Red", "65280,Green", "16711680,Blue", ""}},
      {"Type", "[Standard,Fix Price,Budget]", 80, {"0", "1", "2", "5"}},
      {"Status", "lookuplist string", 80, {"Open", "Closed", "Lost", ""}},
      {"Description", "$", 90, {"Design work", "007", "Travel", ""}},
      {"Password", "*", 70, {"hunter2", "a very long password", "", "x"}},
      {"Action", "pRestore", 70, {"", "1", "", "1"}},
      {"Pick", "#$p", 70, {"file.txt", "", "", ""}},
      {"Note", "tdd-mm-yyyy", 80, {"12-mei-2020", "(2) 10:30", "soon", ""}},
      {"Path", "$\\", 90, {"/home/anna/projects/quillon/data/file.xml", "", "", ""}},
      {"Fixed", "\"Total\"", 50, {"", "", "", ""}},
      {"N/A", "_n.a.", 40, {"", "", "", ""}},
      {"Read-only", "r0.00", 60, {"5", "6", "7", "8"}},
      {"Disabled", "d$", 60, {"can't", "edit", "", ""}},
  };
  const int count = static_cast<int>(std::size(columns));

  // Lookup list for the "Status" column. "Lost" in row 3 is not in it.
  TStringList statuses;
  for (const char* s : {"Open", "Closed"})
    statuses.Add(QString::fromLatin1(s));
  TFloatGrid grid;
  grid.resize(1760, 150);
  grid.SetColCount(count);
  grid.SetRowCount(5);
  TStringList formats, headers;
  for (const TColumn& c : columns) {
    formats.Add(QString::fromUtf8(c.format));
    headers.Add(QString::fromUtf8(c.header));
  }
  // Index 13 is the "Status" column, so this can only run after every format has been added.
  formats.SetObjects(13, &statuses);
  grid.SetFormats(formats);
  grid.SetFormatType(TFormatType::ftColumn);
  grid.SetColumnHeaders(headers);
  // Row 0 is made taller than the default row height of 18 so the headers have room.
  grid.SetRowHeights(0, 36);
  for (int c = 0; c < count; ++c) {
    grid.SetColWidths(c, columns[c].width);
    for (int r = 1; r < 5; ++r)
      grid.SetCells(c, r, QString::fromUtf8(columns[c].values[r - 1]));
  }
  // Column 0 is numbered after the fill loop, so these numbers replace the empty texts from the
  // table.
  for (int r = 1; r < 5; ++r)
    grid.SetCells(0, r, QString::number(r));
  grid.SetRowBold(2, true);
  grid.SetRowColor(3, RGBColor(255, 248, 220));
  grid.SetSelection({1, 4, 3, 4});
  // Loaded is called after formats, headers and cells are all in place.
  grid.Loaded();
  grid.show();
  (void)QTest::qWaitForWindowExposed(&grid, 1000);
  QApplication::processEvents();
  const QImage image = grid.grab().toImage();
  if (!image.save(file)) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
    return 1;
  }
  std::printf("%s\n", qPrintable(file));
  return 0;
}
