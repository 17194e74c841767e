/*
 * Lays out recorded template pages as white sheets in a scroll area and paints only the sheets
 * that cross the exposed rectangle. Zoom turns the mode, the viewport and the page's size in
 * device units into a factor. PagePixels, Columns and PageRect build the grid from that factor,
 * and UpdateScrollBars sizes the scroll range to the same grid, so it has to run again whenever
 * the pages, the mode or the viewport size change. Page pictures are drawn on demand by PageImage
 * and kept in a newest-first list capped by byte count; SetPages empties that list because the
 * pictures belong to the old pages.
 */
#include "QuillonPagePreview.h"

#include <QApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace {

constexpr int Gap = 10;                      // around and between the pages, in screen pixels
constexpr int SheetShadow = 3;                    // the sheet's shadow
constexpr qsizetype MaxImageBytes = 48 << 20;  // the pictures of pages kept for painting

}  // namespace

TPagePreview::TPagePreview(QWidget* Parent) : QAbstractScrollArea(Parent) {
  QPalette palette = viewport()->palette();
  palette.setColor(QPalette::Window, QApplication::palette().color(QPalette::Dark));
  viewport()->setPalette(palette);
  viewport()->setAutoFillBackground(true);
}

void TPagePreview::SetPages(std::vector<TTemplatePage> Pages, QSize PageSize, int Resolution, double Scale,
                            const QString& FallBackFont) {
  fPages = std::move(Pages);
  // An empty size or a resolution of zero or less keeps the previous page geometry, so fResolution
  // never becomes a zero divisor in Zoom.
  if (!PageSize.isEmpty() && Resolution > 0) {
    fPageSize = PageSize;
    fResolution = Resolution;
  }
  fScale = Scale;
  fFallBackFont = FallBackFont;
  fImages.clear();
  UpdateScrollBars();
  viewport()->update();
}

void TPagePreview::SetScaleMode(TPreviewScale Mode, int Percent) {
  fMode = Mode;
  // A Percent of zero or less keeps the previous fixed zoom; the other modes store the mode and
  // leave fFixedZoom as it was.
  if (Mode == TPreviewScale::psFixed && Percent > 0)
    fFixedZoom = Percent / 100.0;
  UpdateScrollBars();
  viewport()->update();
}

double TPagePreview::Zoom() const {
  const double dpi = logicalDpiX();
  // Converts the page to screen pixels at 100%: device units to inches by fResolution, then inches
  // to pixels by dpi. With the defaults, 210 * 96 / 25 = 806.4.
  const double width = fPageSize.width() * dpi / fResolution;
  const double height = fPageSize.height() * dpi / fResolution;
  const QSize view = viewport()->size();
  switch (fMode) {
  case TPreviewScale::psFullPage:
    // Fits the page inside the viewport less a Gap on each side, and the smaller ratio wins. The
    // 0.01 floor stops a tiny viewport from giving a zero or negative zoom.
    return std::max(0.01, std::min((view.width() - 2 * Gap) / width, (view.height() - 2 * Gap) / height));
  case TPreviewScale::psPageWidth: return std::max(0.01, (view.width() - 2 * Gap) / width);
  default: return fFixedZoom;
  }
}

QSize TPagePreview::PagePixels() const {
  // At zoom 0.4 on a 96 dpi screen, 210 * 0.4 * 96 / 25 = 322.56, which rounds to 323 pixels; the
  // minimum of 1 keeps a sheet from vanishing.
  const double factor = Zoom() * logicalDpiX() / fResolution;
  return QSize(std::max(1, static_cast<int>(std::lround(fPageSize.width() * factor))),
               std::max(1, static_cast<int>(std::lround(fPageSize.height() * factor))));
}

int TPagePreview::Columns() const {
  const int pages = std::max(PageCount(), 1);
  // Only auto scale wraps. Every other mode puts all pages in one row, and even an empty document
  // counts as one column.
  if (fMode != TPreviewScale::psAutoScale)
    return pages;
  // For a viewport 1000 wide and sheets 323 wide, (1000 - 10) / 333 = 2 columns.
  const int fit = (viewport()->width() - Gap) / (PagePixels().width() + Gap);
  return std::clamp(fit, 1, pages);
}

QRect TPagePreview::PageRect(int Page) const {
  const QSize size = PagePixels();
  const int columns = Columns();
  // Page is zero-based. Its column is Page % columns and its row is Page / columns, and each step
  // moves one sheet plus one Gap.
  return QRect(Gap + (Page % columns) * (size.width() + Gap), Gap + (Page / columns) * (size.height() + Gap),
               size.width(), size.height());
}

