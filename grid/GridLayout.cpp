/*
 * Stores per-line sizes in an array that exists only after the first write, and derives from a
 * TGridLayout the pixel geometry of both axes for a given client size. CalcDrawInfo fills one
 * TGridAxisDrawInfo per axis: first the fixed lines, then the scrollable lines from the top-left
 * cell up to the client edge. The hit-test, rectangle and sizing methods only read that result, so
 * it must be rebuilt after counts, sizes, options or the top-left cell change. The draw info
 * points at this layout's width and height arrays, so it must not outlive the layout.
 * Right-to-left mode mirrors X against the client width.
 */
#include "GridLayout.h"

#include "base/MathUtils.h"

#include <algorithm>

// TGridExtents

void TGridExtents::Set(int32_t Index, int32_t Value, int32_t Count, int32_t Default) {
  // Before the array exists, the caller's Count bounds Index, because that is the size of the
  // array about to be created; after that, the stored size bounds it.
  const int32_t count = fAssigned ? this->Count() : Count;
  if (Index < 0 || Index >= count)
    InvalidGridOp(SGridIndexOutOfRange);
  if (!fAssigned) {
    // The first write creates every line at Default, so Get keeps returning the same value for all
    // the other lines.
    fItems.assign(static_cast<size_t>(Count), Default);
    fAssigned = true;
  }
  fItems[static_cast<size_t>(Index)] = Value;
}

void TGridExtents::Resize(int32_t NewCount, int32_t Default) {
  // An unassigned array stays empty, because Get already gives the default at any length.
  if (!fAssigned)
    return;
  if (NewCount < 0 || NewCount > MaxCount)
    InvalidGridOp(SGridTooLarge);
  fItems.resize(static_cast<size_t>(NewCount), Default);
}

void TGridExtents::Modify(int32_t Index, int32_t Amount, int32_t Default) {
  if (!fAssigned || Amount == 0)
    return;
  // Index may equal Count, which opens entries at the tail.
  if (Index < 0 || Index > Count())
    InvalidGridOp(SGridIndexOutOfRange);
  const auto at = fItems.begin() + Index;
  if (Amount > 0) {
    // Written as a subtraction so that the check itself cannot overflow int32_t.
    if (Amount > MaxCount - Count())
      InvalidGridOp(SGridTooLarge);
    fItems.insert(at, static_cast<size_t>(Amount), Default);
  } else {
    if (-Amount > Count() - Index)
      InvalidGridOp(STooManyDeleted);
    // A negative Amount closes -Amount entries from Index, since at - Amount is at + |Amount|; for
    // example, Index 2 with Amount -3 erases entries 2, 3 and 4.
    fItems.erase(at, at - Amount);
  }
}

void TGridExtents::Move(int32_t FromIndex, int32_t ToIndex) {
  if (!fAssigned || FromIndex == ToIndex)
    return;
  if (FromIndex < 0 || FromIndex >= Count() || ToIndex < 0 || ToIndex >= Count())
    InvalidGridOp(SGridIndexOutOfRange);
  const auto from = fItems.begin() + FromIndex;
  const auto to = fItems.begin() + ToIndex;
  // Rotating the span by one shifts the entries in between toward the vacated place. With a b c d,
  // From 0 To 2 gives b c a d, and From 3 To 1 gives a d b c.
  if (FromIndex < ToIndex)
    std::rotate(from, from + 1, to + 1);
  else
    std::rotate(to, from, from + 1);
}

void TGridExtents::Reset() {
  fItems.clear();
  // Frees the storage; with fAssigned false, every Get returns its Default again.
  fItems.shrink_to_fit();
  fAssigned = false;
}

void TGridExtents::Scale(int32_t M, int32_t D) {
  for (int32_t& item : fItems)
    item = MulDiv(item, M, D);
}

bool TGridExtents::operator==(const TGridExtents& other) const {
  // The flag is compared as well, so an unassigned array and an assigned one cut to zero entries
  // are not equal.
  return fAssigned == other.fAssigned && fItems == other.fItems;
}

// TGridAxisDrawInfo

int32_t TGridAxisDrawInfo::LineStart(int32_t Index) const {
  // Scrolled-out lines take no space, so any Index up to FirstGridCell gives FixedBoundary.
  int32_t result = FixedBoundary;
  for (int32_t i = FirstGridCell; i < Index; ++i)
    result += GetExtent(i) + EffectiveLineWidth;
  return result;
}

