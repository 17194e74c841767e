/*
 * Lays out a colour popup without a window, builds its two comb grids of custom colours, and maps
 * points, arrow keys and colours to palette entries or comb cells. LayoutPopup fixes every rect
 * and count, then clears and rebuilds the combs. EntryRect, EntryAtPoint and EntryIndex share one
 * grid of FColumnCount columns of FBoxSize cells, with system rows below the named ones.
 * EntryForColor, TrackCustomArea, CustomColor and HintAt share FCustomIndex, whose sign tells the
 * grey comb from the colour comb. BuildCombs fills only whichever comb array is empty, so clearing
 * an array and calling it rebuilds that comb.
 */
#include "ColorPopupState.h"

#include "base/MathUtils.h"
#include "graphics/AeroPaint.h"

#include <algorithm>
#include <cmath>
#include <numbers>

// The order matters: an entry's position is its popup index, and EntryForColor maps a system
// colour with low byte n to index DefaultColorCount + n, so row n of the system part must be
// SystemColor(n).
const std::array<TPaletteEntry, DefaultColorCount + SysColorCount> PaletteEntries = {{
    {"Black", RGBColor(0, 0, 0)},
    {"Brown", RGBColor(153, 51, 0)},
    {"Olive Green", RGBColor(51, 51, 0)},
    {"Dark Green", RGBColor(0, 51, 0)},
    {"Dark Teal", RGBColor(0, 51, 102)},
    {"Dark blue", RGBColor(0, 0, 128)},
    {"Indigo", RGBColor(51, 51, 153)},
    {"Gray-80%", RGBColor(51, 51, 51)},
    {"Dark Red", RGBColor(128, 0, 0)},
    {"Orange", RGBColor(255, 102, 0)},
    {"Dark Yellow", RGBColor(128, 128, 0)},
    {"Green", RGBColor(0, 128, 0)},
    {"Teal", RGBColor(0, 128, 128)},
    {"Blue", RGBColor(0, 0, 255)},
    {"Blue-Gray", RGBColor(102, 102, 153)},
    {"Gray-50%", RGBColor(128, 128, 128)},
    {"Red", RGBColor(255, 0, 0)},
    {"Light Orange", RGBColor(255, 153, 0)},
    {"Lime", RGBColor(153, 204, 0)},
    {"Sea Green", RGBColor(51, 153, 102)},
    {"Aqua", RGBColor(51, 204, 204)},
    {"Light Blue", RGBColor(51, 102, 255)},
    {"Violet", RGBColor(128, 0, 128)},
    {"Grey-40%", RGBColor(150, 150, 150)},
    {"Pink", RGBColor(255, 0, 255)},
    {"Gold", RGBColor(255, 204, 0)},
    {"Yellow", RGBColor(255, 255, 0)},
    {"Bright Green", RGBColor(0, 255, 0)},
    {"Turquoise", RGBColor(0, 255, 255)},
    {"Sky Blue", RGBColor(0, 204, 255)},
    {"Plum", RGBColor(153, 51, 102)},
    {"Gray-25%", RGBColor(192, 192, 192)},
    {"Rose", RGBColor(255, 153, 204)},
    {"Tan", RGBColor(255, 204, 153)},
    {"Light Yellow", RGBColor(255, 255, 153)},
    {"Light Green", RGBColor(204, 255, 204)},
    {"Light Turquoise", RGBColor(204, 255, 255)},
    {"Pale Blue", RGBColor(153, 204, 255)},
    {"Lavender", RGBColor(204, 153, 255)},
    {"White", RGBColor(255, 255, 255)},
    {"system color: scroll bar", SystemColor(0)},
    {"system color: background", SystemColor(1)},
    {"system color: active caption", SystemColor(2)},
    {"system color: inactive caption", SystemColor(3)},
    {"system color: menu", SystemColor(4)},
    {"system color: window", SystemColor(5)},
    {"system color: window frame", SystemColor(6)},
    {"system color: menu text", SystemColor(7)},
    {"system color: window text", SystemColor(8)},
    {"system color: caption text", SystemColor(9)},
    {"system color: active border", SystemColor(10)},
    {"system color: inactive border", SystemColor(11)},
    {"system color: application workspace", SystemColor(12)},
    {"system color: highlight", SystemColor(13)},
    {"system color: highlight text", SystemColor(14)},
    {"system color: button face", SystemColor(15)},
    {"system color: button shadow", SystemColor(16)},
    {"system color: gray text", SystemColor(17)},
    {"system color: button text", SystemColor(18)},
    {"system color: inactive caption text", SystemColor(19)},
    {"system color: button highlight", SystemColor(20)},
    {"system color: 3D dark shadow", SystemColor(21)},
    {"system color: 3D light", SystemColor(22)},
    {"system color: info text", SystemColor(23)},
    {"system color: info background", SystemColor(24)},
}};

