/*
 * Paints the grid onto the painter in fCanvas, which paintEvent and PaintTo set only while Paint
 * runs. Paint chooses line and fill colours for the drawing style. It then draws lines and cells
 * for four areas: the fixed corner, the fixed rows above the scrolling columns, the fixed columns
 * beside the scrolling rows, and the scrolling cells. Last it draws the row-select focus frame and
 * fills the space past the last cell. For each cell, DrawCells builds its state flags and then
 * calls, in order, the default background or highlight, DrawCell, the raised edges and the focus
 * rectangle. Right-to-left layout is handled by mirroring each rectangle through ToClient.
 */
#include "FloatGridBase.h"

#include <QApplication>
#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOptionHeader>
#include <QStyleOptionViewItem>
#include <algorithm>
#include <vector>

namespace {

// Raised and sunken edges of classic cells.
QColor EdgeHighlight(const QPalette& palette) {
  // Light colour for the lit side of raised or sunken edges; EdgeShadow gives the dark side.
  return palette.color(QPalette::Light);
}

QColor EdgeShadow(const QPalette& palette) {
  return palette.color(QPalette::Dark);
}

}  // namespace

TRect TCustomGridEx::ToClient(const TRect& ARect) const {
  // In right-to-left layout x is mirrored across the client width: with a width of 300, a rect
  // from 10 to 60 becomes 240 to 290.
  if (!isRightToLeft())
    return ARect;
  const int32_t width = ClientWidth();
  return {width - ARect.Right, ARect.Top, width - ARect.Left, ARect.Bottom};
}

// Themed cells are drawn by the Fusion style whatever the application's style is.
QStyle* TCustomGridEx::ThemeStyle() const {
  // The style is created once and parented to the application. If it cannot be created, or has
  // been destroyed, the QPointer is null and the widget's own style is used.
  static QPointer<QStyle> fusion;
  if (!fusion) {
    fusion = QStyleFactory::create(QStringLiteral("Fusion"));
    if (fusion)
      fusion->setParent(qApp);
  }
  return fusion ? fusion.data() : style();
}

void TCustomGridEx::paintEvent(QPaintEvent* event) {
  QPainter painter(viewport());
  // The guard clears fCanvas when painting ends, even through an exception, because the painter it
  // points to is local to this call.
  struct TCanvasScope {
    TCustomGridEx* grid;
    ~TCanvasScope() { grid->fCanvas = nullptr; }
  } scope{this};
  fCanvas = &painter;
  fPaintRegion = event->region();
  Paint();
  // The drag lines are drawn after the cells so the XOR line lies on top of them.
  DrawDragLines(painter);
}

void TCustomGridEx::PaintTo(QPainter& Painter, const QRegion& Region, int32_t TopRow, QSize Size, bool Active) {
  // Renders onto a foreign painter. TopLeft.Y is replaced for the call and restored by the guard,
  // and fPaintClient makes IsActiveControl report Active.
  struct TPaintScope {
    TCustomGridEx* grid;
    int32_t topRow;
    ~TPaintScope() {
      grid->F.TopLeft.Y = topRow;
      grid->fCanvas = nullptr;
      grid->fPaintClient.reset();
    }
  } scope{this, F.TopLeft.Y};
  // The row is clamped to the scrolling range: with FixedRows 1 and RowCount 10, a TopRow of 50
  // becomes 9. The max keeps the upper bound from falling below the lower one when there are no
  // scrolling rows.
  F.TopLeft.Y = std::clamp(TopRow, F.FixedRows, std::max(F.FixedRows, F.RowCount - 1));
  fCanvas = &Painter;
  fPaintRegion = Region;
  fPaintClient = Size;
  fPaintActive = Active;
  Paint();
}

