/*
 * A combo box that lets the platform paint itself first. When the bevel kind is not bkNone, it
 * paints over that a two-pixel frame in Color, a bevel from DrawEdge, and a button area filled
 * with Color that holds a grey down-pointing triangle. Each setter stores its value and repaints
 * only when the value changes. ButtonRect derives from BevelInside, so the bevel settings and the
 * button area agree.
 */
#include "BevelCombo.h"

#include <QPainter>
#include <QPolygon>

namespace {

// Only lowered and raised cuts draw a line here.
TBevelCut Drawn(TBevelCut cut) {
  return cut == TBevelCut::bvSpace ? TBevelCut::bvNone : cut;
}

}  // namespace

TSComboBox::TSComboBox(QWidget* parent) : QComboBox(parent) {}

void TSComboBox::SetButtonWidth(int value) {
  if (value != fButtonWidth) {
    fButtonWidth = value;
    update();
  }
}

void TSComboBox::SetBevelKind(TBevelKind value) {
  if (value != fBevelKind) {
    fBevelKind = value;
    update();
  }
}

void TSComboBox::SetBevelInner(TBevelCut value) {
  if (value != fBevelInner) {
    fBevelInner = value;
    update();
  }
}

void TSComboBox::SetBevelOuter(TBevelCut value) {
  if (value != fBevelOuter) {
    fBevelOuter = value;
    update();
  }
}

void TSComboBox::SetBevelEdges(TDrawEdges value) {
  if (value != fBevelEdges) {
    fBevelEdges = value;
    update();
  }
}

void TSComboBox::SetCtl3D(bool value) {
  if (value != fCtl3D) {
    fCtl3D = value;
    update();
  }
}

void TSComboBox::SetColor(TColor value) {
  if (value != fColor) {
    fColor = value;
    update();
  }
}

// Ctl3D off wins over the bevel kind; bkTile falls through to esNormal.
TEdgeLook TSComboBox::EdgeLook() const {
  if (!fCtl3D)
    return TEdgeLook::esMono;
  if (fBevelKind == TBevelKind::bkSoft)
    return TEdgeLook::esSoft;
  return fBevelKind == TBevelKind::bkFlat ? TEdgeLook::esFlat : TEdgeLook::esNormal;
}

void TSComboBox::PaintBevel(QPainter& canvas, QRect& rect) const {
  DrawEdge(canvas, rect, Drawn(fBevelOuter), Drawn(fBevelInner), fBevelEdges, EdgeLook(), false, true);
}

QRect TSComboBox::BevelInside() const {
  // Uses the same mapped cuts as PaintBevel, so the inside matches what is drawn.
  return InsideEdge(rect(), Drawn(fBevelOuter), Drawn(fBevelInner), fBevelEdges);
}

QRect TSComboBox::ButtonRect() const {
  const QRect r = BevelInside();
  // With ButtonWidth 0 the button is square: an inside 20 pixels high gives a button 20 wide at
  // its right end.
  const int width = fButtonWidth > 0 ? fButtonWidth : r.height();
  return RectLTRB(Right(r) - width, r.top(), Right(r), Bottom(r));
}

void TSComboBox::paintEvent(QPaintEvent* event) {
  // The base paints first, so everything below covers its frame and arrow.
  QComboBox::paintEvent(event);
  if (fBevelKind == TBevelKind::bkNone)
    return;
  QPainter canvas(this);
  QRect r = rect();
  // Two nested one-pixel frames in Color cover the platform's border before the bevel is drawn
  // over them.
  FrameRect(canvas, r, fColor);
  FrameRect(canvas, r.adjusted(1, 1, -1, -1), fColor);
  PaintBevel(canvas, r);
  const QRect button = ButtonRect();
  FillSolid(canvas, button, fColor);
  const QPoint c((button.left() + Right(button)) / 2, (button.top() + Bottom(button)) / 2);
  canvas.setBrush(ToQColor(RGBColor(128, 128, 128)));
  canvas.setPen(Qt::black);
  // A triangle 7 pixels wide and 3 high around the button's integer centre, grey with a black
  // outline.
  canvas.drawPolygon(QPolygon({c + QPoint(-3, -1), c + QPoint(3, -1), c + QPoint(0, 2)}));
}
