/*
 * Implements the grid widget's construction, its property setters, geometry queries, line count
 * changes and the base versions of its overridable hooks. Most geometry is computed by the layout
 * object F from the current client size, and each setter stores its value and then repaints or
 * recomputes scroll ranges. Work that needs a window waits for the first show, which sets the flag
 * HandleAllocated reads. The draw grid at the end forwards its hooks to the optional event
 * handlers and returns defaults when a handler is unset.
 */
#include "FloatGridBase.h"

#include "base/MathUtils.h"

#include <QEvent>
#include <QScrollBar>
#include <algorithm>

TCustomGridEx::TCustomGridEx(QWidget* AOwner)
    : QAbstractScrollArea(AOwner), FGradientEndColor(GetShadowColor(0xF0F0F0, -25)) {
  // The grid paints every pixel of the viewport itself, so Qt is told not to clear the background
  // before each paint.
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  viewport()->setAutoFillBackground(false);
  viewport()->setMouseTracking(true);
  viewport()->grabGesture(Qt::PanGesture);
  setFocusPolicy(Qt::StrongFocus);
  for (TScrollBarKind bar : {TScrollBarKind::sbHorizontal, TScrollBarKind::sbVertical}) {
    QScrollBar* scrollBar = bar == TScrollBarKind::sbHorizontal ? horizontalScrollBar() : verticalScrollBar();
    scrollBar->setRange(0, 0);
    // A scroll bar action goes to ScrollBarAction with the bar it came from. When the slider is
    // released, the position it was dragged to is committed as an scPosition scroll.
    connect(scrollBar, &QAbstractSlider::actionTriggered, this, [this, bar](int action) { ScrollBarAction(bar, action); });
    connect(scrollBar, &QAbstractSlider::sliderReleased, this, [this, bar, scrollBar] {
      ModifyScrollBar(bar, TScrollCode::scPosition, scrollBar->sliderPosition());
    });
  }
  // The bar policies and the frame are set before the first resize, and top-left and current are
  // then placed on the first scrollable cell.
  ApplyScrollBarPolicies();
  ApplyBorder();
  resize(F.ColCount * F.DefaultColWidth, F.RowCount * F.DefaultRowHeight);
  ResetTopLeftAndCurrent();
}

// The editor goes first (the member is destroyed before the widget and its viewport).
TCustomGridEx::~TCustomGridEx() = default;

// Properties

void TCustomGridEx::SetColCount(int32_t Value) {
  // Values below 1 become 1. An unchanged count returns before any resize or repaint.
  if (Value < 1)
    Value = 1;
  if (Value == F.ColCount)
    return;
  ChangeSize(Value, F.RowCount);
  // With row select the anchor is set to the last column so the selection spans the whole row;
  // with 5 columns Anchor.X becomes 4. This runs after ChangeSize, which may have moved the
  // anchor.
  if (F.HasOption(TGridOption::goRowSelect)) {
    F.Anchor.X = F.ColCount - 1;
    InvalidateGrid();
  }
}

void TCustomGridEx::SetRowCount(int32_t Value) {
  if (Value < 1)
    Value = 1;
  if (Value != F.RowCount)
    ChangeSize(F.ColCount, Value);
}

void TCustomGridEx::SetFixedCols(int32_t Value) {
  // An unchanged value returns before the range checks. The highest allowed value is ColCount - 1;
  // with 3 columns at most 2 may be fixed.
  if (Value == F.FixedCols)
    return;
  if (Value < 0)
    InvalidGridOp(SGridIndexOutOfRange);
  if (Value >= F.ColCount)
    InvalidGridOp(SFixedColTooBig);
  F.FixedCols = Value;
  // Changing the fixed count moves top-left, current cell and anchor to the first scrollable cell.
  ResetTopLeftAndCurrent();
  InvalidateGrid();
}

void TCustomGridEx::SetFixedRows(int32_t Value) {
  if (Value == F.FixedRows)
    return;
  if (Value < 0)
    InvalidGridOp(SGridIndexOutOfRange);
  if (Value >= F.RowCount)
    InvalidGridOp(SFixedRowTooBig);
  F.FixedRows = Value;
  ResetTopLeftAndCurrent();
  InvalidateGrid();
}

