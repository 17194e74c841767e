/*
 * Tests TMiTransparentButton. It covers defaults, the pulse animation (PulseWeight and PulseColor)
 * and the life of its timer, and which colour the glyph takes in each state. It also covers the
 * layout helpers GlyphCellRect, CaptionPosition and GlyphCellSize, glyph-font scaling, clicks with
 * AllowAllUp, and the derivation of the hot-track font. Painting is checked by grabbing an opaque
 * button whose glyph is a solid block, so each glyph pixel carries one exact colour that
 * PaintedColors can look for.
 */
#include "controls/MirelTransparentButton.h"
#include "graphics/ImageList.h"
#include "support/Wait.h"

#include <QImage>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <set>

namespace {

// Chosen apart from each other and from clWhite, so each painted colour can be traced to its
// source.
constexpr TColor Back = 0x202020;
constexpr TColor Glyph = 0x30A050;

// Every colour the button paints, rendered opaque on Back with a solid block glyph.
std::set<TColor> PaintedColors(TMiTransparentButton& button) {
  // A set of colours answers only whether a colour appears anywhere, which is all the tests ask.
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
  // Without antialiasing the glyph's edges add no blended colours to the set.
  font.setStyleStrategy(QFont::NoAntialias);
  button.SetGlyphFont(font);
  button.SetGlyphFontChar(QChar(0x2588));  // full block: solid pixels in the glyph colour
  button.SetGlyphFontColor(Glyph);
  // An opaque button painted in Back keeps the parent's pixels out of the grab.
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
  // The weight rises to 250 at step 125 and is back to 0 at steps 249 and 250.
  const std::pair<int, int> weights[] = {{0, 0}, {1, 0}, {62, 123}, {63, 127}, {125, 250}, {249, 0}, {250, 0}};
  for (auto [step, weight] : weights)
    EXPECT_EQ(PulseWeight(step), weight) << "step " << step;
  // PulseColor turns the step into a weight: step 0 gives all of the glyph colour, and step 125
  // (weight 250) all of the pulse colour.
  EXPECT_EQ(PulseColor(clWhite, Glyph, 0), Glyph);
  EXPECT_EQ(PulseColor(clWhite, Glyph, 125), clWhite);
  EXPECT_EQ(PulseColor(clWhite, 0x000000, 62), RGBColor(125, 125, 125));  // MulDiv(255, 123, 250) = 125
}

TEST(MirelTransparentButton, AnimateStartsOnePulseAndStopRestoresTheGlyphColour) {
  TMiTransparentButton button;
  MakeBlockButton(button);
  // StopAnimate on a button that is not pulsing changes nothing.
  button.StopAnimate();  // not pulsing: nothing happens
  EXPECT_FALSE(button.Animating());

  button.Animate();
  EXPECT_TRUE(button.Animating());
  EXPECT_EQ(button.AniColor(), Glyph);  // step 0 shows the glyph colour
  // The pulse runs on a timer, so the test waits for the colour to leave step 0.
  ASSERT_TRUE(WaitUntil([&] { return button.AniColor() != Glyph; })) << "the pulse moves on";
  const TColor moved = button.AniColor();
  // A running pulse is not restarted from step 0, so the colour stays where it had moved.
  button.Animate();  // a second call keeps the running pulse
  EXPECT_EQ(button.AniColor(), moved);
  EXPECT_TRUE(PaintedColors(button).count(button.AniColor()));

  button.StopAnimate();
  EXPECT_FALSE(button.Animating());
  EXPECT_EQ(button.AniColor(), clNone);
  EXPECT_TRUE(PaintedColors(button).count(Glyph));
}

TEST(MirelTransparentButton, StopAndDestroyEndThePulseAtOnce) {
  auto button = std::make_unique<TMiTransparentButton>();
  MakeBlockButton(*button);
  button->Animate();
  // The timer exists only while pulsing, as a child of the button.
  QPointer<QTimer> timer = button->findChild<QTimer*>();
  ASSERT_TRUE(timer);
  button->StopAnimate();
  // StopAnimate deletes the timer at once, so the QPointer is null without any event processing.
  EXPECT_TRUE(timer.isNull());  // gone before the next event, not merely stopped

  button->Animate();
  timer = button->findChild<QTimer*>();
  ASSERT_TRUE(timer && timer->isActive());
  button.reset();
  EXPECT_TRUE(timer.isNull()) << "no tick can come after the button is gone";
}

TEST(MirelTransparentButton, GlyphColourFollowsTheState) {
  struct Case {
    const char* name;
    std::function<void(TMiTransparentButton&)> setUp;
    TColor expected;
  };
  // A down button paints its GlyphDownColor, or the hot-track colour when that is clNone. A
  // disabled one is embossed in the shadow and highlight colours, and the pulse colour is not
  // painted at all.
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
  // Cell x is the spacing, 4. Cell y is (33 - 24) / 2 = 4 in integer division.
  const QRect cell = GlyphCellRect(button, glyph, TTextAlign::ttaLeft, 4, 0);
  EXPECT_EQ(cell, QRect(4, 4, 22, 24));  // Spacing from the left, centred vertically
  const QRect captionRect = cell.translated(glyph.width() + 4, 0);
  // The caption rectangle starts after the glyph and the spacing: 4 + 22 + 4 = 30.
  EXPECT_EQ(CaptionPosition(button, QSize(50, 15), captionRect, TTextAlign::ttaLeft, 4), QPoint(30, 8));
  EXPECT_EQ(GlyphCellRect(button, glyph, TTextAlign::ttaBottom, 4, 3).top(), 7);  // Spacing + GlyphTopOffset
  // With ttaTop the cell sits the spacing above the bottom edge: 33 - 24 - 4 = 5.
  EXPECT_EQ(GlyphCellRect(button, glyph, TTextAlign::ttaTop, 4, 0).top(), 33 - 24 - 4);
  EXPECT_EQ(CaptionPosition(button, QSize(50, 15), captionRect, TTextAlign::ttaCenter, 4), QPoint(35, 9));
}

TEST(MirelTransparentButton, ScalingTakesTheGlyphFontAlong) {
  TMiTransparentButton button;
  QFont font = button.GlyphFont();
  font.setPointSize(12);
  button.SetGlyphFont(font);
  // 144/96 scales the glyph font with the button: 12 points become 18.
  ScaleBy(&button, 144, 96);
  EXPECT_EQ(button.GlyphFont().pointSize(), 18);
}

TEST(MirelTransparentButton, ClickRaisesOnClickAndTogglesWithAllowAllUp) {
  TMiTransparentButton button;
  button.resize(40, 33);
  int clicks = 0;
  button.OnClick = [&](TMiTransparentButton*) { ++clicks; };
  // Without AllowAllUp a click fires OnClick and Down stays false; with it, each click toggles
  // Down.
  QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_EQ(clicks, 1);
  EXPECT_FALSE(button.Down());

  button.SetAllowAllUp(true);
  QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_TRUE(button.Down());
  QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_FALSE(button.Down());

  QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(10, 10));
  // x 60 lies outside the 40-pixel-wide button, so the release raises no OnClick and the count
  // stays at 3.
  QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(60, 10));  // released outside: no click
  EXPECT_EQ(clicks, 3);
}

