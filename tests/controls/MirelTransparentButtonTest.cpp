#include "controls/MirelTransparentButton.h"

#include <QImage>
#include <QTest>
#include <gtest/gtest.h>
#include <set>

namespace {

constexpr TColor Back = 0x202020;
constexpr TColor Glyph = 0x30A050;

// Every colour the button paints, rendered opaque on Back with a solid block glyph.
std::set<TColor> PaintedColors(TMiTransparentButton& button) {
  const QImage image = button.grab().toImage();
  std::set<TColor> colors;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      colors.insert(FromQRgb(image.pixel(x, y)));
  return colors;
}

void MakeBlockButton(TMiTransparentButton& button) {
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPixelSize(20);
  font.setStyleStrategy(QFont::NoAntialias);
  button.SetGlyphFont(font);
  button.SetGlyphFontChar(QChar(0x2588));  // full block: solid pixels in the glyph colour
  button.SetGlyphFontColor(Glyph);
  button.SetTransparent(false);
  button.SetColor(Back);
  button.resize(40, 33);
}

}  // namespace

TEST(MirelTransparentButton, NewButtonDefaults) {
  TMiTransparentButton button;
  EXPECT_EQ(button.GlyphFont().family(), "Wingdings");
  EXPECT_EQ(button.GlyphFontChar(), QChar(u'A'));
  EXPECT_FALSE(button.Animating());
  EXPECT_EQ(button.GlyphDownColor(), clNone);
  EXPECT_EQ(button.AniColor(), clNone);
}

TEST(MirelTransparentButton, PulseWeightsAndColours) {
  const std::pair<int, int> weights[] = {{0, 0}, {1, 0}, {62, 123}, {63, 127}, {125, 250}, {249, 0}, {250, 0}};
  for (auto [step, weight] : weights)
    EXPECT_EQ(PulseWeight(step), weight) << "step " << step;
  EXPECT_EQ(PulseColor(clWhite, Glyph, 0), Glyph);
  EXPECT_EQ(PulseColor(clWhite, Glyph, 125), clWhite);
  EXPECT_EQ(PulseColor(clWhite, 0x000000, 62), RGBColor(125, 125, 125));  // MulDiv(255, 123, 250) = 125
}

TEST(MirelTransparentButton, AnimateStartsOnePulseAndStopRestoresTheGlyphColour) {
  TMiTransparentButton button;
  MakeBlockButton(button);
  button.StopAnimate();  // not pulsing: nothing happens
  EXPECT_FALSE(button.Animating());

  button.Animate();
  EXPECT_TRUE(button.Animating());
  EXPECT_EQ(button.AniColor(), Glyph);  // step 0 shows the glyph colour
  QTest::qWait(200);
  const TColor moved = button.AniColor();
  button.Animate();  // a second call keeps the running pulse
  EXPECT_NE(moved, Glyph);
  EXPECT_TRUE(PaintedColors(button).count(button.AniColor()));

  button.StopAnimate();
  EXPECT_FALSE(button.Animating());
  EXPECT_EQ(button.AniColor(), clNone);
  EXPECT_TRUE(PaintedColors(button).count(Glyph));
}

TEST(MirelTransparentButton, GlyphColourFollowsTheState) {
  struct Case {
    const char* name;
    std::function<void(TMiTransparentButton&)> setUp;
    TColor expected;
  };
  const Case cases[] = {
      {"normal", [](TMiTransparentButton&) {}, Glyph},
      {"down with its own colour", [](TMiTransparentButton& b) { b.SetDown(true); b.SetGlyphDownColor(0x00FFFF); },
       0x00FFFF},
      {"down without one takes the hot-track colour",
       [](TMiTransparentButton& b) { b.SetDown(true); b.SetHotTrackFontColor(0x0000FF); }, 0x0000FF},
      {"disabled while pulsing is embossed",
       [](TMiTransparentButton& b) { b.Animate(); b.setEnabled(false); }, ColorToRGB(clBtnShadow)},
  };
  for (const Case& c : cases) {
    TMiTransparentButton button;
    MakeBlockButton(button);
    c.setUp(button);
    const std::set<TColor> colors = PaintedColors(button);
    EXPECT_TRUE(colors.count(c.expected)) << c.name;
    if (!button.isEnabled()) {
      EXPECT_TRUE(colors.count(ColorToRGB(clBtnHighlight))) << c.name;
      EXPECT_FALSE(colors.count(button.AniColor())) << c.name;
    }
  }
}

TEST(MirelTransparentButton, LeftAlignedGlyphAndCaptionPositions) {
  const QSize button(120, 33), glyph(22, 24);
  const QRect cell = GlyphCellRect(button, glyph, TTextAlign::ttaLeft, 4, 0);
  EXPECT_EQ(cell, QRect(4, 4, 22, 24));  // Spacing from the left, centred vertically
  const QRect captionRect = cell.translated(glyph.width() + 4, 0);
  EXPECT_EQ(CaptionPosition(button, QSize(50, 15), captionRect, TTextAlign::ttaLeft, 4), QPoint(30, 8));
  EXPECT_EQ(GlyphCellRect(button, glyph, TTextAlign::ttaBottom, 4, 3).top(), 7);  // Spacing + GlyphTopOffset
  EXPECT_EQ(GlyphCellRect(button, glyph, TTextAlign::ttaTop, 4, 0).top(), 33 - 24 - 4);
  EXPECT_EQ(CaptionPosition(button, QSize(50, 15), captionRect, TTextAlign::ttaCenter, 4), QPoint(35, 9));
}

TEST(MirelTransparentButton, ScalingTakesTheGlyphFontAlong) {
  TMiTransparentButton button;
  QFont font = button.GlyphFont();
  font.setPointSize(12);
  button.SetGlyphFont(font);
  ScaleBy(&button, 144, 96);
  EXPECT_EQ(button.GlyphFont().pointSize(), 18);
}

TEST(MirelTransparentButton, ClickRaisesOnClickAndTogglesWithAllowAllUp) {
  TMiTransparentButton button;
  button.resize(40, 33);
  int clicks = 0;
  button.OnClick = [&](TMiTransparentButton*) { ++clicks; };
  QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_EQ(clicks, 1);
  EXPECT_FALSE(button.Down());

  button.SetAllowAllUp(true);
  QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_TRUE(button.Down());
  QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_FALSE(button.Down());

  QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(10, 10));
  QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(60, 10));  // released outside: no click
  EXPECT_EQ(clicks, 3);
}