void TCustomGridEx::Paint() {
  const QPalette& pal = palette();
  FInternalColor = FColor;
  // Classic defaults; the themed and gradient styles replace them below.
  TColor lineColor = clSilver;
  TColor fixedColor = FFixedColor;
  TColor fixedLineColor = clBlack;
  switch (FInternalDrawingStyle) {
  case TGridDrawingStyle::gdsThemed: {
    QStyleOption option;
    option.initFrom(this);
    const int hint = ThemeStyle()->styleHint(QStyle::SH_Table_GridLineColor, &option, this);
    // When the style gives no grid line colour (-1), the palette's Mid colour is used.
    lineColor = FromQColor(hint == -1 ? pal.color(QPalette::Mid) : QColor::fromRgba(static_cast<QRgb>(hint)));
    FInternalColor = FromQColor(pal.color(QPalette::Base));
    fixedLineColor = FromQColor(pal.color(QPalette::Mid));
    fixedColor = FromQColor(pal.color(QPalette::Button));
    break;
  }
  case TGridDrawingStyle::gdsGradient:
    lineColor = 0xF0F0F0;
    fixedColor = FColor;
    fixedLineColor = GetShadowColor(0xF0F0F0, -45);
    break;
  case TGridDrawingStyle::gdsClassic: break;
  }

  const TGridDrawInfo drawInfo = CalcDrawInfo();
  const TGridAxisDrawInfo& horz = drawInfo.Horz;
  const TGridAxisDrawInfo& vert = drawInfo.Vert;
  const bool fixedHorz = F.HasOption(TGridOption::goFixedHorzLine);
  const bool fixedVert = F.HasOption(TGridOption::goFixedVertLine);

  if (horz.EffectiveLineWidth > 0 || vert.EffectiveLineWidth > 0) {
    // Silver lines on a silver background would vanish, so they are drawn gray.
    if (ColorToRGB(FInternalColor) == clSilver)
      lineColor = clGray;
    // The fixed areas use the fixed line options and colours; the scrolling parts start at TopLeft
    // so that scrolled-off cells are skipped.
    DrawLines(drawInfo, fixedHorz, fixedVert, 0, 0, {0, 0, horz.FixedBoundary, vert.FixedBoundary}, fixedLineColor,
              fixedColor);
    DrawLines(drawInfo, fixedHorz, fixedVert, F.TopLeft.X, 0,
              {horz.FixedBoundary, 0, horz.GridBoundary, vert.FixedBoundary}, fixedLineColor, fixedColor);
    DrawLines(drawInfo, fixedHorz, fixedVert, 0, F.TopLeft.Y,
              {0, vert.FixedBoundary, horz.FixedBoundary, vert.GridBoundary}, fixedLineColor, fixedColor);
    DrawLines(drawInfo, F.HasOption(TGridOption::goHorzLine), F.HasOption(TGridOption::goVertLine), F.TopLeft.X,
              F.TopLeft.Y, {horz.FixedBoundary, vert.FixedBoundary, horz.GridBoundary, vert.GridBoundary}, lineColor,
              FInternalColor);
  }

  const TGridDrawState fixed{TGridDrawStateFlag::gdFixed};
  DrawCells(drawInfo, 0, 0, 0, 0, horz.FixedBoundary, vert.FixedBoundary, fixedColor, fixed);
  // Cells in the scrolling columns start ColOffset pixels before the fixed boundary.
  DrawCells(drawInfo, F.TopLeft.X, 0, horz.FixedBoundary - F.ColOffset, 0, horz.GridBoundary, vert.FixedBoundary,
            fixedColor, fixed);
  DrawCells(drawInfo, 0, F.TopLeft.Y, 0, vert.FixedBoundary, horz.FixedBoundary, vert.GridBoundary, fixedColor, fixed);
  DrawCells(drawInfo, F.TopLeft.X, F.TopLeft.Y, horz.FixedBoundary - F.ColOffset, vert.FixedBoundary,
            horz.GridBoundary, vert.GridBoundary, FInternalColor, {});

  // In row-select mode the focus frame is drawn once around the whole selection, not per cell.
  if (F.HasOption(TGridOption::goRowSelect) && FDefaultDrawing && hasFocus()) {
    TRect focusRect = F.GridRectToScreenRect(Selection(), drawInfo, false);
    if (FInternalDrawingStyle == TGridDrawingStyle::gdsThemed)
      focusRect = {focusRect.Left + 1, focusRect.Top + 1, focusRect.Right - 1, focusRect.Bottom - 1};
    DrawFocusRect(focusRect);
  }

  // Space right of and below the last cell is filled with the background colour.
  if (horz.GridBoundary < horz.GridExtent)
    FillRect(ToClient({horz.GridBoundary, 0, horz.GridExtent, vert.GridBoundary}), FInternalColor);
  if (vert.GridBoundary < vert.GridExtent)
    FillRect(ToClient({0, vert.GridBoundary, horz.GridExtent, vert.GridExtent}), FInternalColor);
}

