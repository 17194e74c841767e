/*
 * Turns a navigation key or a scroll-bar command into a new current cell, top-left cell or column
 * offset. It reads the layout and a TGridDrawInfo that CalcDrawInfo built from it, writes nothing
 * back, and leaves it to the caller to apply the result. For line-based axes, the scroll bar maps
 * the top line, which runs from the fixed count up to CalcMaxTopLeft of the last cell, onto
 * 0..ScrollRangeMax. CalcScrollCommand's thumb case reverses CalcScrollPos's mapping. A one-column
 * grid's horizontal bar works in pixels through ColOffset and MaxColOffset instead.
 */
#include "GridLayout.h"

#include "base/MathUtils.h"

#include <algorithm>

TGridKeyMove TGridLayout::CalcKeyMove(int Key, TShiftState Shift, const TGridDrawInfo& DrawInfo) const {
  TGridKeyMove move;
  move.NewCurrent = Current;
  move.NewTopLeft = TopLeft;
  // Shift keeps the anchor where it is, so the move extends the selection; Tab overrides this
  // below.
  move.MoveAnchor = !Shift.Contains(TShiftStateFlag::ssShift);
  if (Key == 0)
    return move;
  // Left and Right are swapped in right-to-left mode so that they follow the screen direction.
  if (RightToLeft) {
    if (Key == Qt::Key_Left)
      Key = Qt::Key_Right;
    else if (Key == Qt::Key_Right)
      Key = Qt::Key_Left;
  }
  const bool rowSelect = HasOption(TGridOption::goRowSelect);
  // A page is the number of scrolled lines in view minus one, and at least 1. For example, top row
  // 1 with row 10 as the last full one gives 9.
  const int32_t pageWidth = std::max(1, DrawInfo.Horz.LastFullVisibleCell - TopLeft.X);
  const int32_t pageHeight = std::max(1, DrawInfo.Vert.LastFullVisibleCell - TopLeft.Y);
  TGridCoord& cur = move.NewCurrent;
  TGridCoord& top = move.NewTopLeft;

  bool handled = true;
  if (Shift.Contains(TShiftStateFlag::ssCtrl)) {
    // With Ctrl, Up and Down scroll without moving the current cell, and Left and Right move both
    // by a page of columns unless goRowSelect is set.
    switch (Key) {
    case Qt::Key_Up: --top.Y; break;
    case Qt::Key_Down: ++top.Y; break;
    case Qt::Key_Left:
      if (!rowSelect) {
        cur.X -= pageWidth;
        top.X -= pageWidth;
      }
      break;
    case Qt::Key_Right:
      if (!rowSelect) {
        cur.X += pageWidth;
        top.X += pageWidth;
      }
      break;
    case Qt::Key_PageDown: cur.Y = DrawInfo.Vert.LastFullVisibleCell; break;
    case Qt::Key_PageUp: cur.Y = TopLeft.Y; break;
    case Qt::Key_Home:
      cur = {FixedCols, FixedRows};
      move.InvalidateAll = RightToLeft;
      break;
    case Qt::Key_End:
      cur = {ColCount - 1, RowCount - 1};
      move.InvalidateAll = RightToLeft;
      break;
    default: handled = false;
    }
  } else {
    switch (Key) {
    case Qt::Key_Up: --cur.Y; break;
    case Qt::Key_Down: ++cur.Y; break;
    // With goRowSelect, the horizontal keys move between rows instead.
    case Qt::Key_Left:
      if (rowSelect)
        --cur.Y;
      else
        --cur.X;
      break;
    case Qt::Key_Right:
      if (rowSelect)
        ++cur.Y;
      else
        ++cur.X;
      break;
    case Qt::Key_PageDown:
      // The current cell and the top line move together, so the current cell keeps its place on
      // screen.
      cur.Y += pageHeight;
      top.Y += pageHeight;
      break;
    case Qt::Key_PageUp:
      cur.Y -= pageHeight;
      top.Y -= pageHeight;
      break;
    case Qt::Key_Home:
      if (rowSelect)
        cur.Y = FixedRows;
      else
        cur.X = FixedCols;
      break;
    case Qt::Key_End:
      if (rowSelect)
        cur.Y = RowCount - 1;
      else
        cur.X = ColCount - 1;
      break;
    default: handled = false;
    }
  }

  // Tab appears in neither switch, so it reaches this point with Ctrl as well; Alt+Tab is left
  // alone.
  if (!handled && Key == Qt::Key_Tab && !Shift.Contains(TShiftStateFlag::ssAlt)) {
    const bool backwards = Shift.Contains(TShiftStateFlag::ssShift);
    // Steps in reading order, wrapping from the last column to the next row and from the last cell
    // to the first non-fixed cell (backwards with Shift). It skips columns that are not tab stops
    // and stops once it is back at the starting column, so a grid without tab stops cannot loop
    // forever.
    do {
      if (backwards) {
        if (--cur.X < FixedCols) {
          cur.X = ColCount - 1;
          if (--cur.Y < FixedRows)
            cur.Y = RowCount - 1;
        }
      } else if (++cur.X >= ColCount) {
        cur.X = FixedCols;
        if (++cur.Y >= RowCount)
          cur.Y = FixedRows;
      }
    } while (!TabStop(cur.X) && cur.X != Current.X);
    move.MoveAnchor = true;
  } else if (!handled && Key == Qt::Key_F2) {
    move.EditorOn = true;
  }

  // The top line is clamped between the fixed count and the top that shows the last cell; max
  // keeps those bounds ordered. The current cell stays within the non-fixed cells.
  const TGridCoord maxTopLeft = CalcMaxTopLeft({ColCount - 1, RowCount - 1}, DrawInfo);
  top.X = std::clamp(top.X, FixedCols, std::max(FixedCols, maxTopLeft.X));
  top.Y = std::clamp(top.Y, FixedRows, std::max(FixedRows, maxTopLeft.Y));
  cur.X = std::clamp(cur.X, FixedCols, ColCount - 1);
  cur.Y = std::clamp(cur.Y, FixedRows, RowCount - 1);
  return move;
}

