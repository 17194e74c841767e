#pragma once

#include "GridTypes.h"

#include <vector>

// Sizes of the lines of one axis (or the tab stops of the columns): nothing until the first write, then one
// entry per line. Lines without an entry have the default.
class TGridExtents {
public:
  // Growing beyond this many entries fails with "Grid too large for operation".
  static constexpr int32_t MaxCount = 0x7FFFFFD;

  bool Assigned() const { return fAssigned; }
  int32_t Count() const { return static_cast<int32_t>(fItems.size()); }
  // The entry; Default when there is no array or Index lies outside it.
  int32_t Get(int32_t Index, int32_t Default) const {
    return fAssigned && Index >= 0 && Index < Count() ? fItems[static_cast<size_t>(Index)] : Default;
  }
  // Creates the array with Count entries of Default when there is none; Index must lie inside it.
  void Set(int32_t Index, int32_t Value, int32_t Count, int32_t Default);
  // Keeps the entries, cuts the tail or fills a new tail with Default (nothing without an array).
  void Resize(int32_t NewCount, int32_t Default);
  // Opens (Amount > 0) or closes (Amount < 0) entries at Index (nothing without an array).
  void Modify(int32_t Index, int32_t Amount, int32_t Default);
  // Takes entry FromIndex out and puts it at ToIndex; both must lie inside the array.
  void Move(int32_t FromIndex, int32_t ToIndex);
  void Reset();
  // Every entry becomes MulDiv(entry, M, D).
  void Scale(int32_t M, int32_t D);
  bool operator==(const TGridExtents& other) const;

private:
  std::vector<int32_t> fItems;
  bool fAssigned = false;
};

// Geometry of one axis for the current client size.
struct TGridAxisDrawInfo {
  int32_t EffectiveLineWidth = 0;   // the line width when either line option of the axis is set, else 0
  int32_t FixedBoundary = 0;        // end of the fixed lines, their grid lines included
  int32_t GridBoundary = 0;         // end of the last drawn line, at most GridExtent
  int32_t GridExtent = 0;           // the client width (height)
  int32_t LastFullVisibleCell = 0;  // last line shown entirely (its trailing grid line may be cut)
  int32_t FullVisBoundary = 0;      // end of LastFullVisibleCell with its line
  int32_t FixedCellCount = 0;
  int32_t FirstGridCell = 0;  // LeftCol (TopRow)
  int32_t GridCellCount = 0;
  const TGridExtents* Extents = nullptr;
  int32_t DefaultExtent = 0;

  int32_t GetExtent(int32_t Index) const { return Extents ? Extents->Get(Index, DefaultExtent) : DefaultExtent; }
  // Client position where line Index starts, counting the shown lines from FixedBoundary.
  int32_t LineStart(int32_t Index) const;
};

struct TGridDrawInfo {
  TGridAxisDrawInfo Horz;
  TGridAxisDrawInfo Vert;
};

// A border under the pointer that can be dragged.
struct TGridSizingHit {
  TGridState State = TGridState::gsNormal;
  int32_t Index = -1;
  int32_t SizingPos = 0;
  int32_t SizingOfs = 0;
};

// The result of a navigation key: where the current cell and the top-left cell go (already restricted to the
// grid) and whether the anchor follows the current cell.
struct TGridKeyMove {
  TGridCoord NewCurrent;
  TGridCoord NewTopLeft;
  bool MoveAnchor = true;
  bool EditorOn = false;       // F2
  bool InvalidateAll = false;  // Ctrl+Home and Ctrl+End in right-to-left mode
};

// Range, enable state and position of one scroll bar.
struct TScrollBarSetup {
  int32_t Min = 0;
  int32_t Max = 0;
  bool Enabled = true;
};

