// Painting the typed cells by kind, on the screen and onto other canvases, and the process-wide drawing style.
#include "FloatGrid.h"
#include "GridText.h"

#include "base/Format.h"
#include "base/MathUtils.h"
#include "base/SysUtils.h"
#include "graphics/AeroPaint.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <cmath>

// The canvas tools of one cell while it is painted: what the classic canvas calls brush and font colour.
struct TCellTools {
  // Starts as the window colour; ApplyCellColor and the painting branches overwrite it before most
  // fills.
  TColor Brush = clWindow;
  // When true, FillWithBrush skips the fill, so whatever is already on the canvas shows through.
  bool BrushClear = false;
  TColor FontColor = clBlack;
  QFont Font;
};

// One cell being painted: its format, the cell whose content it shows ("f" shows its header's), the rectangles,
// the tools, and the text with its alignment.
struct TCellPaint {
  // TextRect starts equal to Rect and is narrowed later by DrawCellContent (margin, button
  // square). Canvas and Format are held by reference, so a TCellPaint must not outlive the call
  // that built it.
  TCellPaint(QPainter& ACanvas, const TCellFormat& AFormat, const TRect& ARect)
      : Canvas(ACanvas), Format(AFormat), Rect(ARect), TextRect(ARect) {}
  QPainter& Canvas;
  const TCellFormat& Format;
  TRect Rect;
  TRect TextRect;
  TCellTools Tools;
  // Col and Row name the cell whose content is shown, which for a HeaderCopy cell is row 0 or
  // column 0, not the cell being painted.
  int32_t Col = 0;
  int32_t Row = 0;
  // True when the shown cell (Col, Row) lies outside the fixed rows and columns, so a header copy
  // can count as non-data.
  bool Data = false;
  bool Disabled = false;
  // 1 on screen; DrawGridToEx passes its drawing scale, which also scales margins and check boxes.
  double Scale = 1;
  QString Text;
  // Holds the bracketed tail of a tall header row's text; PaintText draws it under Text.
  QString SecondLine;
  // Only the horizontal flag; DrawCellText always adds vertical centring and single-line drawing.
  int Alignment = Qt::AlignHCenter;
};

