#pragma once

#include <QPoint>
#include <QRect>
#include <QRegion>
#include <QSize>
#include <QString>
#include <vector>

// The geometry of a balloon hint without widgets: the split of a hint text, the layout of its parts, the stem and
// the choice of the side of the anchor the balloon lies on. Rectangles read left, top, right and bottom with the
// right and bottom edges outside (AeroPaint's Right and Bottom).

// With bpLeftDown and bpRightDown the balloon lies below the anchor point with the stem on its top edge, with
// bpLeftUp and bpRightUp above it with the stem on its bottom edge; the Left positions extend to the left of the
// anchor with the stem near the right end. bpAuto is laid out like bpLeftDown until FitPosition chooses.
enum class TJvBalloonPosition { bpAuto, bpLeftDown, bpRightDown, bpLeftUp, bpRightUp };

struct THintText {
  QString Message;
  QString Header;          // the text after the separator
  bool Separated = false;  // a separator was found
};
// A leading "!" is dropped; the text before the first "~" is the message and the text after it the header; a
// text without "~" is split the same way at its first ";".
THintText SplitHintText(const QString& text);
// A line break (CR, LF, VT, FF, CR LF, U+2028 or U+2029) followed by more text.
bool IsMultiLineText(const QString& text);

// What the layout measures before it places the parts.
struct TBalloonMeasures {
  bool ShowIcon = false;
  QSize ImageSize;
  bool ShowHeader = false;
  QSize HeaderSize;   // within the maximum width
  QSize MessageSize;  // 0 x 0 for an empty message
  bool MultiLineMessage = false;
  bool ShowLinks = false;
  int LinkHeight = 0;    // the height of "Hj"
  int LinkRowWidth = 0;  // the links with their gaps: a wider row widens the balloon
  bool ShowCloseBtn = false;
  QSize CloseBtnSize;  // the system's small icon
};

// A balloon's parts in window coordinates, and the side of the anchor it lies on.
struct TBalloonGeometry {
  TJvBalloonPosition Position = TJvBalloonPosition::bpAuto;
  int SwitchHeight = 0;  // the anchor's height: a balloon above the anchor is lifted by it as well
  int TipHeight = 12;
  int TipWidth = 12;
  int TipDelta = 16;  // the stem's distance from the balloon's end
  QPoint IconPos;
  QRect RoundRect;  // the body
  QRect LinkRect;
  QRect StemRect;
  QRect MsgRect;
  QRect HeaderRect;
  QRect CloseBtnRect;
};

// Places the parts (the stem below the body near its left end) and returns the balloon's bounds offset for the
// geometry's position: moved by the anchor point, the stem tip lands on it.
QRect LayoutBalloon(const TBalloonMeasures& m, TBalloonGeometry& g);

QPoint StemOffset(const TBalloonGeometry& g, TJvBalloonPosition position, const QRect& r);
// The stem tip of the bounds r for the geometry's position.
QPoint StemPointOf(const TBalloonGeometry& g, const QRect& r);
// Gives the placed bounds the new position's offset in place of the old one's.
void SetBalloonPosition(TBalloonGeometry& g, TJvBalloonPosition position, QRect& r);
// Upper half of the work area: bpLeftUp in the left half, else bpRightUp; lower half: bpLeftDown or bpRightDown.
void ChooseAutoPosition(TBalloonGeometry& g, QRect& r, const QRect& workArea);
// Turns the balloon to the sides where it stays in the work area, then moves the stem to its edge and end.
void FitPosition(TBalloonGeometry& g, QRect& r, const QRect& workArea);
// Moves r inside bounds: left and top first, then right and bottom, so that right and bottom win.
QRect KeepRectInside(QRect r, const QRect& bounds);
// The body with corners rounded by an 11 x 11 ellipse, joined with the stem's triangle, whose right angle lies on
// the outer side and whose tip is the stem point. Empty while the position is bpAuto.
QRegion BalloonRegion(const TBalloonGeometry& g);

// The link row: each link with a width in a rectangle of its own, the next 10 pixels after it, and a separator
// ending at each link's left edge that follows another; a link of width 0 (an empty text) takes no room.
struct TLinkPlacement {
  std::vector<QRect> Links;       // one per link; empty for an empty link
  std::vector<QRect> Separators;  // between two shown links
};
TLinkPlacement PlaceLinks(const QRect& linkRect, const std::vector<int>& widths, int separatorWidth);
// The width the links of these widths take.
int LinkRowWidth(const std::vector<int>& widths);