void TCustomGridEx::SetDefaultColWidth(int32_t Value) {
  // The individual widths are dropped first, so every column then takes the new default.
  F.ColWidths.Reset();
  F.DefaultColWidth = Value;
  ColWidthsChanged();
  InvalidateGrid();
}

void TCustomGridEx::SetDefaultRowHeight(int32_t Value) {
  F.RowHeights.Reset();
  F.DefaultRowHeight = Value;
  RowHeightsChanged();
  InvalidateGrid();
}

void TCustomGridEx::SetColWidths(int32_t Index, int32_t Value) {
  // The old width is read before Set, so the comparison uses the value before the write. Set gets
  // the count and default, and raises for an index outside the grid.
  const int32_t old = F.ColWidth(Index);
  F.ColWidths.Set(Index, Value, F.ColCount, F.DefaultColWidth);
  if (Value != old) {
    InvalidateGrid();
    ColWidthsChanged();
  }
}

void TCustomGridEx::SetRowHeights(int32_t Index, int32_t Value) {
  const int32_t old = F.RowHeight(Index);
  F.RowHeights.Set(Index, Value, F.RowCount, F.DefaultRowHeight);
  if (Value != old) {
    InvalidateGrid();
    RowHeightsChanged();
  }
}

void TCustomGridEx::SetTabStops(int32_t Index, bool Value) {
  // Tab stops are kept as 1 or 0 extents with a default of 1, so a column is a tab stop until it
  // is cleared.
  F.TabStops.Set(Index, Value ? 1 : 0, F.ColCount, 1);
}

void TCustomGridEx::SetGridLineWidth(int32_t Value) {
  if (Value == F.GridLineWidth)
    return;
  F.GridLineWidth = Value;
  InvalidateGrid();
}

void TCustomGridEx::SetFixedColor(TColor Value) {
  if (Value == FFixedColor)
    return;
  FFixedColor = Value;
  InvalidateGrid();
}

void TCustomGridEx::SetColor(TColor Value) {
  if (Value == FColor)
    return;
  FColor = Value;
  InvalidateGrid();
}

void TCustomGridEx::SetGradientStartColor(TColor Value) {
  if (Value == FGradientStartColor)
    return;
  FGradientStartColor = Value;
  // Before the first show the colour is only stored; that first paint uses it.
  if (HandleAllocated())
    InvalidateGrid();
}

void TCustomGridEx::SetGradientEndColor(TColor Value) {
  if (Value == FGradientEndColor)
    return;
  FGradientEndColor = Value;
  if (HandleAllocated())
    InvalidateGrid();
}

// Qt's styles are always active, so the effective style is the requested one.
void TCustomGridEx::SetDrawingStyle(TGridDrawingStyle Value) {
  FDrawingStyle = Value;
  FInternalDrawingStyle = Value;
  InvalidateGrid();
}

void TCustomGridEx::SetOptions(TGridOptions Value) {
  if (Value == F.Options)
    return;
  // Row select removes goAlwaysShowEditor, so a row-select grid cannot force the editor open.
  if (Value.Contains(TGridOption::goRowSelect))
    Value.Exclude(TGridOption::goAlwaysShowEditor);
  F.Options = Value;
  // While editor mode is not on, the new options alone decide whether the editor is shown.
  if (!FEditorMode) {
    if (Value.Contains(TGridOption::goAlwaysShowEditor))
      ShowEditor();
    else
      HideEditor();
  }
  // Moving the current cell onto itself with the anchor flag set rebuilds the selection as a full
  // row.
  if (Value.Contains(TGridOption::goRowSelect))
    MoveCurrent(F.Current.X, F.Current.Y, true, false);
  InvalidateGrid();
}