// TGridLayout: geometry

void TGridLayout::CalcAxis(TGridAxisDrawInfo& Axis, int32_t Extent) const {
  Axis.GridExtent = Extent;
  Axis.GridBoundary = Axis.FixedBoundary;
  Axis.FullVisBoundary = Axis.FixedBoundary;
  // FirstGridCell counts as the last full line even when not even it fits.
  Axis.LastFullVisibleCell = Axis.FirstGridCell;
  for (int32_t i = Axis.FirstGridCell; i < Axis.GridCellCount; ++i) {
    Axis.GridBoundary += Axis.GetExtent(i) + Axis.EffectiveLineWidth;
    if (Axis.GridBoundary > Axis.GridExtent + Axis.EffectiveLineWidth) {
      Axis.GridBoundary = Axis.GridExtent;
      break;
    }
    Axis.LastFullVisibleCell = i;
    Axis.FullVisBoundary = Axis.GridBoundary;
  }
}

TGridDrawInfo TGridLayout::CalcDrawInfo(int32_t ClientWidth, int32_t ClientHeight) const {
  TGridDrawInfo info;
  auto fixedInfo = [](TGridAxisDrawInfo& axis, bool lines, int32_t lineWidth, int32_t fixedCount, int32_t first,
                      int32_t count, const TGridExtents& extents, int32_t defaultExtent) {
    // Vertical lines separate columns, so the vertical line options set the horizontal axis's line
    // width, and the horizontal options set the vertical axis's.
    axis.EffectiveLineWidth = lines ? lineWidth : 0;
    axis.FixedCellCount = fixedCount;
    axis.FirstGridCell = first;
    axis.GridCellCount = count;
    axis.Extents = &extents;
    axis.DefaultExtent = defaultExtent;
    // CalcAxis starts from FixedBoundary, so it must be summed here first.
    axis.FixedBoundary = 0;
    for (int32_t i = 0; i < fixedCount; ++i)
      axis.FixedBoundary += axis.GetExtent(i) + axis.EffectiveLineWidth;
  };
  fixedInfo(info.Horz, HasOption(TGridOption::goFixedVertLine) || HasOption(TGridOption::goVertLine),
            GridLineWidth, FixedCols, TopLeft.X, ColCount, ColWidths, DefaultColWidth);
  fixedInfo(info.Vert, HasOption(TGridOption::goFixedHorzLine) || HasOption(TGridOption::goHorzLine),
            GridLineWidth, FixedRows, TopLeft.Y, RowCount, RowHeights, DefaultRowHeight);
  CalcAxis(info.Horz, ClientWidth);
  CalcAxis(info.Vert, ClientHeight);
  return info;
}

