#include "MirelTransparentButton.h"

#include "graphics/AeroPaint.h"
#include "base/MathUtils.h"

#include <QEnterEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <cmath>
#include <numbers>

namespace {

constexpr int PulseSteps = 250;
constexpr int PulseInterval = 20;  // ms per step

bool IsBottomAlign(TTextAlign a) {
  return a == TTextAlign::ttaBottomRight || a == TTextAlign::ttaBottom || a == TTextAlign::ttaBottomLeft;
}

bool IsTopAlign(TTextAlign a) {
  return a == TTextAlign::ttaTopLeft || a == TTextAlign::ttaTop || a == TTextAlign::ttaTopRight;
}

void DrawEmbossed(QPainter& canvas, const QRect& rect, int flags, const QString& text) {
  canvas.setPen(ToQColor(clBtnHighlight));
  canvas.drawText(rect.translated(1, 1), flags, text);
  canvas.setPen(ToQColor(clBtnShadow));
  canvas.drawText(rect, flags, text);
}

void ScaleFontBy(QFont& font, int32_t M, int32_t D) {
  if (font.pixelSize() > 0)
    font.setPixelSize(MulDiv(font.pixelSize(), M, D));
  else if (font.pointSize() > 0)
    font.setPointSize(MulDiv(font.pointSize(), M, D));
}

}  // namespace

int PulseWeight(int step) {
  const double a = static_cast<double>(step % PulseSteps);
  return static_cast<int>(Round((0.5 - 0.5 * std::cos(2 * std::numbers::pi * a / PulseSteps)) * PulseSteps));
}

TColor PulseColor(TColor from, TColor to, int step) {
  const int w = PulseWeight(step);
  const auto mix = [w](int f, int t) { return MulDiv(f, w, PulseSteps) + MulDiv(t, PulseSteps - w, PulseSteps); };
  return RGBColor(mix(GetRValue(from), GetRValue(to)), mix(GetGValue(from), GetGValue(to)),
                  mix(GetBValue(from), GetBValue(to)));
}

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
  return {w / 2 - tw / 2, h / 2 - th / 2};
}

TMiTransparentButton::TMiTransparentButton(QWidget* parent) : QWidget(parent) {
  fGlyphFont.setFamily(QStringLiteral("Wingdings"));
  setAttribute(Qt::WA_Hover);
}

TMiTransparentButton::~TMiTransparentButton() = default;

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
  if (fAniTimer)
    return;
  fAniStep = 0;
  fAniTimer = std::make_unique<QTimer>();
  fAniTimer->setInterval(PulseInterval);
  QObject::connect(fAniTimer.get(), &QTimer::timeout, this, [this] { AniStep(); });
  fAniTimer->start();
  AniStep();
}

void TMiTransparentButton::AniStep() {
  fAniColor = PulseColor(clWhite, ColorToRGB(fGlyphFontColor), fAniStep);
  fAniStep = (fAniStep + 1) % PulseSteps;
  update();
}

void TMiTransparentButton::StopAnimate() {
  if (!fAniTimer)
    return;
  fAniTimer.reset();
  fAniColor = clNone;
  update();
}

void TMiTransparentButton::ChangeScale(int32_t M, int32_t D) {
  if (M != D)
    ScaleFontBy(fGlyphFont, M, D);
}

void TMiTransparentButton::paintEvent(QPaintEvent*) {
  QPainter canvas(this);
  PaintBackgroundFrame(canvas);
  PaintGlyphAndCaption(canvas);
}

