/*
 * Implements a gradient panel and a gradient button that each render into an off-screen QImage the
 * size of the widget; DoDraw fills that image and paintEvent only copies it to the screen. Most
 * setters just set fRequiresUpdate so the next paint redraws, while SetProgress and FullRefresh
 * redraw and repaint at once. After painting its own image, the panel makes every TAeroButton
 * below it redraw, and buttons with UseParent copy their patch of the panel's image as background,
 * so the panel's image must be current before such a button draws. With UseFlowPanel on,
 * AlignControls also positions the panel's visible child widgets, run on resize, on a border width
 * change and, queued, when a child is added or removed.
 */
#include "AeroPanel.h"

#include "base/MathUtils.h"

#include <QApplication>
#include <QChildEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

namespace {

// Compares with <= against Right(r) and Bottom(r), so a point lying on those coordinates counts as
// a hit.
bool PtInRectInclusive(const QRect& r, const QPoint& p) {
  return p.x() >= r.x() && p.x() <= Right(r) && p.y() >= r.y() && p.y() <= Bottom(r);
}

// The rectangle pushed one pixel outwards on every side missing from the edges, so that the frame line of
// that side falls outside the image.
QRect PushOutMissingEdges(QRect r, TDrawEdges edges) {
  // Example: edges without deLeft and r = (0,0,100,20) gives left -1, so the frame's left line is
  // drawn at x -1 and clipped away.
  int left = r.x(), top = r.y(), right = Right(r), bottom = Bottom(r);
  if (!edges.Contains(TDrawEdge::deLeft))
    --left;
  if (!edges.Contains(TDrawEdge::deTop))
    --top;
  if (!edges.Contains(TDrawEdge::deRight))
    ++right;
  if (!edges.Contains(TDrawEdge::deBottom))
    ++bottom;
  return RectLTRB(left, top, right, bottom);
}

void ResizeBuffer(QImage& buffer, const QSize& size) {
  // Reallocates only when the size differs; a zero size yields a null image, which both DoDraw
  // methods check for and then return.
  if (buffer.size() != size)
    buffer = QImage(size, QImage::Format_ARGB32_Premultiplied);
}

void DrawTextAt(QPainter& p, int x, int y, const QString& text, TColor color) {
  p.setPen(ToQColor(color));
  // drawText with a point takes the baseline, so adding the ascent makes y the top of the text.
  p.drawText(x, y + p.fontMetrics().ascent(), text);
}

}  // namespace

QString DefaultDialogFontFace() {
  return QGuiApplication::font().family();
}

// ---- TAeroPanel

TAeroPanel::TAeroPanel(QWidget* parent) : QWidget(parent) {
  // The buffer covers the whole widget, so Qt need not erase the background before paintEvent.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void TAeroPanel::SetAeroStyle(TAeroStyle value) {
  fAeroStyle = value;
  fRequiresUpdate = true;
}

void TAeroPanel::SetAeroDirection(TAeroDirection value) {
  fAeroDirection = value;
  fRequiresUpdate = true;
}

void TAeroPanel::SetDrawEdges(TDrawEdges value) {
  fDrawEdges = value;
  fRequiresUpdate = true;
}

void TAeroPanel::SetColor(TColor value) {
  fColor = value;
  fRequiresUpdate = true;
}

void TAeroPanel::SetFontColor(TColor value) {
  fFontColor = value;
  fRequiresUpdate = true;
}

void TAeroPanel::SetBorderWidth(int value) {
  fBorderWidth = value;
  fRequiresUpdate = true;
  // The border width shrinks the client area the flow layout uses, so the children are placed
  // again.
  AlignControls();
}

void TAeroPanel::SetAlignment(TAlignment value) {
  fAlignment = value;
  fRequiresUpdate = true;
}

void TAeroPanel::SetCaption(const QString& value) {
  fCaption = value;
  fRequiresUpdate = true;
  // Keeps CaptionRight current at once, without waiting for a paint.
  ComputeCaptionRight();
}

void TAeroPanel::SetProgress(int value) {
  fProgress = value;
  // Redraws and repaints synchronously rather than marking the buffer and waiting for a paint.
  DoDraw(fColor);
  repaint();
}

void TAeroPanel::SetUseFlowPanel(bool value) {
  fUseFlowPanel = value;
  AlignControls();
}

