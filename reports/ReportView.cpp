/*
 * Shows a TReportContent as one scrollable page and turns mouse and key input on its tables into a
 * selection per table, without a widget per table. Painting walks the sections from the first one
 * at the exposed top, draws headings directly, and draws tables through fPaintGrid, rebound to
 * each table in turn. Copying, popup menus, key moves and hints go through fCommandGrid, which
 * CommandGrid rebinds to the focused or hovered table with that table's stored selection.
 * Selections live in fSelections keyed by section index; SetContent drops them, while ContentGrown
 * only extends the scroll range and repaints below the old bottom.
 */
#include "ReportView.h"

#include "ReportTableGrid.h"
#include "controls/PageHelpers.h"
#include "graphics/MirelFrmUtils.h"

#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPaintEvent>
#include <QScrollBar>
#include <algorithm>

// Painting rebinds fPaintGrid for every visible table, so the grid serving a popup menu or hint is
// kept separate.
TReportView::TReportView(TFloatGridEx& Template, QWidget* Parent)
    : QAbstractScrollArea(Parent),
      fTemplate(Template),
      fPaintGrid(std::make_unique<TReportTableGrid>(Template)),
      fCommandGrid(std::make_unique<TReportTableGrid>(Template)) {
  setObjectName(QStringLiteral("ScrollBox1"));
  setFrameShape(QFrame::NoFrame);
  setFocusPolicy(Qt::ClickFocus);
  verticalScrollBar()->setSingleStep(8);
  horizontalScrollBar()->setSingleStep(8);
  SetBackground(viewport(), clWhite);
  viewport()->setMouseTracking(true);
  // A hint appears after one second over a cell and hides itself after five.
  fHintDelay.setSingleShot(true);
  fHintDelay.setInterval(1000);
  connect(&fHintDelay, &QTimer::timeout, this, [this] { ShowHint(); });
  fHintTime.setSingleShot(true);
  fHintTime.setInterval(5000);
  connect(&fHintTime, &QTimer::timeout, this, [this] { HideHint(); });
}

TReportView::~TReportView() = default;

// Both grids drop their reference to the old content before it is replaced. Selections and the
// focus are cleared because their section indices belong to the old report.
void TReportView::SetContent(std::shared_ptr<const TReportContent> Content) {
  HideHint();
  fHintSection = NoReportSection;
  fPaintGrid->Release();
  fCommandGrid->Release();
  fContent = std::move(Content);
  fShownBottom = fContent ? fContent->Bottom() : 0;
  fSelections.clear();
  fFocusSection = NoReportSection;
  fSelecting = false;
  verticalScrollBar()->setValue(0);
  horizontalScrollBar()->setValue(0);
  UpdateScrollRange();
  viewport()->update();
}

void TReportView::ContentGrown() {
  UpdateScrollRange();
  // The sections added lie below the bottom the view had: only that part of the screen is painted again.
  const int32_t from = fShownBottom - verticalScrollBar()->value();
  fShownBottom = fContent ? fContent->Bottom() : 0;
  if (from < viewport()->height())
    viewport()->update(QRect(0, std::max(0, from), viewport()->width(), viewport()->height()));
}

void TReportView::ApplyTemplate() {
  fPaintGrid->ApplyTemplate(fTemplate);
  fCommandGrid->ApplyTemplate(fTemplate);
  viewport()->update();
}

void TReportView::UpdateScrollRange() {
  // Margins are added below the last section and right of the widest one; the range is 0 when the
  // page fits.
  const int height = fContent ? ScaleForDpi(10) + fContent->Bottom() : 0;
  const int width = fContent ? fContent->Right() + ScaleForDpi(16) : 0;
  QScrollBar* vertical = verticalScrollBar();
  vertical->setPageStep(viewport()->height());
  vertical->setRange(0, std::max(0, height - viewport()->height()));
  QScrollBar* horizontal = horizontalScrollBar();
  horizontal->setPageStep(viewport()->width());
  horizontal->setRange(0, std::max(0, width - viewport()->width()));
}

void TReportView::resizeEvent(QResizeEvent* Event) {
  QAbstractScrollArea::resizeEvent(Event);
  UpdateScrollRange();
}