void TCustomGridEx::SetScrollBars(TScrollStyle Value) {
  if (Value == FScrollBars)
    return;
  FScrollBars = Value;
  ApplyScrollBarPolicies();
  // The re-run of CreateWnd here only copies the drawing style, and the ranges are then recomputed
  // for the new bars.
  if (HandleAllocated()) {
    CreateWnd();
    UpdateScrollRange();
  }
}

void TCustomGridEx::SetBorderStyle(TBorderStyle Value) {
  if (Value == FBorderStyle)
    return;
  FBorderStyle = Value;
  ApplyBorder();
  if (HandleAllocated())
    CreateWnd();
}

void TCustomGridEx::SetCtl3D(bool Value) {
  if (Value == FCtl3D)
    return;
  FCtl3D = Value;
  ApplyBorder();
  if (HandleAllocated())
    CreateWnd();
  InvalidateGrid();
}

void TCustomGridEx::SetTabStop(bool Value) {
  FTabStop = Value;
  setFocusPolicy(Value ? Qt::StrongFocus : Qt::ClickFocus);
}

int32_t TCustomGridEx::GridWidth() const {
  // Calls the layout directly rather than the CalcDrawInfo member, so it neither clamps top-left
  // nor refreshes the right-to-left flag.
  return F.CalcDrawInfo(ClientWidth(), ClientHeight()).Horz.GridBoundary;
}

int32_t TCustomGridEx::GridHeight() const {
  return F.CalcDrawInfo(ClientWidth(), ClientHeight()).Vert.GridBoundary;
}

void TCustomGridEx::SetLeftCol(int32_t Value) {
  if (Value < 0 || Value >= F.ColCount)
    InvalidGridOp(SGridIndexOutOfRange);
  if (Value != F.TopLeft.X)
    MoveTopLeft(Value, F.TopLeft.Y);
}

void TCustomGridEx::SetTopRow(int32_t Value) {
  if (Value < 0 || Value >= F.RowCount)
    InvalidGridOp(SGridIndexOutOfRange);
  if (Value != F.TopLeft.Y)
    MoveTopLeft(F.TopLeft.X, Value);
}

void TCustomGridEx::SetCol(int32_t Value) {
  if (Value != F.Current.X)
    FocusCell(Value, F.Current.Y, true);
}

void TCustomGridEx::SetRow(int32_t Value) {
  if (Value != F.Current.Y)
    FocusCell(F.Current.X, Value, true);
}

void TCustomGridEx::SetSelection(const TGridRect& Value) {
  CheckCell(Value.Left, Value.Top);
  CheckCell(Value.Right, Value.Bottom);
  const TGridRect oldSel = Selection();
  F.Anchor = Value.TopLeft();
  F.Current = Value.BottomRight();
  SelectionMoved(oldSel);
}

void TCustomGridEx::SetEditorMode(bool Value) {
  if (!Value) {
    HideEditor();
    return;
  }
  ShowEditor();
  // After ShowEditor the caret goes to the end of the text with nothing selected.
  if (FInplaceEdit)
    FInplaceEdit->Deselect();
}

// Geometry

int32_t TCustomGridEx::ClientWidth() const {
  // While PaintTo runs, fPaintClient holds the size being painted, so all geometry uses that size
  // instead of the viewport's.
  return fPaintClient ? fPaintClient->width() : viewport()->width();
}

int32_t TCustomGridEx::ClientHeight() const {
  return fPaintClient ? fPaintClient->height() : viewport()->height();
}

TGridDrawInfo TCustomGridEx::CalcDrawInfo() {
  // Any geometry query first pulls top-left out of the fixed area. With FixedCols 1, FixedRows 1
  // and TopLeft (0,0), it moves to (1,1), so a query can scroll the grid.
  if (F.TopLeft.X < F.FixedCols || F.TopLeft.Y < F.FixedRows)
    MoveTopLeft(std::max(F.TopLeft.X, F.FixedCols), std::max(F.TopLeft.Y, F.FixedRows));
  F.RightToLeft = isRightToLeft();
  return F.CalcDrawInfo(ClientWidth(), ClientHeight());
}