void TCustomGridEx::DrawLines(const TGridDrawInfo& DrawInfo, bool DoHorz, bool DoVert, int32_t ACol, int32_t ARow,
                              const TRect& Bounds, TColor OnColor, TColor OffColor) {
  // An empty area draws nothing. maxStroke bounds the stroke count to the visible cells plus 3 in
  // the longer direction.
  if (Bounds.Left == Bounds.Right || Bounds.Top == Bounds.Bottom)
    return;
  const int32_t maxStroke = std::max(DrawInfo.Horz.LastFullVisibleCell - F.TopLeft.X + F.FixedCols,
                                     DrawInfo.Vert.LastFullVisibleCell - F.TopLeft.Y + F.FixedRows) +
                            3;
  // Both directions are drawn, a switched-off one in the background colour, so that every gap is painted.
  if (!DoHorz) {
    DrawAxisLines(DrawInfo.Vert, ARow, false, Bounds, DoHorz ? OnColor : OffColor, maxStroke);
    DrawAxisLines(DrawInfo.Horz, ACol, true, Bounds, DoVert ? OnColor : OffColor, maxStroke);
  } else {
    DrawAxisLines(DrawInfo.Horz, ACol, true, Bounds, DoVert ? OnColor : OffColor, maxStroke);
    DrawAxisLines(DrawInfo.Vert, ARow, false, Bounds, DoHorz ? OnColor : OffColor, maxStroke);
  }
}

// Horizontal: the lines between columns (vertical strokes); otherwise the lines between rows.
void TCustomGridEx::DrawAxisLines(const TGridAxisDrawInfo& Axis, int32_t Cell, bool Horizontal, const TRect& Bounds,
                                  TColor Color, int32_t MaxStroke) {
  // The first stroke lies half a line width plus GetExtent(Cell) past the start, and each stroke
  // is GridLineWidth wide, centred on its line. If GetExtent gives 64 for each cell and the line
  // width is 1, strokes fall at 64, 129, 194 past the start. All strokes are drawn in a single
  // drawRects call.
  if (Axis.EffectiveLineWidth == 0)
    return;
  const int32_t width = F.GridLineWidth;
  const int32_t majorStart = Horizontal ? Bounds.Left : Bounds.Top;
  const int32_t majorStop = (Horizontal ? Bounds.Right : Bounds.Bottom) + Axis.EffectiveLineWidth;
  const int32_t minorStart = Horizontal ? Bounds.Top : Bounds.Left;
  const int32_t minorStop = Horizontal ? Bounds.Bottom : Bounds.Right;
  int32_t line = majorStart + Axis.EffectiveLineWidth / 2 + Axis.GetExtent(Cell);
  std::vector<QRect> strokes;
  strokes.reserve(static_cast<size_t>(std::max(MaxStroke, 1)));
  do {
    const int32_t from = line - width / 2;
    const TRect stroke = Horizontal ? TRect{from, minorStart, from + width, minorStop}
                                    : TRect{minorStart, from, minorStop, from + width};
    strokes.push_back(ClientRect(stroke));
    // Hidden lines take no stroke.
    int32_t increment;
    // Cells whose extent plus line width is zero or less are stepped over, so a hidden cell adds
    // no second stroke at the same place.
    do {
      ++Cell;
      increment = Axis.GetExtent(Cell) + Axis.EffectiveLineWidth;
    } while (increment <= 0 && Cell <= Axis.LastFullVisibleCell);
    line += increment;
  } while (line <= majorStop && Cell <= Axis.LastFullVisibleCell && static_cast<int32_t>(strokes.size()) < MaxStroke);
  QPainter& p = *fCanvas;
  p.save();
  p.setPen(Qt::NoPen);
  p.setBrush(ToQColor(Color));
  p.drawRects(strokes.data(), static_cast<int>(strokes.size()));
  p.restore();
}

