/*
 * Checks AeroPaint's colour arithmetic and painting: RGB to HLS on a 0..240 scale, luminance
 * shifts limited to the channel range, and the background, frame, separator and chevron painters
 * drawn onto small premultiplied images. The global AeroPaintMode changes how styles are painted:
 * mode 1 paints glass as linear and mode 2 flattens every style. For that reason the fixture
 * resets it after each test. Pictures are compared whole, mirrored, or at single pixels against
 * values worked out with the same colour helpers.
 */
#include "graphics/AeroPaint.h"

#include <gtest/gtest.h>
#include <cmath>
#include <numbers>

namespace {

class AeroPaintTest : public ::testing::Test {
protected:
  // AeroPaintMode is global state shared by every test. Without this reset, a test that sets mode
  // 2 would flatten the pictures of whichever test runs next.
  void TearDown() override { AeroPaintMode = 0; }

  // The default fill is opaque, so premultiplication leaves the colours read back unchanged.
  static QImage Blank(int w, int h, QRgb fill = 0xFF102030) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(fill);
    return image;
  }
  static QImage Painted(int w, int h, TAeroStyle style, TAeroDirection direction, TColor color) {
    QImage image = Blank(w, h);
    QPainter p(&image);
    PaintAeroBackground(p, QRect(0, 0, w, h), style, direction, color);
    return image;
  }
  // The pixel is converted to TColor so results compare directly with values such as 0x3366CC.
  // TColor keeps red in the low byte, so 0x0000FF is red.
  static TColor At(const QImage& image, int x, int y) { return FromQRgb(image.pixel(x, y)); }
};

struct HlsCase {
  TColor rgb;
  int h, l, s;
};

// Greys get hue 160 and saturation 0. Lightness maps 0..255 onto 0..240, so 0x80 gives 120, 0x87
// gives 127 and 0x88 gives 128.
TEST_F(AeroPaintTest, RgbToHlsOnThe240Scale) {
  const HlsCase cases[] = {
      {0xFFFFFF, 160, 240, 0}, {0x000000, 160, 0, 0},   {0x0000FF, 0, 120, 240},  // white, black, red
      {0x00FF00, 80, 120, 240}, {0xFF0000, 160, 120, 240},                       // green, blue
      {0x808080, 160, 120, 0},  {0x878787, 160, 127, 0}, {0x888888, 160, 128, 0},
  };
  for (const HlsCase& c : cases) {
    int h, l, s;
    ColorRGBToHLS(c.rgb, h, l, s);
    EXPECT_EQ(h, c.h) << std::hex << c.rgb;
    EXPECT_EQ(l, c.l) << std::hex << c.rgb;
    EXPECT_EQ(s, c.s) << std::hex << c.rgb;
  }
}

TEST_F(AeroPaintTest, LuminanceArithmetic) {
  struct Case {
    TColor color;
    int offset;
    TColor expected;
  };
  const Case changes[] = {
      {clWhite, 10, clWhite},      // already at the top
      {clBlack, -10, clBlack},     // already at the bottom
      {0xF4F4F4, 20, clWhite},     // L 230 + 20 = 250: the channels pass 255 and are limited
      {0x0000FF, 10, 0x1515FF},    // red lightened
      {0x0000FF, 0, 0x0000FF},
      {0x808080, 255, clWhite},    // the sum is clamped to 255
      {0x808080, -500, clBlack},
  };
  for (const Case& c : changes)
    EXPECT_EQ(ChangeLuminance(c.color, c.offset), c.expected) << std::hex << c.color << " " << std::dec << c.offset;
  // SetLuminance replaces the lightness instead of shifting it. Red at L 120 set to 60 keeps only
  // 0x80 of red, and grey set to the top value 240 becomes white.
  EXPECT_EQ(SetLuminance(0x0000FF, 60), 0x000080);
  EXPECT_EQ(SetLuminance(0x808080, 240), clWhite);
  // Text turns white below lightness 128 and black from 128 up, as the two neighbouring greys
  // show.
  EXPECT_EQ(ContrastTextColor(0x878787), clWhite);  // L 127
  EXPECT_EQ(ContrastTextColor(0x888888), clBlack);  // L 128
}