TRect TCustomGridEx::CellRect(int32_t ACol, int32_t ARow) {
  return BoxRect(ACol, ARow, ACol, ARow);
}

TRect TCustomGridEx::BoxRect(int32_t ALeft, int32_t ATop, int32_t ARight, int32_t ABottom) {
  const TGridDrawInfo drawInfo = CalcDrawInfo();
  return F.GridRectToScreenRect({ALeft, ATop, ARight, ABottom}, drawInfo, false);
}

TGridCoord TCustomGridEx::MouseCoord(int32_t X, int32_t Y) {
  const TGridDrawInfo drawInfo = CalcDrawInfo();
  return F.CalcCoordFromPoint(X, Y, drawInfo);
}

void TCustomGridEx::MouseToCell(int32_t X, int32_t Y, int32_t& ACol, int32_t& ARow) {
  const TGridCoord coord = MouseCoord(X, Y);
  ACol = coord.X;
  ARow = coord.Y;
}

int32_t TCustomGridEx::VisibleColCount() {
  const TGridDrawInfo drawInfo = CalcDrawInfo();
  // Counts from LeftCol through the last fully visible column; LeftCol 3 and last full cell 7 give
  // 5.
  return drawInfo.Horz.LastFullVisibleCell - F.TopLeft.X + 1;
}

int32_t TCustomGridEx::VisibleRowCount() {
  const TGridDrawInfo drawInfo = CalcDrawInfo();
  return drawInfo.Vert.LastFullVisibleCell - F.TopLeft.Y + 1;
}

void TCustomGridEx::InvalidateCell(int32_t ACol, int32_t ARow) {
  InvalidateRect({ACol, ARow, ACol, ARow});
}

void TCustomGridEx::InvalidateRect(const TGridRect& ARect) {
  // Nothing is invalidated before the first show. A rectangle that maps to an empty screen area,
  // such as cells scrolled out of view, skips the update.
  if (!HandleAllocated())
    return;
  const TGridDrawInfo drawInfo = CalcDrawInfo();
  const TRect r = F.GridRectToScreenRect(ARect, drawInfo, true);
  if (!r.IsEmpty())
    viewport()->update(r.ToQRect());
}

void TCustomGridEx::InvalidateGrid() {
  viewport()->update();
}

void TCustomGridEx::CheckCell(int32_t ACol, int32_t ARow) const {
  if (!F.ContainsCell(ACol, ARow))
    InvalidGridOp(SGridIndexOutOfRange);
}

// Counts