void TCustomGridEx::DrawCells(const TGridDrawInfo& DrawInfo, int32_t ACol, int32_t ARow, int32_t StartX,
                              int32_t StartY, int32_t StopX, int32_t StopY, TColor AColor,
                              TGridDrawState IncludeDrawState) {
  // Walks rows from ARow and columns from ACol, moving on by each size plus the line width and
  // stopping at the Stop bounds or the row and column counts. Only non-empty cells that meet
  // fPaintRegion are drawn.
  QPainter& p = *fCanvas;
  const TGridRect sel = Selection();
  const bool focused = IsActiveControl();
  const bool fixedVert = F.HasOption(TGridOption::goFixedVertLine);
  const bool fixedHorz = F.HasOption(TGridOption::goFixedHorzLine);
  const QColor textColor = palette().color(QPalette::Text);
  TRect where;
  where.Top = StartY;
  for (int32_t row = ARow; where.Top < StopY && row < F.RowCount; ++row) {
    where.Left = StartX;
    where.Bottom = where.Top + F.RowHeight(row);
    for (int32_t col = ACol; where.Left < StopX && col < F.ColCount; ++col) {
      where.Right = where.Left + F.ColWidth(col);
      const TRect rect = ToClient(where);
      if (where.Right > where.Left && where.Bottom > where.Top && fPaintRegion.intersects(rect.ToQRect())) {
        TGridDrawState state = IncludeDrawState;
        // The state starts from IncludeDrawState and gains hot-track, pressed, focused and
        // selected flags from the grid's current state.
        if (FHotTrackCell.Coord == TGridCoord{col, row}) {
          if (F.HasOption(TGridOption::goFixedHotTrack))
            state.Include(TGridDrawStateFlag::gdHotTrack);
          if (FHotTrackCell.Pressed)
            state.Include(TGridDrawStateFlag::gdPressed);
        }
        if (focused && F.Current == TGridCoord{col, row})
          state.Include(TGridDrawStateFlag::gdFocused);
        if (sel.Contains(col, row))
          state.Include(TGridDrawStateFlag::gdSelected);
        const bool isFocused = state.Contains(TGridDrawStateFlag::gdFocused);
        const bool isPressed = state.Contains(TGridDrawStateFlag::gdPressed);
        // The editor covers the focused cell while it is shown.
        if (!isFocused || !F.HasOption(TGridOption::goEditing) || !FEditorMode) {
          if (FDefaultDrawing) {
            p.setFont(font());
            p.setPen(textColor);
            // The focused cell gets the highlight only when goDrawFocusSelected or row select is
            // on; otherwise it keeps the plain background.
            if (state.Contains(TGridDrawStateFlag::gdSelected) &&
                (!isFocused || F.HasOption(TGridOption::goDrawFocusSelected) ||
                 F.HasOption(TGridOption::goRowSelect)))
              DrawCellHighlight(rect, state, col, row);
            else
              DrawCellBackground(rect, AColor, state, col, row);
          }
          TRect cellRect = rect;
          // The content of a pressed cell is shifted one pixel right and down to look pushed in.
          if (isPressed) {
            ++cellRect.Top;
            ++cellRect.Left;
          }
          DrawCell(col, row, cellRect, state);
          // Classic 3D edges for fixed cells. When only one direction of fixed lines is on, the
          // frame grows by a line width across the missing line so the edge covers that gap.
          if (FDefaultDrawing && state.Contains(TGridDrawStateFlag::gdFixed) && FCtl3D && (fixedVert || fixedHorz) &&
              FInternalDrawingStyle == TGridDrawingStyle::gdsClassic && !isPressed) {
            TRect frame = where;
            if (!fixedVert)
              frame.Right += DrawInfo.Horz.EffectiveLineWidth;
            else if (!fixedHorz)
              frame.Bottom += DrawInfo.Vert.EffectiveLineWidth;
            DrawRaisedEdges(ToClient(frame), fixedVert, fixedHorz, fixedVert, fixedHorz);
          }
          // No per-cell focus rectangle is drawn when the editor is always shown or in row-select
          // mode; Paint draws the row-select frame.
          if (FDefaultDrawing && isFocused &&
              !(F.HasOption(TGridOption::goEditing) && F.HasOption(TGridOption::goAlwaysShowEditor)) &&
              !F.HasOption(TGridOption::goRowSelect)) {
            TRect focusRect = rect;
            if (FInternalDrawingStyle == TGridDrawingStyle::gdsThemed)
              focusRect = {rect.Left + 1, rect.Top + 1, rect.Right - 1, rect.Bottom - 1};
            DrawFocusRect(focusRect);
          }
        }
      }
      where.Left = where.Right + DrawInfo.Horz.EffectiveLineWidth;
    }
    where.Top = where.Bottom + DrawInfo.Vert.EffectiveLineWidth;
  }
}