TEST_F(AeroPaintTest, ModeTwoPaintsEveryStyleFlat) {
  // Mode 2 ignores style and direction: all 6 styles in all 4 directions must equal the asNone
  // picture, a flat fill of the colour.
  AeroPaintMode = 2;
  const QImage flat = Painted(12, 10, TAeroStyle::asNone, TAeroDirection::adTopBottom, 0x3366CC);
  for (int style = 0; style <= 5; ++style)
    for (int direction = 0; direction <= 3; ++direction)
      EXPECT_EQ(Painted(12, 10, static_cast<TAeroStyle>(style), static_cast<TAeroDirection>(direction), 0x3366CC), flat)
          << style << " " << direction;
  EXPECT_EQ(At(flat, 5, 5), 0x3366CC);
}

TEST_F(AeroPaintTest, ModeOnePaintsGlassAsLinear) {
  AeroPaintMode = 1;
  EXPECT_EQ(Painted(8, 16, TAeroStyle::asGlass, TAeroDirection::adTopBottom, 0x3366CC),
            Painted(8, 16, TAeroStyle::asLinear, TAeroDirection::adTopBottom, 0x3366CC));
}

TEST_F(AeroPaintTest, ReversedDirectionsMirrorTheLook) {
  // Bottom-to-top must be the vertical mirror of top-to-bottom for each style. The 20-pixel height
  // is even, while the 21-pixel width used for left and right is odd.
  for (TAeroStyle style : {TAeroStyle::asLinear, TAeroStyle::asFadeToDark, TAeroStyle::asGlass, TAeroStyle::asRound}) {
    const QImage down = Painted(6, 20, style, TAeroDirection::adTopBottom, 0x3366CC);
    const QImage up = Painted(6, 20, style, TAeroDirection::adBottomTop, 0x3366CC);
    EXPECT_EQ(up, down.mirrored(false, true)) << static_cast<int>(style);
    const QImage right = Painted(21, 6, style, TAeroDirection::adLeftRight, 0x3366CC);
    const QImage left = Painted(21, 6, style, TAeroDirection::adRightLeft, 0x3366CC);
    if (style == TAeroStyle::asFadeToDark)
      continue;  // a fade splits at the middle: mirrored only on an even length
    EXPECT_EQ(left, right.mirrored(true, false)) << static_cast<int>(style);
  }
}

TEST_F(AeroPaintTest, LineLooksFollowTheirWeights) {
  // glass: the first line is a quarter base and three quarters white; just past the middle it turns dark
  const QImage glass = Painted(4, 20, TAeroStyle::asGlass, TAeroDirection::adTopBottom, 0x808080);
  EXPECT_EQ(At(glass, 1, 0), 0xDFDFDF);  // Round(0.25 * 128 + 0.75 * 255) = 223
  const TColor dark = ChangeLuminance(0x808080, -20);
  // x is the weight of the base colour at row 11 of 20: 0.75 plus a quarter of sin(pi * 11 / 20).
  // The rest goes to the base darkened by 20, rounded to the nearest integer.
  const double x = 0.75 + std::sin(std::numbers::pi * 11 / 20) / 4;
  const int c = static_cast<int>(std::nearbyint(x * 128 + (1 - x) * GetRValue(dark)));
  EXPECT_EQ(At(glass, 1, 11), RGBColor(c, c, c));
  // round: the base colour exactly in the middle
  const QImage round = Painted(4, 20, TAeroStyle::asRound, TAeroDirection::adTopBottom, 0x808080);
  EXPECT_EQ(At(round, 0, 10), 0x808080);
  // The round style's first row is the base lightened by 32.
  EXPECT_EQ(At(round, 0, 0), ChangeLuminance(0x808080, 32));
}

TEST_F(AeroPaintTest, FadeIsFlatForHalfTheRectangle) {
  // In rows 0 to 9 of 20 the fade is the plain base colour, and only the second half darkens, down
  // to a changed last row.
  const QImage fade = Painted(4, 20, TAeroStyle::asFadeToDark, TAeroDirection::adTopBottom, 0x808080);
  for (int y = 0; y < 10; ++y)
    EXPECT_EQ(At(fade, 2, y), 0x808080) << y;
  EXPECT_NE(At(fade, 2, 19), 0x808080);
}

TEST_F(AeroPaintTest, EmptyRectangleDrawsNoLine) {
  for (TAeroStyle style : {TAeroStyle::asGlass, TAeroStyle::asRound, TAeroStyle::asLinear}) {
    QImage image = Blank(5, 5);
    QPainter p(&image);
    // A zero-height rectangle must leave every pixel unchanged for each of these styles.
    PaintAeroBackground(p, QRect(0, 2, 5, 0), style, TAeroDirection::adTopBottom, 0x3366CC);
    p.end();
    EXPECT_EQ(image, Blank(5, 5));
  }
}