namespace {

// Builds an 11x11 box with a grey fill and lighter frame when disabled. The tick is two segments,
// (2,5) to (4,7) to (8,3), each drawn at dy 0 and 1 so the stroke is two pixels thick.
QImage MakeCheckBox(bool checked, bool disabled) {
  QImage image(11, 11, QImage::Format_RGB32);
  image.fill(disabled ? QColor(0xF0, 0xF0, 0xF0) : QColor(Qt::white));
  QPainter p(&image);
  p.setPen(disabled ? QColor(0xA0, 0xA0, 0xA0) : QColor(0x70, 0x70, 0x70));
  p.drawRect(0, 0, 10, 10);
  if (checked) {
    p.setPen(QPen(disabled ? QColor(0xA0, 0xA0, 0xA0) : QColor(Qt::black), 1));
    const QPoint tick[] = {{2, 5}, {4, 7}, {8, 3}};
    for (int dy = 0; dy < 2; ++dy)
      for (int i = 0; i < 2; ++i)
        p.drawLine(tick[i] + QPoint(0, dy), tick[i + 1] + QPoint(0, dy));
  }
  return image;
}

// A 9x9 framed minus sign, which becomes a plus when expand adds the vertical bar.
QImage MakeGroupGlyph(bool expand) {
  QImage image(9, 9, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  p.setPen(QColor(0x80, 0x80, 0x80));
  p.drawRect(0, 0, 8, 8);
  p.setPen(Qt::black);
  p.drawLine(2, 4, 6, 4);
  if (expand)
    p.drawLine(4, 2, 4, 6);
  return image;
}

// An empty rect or a clear brush leaves the canvas untouched.
void FillWithBrush(QPainter& canvas, const TCellTools& tools, const TRect& rect) {
  if (!tools.BrushClear && !rect.IsEmpty())
    canvas.fillRect(rect.ToQRect(), ToQColor(tools.Brush));
}

// Draws nothing for empty text or a rect without area. The text is elided to the rect width and
// clipped to the rect intersected with any existing clip. save/restore undoes only the clip, so
// the font and pen set here stay on the canvas afterwards.
void DrawCellText(QPainter& canvas, const TCellTools& tools, const TRect& rect, const QString& text, int alignment,
                  Qt::TextElideMode elide, TColor color) {
  if (text.isEmpty() || rect.Width() <= 0 || rect.Height() <= 0)
    return;
  canvas.setFont(tools.Font);
  canvas.setPen(ToQColor(color));
  const QFontMetrics metrics(tools.Font);
  const QString shown = ElideCellText(metrics, text, elide, rect.Width());
  canvas.save();
  canvas.setClipRect(rect.ToQRect(), Qt::IntersectClip);
  canvas.drawText(rect.ToQRect(), alignment | Qt::AlignVCenter | Qt::TextSingleLine, shown);
  canvas.restore();
}

// Shortcut that takes the canvas and tools from the paint record; elision defaults to the right
// end.
void DrawCellText(TCellPaint& paint, const TRect& rect, const QString& text, int alignment, TColor color,
                  Qt::TextElideMode elide = Qt::ElideRight) {
  DrawCellText(paint.Canvas, paint.Tools, rect, text, alignment, elide, color);
}

// The cell colour of OnGetCellColor, shaded when selected.
void ApplyCellColor(TFloatGrid& grid, TCellTools& tools, int32_t col, int32_t row, TGridDrawState state) {
  // Starts from the current brush so GetCellColor can keep it or replace it. Shading applies only
  // when SelectionLumaOffset is nonzero. BrushClear is cleared so the colour is filled even if the
  // canvas had no brush.
  TColor colour = tools.Brush;
  grid.GetCellColor(col, row, colour);
  if (state.Contains(TGridDrawStateFlag::gdSelected) && grid.SelectionLumaOffset() != 0)
    colour = GetShadowColor(ColorToRGB(colour), grid.SelectionLumaOffset());
  tools.Brush = colour;
  tools.BrushClear = false;
}

void ApplyCellFont(TFloatGrid& grid, TCellTools& tools, int32_t col, int32_t row) {
  // Each handler is called only when set; an unset one leaves the colour or font as it was.
  if (grid.OnGetTextColor)
    grid.OnGetTextColor(&grid, col, row, tools.FontColor);
  if (grid.OnGetCellFont)
    grid.OnGetCellFont(&grid, col, row, tools.Font);
}

// taCenter, and any value not listed, falls through to horizontal centring.
int QtAlignment(TAlignment alignment) {
  switch (alignment) {
  case TAlignment::taLeftJustify: return Qt::AlignLeft;
  case TAlignment::taRightJustify: return Qt::AlignRight;
  case TAlignment::taCenter: break;
  }
  return Qt::AlignHCenter;
}

}  // namespace

const QImage& GridBitmap(TGridBitmap Which) {
  // Built once, on the first call. The array is indexed by the numeric value of TGridBitmap, so
  // its order must follow that enum's order.
  static const QImage images[] = {MakeCheckBox(true, false), MakeCheckBox(false, false), MakeCheckBox(true, true),
                                  MakeCheckBox(false, true), MakeGroupGlyph(true),       MakeGroupGlyph(false)};
  return images[static_cast<int>(Which)];
}

// A result of 0 tells the caller to draw the image at its own size, which happens for any scale
// below 1.5. Otherwise the side is rounded, or truncated if the rounded side exceeds 95% of the
// rect height. Example: width 11 at scale 1.6 gives 17.6, which rounds to 18; with a rect height
// of 18 the limit is 17.1, so truncation gives 17.
int32_t CheckBoxSide(int32_t BitmapWidth, double Scale, int32_t RectHeight) {
  if (Scale < 1.5)
    return 0;
  int32_t side = static_cast<int32_t>(Round(BitmapWidth * Scale));
  if (side > 0.95 * RectHeight)
    side = static_cast<int32_t>(Trunc(BitmapWidth * Scale));
  return side;
}

void TFloatGrid::UpdateDrawingStyle() {
  // Modes 1 and 3 force themed, 2 classic, 4 gradient; any other mode uses the DrawingStyle
  // property. The fixed grid lines are black in classic style and otherwise a shadow of the button
  // face with offset -45. The whole grid is repainted.
  switch (GridDrawingStyleMode) {
  case 1:
  case 3: FInternalDrawingStyle = TGridDrawingStyle::gdsThemed; break;
  case 2: FInternalDrawingStyle = TGridDrawingStyle::gdsClassic; break;
  case 4: FInternalDrawingStyle = TGridDrawingStyle::gdsGradient; break;
  default: FInternalDrawingStyle = DrawingStyle(); break;
  }
  fFixedGridLineColor = FInternalDrawingStyle == TGridDrawingStyle::gdsClassic ? clBlack
                                                                                : GetShadowColor(ColorToRGB(clBtnFace), -45);
  InvalidateGrid();
}

void TFloatGrid::DrawComboButton(QPainter& Canvas, const TRect& Rect) {
  ::DrawComboButton(Canvas, Rect, this);
}

void TFloatGrid::DrawDropDownButton(QPainter& Canvas, TRect& Rect) {
  // Takes a square as wide as the rect is high at its right edge. Without focus the square is
  // filled with the window colour; with focus it uses the canvas brush, if there is one. The
  // button is drawn inset by 1 pixel, and Rect is shortened by the side so the caller paints
  // content beside it. Example: Rect 0..100 with height 20 gives the square 80..100, and
  // Rect.Right becomes 80.
  const int32_t side = Rect.Height();
  TRect square{Rect.Right - side, Rect.Top, Rect.Right, Rect.Bottom};
  if (!hasFocus())
    Canvas.fillRect(square.ToQRect(), ToQColor(clWindow));
  else if (Canvas.brush().style() != Qt::NoBrush)
    Canvas.fillRect(square.ToQRect(), Canvas.brush());
  DrawComboButton(Canvas, {square.Left + 1, square.Top + 1, square.Right - 1, square.Bottom - 1});
  Rect.Right -= side;
}

void TFloatGrid::DrawCellContent(QPainter& Canvas, int32_t ACol, int32_t ARow, TRect Rect, TGridDrawState State,
                                 bool OnScreen, double Scale, bool DropDownButtons) {
  // A height of -1 marks a hidden row; nothing is painted.
  if (GetRowHeights(ARow) == -1)
    return;
  const bool dataCell = ACol >= FixedCols() && ARow >= FixedRows();
  // Holding the shared_ptr keeps the referenced format alive for the whole call.
  const std::shared_ptr<const TCellFormat> record = FormatRecord(ACol, ARow);
  const TCellFormat& format = *record;
  // Data cells follow their format's FixedLook; fixed cells get the fixed look only when drawn off
  // screen.
  const bool fixedLook = dataCell ? format.FixedLook : !OnScreen;
  // Restored at both exits so a font changed by handlers or bold rows does not leak to the next
  // cell.
  const QFont savedFont = Canvas.font();
  const bool disabled = !isEnabled() || !CellsEnabled() || format.Disabled || !IsCellEditable(ACol, ARow);
  // Drawn before the paint record is built, so Rect and TextRect already exclude the button
  // square.
  if (dataCell && DropDownButtons && FMayEdit && format.List)
    DrawDropDownButton(Canvas, Rect);

  TCellPaint paint(Canvas, format, Rect);
  // The tools start from the canvas state the caller prepared; later branches may override it.
  paint.Tools.BrushClear = Canvas.brush().style() == Qt::NoBrush;
  paint.Tools.Brush = FromQColor(Canvas.brush().color());
  paint.Tools.FontColor = FromQColor(Canvas.pen().color());
  paint.Tools.Font = Canvas.font();
  paint.Disabled = disabled;
  paint.Scale = Scale;
  // When the OnDrawCell handler clears its default-draw flag, only the font is restored and
  // nothing else is painted.
  if (OnDrawCell && !RaiseDrawCell(paint, ACol, ARow, State)) {
    Canvas.setFont(savedFont);
    return;
  }

  // "f" shows the header of its row or column.
  int32_t col = ACol, row = ARow;
  // Only cells past the fixed columns (ftRows) or fixed rows (ftColumn) are redirected to the
  // header.
  if (format.Kind == TCellKind::HeaderCopy) {
    if (FormatType() == TFormatType::ftRows && ACol >= FixedCols())
      row = 0;
    else if (FormatType() == TFormatType::ftColumn && ARow >= FixedRows())
      col = 0;
  }
  paint.Col = col;
  paint.Row = row;
  // Recomputed for the shown cell, so a header copy that shows fixed row 0 is painted as non-data.
  paint.Data = col >= FixedCols() && row >= FixedRows();
  TCellTools& tools = paint.Tools;
  // Bold applies when the shown row is marked changed and fMakeChangedBold is set, or when the row
  // is marked bold.
  tools.Font.setBold((GetRowUpdate(row) && fMakeChangedBold) || GetRowBold(row));
  // Fixed-look cells drawn off screen get silver with black text. Fixed cells on screen take
  // neither branch and keep the canvas tools.
  if (!OnScreen && fixedLook) {
    tools.Brush = clSilver;
    tools.BrushClear = false;
    tools.FontColor = clBlack;
  } else if (!OnScreen || (dataCell && !fixedLook)) {
    // Off screen the text is black, on screen it is the palette text colour; string kinds use
    // fStringColor. Then the row colour, OnGetCellColor, and the text and font handlers apply in
    // that order.
    const TColor textColour = !OnScreen ? clBlack : FromQColor(palette().color(QPalette::Text));
    tools.FontColor = format.IsStringKind() ? fStringColor : textColour;
    tools.Brush = GetRowColor(row);
    tools.BrushClear = false;
    ApplyCellColor(*this, tools, col, row, State);
    ApplyCellFont(*this, tools, col, row);
  }
  if (disabled) {
    // The handlers run again after the read-only colour is set, so OnGetTextColor can still
    // override it for disabled cells.
    tools.FontColor = dataCell && !fixedLook ? fReadOnlyColor : fReadOnlyColorFixed;
    ApplyCellFont(*this, tools, col, row);
  }

  // Raw text first. Data cells swap it for the display text and use left or right alignment from
  // the format. Fixed-column and fixed-row headers use their alignment properties, and corner
  // cells stay centred.
  paint.Text = GetCells(col, row);
  if (paint.Data) {
    paint.Text = CellDisplayText(col, row, true);
    paint.Alignment = format.LeftAligned ? Qt::AlignLeft : Qt::AlignRight;
  } else if (col < FixedCols() && row >= FixedRows()) {
    paint.Alignment = QtAlignment(FAlignmentFixedCol);
  } else if (row < FixedRows() && col >= FixedCols()) {
    paint.Alignment = QtAlignment(FAlignmentFixedRow);
  }
  // In a row 0 taller than 30 pixels, the text from the first '[' (up to 100 characters) becomes
  // the second line. Example: "Length [mm]" gives Text "Length" and SecondLine "[mm]".
  if (row == 0 && GetRowHeights(0) > 30) {
    const qsizetype bracket = paint.Text.indexOf(u'[');
    if (bracket >= 0) {
      paint.SecondLine = Trim(paint.Text.mid(bracket, 100));
      paint.Text = Trim(paint.Text.left(bracket));
    }
  }
  // 3 pixels times |Scale|, rounded, so scale 2 gives 6; a scale of zero or below falls back to 3.
  const int32_t margin = Scale > 0 ? static_cast<int32_t>(Round(3 * std::fabs(Scale))) : 3;
  paint.TextRect = {Rect.Left + margin, Rect.Top, Rect.Right - margin, Rect.Bottom};
  // A button cell keeps a square as wide as the row is high at its right edge free of text.
  if (format.Button)
    paint.TextRect.Right -= Rect.Height();

  if (fixedLook) {
    // On the grid's own canvas the background comes from DrawCellBackground with gdFixed added.
    // The tools then pick up the brush it left, so later fills match it. Other canvases get a
    // plain fill with FixedColor.
    if (OnScreen && this->Canvas() == &Canvas) {
      DrawCellBackground(Rect, FixedColor(), State + TGridDrawStateFlag::gdFixed, ACol, ARow);
      tools.BrushClear = Canvas.brush().style() == Qt::NoBrush;
      tools.Brush = FromQColor(Canvas.brush().color());
    } else {
      Canvas.fillRect(Rect.ToQRect(), ToQColor(FixedColor()));
    }
  }

  // The first match wins. Group headers count only in column 0; check box, percent bar, push
  // button and colour need a data cell; a percent bar also needs a valid number. Everything else
  // is painted as text.
  if (format.Kind == TCellKind::GroupHeader && col == 0)
    PaintGroupHeader(paint, ARow);
  else if (format.Kind == TCellKind::CheckBox && paint.Data)
    PaintCheckBox(paint);
  else if (format.PercentBar && paint.Data && GetCellIsValid(col, row))
    PaintPercentBar(paint);
  else if (format.Kind == TCellKind::PushButton && paint.Data)
    PaintPushButton(paint);
  else if (format.Kind == TCellKind::Colour && paint.Data)
    PaintColour(paint);
  else
    PaintText(paint);
  Canvas.setFont(savedFont);
}

bool TFloatGrid::RaiseDrawCell(TCellPaint& Paint, int32_t ACol, int32_t ARow, TGridDrawState State) {
  TCellTools& tools = Paint.Tools;
  // Brush, clear flag and font colour are restored after the handler; the font is left as the
  // handlers set it.
  const TCellTools saved = tools;
  bool defaultDraw = true;
  TGridDrawState handlerState = State;
  // When the grid is not the active control, selected cells are shown in window colours and the
  // handler gets an empty state.
  if (!IsActiveControl()) {
    if (State.Contains(TGridDrawStateFlag::gdSelected)) {
      tools.FontColor = clWindowText;
      tools.Brush = clWindow;
      tools.BrushClear = false;
    }
    handlerState = {};
  }
  const bool fixedCell = ACol < FixedCols() || ARow < FixedRows();
  if (Paint.Disabled)
    tools.FontColor = fixedCell ? fReadOnlyColorFixed : fReadOnlyColor;
  // The selection shading here uses the original State, not handlerState.
  ApplyCellColor(*this, tools, ACol, ARow, State);
  ApplyCellFont(*this, tools, ACol, ARow);
  QPainter& canvas = Paint.Canvas;
  canvas.setFont(tools.Font);
  canvas.setPen(ToQColor(tools.FontColor));
  canvas.setBrush(tools.BrushClear ? QBrush(Qt::NoBrush) : QBrush(ToQColor(tools.Brush)));
  // The handler takes the row before the column. It may clear defaultDraw to take over the cell.
  OnDrawCell(&canvas, ARow, ACol, Paint.Rect, handlerState, Paint.Disabled, defaultDraw);
  tools.Brush = saved.Brush;
  tools.BrushClear = saved.BrushClear;
  tools.FontColor = saved.FontColor;
  // The canvas brush and pen are reset from the restored tools so the default painting starts from
  // the caller's colours.
  canvas.setBrush(tools.BrushClear ? QBrush(Qt::NoBrush) : QBrush(ToQColor(tools.Brush)));
  canvas.setPen(ToQColor(tools.FontColor));
  return defaultDraw;
}

// The title of a group in column 0 with its glyph: collapse while the rows up to the next group are shown,
// expand when one of them is hidden, none for the last row.
void TFloatGrid::PaintGroupHeader(TCellPaint& Paint, int32_t ARow) {
  const TRect& rect = Paint.Rect;
  const int32_t rows = RowCount();
  const QImage* glyph = nullptr;
  // Scans the rows after ARow. The first visited row sets the collapse glyph, the next group
  // header stops with it kept, and a hidden row stops with expand. For the last row the loop never
  // runs, so no glyph is drawn.
  for (int32_t r = ARow + 1; r < rows; ++r) {
    glyph = &GridBitmap(TGridBitmap::GRID_COLLAPSE);
    if (IsGroupHeader(0, r))
      break;
    if (!GetRowVisible(r)) {
      glyph = &GridBitmap(TGridBitmap::GRID_EXPAND);
      break;
    }
  }
  if (glyph)
    Paint.Canvas.drawImage(QPoint(rect.Left + 4, (rect.Top + rect.Bottom - 9) / 2), *glyph);
  // The title uses the normal font colour only for the collapsible header at row 0, column 0 with
  // at least one fixed row; every other group title uses the button shadow colour.
  const bool collapseHeader = Paint.Col == 0 && ARow == 0 && HeaderCollapse() && FixedRows() >= 1;
  DrawCellText(Paint, {rect.Left + 16, rect.Top, rect.Right, rect.Bottom}, GetCells(0, ARow), Qt::AlignLeft,
               collapseHeader ? Paint.Tools.FontColor : clBtnShadow);
}

void TFloatGrid::PaintCheckBox(TCellPaint& Paint) {
  const TRect& rect = Paint.Rect;
  // The brush fills the whole cell first. The image is picked by the cell's boolean value and the
  // disabled state.
  FillWithBrush(Paint.Canvas, Paint.Tools, rect);
  const bool checked = GetCellAsBool(Paint.Col, Paint.Row);
  const QImage& bitmap =
      GridBitmap(checked ? (Paint.Disabled ? TGridBitmap::GRID_CHECK_TRUE_DISABLED : TGridBitmap::GRID_CHECK_TRUE)
                         : (Paint.Disabled ? TGridBitmap::GRID_CHECK_FALSE_DISABLED : TGridBitmap::GRID_CHECK_FALSE));
  const int32_t side = CheckBoxSide(bitmap.width(), Paint.Scale, rect.Height());
  // A side of 0 draws the image at its own size, centred using 10 as its extent; otherwise it is
  // stretched to side x side and centred.
  if (side == 0) {
    Paint.Canvas.drawImage(QPoint((rect.Left + rect.Right - 10) / 2, (rect.Top + rect.Bottom - 10) / 2), bitmap);
  } else {
    const QRect target((rect.Left + rect.Right - side) / 2, (rect.Top + rect.Bottom - side) / 2, side, side);
    Paint.Canvas.drawImage(target, bitmap);
  }
}

void TFloatGrid::PaintPercentBar(TCellPaint& Paint) {
  const TRect& rect = Paint.Rect;
  const double value = ConvertCellValue(Paint.Col, Paint.Row, GetCell(Paint.Col, Paint.Row), false);
  // Forced so the background is always filled, even over a clear brush.
  Paint.Tools.BrushClear = false;
  FillWithBrush(Paint.Canvas, Paint.Tools, rect);
  // The bar width is width x value / 100, rounded and clamped to the rect. Example: a width of 80
  // and a value of 25 give 20 pixels. Negative values draw no bar, and values over 100 fill the
  // cell.
  const int64_t barRight =
      std::clamp<int64_t>(rect.Left + Round(static_cast<double>(rect.Width()) * value / 100), rect.Left, rect.Right);
  if (barRight > rect.Left)
    Paint.Canvas.fillRect(QRect(rect.Left, rect.Top, static_cast<int>(barRight - rect.Left), rect.Height()),
                          ToQColor(static_cast<TColor>(0xFFEEEE)));
  // Values within 1e-9 of zero show "-"; others are formatted with the format's BarMask.
  const QString shown =
      std::fabs(value) < 1e-9 ? QStringLiteral("-") : FormatFloat(Paint.Format.BarMask, value, FormatSettings());
  DrawCellText(Paint, Paint.TextRect, shown, Qt::AlignRight, Paint.Tools.FontColor);
}

// The caption is embossed while the cell has no text (the button is off).
void TFloatGrid::PaintPushButton(TCellPaint& Paint) {
  // The format's caption wins; without one the cell's own text is the caption, and then an empty
  // cell draws nothing.
  const QString caption =
      Paint.Format.Caption.isEmpty() ? GetCellAsString(Paint.Col, Paint.Row) : Paint.Format.Caption;
  TCellTools& tools = Paint.Tools;
  tools.Font.setBold(false);
  tools.Brush = clBtnFace;
  // The button face is filled only in gradient style; in the other styles the brush is left clear.
  tools.BrushClear = FInternalDrawingStyle != TGridDrawingStyle::gdsGradient;
  FillWithBrush(Paint.Canvas, tools, Paint.Rect);
  const TRect& textRect = Paint.TextRect;
  if (!GetCells(Paint.Col, Paint.Row).isEmpty()) {
    DrawCellText(Paint, textRect, caption, Qt::AlignHCenter, tools.FontColor);
  } else {
    // The light copy fills the whole rect; the shadow copy's rect loses 2 pixels at its right and
    // bottom. Because the text is centred, the shadow sits one pixel up and one pixel left.
    DrawCellText(Paint, textRect, caption, Qt::AlignHCenter, clBtnHighlight);
    DrawCellText(Paint, {textRect.Left, textRect.Top, textRect.Right - 2, textRect.Bottom - 2}, caption,
                 Qt::AlignHCenter, clBtnShadow);
  }
}

// The stored text is the colour number, a "," and the caption.
void TFloatGrid::PaintColour(TCellPaint& Paint) {
  const QString stored = GetCells(Paint.Col, Paint.Row);
  const qsizetype comma = stored.indexOf(u',');
  const QString colourText = comma < 0 ? stored : stored.left(comma);
  const QString caption = comma < 0 ? QString() : stored.mid(comma + 1);
  TCellTools& tools = Paint.Tools;
  // A missing or non-numeric colour falls back to the grid's Color(). Example: "255,Red" gives
  // colour 255 and caption "Red"; text without a comma is all colour and has no caption.
  tools.Brush = colourText.isEmpty() ? Color() : StrToIntDef(colourText, Color());
  tools.BrushClear = false;
  // The cell colour is filled only in gradient style.
  if (FInternalDrawingStyle == TGridDrawingStyle::gdsGradient)
    FillWithBrush(Paint.Canvas, tools, Paint.Rect);
  DrawCellText(Paint, Paint.TextRect, caption, Qt::AlignHCenter, tools.FontColor);
}

void TFloatGrid::PaintText(TCellPaint& Paint) {
  QPainter& canvas = Paint.Canvas;
  const TRect& rect = Paint.Rect;
  TCellTools& tools = Paint.Tools;
  // After the fill, BrushClear is set so nothing later in this cell fills again.
  FillWithBrush(canvas, tools, rect);
  tools.BrushClear = true;
  // A button cell gets a framed button-face square at its right edge with "..." centred in it,
  // then the brush is cleared again.
  if (Paint.Data && Paint.Format.Button) {
    const int32_t side = rect.Height();
    const QRect square(rect.Right - side, rect.Top, side, side);
    canvas.setBrush(ToQColor(clBtnFace));
    canvas.setPen(ToQColor(clBtnShadow));
    canvas.drawRect(square.adjusted(0, 0, -1, -1));
    canvas.setBrush(Qt::NoBrush);
    canvas.setFont(tools.Font);
    canvas.setPen(ToQColor(tools.FontColor));
    canvas.drawText(square, Qt::AlignCenter, QStringLiteral("..."));
  }
  const TRect& textRect = Paint.TextRect;
  // A row 0 of at most the default height is drawn on one line; Path cells are elided in the
  // middle. A taller row 0 is split in halves, with Text on top and SecondLine below.
  if (Paint.Row != 0 || GetRowHeights(0) <= DefaultRowHeight()) {
    DrawCellText(Paint, textRect, Paint.Text, Paint.Alignment, tools.FontColor,
                 Paint.Format.Kind == TCellKind::Path ? Qt::ElideMiddle : Qt::ElideRight);
  } else {
    const int32_t middle = (textRect.Top + textRect.Bottom) / 2;
    DrawCellText(Paint, {textRect.Left, textRect.Top, textRect.Right, middle}, Paint.Text, Paint.Alignment,
                 tools.FontColor);
    DrawCellText(Paint, {textRect.Left, middle, textRect.Right, textRect.Bottom}, Paint.SecondLine, Paint.Alignment,
                 tools.FontColor);
  }
}

void TFloatGrid::DrawGridTo(QPainter& Canvas, int32_t Left, int32_t Top, double Scale) {
  // Draws the whole grid by passing a selection of every cell.
  DrawGridToEx(Canvas, Left, Top, {0, 0, ColCount() - 1, RowCount() - 1}, Scale);
}

void TFloatGrid::DrawGridToEx(QPainter& Canvas, int32_t Left, int32_t Top, TGridRect Selection, double Scale) {
  // A scale near zero is treated as 1. The font is scaled only above 1.1, so slight enlargements
  // keep the screen font.
  if (Scale < 1e-9)
    Scale = 1.0;
  QFont gridFont = font();
  if (Scale > 1.1)
    gridFont.setPixelSize(static_cast<int>(Round(QFontInfo(font()).pixelSize() * Scale)));
  Canvas.setFont(gridFont);
  // The selection is clipped to the non-fixed range; the fixed rows and columns are always drawn
  // ahead of it.
  Selection.Top = std::max(Selection.Top, FixedRows());
  Selection.Left = std::max(Selection.Left, FixedCols());
  Selection.Bottom = std::min(Selection.Bottom, RowCount() - 1);
  Selection.Right = std::min(Selection.Right, ColCount() - 1);

  std::vector<int32_t> rows, cols;
  for (int32_t r = 0; r < FixedRows(); ++r)
    rows.push_back(r);
  for (int32_t r = Selection.Top; r <= Selection.Bottom; ++r)
    rows.push_back(r);
  for (int32_t c = 0; c < FixedCols(); ++c)
    cols.push_back(c);
  for (int32_t c = Selection.Left; c <= Selection.Right; ++c)
    cols.push_back(c);

  int32_t right = Left, bottom = Top;
  auto drawCell = [&](int32_t col, int32_t row, int32_t x, int32_t y, int32_t rowBottom, bool linesOnly) {
    const int32_t cellRight = x + static_cast<int32_t>(Round(Scale * (GetColWidths(col) + GridLineWidth())));
    const TRect rect{x, y, cellRight, rowBottom};
    if (!linesOnly)
      DrawCellContent(Canvas, col, row, rect, {}, false, Scale, false);
    if (GridLineWidth() > 0) {
      const bool dataCell = col >= FixedCols() && row >= FixedRows();
      // Data-cell borders use the button face colour; fixed-cell borders use fFixedGridLineColor.
      QPen pen(ToQColor(dataCell ? clBtnFace : fFixedGridLineColor));
      pen.setWidth(GridLineWidth());
      Canvas.setPen(pen);
      Canvas.setBrush(Qt::NoBrush);
      const QPoint corners[] = {{rect.Left, rect.Top}, {rect.Right, rect.Top}, {rect.Right, rect.Bottom},
                                {rect.Left, rect.Bottom}, {rect.Left, rect.Top}};
      Canvas.drawPolyline(corners, 5);
    }
    right = std::max(right, cellRight);
    return cellRight;
  };
  auto drawRow = [&](int32_t row, int32_t y, int32_t rowBottom, bool linesOnly) {
    int32_t x = Left;
    for (int32_t col : cols)
      x = drawCell(col, row, x, y, rowBottom, linesOnly);
    // The fixed columns get a second, lines-only pass so their borders lie over those of the
    // neighbouring data cells.
    x = Left;
    for (int32_t c = 0; c < FixedCols(); ++c)
      x = drawCell(c, row, x, y, rowBottom, true);
  };
  int32_t y = Top;
  for (int32_t row : rows) {
    // The row height is Scale x (height + 1), rounded. A hidden row with height -1 gets height 0,
    // and DrawCellContent paints nothing in it.
    const int32_t rowBottom = y + static_cast<int32_t>(Round(Scale * (GetRowHeights(row) + 1)));
    drawRow(row, y, rowBottom, false);
    y = rowBottom;
  }
  bottom = y;
  y = Top;
  // The fixed rows get a second, lines-only pass for the same reason as the fixed columns.
  for (int32_t r = 0; r < FixedRows(); ++r) {
    const int32_t rowBottom = y + static_cast<int32_t>(Round(Scale * (GetRowHeights(r) + 1)));
    drawRow(r, y, rowBottom, true);
    y = rowBottom;
  }
  Canvas.setPen(QPen(Qt::black));
  // A black frame encloses everything drawn, from (Left, Top) to the widest right edge and the
  // last row bottom.
  const QPoint frame[] = {{Left, Top}, {right, Top}, {right, bottom}, {Left, bottom}, {Left, Top}};
  Canvas.drawPolyline(frame, 5);
}
