/*
 * Tests the layout helpers behind a balloon hint without creating any widget. They cover splitting
 * hint text, sizing the body, stem and close button from hand-built measures, moving the stem to
 * each position, fitting a work area, clamping rectangles, building the window region and placing
 * links. LayoutBalloon fills a TBalloonGeometry and returns its bounds. SetBalloonPosition or
 * FitPosition then reshape both, and StemPointOf and BalloonRegion read the result, so the tests
 * call them in that order.
 */
#include "controls/BalloonLayout.h"
#include "graphics/AeroPaint.h"

#include <gtest/gtest.h>

namespace {

using enum TJvBalloonPosition;

// Indexes by enum order, so it covers only the five listed values; it only labels failure
// messages.
const char* Name(TJvBalloonPosition p) {
  static const char* names[] = {"bpAuto", "bpLeftDown", "bpRightDown", "bpLeftUp", "bpRightUp"};
  return names[static_cast<int>(p)];
}

bool IsUp(TJvBalloonPosition p) {
  return p == bpLeftUp || p == bpRightUp;
}

// Icon, header, a two-line message, the link row and the close button.
TBalloonMeasures FullMeasures() {
  TBalloonMeasures m;
  m.ShowIcon = true;
  m.ImageSize = {16, 16};
  m.ShowHeader = true;
  m.HeaderSize = {100, 20};
  m.MessageSize = {150, 30};
  m.MultiLineMessage = true;
  m.ShowLinks = true;
  m.LinkHeight = 15;
  m.ShowCloseBtn = true;
  m.CloseBtnSize = {16, 16};
  return m;
}

// The tip of the stem's triangle in screen coordinates, from the parts of the geometry.
QPoint TriangleTip(const TBalloonGeometry& g, const QRect& r) {
  const QRect& s = g.StemRect;
  const bool left = g.Position == bpLeftDown || g.Position == bpLeftUp;
  return r.topLeft() + QPoint(left ? Right(s) : s.left(), IsUp(g.Position) ? Bottom(s) : s.top());
}

}  // namespace

TEST(BalloonLayout, HintTextSplit) {
  struct Case {
    QString text, message, header;
    bool separated;
  };
  // Traced from the cases: ~ splits before ; does, so "a;b~c" keeps its semicolon in the message.
  // One leading ! is dropped, so "!!twice" keeps one, and "!" alone gives an empty, unseparated
  // result.
  const Case cases[] = {
      {"!Save~File", "Save", "File", true}, {"a;b", "a", "b", true},         {"plain", "plain", "", false},
      {"x~y;z", "x", "y;z", true},          {"a;b~c", "a;b", "c", true},      {"~Header", "", "Header", true},
      {"!", "", "", false},                 {"!!twice", "!twice", "", false},
  };
  for (const Case& c : cases) {
    const THintText split = SplitHintText(c.text);
    EXPECT_EQ(split.Message, c.message) << c.text.toStdString();
    EXPECT_EQ(split.Header, c.header) << c.text.toStdString();
    EXPECT_EQ(split.Separated, c.separated) << c.text.toStdString();
  }
  // A lone trailing \n or \r\n does not make text multi-line; a break followed by text does,
  // including \r, U+2028 and \v.
  const std::pair<QString, bool> lines[] = {
      {"one line", false}, {"a\nb", true}, {"a\n", false},           {"a\r\n", false},
      {"a\r\nb", true},    {"a\rb", true}, {QString::fromUtf16(u"a\u2028b"), true}, {"a\vb", true},
  };
  for (const auto& [text, multi] : lines)
    EXPECT_EQ(IsMultiLineText(text), multi) << text.toStdString();
}

