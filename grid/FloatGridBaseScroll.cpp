/*
 * Keeps the scroll area's bars in step with a grid that scrolls by whole lines, or by pixels when
 * it has a single column. UpdateScrollRange sets the bar ranges and pulls the top-left back into
 * range, and UpdateScrollPos puts the bars at the grid's position. ScrollBarAction turns slider
 * actions into scroll codes for ModifyScrollBar. ModifyScrollBar changes either the top-left cell
 * or, with one column, the pixel offset ColOffset. MoveTopLeft and TopLeftMoved then move pixels
 * already on screen or repaint the whole grid, and finally move the in-place editor. Pan gestures
 * step the top-left by whole rows or columns.
 */
#include "FloatGridBase.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QGestureEvent>
#include <QPanGesture>
#include <QScrollBar>
#include <algorithm>
#include <cstdlib>

namespace {

bool HasHorzBar(TScrollStyle style) {
  return style == TScrollStyle::ssHorizontal || style == TScrollStyle::ssBoth;
}

bool HasVertBar(TScrollStyle style) {
  return style == TScrollStyle::ssVertical || style == TScrollStyle::ssBoth;
}

}  // namespace

// A style without a bar turns that bar off for good, and a bar the style includes shows only when
// Qt finds it needed.
void TCustomGridEx::ApplyScrollBarPolicies() {
  setHorizontalScrollBarPolicy(HasHorzBar(FScrollBars) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(HasVertBar(FScrollBars) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

// Qt shows and hides the bars of a scroll area later, from the event loop; the grid needs the new client size
// at once, as the window system gives it.
void TCustomGridEx::LayoutScrollBars() {
  QEvent layoutRequest(QEvent::LayoutRequest);
  QCoreApplication::sendEvent(this, &layoutRequest);
}

// With a single column the horizontal bar counts pixels, so one page is the client width, at least
// 1. The layout request that follows updates the client size before this returns.
void TCustomGridEx::SetBarRange(TScrollBarKind Bar, const TScrollBarSetup& Setup) {
  QScrollBar* scrollBar = Bar == TScrollBarKind::sbHorizontal ? horizontalScrollBar() : verticalScrollBar();
  scrollBar->setRange(Setup.Min, Setup.Max);
  scrollBar->setEnabled(Setup.Enabled);
  if (Bar == TScrollBarKind::sbHorizontal && F.ColCount == 1)
    scrollBar->setPageStep(std::max(1, ClientWidth()));
  LayoutScrollBars();
}

// Either value differing triggers setValue, which puts both the value and the slider position at
// Pos.
void TCustomGridEx::SetBarPos(TScrollBarKind Bar, int32_t Pos) {
  QScrollBar* scrollBar = Bar == TScrollBarKind::sbHorizontal ? horizontalScrollBar() : verticalScrollBar();
  if (scrollBar->value() != Pos || scrollBar->sliderPosition() != Pos)
    scrollBar->setValue(Pos);
}

// fUpdatingScrollRange stops a nested call from running while the ranges are being set. Without
// bars, only the top-left is clamped.
void TCustomGridEx::UpdateScrollRange() {
  if (!HandleAllocated() || !isVisible() || fUpdatingScrollRange)
    return;
  if (FScrollBars == TScrollStyle::ssNone) {
    ClampTopLeft();
    return;
  }
  const TScrollStyle bars = FScrollBars;
  const TGridCoord oldTopLeft = F.TopLeft;
  fUpdatingScrollRange = true;
  // Kept in F so its calculations use the current layout direction.
  F.RightToLeft = isRightToLeft();
  // First as if neither bar were shown.
  const QSize full = maximumViewportSize();
  int32_t horzExtent = full.width();

  // With one column the range is worked out from the client width in pixels, and TopLeft.X is left
  // alone because ColOffset scrolls instead. With more columns the first column is clamped to the
  // largest one the range allows.
  auto setHorzRange = [&] {
    if (!HasHorzBar(bars))
      return;
    const int32_t extent = F.ColCount == 1 ? ClientWidth() : horzExtent;
    const TGridDrawInfo drawInfo = F.CalcDrawInfo(extent, full.height());
    int32_t maxTop = 0;
    const TScrollBarSetup setup =
        F.CalcScrollRange(TScrollBarKind::sbHorizontal, drawInfo, fDisableInactiveScrollbars, maxTop);
    if (F.ColCount > 1 && oldTopLeft.X > maxTop)
      F.TopLeft.X = maxTop;
    SetBarRange(TScrollBarKind::sbHorizontal, setup);
  };

  // The horizontal bar goes first, so the vertical range sees the client height after the
  // horizontal bar has shown or hidden.
  setHorzRange();
  if (HasVertBar(bars)) {
    const TGridDrawInfo drawInfo = F.CalcDrawInfo(horzExtent, ClientHeight());
    int32_t maxTop = 0;
    const TScrollBarSetup setup =
        F.CalcScrollRange(TScrollBarKind::sbVertical, drawInfo, fDisableInactiveScrollbars, maxTop);
    if (oldTopLeft.Y > maxTop)
      F.TopLeft.Y = maxTop;
    SetBarRange(TScrollBarKind::sbVertical, setup);
  }
  // If the vertical bar took width, the horizontal range is redone. For example, a full width of
  // 500 and a 17-pixel bar leave 483.
  if (horzExtent != ClientWidth()) {
    horzExtent = ClientWidth();
    setHorzRange();
  }
  fUpdatingScrollRange = false;
  // TopLeft was changed directly, so the scroll and repaint of TopLeftMoved are run here, with the
  // old corner.
  UpdateScrollPos();
  if (!(F.TopLeft == oldTopLeft))
    TopLeftMoved(oldTopLeft);
}

// Without scroll bars nothing scrolls back to the lines before the top-left: when they fit again (the grid grew,
// lines went) the top-left comes back as far as the last line allows, as the bars' ranges bring it back.
void TCustomGridEx::ClampTopLeft() {
  const TGridCoord maxTopLeft = F.CalcMaxTopLeft({F.ColCount - 1, F.RowCount - 1}, CalcDrawInfo());
  MoveTopLeft(std::min(F.TopLeft.X, maxTopLeft.X), std::min(F.TopLeft.Y, maxTopLeft.Y));
}

void TCustomGridEx::UpdateScrollPos() {
  if (!HandleAllocated() || FScrollBars == TScrollStyle::ssNone)
    return;
  const TGridDrawInfo drawInfo = CalcDrawInfo();
  if (HasHorzBar(FScrollBars)) {
    if (F.ColCount == 1) {
      // space is the pixel width left of the view after its fixed part.
      const int32_t space = drawInfo.Horz.GridExtent - drawInfo.Horz.FixedBoundary;
      // The column no longer fills the view: scroll it to its end.
      if (F.ColOffset > 0 && space > F.ColWidth(0) - F.ColOffset) {
        // For example, a column 800 wide at offset 500 with space 400 shows 300 < 400. It goes to
        // offset 400, and the view scrolls by dx = 100.
        const int32_t offset = F.CalcColOffsetCommand(TScrollCode::scPosition, F.ColWidth(0) - space, 0, drawInfo);
        if (offset != F.ColOffset) {
          const int32_t dx = F.ColOffset - offset;
          F.ColOffset = offset;
          // In right-to-left layout the pixels move the other way.
          viewport()->scroll(isRightToLeft() ? -dx : dx, 0, viewport()->rect());
          InvalidateRect({0, 0, F.ColCount - 1, F.FixedRows});
        }
      }
      SetBarPos(TScrollBarKind::sbHorizontal, F.ColOffset);
    } else {
      SetBarPos(TScrollBarKind::sbHorizontal, F.CalcScrollPos(TScrollBarKind::sbHorizontal, drawInfo));
    }
  }
  if (HasVertBar(FScrollBars))
    SetBarPos(TScrollBarKind::sbVertical, F.CalcScrollPos(TScrollBarKind::sbVertical, drawInfo));
}

void TCustomGridEx::ModifyScrollBar(TScrollBarKind ScrollBar, TScrollCode ScrollCode, int32_t Pos) {
  // A grid that takes focus and is a tab stop gets focus from a click on its bars.
  if (isVisible() && focusPolicy() != Qt::NoFocus && FTabStop && !hasFocus())
    setFocus(Qt::OtherFocusReason);
  const TGridDrawInfo drawInfo = CalcDrawInfo();
  if (ScrollBar == TScrollBarKind::sbHorizontal && F.ColCount == 1) {
    // One line step is the width of a '0' in the grid's font.
    const int32_t step = QFontMetrics(font()).horizontalAdvance(QLatin1Char('0'));
    const int32_t offset = F.CalcColOffsetCommand(ScrollCode, Pos, step, drawInfo);
    if (offset != F.ColOffset) {
      const int32_t dx = F.ColOffset - offset;
      F.ColOffset = offset;
      if (HandleAllocated())
        viewport()->scroll(isRightToLeft() ? -dx : dx, 0, viewport()->rect());
      InvalidateRect({0, 0, F.ColCount - 1, F.FixedRows});
      UpdateScrollPos();
    }
    return;
  }
  // CalcScrollCommand gives the new first scrolling line. The top-left moves only when that line
  // differs.
  const int32_t top = F.CalcScrollCommand(ScrollBar, ScrollCode, Pos, drawInfo);
  if (ScrollBar == TScrollBarKind::sbHorizontal) {
    if (top != F.TopLeft.X)
      MoveTopLeft(top, F.TopLeft.Y);
  } else if (top != F.TopLeft.Y) {
    MoveTopLeft(F.TopLeft.X, top);
  }
}

void TCustomGridEx::ScrollBarAction(TScrollBarKind Bar, int Action) {
  QScrollBar* scrollBar = Bar == TScrollBarKind::sbHorizontal ? horizontalScrollBar() : verticalScrollBar();
  TScrollCode code;
  // SliderMove counts as tracking while the thumb is held and as a position otherwise. Any other
  // action is ignored.
  switch (Action) {
  case QAbstractSlider::SliderSingleStepSub: code = TScrollCode::scLineUp; break;
  case QAbstractSlider::SliderSingleStepAdd: code = TScrollCode::scLineDown; break;
  case QAbstractSlider::SliderPageStepSub: code = TScrollCode::scPageUp; break;
  case QAbstractSlider::SliderPageStepAdd: code = TScrollCode::scPageDown; break;
  case QAbstractSlider::SliderToMinimum: code = TScrollCode::scTop; break;
  case QAbstractSlider::SliderToMaximum: code = TScrollCode::scBottom; break;
  case QAbstractSlider::SliderMove:
    code = scrollBar->isSliderDown() ? TScrollCode::scTrack : TScrollCode::scPosition;
    break;
  default: return;
  }
  // While the thumb is dragged without thumb tracking it follows the pointer; the release scrolls.
  if (code == TScrollCode::scTrack && !F.HasOption(TGridOption::goThumbTracking))
    return;
  ModifyScrollBar(Bar, code, scrollBar->sliderPosition());
  // The slider applies its own position after this action: make it the grid's.
  const int32_t pos = Bar == TScrollBarKind::sbHorizontal && F.ColCount == 1
                          ? F.ColOffset
                          : F.CalcScrollPos(Bar, CalcDrawInfo());
  scrollBar->setSliderPosition(pos);
}

// The grid scrolls through its own commands; the scroll area's pixel scrolling is not used.
void TCustomGridEx::scrollContentsBy(int, int) {}

// No clamping is done here. Callers pass a valid corner, and an unchanged one does nothing.
void TCustomGridEx::MoveTopLeft(int32_t ALeft, int32_t ATop) {
  if (ALeft == F.TopLeft.X && ATop == F.TopLeft.Y)
    return;
  const TGridCoord oldTopLeft = F.TopLeft;
  F.TopLeft = {ALeft, ATop};
  TopLeftMoved(oldTopLeft);
}

void TCustomGridEx::TopLeftMoved(const TGridCoord& OldTopLeft) {
  UpdateScrollPos();
  const TGridDrawInfo drawInfo = CalcDrawInfo();
  // Pixels between the old and the new first line; false (and a full repaint) when that exceeds the data area.
  auto calcScroll = [this](const TGridAxisDrawInfo& axis, int32_t oldPos, int32_t currentPos, int32_t& amount) {
    amount = 0;
    for (int32_t i = std::min(oldPos, currentPos); i < std::max(oldPos, currentPos); ++i) {
      amount += axis.GetExtent(i) + axis.EffectiveLineWidth;
      if (amount > axis.GridBoundary - axis.FixedBoundary) {
        InvalidateGrid();
        return false;
      }
    }
    if (oldPos < currentPos)
      amount = -amount;
    return true;
  };
  int32_t dx = 0;
  int32_t dy = 0;
  // The && skips the vertical axis once the horizontal one has repainted everything. With no
  // scroll, TopLeftChanged still runs.
  if (calcScroll(drawInfo.Horz, OldTopLeft.X, F.TopLeft.X, dx) && calcScroll(drawInfo.Vert, OldTopLeft.Y, F.TopLeft.Y, dy))
    ScrollDataInfo(dx, dy, drawInfo);
  TopLeftChanged();
}

// The fixed corner never moves. If only one axis moves, its fixed header strip moves with the
// data. If both move, the header strips move along their own axis and the data area moves on both.
void TCustomGridEx::ScrollDataInfo(int32_t DX, int32_t DY, const TGridDrawInfo& DrawInfo) {
  if (HandleAllocated() && (DX != 0 || DY != 0)) {
    const TGridAxisDrawInfo& horz = DrawInfo.Horz;
    const TGridAxisDrawInfo& vert = DrawInfo.Vert;
    const int32_t dx = isRightToLeft() ? -DX : DX;
    auto scrollArea = [this](int32_t dx, int32_t dy, const TRect& area) {
      if (!area.IsEmpty())
        viewport()->scroll(dx, dy, ClientRect(area));
    };
    if (DY == 0) {
      scrollArea(dx, 0, {horz.FixedBoundary, 0, horz.GridExtent, vert.GridExtent});
    } else if (DX == 0) {
      scrollArea(0, DY, {0, vert.FixedBoundary, horz.GridExtent, vert.GridExtent});
    } else {
      scrollArea(dx, 0, {horz.FixedBoundary, 0, horz.GridExtent, vert.FixedBoundary});
      scrollArea(0, DY, {0, vert.FixedBoundary, horz.FixedBoundary, vert.GridExtent});
      scrollArea(dx, DY, {horz.FixedBoundary, vert.FixedBoundary, horz.GridExtent, vert.GridExtent});
    }
  }
  // With whole-row selection the selected rows are also repainted.
  if (F.HasOption(TGridOption::goRowSelect))
    InvalidateRect(Selection());
}

void TCustomGridEx::ScrollData(int32_t DX, int32_t DY) {
  const TGridDrawInfo drawInfo = CalcDrawInfo();
  ScrollDataInfo(DX, DY, drawInfo);
}

void TCustomGridEx::ClampInView(const TGridCoord& Coord) {
  if (!HandleAllocated())
    return;
  const TGridDrawInfo drawInfo = CalcDrawInfo();
  // The cell counts as in view only when it lies from the top-left through the last fully visible
  // line on both axes.
  if (Coord.X > drawInfo.Horz.LastFullVisibleCell || Coord.Y > drawInfo.Vert.LastFullVisibleCell ||
      Coord.X < F.TopLeft.X || Coord.Y < F.TopLeft.Y) {
    const TGridCoord oldTopLeft = F.TopLeft;
    const TGridCoord maxTopLeft = F.CalcMaxTopLeft(Coord, drawInfo);
    // A fixed cell scrolls the view back to the first scrolling line.
    if (Coord.X < F.TopLeft.X)
      F.TopLeft.X = std::max(Coord.X, F.FixedCols);
    else if (Coord.X > drawInfo.Horz.LastFullVisibleCell)
      F.TopLeft.X = maxTopLeft.X;
    if (Coord.Y < F.TopLeft.Y)
      F.TopLeft.Y = std::max(Coord.Y, F.FixedRows);
    else if (Coord.Y > drawInfo.Vert.LastFullVisibleCell)
      F.TopLeft.Y = maxTopLeft.Y;
    TopLeftMoved(oldTopLeft);
  }
}

void TCustomGridEx::TopLeftChanged() {
  // The open editor follows its cell to the cell's new rectangle.
  if (FEditorMode && FInplaceEdit)
    FInplaceEdit->UpdateLoc(CellRect(F.Current.X, F.Current.Y));
}

void TCustomGridEx::HandlePan(QEvent* event) {
  auto* gestureEvent = static_cast<QGestureEvent*>(event);
  auto* pan = static_cast<QPanGesture*>(gestureEvent->gesture(Qt::PanGesture));
  if (!pan)
    return;
  gestureEvent->accept(pan);
  // The offset counts from the start of the gesture, and FPanPoint is the point the rest of the
  // movement is measured from.
  const QPoint location = pan->offset().toPoint();
  if (pan->state() == Qt::GestureStarted) {
    FPanPoint = location;
    return;
  }
  if (pan->state() != Qt::GestureUpdated)
    return;
  const TGridDrawInfo drawInfo = CalcDrawInfo();
  const TGridCoord maxTopLeft = F.CalcMaxTopLeft({F.ColCount - 1, F.RowCount - 1}, drawInfo);
  const int32_t dy = location.y() - FPanPoint.y();
  const int32_t dx = location.x() - FPanPoint.x();
  // Vertical movement of at least 2 pixels wins over horizontal. Dragging up (dy < 0) brings later
  // rows into view.
  if (std::abs(dy) >= 2) {
    const int32_t height = F.RowHeight(F.TopLeft.Y);
    // Under one line of movement, FPanPoint stays put, so the motion builds up until a whole line
    // is reached.
    if (height <= 0 || dy / height == 0)
      return;
    const int32_t top = std::clamp(F.TopLeft.Y - dy / height, F.FixedRows, std::max(F.FixedRows, maxTopLeft.Y));
    MoveTopLeft(F.TopLeft.X, top);
    // The part smaller than a line is kept. For example, with height 20 and dy -45, the view moves
    // 2 rows and -5 carries into the next update.
    FPanPoint = {location.x(), location.y() - dy % height};
  } else if (std::abs(dx) >= 2) {
    const int32_t width = F.ColWidth(F.TopLeft.X);
    if (width <= 0 || dx / width == 0)
      return;
    const int32_t left = std::clamp(F.TopLeft.X - dx / width, F.FixedCols, std::max(F.FixedCols, maxTopLeft.X));
    MoveTopLeft(left, F.TopLeft.Y);
    FPanPoint = {location.x() - dx % width, location.y()};
  }
}
