/*
 * Paints a button widget: an optional filled background and bevel frame, a glyph made of an
 * image-list image and/or one character of a glyph font, and a caption placed around the glyph by
 * TTextAlign. Free helpers compute the layout and the pulse colour that the Animate timer steps
 * through. Mouse and enable events keep fHot, fMouseDown and fDown, which select colours and press
 * offsets at paint time. The hot-track font is derived from the widget's font once, on the first
 * paint.
 */
#include "MirelTransparentButton.h"

#include "graphics/AeroPaint.h"
#include "graphics/ImageList.h"
#include "base/MathUtils.h"

#include <QEnterEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <cmath>
#include <numbers>

namespace {

// One pulse cycle is 250 steps of 20 ms, five seconds.
constexpr int PulseSteps = 250;
constexpr int PulseInterval = 20;  // ms per step

// A bottom caption puts the glyph at the top; see GlyphCellRect.
bool IsBottomAlign(TTextAlign a) {
  return a == TTextAlign::ttaBottomRight || a == TTextAlign::ttaBottom || a == TTextAlign::ttaBottomLeft;
}

bool IsTopAlign(TTextAlign a) {
  return a == TTextAlign::ttaTopLeft || a == TTextAlign::ttaTop || a == TTextAlign::ttaTopRight;
}

// A highlight copy one pixel down and right, with the shadow-coloured text drawn over it, gives
// the disabled look.
void DrawEmbossed(QPainter& canvas, const QRect& rect, int flags, const QString& text) {
  canvas.setPen(ToQColor(clBtnHighlight));
  canvas.drawText(rect.translated(1, 1), flags, text);
  canvas.setPen(ToQColor(clBtnShadow));
  canvas.drawText(rect, flags, text);
}

// Uses whole point sizes; a font with neither a positive pixel nor a positive point size is left
// unchanged.
void ScaleFontBy(QFont& font, int32_t M, int32_t D) {
  if (font.pixelSize() > 0)
    font.setPixelSize(MulDiv(font.pixelSize(), M, D));
  else if (font.pointSize() > 0)
    font.setPointSize(MulDiv(font.pointSize(), M, D));
}

// Copies whichever unit the source font is set in.
void CopyHeight(QFont& to, const QFont& from) {
  if (from.pixelSize() > 0)
    to.setPixelSize(from.pixelSize());
  else
    to.setPointSizeF(from.pointSizeF());
}

void CopyStyle(QFont& to, const QFont& from) {
  to.setWeight(from.weight());
  to.setItalic(from.italic());
  to.setUnderline(from.underline());
  to.setStrikeOut(from.strikeOut());
}

}  // namespace

// Starts from the hot-track font and takes each aspect from font unless its Preserve option is
// set. With only hoPreserveColor, the hot-track colour stays, while height, family, pitch and
// style come from font.
TColoredFont DeriveHotTrackFont(const TColoredFont& font, const TColoredFont& hotTrack, TTrackFontOptions options) {
  using enum TTrackFontOption;
  TColoredFont result = hotTrack;
  if (!options.Contains(hoPreserveColor))
    result.Color = font.Color;
  if (!options.Contains(hoPreserveHeight))
    CopyHeight(result.Font, font.Font);
  if (!options.Contains(hoPreserveName))
    result.Font.setFamily(font.Font.family());
  if (!options.Contains(hoPreservePitch))
    result.Font.setFixedPitch(font.Font.fixedPitch());
  if (!options.Contains(hoPreserveStyle))
    CopyStyle(result.Font, font.Font);
  return result;
}

// A raised cosine over one cycle: step 0 gives 0, step 125 gives 250, and step 250 wraps back to
// 0.
int PulseWeight(int step) {
  const double a = static_cast<double>(step % PulseSteps);
  return static_cast<int>(Round((0.5 - 0.5 * std::cos(2 * std::numbers::pi * a / PulseSteps)) * PulseSteps));
}

TColor PulseColor(TColor from, TColor to, int step) {
  const int w = PulseWeight(step);
  // w weights from and the rest weights to: w 0 yields to, w 250 yields from. Each channel is
  // rounded by MulDiv.
  const auto mix = [w](int f, int t) { return MulDiv(f, w, PulseSteps) + MulDiv(t, PulseSteps - w, PulseSteps); };
  return RGBColor(mix(GetRValue(from), GetRValue(to)), mix(GetGValue(from), GetGValue(to)),
                  mix(GetBValue(from), GetBValue(to)));
}