namespace {

// Walks back from Start, subtracting each shown line from the client extent plus one line width,
// until what remains falls below FixedBoundary. The result is the smallest top line that keeps
// Start fully shown. With the numbers above and Start 10: 201 becomes 136, then 71, then 6, which
// is below 65, so the result is 9.
int32_t CalcMaxCell(const TGridAxisDrawInfo& Axis, int32_t Start) {
  int32_t result = Start;
  int32_t line = Axis.GridExtent + Axis.EffectiveLineWidth;
  for (int32_t i = Start; i >= Axis.FixedCellCount; --i) {
    const int32_t extent = Axis.GetExtent(i);
    // Hidden lines take no space, not even for their grid line.
    if (extent <= 0)
      continue;
    line -= extent + Axis.EffectiveLineWidth;
    if (line < Axis.FixedBoundary) {
      // When Start is hidden and not even one line fits, the result is the first shown line before
      // Start.
      if (result == Start && Axis.GetExtent(Start) <= 0)
        result = i;
      break;
    }
    result = i;
  }
  return result;
}

int32_t CoordOnAxis(const TGridAxisDrawInfo& Axis, int32_t N) {
  int32_t start, stop, line;
  // Scrollable lines are counted from FirstGridCell starting at FixedBoundary, so scrolled-out
  // lines are never returned. A point on a grid line belongs to the line before it.
  if (N < Axis.FixedBoundary) {
    start = 0;
    stop = Axis.FixedCellCount - 1;
    line = 0;
  } else {
    start = Axis.FirstGridCell;
    stop = Axis.GridCellCount - 1;
    line = Axis.FixedBoundary;
  }
  for (int32_t i = start; i <= stop; ++i) {
    line += Axis.GetExtent(i) + Axis.EffectiveLineWidth;
    if (N < line)
      return i;
  }
  return -1;
}

// Start of a line in client coordinates; -1 when it starts beyond the client area.
int32_t LinePos(const TGridAxisDrawInfo& Axis, int32_t Line) {
  int32_t result = 0;
  int32_t start = 0;
  // A scrolled-out line (from the fixed count up to FirstGridCell) skips the loop and gives 0.
  if (Line >= Axis.FixedCellCount) {
    if (Line >= Axis.FirstGridCell)
      result = Axis.FixedBoundary;
    start = Axis.FirstGridCell;
  }
  for (int32_t i = start; i < Line; ++i) {
    result += Axis.GetExtent(i) + Axis.EffectiveLineWidth;
    if (result > Axis.GridExtent)
      return -1;
  }
  return result;
}

bool RangeOnAxis(const TGridAxisDrawInfo& Axis, int32_t Min, int32_t Max, bool IncludeLine, int32_t& ScreenMin,
                 int32_t& ScreenMax) {
  // A range that starts among scrolled-out lines shows only from FirstGridCell on, and shows
  // nothing if it also ends there.
  if (Min >= Axis.FixedCellCount && Min < Axis.FirstGridCell) {
    if (Max < Axis.FirstGridCell)
      return false;
    Min = Axis.FirstGridCell;
  }
  // Max is cut to the partly shown line after the last full one, and pulled back by one if that
  // line starts past the client edge.
  if (Max > Axis.LastFullVisibleCell) {
    Max = Axis.LastFullVisibleCell;
    if (Max < Axis.GridCellCount - 1)
      ++Max;
    if (LinePos(Axis, Max) < 0)
      --Max;
  }
  const int32_t minPos = LinePos(Axis, Min);
  // A range starting on a line that begins beyond the client area shows nothing.
  if (minPos < 0)
    return false;
  const int32_t maxPos = std::max(LinePos(Axis, Max), 0);
  ScreenMin = minPos;
  ScreenMax = maxPos == 0 ? minPos + Axis.GetExtent(Min) : maxPos + Axis.GetExtent(Max);
  if (ScreenMax > Axis.GridExtent)
    ScreenMax = Axis.GridExtent;
  // The grid line is added after clipping, so ScreenMax can exceed GridExtent by one line width.
  if (IncludeLine)
    ScreenMax += Axis.EffectiveLineWidth;
  return true;
}

}  // namespace

TGridCoord TGridLayout::CalcMaxTopLeft(TGridCoord Coord, const TGridDrawInfo& DrawInfo) const {
  return {CalcMaxCell(DrawInfo.Horz, Coord.X), CalcMaxCell(DrawInfo.Vert, Coord.Y)};
}

TGridCoord TGridLayout::CalcCoordFromPoint(int32_t X, int32_t Y, const TGridDrawInfo& DrawInfo) const {
  if (RightToLeft)
    X = DrawInfo.Horz.GridExtent - X;
  const TGridCoord result{CoordOnAxis(DrawInfo.Horz, X), CoordOnAxis(DrawInfo.Vert, Y)};
  // A miss on either axis makes both coordinates -1.
  if (result.X < 0 || result.Y < 0)
    return {-1, -1};
  return result;
}

TRect TGridLayout::GridRectToScreenRect(TGridRect GridRect, const TGridDrawInfo& DrawInfo, bool IncludeLine) const {
  TRect r;
  if (GridRect.Left > GridRect.Right || GridRect.Top > GridRect.Bottom)
    return {};
  // A range that starts past the partly shown line is entirely out of view.
  if (GridRect.Left > DrawInfo.Horz.LastFullVisibleCell + 1 || GridRect.Top > DrawInfo.Vert.LastFullVisibleCell + 1)
    return {};
  if (!RangeOnAxis(DrawInfo.Horz, GridRect.Left, GridRect.Right, IncludeLine, r.Left, r.Right) ||
      !RangeOnAxis(DrawInfo.Vert, GridRect.Top, GridRect.Bottom, IncludeLine, r.Top, r.Bottom))
    return {};
  // Swaps the two edges and reflects each one against the client width.
  if (RightToLeft) {
    const int32_t left = r.Left;
    r.Left = DrawInfo.Horz.GridExtent - r.Right;
    r.Right = DrawInfo.Horz.GridExtent - left;
  }
  return r;
}