void TAeroPanel::ImageClick(int image) {
  if (OnImageClick)
    OnImageClick(this, image);
}

QFont TAeroPanel::CaptionFont() const {
  QFont f = font();
  f.setFamily(DefaultDialogFontFace());
  return f;
}

// Sums the widths of all shown slots, slot 3 included even as a close button. Example: two
// 16-pixel images in a 200-pixel panel with ImageLeft -1 start at (200-32)/2 = 84; with -2 they
// start at 200-32-bw. With no images the start is the border, plus ImageLeft only when the flag is
// set and ImageLeft is positive.
int TAeroPanel::ImageStartX(bool addImageLeftWithoutImages) const {
  const int bw = fBorderWidth;
  int s = 0;
  for (size_t i = 0; i < 4; ++i)
    if (fImages[i] && fImageIndex[i] >= 0)
      s += fImages[i]->Width();
  if (s > 0) {
    if (fImageLeft == -1)
      return (width() - s) / 2;
    if (fImageLeft == -2)
      return width() - s - bw;
    return bw + fImageLeft;
  }
  return addImageLeftWithoutImages && fImageLeft > 0 ? bw + fImageLeft : bw;
}

void TAeroPanel::DoDraw(TColor aColor) {
  ResizeBuffer(fDoubleBuffer, size());
  if (fDoubleBuffer.isNull())
    return;
  const int w = width();
  const int h = height();
  const int bw = fBorderWidth;
  QRect r(0, 0, w, h);
  // The caption's box inside the border; its left side is moved past the images further down.
  QRect t = RectLTRB(bw, bw, w - bw, h - bw);
  // clWindowText acts as a marker: the caption then gets a colour chosen by ContrastTextColor for
  // the panel's colour.
  const TColor textColor = fFontColor == clWindowText ? ContrastTextColor(fColor) : fFontColor;

  QPainter p(&fDoubleBuffer);
  // The frame is drawn on the pushed-out rectangle and then shrunk by one pixel, so the background
  // fills everything inside the frame line.
  r = PushOutMissingEdges(r, fDrawEdges);
  FrameRect(p, r, ChangeLuminance(fColor, fBorderColorOffset));
  r.adjust(1, 1, -1, -1);
  PaintAeroBackground(p, r, fAeroStyle, fAeroDirection, aColor);
  if (fProgress > 0) {
    // Progress is in thousandths of the width minus two. Example: w 202 and progress 500 give a
    // right edge of Round(0.5 * 200) = 100, and that part is painted again with the offset colour.
    r = RectLTRB(r.x(), r.y(), static_cast<int>(Round(fProgress / 1000.0 * (w - 2))), Bottom(r));
    PaintAeroBackground(p, r, fAeroStyle, fAeroDirection, ChangeLuminance(aColor, fProgressColorOffset));
  }

  int x = ImageStartX(true);
  // Images run left to right with a 4-pixel gap; a close button is pinned 3 pixels below the top
  // border at the right edge and does not move x on.
  for (size_t slot = 0; slot < 4; ++slot) {
    TCustomImageList* list = fImages[slot];
    if (!list || fImageIndex[slot] < 0)
      continue;
    const bool closeButton = slot == 3 && fCloseButton;
    const int ix = closeButton ? w - bw - list->Width() : x;
    const int iy = closeButton ? bw + 3 : (fImageTop == -1 ? (h - list->Height()) / 2 : bw + fImageTop);
    // Kept for hit testing in mousePressEvent.
    fImageRects[slot] = QRect(ix, iy, list->Width(), list->Height());
    list->Draw(p, ix, iy, fImageIndex[slot], true);
    if (!closeButton)
      x += list->Width() + 4;
  }

  // With ImageLeft -2 the images sit at the right, so the caption starts back at the border.
  if (fImageLeft == -2)
    x = bw;
  t = RectLTRB(x, t.y(), Right(t), Bottom(t));
  fCaptionRight = x;
  if (!fCaption.isEmpty()) {
    p.setFont(CaptionFont());
    p.setPen(ToQColor(textColor));
    int flags = Qt::TextSingleLine | Qt::AlignVCenter;
    switch (fAlignment) {
      case TAlignment::taLeftJustify: flags |= Qt::AlignLeft; break;
      case TAlignment::taRightJustify: flags |= Qt::AlignRight; break;
      case TAlignment::taCenter: flags |= Qt::AlignHCenter; break;
    }
    // The text is elided to fit t, but fCaptionRight below uses the full width, so it can lie past
    // t's right edge.
    p.drawText(t, flags, p.fontMetrics().elidedText(fCaption, Qt::ElideRight, std::max(t.width(), 0)));
    fCaptionRight = x + p.fontMetrics().horizontalAdvance(fCaption);
  }
  // Handlers draw on the buffer after the caption, so their output lies on top.
  if (OnPaint)
    OnPaint(this, p);
  p.end();
  // Cleared before the buttons draw, since UseParent buttons read this buffer.
  fRequiresUpdate = false;

  // Runs after p.end so the buttons copy the finished image; findChildren searches all
  // descendants. The buttons only redraw their buffers here and are not repainted.
  for (TAeroButton* button : findChildren<TAeroButton*>())
    button->DoDraw();
}