// Entry k pairs with hexagon corner k, at 60 * k degrees, in BuildCombs; channels run from 0 to 1.
const std::array<TRGB, 6> CornerColors = {{
    {1, 0, 1},  // magenta
    {1, 0, 0},  // red
    {1, 1, 0},  // yellow
    {0, 1, 0},  // green
    {0, 1, 1},  // cyan
    {0, 0, 1},  // blue
}};

namespace {

// Degrees to radians; Cos30 and Sin30 set the hexagon's spacing.
constexpr double Deg = std::numbers::pi / 180;
const double Cos30 = std::cos(30 * Deg);
const double Sin30 = std::sin(30 * Deg);

// A colour whose top byte is all ones is a system-colour reference; EntryForColor reads its index
// from the low byte.
bool IsSystemColor(TColor color) {
  return (static_cast<uint32_t>(color) & 0xFF000000u) == 0xFF000000u;
}

// Per-channel linear blend: share 0 gives from and 1 gives to, so white to red at 0.5 gives (1,
// 0.5, 0.5).
TRGB Mix(const TRGB& from, const TRGB& to, float share) {
  return {from.Red + (to.Red - from.Red) * share, from.Green + (to.Green - from.Green) * share,
          from.Blue + (to.Blue - from.Blue) * share};
}

// Scales 0 to 1 channels to 0 to 255 with rounding, so 0.2 becomes 51.
TColor ColorOf(const TRGB& c) {
  const auto channel = [](float f) { return static_cast<int>(Round(f * 255)); };
  return RGBColor(channel(c.Red), channel(c.Green), channel(c.Blue));
}

QPoint Rounded(float x, float y) {
  return QPoint(static_cast<int>(Round(x)), static_cast<int>(Round(y)));
}

// A comb cell within reach of the point: the first whose centre lies no further than reach away on either axis.
int CellAt(const TCombArray& cells, QPoint p, int reachSmall, int reachLarge, bool largeEnds) {
  for (size_t i = 0; i < cells.size(); ++i) {
    // With largeEnds, the first and last cells (the grey comb's white and black) get the larger
    // reach.
    const bool large = largeEnds && (i == 0 || i + 1 == cells.size());
    const int reach = large ? reachLarge : reachSmall;
    const QPoint d = p - cells[i].Position;
    // A square test rather than a circle; where reaches overlap, the lower index wins.
    if (std::abs(d.x()) <= reach && std::abs(d.y()) <= reach)
      return static_cast<int>(i);
  }
  return -1;
}

}  // namespace

// Corners of a hexagon of radius 0.5, starting at 90 degrees and stepping 60 degrees clockwise.
TColorPopupState::TColorPopupState() {
  for (int i = 0; i < 6; ++i)
    FCombCorners[i] = QPointF(std::cos((90 - 60 * i) * Deg) * 0.5, std::sin((90 - 60 * i) * Deg) * 0.5);
}