// The state a grid's geometry, selection and navigation are computed from, without any widget: counts, sizes,
// lines, options, the top-left cell, the current cell and the anchor. The grid control owns one and keeps its
// rules (a fixed count below its count, cells inside the grid); the computations below only read it.
class TGridLayout {
public:
  int32_t ColCount = 5;
  int32_t RowCount = 5;
  int32_t FixedCols = 1;
  int32_t FixedRows = 1;
  int32_t DefaultColWidth = 64;
  int32_t DefaultRowHeight = 24;
  int32_t GridLineWidth = 1;
  TGridOptions Options{TGridOption::goFixedVertLine, TGridOption::goFixedHorzLine, TGridOption::goVertLine,
                       TGridOption::goHorzLine, TGridOption::goRangeSelect};
  TGridCoord TopLeft{1, 1};
  TGridCoord Current{1, 1};
  TGridCoord Anchor{1, 1};
  TGridExtents ColWidths;
  TGridExtents RowHeights;
  TGridExtents TabStops;  // 1 = a tab stop
  int32_t ColOffset = 0;   // pixel offset of the single column of a one-column grid
  bool RightToLeft = false;

  int32_t ColWidth(int32_t Index) const { return ColWidths.Get(Index, DefaultColWidth); }
  int32_t RowHeight(int32_t Index) const { return RowHeights.Get(Index, DefaultRowHeight); }
  bool TabStop(int32_t Index) const { return TabStops.Get(Index, 1) != 0; }
  bool HasOption(TGridOption Option) const { return Options.Contains(Option); }
  bool ContainsCell(int32_t ACol, int32_t ARow) const {
    return ACol >= 0 && ACol < ColCount && ARow >= 0 && ARow < RowCount;
  }

  // Geometry (everything for a client of the given size).
  TGridDrawInfo CalcDrawInfo(int32_t ClientWidth, int32_t ClientHeight) const;
  // The smallest top-left from which Coord is still entirely visible, per axis; hidden lines are skipped.
  TGridCoord CalcMaxTopLeft(TGridCoord Coord, const TGridDrawInfo& DrawInfo) const;
  // The cell under a client point; a coordinate outside every line gives -1 on that axis.
  TGridCoord CalcCoordFromPoint(int32_t X, int32_t Y, const TGridDrawInfo& DrawInfo) const;
  // The client rectangle of a range, clipped to the visible part; empty when the range is out of view.
  TRect GridRectToScreenRect(TGridRect GridRect, const TGridDrawInfo& DrawInfo, bool IncludeLine) const;
  TGridSizingHit CalcSizingState(int32_t X, int32_t Y, const TGridDrawInfo& DrawInfo) const;

  // Selection.
  TGridRect Selection() const;
  // The anchor that goes with current cell Cell: Cell itself, its column ColCount - 1 with goRowSelect.
  TGridCoord AnchorFor(TGridCoord Cell) const;

  // Navigation key Key (a Qt key code) with Shift; Key 0 does nothing.
  TGridKeyMove CalcKeyMove(int Key, TShiftState Shift, const TGridDrawInfo& DrawInfo) const;

  // Scrolling: the bar's range for the current top-left (MaxTop receives the largest top line), its position,
  // and the new top line (or column offset of a one-column grid) for a scroll-bar command.
  TScrollBarSetup CalcScrollRange(TScrollBarKind Bar, const TGridDrawInfo& DrawInfo, bool DisableInactive,
                                  int32_t& MaxTop) const;
  int32_t CalcScrollPos(TScrollBarKind Bar, const TGridDrawInfo& DrawInfo) const;
  int32_t CalcScrollCommand(TScrollBarKind Bar, TScrollCode Code, int32_t Pos, const TGridDrawInfo& DrawInfo) const;
  // Pixel scrolling of a one-column grid: the new column offset; Step is the width of one line command.
  int32_t CalcColOffsetCommand(TScrollCode Code, int32_t Pos, int32_t Step, const TGridDrawInfo& DrawInfo) const;
  // Largest column offset of a one-column grid (column width minus the space right of the fixed columns).
  int32_t MaxColOffset(const TGridDrawInfo& DrawInfo) const;

  // Where a position on an axis goes when line FromIndex moves to ToIndex.
  static int32_t MoveAdjust(int32_t CellPos, int32_t FromIndex, int32_t ToIndex);

private:
  void CalcAxis(TGridAxisDrawInfo& Axis, int32_t Extent) const;
};