void TAeroPanel::FullRefresh() {
  DoDraw(fColor);
  repaint();
}

void TAeroPanel::ComputeCaptionRight() {
  // As DoDraw places the caption: after the images that show, but the close button.
  int x = ImageStartX(false);
  for (size_t slot = 0; slot < 4; ++slot)
    if (fImages[slot] && fImageIndex[slot] >= 0 && !(slot == 3 && fCloseButton))
      x += fImages[slot]->Width() + 4;
  if (fImageLeft == -2)
    x = fBorderWidth;
  if (fCaption.isEmpty()) {
    fCaptionRight = x;
    return;
  }
  // Measures with the caption font directly, as no painter exists here.
  fCaptionRight = x + QFontMetrics(CaptionFont()).horizontalAdvance(fCaption);
}

void TAeroPanel::Loaded() {
  // Only marks the buffer; the drawing happens at the next paint.
  fRequiresUpdate = true;
}

void TAeroPanel::paintEvent(QPaintEvent*) {
  if (fRequiresUpdate)
    DoDraw(fColor);
  QPainter p(this);
  // Copies the whole buffer whatever region was exposed.
  p.drawImage(0, 0, fDoubleBuffer);
}

void TAeroPanel::mousePressEvent(QMouseEvent* event) {
  QWidget::mousePressEvent(event);
  const QPoint pos = event->position().toPoint();
  // Every slot whose last drawn rectangle holds the point fires, in slot order.
  for (int slot = 0; slot < 4; ++slot) {
    const QRect& r = fImageRects[static_cast<size_t>(slot)];
    if (!r.isEmpty() && PtInRectInclusive(r, pos))
      ImageClick(slot);
  }
}

void TAeroPanel::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  fRequiresUpdate = true;
  AlignControls();
}

void TAeroPanel::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  fRequiresUpdate = true;
}

void TAeroPanel::childEvent(QChildEvent* event) {
  QWidget::childEvent(event);
  // Queued, so the layout runs from the event loop after the child notification finishes, not
  // while the child may still be under construction.
  if (fUseFlowPanel && (event->added() || event->removed()))
    QMetaObject::invokeMethod(this, &TAeroPanel::AlignControls, Qt::QueuedConnection);
}

