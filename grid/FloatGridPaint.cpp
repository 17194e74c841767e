// Painting the typed cells by kind, on the screen and onto other canvases, and the process-wide drawing style.
#include "FloatGrid.h"

#include "base/Format.h"
#include "base/MathUtils.h"
#include "base/SysUtils.h"
#include "graphics/AeroPaint.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <cmath>

namespace {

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

// The canvas tools of one cell while it is painted: what the classic canvas calls brush and font colour.
struct TCellTools {
  TColor Brush = clWindow;
  bool BrushClear = false;
  TColor FontColor = clBlack;
  QFont Font;
};

void FillWithBrush(QPainter& canvas, const TCellTools& tools, const TRect& rect) {
  if (!tools.BrushClear && !rect.IsEmpty())
    canvas.fillRect(rect.ToQRect(), ToQColor(tools.Brush));
}

void DrawCellText(QPainter& canvas, const TCellTools& tools, const TRect& rect, const QString& text, int alignment,
                  Qt::TextElideMode elide, TColor color) {
  if (text.isEmpty() || rect.Width() <= 0 || rect.Height() <= 0)
    return;
  canvas.setFont(tools.Font);
  canvas.setPen(ToQColor(color));
  const QFontMetrics metrics(tools.Font);
  const QString shown = metrics.elidedText(text, elide, rect.Width());
  canvas.save();
  canvas.setClipRect(rect.ToQRect(), Qt::IntersectClip);
  canvas.drawText(rect.ToQRect(), alignment | Qt::AlignVCenter | Qt::TextSingleLine, shown);
  canvas.restore();
}

int QtAlignment(TAlignment alignment) {
  switch (alignment) {
  case TAlignment::taLeftJustify: return Qt::AlignLeft;
  case TAlignment::taRightJustify: return Qt::AlignRight;
  case TAlignment::taCenter: break;
  }
  return Qt::AlignHCenter;
}

bool HasFlagPrefix(const QString& kind) {
  return kind.size() > 1 && (kind[0].toLower() == u'r' || kind[0].toLower() == u'd' || kind[0] == u'#');
}

QString WithoutUnitPrefix(const QString& kind) {
  return kind.size() >= 3 && kind[0] == u'&' && kind[2] == u':' ? kind.mid(3) : kind;
}

}  // namespace

const QImage& GridBitmap(TGridBitmap Which) {
  static const QImage images[] = {MakeCheckBox(true, false), MakeCheckBox(false, false), MakeCheckBox(true, true),
                                  MakeCheckBox(false, true), MakeGroupGlyph(true),       MakeGroupGlyph(false)};
  return images[static_cast<int>(Which)];
}

int32_t CheckBoxSide(int32_t BitmapWidth, double Scale, int32_t RectHeight) {
  if (Scale < 1.5)
    return 0;
  int32_t side = static_cast<int32_t>(Round(BitmapWidth * Scale));
  if (side > 0.95 * RectHeight)
    side = static_cast<int32_t>(Trunc(BitmapWidth * Scale));
  return side;
}