void TColorPopupState::LayoutPopup(QSize defaultTextSize, QSize customTextSize) {
  const int M = FMargin, S = FSpacing, B = FBoxSize;
  int textWidth = 0, textHeight = 0;
  // Text sizes count only when a text row is shown; the height adds 4 * M + 2 of padding.
  if (HasDefault() || HasCustom()) {
    textWidth = std::max(defaultTextSize.width(), customTextSize.width()) + 2 * M;
    textHeight = std::max(defaultTextSize.height(), customTextSize.height()) + 4 * M + 2;
  }
  FColumnCount = 8;
  // Rounds up, so 40 colours in 8 columns give 5 rows.
  FRowCount = (DefaultColorCount + FColumnCount - 1) / FColumnCount;
  // With the defaults M 2, S 8, B 18, this is 164 wide and 98 high before the text and system rows
  // are added.
  FWindowRect = QRect(0, 0, FColumnCount * B + 2 * M + 2 * S, FRowCount * B + 4 * M);
  // Defaults: 8 * 18 * 7 / 16 = 63.
  FRadius = static_cast<int>(Trunc(FColumnCount * B * 7 / 16.0));
  // Defaults: 63 / 6 + 0.5 = 11, the comb cell size.
  FCombSize = static_cast<int>(Round(FRadius / static_cast<double>(FLevels - 1) + 0.5));
  // Grows the window to fit the text, then sets textWidth to the window's inner width, so text
  // rows span the full popup even when the palette is wider than the text.
  const auto widen = [&] {
    if (FWindowRect.width() < textWidth)
      FWindowRect.setWidth(textWidth);
    textWidth = FWindowRect.width() - 2 * M;
  };
  // Each section is placed at the window's current height and then grows it, so the order of the
  // blocks below is the popup's top-to-bottom order.
  const auto grow = [&](int by) { FWindowRect.setHeight(FWindowRect.height() + by); };

  FDefaultTextRect = QRect();
  if (HasDefault()) {
    widen();
    FDefaultTextRect = RectLTRB(M + S, 2 * M, M + textWidth - S, 2 * M + textHeight);
    grow(textHeight + 2 * M);
  }
  FSysRowCount = 0;
  if (FShowSysColors) {
    // 25 system colours need 4 rows of 8, which adds 4 * 18 + 4 = 76 with the defaults.
    FSysRowCount = (SysColorCount + FColumnCount - 1) / FColumnCount;
    grow(FSysRowCount * B + 2 * M);
  }
  FCustomTextRect = FCustomColorRect = QRect();
  if (HasCustom()) {
    widen();
    const int h = FWindowRect.height();
    FCustomTextRect = RectLTRB(M + S, h, M + textWidth - S, h + textHeight);
    // The swatch sits at the custom row's right end, centred vertically and inset M + 1 on each
    // side; with the defaults that leaves a 12-pixel square.
    const int right = Right(FCustomTextRect) - M;
    const int top = FCustomTextRect.top() + (FCustomTextRect.height() - B) / 2;
    FCustomColorRect = RectLTRB(right - B, top, right, top + B).adjusted(M + 1, M + 1, -(M + 1), -(M + 1));
    grow(textHeight + 2 * M);
  }
  const int h = FWindowRect.height();
  // The combs are placed below the window's height without growing it; PopupHeight adds them only
  // while the custom area is shown.
  FColorCombRect = RectLTRB(M + S, h, M + S + 2 * FRadius, h + 2 * FRadius);
  // The grey comb's area starts 4 pixels above the colour comb's bottom, so the two overlap.
  FBWCombRect = RectLTRB(FColorCombRect.left(), Bottom(FColorCombRect) - 4,
                         static_cast<int>(Round(FCombSize * 17 * Cos30 / 2)) + 6 * FCombSize,
                         Bottom(FColorCombRect) + 2 * FCombSize);
  // A 20-pixel ramp right of the hexagon, inset one comb size at the top and bottom.
  FSliderRect = RectLTRB(Right(FColorCombRect), FColorCombRect.top() + FCombSize, Right(FColorCombRect) + 20,
                         Bottom(FColorCombRect) - FCombSize);
  // The new radius and comb size take effect only once both arrays are rebuilt.
  FColorCombs.clear();
  FBWCombs.clear();
  BuildCombs();
}

QRect TColorPopupState::EntryRect(int index) const {
  if (index == CustomCell)
    return FCustomTextRect;
  if (index == DefaultCell)
    return FDefaultTextRect;
  const int M = FMargin, B = FBoxSize;
  const int column = index % FColumnCount, row = index / FColumnCount;
  // Palette rows start below the default text, or at 2 * M without it.
  int top = HasDefault() ? Bottom(FDefaultTextRect) + row * B : row * B + 2 * M;
  // System rows sit 3 * M lower. With the defaults and no default text, index 45 (column 5, row 5)
  // gets top 94 + 6 = 100 and left 100.
  if (index >= DefaultColorCount)
    top += 3 * M;
  return QRect(column * B + M + FSpacing, top, B, B);
}