void TAeroPanel::AlignControls() {
  // fAligning keeps a nested call from running while this layout moves children or changes the
  // height.
  if (!fUseFlowPanel || fAligning)
    return;
  std::vector<QWidget*> children;
  // Only direct, non-window, non-hidden child widgets take part, in the order children() lists
  // them.
  for (QObject* o : this->children())
    if (auto* w = qobject_cast<QWidget*>(o); w && !w->isWindow() && !w->isHidden())
      children.push_back(w);
  if (children.empty())
    return;
  fAligning = true;
  const QMargins m = contentsMargins();
  const QRect client = rect().adjusted(fBorderWidth + m.left(), fBorderWidth + m.top(), -fBorderWidth - m.right(),
                                       -fBorderWidth - m.bottom());
  using F = TFlowStyle;
  const F fs = FFlowStyle;
  // Row styles are those whose first words are LeftRight or RightLeft; fromRight and fromBottom
  // give the starting corner.
  const bool rows = fs == F::fsLeftRightTopBottom || fs == F::fsRightLeftTopBottom || fs == F::fsLeftRightBottomTop ||
                    fs == F::fsRightLeftBottomTop;
  const bool fromRight = fs == F::fsRightLeftTopBottom || fs == F::fsTopBottomRightLeft ||
                         fs == F::fsRightLeftBottomTop || fs == F::fsBottomTopRightLeft;
  const bool fromBottom = fs == F::fsLeftRightBottomTop || fs == F::fsBottomTopLeftRight ||
                          fs == F::fsRightLeftBottomTop || fs == F::fsBottomTopRightLeft;
  const int rowDirection = fromBottom ? -1 : 1;
  const int columnDirection = fromRight ? -1 : 1;
  int x = fromRight ? Right(client) : client.x();
  int y = fromBottom ? Bottom(client) : client.y();
  int extent = 0;  // the current row's height or the current column's width
  bool lineHoldsSomething = false;
  for (QWidget* child : children) {
    const int cx = child->width();
    const int cy = child->height();
    if (rows && !fromRight) {
      // A line wraps only when it already holds a child, so a child wider than the client area
      // still goes on a line of its own; the step is the tallest child seen on the line.
      if (lineHoldsSomething && x + cx >= Right(client) && FAutoWrap) {
        y += extent * rowDirection;
        x = client.x();
        extent = 0;
        lineHoldsSomething = false;
      }
    } else if (rows) {
      // In right-to-left rows x is moved back first, so it is the child's left edge when tested
      // and placed.
      x -= cx;
      if (lineHoldsSomething && x <= 0 && FAutoWrap) {
        y += extent * rowDirection;
        x = Right(client) - cx;
        extent = 0;
        lineHoldsSomething = false;
      }
    } else if (!fromBottom) {
      if (lineHoldsSomething && y + cy >= Bottom(client) && FAutoWrap) {
        x += extent * columnDirection;
        y = client.y();
        extent = 0;
        lineHoldsSomething = false;
      }
    } else {
      // Likewise, in bottom-to-top columns y becomes the child's top edge before the test.
      y -= cy;
      if (lineHoldsSomething && y <= 0 && FAutoWrap) {
        x += extent * columnDirection;
        y = Bottom(client) - cy;
        extent = 0;
        lineHoldsSomething = false;
      }
    }
    int px = x;
    int py = y;
    // In bottom-to-top rows y marks the row's bottom line, so the child is lifted by its own
    // height; right-to-left columns do the same with x.
    if (fs == F::fsLeftRightBottomTop || fs == F::fsRightLeftBottomTop)
      py -= cy;
    if (fs == F::fsTopBottomRightLeft || fs == F::fsBottomTopRightLeft)
      px -= cx;
    child->move(px, py);
    // extent tracks the largest cross size on the line and becomes the step at the next wrap.
    extent = std::max(extent, rows ? cy : cx);
    lineHoldsSomething = true;
    if (rows && !fromRight)
      x += cx;
    else if (!rows && !fromBottom)
      y += cy;
    // A UseParent button's background depends on where it sits in the panel, so it is redrawn
    // after each move.
    if (auto* button = qobject_cast<TAeroButton*>(child); button && button->UseParent())
      button->FullRefresh();
  }
  if (fAutoSizeHeight && rows) {
    // Example with client top 0: two rows of 24-pixel children put the second row at y 24, so the
    // height becomes 24 + 24 + 2 = 50.
    const int newHeight = y + extent + 2;
    if (newHeight != height())
      setFixedHeight(newHeight);
  }
  fAligning = false;
}

// ---- TAeroButton

TAeroButton::TAeroButton(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_Hover);
}

void TAeroButton::SetAeroStyle(TAeroStyle value) {
  fAeroStyle = value;
  fRequiresUpdate = true;
}

void TAeroButton::SetAeroDirection(TAeroDirection value) {
  fAeroDirection = value;
  fRequiresUpdate = true;
}

void TAeroButton::SetImageIndex(int value) {
  fImageIndex = value;
  AdjustAutoSize();
}

void TAeroButton::SetCaption(const QString& value) {
  fCaption = value;
  AdjustAutoSize();
  fRequiresUpdate = true;
}