QRect TReportView::SectionRect(size_t Section) const {
  const TReportSection& section = fContent->Section(Section);
  return QRect(fContent->Layout().Left - horizontalScrollBar()->value(), section.Top - verticalScrollBar()->value(),
               section.Width, section.Height);
}

size_t TReportView::SectionAt(QPoint Point, TGridCoord& Cell) const {
  Cell = {-1, -1};
  if (!fContent)
    return NoReportSection;
  // ConvertContent coordinates are used here; fContent->SectionAt can return the section after a
  // gap, so the rectangle test follows.
  const int32_t y = Point.y() + verticalScrollBar()->value();
  const size_t index = fContent->SectionAt(y);
  if (index >= fContent->size())
    return NoReportSection;
  const QRect rect = SectionRect(index);
  if (!rect.contains(Point))
    return NoReportSection;
  const TReportSection& section = fContent->Section(index);
  if (section.IsTable) {
    const TReportTable& table = fContent->Table(section);
    const int32_t col = TReportContent::ColAt(*table.Columns, Point.x() - rect.left());
    // Cell stays {-1,-1} on headings and outside the rows or columns, since ColAt ignores the
    // frame.
    const int32_t row = fContent->RowAt(table, Point.y() - rect.top());
    if (col >= 0 && row >= 0)
      Cell = {col, row};
  }
  return index;
}

TReportView::TSelection TReportView::Selection(size_t Section) const {
  const auto found = fSelections.find(Section);
  return found == fSelections.end() ? TSelection() : found->second;
}

TReportTableGrid& TReportView::CommandGrid(size_t Section) {
  fCommandGrid->Bind(fContent, Section);
  const TSelection selection = Selection(Section);
  fCommandGrid->SetCursor(selection.Current, selection.Anchor);
  return *fCommandGrid;
}

// ---------------------------------------------------------------------------------------------------------------
// Painting

void TReportView::paintEvent(QPaintEvent* Event) {
  if (!fContent)
    return;
  QPainter painter(viewport());
  const int32_t top = Event->rect().top() + verticalScrollBar()->value();
  const int32_t bottom = Event->rect().bottom() + 1 + verticalScrollBar()->value();
  // Painting starts at the first section reaching the exposed top and stops at the first one
  // starting below the exposed bottom, so only visible sections are painted.
  for (size_t i = fContent->SectionAt(top); i < fContent->size(); ++i) {
    const TReportSection& section = fContent->Section(i);
    if (section.Top >= bottom)
      break;
    if (section.IsTable)
      PaintTable(painter, i, Event->region());
    else
      PaintHeading(painter, i);
  }
}

void TReportView::PaintHeading(QPainter& Painter, size_t Section) {
  const TReportSectionHeading& heading = fContent->Heading(fContent->Section(Section));
  Painter.setFont(ReportHeadingFont(heading));
  Painter.setPen(ToQColor(0x353535));
  Painter.drawText(SectionRect(Section), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, heading.Heading.Text);
}

// The grid paints from a top row on, its header row above it: a table whose top lies above the screen is painted
// from its first row on the screen, its header row falling above the screen.
void TReportView::PaintTable(QPainter& Painter, size_t Section, const QRegion& Region) {
  const TReportTable& table = fContent->Table(fContent->Section(Section));
  const QRect rect = SectionRect(Section);
  const int32_t header = fContent->RowTop(table, 1);
  // The pixels of the table above the part to paint.
  const int32_t above = Region.boundingRect().top() - rect.top();
  int32_t topRow = 1;
  // When the exposed area starts below the header, painting starts from the row there, shifted
  // down by the rows above it. With defaults and 2 lines, above=70 gives row 4 and skipped = 67 −
  // 21 = 46.
  if (above > header) {
    topRow = fContent->RowAt(table, above);
    if (topRow < 0)
      return;
  }
  const int32_t skipped = fContent->RowTop(table, topRow) - header;
  const QPoint origin(rect.left(), rect.top() + skipped);
  // The client height is at least 1 and at most what remains of the viewport below the origin.
  const QSize client(rect.width(),
                     std::clamp(rect.height() - skipped, 1, std::max(1, viewport()->height() - origin.y())));
  fPaintGrid->Bind(fContent, Section);
  const TSelection selection = Selection(Section);
  fPaintGrid->SetCursor(selection.Current, selection.Anchor);
  Painter.save();
  Painter.translate(origin);
  fPaintGrid->PaintTo(Painter, Region.translated(-origin), topRow, client, hasFocus() && Section == fFocusSection);
  Painter.restore();
}