TGridSizingHit TGridLayout::CalcSizingState(int32_t X, int32_t Y, const TGridDrawInfo& DrawInfo) const {
  TGridSizingHit hit;
  auto searchAxis = [&hit](const TGridAxisDrawInfo& axis, int32_t pos, TGridState state) {
    int32_t line = axis.FixedBoundary;
    int32_t range = axis.EffectiveLineWidth;
    int32_t back = 0;
    // The grab zone is the line width but at least 7 pixels, centred on the line when widened: a
    // 1-pixel line gives back 3, so a border at 130 accepts 127 to 134.
    if (range < 7) {
      range = 7;
      back = (range - axis.EffectiveLineWidth) / 2;
    }
    for (int32_t i = axis.FirstGridCell; i < axis.GridCellCount; ++i) {
      line += axis.GetExtent(i);
      if (line > axis.GridBoundary)
        break;
      if (pos >= line - back && pos <= line - back + range) {
        // Only scrollable lines are found. SizingOfs is the distance from the pointer to the
        // border, and it is negative past the border.
        hit = {state, i, line, line - pos};
        return;
      }
      line += axis.EffectiveLineWidth;
    }
    // The border at the client edge belongs to the partly shown line after the last full one, when it exists.
    if (axis.GridBoundary == axis.GridExtent && pos >= axis.GridExtent - back && pos <= axis.GridExtent &&
        axis.LastFullVisibleCell + 1 < axis.GridCellCount)
      hit = {state, axis.LastFullVisibleCell + 1, axis.GridExtent, axis.GridExtent - pos};
  };

  const bool colSizing = HasOption(TGridOption::goColSizing);
  const bool rowSizing = HasOption(TGridOption::goRowSizing);
  const int32_t clientWidth = DrawInfo.Horz.GridExtent;
  const bool beyondFixedCols =
      RightToLeft ? X < clientWidth - DrawInfo.Horz.FixedBoundary : X > DrawInfo.Horz.FixedBoundary;
  // Column borders are grabbed only in the fixed rows beside the fixed columns; row borders only
  // in the fixed columns below the fixed rows.
  if (beyondFixedCols && colSizing) {
    if (Y < DrawInfo.Vert.FixedBoundary)
      searchAxis(DrawInfo.Horz, RightToLeft ? clientWidth - X : X, TGridState::gsColSizing);
  } else if (Y > DrawInfo.Vert.FixedBoundary && rowSizing) {
    const bool withinFixedCols =
        RightToLeft ? X >= clientWidth - DrawInfo.Horz.FixedBoundary : X < DrawInfo.Horz.FixedBoundary;
    if (withinFixedCols)
      searchAxis(DrawInfo.Vert, Y, TGridState::gsRowSizing);
  }
  return hit;
}

// Selection

TGridRect TGridLayout::Selection() const {
  return {std::min(Current.X, Anchor.X), std::min(Current.Y, Anchor.Y), std::max(Current.X, Anchor.X),
          std::max(Current.Y, Anchor.Y)};
}

TGridCoord TGridLayout::AnchorFor(TGridCoord Cell) const {
  if (HasOption(TGridOption::goRowSelect))
    Cell.X = ColCount - 1;
  return Cell;
}

int32_t TGridLayout::MoveAdjust(int32_t CellPos, int32_t FromIndex, int32_t ToIndex) {
  // The moved line lands on ToIndex, and the lines in between shift one step toward FromIndex.
  // From 2 To 5 turns 4 into 3; From 5 To 2 turns 3 into 4. This matches TGridExtents::Move.
  if (CellPos == FromIndex)
    return ToIndex;
  const int32_t lo = std::min(FromIndex, ToIndex);
  const int32_t hi = std::max(FromIndex, ToIndex);
  if (CellPos >= lo && CellPos <= hi)
    return FromIndex > ToIndex ? CellPos + 1 : CellPos - 1;
  return CellPos;
}