TEST(MirelTransparentButton, HotTrackFontKeepsWhatTheOptionsName) {
  using enum TTrackFontOption;
  QFont normal(QStringLiteral("DejaVu Serif"));
  normal.setPixelSize(14);
  normal.setBold(true);
  QFont hot(QStringLiteral("DejaVu Sans Mono"));
  hot.setPixelSize(20);
  hot.setItalic(true);
  hot.setFixedPitch(true);
  const TColoredFont font{normal, 0x112233}, hotTrack{hot, 0x0000FF};
  struct Case {
    TTrackFontOptions options;
    QString family;
    int pixelSize;
    bool bold, italic, fixedPitch;
    TColor color;
  };
  // Each option names what is taken from the hot-track font or colour; everything else comes from
  // the normal font. hoPreserveStyle brings the italic and drops the bold.
  const Case cases[] = {
      {{}, "DejaVu Serif", 14, true, false, false, 0x112233},
      {{hoPreserveColor}, "DejaVu Serif", 14, true, false, false, 0x0000FF},
      {{hoPreserveHeight, hoPreserveName}, "DejaVu Sans Mono", 20, true, false, false, 0x112233},
      {{hoPreservePitch, hoPreserveStyle}, "DejaVu Serif", 14, false, true, true, 0x112233},
  };
  for (const Case& c : cases) {
    const TColoredFont d = DeriveHotTrackFont(font, hotTrack, c.options);
    const auto name = std::to_string(c.options.ToBits());
    EXPECT_EQ(d.Font.family(), c.family) << name;
    EXPECT_EQ(d.Font.pixelSize(), c.pixelSize) << name;
    EXPECT_EQ(d.Font.bold(), c.bold) << name;
    EXPECT_EQ(d.Font.italic(), c.italic) << name;
    EXPECT_EQ(d.Font.fixedPitch(), c.fixedPitch) << name;
    EXPECT_EQ(d.Color, c.color) << name;
  }
}