void TCustomGridEx::ChangeSize(int32_t NewColCount, int32_t NewRowCount) {
  NewColCount = std::max(NewColCount, 1);
  NewRowCount = std::max(NewRowCount, 1);
  TGridDrawInfo oldInfo;
  // The old draw info is captured only when a window exists. It later decides between a partial
  // and a full repaint.
  const bool hadHandle = HandleAllocated();
  if (hadHandle)
    oldInfo = CalcDrawInfo();
  const int32_t oldColCount = F.ColCount;
  const int32_t oldRowCount = F.RowCount;

  // Runs after the new counts are stored. It resizes the extents and clamps the current cell, so
  // (7,3) with 5 columns becomes (4,3), and the anchor then joins it.
  auto doChange = [&] {
    F.ColWidths.Resize(F.ColCount, F.DefaultColWidth);
    F.TabStops.Resize(F.ColCount, 1);
    F.RowHeights.Resize(F.RowCount, F.DefaultRowHeight);
    TGridCoord coord = F.Current;
    coord.X = std::min(coord.X, F.ColCount - 1);
    coord.Y = std::min(coord.Y, F.RowCount - 1);
    if (!(coord == F.Current))
      MoveCurrent(coord.X, coord.Y, true, true);
    if (!(F.Anchor == coord))
      MoveAnchor(coord);
    // A full repaint is needed without a window, in a virtual view, or when clamping has moved
    // top-left from where the old first cell was.
    if (!hadHandle || VirtualView || F.TopLeft.X != oldInfo.Horz.FirstGridCell ||
        F.TopLeft.Y != oldInfo.Vert.FirstGridCell) {
      InvalidateGrid();
    } else {
      // Repaint from the first line whose place may have changed to the right and bottom edges.
      const TGridDrawInfo newInfo = CalcDrawInfo();
      // Cells before the smaller of the old and new last fully visible lines keep their place.
      // Only the area from that line to the widget's right and bottom edge is repainted.
      const int32_t firstCol = std::min(oldInfo.Horz.LastFullVisibleCell, newInfo.Horz.LastFullVisibleCell);
      const int32_t firstRow = std::min(oldInfo.Vert.LastFullVisibleCell, newInfo.Vert.LastFullVisibleCell);
      const TRect colRect = CellRect(firstCol, 0);
      const TRect rowRect = CellRect(0, firstRow);
      viewport()->update(QRect(QPoint(colRect.Left, colRect.Top), QPoint(width(), height())));
      viewport()->update(QRect(QPoint(rowRect.Left, rowRect.Top), QPoint(width(), height())));
    }
    UpdateScrollRange();
    SizeChanged(oldColCount, oldRowCount);
  };

  F.ColCount = NewColCount;
  F.RowCount = NewRowCount;
  // A fixed count always stays below its count.
  F.FixedCols = std::min(F.FixedCols, NewColCount - 1);
  F.FixedRows = std::min(F.FixedRows, NewRowCount - 1);
  // If a hook throws, the old counts are restored and doChange runs again to resync extents,
  // current cell and scroll range before the exception is passed on.
  try {
    doChange();
  } catch (...) {
    F.ColCount = oldColCount;
    F.RowCount = oldRowCount;
    doChange();
    InvalidateGrid();
    throw;
  }
}

void TCustomGridEx::AdjustCount(int32_t Index, int32_t Amount, bool Rows) {
  if (Amount == 0)
    return;
  int32_t& count = Rows ? F.RowCount : F.ColCount;
  const int32_t fixed = Rows ? F.FixedRows : F.FixedCols;
  TGridExtents& extents = Rows ? F.RowHeights : F.ColWidths;
  const int32_t defaultExtent = Rows ? F.DefaultRowHeight : F.DefaultColWidth;
  // Index may equal count, which appends. The check below then rejects removals, so with 5 rows, 1
  // fixed, Index 3 and Amount -3, newCount 2 raises.
  if (Index < 0 || Index > count)
    InvalidGridOp(SGridIndexOutOfRange);
  const int32_t newCount = count + Amount;
  // Removing must leave the index in the grid and at least one line beyond the fixed ones.
  if (newCount < Index || newCount <= fixed)
    InvalidGridOp(STooManyDeleted);

  const int32_t oldColCount = F.ColCount;
  const int32_t oldRowCount = F.RowCount;
  const int32_t absAmount = Amount < 0 ? -Amount : Amount;
  // The pixel shift is the sum of the removed lines' own sizes, as a negative number, when
  // removing with individual sizes. Otherwise it is Amount times the default, so inserting 2 rows
  // of 24 shifts by 48.
  int32_t movement = 0;
  if (Amount < 0 && extents.Assigned()) {
    for (int32_t i = Index; i < Index + absAmount; ++i)
      movement -= extents.Get(i, defaultExtent);
  } else {
    movement = Amount * defaultExtent;
  }
  // The area to shift is computed from the layout before the extents change, and runs from Index
  // to the end. When every changed line lies above top-left, it stops at the line before top-left.
  TGridRect moveRect{F.FixedCols, F.FixedRows, F.ColCount - 1, F.RowCount - 1};
  TGridDrawInfo drawInfo = CalcDrawInfo();
  if (Rows) {
    moveRect.Top = Index;
    if (Index + absAmount <= F.TopLeft.Y)
      moveRect.Bottom = F.TopLeft.Y - 1;
  } else {
    moveRect.Left = Index;
    if (Index + absAmount <= F.TopLeft.X)
      moveRect.Right = F.TopLeft.X - 1;
  }
  const TRect scrollArea = F.GridRectToScreenRect(moveRect, drawInfo, true);

  extents.Modify(Index, Amount, defaultExtent);
  if (!Rows)
    F.TabStops.Modify(Index, Amount, 1);
  count = newCount;
  TGridCoord newCurrent = F.Current;
  int32_t& current = Rows ? newCurrent.Y : newCurrent.X;
  // A current cell inside a removed block goes to Index, and later ones shift by Amount. With
  // Index 2 and Amount -3, current 3 becomes 2 and current 6 becomes 3; inserting 2 moves current
  // 4 to 6.
  if (current >= Index)
    current = Amount < 0 && current < Index - Amount ? Index : current + Amount;
  // An anchor left outside the grid joins the current cell.
  if (!F.ContainsCell(F.Anchor.X, F.Anchor.Y))
    F.Anchor = F.AnchorFor(newCurrent);

  // Shifts the existing pixels instead of repainting the whole viewport.
  if (HandleAllocated() && !scrollArea.IsEmpty())
    viewport()->scroll(Rows ? 0 : movement, Rows ? movement : 0, scrollArea.ToQRect());
  UpdateScrollRange();
  SizeChanged(oldColCount, oldRowCount);
  // The current cell moves last, after counts and scroll range are up to date.
  if (!(newCurrent == F.Current))
    MoveCurrent(newCurrent.X, newCurrent.Y, true, true);
}