// The glyph sits spacing from the top when the caption is below, spacing from the bottom when it
// is above, otherwise centred. A 80 by 40 button, a 20 by 20 glyph, spacing 4 and ttaBottom give
// left 30, top 4.
QRect GlyphCellRect(QSize button, QSize glyph, TTextAlign align, int spacing, int glyphTopOffset) {
  int top;
  if (IsBottomAlign(align))
    top = spacing;
  else if (IsTopAlign(align))
    top = button.height() - glyph.height() - spacing;
  else
    top = (button.height() - glyph.height()) / 2;
  top += glyphTopOffset;
  const int left = (align == TTextAlign::ttaLeft || align == TTextAlign::ttaRight)
                       ? spacing
                       : (button.width() - glyph.width()) / 2;
  return QRect(QPoint(left, top), glyph);
}

QSize GlyphCellSize(QSize character, const TCustomImageList* images) {
  // The cell is 10% wider than the character, so 20 becomes 22. Without a character it is a square
  // the image list's width, or 0 by 0 without images.
  const int width = MulDiv(character.width(), 11, 10);
  if (width > 0)
    return {width, character.height()};
  const int side = images ? images->Width() : 0;
  return {side, side};
}

// Top and bottom alignments place the text off the caption rect's edges. With ttaBottom, a rect at
// top 4 and height 20 gives bottom 24; spacing 4 puts the text at y 28.
QPoint CaptionPosition(QSize button, QSize text, const QRect& captionRect, TTextAlign align, int spacing) {
  const int s = spacing, w = button.width(), h = button.height(), tw = text.width(), th = text.height();
  const int rTop = captionRect.top(), rBottom = captionRect.top() + captionRect.height();
  switch (align) {
  case TTextAlign::ttaTopLeft:
    return {s, rTop - th - s};
  case TTextAlign::ttaTop:
    return {w / 2 - tw / 2, rTop - th - s};
  case TTextAlign::ttaTopRight:
    return {w - tw - s, rTop - th - s};
  case TTextAlign::ttaRight:
    return {w - tw - s, h / 2 - th / 2};
  case TTextAlign::ttaBottomRight:
    return {w - tw - s, rBottom + s};
  case TTextAlign::ttaBottom:
    return {w / 2 - tw / 2, rBottom + s};
  case TTextAlign::ttaBottomLeft:
    return {s, rBottom + s};
  case TTextAlign::ttaLeft:
    return {captionRect.left(), (h - th) / 2 - 1};
  case TTextAlign::ttaCenter:
    break;
  }
  // ttaCenter centres the text in the button.
  return {w / 2 - tw / 2, h / 2 - th / 2};
}

TMiTransparentButton::TMiTransparentButton(QWidget* parent) : QWidget(parent) {
  fGlyphFont.setFamily(QStringLiteral("Wingdings"));
  // Makes the widget receive hover events.
  setAttribute(Qt::WA_Hover);
}

TMiTransparentButton::~TMiTransparentButton() {
  StopAnimate();
}

void TMiTransparentButton::SetGlyphFont(const QFont& value) {
  fGlyphFont = value;
  update();
}

void TMiTransparentButton::SetGlyphFontColor(TColor value) {
  fGlyphFontColor = value;
  update();
}

void TMiTransparentButton::SetGlyphFontChar(QChar value) {
  fGlyphFontChar = value;
  update();
}

void TMiTransparentButton::SetGlyphDownColor(TColor value) {
  fGlyphDownColor = value;
  update();
}

void TMiTransparentButton::SetGlyphTopOffset(int value) {
  fGlyphTopOffset = value;
  update();
}

void TMiTransparentButton::SetHotTrackFont(const QFont& value) {
  fHotTrackFont.Font = value;
  update();
}

void TMiTransparentButton::SetHotTrackFontColor(TColor value) {
  fHotTrackFont.Color = value;
  update();
}

void TMiTransparentButton::SetHotTrackFontOptions(TTrackFontOptions value) {
  fHotTrackFontOptions = value;
  update();
}

void TMiTransparentButton::SetBorderWidth(int value) {
  fBorderWidth = value;
  update();
}

void TMiTransparentButton::SetImages(const TCustomImageList* value) {
  fImages = value;
  update();
}

void TMiTransparentButton::SetImageIndex(int value) {
  fImageIndex = value;
  update();
}

void TMiTransparentButton::SetCaption(const QString& value) {
  fCaption = value;
  update();
}

void TMiTransparentButton::SetFontColor(TColor value) {
  fFontColor = value;
  update();
}