TEST_F(AeroPaintTest, GradientOfColoursResolvingAlikeIsFlat) {
  QImage image = Blank(4, 10);
  QPainter p(&image);
  // One end is the system colour and the other is its resolved RGB. They count as the same colour,
  // so every row must be that resolved value.
  FillGradient(p, QRect(0, 0, 4, 10), clBtnFace, ColorToRGB(clBtnFace), false);
  p.end();
  for (int y = 0; y < 10; ++y)
    EXPECT_EQ(At(image, 0, y), ColorToRGB(clBtnFace));
}

TEST_F(AeroPaintTest, FrameDrawsOutlineAndShiftedInterior) {
  QImage image = Blank(10, 8);
  QPainter p(&image);
  // With asNone and offset -25 the interior is the base darkened by 25. The outline, checked at
  // opposite corners, is that interior darkened by a further 50.
  PaintAeroFrame(p, QRect(0, 0, 10, 8), TAeroStyle::asNone, TAeroDirection::adTopBottom, 0x808080, -25, false);
  p.end();
  const TColor inner = ChangeLuminance(0x808080, -25);
  EXPECT_EQ(At(image, 0, 0), ChangeLuminance(inner, -50));
  EXPECT_EQ(At(image, 9, 7), ChangeLuminance(inner, -50));
  EXPECT_EQ(At(image, 5, 4), inner);
  // In mode 2 the same call paints the flat base colour even at the corner, with neither outline
  // nor offset.
  AeroPaintMode = 2;
  image = Blank(10, 8);
  p.begin(&image);
  PaintAeroFrame(p, QRect(0, 0, 10, 8), TAeroStyle::asGlass, TAeroDirection::adTopBottom, 0x808080, -25, true);
  p.end();
  EXPECT_EQ(At(image, 0, 0), 0x808080);  // flat, without frame or offset
}

TEST_F(AeroPaintTest, SeparatorLineAtTheImageEdgeStaysInside) {
  QImage image = Blank(3, 21, 0xFF808080);
  // The rectangle sits in column 0 of a 3-wide image. Column 0 gets the lightened line, column 1
  // the line darkened by 25, and column 2 stays as it was. At y 10 the lightening reaches 15.
  PaintSeparatorLine(image, QRect(0, 0, 1, 20));  // the left dark line falls outside
  EXPECT_EQ(At(image, 0, 0), ChangeLuminance(0x808080, 0));  // p = 0 at the top: only the HLS round trip
  EXPECT_EQ(At(image, 0, 10), ChangeLuminance(0x808080, 15));
  EXPECT_EQ(At(image, 1, 10), ChangeLuminance(0x808080, -25));
  EXPECT_EQ(At(image, 2, 10), 0x808080);
  QImage untouched = Blank(3, 5);
  // A zero-height rectangle paints nothing.
  PaintSeparatorLine(untouched, QRect(1, 2, 1, 0));
  EXPECT_EQ(untouched, Blank(3, 5));
}

TEST_F(AeroPaintTest, ChevronSetsItsTwelvePixels) {
  for (TDrawEdge edge : {TDrawEdge::deLeft, TDrawEdge::deTop, TDrawEdge::deRight, TDrawEdge::deBottom}) {
    QImage image = Blank(12, 12, 0);
    QPainter p(&image);
    // For every edge, the chevron at (4, 4) must set exactly twelve pixels. The TColor 0x0000FF is
    // red and reads back as 0xFFFF0000.
    DrawChevron(p, edge, 0x0000FF, 4, 4);
    p.end();
    int set = 0;
    for (int y = 0; y < 12; ++y)
      for (int x = 0; x < 12; ++x)
        set += image.pixel(x, y) == 0xFFFF0000 ? 1 : 0;
    EXPECT_EQ(set, 12) << static_cast<int>(edge);
  }
  QImage image = Blank(12, 12, 0);
  QPainter p(&image);
  // At the origin one pixel falls outside the image. It is clipped, while the pixels inside, such
  // as (2, 0) and (5, 3), are still set.
  DrawChevron(p, TDrawEdge::deBottom, 0x0000FF, 0, 0);  // the (-1, 3) pixel lies outside
  p.end();
  EXPECT_EQ(image.pixel(2, 0), 0xFFFF0000u);
  EXPECT_EQ(image.pixel(5, 3), 0xFFFF0000u);
}

}  // namespace