void TReportView::InvalidateSection(size_t Section) {
  if (fContent && Section < fContent->size())
    viewport()->update(SectionRect(Section));
}

// ---------------------------------------------------------------------------------------------------------------
// Selection and commands

void TReportView::mousePressEvent(QMouseEvent* Event) {
  HideHint();
  TGridCoord cell;
  const size_t section = SectionAt(Event->position().toPoint(), cell);
  if (section == NoReportSection || !fContent->Section(section).IsTable)
    return;
  // Both the old and new focused tables are repainted so the focus look moves between them.
  const size_t previous = fFocusSection;
  fFocusSection = section;
  InvalidateSection(previous);
  InvalidateSection(section);
  // A right click or a click on the header only focuses the table; a left click on row 1 or below
  // also selects.
  if (Event->button() != Qt::LeftButton || cell.X < 0 || cell.Y < 1)
    return;
  TSelection selection = Selection(section);
  // A shift click moves only the anchor and keeps Current.
  if (Event->modifiers() & Qt::ShiftModifier) {
    selection.Anchor = cell;
  } else {
    selection.Current = cell;
    selection.Anchor = cell;
  }
  fSelections[section] = selection;
  fSelecting = true;
}

void TReportView::mouseMoveEvent(QMouseEvent* Event) {
  if (Event->buttons() == Qt::NoButton) {
    HoverCell(Event->position().toPoint());
    return;
  }
  // A drag only moves the anchor, and only while a press in the focused table started a selection.
  if (!fSelecting || !(Event->buttons() & Qt::LeftButton) || fFocusSection == NoReportSection)
    return;
  const QRect rect = SectionRect(fFocusSection);
  const TReportTable& table = fContent->Table(fContent->Section(fFocusSection));
  const QPoint point = Event->position().toPoint();
  const int32_t col = TReportContent::ColAt(*table.Columns, point.x() - rect.left());
  const int32_t row = fContent->RowAt(table, point.y() - rect.top());
  if (col < 0 || row < 1)
    return;
  TSelection& selection = fSelections[fFocusSection];
  if (!(selection.Anchor == TGridCoord{col, row})) {
    selection.Anchor = {col, row};
    InvalidateSection(fFocusSection);
  }
}

void TReportView::mouseReleaseEvent(QMouseEvent*) {
  fSelecting = false;
}

void TReportView::contextMenuEvent(QContextMenuEvent* Event) {
  TGridCoord cell;
  const size_t section = SectionAt(Event->pos(), cell);
  if (section == NoReportSection || !fContent->Section(section).IsTable)
    return;
  // The menu comes from the grid bound to this table with its selection, so its commands act on
  // this table.
  if (QMenu* menu = CommandGrid(section).PopupMenu())
    menu->exec(Event->globalPos());
  Event->accept();
}