int TColorPopupState::EntryAtPoint(QPoint p) const {
  if (HasCustom() && FCustomTextRect.contains(p))
    return CustomCell;
  if (HasDefault() && FDefaultTextRect.contains(p))
    return DefaultCell;
  int x = p.x(), y = p.y();
  // Undoes the default row so the grid maths below matches EntryRect.
  if (HasDefault())
    y -= FDefaultTextRect.height();
  if (x <= FSpacing)
    return NoCell;
  x -= FSpacing;
  y -= FMargin * 5 / 2;
  if (y < 0)
    return NoCell;
  // Rows past the named ones sit behind a 3 * M gap; a point inside the gap hits nothing. With the
  // defaults, y 92 gives row 5, but (92 - 6) / 18 is 4, so it returns NoCell.
  if (FShowSysColors && y / FBoxSize >= FRowCount) {
    if ((y - 3 * FMargin) / FBoxSize < FRowCount)
      return NoCell;
    y -= 3 * FMargin;
  }
  // Columns and rows beyond the grid are rejected in EntryIndex.
  return EntryIndex(y / FBoxSize, x / FBoxSize);
}

int TColorPopupState::EntryIndex(int row, int column) const {
  // A row or column equal to a special index stands for that text row, if it is shown.
  if ((row == CustomCell || column == CustomCell) && HasCustom())
    return CustomCell;
  if ((row == DefaultCell || column == DefaultCell) && HasDefault())
    return DefaultCell;
  if (column < 0 || column >= FColumnCount || row < 0)
    return NoCell;
  if (row < FRowCount) {
    const int index = column + row * FColumnCount;
    return index < DefaultColorCount ? index : NoCell;
  }
  if (FShowSysColors) {
    // System rows follow the named rows; with 25 system colours the last row holds one, so row 8
    // column 1 gives 65 and returns NoCell.
    const int index = DefaultColorCount + column + (row - FRowCount) * FColumnCount;
    return index < DefaultColorCount + SysColorCount ? index : NoCell;
  }
  return NoCell;
}

int TColorPopupState::NextEntry(TArrowKey key, int from) const {
  const int last = LastEntry();
  const int columns = FColumnCount;
  const int customOrLast = HasCustom() ? CustomCell : last;
  const int defaultOrZero = HasDefault() ? DefaultCell : 0;
  // With no hovered entry, the first key lands on the default row, or else on colour 0.
  if (from == NoCell)
    return defaultOrZero;
  switch (key) {
  case TArrowKey::akLeft:
  case TArrowKey::akUp:
    // Entries form a ring: default, palette 0 to last, custom; left and up walk it backwards.
    if (from == CustomCell)
      return last;
    if (from == DefaultCell)
      return customOrLast;
    // Left steps back one entry; up steps back one row. Up from 3 with 8 columns leaves the grid
    // for the default row, custom row or last entry.
    if (key == TArrowKey::akLeft ? from > 0 : from >= columns)
      return key == TArrowKey::akLeft ? from - 1 : from - columns;
    return HasDefault() ? DefaultCell : customOrLast;
  case TArrowKey::akRight:
    if (from == DefaultCell)
      return 0;
    if (from == CustomCell)
      return defaultOrZero;
    // Right walks forward, from the last entry on to custom, then default or 0.
    if (from < last)
      return from + 1;
    return HasCustom() ? CustomCell : defaultOrZero;
  case TArrowKey::akDown:
    if (from == CustomCell)
      return defaultOrZero;
    if (from == DefaultCell)
      return 0;
    // Down moves one row while it stays within the last entry; with system colours shown, down
    // from 60 would give 68 beyond 64, so it goes to custom or the start.
    if (from + columns <= last)
      return from + columns;
    return HasCustom() ? CustomCell : defaultOrZero;
  }
  return from;
}

int TColorPopupState::HoverIndexFor(int index) const {
  // Negative special indexes pass through unchanged.
  if (index >= DefaultColorCount + SysColorCount)
    return NoCell;
  if (index >= DefaultColorCount && !FShowSysColors)
    return NoCell;
  return index;
}

