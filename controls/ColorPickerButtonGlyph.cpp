/*
 * Lays out and paints a button's glyph and caption. CalcButtonLayout places both in the client
 * less the drop-down part, and IndicatorRect derives the colour strip from that placement.
 * TButtonGlyph::Draw runs the two and paints a per-state image that PreparedGlyph cuts from the
 * glyph strip and recolours. That image stays cached until Invalidate runs or the glyph or its
 * count changes. DrawArrowTriangle paints a small downward triangle.
 */
#include "ColorPickerButton.h"

#include "graphics/AeroPaint.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPolygon>
#include <algorithm>

namespace {

bool Horizontal(TButtonLayout layout) {
  return layout == TButtonLayout::blGlyphLeft || layout == TButtonLayout::blGlyphRight;
}

// Converts to ARGB32 so each scan line can be read as QRgb. A fully clear pixel, or one equal to
// transparentColor, becomes clear (transparent) or button face. Any other pixel goes through map
// and keeps its own alpha.
QImage Recolored(const QImage& image, TColor transparentColor, bool transparent,
                 const std::function<TColor(TColor)>& map) {
  QImage out = image.convertToFormat(QImage::Format_ARGB32);
  const QRgb face = ToQRgb(ColorToRGB(clBtnFace));
  for (int y = 0; y < out.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < out.width(); ++x) {
      const TColor c = FromQRgb(line[x]);
      if (qAlpha(line[x]) == 0 || c == transparentColor)
        line[x] = transparent ? qRgba(0, 0, 0, 0) : face;
      else
        line[x] = (ToQRgb(ColorToRGB(map(c))) & 0x00FFFFFF) | (qAlpha(line[x]) << 24);
    }
  }
  return out;
}

}  // namespace

TGlyphLayout CalcButtonLayout(const QRect& client, QPoint offset, QSize captionSize, QSize glyphSize,
                              TButtonLayout layout, int margin, int spacing) {
  const QSize clientSize = client.size();
  QPoint glyphPos, textPos;
  const bool horizontal = Horizontal(layout);
  if (horizontal) {
    // Centres both items across the layout axis; the +1 rounds an odd leftover up, e.g. client 21
    // high, glyph 16: (5+1)/2 = 3.
    glyphPos.setY((clientSize.height() - glyphSize.height() + 1) / 2);
    textPos.setY((clientSize.height() - captionSize.height() + 1) / 2);
  } else {
    glyphPos.setX((clientSize.width() - glyphSize.width() + 1) / 2);
    textPos.setX((clientSize.width() - captionSize.width() + 1) / 2);
  }
  const bool hasCaption = captionSize.width() > 0 && captionSize.height() > 0;
  const bool hasGlyph = glyphSize.width() > 0;
  // With only a glyph or only a caption the gap is dropped, so the lone item is not pushed off
  // centre.
  if (!hasCaption || !hasGlyph)
    spacing = 0;
  const int room = horizontal ? clientSize.width() : clientSize.height();
  const int glyphLength = horizontal ? glyphSize.width() : glyphSize.height();
  const int textLength = horizontal ? captionSize.width() : captionSize.height();
  // Margin -1 with spacing -1 splits the leftover into three equal parts. Margin -1 alone centres
  // the group: room 100, glyph 16, spacing 4, caption 40 gives margin (100-60+1)/2 = 20 and
  // caption x 40. Spacing -1 alone takes half of what margin, glyph and caption leave.
  if (margin == -1) {
    if (spacing == -1) {
      margin = (room - (glyphLength + textLength)) / 3;
      spacing = margin;
    } else
      margin = (room - (glyphLength + spacing + textLength) + 1) / 2;
  } else if (spacing == -1)
    spacing = (room - (margin + glyphLength) - textLength) / 2;

  switch (layout) {
  case TButtonLayout::blGlyphLeft:
    glyphPos.setX(margin);
    textPos.setX(glyphPos.x() + glyphSize.width() + spacing);
    break;
  case TButtonLayout::blGlyphRight:
    // For right and bottom layouts the margin counts from the far edge, and the caption sits
    // before the glyph.
    glyphPos.setX(clientSize.width() - margin - glyphSize.width());
    textPos.setX(glyphPos.x() - spacing - captionSize.width());
    break;
  case TButtonLayout::blGlyphTop:
    glyphPos.setY(margin);
    textPos.setY(glyphPos.y() + glyphSize.height() + spacing);
    break;
  case TButtonLayout::blGlyphBottom:
    glyphPos.setY(clientSize.height() - margin - glyphSize.height());
    textPos.setY(glyphPos.y() - spacing - captionSize.height());
    break;
  }
  // Positions so far are relative to the client; this moves them onto the canvas and adds the
  // offset.
  const QPoint shift = client.topLeft() + offset;
  return {glyphPos + shift, QRect(textPos + shift, captionSize)};
}