void TAeroButton::SetStyle(TAeroButtonStyle value) {
  fStyle = value;
  fRequiresUpdate = true;
}

void TAeroButton::SetHasSubFolderArrow(bool value) {
  fHasSubFolderArrow = value;
  fRequiresUpdate = true;
}

void TAeroButton::SetDrawEdges(bool value) {
  fDrawEdges = value;
  fRequiresUpdate = true;
}

void TAeroButton::SetImages(TCustomImageList* value) {
  fImages = value;
  AdjustAutoSize();
}

void TAeroButton::SetAutoSize(bool value) {
  fAutoSize = value;
  AdjustAutoSize();
}

void TAeroButton::SetDropDownMenu(QMenu* value) {
  fDropDownMenu = value;
  fRequiresUpdate = true;
}

void TAeroButton::SetDown(bool value) {
  fDown = value;
  fState = value ? TAeroButtonState::bsPressed : TAeroButtonState::bsNormal;
}

void TAeroButton::SetColor(TColor value) {
  fColor = value;
  fRequiresUpdate = true;
}

void TAeroButton::SetFontColor(TColor value) {
  fFontColor = value;
  fRequiresUpdate = true;
}

void TAeroButton::DrawContent(QImage&, bool&) {}

void TAeroButton::DrawImage(QImage& bitmap, int x, int y) {
  QPainter p(&bitmap);
  const bool enabled = isEnabled();
  if (fImages) {
    p.save();
    fImages->Draw(p, x == -1 ? 4 : x, y == -1 ? (height() - fImages->Height()) / 2 : y, fImageIndex, enabled);
    p.restore();
  } else if (!fIcon.isNull()) {
    p.drawImage(x == -1 ? 4 : x, y == -1 ? (height() - fIcon.height()) / 2 : y, fIcon);
  }
}

QSize TAeroButton::CaptionSize() const {
  QFont f = font();
  f.setFamily(DefaultDialogFontFace());
  const QFontMetrics fm(f);
  return QSize(fm.horizontalAdvance(fCaption), fm.height());
}

QSize TAeroButton::GetDesiredSize() const {
  // Example: a caption 60 wide and 15 high with a 16-pixel image list and no arrow gives 60 + 10 +
  // 20 = 90 by 21; the arrow zone adds 16.
  const int arrow = fHasSubFolderArrow || fDropDownMenu ? 16 : 0;
  if (!fCaption.isEmpty()) {
    const QSize text = CaptionSize();
    return QSize(text.width() + 10 + (fImages ? fImages->Width() + 4 : 0) + arrow, text.height() + 6);
  }
  if (fImages)
    return QSize(fImages->Width() + 4, fImages->Height() + 4);
  return QSize(-1, -1);
}

void TAeroButton::AdjustAutoSize() {
  if (!fAutoSize)
    return;
  const QSize text = CaptionSize();
  const int arrow = fHasSubFolderArrow || fDropDownMenu ? 16 : 0;
  // Same width rule as GetDesiredSize, but the caption's measure is used even when empty, so an
  // image-only button is 14 pixels wider than its image and one text line plus 6 high.
  const QSize wanted(text.width() + (fImages ? fImages->Width() + 14 : 10) + arrow, text.height() + 6);
  if (wanted != size())
    resize(wanted);
}

