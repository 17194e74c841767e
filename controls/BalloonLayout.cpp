/*
 * Computes a balloon hint's geometry without widgets: it splits the hint text, places the icon,
 * header, message, link row and close button, sizes the stem and picks the side of the anchor the
 * balloon lies on. LayoutBalloon fills a TBalloonGeometry and returns bounds already offset for
 * the geometry's position. FitPosition, with ChooseAutoPosition for bpAuto, then turns those
 * bounds through SetBalloonPosition, which swaps one position's StemOffset for another's. It also
 * shifts the parts in place, so it runs once after each LayoutBalloon. BalloonRegion builds the
 * window shape from the final geometry.
 */
#include "BalloonLayout.h"

#include "graphics/AeroPaint.h"

#include <QPainterPath>
#include <QPolygon>
#include <algorithm>

namespace {

using enum TJvBalloonPosition;

// The stem's height, its width, and its distance from the balloon's nearer end.
struct TStemSize {
  int Height, Width, Delta;
};
// By the stem index: no header, a header and a one-line message, a header and a message of several lines.
constexpr TStemSize StemSizes[] = {{12, 12, 16}, {19, 19, 16}, {21, 21, 16}};

// Pixels between two shown links; LinkRowWidth and PlaceLinks both use it, so the measured row
// width matches the placed row.
constexpr int LinkGap = 10;

bool IsDown(TJvBalloonPosition p) {
  return p == bpLeftDown || p == bpRightDown;
}

// bpAuto counts as a Left position because it is laid out like bpLeftDown until a side is chosen.
bool IsLeft(TJvBalloonPosition p) {
  return p == bpAuto || p == bpLeftDown || p == bpLeftUp;
}

bool IsLineBreak(QChar c) {
  return c == u'\r' || c == u'\n' || c == u'\v' || c == u'\f' || c == QChar(0x2028) || c == QChar(0x2029);
}

// Widens r while keeping its left edge.
void GrowRight(QRect& r, int by) {
  r.setWidth(r.width() + by);
}

}  // namespace

// "~" wins over ";" wherever each appears, so "a;b~c" gives the message "a;b" and the header "c".
THintText SplitHintText(const QString& text) {
  const QString t = text.startsWith(u'!') ? text.mid(1) : text;
  qsizetype at = t.indexOf(u'~');
  if (at < 0)
    at = t.indexOf(u';');
  // Without either separator the whole text is the message, the header is empty and Separated is
  // false.
  if (at < 0)
    return {t, QString(), false};
  return {t.left(at), t.mid(at + 1), true};
}

// A break counts only when some character follows it, so "a\r\n" is one line while "a\n\nb" is
// several.
bool IsMultiLineText(const QString& text) {
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (!IsLineBreak(text[i]))
      continue;
    qsizetype next = i + 1;
    if (text[i] == u'\r' && next < text.size() && text[next] == u'\n')
      ++next;
    if (next < text.size())
      return true;
  }
  return false;
}

// Works in balloon-local coordinates from a 12-pixel left margin. For a 100 x 20 message alone,
// MsgRect is (12, 3, 100, 20), the body is 125 x 33, the 12 x 12 stem starts at x 16 and y 32, the
// bounds are 125 x 44, and the bpAuto offset moves them to x -109.
QRect LayoutBalloon(const TBalloonMeasures& m, TBalloonGeometry& g) {
  g.IconPos = m.ShowIcon ? QPoint(12, 12) : QPoint();
  g.HeaderRect = m.ShowHeader ? QRect(QPoint(12, 9), m.HeaderSize) : QRect(0, 0, 0, 0);
  // With no header HeaderRect's bottom is 0, so the message starts at y 3.
  g.MsgRect = QRect(QPoint(12, Bottom(g.HeaderRect) + 3), m.MessageSize);
  g.LinkRect = m.ShowLinks ? QRect(g.MsgRect.left(), Bottom(g.MsgRect) + 3,
                                   std::max(g.MsgRect.width(), m.LinkRowWidth), m.LinkHeight)
                           : QRect(0, 0, 0, 0);
  // The icon pushes every text column right by its width plus 5.
  if (m.ShowIcon) {
    const int by = m.ImageSize.width() + 5;
    g.HeaderRect.translate(by, 0);
    g.MsgRect.translate(by, 0);
    g.LinkRect.translate(by, 0);
  }
  // For example, a header over a multi-line message picks index 2, a 21 x 21 stem.
  const TStemSize& stem = StemSizes[!m.ShowHeader ? 0 : m.MultiLineMessage ? 2 : 1];
  g.TipHeight = stem.Height;
  g.TipWidth = stem.Width;
  g.TipDelta = stem.Delta;
  g.CloseBtnRect = QRect(0, 0, 0, 0);
  // Each text rectangle grows by the button's width, so the body's right edge leaves room for the
  // button.
  if (m.ShowCloseBtn) {
    g.CloseBtnRect = QRect(QPoint(0, 0), m.CloseBtnSize);
    for (QRect* r : {&g.HeaderRect, &g.MsgRect, &g.LinkRect})
      GrowRight(*r, m.CloseBtnSize.width());
  }
  g.RoundRect = RectLTRB(0, 0, std::max({Right(g.HeaderRect), Right(g.MsgRect), Right(g.LinkRect)}) + 13,
                         std::max({Bottom(g.HeaderRect), Bottom(g.MsgRect), Bottom(g.LinkRect)}) + 10);
  // The stem starts one pixel inside the body's bottom edge, so the two shapes join without a gap.
  g.StemRect = QRect(g.TipDelta, Bottom(g.RoundRect) - 1, g.TipWidth, g.TipHeight);
  QRect r = RectLTRB(0, 0, std::max(Right(g.RoundRect), Right(g.StemRect)), Bottom(g.StemRect));
  r.translate(StemOffset(g, g.Position, r));
  // Placed only now, because it needs the body's final right edge: 6 pixels in from the right and
  // the top.
  g.CloseBtnRect.moveTo(Right(g.RoundRect) - g.CloseBtnRect.width() - 6, 6);
  return r;
}