void TReportView::keyPressEvent(QKeyEvent* Event) {
  // Without a focused table, keys go to the scroll area and scroll the page.
  if (fFocusSection == NoReportSection) {
    QAbstractScrollArea::keyPressEvent(Event);
    return;
  }
  const size_t section = fFocusSection;
  const int key = KeyEventKey(Event);
  const TShiftState shift = KeyEventShift(Event);
  const bool ctrl = shift.Contains(TShiftStateFlag::ssCtrl);
  TReportTableGrid& grid = CommandGrid(section);
  if ((key == Qt::Key_C || key == Qt::Key_Insert) && ctrl) {
    grid.CopyToClipboard(false);
    return;
  }
  TSelection& selection = fSelections[section];
  if (key == Qt::Key_A && ctrl) {
    // The selection runs from column 0, row 1 to the last cell, leaving the header row out.
    selection.Anchor = {0, 1};
    selection.Current = {grid.ColCount() - 1, grid.RowCount() - 1};
    InvalidateSection(section);
    return;
  }
  // The grid's own moves, over the rows on the screen.
  const TReportTable& table = fContent->Table(fContent->Section(section));
  const QRect rect = SectionRect(section);
  TGridLayout layout = grid.Layout();
  // TopLeft becomes the row one header height below the viewport's top, so page moves count the
  // rows actually on screen. The clamp covers a table whose top lies below the screen and points
  // past its rows.
  layout.TopLeft.Y = std::clamp(fContent->RowAt(table, std::max(0, -rect.top()) + fContent->RowTop(table, 1)), 1,
                                table.RowCount() - 1);
  const TGridDrawInfo drawInfo = layout.CalcDrawInfo(rect.width(), viewport()->height());
  const TGridKeyMove move = layout.CalcKeyMove(key, shift, drawInfo);
  // An unchanged Current means the key is not a grid move, so it scrolls the page instead.
  if (move.NewCurrent == selection.Current) {
    QAbstractScrollArea::keyPressEvent(Event);
    return;
  }
  selection.Current = move.NewCurrent;
  if (move.MoveAnchor)
    selection.Anchor = move.NewCurrent;
  ShowCell(section, selection.Current);
  InvalidateSection(section);
}

// Scrolls only as far as needed: up to the row's top, or down until its bottom (the next row's
// top) is in view.
void TReportView::ShowCell(size_t Section, TGridCoord Cell) {
  const TReportTable& table = fContent->Table(fContent->Section(Section));
  const int32_t top = fContent->Section(Section).Top + fContent->RowTop(table, Cell.Y);
  const int32_t bottom = fContent->Section(Section).Top + fContent->RowTop(table, Cell.Y + 1);
  QScrollBar* bar = verticalScrollBar();
  if (top < bar->value())
    bar->setValue(top);
  else if (bottom > bar->value() + viewport()->height())
    bar->setValue(bottom - viewport()->height());
}

// The hint restarts only when the hovered table cell changes; a heading counts as no section, so
// crossing one hides the hint.
void TReportView::HoverCell(QPoint Point) {

  TGridCoord cell;
  size_t section = SectionAt(Point, cell);
  if (section != NoReportSection && !fContent->Section(section).IsTable)
    section = NoReportSection;
  if (section == fHintSection && cell == fHintCell)
    return;
  HideHint();
  fHintSection = section;
  fHintCell = cell;
  fHintPoint = Point;
  if (section != NoReportSection && cell.X >= 0)
    fHintDelay.start();
}

void TReportView::ShowHint() {
  TReportTableGrid& grid = CommandGrid(fHintSection);
  const QString hint = grid.CellHintText(fHintCell.X, fHintCell.Y, *grid.FormatRecord(fHintCell.X, fHintCell.Y));
  if (hint.isEmpty() || !grid.ShowHint())
    return;
  // The hint window is placed 20 pixels below the pointer, in global coordinates.
  QLabel* window = grid.HintWindow();
  window->setText(hint);
  window->adjustSize();
  window->move(viewport()->mapToGlobal(fHintPoint + QPoint(0, 20)));
  window->show();
  fHintTime.start();
}

void TReportView::HideHint() {
  fHintDelay.stop();
  fHintTime.stop();
  // Hiding goes through fCommandGrid, because ShowHint shows that grid's hint window.
  fCommandGrid->HideCellHint();
}

void TReportView::leaveEvent(QEvent* Event) {
  QAbstractScrollArea::leaveEvent(Event);
  HideHint();
  fHintSection = NoReportSection;
}

void TReportView::focusInEvent(QFocusEvent* Event) {
  QAbstractScrollArea::focusInEvent(Event);
  // The focused table is repainted so its focus look follows the view's focus.
  InvalidateSection(fFocusSection);
}

void TReportView::focusOutEvent(QFocusEvent* Event) {
  QAbstractScrollArea::focusOutEvent(Event);
  InvalidateSection(fFocusSection);
}