void TMiTransparentButton::SetColor(TColor value) {
  fColor = value;
  update();
}

void TMiTransparentButton::SetDown(bool value) {
  // Setting the same value triggers no repaint.
  if (fDown == value)
    return;
  fDown = value;
  update();
}

void TMiTransparentButton::SetSpacing(int value) {
  fSpacing = value;
  update();
}

void TMiTransparentButton::SetTextAlign(TTextAlign value) {
  fTextAlign = value;
  update();
}

void TMiTransparentButton::SetTransparent(bool value) {
  fTransparent = value;
  update();
}

void TMiTransparentButton::SetWordWrap(bool value) {
  fWordWrap = value;
  update();
}

void TMiTransparentButton::SetFrameStyle(TFrameStyle value) {
  fFrameStyle = value;
  update();
}

void TMiTransparentButton::Animate() {
  // A second Animate while one runs is ignored; the pulse restarts only after StopAnimate.
  if (fAniTimer)
    return;
  fAniStep = 0;
  fAniFrom = clWhite;
  // The pulse runs between white and the glyph colour resolved to RGB. Step 0 shows the glyph
  // colour.
  fAniTo = ColorToRGB(fGlyphFontColor);
  fAniTimer = new QTimer(this);
  fAniTimer->setInterval(PulseInterval);
  QObject::connect(fAniTimer, &QTimer::timeout, this, [this] { AniStep(); });
  fAniTimer->start();
  // The first colour applies at once instead of after 20 ms.
  AniStep();
}

void TMiTransparentButton::AniStep() {
  fAniColor = PulseColor(fAniFrom, fAniTo, fAniStep);
  fAniStep = (fAniStep + 1) % PulseSteps;
  update();
}

void TMiTransparentButton::StopAnimate() {
  if (!fAniTimer)
    return;
  // Deleting the timer ends the ticks; clNone makes DrawGlyph fall back to its usual colour
  // choice.
  delete fAniTimer;
  fAniTimer = nullptr;
  fAniColor = clNone;
  update();
}

void TMiTransparentButton::ChangeScale(int32_t M, int32_t D) {
  // Only the glyph font is scaled here; ScaleTree handles geometry and the widget's own font.
  if (M != D)
    ScaleFontBy(fGlyphFont, M, D);
}

void TMiTransparentButton::paintEvent(QPaintEvent*) {
  QPainter canvas(this);
  PaintBackgroundFrame(canvas);
  PaintGlyphAndCaption(canvas);
  DrawCaptionText(canvas);
}

// Does nothing here; paintEvent calls it last, after glyph and caption.
void TMiTransparentButton::DrawCaptionText(QPainter&) {}

void TMiTransparentButton::PaintBackgroundFrame(QPainter& canvas) {
  // Runs once. The setters in this file never reset fTrackFontSet, so later option, font or colour
  // changes are not merged again.
  if (!fTrackFontSet) {
    fHotTrackFont = DeriveHotTrackFont({font(), fFontColor}, fHotTrackFont, fHotTrackFontOptions);
    fTrackFontSet = true;
  }
  const QRect r = rect();
  if (!fTransparent) {
    TColor back = fColor;
    // With hot tracking, pressed or down darkens by 15 and hover by 8.
    if (fHotTrack && (fMouseDown || fDown))
      back = GetShadowColor(fColor, -15);
    else if (fHotTrack && fHot)
      back = GetShadowColor(fColor, -8);
    FillSolid(canvas, r, back);
  }
  if (fFrameStyle == TFrameStyle::fsNone)
    return;
  // sunken for fsIndent, raised otherwise; the outer lines grey
  const bool sunken = fFrameStyle == TFrameStyle::fsIndent;
  // Sunken frames draw grey on top and left and the highlight on bottom and right; raised frames
  // swap them.
  const QColor outer(0x80, 0x80, 0x80), light = ToQColor(clBtnHighlight);
  // Each ring is inset one more pixel, so a border width of 2 draws two nested outlines.
  for (int i = 0; i < fBorderWidth; ++i) {
    const QRect f = r.adjusted(i, i, -i, -i);
    canvas.setPen(sunken ? outer : light);
    canvas.drawLine(f.topLeft(), f.topRight());
    canvas.drawLine(f.topLeft(), f.bottomLeft());
    canvas.setPen(sunken ? light : outer);
    canvas.drawLine(f.bottomLeft(), f.bottomRight());
    canvas.drawLine(f.topRight(), f.bottomRight());
  }
}