void TCustomGridEx::DrawCellHighlight(const TRect& ARect, TGridDrawState AState, int32_t ACol, int32_t) {
  QPainter& p = *fCanvas;
  const QPalette& pal = palette();
  const bool rowSelectMode =
      F.HasOption(TGridOption::goRowSelect) || AState.Contains(TGridDrawStateFlag::gdRowSelected);
  // In row-select mode each cell learns its place in the band: with FixedCols 1 and ColCount 5,
  // column 1 is first, 2 and 3 are inner and 4 is last. A single non-fixed column counts as first.
  const bool inner = rowSelectMode && ACol >= F.FixedCols + 1 && ACol <= F.ColCount - 2;
  const bool first = rowSelectMode && !inner && ACol == F.FixedCols;
  const bool last = rowSelectMode && !inner && !first && ACol == F.ColCount - 1;

  switch (FInternalDrawingStyle) {
  case TGridDrawingStyle::gdsThemed: {
    TRect drawRect = ARect;
    QStyleOptionViewItem option;
    option.initFrom(this);
    option.state |= QStyle::State_Selected | QStyle::State_Active;
    option.viewItemPosition = QStyleOptionViewItem::OnlyOne;
    // The style rect reaches 4 pixels into neighbouring cells and is clipped back to the cell, so
    // the row reads as one continuous bar without end caps between cells.
    if (inner) {
      drawRect.Left -= 4;
      drawRect.Right += 4;
      option.viewItemPosition = QStyleOptionViewItem::Middle;
    } else if (first) {
      drawRect.Right += 4;
      option.viewItemPosition = QStyleOptionViewItem::Beginning;
    } else if (last) {
      drawRect.Left -= 4;
      option.viewItemPosition = QStyleOptionViewItem::End;
    }
    option.rect = drawRect.ToQRect();
    p.fillRect(ARect.ToQRect(), pal.color(QPalette::Highlight));
    p.save();
    p.setClipRect(ARect.ToQRect(), Qt::IntersectClip);
    ThemeStyle()->drawPrimitive(QStyle::PE_PanelItemViewItem, &option, &p, this);
    p.restore();
    p.setPen(pal.color(QPalette::HighlightedText));
    p.setBrush(Qt::NoBrush);
    break;
  }
  case TGridDrawingStyle::gdsClassic:
    p.fillRect(ARect.ToQRect(), ToQColor(clHighlight));
    p.setPen(ToQColor(clHighlightText));
    p.setBrush(ToQColor(clHighlight));
    break;
  case TGridDrawingStyle::gdsGradient: {
    const QRect frame = ARect.ToQRect();
    const QColor highlight = ToQColor(clHighlight);
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(highlight);
    p.drawRect(frame.left(), frame.top(), frame.width(), 1);
    p.drawRect(frame.left(), frame.bottom(), frame.width(), 1);
    p.drawRect(frame.left(), frame.top(), 1, frame.height());
    p.drawRect(frame.right(), frame.top(), 1, frame.height());
    p.restore();
    TRect fill = ARect;
    // The fill of inner cells spreads 2 pixels past each side, over the borders between cells, so
    // a selected row shows as one band; a single selected cell gets its gradient inside a 1-pixel
    // border.
    if (rowSelectMode) {
      ++fill.Top;
      --fill.Bottom;
      if (inner) {
        fill.Left -= 2;
        fill.Right += 2;
      } else if (first) {
        ++fill.Left;
      } else if (last) {
        --fill.Right;
      }
    } else {
      fill = {ARect.Left + 1, ARect.Top + 1, ARect.Right - 1, ARect.Bottom - 1};
    }
    DrawGradient(fill, GetShadowColor(clHighlight, 45), GetShadowColor(clHighlight, 10));
    p.setPen(ToQColor(clHighlightText));
    p.setBrush(Qt::NoBrush);
    break;
  }
  }
}