void TColorPopupState::EntryForColor(TColor color) {
  // Both are reset first, so each early return leaves a consistent state.
  FCustomIndex = 0;
  FSelectedIndex = NoCell;
  if (color == clNone)
    return;
  if (color == clDefault) {
    if (HasDefault())
      FSelectedIndex = DefaultCell;
    return;
  }
  const bool system = IsSystemColor(color);
  // With system colours hidden, a system reference falls through and is matched by its RGB value
  // against the named colours.
  if (system && FShowSysColors) {
    const int index = static_cast<int>(static_cast<uint32_t>(color) & 0xFF);
    if (index < SysColorCount)
      FSelectedIndex = DefaultColorCount + index;
    return;
  }
  const TColor rgb = ColorToRGB(color);
  for (int i = 0; i < DefaultColorCount; ++i)
    if (PaletteEntries[i].Color == rgb) {
      FSelectedIndex = i;
      return;
    }
  // A plain colour equal to a system colour's current value selects that system entry, but only
  // after no named colour matched.
  if (!system && FShowSysColors)
    for (int i = DefaultColorCount; i < DefaultColorCount + SysColorCount; ++i)
      if (ColorToRGB(PaletteEntries[i].Color) == rgb) {
        FSelectedIndex = i;
        return;
      }
  if (!HasCustom())
    return;
  // The combs must exist before they are searched; the grey comb is searched first, so a colour
  // present in both is recorded as a grey cell.
  BuildCombs();
  for (size_t i = 0; i < FBWCombs.size(); ++i)
    if (FBWCombs[i].Color == rgb) {
      // Grey cell i is stored as -(i + 1), so cell 0 becomes -1.
      FCustomIndex = -static_cast<int>(i) - 1;
      FSelectedIndex = CustomCell;
      return;
    }
  for (size_t i = 0; i < FColorCombs.size(); ++i)
    if (FColorCombs[i].Color == rgb) {
      // Colour cell i is stored as i + 1, leaving 0 for none.
      FCustomIndex = static_cast<int>(i) + 1;
      FSelectedIndex = CustomCell;
      return;
    }
}

TColor TColorPopupState::CustomColor() const {
  // Indexes outside the current arrays give clNone.
  if (FCustomIndex > 0 && FCustomIndex <= static_cast<int>(FColorCombs.size()))
    return FColorCombs[FCustomIndex - 1].Color;
  if (FCustomIndex < 0 && -FCustomIndex <= static_cast<int>(FBWCombs.size()))
    return FBWCombs[-FCustomIndex - 1].Color;
  return clNone;
}

