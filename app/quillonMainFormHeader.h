#pragma once

// The main window's header drawing and debug memo, without the window.

#include "graphics/Colors.h"

#include <QDateTime>
#include <QRect>
#include <QString>

class QPainter;
class QPlainTextEdit;

// The product web site: its home page, the bug-report page and the exception report's page.
extern const QString QuillonHomePage;
extern const QString QuillonBugReportPage;
extern const QString QuillonDetailReportPage;

struct THeaderPaint {
  QSize size;
  TColor logoColor = 0;  // the running project's colour, or the inactive timer colour
  int frame = 0;         // the tray animation's frame: the logo's missing quarter
  int triangleX = -1;    // the centre of the shown page's button; below 0 no triangle
  TColor triangleColor = 0;
  QString titleFont;
};

// Paints the header: the dark fill, the logo (a square with one quarter missing), the title "Quillon" and the
// triangle under the shown page's button. Returns the click area over the logo and the title.
QRect PaintHeader(QPainter& canvas, const THeaderPaint& paint);

// One trace line into the memo: a text starting with "_" continues the last line; any other becomes a line of
// its own, "dd-mm-yyyy hh:nn:ss - text". Above 1000 lines the oldest 501 go first.
void AddDebugMemoLine(QPlainTextEdit& memo, const QString& text, const QDateTime& now);
