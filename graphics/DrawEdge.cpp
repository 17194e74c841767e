/*
 * Draws bevelled edges from up to two one-pixel lines on the chosen sides of a rectangle, with
 * system colours chosen by cut, by outer or inner position, and by edge look. DrawEdge paints the
 * outer line on the rectangle and the inner line one pixel further in, optionally fills the rest,
 * and can hand the inner rectangle back. InsideEdge does the same shrinking without painting.
 */
#include "DrawEdge.h"

namespace {

struct TLineColors {
  TColor lightSide;  // left and top
  TColor darkSide;   // right and bottom
};

constexpr TColor cl3DDkShadow = SystemColor(21);
constexpr TColor cl3DLight = SystemColor(22);
constexpr TColor clWindowFrame = SystemColor(6);

// Flat and mono looks ignore the cut. For the normal and soft looks, a raised line is light on the
// left and top and a lowered one dark there, while soft trades which light and shadow colours the
// outer and inner lines get.
TLineColors ColorsOf(TBevelCut cut, bool outer, TEdgeLook look) {
  switch (look) {
  case TEdgeLook::esFlat:
    return outer ? TLineColors{clBtnShadow, clBtnShadow} : TLineColors{clBtnFace, clBtnFace};
  case TEdgeLook::esMono:
    return outer ? TLineColors{clWindowFrame, clWindowFrame} : TLineColors{clWindow, clWindow};
  case TEdgeLook::esNormal:
  case TEdgeLook::esSoft:
    break;
  }
  const bool soft = look == TEdgeLook::esSoft;
  if (cut == TBevelCut::bvRaised)
    return outer ? TLineColors{soft ? clBtnHighlight : cl3DLight, cl3DDkShadow}
                 : TLineColors{soft ? cl3DLight : clBtnHighlight, clBtnShadow};
  return outer ? TLineColors{soft ? cl3DDkShadow : clBtnShadow, clBtnHighlight}
               : TLineColors{soft ? clBtnShadow : cl3DDkShadow, cl3DLight};
}

// One line round the rectangle on the given sides; the light sides leave the corners they share with the dark
// sides to them.
void DrawLine(QPainter& canvas, const QRect& r, TLineColors colors, TDrawEdges sides) {
  const QColor light = ToQColor(colors.lightSide);
  const QColor dark = ToQColor(colors.darkSide);
  if (sides.Contains(TDrawEdge::deTop))
    canvas.fillRect(QRect(r.x(), r.y(), r.width() - 1, 1), light);
  if (sides.Contains(TDrawEdge::deLeft))
    canvas.fillRect(QRect(r.x(), r.y(), 1, r.height() - 1), light);
  if (sides.Contains(TDrawEdge::deRight))
    canvas.fillRect(QRect(Right(r) - 1, r.y(), 1, r.height()), dark);
  if (sides.Contains(TDrawEdge::deBottom))
    canvas.fillRect(QRect(r.x(), Bottom(r) - 1, r.width(), 1), dark);
}

// Each selected side moves in by one pixel, since a bool converts to 0 or 1.
QRect Shrink(const QRect& r, TDrawEdges sides) {
  return r.adjusted(sides.Contains(TDrawEdge::deLeft), sides.Contains(TDrawEdge::deTop),
                    -int(sides.Contains(TDrawEdge::deRight)), -int(sides.Contains(TDrawEdge::deBottom)));
}

}  // namespace

void DrawEdge(QPainter& canvas, QRect& rect, TBevelCut outer, TBevelCut inner, TDrawEdges sides, TEdgeLook look,
              bool fill, bool adjust) {
  // bvSpace draws nothing but still takes a pixel, because InsideEdge shrinks for every cut other
  // than bvNone.
  if (outer != TBevelCut::bvNone && outer != TBevelCut::bvSpace && rect.width() > 0 && rect.height() > 0)
    DrawLine(canvas, rect, ColorsOf(outer, true, look), sides);
  const QRect afterOuter = InsideEdge(rect, outer, TBevelCut::bvNone, sides);
  if (inner != TBevelCut::bvNone && inner != TBevelCut::bvSpace && afterOuter.width() > 0 && afterOuter.height() > 0)
    DrawLine(canvas, afterOuter, ColorsOf(inner, false, look), sides);
  // With both cuts set on all sides, a 10×10 rectangle at 0,0 leaves a 6×6 area at 2,2 to fill.
  const QRect inside = InsideEdge(rect, outer, inner, sides);
  if (fill && inside.width() > 0 && inside.height() > 0)
    canvas.fillRect(inside, ToQColor(look == TEdgeLook::esMono ? clWindow : clBtnFace));
  if (adjust)
    rect = inside;
}

QRect InsideEdge(const QRect& rect, TBevelCut outer, TBevelCut inner, TDrawEdges sides) {
  QRect r = rect;
  for (TBevelCut cut : {outer, inner})
    if (cut != TBevelCut::bvNone)
      r = Shrink(r, sides);
  return r;
}

void DrawPushButtonFrame(QPainter& canvas, QRect& rect, bool pushed, bool adjust) {
  const TBevelCut cut = pushed ? TBevelCut::bvLowered : TBevelCut::bvRaised;
  DrawEdge(canvas, rect, cut, cut, AllDrawEdges, TEdgeLook::esNormal, true, adjust);
}

void FillDither(QPainter& canvas, const QRect& rect) {
  canvas.fillRect(rect, ToQColor(clBtnFace));
  // Dense4Pattern paints every other pixel in the highlight colour over the button face, giving a
  // checkerboard of the two.
  canvas.fillRect(rect, QBrush(ToQColor(clBtnHighlight), Qt::Dense4Pattern));
}