void TColorPopupState::BuildCombs() {
  if (FColorCombs.empty()) {
    const int levels = FLevels;
    // The outer ring's corner distance: with a radius of 63 it is about 54.6.
    const float reach = static_cast<float>(FRadius * Cos30);
    std::array<QPointF, 6> corners;
    // Corner k lies at 60 * k degrees; with y growing downward, 60 degrees points down and to the
    // right.
    for (int k = 0; k < 6; ++k)
      corners[k] = QPointF(reach * static_cast<float>(std::cos(60 * k * Deg)),
                           reach * static_cast<float>(std::sin(60 * k * Deg)));
    // Seven levels give 1 + 126 cells: the centre plus rings of 6 * r cells for r from 1 to 6.
    FColorCombs.reserve(1 + 3 * levels * (levels - 1));
    FColorCombs.push_back({QPoint(0, 0), ColorOf(FCenterColor)});
    for (int c = 0; c < 6; ++c) {
      const int next = (c + 1) % 6;
      // Ring r lies at r / (levels - 1) of the reach, and each of its six sides holds r cells from
      // corner c toward the next corner, which starts the following side. Colours blend from the
      // centre toward the corner colours by the same share. With 7 levels, r 3 gives share 0.5, so
      // side 1 starts at white blended halfway to red: (1, 0.5, 0.5).
      for (int r = 1; r < levels; ++r) {
        const float share = static_cast<float>(r) / static_cast<float>(levels - 1);
        const float startX = static_cast<float>(corners[c].x()) * share, startY = static_cast<float>(corners[c].y()) * share;
        const float endX = static_cast<float>(corners[next].x()) * share, endY = static_cast<float>(corners[next].y()) * share;
        const TRGB startColor = Mix(FCenterColor, CornerColors[c], share);
        const TRGB endColor = Mix(FCenterColor, CornerColors[next], share);
        for (int j = 0; j < r; ++j) {
          const float step = static_cast<float>(j) / static_cast<float>(r);
          FColorCombs.push_back({Rounded(startX + (endX - startX) * step, startY + (endY - startY) * step),
                                 ColorOf(Mix(startColor, endColor, step))});
        }
      }
    }
  }
  if (FBWCombs.empty()) {
    const int size = FCombSize;
    // With comb size 11, dx is 5 and dy is 8.
    const int dx = static_cast<int>(Round(size * Cos30 / 2));
    const int dy = static_cast<int>(Round(size * (Sin30 + 1) / 2));
    FBWCombs.push_back({QPoint(size, size), clWhite});
    for (int i = 1; i <= 15; ++i) {
      const int j = i - 1;
      // Greys run from 225 down to 15 in steps of 15, between the white and black end cells.
      const int level = 240 - 15 * i;
      // Odd cells drop by dy, so the greys zigzag in two rows; the base y is 6 at size 11.
      FBWCombs.push_back({QPoint(3 * size + j * dx, size / 4 * 3 + (j % 2 ? dy : 0)), RGBColor(level, level, level)});
    }
    // At size 11, black sits at x 33 + 80 + 11 = 124.
    FBWCombs.push_back({QPoint(3 * size + 16 * dx + size, size), clBlack});
  }
}

void TColorPopupState::SetCenterIntensity(float intensity) {
  FCenterIntensity = std::clamp(intensity, 0.0f, 1.0f);
  // Only the colour comb depends on the centre colour, so only it is rebuilt; FCustomIndex keeps
  // the same cell, which now has the new colour.
  FCenterColor = {CentreColorBase.Red * FCenterIntensity, CentreColorBase.Green * FCenterIntensity,
                  CentreColorBase.Blue * FCenterIntensity};
  FColorCombs.clear();
  BuildCombs();
}

QPoint TColorPopupState::ColorCellCenter(int index) const {
  // Colour cell positions are relative to the hexagon's centre, at the comb area's left + FRadius
  // and top + FRadius.
  return FColorCombs[index].Position + QPoint(FColorCombRect.left() + FRadius, FColorCombRect.top() + FRadius);
}

QPoint TColorPopupState::GreyCellCenter(int index) const {
  return FBWCombs[index].Position + QPoint(FColorCombRect.left(), FBWCombRect.top());
}

int TColorPopupState::GreyCellAt(QPoint p) const {
  // Grey cells take half a comb size of reach; the white and black ends take a full comb size.
  return CellAt(FBWCombs, p - QPoint(FColorCombRect.left(), FBWCombRect.top()), FCombSize / 2, FCombSize, true);
}

int TColorPopupState::ColorCellAt(QPoint p) const {
  return CellAt(FColorCombs, p - QPoint(FColorCombRect.left() + FRadius, FColorCombRect.top() + FRadius),
                FCombSize / 2, FCombSize / 2, false);
}