void TCustomGridEx::DrawCellBackground(const TRect& ARect, TColor AColor, TGridDrawState AState, int32_t, int32_t) {
  QPainter& p = *fCanvas;
  const QPalette& pal = palette();
  const bool fixed = AState.Contains(TGridDrawStateFlag::gdFixed);
  const bool pressed = AState.Contains(TGridDrawStateFlag::gdPressed);
  const bool hot = AState.Contains(TGridDrawStateFlag::gdHotTrack);

  // The header section is one pixel larger than the cell and clipped back, so its right and bottom
  // edge falls outside the cell.
  if (FInternalDrawingStyle == TGridDrawingStyle::gdsThemed && fixed) {
    QStyleOptionHeader option;
    option.initFrom(this);
    option.state &= ~QStyle::State_HasFocus;
    if (hot)
      option.state |= QStyle::State_MouseOver;
    if (pressed)
      option.state |= QStyle::State_Sunken;
    option.rect = QRect(ARect.Left, ARect.Top, ARect.Width() + 1, ARect.Height() + 1);
    p.save();
    p.setClipRect(ARect.ToQRect(), Qt::IntersectClip);
    ThemeStyle()->drawControl(QStyle::CE_HeaderSection, &option, &p, this);
    p.restore();
    p.setPen(pal.color(QPalette::ButtonText));
    p.setBrush(Qt::NoBrush);
    return;
  }

  if (FInternalDrawingStyle == TGridDrawingStyle::gdsGradient && fixed) {
    // When a fixed line is off the gradient grows by one pixel to fill the gap where the line
    // would be.
    TRect r = ARect;
    if (!F.HasOption(TGridOption::goFixedVertLine))
      ++r.Right;
    if (!F.HasOption(TGridOption::goFixedHorzLine))
      ++r.Bottom;
    if (pressed)
      DrawGradient(r, FGradientEndColor, FGradientStartColor);
    else if (hot)
      DrawGradient(r, GetHighLightColor(FGradientStartColor, 19), GetHighLightColor(FGradientEndColor, 19));
    else
      DrawGradient(r, FGradientStartColor, FGradientEndColor);
    p.setBrush(Qt::NoBrush);
    return;
  }

  QColor color = ToQColor(AColor);
  if (FInternalDrawingStyle == TGridDrawingStyle::gdsThemed) {
    const bool selectedElement =
        AState.Contains(TGridDrawStateFlag::gdSelected) && F.HasOption(TGridOption::goDrawFocusSelected);
    color = pal.color(selectedElement ? QPalette::Highlight : QPalette::Base);
    p.setPen(pal.color(selectedElement ? QPalette::HighlightedText : QPalette::Text));
  }
  p.fillRect(ARect.ToQRect(), color);
  p.setBrush(color);
  // A pressed cell gets a sunken frame one pixel outside it, dark on the top and left and light on
  // the bottom and right.
  if (pressed) {
    const QRect r(ARect.Left - 1, ARect.Top - 1, ARect.Width() + 1, ARect.Height() + 1);
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(EdgeShadow(pal));
    p.drawRect(r.left(), r.top(), r.width(), 1);
    p.drawRect(r.left(), r.top(), 1, r.height());
    p.setBrush(EdgeHighlight(pal));
    p.drawRect(r.left(), r.bottom(), r.width(), 1);
    p.drawRect(r.right(), r.top(), 1, r.height());
    p.restore();
  }
}

void TCustomGridEx::DrawRaisedEdges(const TRect& ARect, bool Right, bool Bottom, bool Left, bool Top) {
  QPainter& p = *fCanvas;
  const QRect r = ARect.ToQRect();
  p.save();
  p.setPen(Qt::NoPen);
  // The right and bottom edges are dark and the left and top are light, which gives a raised look.
  p.setBrush(EdgeShadow(palette()));
  if (Right)
    p.drawRect(r.right(), r.top(), 1, r.height());
  if (Bottom)
    p.drawRect(r.left(), r.bottom(), r.width(), 1);
  p.setBrush(EdgeHighlight(palette()));
  if (Left)
    p.drawRect(r.left(), r.top(), 1, r.height());
  if (Top)
    p.drawRect(r.left(), r.top(), r.width(), 1);
  p.restore();
}