void TFloatGrid::UpdateDrawingStyle() {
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
  if (GetRowHeights(ARow) == -1)
    return;
  const bool dataCell = ACol >= FixedCols() && ARow >= FixedRows();
  QString kind = WithoutUnitPrefix(GetFormat(ACol, ARow).toLower());
  const bool fixedLook = dataCell ? kind.startsWith(u'"') || kind == QLatin1String("f") || kind.startsWith(u's') ||
                                        kind == QLatin1String("h")
                                  : !OnScreen;
  const QFont savedFont = Canvas.font();
  bool disabled = !isEnabled() || !CellsEnabled();
  bool hasButton = false;
  if (kind.size() > 1 && kind.startsWith(u'#')) {
    hasButton = true;
    kind.remove(0, 1);
  }
  if (kind.size() > 1 && kind.startsWith(u'r'))
    kind.remove(0, 1);
  if (kind.size() > 1 && kind.startsWith(u'd')) {
    disabled = true;
    kind.remove(0, 1);
  }
  if (!IsCellEditable(ACol, ARow))
    disabled = true;

  if (dataCell && DropDownButtons && FMayEdit &&
      (kind.startsWith(u'[') || kind.startsWith(QLatin1String("$[")) || kind.contains(QLatin1String("lookup")) ||
       kind.contains(QLatin1String("listcheckbox"))))
    DrawDropDownButton(Canvas, Rect);

  TCellTools tools;
  tools.BrushClear = Canvas.brush().style() == Qt::NoBrush;
  tools.Brush = FromQColor(Canvas.brush().color());
  tools.FontColor = FromQColor(Canvas.pen().color());
  tools.Font = Canvas.font();
  const bool fixedCell = !dataCell;
  auto readOnlyColour = [&] { return fixedCell || fixedLook ? fReadOnlyColorFixed : fReadOnlyColor; };
  auto applyCellColor = [&](int32_t col, int32_t row, TGridDrawState state) {
    TColor colour = tools.Brush;
    GetCellColor(col, row, colour);
    if (state.Contains(TGridDrawStateFlag::gdSelected) && fSelectionLumaOffset != 0)
      colour = GetShadowColor(ColorToRGB(colour), fSelectionLumaOffset);
    tools.Brush = colour;
    tools.BrushClear = false;
  };
  auto applyCellFont = [&](int32_t col, int32_t row) {
    if (OnGetTextColor)
      OnGetTextColor(this, col, row, tools.FontColor);
    if (OnGetCellFont)
      OnGetCellFont(this, col, row, tools.Font);
  };

  if (OnDrawCell) {
    const TCellTools saved = tools;
    bool defaultDraw = true;
    TGridDrawState handlerState = State;
    if (!IsActiveControl()) {
      if (State.Contains(TGridDrawStateFlag::gdSelected)) {
        tools.FontColor = clWindowText;
        tools.Brush = clWindow;
        tools.BrushClear = false;
      }
      handlerState = {};
    }
    if (disabled)
      tools.FontColor = fixedCell ? fReadOnlyColorFixed : fReadOnlyColor;
    applyCellColor(ACol, ARow, State);
    applyCellFont(ACol, ARow);
    Canvas.setFont(tools.Font);
    Canvas.setPen(ToQColor(tools.FontColor));
    Canvas.setBrush(tools.BrushClear ? QBrush(Qt::NoBrush) : QBrush(ToQColor(tools.Brush)));
    OnDrawCell(&Canvas, ARow, ACol, Rect, handlerState, disabled, defaultDraw);
    tools.Brush = saved.Brush;
    tools.BrushClear = saved.BrushClear;
    tools.FontColor = saved.FontColor;
    Canvas.setBrush(tools.BrushClear ? QBrush(Qt::NoBrush) : QBrush(ToQColor(tools.Brush)));
    Canvas.setPen(ToQColor(tools.FontColor));
    if (!defaultDraw) {
      Canvas.setFont(savedFont);
      return;
    }
  }

  // The kind in its own case; "f" shows the header of its row or column.
  QString drawKind = WithoutUnitPrefix(GetFormat(ACol, ARow));
  if (HasFlagPrefix(drawKind))
    drawKind.remove(0, 1);
  int32_t col = ACol, row = ARow;
  if (SameText(drawKind, u"f")) {
    if (FormatType() == TFormatType::ftRows && ACol >= FixedCols())
      row = 0;
    else if (FormatType() == TFormatType::ftColumn && ARow >= FixedRows())
      col = 0;
  }
  const bool data = col >= FixedCols() && row >= FixedRows();

  tools.Font.setBold((GetRowUpdate(row) && fMakeChangedBold) || GetRowBold(row));

  if (!OnScreen) {
    if (fixedLook) {
      tools.Brush = clSilver;
      tools.BrushClear = false;
      tools.FontColor = clBlack;
    } else {
      tools.FontColor = IsStringFormat(drawKind) ? fStringColor : clBlack;
      tools.Brush = GetRowColor(row);
      tools.BrushClear = false;
      applyCellColor(col, row, State);
      applyCellFont(col, row);
    }
  } else if (dataCell && !fixedLook) {
    tools.Brush = GetRowColor(row);
    tools.BrushClear = false;
    tools.FontColor = IsStringFormat(drawKind) ? fStringColor : FromQColor(palette().color(QPalette::Text));
    applyCellColor(col, row, State);
    applyCellFont(col, row);
  }
  if (disabled) {
    tools.FontColor = readOnlyColour();
    applyCellFont(col, row);
  }

  QString text = GetCells(col, row);
  int alignment = Qt::AlignHCenter;
  if (data) {
    text = CellDisplayText(col, row, true);
    const QString lowerKind = drawKind.toLower();
    if (IsStringFormat(drawKind) || drawKind.startsWith(u'[') || drawKind.startsWith(u'*') ||
        lowerKind.startsWith(QLatin1String("lookup")))
      alignment = Qt::AlignLeft;
    else
      alignment = Qt::AlignRight;
  } else if (col < FixedCols() && row >= FixedRows()) {
    alignment = QtAlignment(FAlignmentFixedCol);
  } else if (row < FixedRows() && col >= FixedCols()) {
    alignment = QtAlignment(FAlignmentFixedRow);
  }

  QString secondLine;
  if (row == 0 && GetRowHeights(0) > 30) {
    const qsizetype bracket = text.indexOf(u'[');
    if (bracket >= 0) {
      secondLine = Trim(text.mid(bracket, 100));
      text = Trim(text.left(bracket));
    }
  }

  const int32_t margin = Scale > 0 ? static_cast<int32_t>(Round(3 * std::fabs(Scale))) : 3;
  TRect textRect{Rect.Left + margin, Rect.Top, Rect.Right - margin, Rect.Bottom};
  if (hasButton)
    textRect.Right -= Rect.Height();

  if (fixedLook) {
    if (OnScreen && this->Canvas() == &Canvas) {
      DrawCellBackground(Rect, FixedColor(), State + TGridDrawStateFlag::gdFixed, ACol, ARow);
      tools.BrushClear = Canvas.brush().style() == Qt::NoBrush;
      tools.Brush = FromQColor(Canvas.brush().color());
    } else {
      Canvas.fillRect(Rect.ToQRect(), ToQColor(FixedColor()));
    }
  }

  const QString lowerKind = drawKind.toLower();
  if (lowerKind == QLatin1String("h") && col == 0) {
    const int32_t rows = RowCount();
    const QImage* glyph = nullptr;
    for (int32_t r = ARow + 1; r < rows; ++r) {
      glyph = &GridBitmap(TGridBitmap::GRID_COLLAPSE);
      if (SameText(GetFormat(0, r), u"h"))
        break;
      if (!GetRowVisible(r)) {
        glyph = &GridBitmap(TGridBitmap::GRID_EXPAND);
        break;
      }
    }
    if (glyph)
      Canvas.drawImage(QPoint(Rect.Left + 4, (Rect.Top + Rect.Bottom - 9) / 2), *glyph);
    const QString title = GetCells(0, ARow);
    const bool collapseHeader = ACol == 0 && ARow == 0 && HeaderCollapse() && FixedRows() >= 1;
    DrawCellText(Canvas, tools, {Rect.Left + 16, Rect.Top, Rect.Right, Rect.Bottom}, title, Qt::AlignLeft,
                 Qt::ElideRight, collapseHeader ? tools.FontColor : clBtnShadow);
  } else if (lowerKind == QLatin1String("b") && data) {
    FillWithBrush(Canvas, tools, Rect);
    const bool checked = GetCellAsBool(col, row);
    const QImage& bitmap = GridBitmap(checked ? (disabled ? TGridBitmap::GRID_CHECK_TRUE_DISABLED
                                                          : TGridBitmap::GRID_CHECK_TRUE)
                                              : (disabled ? TGridBitmap::GRID_CHECK_FALSE_DISABLED
                                                          : TGridBitmap::GRID_CHECK_FALSE));
    const int32_t side = CheckBoxSide(bitmap.width(), Scale, Rect.Height());
    if (side == 0) {
      Canvas.drawImage(QPoint((Rect.Left + Rect.Right - 10) / 2, (Rect.Top + Rect.Bottom - 10) / 2), bitmap);
    } else {
      const QRect target((Rect.Left + Rect.Right - side) / 2, (Rect.Top + Rect.Bottom - side) / 2, side, side);
      Canvas.drawImage(target, bitmap);
    }
  } else if (data && drawKind.contains(u'%') && !drawKind.contains(u'"') && GetCellIsValid(col, row)) {
    const double value = ConvertCellValue(col, row, GetCell(col, row), false);
    tools.BrushClear = false;
    FillWithBrush(Canvas, tools, Rect);
    const int64_t barRight =
        std::clamp<int64_t>(Rect.Left + Round(static_cast<double>(Rect.Width()) * value / 100), Rect.Left, Rect.Right);
    if (barRight > Rect.Left)
      Canvas.fillRect(QRect(Rect.Left, Rect.Top, static_cast<int>(barRight - Rect.Left), Rect.Height()),
                      ToQColor(static_cast<TColor>(0xFFEEEE)));
    QString mask = drawKind;
    if (mask.startsWith(QLatin1String("$p")))
      mask.remove(0, 2);
    const QString shown = std::fabs(value) < 1e-9 ? QStringLiteral("-") : FormatFloat(mask, value, FormatSettings());
    DrawCellText(Canvas, tools, textRect, shown, Qt::AlignRight, Qt::ElideRight, tools.FontColor);
  } else if (lowerKind.startsWith(u'p') && data) {
    const QString caption = drawKind.size() == 1 ? GetCellAsString(col, row) : drawKind.mid(1, 100);
    tools.Font.setBold(false);
    tools.Brush = clBtnFace;
    tools.BrushClear = FInternalDrawingStyle != TGridDrawingStyle::gdsGradient;
    FillWithBrush(Canvas, tools, Rect);
    if (!GetCells(col, row).isEmpty()) {
      DrawCellText(Canvas, tools, textRect, caption, Qt::AlignHCenter, Qt::ElideRight, tools.FontColor);
    } else {
      DrawCellText(Canvas, tools, textRect, caption, Qt::AlignHCenter, Qt::ElideRight, clBtnHighlight);
      DrawCellText(Canvas, tools, {textRect.Left, textRect.Top, textRect.Right - 2, textRect.Bottom - 2}, caption,
                   Qt::AlignHCenter, Qt::ElideRight, clBtnShadow);
    }
  } else if (lowerKind.startsWith(u'c') && data) {
    const QString stored = GetCells(col, row);
    const qsizetype comma = stored.indexOf(u',');
    const QString colourText = comma < 0 ? stored : stored.left(comma);
    const QString caption = comma < 0 ? QString() : stored.mid(comma + 1);
    tools.Brush = colourText.isEmpty() ? Color() : StrToIntDef(colourText, Color());
    tools.BrushClear = false;
    if (FInternalDrawingStyle == TGridDrawingStyle::gdsGradient)
      FillWithBrush(Canvas, tools, Rect);
    DrawCellText(Canvas, tools, textRect, caption, Qt::AlignHCenter, Qt::ElideRight, tools.FontColor);
  } else {
    FillWithBrush(Canvas, tools, Rect);
    tools.BrushClear = true;
    if (data && hasButton) {
      const int32_t side = Rect.Height();
      const QRect square(Rect.Right - side, Rect.Top, side, side);
      Canvas.setBrush(ToQColor(clBtnFace));
      Canvas.setPen(ToQColor(clBtnShadow));
      Canvas.drawRect(square.adjusted(0, 0, -1, -1));
      Canvas.setBrush(Qt::NoBrush);
      Canvas.setFont(tools.Font);
      Canvas.setPen(ToQColor(tools.FontColor));
      Canvas.drawText(square, Qt::AlignCenter, QStringLiteral("..."));
    }
    const Qt::TextElideMode elide = drawKind == QLatin1String("$\\") ? Qt::ElideMiddle : Qt::ElideRight;
    if (row != 0 || GetRowHeights(0) <= DefaultRowHeight()) {
      DrawCellText(Canvas, tools, textRect, text, alignment, elide, tools.FontColor);
    } else {
      const int32_t middle = (textRect.Top + textRect.Bottom) / 2;
      DrawCellText(Canvas, tools, {textRect.Left, textRect.Top, textRect.Right, middle}, text, alignment,
                   Qt::ElideRight, tools.FontColor);
      DrawCellText(Canvas, tools, {textRect.Left, middle, textRect.Right, textRect.Bottom}, secondLine, alignment,
                   Qt::ElideRight, tools.FontColor);
    }
  }
  Canvas.setFont(savedFont);
}