// Scrolling

TScrollBarSetup TGridLayout::CalcScrollRange(TScrollBarKind Bar, const TGridDrawInfo& DrawInfo, bool DisableInactive,
                                             int32_t& MaxTop) const {
  const bool horz = Bar == TScrollBarKind::sbHorizontal;
  // MaxTop is filled before any return, including for a one-column grid.
  const TGridCoord maxTopLeft = CalcMaxTopLeft({ColCount - 1, RowCount - 1}, DrawInfo);
  MaxTop = horz ? maxTopLeft.X : maxTopLeft.Y;
  if (horz && ColCount == 1)
    return {0, MaxColOffset(DrawInfo), true};
  const int32_t fixed = horz ? FixedCols : FixedRows;
  // When scrolling is possible, the range is always 0..ScrollRangeMax, and CalcScrollPos places
  // the top line within it.
  if (MaxTop > fixed)
    return {0, ScrollRangeMax, true};
  // When there is nothing to scroll, DisableInactive gives a disabled bar with a nonempty range;
  // otherwise the range is empty.
  if (DisableInactive)
    return {0, 1, false};
  return {0, 0, true};
}

int32_t TGridLayout::CalcScrollPos(TScrollBarKind Bar, const TGridDrawInfo& DrawInfo) const {
  const bool horz = Bar == TScrollBarKind::sbHorizontal;
  if (horz && ColCount == 1)
    return ColOffset;
  const TGridCoord maxTopLeft = CalcMaxTopLeft({ColCount - 1, RowCount - 1}, DrawInfo);
  const int32_t fixed = horz ? FixedCols : FixedRows;
  const int32_t maxTop = horz ? maxTopLeft.X : maxTopLeft.Y;
  const int32_t top = horz ? TopLeft.X : TopLeft.Y;
  if (maxTop <= fixed)
    return 0;
  // A linear map: with fixed 1 and maxTop 21, top 11 gives half of ScrollRangeMax.
  return MulDiv(top - fixed, ScrollRangeMax, maxTop - fixed);
}