void TColorPopupState::TrackCustomArea(QPoint p, bool leftButton) {
  using enum TSelectionMode;
  // A ramp drag starts only inside the slider with no drag under way; once started, it follows any
  // height within the slider's columns, and SetCenterIntensity clamps the result.
  const bool onRamp = FSliderRect.contains(p) && FSelectionMode == smNone;
  const bool alongRamp = FSelectionMode == smRamp && p.x() >= FSliderRect.left() && p.x() < Right(FSliderRect);
  if (onRamp || alongRamp) {
    if (leftButton) {
      FSelectionMode = smRamp;
      // The top gives 1 and the bottom 0, so halfway down gives 0.5.
      SetCenterIntensity(1.0f - static_cast<float>(p.y() - FSliderRect.top()) /
                                    static_cast<float>(Bottom(FSliderRect) - FSliderRect.top()));
    }
    return;
  }
  BuildCombs();
  // The grey comb is tested before the colour comb because their areas overlap; a drag already
  // under way in one comb ignores the other.
  if (FBWCombRect.contains(p) && (FSelectionMode == smNone || FSelectionMode == smBW)) {
    const int cell = GreyCellAt(p);
    if (cell >= 0) {
      // Without the left button, a hit changes nothing.
      if (leftButton) {
        FSelectionMode = smBW;
        FCustomIndex = -cell - 1;
      }
      return;
    }
  }
  if (FColorCombRect.contains(p) && (FSelectionMode == smNone || FSelectionMode == smColor)) {
    const int cell = ColorCellAt(p);
    if (cell >= 0) {
      if (leftButton) {
        FSelectionMode = smColor;
        FCustomIndex = cell + 1;
      }
      return;
    }
  }
  // A point over no cell that the current mode can reach clears the chosen cell, even without a
  // button.
  FCustomIndex = 0;
}

TPopupHint TColorPopupState::HintAt(QPoint p, bool buttonHeld) const {
  TPopupHint hint;
  const int entry = EntryAtPoint(p);
  if (entry != NoCell) {
    hint.Index = entry;
    hint.Area = EntryRect(entry);
    // Only palette entries get a name here; the special rows leave the text empty.
    if (entry >= 0)
      hint.Text = QString::fromUtf8(PaletteEntries[entry].Name);
    return hint;
  }
  // Off the entries, the hint area shrinks to the pointer's own pixel.
  hint.Area = QRect(p, QSize(1, 1));
  if (!CustomAreaShown())
    return hint;
  // The intensity hint shows right of the slider and 8 pixels above the pointer, for a whole ramp
  // drag even off the slider; intensity 0.5 reads "Intensity: 50%".
  if (FSliderRect.contains(p) || FSelectionMode == TSelectionMode::smRamp) {
    hint.Text = QStringLiteral("Intensity: %1%").arg(Round(FCenterIntensity * 100));
    hint.Area = QRect(FSliderRect.left(), p.y(), FSliderRect.width(), 1);
    hint.Position = QPoint(Right(FSliderRect), p.y() - 8);
    hint.HasPosition = true;
    hint.HideAfter = 5000;
    return hint;
  }
  TColor color = clNone;
  // While a button is held, the hint shows the chosen colour; otherwise it shows the cell under
  // the pointer, grey comb first.
  if (buttonHeld)
    color = CustomColor();
  else if (const int grey = FBWCombRect.contains(p) ? GreyCellAt(p) : -1; grey >= 0)
    color = FBWCombs[grey].Color;
  else if (const int cell = FColorCombRect.contains(p) ? ColorCellAt(p) : -1; cell >= 0)
    color = FColorCombs[cell].Color;
  if (color != clNone) {
    hint.Text = QStringLiteral("red: %1, green: %2, blue: %3")
                    .arg(GetRValue(color))
                    .arg(GetGValue(color))
                    .arg(GetBValue(color));
    hint.HideAfter = 5000;
  }
  return hint;
}

int TColorPopupState::PopupHeight() const {
  // The custom area ends 2 * M below the grey comb.
  return CustomAreaShown() ? Bottom(FBWCombRect) + 2 * FMargin : FWindowRect.height();
}

QPoint PopupPosition(const QRect& buttonOnScreen, QSize popupSize, const QRect& screen) {
  int x = buttonOnScreen.left() - 1;
  int y = Bottom(buttonOnScreen);
  // If the popup would pass the screen's bottom, it ends there instead; if that would cover the
  // button's top, it goes above the button. With Bottom(screen) 768, a 300-high popup under a
  // button spanning 580 to 600 moves to 468, which is above 580, so it ends up at 280.
  if (y + popupSize.height() > Bottom(screen)) {
    y = Bottom(screen) - popupSize.height();
    if (y < buttonOnScreen.top())
      y = buttonOnScreen.top() - popupSize.height();
  }
  if (x + popupSize.width() > Right(screen))
    x = Right(screen) - popupSize.width();
  // Tested after the right edge, so a popup wider than the screen aligns with the screen's left.
  if (x < screen.left())
    x = screen.left();
  return QPoint(x, y);
}