// The bounds are the body plus the stem less one shared row: 90 + 21 - 1 = 110 here. The plain
// balloon below has a 12-high stem without a header, giving 28 + 12 - 1 = 39.
TEST(BalloonLayout, PartsOfAFullBalloon) {
  TBalloonGeometry g;
  const QRect r = LayoutBalloon(FullMeasures(), g);
  EXPECT_EQ(g.IconPos, QPoint(12, 12));
  // right of the icon by its width + 5, each row widened by the close button
  EXPECT_EQ(g.HeaderRect, QRect(33, 9, 116, 20));
  EXPECT_EQ(g.MsgRect, QRect(33, 32, 166, 30));
  EXPECT_EQ(g.LinkRect, QRect(33, 65, 166, 15));
  EXPECT_EQ(g.RoundRect, QRect(0, 0, 212, 90));
  EXPECT_EQ(g.StemRect, QRect(16, 89, 21, 21));  // hanging below the body
  EXPECT_EQ(g.CloseBtnRect, QRect(190, 6, 16, 16));
  EXPECT_EQ(r, QRect(16 - 212, 0, 212, 110));    // bpAuto: the stem tip at (0, 0)

  // A link row 300 wide widens the link rect to 316 and the body to 212 + 150 = 362, growing by
  // its excess over the 150-wide message.
  TBalloonMeasures wideLinks = FullMeasures();
  wideLinks.LinkRowWidth = 300;  // links wider than the message widen the balloon
  LayoutBalloon(wideLinks, g);
  EXPECT_EQ(g.LinkRect, QRect(33, 65, 316, 15));
  EXPECT_EQ(g.RoundRect, QRect(0, 0, 362, 90));
  EXPECT_EQ(LinkRowWidth({40, 0, 45}), 95);

  TBalloonMeasures plain;
  plain.MessageSize = {80, 15};
  const QRect small = LayoutBalloon(plain, g);
  EXPECT_EQ(g.MsgRect, QRect(12, 3, 80, 15));
  EXPECT_EQ(g.RoundRect, QRect(0, 0, 105, 28));
  EXPECT_EQ(small.size(), QSize(105, 39));
}

TEST(BalloonLayout, StemSizeFollowsHeaderAndLines) {
  struct Case {
    bool header, multiLine;
    int tip;
  };
  // The tip is 12 without a header whatever the lines, 19 with a header on one line, and 21 with a
  // header and several lines; TipDelta stays 16.
  for (const Case c : {Case{false, false, 12}, Case{false, true, 12}, Case{true, false, 19}, Case{true, true, 21}}) {
    TBalloonMeasures m = FullMeasures();
    m.ShowHeader = c.header;
    m.MultiLineMessage = c.multiLine;
    TBalloonGeometry g;
    LayoutBalloon(m, g);
    EXPECT_EQ(g.TipHeight, c.tip) << c.header << c.multiLine;
    EXPECT_EQ(g.TipWidth, c.tip);
    EXPECT_EQ(g.TipDelta, 16);
  }
}

TEST(BalloonLayout, EveryPositionPutsTheTipOnTheAnchor) {
  const QPoint anchor(700, 400);
  // For each position the stem point lands on the anchor, raised by SwitchHeight 10 for up
  // positions. The tip sits TipDelta 16 in from the right edge for left positions and from the
  // left edge for right ones.
  for (TJvBalloonPosition p : {bpLeftDown, bpRightDown, bpLeftUp, bpRightUp}) {
    TBalloonGeometry g;
    g.SwitchHeight = 10;
    QRect r = LayoutBalloon(FullMeasures(), g).translated(anchor);
    SetBalloonPosition(g, p, r);
    const QPoint tip = anchor - QPoint(0, IsUp(p) ? g.SwitchHeight : 0);
    EXPECT_EQ(StemPointOf(g, r), tip) << Name(p);
    EXPECT_EQ(IsUp(p) ? Bottom(r) : r.top(), tip.y()) << Name(p);
    const bool left = p == bpLeftDown || p == bpLeftUp;
    EXPECT_EQ(left ? Right(r) - tip.x() : tip.x() - r.left(), g.TipDelta) << Name(p);
  }
}