QRect IndicatorRect(const QRect& client, int dropDownWidth, const TGlyphLayout& placed, QSize captionSize,
                    QSize glyphSize, TButtonLayout layout) {
  if (captionSize.width() > 0 && captionSize.height() > 0) {
    const QRect& t = placed.TextBounds;
    // A strip at most 6 pixels tall under the caption, cut so it ends at least 2 pixels above the
    // client's bottom.
    return RectLTRB(t.left(), Bottom(t), Right(t), std::min(Bottom(t) + 6, Bottom(client) - 2));
  }
  // Without a caption: the client less the drop-down width and a 2-pixel gap, inset by 2 on every
  // side; with a glyph, only the part beside it with a 4-pixel gap.
  QRect r = RectLTRB(client.left(), client.top(), Right(client) - dropDownWidth - 2, Bottom(client)).adjusted(2, 2, -2, -2);
  if (glyphSize.width() <= 0)
    return r;
  const QRect glyph(placed.GlyphPos, glyphSize);
  switch (layout) {
  case TButtonLayout::blGlyphLeft:
    return RectLTRB(Right(glyph) + 4, glyph.top(), Right(r), Bottom(glyph));
  case TButtonLayout::blGlyphRight:
    return RectLTRB(r.left(), glyph.top(), glyph.left() - 4, Bottom(glyph));
  case TButtonLayout::blGlyphTop:
    return RectLTRB(r.left(), Bottom(glyph) + 4, Right(r), Bottom(r));
  case TButtonLayout::blGlyphBottom:
    return RectLTRB(r.left(), r.top(), Right(r), glyph.top() - 4);
  }
  return r;
}

void TButtonGlyph::SetGlyph(const QImage& value) {
  // The prepared images belong to the old glyph, so they are dropped first.
  Invalidate();
  FOriginal = value;
  if (!value.isNull()) {
    // The bottom-left pixel names the transparent colour.
    FTransparentColor = FromQRgb(value.pixel(0, value.height() - 1));
    // A 64x16 strip gives 4 images, an 80x16 one gives 1, and a width that is no multiple of the
    // height leaves the count unchanged.
    if (value.height() > 0 && value.width() % value.height() == 0) {
      const int count = value.width() / value.height();
      FNumGlyphs = count < 5 ? std::max(count, 1) : 1;
    }
  } else
    FTransparentColor = RGBColor(128, 128, 0);
  if (OnChange)
    OnChange();
}

void TButtonGlyph::SetNumGlyphs(int value) {
  // A count equal to the current one returns before invalidating or notifying.
  value = std::clamp(value, 1, 4);
  if (value == FNumGlyphs)
    return;
  Invalidate();
  FNumGlyphs = value;
  if (OnChange)
    OnChange();
}

void TButtonGlyph::Invalidate() {
  // Nulls all four images so the next PreparedGlyph rebuilds them; the transparency flags need no
  // reset since the null check comes first.
  FPrepared = {};
}

QSize TButtonGlyph::GlyphSize() const {
  if (FOriginal.isNull())
    return QSize(0, 0);
  // Each image is the width divided by the count; leftover columns are never drawn.
  return QSize(FOriginal.width() / FNumGlyphs, FOriginal.height());
}