void TCustomGridEx::DeleteColumn(int32_t ACol) {
  // Deleting first moves the line to the end, so the move hooks carry descendant data along, and
  // then shrinks the count.
  MoveColumn(ACol, F.ColCount - 1);
  SetColCount(F.ColCount - 1);
}

void TCustomGridEx::DeleteRow(int32_t ARow) {
  MoveRow(ARow, F.RowCount - 1);
  SetRowCount(F.RowCount - 1);
}

void TCustomGridEx::ChangeScale(int32_t M, int32_t D) {
  // A ratio of 1 changes nothing. Otherwise each size becomes MulDiv(value, M, D); a default width
  // of 64 with M 3 and D 2 becomes 96.
  if (M == D)
    return;
  F.ColWidths.Scale(M, D);
  F.RowHeights.Scale(M, D);
  F.DefaultColWidth = MulDiv(F.DefaultColWidth, M, D);
  F.DefaultRowHeight = MulDiv(F.DefaultRowHeight, M, D);
  ColWidthsChanged();
  RowHeightsChanged();
  InvalidateGrid();
}

void TCustomGridEx::ResetTopLeftAndCurrent() {
  // With 1 fixed column and 1 fixed row, top-left and current both become (1,1).
  F.TopLeft = {F.FixedCols, F.FixedRows};
  F.Current = F.TopLeft;
  F.Anchor = F.AnchorFor(F.Current);
}

void TCustomGridEx::ApplyBorder() {
  // No border gives no frame; otherwise Ctl3D chooses a sunken styled panel or a plain box.
  if (FBorderStyle == TBorderStyle::bsNone)
    setFrameStyle(QFrame::NoFrame);
  else if (FCtl3D)
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  else
    setFrameStyle(QFrame::Box | QFrame::Plain);
}

// Window

void TCustomGridEx::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  UpdateScrollRange();
  // In right-to-left mode cell positions are mirrored against the width, so a resize moves every
  // cell and the whole grid is repainted.
  if (isRightToLeft())
    InvalidateGrid();
}

// The first show stands for the creation of the window.
void TCustomGridEx::showEvent(QShowEvent* event) {
  QAbstractScrollArea::showEvent(event);
  // The first show marks the window as created and runs CreateWnd once. Later shows only update
  // the scroll range.
  if (!fHandleAllocated) {
    fHandleAllocated = true;
    CreateWnd();
  }
  UpdateScrollRange();
}

// Overridable hooks with their base behaviour

void TCustomGridEx::CreateWnd() {
  FInternalDrawingStyle = FDrawingStyle;
}

void TCustomGridEx::Click() {
  if (OnClick)
    OnClick(this);
}