TEST(BalloonLayout, FitPositionOnAWorkArea) {
  const QRect area(0, 30, 1600, 970);  // a bar above the work area
  struct Case {
    const char* name;
    TJvBalloonPosition start;
    QPoint anchor;
    TJvBalloonPosition fitted;
  };
  // Auto picks by the quarter of the area that holds the anchor; a fixed position flips only on
  // the side where it runs out of room.
  const Case cases[] = {
      {"auto near the top-left corner", bpAuto, {40, 50}, bpRightDown},
      {"auto near the bottom-right corner", bpAuto, {1580, 980}, bpLeftUp},
      {"auto in the lower left quarter", bpAuto, {500, 800}, bpLeftDown},
      {"auto in the upper right quarter", bpAuto, {1000, 400}, bpRightUp},
      {"left-down with room", bpLeftDown, {800, 500}, bpLeftDown},
      {"left-down at the bottom turns up", bpLeftDown, {800, 990}, bpLeftUp},
      {"right-up at the top turns down", bpRightUp, {800, 60}, bpRightDown},
      {"right-down at the right edge turns left", bpRightDown, {1590, 500}, bpLeftDown},
      {"left-up at the left edge turns right", bpLeftUp, {10, 500}, bpRightUp},
  };
  for (const Case& c : cases) {
    TBalloonGeometry g;
    g.Position = c.start;
    QRect r = LayoutBalloon(FullMeasures(), g).translated(c.anchor);
    const TBalloonGeometry laidOut = g;
    FitPosition(g, r, area);
    EXPECT_EQ(g.Position, c.fitted) << c.name;
    EXPECT_EQ(StemPointOf(g, r), c.anchor) << c.name;
    EXPECT_EQ(TriangleTip(g, r), c.anchor) << c.name;  // the drawn stem points where the bounds say
    // Down positions push the body and message down by TipHeight - 1 and the close button by
    // TipHeight. The bounds end at the body for down positions and at the stem for up ones.
    const bool down = !IsUp(g.Position);
    EXPECT_EQ(g.RoundRect.top(), down ? g.TipHeight - 1 : 0) << c.name;
    EXPECT_EQ(g.MsgRect.top() - laidOut.MsgRect.top(), down ? g.TipHeight - 1 : 0) << c.name;
    EXPECT_EQ(g.CloseBtnRect.top() - laidOut.CloseBtnRect.top(), down ? g.TipHeight : 0) << c.name;
    EXPECT_EQ(Bottom(r), down ? Bottom(g.RoundRect) + r.top() : Bottom(g.StemRect) + r.top()) << c.name;
  }
}

TEST(BalloonLayout, KeptInsideWithRightAndBottomWinning) {
  const QRect screen(0, 0, 800, 600);
  EXPECT_EQ(KeepRectInside(QRect(-50, -20, 100, 80), screen), QRect(0, 0, 100, 80));
  EXPECT_EQ(KeepRectInside(QRect(750, 560, 100, 80), screen), QRect(700, 520, 100, 80));
  // A rect larger than the screen is moved so its right and bottom edges meet the screen's: 800 -
  // 1000 = -200 and 600 - 700 = -100.
  EXPECT_EQ(KeepRectInside(QRect(-50, -20, 1000, 700), screen), QRect(-200, -100, 1000, 700));
}

TEST(BalloonLayout, RegionJoinsRoundedBodyAndStem) {
  TBalloonGeometry g;
  g.Position = bpLeftDown;
  QRect r = LayoutBalloon(FullMeasures(), g).translated(800, 500);
  FitPosition(g, r, QRect(0, 0, 1600, 1000));
  const QRegion region = BalloonRegion(g);
  const QRect& s = g.StemRect;
  EXPECT_TRUE(region.contains(QPoint(Right(s) - 1, s.top() + 2)));  // beside the tip, on the outer edge
  EXPECT_FALSE(region.contains(QPoint(s.left(), s.top() + 1)));      // the triangle's open side
  EXPECT_FALSE(region.contains(g.RoundRect.topLeft()));              // a rounded corner
  EXPECT_TRUE(region.contains(g.RoundRect.center()));
  EXPECT_TRUE(region.contains(QPoint(100, Bottom(g.RoundRect) - 1)));
  EXPECT_FALSE(region.contains(QPoint(100, Bottom(g.RoundRect))));

  // The region is built only for a resolved position; bpAuto gives an empty one.
  g.Position = bpAuto;
  EXPECT_TRUE(BalloonRegion(g).isEmpty());
}

TEST(BalloonLayout, LinksTakeRoomOnlyWithText) {
  const QRect row(33, 65, 166, 15);
  // A zero width gives an empty rect and no separator. Non-empty links step by their width + 10,
  // giving 33, 83 and 138, and a single non-empty link gets no separators.
  const TLinkPlacement p = PlaceLinks(row, {40, 0, 45, 30}, 12);
  ASSERT_EQ(p.Links.size(), 4u);
  EXPECT_EQ(p.Links[0], QRect(33, 65, 40, 15));
  EXPECT_TRUE(p.Links[1].isEmpty());
  EXPECT_EQ(p.Links[2], QRect(83, 65, 45, 15));
  EXPECT_EQ(p.Links[3], QRect(138, 65, 30, 15));
  ASSERT_EQ(p.Separators.size(), 2u);
  EXPECT_EQ(p.Separators[0], QRect(71, 65, 12, 15));  // ending at the next link's left edge
  EXPECT_EQ(p.Separators[1], QRect(126, 65, 12, 15));
  EXPECT_TRUE(PlaceLinks(row, {0, 50}, 12).Separators.empty());
}