// Cached per state and transparency flag. An exclusive state without a fourth image falls back to
// down, and down without a third falls back to up; with 2 images exclusive therefore uses up.
const QImage& TButtonGlyph::PreparedGlyph(TButtonState state, bool transparent) {
  const int index = static_cast<int>(state);
  if (!FPrepared[index].isNull() && FPreparedTransparent[index] == transparent)
    return FPrepared[index];
  int source = index;
  if (state == TButtonState::bsExclusive && FNumGlyphs < 4)
    source = static_cast<int>(TButtonState::bsDown);
  if (source == static_cast<int>(TButtonState::bsDown) && FNumGlyphs < 3)
    source = static_cast<int>(TButtonState::bsUp);
  const QSize size = GlyphSize();
  // Disabled with a single image is embossed: the shape becomes a black mask, drawn in highlight
  // offset by (1,1) under a shadow copy. With a second image, that image is used with white mapped
  // to highlight and grey to shadow.
  const bool embossed = state == TButtonState::bsDisabled && FNumGlyphs < 2;
  const int column = embossed ? 0 : std::min(source, FNumGlyphs - 1);
  const QImage part = FOriginal.copy(QRect(QPoint(column * size.width(), 0), size));
  QImage image;
  if (embossed) {
    const QImage mask = Recolored(part, FTransparentColor, true, [](TColor) { return clBlack; });
    image = QImage(size, QImage::Format_ARGB32);
    image.fill(transparent ? Qt::transparent : ToQColor(clBtnFace));
    QPainter p(&image);
    // With clNone as the transparent colour only the mask's clear pixels stay clear, and its shape
    // takes one flat colour.
    p.drawImage(1, 1, Recolored(mask, clNone, true, [](TColor) { return clBtnHighlight; }));
    p.drawImage(0, 0, Recolored(mask, clNone, true, [](TColor) { return clBtnShadow; }));
  } else if (state == TButtonState::bsDisabled)
    image = Recolored(part, FTransparentColor, transparent, [](TColor c) {
      if (c == clWhite)
        return clBtnHighlight;
      return c == clGray ? clBtnShadow : c;
    });
  else
    image = Recolored(part, FTransparentColor, transparent, [](TColor c) { return c; });
  FPrepared[index] = image;
  FPreparedTransparent[index] = transparent;
  return FPrepared[index];
}

void TButtonGlyph::DrawCaption(QPainter& canvas, const QRect& bounds, const QString& caption, TButtonState state,
                               int flags) {
  // A disabled caption is drawn twice, highlight shifted by (1,1) then shadow on top, giving an
  // etched look.
  if (state == TButtonState::bsDisabled) {
    canvas.setPen(ToQColor(clBtnHighlight));
    canvas.drawText(bounds.translated(1, 1), flags, caption);
    canvas.setPen(ToQColor(clBtnShadow));
  } else
    canvas.setPen(ToQColor(clBtnText));
  canvas.drawText(bounds, flags, caption);
}

QRect TButtonGlyph::Draw(QPainter& canvas, const QRect& client, QPoint offset, const QString& caption,
                         TButtonLayout layout, int margin, int spacing, TButtonState state, bool transparent,
                         int dropDownWidth, bool rightToLeft) {
  const QRect layoutClient = client.adjusted(0, 0, -dropDownWidth, 0);
  const int flags = Qt::TextWordWrap | Qt::TextShowMnemonic;
  QSize captionSize(0, 0);
  if (!caption.isEmpty())
    captionSize = QFontMetrics(canvas.font()).boundingRect(QRect(0, 0, layoutClient.width(), 0), flags, caption).size();
  // Right-to-left swaps left and right layouts; top and bottom stay.
  if (rightToLeft && layout == TButtonLayout::blGlyphLeft)
    layout = TButtonLayout::blGlyphRight;
  else if (rightToLeft && layout == TButtonLayout::blGlyphRight)
    layout = TButtonLayout::blGlyphLeft;
  const QSize glyphSize = GlyphSize();
  const TGlyphLayout placed = CalcButtonLayout(layoutClient, offset, captionSize, glyphSize, layout, margin, spacing);
  if (!FOriginal.isNull())
    canvas.drawImage(placed.GlyphPos,
                     PreparedGlyph(state, transparent || state == TButtonState::bsExclusive));
  if (!caption.isEmpty())
    DrawCaption(canvas, placed.TextBounds, caption, state, flags | Qt::AlignCenter);
  // Takes the full client, since IndicatorRect takes off the drop-down width itself.
  return IndicatorRect(client, dropDownWidth, placed, captionSize, glyphSize, layout);
}

void DrawArrowTriangle(QPainter& canvas, int x, int y, int w, TColor color, bool outline) {
  // Width 7 becomes 8, so the apex lands on a whole pixel at (x+4, y+4); the height is always half
  // the width.
  if (w % 2)
    ++w;
  const QPolygon triangle({QPoint(x, y), QPoint(x + w, y), QPoint(x + w / 2, y + w / 2)});
  // Antialiasing is turned off for crisp edges, and save/restore hands the painter back unchanged.
  canvas.save();
  canvas.setRenderHint(QPainter::Antialiasing, false);
  canvas.setBrush(ToQColor(color));
  canvas.setPen(outline ? QPen(ToQColor(color)) : QPen(Qt::NoPen));
  canvas.drawPolygon(triangle);
  canvas.restore();
}