void TPagePreview::UpdateScrollBars() {
  const QSize size = PagePixels();
  const int columns = Columns();
  // Rounds up, so 5 pages in 2 columns make 3 rows.
  const int rows = (std::max(PageCount(), 1) + columns - 1) / columns;
  const int width = Gap + columns * (size.width() + Gap);
  const int height = Gap + rows * (size.height() + Gap);
  const QSize view = viewport()->size();
  // When the content is smaller than the view, the range is 0 and there is nothing to scroll.
  horizontalScrollBar()->setRange(0, std::max(0, width - view.width()));
  horizontalScrollBar()->setPageStep(view.width());
  // The +1 keeps the step at 1 or more for very small sheets.
  horizontalScrollBar()->setSingleStep(size.width() / 8 + 1);
  verticalScrollBar()->setRange(0, std::max(0, height - view.height()));
  verticalScrollBar()->setPageStep(view.height());
  verticalScrollBar()->setSingleStep(size.height() / 16 + 1);
}

void TPagePreview::resizeEvent(QResizeEvent* Event) {
  QAbstractScrollArea::resizeEvent(Event);
  // A resize changes the zoom in the full page and page width modes and the column count in auto
  // scale, so the range is rebuilt after the base class has handled the event.
  UpdateScrollBars();
}

void TPagePreview::wheelEvent(QWheelEvent* Event) {
  // One row of pages: the wheel moves along the row.
  if (verticalScrollBar()->maximum() == 0 && horizontalScrollBar()->maximum() > 0) {
    QApplication::sendEvent(horizontalScrollBar(), Event);
    return;
  }
  QAbstractScrollArea::wheelEvent(Event);
}

const QImage& TPagePreview::PageImage(int Page, QSize Size) {
  // A cached picture must match both the page and the current pixel size; a picture made at
  // another zoom is a miss. A hit is spliced to the front, which keeps the newest-first order
  // without copying.
  for (auto it = fImages.begin(); it != fImages.end(); ++it)
    if (it->first == Page && it->second.size() == Size) {
      fImages.splice(fImages.begin(), fImages, it);
      return fImages.front().second;
    }
  QImage image(Size, QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // Maps device units onto the picture, so DrawTemplatePage draws in the page's own units.
    painter.scale(static_cast<double>(Size.width()) / fPageSize.width(),
                  static_cast<double>(Size.height()) / fPageSize.height());
    DrawTemplatePage(fPages[static_cast<size_t>(Page)], painter, fScale, fFallBackFont);
  }
  fImages.emplace_front(Page, std::move(image));
  qsizetype bytes = 0;
  // Adds up bytes from the newest picture onward and erases every older one once the total passes
  // MaxImageBytes. The newest is always kept, even when it alone exceeds the cap. A 323x457 RGB32
  // sheet takes about 590 KB, so the cap holds about 85 of them.
  for (auto it = fImages.begin(); it != fImages.end();) {
    bytes += it->second.sizeInBytes();
    if (it != fImages.begin() && bytes > MaxImageBytes)
      it = fImages.erase(it);
    else
      ++it;
  }
  // The reference stays valid only until the next PageImage call, which may erase it; paintEvent
  // draws it at once.
  return fImages.front().second;
}

void TPagePreview::paintEvent(QPaintEvent* Event) {
  QPainter painter(viewport());
  if (fPages.empty())
    return;
  const QSize size = PagePixels();
  const int columns = Columns();
  const QPoint offset(horizontalScrollBar()->value(), verticalScrollBar()->value());
  const QRect visible = Event->rect().translated(offset);
  const int stepX = size.width() + Gap;
  const int stepY = size.height() + Gap;
  // For visible.left 700 and stepX 333, (700 - 10) / 333 = 2. The column bounds are rough, and the
  // intersect test below drops extra sheets.
  const int firstColumn = std::max(0, (visible.left() - Gap) / stepX);
  const int lastColumn = std::min(columns - 1, visible.right() / stepX);
  const int firstRow = std::max(0, (visible.top() - Gap) / stepY);
  // Rows are not clamped. Past the last page, the break ends each row at its first column.
  const int lastRow = visible.bottom() / stepY;
  for (int row = firstRow; row <= lastRow; ++row)
    for (int column = firstColumn; column <= lastColumn; ++column) {
      const int page = row * columns + column;
      if (page >= PageCount())
        break;
      const QRect sheet = PageRect(page).translated(-offset);
      // The test includes the shadow, so a sheet whose shadow alone is exposed still gets painted.
      if (!sheet.adjusted(0, 0, SheetShadow, SheetShadow).intersects(Event->rect()))
        continue;
      // The shadow is filled first and offset down-right, and the sheet drawn over it leaves only
      // its rim showing.
      painter.fillRect(sheet.translated(SheetShadow, SheetShadow), QColor(0x60, 0x60, 0x60));
      painter.drawImage(sheet.topLeft(), PageImage(page, size));
    }
}