// x puts the stem tip at 0 for both ends; Up positions move the balloon up by its whole height
// plus SwitchHeight, which leaves the tip SwitchHeight above the anchor.
QPoint StemOffset(const TBalloonGeometry& g, TJvBalloonPosition position, const QRect& r) {
  const int x = IsLeft(position) ? g.TipDelta - r.width() : -g.TipDelta;
  const int y = (position == bpLeftUp || position == bpRightUp) ? -r.height() - g.SwitchHeight : 0;
  return {x, y};
}

QPoint StemPointOf(const TBalloonGeometry& g, const QRect& r) {
  const int x = IsLeft(g.Position) ? Right(r) - g.TipDelta : r.left() + g.TipDelta;
  const int y = (g.Position == bpLeftUp || g.Position == bpRightUp) ? Bottom(r) : r.top();
  return {x, y};
}

// Both offsets use the same r, so the move is the difference between them: bpLeftDown to
// bpRightDown on 125-pixel bounds with TipDelta 16 moves r from x -109 to x -16. Position changes
// last because the old offset reads it.
void SetBalloonPosition(TBalloonGeometry& g, TJvBalloonPosition position, QRect& r) {
  r.translate(-StemOffset(g, g.Position, r) + StemOffset(g, position, r));
  g.Position = position;
}

// Reads the anchor as the stem point of a bpLeftDown layout, which bpAuto shares. The halves are
// compared on doubled coordinates so that no rounding of the midpoint is needed.
void ChooseAutoPosition(TBalloonGeometry& g, QRect& r, const QRect& workArea) {
  const TJvBalloonPosition old = g.Position;
  g.Position = bpLeftDown;
  const QPoint p = StemPointOf(g, r);
  const bool left = 2 * p.x() < workArea.left() + Right(workArea);
  TJvBalloonPosition chosen;
  if (2 * p.y() < workArea.top() + Bottom(workArea))
    chosen = left ? bpLeftUp : bpRightUp;
  else
    chosen = left ? bpLeftDown : bpRightDown;
  // Restored before SetBalloonPosition, which removes the old position's offset.
  g.Position = old;
  if (chosen != old)
    SetBalloonPosition(g, chosen, r);
}