// A dotted rectangle that inverts the pixels it covers, so that it shows on any background.
void TCustomGridEx::DrawFocusRect(const TRect& ARect) {
  if (ARect.IsEmpty())
    return;
  QPainter& p = *fCanvas;
  p.save();
  p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  std::vector<QRect> dots;
  auto dot = [&dots](int32_t x, int32_t y) { dots.emplace_back(x, y, 1, 1); };
  // Dots go every 2 pixels along the top and bottom. The side loop starts at Top + 2 and stops
  // before Bottom - 1, so no corner is XORed twice, since a second XOR would erase it; the size
  // checks keep a one-pixel-high or one-pixel-wide rect from doubling its single line.
  for (int32_t x = ARect.Left; x < ARect.Right; x += 2) {
    dot(x, ARect.Top);
    if (ARect.Bottom - 1 > ARect.Top)
      dot(x, ARect.Bottom - 1);
  }
  for (int32_t y = ARect.Top + 2; y < ARect.Bottom - 1; y += 2) {
    dot(ARect.Left, y);
    if (ARect.Right - 1 > ARect.Left)
      dot(ARect.Right - 1, y);
  }
  p.drawRects(dots.data(), static_cast<int>(dots.size()));
  p.restore();
}

void TCustomGridEx::DrawGradient(const TRect& ARect, TColor Top, TColor Bottom) {
  if (ARect.IsEmpty())
    return;
  // The gradient runs vertically from the top colour at ARect.Top to the bottom colour at
  // ARect.Bottom.
  QLinearGradient gradient(0, ARect.Top, 0, ARect.Bottom);
  gradient.setColorAt(0, ToQColor(Top));
  gradient.setColorAt(1, ToQColor(Bottom));
  fCanvas->fillRect(ARect.ToQRect(), gradient);
}

void TCustomGridEx::FillRect(const TRect& ARect, TColor AColor) {
  fCanvas->fillRect(ARect.ToQRect(), ToQColor(AColor));
}

// The dotted lines that follow a border or a line being dragged.
void TCustomGridEx::DrawDragLines(QPainter& Painter) {
  // The lines are XOR-painted and dashed so they show on any background. A sizing line is 1 pixel
  // wide at FSizingPos, and a move mark is 5 pixels wide at the same edge InvalidateMoveLine
  // repaints.
  const bool sizing = FGridState == TGridState::gsColSizing || FGridState == TGridState::gsRowSizing;
  const bool moving = FGridState == TGridState::gsColMoving || FGridState == TGridState::gsRowMoving;
  if (!sizing && !moving)
    return;
  const TGridDrawInfo drawInfo = CalcDrawInfo();
  Painter.save();
  Painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
  QPen pen(Qt::white);
  pen.setDashPattern({1, 1});
  if (sizing) {
    pen.setWidth(1);
    Painter.setPen(pen);
    if (FGridState == TGridState::gsColSizing) {
      Painter.drawLine(FSizingPos, 0, FSizingPos, drawInfo.Vert.GridBoundary - 1);
    } else {
      // ClientRect gives the horizontal span of the row sizing line, which is then drawn at
      // FSizingPos.
      const QRect line = ClientRect({0, FSizingPos, drawInfo.Horz.GridBoundary, FSizingPos + 1});
      Painter.drawLine(line.left(), FSizingPos, line.right(), FSizingPos);
    }
  } else {
    pen.setWidth(5);
    pen.setCapStyle(Qt::FlatCap);
    Painter.setPen(pen);
    if (FGridState == TGridState::gsRowMoving) {
      const TRect r = CellRect(0, FMovePos);
      const int32_t pos = FMovePos > FMoveIndex ? r.Bottom : r.Top;
      Painter.drawLine(0, pos, ClientWidth(), pos);
    } else {
      const TRect r = CellRect(FMovePos, 0);
      const int32_t pos = (FMovePos > FMoveIndex) != isRightToLeft() ? r.Right : r.Left;
      Painter.drawLine(pos, 0, pos, ClientHeight());
    }
  }
  Painter.restore();
}