void TFloatGrid::DrawGridTo(QPainter& Canvas, int32_t Left, int32_t Top, double Scale) {
  DrawGridToEx(Canvas, Left, Top, {0, 0, ColCount() - 1, RowCount() - 1}, Scale);
}

void TFloatGrid::DrawGridToEx(QPainter& Canvas, int32_t Left, int32_t Top, TGridRect Selection, double Scale) {
  if (Scale < 1e-9)
    Scale = 1.0;
  QFont gridFont = font();
  if (Scale > 1.1)
    gridFont.setPixelSize(static_cast<int>(Round(QFontInfo(font()).pixelSize() * Scale)));
  Canvas.setFont(gridFont);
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
    x = Left;
    for (int32_t c = 0; c < FixedCols(); ++c)
      x = drawCell(c, row, x, y, rowBottom, true);
  };
  int32_t y = Top;
  for (int32_t row : rows) {
    const int32_t rowBottom = y + static_cast<int32_t>(Round(Scale * (GetRowHeights(row) + 1)));
    drawRow(row, y, rowBottom, false);
    y = rowBottom;
  }
  bottom = y;
  y = Top;
  for (int32_t r = 0; r < FixedRows(); ++r) {
    const int32_t rowBottom = y + static_cast<int32_t>(Round(Scale * (GetRowHeights(r) + 1)));
    drawRow(r, y, rowBottom, true);
    y = rowBottom;
  }
  Canvas.setPen(QPen(Qt::black));
  const QPoint frame[] = {{Left, Top}, {right, Top}, {right, bottom}, {Left, bottom}, {Left, Top}};
  Canvas.drawPolyline(frame, 5);
}