void TAeroButton::PaintBackground(TColor back, int lumaOffset) {
  const int w = width();
  const int h = height();
  const QRect all(0, 0, w, h);
  const bool framedState = fState == TAeroButtonState::bsHot || fState == TAeroButtonState::bsPressed;
  TAeroPanel* panel = nullptr;
  // Walks up the ancestors, so the panel may be any level above, not just the parent.
  if (fUseParent)
    for (QWidget* a = parentWidget(); a && !panel; a = a->parentWidget())
      panel = qobject_cast<TAeroPanel*>(a);

  QPainter p(&fDoubleBuffer);
  if (!framedState || fStyle == TAeroButtonStyle::bsSeparator) {
    if (panel) {
      const QPoint at = mapTo(panel, QPoint(0, 0));
      // The fill is drawn first and the copy replaces pixels, so parts of the button lying outside
      // the panel's image keep Color.
      p.setCompositionMode(QPainter::CompositionMode_Source);
      p.fillRect(all, ToQColor(fColor));
      p.drawImage(QPoint(0, 0), panel->DoubleBuffer(), QRect(at, size()));
      p.end();
      if (fHasSubFolderArrow)
        PaintSeparatorLine(fDoubleBuffer, QRect(w - 16, 0, 1, h));
      return;
    }
    if (fFlat)
      PaintAeroBackground(p, all, TAeroStyle::asNone, fAeroDirection, back);
    else if (fDrawEdges)
      PaintAeroFrame(p, PushOutMissingEdges(all, fDrawEdgesType), fAeroStyle, fAeroDirection, back, 0, false);
    else
      PaintAeroBackground(p, all, fAeroStyle, fAeroDirection, back);
    return;
  }
  // Hot or pressed buttons get the frame darkened or lightened by lumaOffset.
  if (fHasSubFolderArrow) {
    PaintAeroFrame(p, all, fAeroStyle, fAeroDirection, back, lumaOffset, false);
    p.end();
    PaintSeparatorLine(fDoubleBuffer, QRect(w - 16, 0, 1, h));
    return;
  }
  PaintAeroFrame(p, PushOutMissingEdges(all, fDrawEdgesType), fAeroStyle, fAeroDirection, back, lumaOffset, false);
}

void TAeroButton::DoDraw() {
  ResizeBuffer(fDoubleBuffer, size());
  fRequiresUpdate = false;
  if (fDoubleBuffer.isNull())
    return;
  const bool enabled = isEnabled();
  // Enabled state wins over the stored state: disabled forces bsDisabled, re-enabling returns to
  // normal, and Down forces pressed.
  if (!enabled)
    fState = TAeroButtonState::bsDisabled;
  else if (fState == TAeroButtonState::bsDisabled)
    fState = TAeroButtonState::bsNormal;
  if (enabled && fDown)
    fState = TAeroButtonState::bsPressed;

  const TColor fontColor = fFontColor;
  TColor back = fColor;
  TColor text;
  if (enabled) {
    text = fontColor == clWindowText ? ContrastTextColor(fColor) : fontColor;
  } else if (fDisabledGray) {
    // The DisabledGray background replaces Color while disabled.
    back = 0xBBBBBB;
    text = fontColor == clWindowText ? ContrastTextColor(0xBBBBBB) : fontColor;
  } else {
    text = clSilver;
  }
  // With the defaults a hot button's colour is shifted by -25 and a pressed one's by -50.
  const int lumaOffset = fState == TAeroButtonState::bsHot       ? fLumaOffsetHot
                         : fState == TAeroButtonState::bsPressed ? fLumaOffsetPressed
                                                                 : 0;
  PaintBackground(back, lumaOffset);

  bool defaultDrawing = true;
  // Runs after the background, so an override draws over it and can stop all further drawing.
  DrawContent(fDoubleBuffer, defaultDrawing);
  if (!defaultDrawing)
    return;

  const int w = width();
  const int h = height();
  switch (fStyle) {
    case TAeroButtonStyle::bsSeparator:
      PaintSeparatorLine(fDoubleBuffer, QRect(0, 0, 1, h));
      return;
    case TAeroButtonStyle::bsCheveron: {
      QPainter p(&fDoubleBuffer);
      const TColor color = ChangeLuminance(back, -50);
      // Two chevrons 4 pixels apart along the direction. Example: a 20 by 20 button draws them at
      // (7,7) and, pointing left or right, at (11,7).
      const int x0 = (w - 6) / 2;
      const int y0 = (h - 6) / 2;
      const bool vertical = fCheveronDirection == TDrawEdge::deTop || fCheveronDirection == TDrawEdge::deBottom;
      DrawChevron(p, fCheveronDirection, color, x0, y0);
      DrawChevron(p, fCheveronDirection, color, vertical ? x0 : x0 + 4, vertical ? y0 + 4 : y0);
      return;
    }
    case TAeroButtonStyle::bsButton:
      break;
  }

  int imageX = 4;
  if (fCaption.isEmpty() && fImages)
    imageX = fHasSubFolderArrow ? (w - fImages->Width() - 16) / 2 : (w - fImages->Width()) / 2;
  int textOffset = 0;
  if (fImages) {
    DrawImage(fDoubleBuffer, imageX, -1);
    textOffset = fImages->Width();
  } else if (!fIcon.isNull()) {
    DrawImage(fDoubleBuffer, 4, -1);
    textOffset = fIcon.width();
  }

  QPainter p(&fDoubleBuffer);
  p.setFont(font());
  const int textHeight = p.fontMetrics().height();
  if (!fCaption.isEmpty()) {
    // The shadow sits one pixel right and down and is drawn first, so the caption covers most of
    // it.
    if (fTextShadow)
      DrawTextAt(p, textOffset + 9, (h - textHeight) / 2 + 1, fCaption, ChangeLuminance(back, -50));
    const TColor captionColor = enabled ? text : (fDisabledGray ? ChangeLuminance(text, -25) : clSilver);
    DrawTextAt(p, textOffset + 8, (h - textHeight) / 2, fCaption, captionColor);
  }
  p.setPen(Qt::NoPen);
  p.setBrush(ToQColor(text));
  // The arrows use the text colour: a right-pointing triangle 8 high inside the arrow zone, or a
  // down-pointing one 8 wide and 4 high for a menu.
  if (fHasSubFolderArrow) {
    const int y = (h - 8) / 2;
    const QPoint triangle[] = {{w - 10, y}, {w - 6, y + 4}, {w - 10, y + 8}};
    p.drawPolygon(triangle, 3);
  } else if (fDropDownMenu) {
    const int y = (h - 4) / 2;
    const QPoint triangle[] = {{w - 14, y}, {w - 6, y}, {w - 10, y + 4}};
    p.drawPolygon(triangle, 3);
  }
}