void TMiTransparentButton::PaintBackgroundFrame(QPainter& canvas) {
  const QRect r = rect();
  if (!fTransparent) {
    TColor back = fColor;
    if (fHotTrack && (fMouseDown || fDown))
      back = GetShadowColor(fColor, -15);
    else if (fHotTrack && fHot)
      back = GetShadowColor(fColor, -8);
    FillSolid(canvas, r, back);
  }
  switch (fFrameStyle) {
  case TFrameStyle::fsNone:
    return;
  case TFrameStyle::fsIndent:
    canvas.setPen(QColor(0x80, 0x80, 0x80));
    canvas.drawLine(r.topLeft(), r.topRight());
    canvas.drawLine(r.topLeft(), r.bottomLeft());
    canvas.setPen(ToQColor(clBtnHighlight));
    canvas.drawLine(r.bottomLeft(), r.bottomRight());
    canvas.drawLine(r.topRight(), r.bottomRight());
    return;
  default:
    canvas.setPen(ToQColor(clBtnHighlight));
    canvas.drawLine(r.topLeft(), r.topRight());
    canvas.drawLine(r.topLeft(), r.bottomLeft());
    canvas.setPen(QColor(0x80, 0x80, 0x80));
    canvas.drawLine(r.bottomLeft(), r.bottomRight());
    canvas.drawLine(r.topRight(), r.bottomRight());
    return;
  }
}

void TMiTransparentButton::PaintGlyphAndCaption(QPainter& canvas) {
  const QFontMetrics gm(fGlyphFont);
  QSize glyph(MulDiv(gm.horizontalAdvance(fGlyphFontChar), 11, 10), gm.height());
  if (fGlyphFontChar.isNull() || glyph.width() <= 0)
    glyph = QSize(0, 0);
  const QRect cell = GlyphCellRect(size(), glyph, fTextAlign, fSpacing, fGlyphTopOffset);
  if (!fGlyphFontChar.isNull())
    DrawGlyph(cell, canvas);
  if (fCaption.isEmpty())
    return;

  const bool hot = fHot && fHotTrack;
  const int flags = fWordWrap ? Qt::TextWordWrap : Qt::TextSingleLine;
  canvas.setFont(font());
  const QRect captionRect = cell.translated(cell.width() + fSpacing, 0);
  const QRect bounds =
      canvas.fontMetrics().boundingRect(QRect(0, 0, fWordWrap ? width() : 0x7FFF, 0x7FFF), flags, fCaption);
  QPoint at = CaptionPosition(size(), bounds.size(), captionRect, fTextAlign, fSpacing);
  if (Pressed() && fShowPressed)
    at += QPoint(fPressOffset, fPressOffset);
  const QRect textRect(at, bounds.size());
  const int drawFlags = flags | Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextDontClip;
  if (!isEnabled()) {
    DrawEmbossed(canvas, textRect, drawFlags, fCaption);
    return;
  }
  canvas.setPen(ToQColor(hot ? fHotTrackFontColor : fFontColor));
  canvas.drawText(textRect, drawFlags, fCaption);
}

void TMiTransparentButton::DrawGlyph(const QRect& rect, QPainter& canvas) {
  canvas.setFont(fGlyphFont);
  QRect r = rect;
  if (Pressed() && fShowPressed)
    r.translate(fPressOffset, fPressOffset);
  const int flags = Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextDontClip;
  const QString text(fGlyphFontChar);
  if (!isEnabled()) {
    DrawEmbossed(canvas, r, flags, text);
  } else {
    TColor color = fGlyphFontColor;
    if (fAniColor != clNone)
      color = fAniColor;
    else if (fHot && fHotTrack)
      color = fHotTrackFontColor;
    else if (fDown)
      color = fGlyphDownColor != clNone ? fGlyphDownColor : fHotTrackFontColor;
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
  if (event->button() != Qt::LeftButton || !fMouseDown)
    return;
  fMouseDown = false;
  update();
  if (!rect().contains(event->position().toPoint()))
    return;
  if (fAllowAllUp)
    SetDown(!fDown);
  if (OnClick)
    OnClick(this);
}

void TMiTransparentButton::changeEvent(QEvent* event) {
  if (event->type() == QEvent::EnabledChange) {
    fMouseDown = false;
    update();
  }
  QWidget::changeEvent(event);
}