void TMiTransparentButton::PaintGlyphAndCaption(QPainter& canvas) {
  const QFontMetrics gm(fGlyphFont);
  // With no character the width is 0, so GlyphCellSize falls back to the image list.
  const int charWidth = fGlyphFontChar.isNull() ? 0 : gm.horizontalAdvance(fGlyphFontChar);
  const QSize glyph = GlyphCellSize(QSize(charWidth, gm.height()), fImages);
  const QRect cell = GlyphCellRect(size(), glyph, fTextAlign, fSpacing, fGlyphTopOffset);
  if ((fImages && fImages->Count() > 0) || !fGlyphFontChar.isNull())
    DrawGlyph(cell, canvas);
  if (fCaption.isEmpty())
    return;

  const bool hot = fHot && fHotTrack;
  const int flags = fWordWrap ? Qt::TextWordWrap : Qt::TextSingleLine;
  canvas.setFont(hot ? fHotTrackFont.Font : font());
  // The caption rect is the glyph cell shifted right by its width plus the spacing.
  const QRect captionRect = cell.translated(cell.width() + fSpacing, 0);
  // Single-line text is measured in an almost unbounded box; wrapped text is limited to the
  // widget's width.
  const QRect bounds =
      canvas.fontMetrics().boundingRect(QRect(0, 0, fWordWrap ? width() : 0x7FFF, 0x7FFF), flags, fCaption);
  QPoint at = CaptionPosition(size(), bounds.size(), captionRect, fTextAlign, fSpacing);
  // Shifts the caption by the same press offset that DrawGlyph gives the glyph.
  if (Pressed() && fShowPressed)
    at += QPoint(fPressOffset, fPressOffset);
  const QRect textRect(at, bounds.size());
  const int drawFlags = flags | Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextDontClip;
  if (!isEnabled())
    DrawEmbossed(canvas, textRect, drawFlags, fCaption);
  else {
    canvas.setPen(ToQColor(hot ? fHotTrackFont.Color : fFontColor));
    canvas.drawText(textRect, drawFlags, fCaption);
  }
  // Restores the widget font for whatever draws afterwards.
  canvas.setFont(font());
}

void TMiTransparentButton::DrawGlyph(const QRect& rect, QPainter& canvas) {
  QRect r = rect;
  if (Pressed() && fShowPressed)
    r.translate(fPressOffset, fPressOffset);
  if (fImages) {
    // Centres the image inside the cell.
    const int x = r.left() + (r.width() - fImages->Width()) / 2, y = r.top() + (r.height() - fImages->Height()) / 2;
    fImages->Draw(canvas, x, y, fImageIndex, isEnabled());
  }
  if (fGlyphFontChar.isNull())
    return;
  canvas.setFont(fGlyphFont);
  const int flags = Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextDontClip;
  const QString text(fGlyphFontChar);
  if (!isEnabled()) {
    DrawEmbossed(canvas, r, flags, text);
  } else {
    TColor color = fGlyphFontColor;
    // Colour precedence: animation, then hover, then down (the hot-track colour when no down
    // colour is set), then the glyph colour.
    if (fAniColor != clNone)
      color = fAniColor;
    else if (fHot && fHotTrack)
      color = fHotTrackFont.Color;
    else if (fDown)
      color = fGlyphDownColor != clNone ? fGlyphDownColor : fHotTrackFont.Color;
    canvas.setPen(ToQColor(color));
    canvas.drawText(r, flags, text);
  }
  canvas.setFont(font());
}

void TMiTransparentButton::enterEvent(QEnterEvent*) {
  fHot = true;
  update();
}

void TMiTransparentButton::leaveEvent(QEvent*) {
  fHot = false;
  update();
}

void TMiTransparentButton::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton)
    return;
  fMouseDown = true;
  update();
}

void TMiTransparentButton::mouseReleaseEvent(QMouseEvent* event) {
  // A release counts only if a left press started on this button.
  if (event->button() != Qt::LeftButton || !fMouseDown)
    return;
  fMouseDown = false;
  update();
  // Releasing outside clears the pressed look but gives no click.
  if (!rect().contains(event->position().toPoint()))
    return;
  // With fAllowAllUp, each click toggles the down state before OnClick runs.
  if (fAllowAllUp)
    SetDown(!fDown);
  if (OnClick)
    OnClick(this);
}

void TMiTransparentButton::changeEvent(QEvent* event) {
  if (event->type() == QEvent::EnabledChange) {
    // Enabling or disabling drops any press in progress, so no pressed look stays behind.
    fMouseDown = false;
    update();
  }
  QWidget::changeEvent(event);
}