void TAeroButton::FullRefresh() {
  DoDraw();
  repaint();
}

void TAeroButton::paintEvent(QPaintEvent*) {
  if (fRequiresUpdate)
    DoDraw();
  QPainter p(this);
  p.drawImage(0, 0, fDoubleBuffer);
}

void TAeroButton::enterEvent(QEnterEvent* event) {
  QWidget::enterEvent(event);
  if (!isEnabled())
    return;
  fState = TAeroButtonState::bsHot;
  DoDraw();
  repaint();
}

void TAeroButton::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  if (!isEnabled())
    return;
  // Stays pressed while the drop-down menu is open.
  fState = fPopupDown ? TAeroButtonState::bsPressed : TAeroButtonState::bsNormal;
  DoDraw();
  repaint();
}

void TAeroButton::mousePressEvent(QMouseEvent* event) {
  QWidget::mousePressEvent(event);
  // Any mouse button shows the pressed look; only a left press on a plain button with a menu opens
  // it.
  fState = TAeroButtonState::bsPressed;
  FullRefresh();
  if (event->button() != Qt::LeftButton || fStyle != TAeroButtonStyle::bsButton || !fDropDownMenu)
    return;
  QPoint at = mapToGlobal(QPoint(0, height()));
  // If the button's bottom lies below three quarters of the screen height (750 on a 1000-pixel
  // screen), the menu opens at the button's top instead.
  if (const QScreen* s = screen(); s && at.y() > Round(0.75 * s->geometry().height()))
    at = mapToGlobal(QPoint(0, 0));
  fPopupDown = true;
  // exec blocks until the menu closes; fPopupDown is true throughout so leaveEvent keeps the
  // pressed look.
  fDropDownMenu->exec(at);
  fPopupDown = false;
}

void TAeroButton::mouseReleaseEvent(QMouseEvent* event) {
  fState = TAeroButtonState::bsHot;
  FullRefresh();
  QWidget::mouseReleaseEvent(event);
  if (event->button() != Qt::LeftButton)
    return;
  if (OnClick)
    OnClick(this);
  // OnButtonClick skips releases in the arrow zone: with width 100 and an arrow only x below 84
  // counts.
  if (fStyle == TAeroButtonStyle::bsButton && (!fHasSubFolderArrow || event->position().x() < width() - 16) && OnButtonClick)
    OnButtonClick(this);
}

void TAeroButton::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::EnabledChange) {
    // Marks and schedules a paint, so DoDraw picks up the disabled or normal state.
    fRequiresUpdate = true;
    update();
  }
}

void TAeroButton::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The buffer is reallocated to the new size at the next DoDraw.
  fRequiresUpdate = true;
}