int32_t TGridLayout::CalcScrollCommand(TScrollBarKind Bar, TScrollCode Code, int32_t Pos,
                                       const TGridDrawInfo& DrawInfo) const {
  const bool horz = Bar == TScrollBarKind::sbHorizontal;
  const TGridAxisDrawInfo& axis = horz ? DrawInfo.Horz : DrawInfo.Vert;
  const int32_t top = axis.FirstGridCell;
  const int32_t fixed = axis.FixedCellCount;
  const TGridCoord maxTopLeft = CalcMaxTopLeft({ColCount - 1, RowCount - 1}, DrawInfo);
  const int32_t maxTop = std::max(fixed, horz ? maxTopLeft.X : maxTopLeft.Y);
  const TGridCoord pageTopLeft = CalcMaxTopLeft(TopLeft, DrawInfo);
  // PageUp goes back to the smallest top that still shows the current top line, which is one
  // screen; PageDown goes to the last full line.
  const int32_t pageUp = std::max(1, top - (horz ? pageTopLeft.X : pageTopLeft.Y));
  const int32_t pageDown = std::max(1, axis.LastFullVisibleCell - top);
  // scTrack moves only with goThumbTracking; otherwise the value stays.
  const bool thumb = Code == TScrollCode::scPosition ||
                     (Code == TScrollCode::scTrack && HasOption(TGridOption::goThumbTracking));

  auto step = [&](int32_t value) {
    switch (Code) {
    case TScrollCode::scLineUp: return value - 1;
    case TScrollCode::scLineDown: return value + 1;
    case TScrollCode::scPageUp: return value - pageUp;
    case TScrollCode::scPageDown: return value + pageDown;
    case TScrollCode::scPosition:
    case TScrollCode::scTrack: return thumb ? fixed + MulDiv(Pos, maxTop - fixed, ScrollRangeMax) : value;
    case TScrollCode::scTop: return fixed;
    case TScrollCode::scBottom: return maxTop;
    }
    return value;
  };

  // Repeat the command while it lands on a hidden line inside the range, so that scrolling never stops there.
  int32_t value = top;
  int32_t previous;
  do {
    previous = value;
    value = step(value);
  } while (value > fixed && value < maxTop && axis.GetExtent(value) < 1 && value != previous);
  return std::clamp(value, fixed, maxTop);
}

int32_t TGridLayout::MaxColOffset(const TGridDrawInfo& DrawInfo) const {
  // For example, a column 500 wide with 300 pixels right of the fixed columns gives 200, and a
  // narrower column gives 0.
  const int32_t space = DrawInfo.Horz.GridExtent - DrawInfo.Horz.FixedBoundary;
  return std::max(0, ColWidth(0) - space);
}

int32_t TGridLayout::CalcColOffsetCommand(TScrollCode Code, int32_t Pos, int32_t Step,
                                          const TGridDrawInfo& DrawInfo) const {
  const int32_t space = DrawInfo.Horz.GridExtent - DrawInfo.Horz.FixedBoundary;
  int32_t offset = ColOffset;
  switch (Code) {
  case TScrollCode::scLineUp: offset -= Step; break;
  case TScrollCode::scLineDown: offset += Step; break;
  // A page moves by the visible width to the right of the fixed columns.
  case TScrollCode::scPageUp: offset -= space; break;
  case TScrollCode::scPageDown: offset += space; break;
  case TScrollCode::scTrack:
    if (HasOption(TGridOption::goThumbTracking))
      offset = Pos;
    break;
  case TScrollCode::scPosition: offset = Pos; break;
  case TScrollCode::scTop: offset = 0; break;
  // The final clamp keeps the offset within 0..MaxColOffset, which is never negative.
  case TScrollCode::scBottom: offset = ColWidth(0) - space; break;
  }
  return std::clamp(offset, 0, MaxColOffset(DrawInfo));
}