void FitPosition(TBalloonGeometry& g, QRect& r, const QRect& workArea) {
  const QRect& a = workArea;
  // ChooseAutoPosition never picks bpAuto, so from here on the position is always a real side.
  if (g.Position == bpAuto)
    ChooseAutoPosition(g, r, a);
  // Each test sees the earlier ones' result; when the balloon overflows both left and right, the
  // left test runs last and turns it back to Right.
  TJvBalloonPosition n = g.Position;
  if (Bottom(r) > Bottom(a))
    n = n == bpLeftDown ? bpLeftUp : n == bpRightDown ? bpRightUp : n;
  if (Right(r) > Right(a))
    n = n == bpRightDown ? bpLeftDown : n == bpRightUp ? bpLeftUp : n;
  if (r.left() < a.left())
    n = n == bpLeftDown ? bpRightDown : n == bpLeftUp ? bpRightUp : n;
  if (r.top() < a.top())
    n = n == bpLeftUp ? bpLeftDown : n == bpRightUp ? bpRightDown : n;
  if (n != g.Position)
    SetBalloonPosition(g, n, r);
  // Re-checked on the moved bounds: if turning made it overflow again, Right and Down win.
  if (r.left() < a.left()) {
    n = g.Position == bpLeftUp ? bpRightUp : g.Position == bpLeftDown ? bpRightDown : g.Position;
    SetBalloonPosition(g, n, r);
  }
  if (r.top() < a.top()) {
    n = g.Position == bpLeftUp ? bpLeftDown : g.Position == bpRightUp ? bpRightDown : g.Position;
    SetBalloonPosition(g, n, r);
  }
  // Below the anchor the stem goes on top: the body and texts move down by TipHeight - 1, keeping
  // the one-pixel overlap.
  if (IsDown(g.Position)) {
    for (QRect* part : {&g.RoundRect, &g.MsgRect, &g.LinkRect, &g.HeaderRect})
      part->translate(0, g.TipHeight - 1);
    g.IconPos += QPoint(0, g.TipHeight);
    g.CloseBtnRect.translate(0, g.TipHeight);
    g.StemRect.moveTop(0);
  }
  // Moves the stem to the body's right end. With a 125-pixel body, TipDelta 16 and a 12-pixel
  // stem, its left edge goes from 16 to 97, so its right edge lies 16 pixels in from the body's
  // right.
  if (g.Position == bpLeftDown || g.Position == bpLeftUp)
    g.StemRect.translate(g.RoundRect.width() - 2 * g.TipDelta - g.StemRect.width(), 0);
}

QRect KeepRectInside(QRect r, const QRect& bounds) {
  if (r.left() < bounds.left())
    r.moveLeft(bounds.left());
  if (r.top() < bounds.top())
    r.moveTop(bounds.top());
  // A rect wider than bounds ends with its right edge aligned and its left edge outside: 300 wide
  // in 0..200 ends at x -100.
  if (Right(r) > Right(bounds))
    r.moveLeft(Right(bounds) - r.width());
  if (Bottom(r) > Bottom(bounds))
    r.moveTop(Bottom(bounds) - r.height());
  return r;
}

QRegion BalloonRegion(const TBalloonGeometry& g) {
  const QRect& s = g.StemRect;
  const int l = s.left(), t = s.top(), r = Right(s), b = Bottom(s);
  QPolygon stem;
  switch (g.Position) {
  case bpAuto:
    return {};
  case bpLeftDown:
    // Each triangle starts at the tip, the StemRect corner on the stem point, and has its right
    // angle on the edge that overlaps the body.
    stem << QPoint(r, t) << QPoint(r, b) << QPoint(l, b);
    break;
  case bpRightDown:
    stem << QPoint(l, t) << QPoint(l, b) << QPoint(r, b);
    break;
  case bpLeftUp:
    stem << QPoint(r, b) << QPoint(r, t) << QPoint(l, t);
    break;
  case bpRightUp:
    stem << QPoint(l, b) << QPoint(l, t) << QPoint(r, t);
    break;
  }
  QPainterPath body;
  body.addRoundedRect(QRectF(g.RoundRect), 5.5, 5.5);
  // The rounded body is flattened to an integer polygon because QRegion has no curves, then joined
  // with the stem.
  return QRegion(body.toFillPolygon().toPolygon()) + QRegion(stem);
}

// Zero widths are skipped and the gap only goes between shown links: {40, 0, 30} gives 40 + 10 +
// 30 = 80.
int LinkRowWidth(const std::vector<int>& widths) {
  int width = 0;
  for (int w : widths)
    if (w > 0)
      width += (width > 0 ? LinkGap : 0) + w;
  return width;
}

// Links gets one entry per width, so link indices stay aligned. With left 20, widths {40, 0, 30}
// and a 1-pixel separator, the links are 20..60, empty and 70..100, with the separator at 69.
TLinkPlacement PlaceLinks(const QRect& linkRect, const std::vector<int>& widths, int separatorWidth) {
  TLinkPlacement placement;
  int x = linkRect.left();
  bool any = false;
  for (int width : widths) {
    if (width <= 0) {
      placement.Links.emplace_back(0, 0, 0, 0);
      continue;
    }
    if (any)
      placement.Separators.emplace_back(x - separatorWidth, linkRect.top(), separatorWidth, linkRect.height());
    placement.Links.emplace_back(x, linkRect.top(), width, linkRect.height());
    x += width + LinkGap;
    any = true;
  }
  return placement;
}