void TCustomGridEx::DblClick() {
  if (OnDblClick)
    OnDblClick(this);
}

void TCustomGridEx::DoExit() {
  // Leaving the grid hides the editor unless goAlwaysShowEditor keeps it open.
  if (!F.HasOption(TGridOption::goAlwaysShowEditor))
    HideEditor();
}

// The base version accepts every cell; descendants may refuse one.
bool TCustomGridEx::SelectCell(int32_t, int32_t) {
  return true;
}

bool TCustomGridEx::CanGridAcceptKey(int, TShiftState) {
  return true;
}

void TCustomGridEx::FixedCellClick(int32_t ACol, int32_t ARow) {
  if (OnFixedCellClick)
    OnFixedCellClick(this, ACol, ARow);
}

void TCustomGridEx::ColumnMoved(int32_t, int32_t) {}

void TCustomGridEx::RowMoved(int32_t, int32_t) {}

void TCustomGridEx::RowsPermuted(const std::vector<int32_t>&) {}

void TCustomGridEx::SizeChanged(int32_t, int32_t) {}

// A size change can alter the scroll range and the editor's cell rectangle, so both are refreshed.
void TCustomGridEx::ColWidthsChanged() {
  UpdateScrollRange();
  UpdateEdit();
}

void TCustomGridEx::RowHeightsChanged() {
  UpdateScrollRange();
  UpdateEdit();
}

bool TCustomGridEx::BeginColumnDrag(int32_t&, int32_t&, const QPoint&) {
  return true;
}

bool TCustomGridEx::BeginRowDrag(int32_t&, int32_t&, const QPoint&) {
  return true;
}

bool TCustomGridEx::CheckColumnDrag(int32_t&, int32_t&, const QPoint&) {
  return true;
}

bool TCustomGridEx::CheckRowDrag(int32_t&, int32_t&, const QPoint&) {
  return true;
}

bool TCustomGridEx::EndColumnDrag(int32_t&, int32_t&, const QPoint&) {
  return true;
}

bool TCustomGridEx::EndRowDrag(int32_t&, int32_t&, const QPoint&) {
  return true;
}

// TCustomDrawGridEx

void TCustomDrawGridEx::DrawCell(int32_t ACol, int32_t ARow, const TRect& ARect, TGridDrawState AState) {
  if (OnDrawCell)
    OnDrawCell(this, ACol, ARow, ARect, AState);
}

bool TCustomDrawGridEx::SelectCell(int32_t ACol, int32_t ARow) {
  // A cell can be selected unless a handler sets result to false.
  bool result = true;
  if (OnSelectCell)
    OnSelectCell(this, ACol, ARow, result);
  return result;
}

QString TCustomDrawGridEx::GetEditMask(int32_t ACol, int32_t ARow) {
  // Without a handler the mask is empty, which means no mask.
  QString result;
  if (OnGetEditMask)
    OnGetEditMask(this, ACol, ARow, result);
  return result;
}

QString TCustomDrawGridEx::GetEditText(int32_t ACol, int32_t ARow) {
  QString result;
  if (OnGetEditText)
    OnGetEditText(this, ACol, ARow, result);
  return result;
}

void TCustomDrawGridEx::SetEditText(int32_t ACol, int32_t ARow, const QString& Value) {
  if (OnSetEditText)
    OnSetEditText(this, ACol, ARow, Value);
}

void TCustomDrawGridEx::ColumnMoved(int32_t FromIndex, int32_t ToIndex) {
  if (OnColumnMoved)
    OnColumnMoved(this, FromIndex, ToIndex);
}

void TCustomDrawGridEx::RowMoved(int32_t FromIndex, int32_t ToIndex) {
  if (OnRowMoved)
    OnRowMoved(this, FromIndex, ToIndex);
}

void TCustomDrawGridEx::TopLeftChanged() {
  // The base handling runs before the user handler.
  TCustomGridEx::TopLeftChanged();
  if (OnTopLeftChanged)
    OnTopLeftChanged(this);
}