TEST(MirelTransparentButton, FirstPaintDerivesTheHotTrackFontOnce) {
  TMiTransparentButton button;
  QFont normal(QStringLiteral("DejaVu Serif"));
  normal.setPixelSize(14);
  button.setFont(normal);
  button.SetHotTrackFontColor(0x0000FF);
  button.SetCaption(QStringLiteral("Cloud"));
  button.resize(80, 30);
  // Until the first paint the hot-track font has not been derived from the button's font.
  EXPECT_NE(button.HotTrackFont().family(), "DejaVu Serif");
  button.grab();
  EXPECT_EQ(button.HotTrackFont().family(), "DejaVu Serif");
  EXPECT_EQ(button.HotTrackFontColor(), 0x0000FF);  // the default options keep the colour

  // A later font change is not picked up: the derivation runs only on the first paint.
  normal.setFamily(QStringLiteral("DejaVu Sans"));
  button.setFont(normal);
  button.grab();
  EXPECT_EQ(button.HotTrackFont().family(), "DejaVu Serif");
}

TEST(MirelTransparentButton, BitmapGlyphCellTakesTheListWidthWhenTheCharacterHasNone) {
  TCustomImageList images(16, 16);
  // A glyph character's width of 20 gives a cell of 22 at its height. Width 0 falls back to the
  // image list's 16x16, and with no list to 0x0.
  EXPECT_EQ(GlyphCellSize(QSize(20, 24), &images), QSize(22, 24));
  EXPECT_EQ(GlyphCellSize(QSize(0, 24), &images), QSize(16, 16));
  EXPECT_EQ(GlyphCellSize(QSize(0, 24), nullptr), QSize(0, 0));

  QImage red(16, 16, QImage::Format_ARGB32);
  red.fill(QColor(255, 0, 0));
  images.Add(red);
  TMiTransparentButton button;
  button.SetGlyphFontChar(QChar());
  button.SetImages(&images);
  button.SetImageIndex(0);
  button.SetTransparent(false);
  button.SetColor(Back);
  button.resize(40, 30);
  const QImage image = button.grab().toImage();
  QRect painted;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (FromQRgb(image.pixel(x, y)) == RGBColor(255, 0, 0))
        painted |= QRect(x, y, 1, 1);
  // Width (40 - 16) / 2 = 12 and height (30 - 16) / 2 = 7 put the red image in the middle of the
  // button.
  EXPECT_EQ(painted, QRect(12, 7, 16, 16));  // the cell (40 - 16) / 2, (30 - 16) / 2
}
