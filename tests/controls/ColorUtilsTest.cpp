/*
 * Checks the colour helpers against fixed expectations. It covers conversion from RGB to hue,
 * lightness and saturation and back on a scale where white has lightness 240. It also covers
 * lightness shifts that stop at black and white, and the mapping of system colour constants and
 * byte order to Qt colours.
 */
#include "controls/ColorUtils.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPalette>

TEST(ColorUtils, HueLightnessSaturation) {
  struct Case {
    TColor rgb;
    int h, l, s;
  };
  // White, black and grey have zero saturation, and for them the expected hue is 160, the same
  // value blue gets.
  const Case cases[] = {
      {0x0000FF, 0, 120, 240},    // red
      {0xFF0000, 160, 120, 240},  // blue
      {0x808080, 160, 120, 0},    // grey: no hue
      {0xFFFFFF, 160, 240, 0},
      {0x000000, 160, 0, 0},
  };
  for (const Case& c : cases) {
    int h, l, s;
    ColorRGBToHLS(c.rgb, h, l, s);
    EXPECT_EQ(h, c.h) << std::hex << c.rgb;
    EXPECT_EQ(l, c.l) << std::hex << c.rgb;
    EXPECT_EQ(s, c.s) << std::hex << c.rgb;
    // The round trip gives back the input except for mid grey. Lightness 120 converts back to 0x7F
    // in each channel, not 0x80.
    EXPECT_EQ(ColorHLSToRGB(c.h, c.l, c.s), c.rgb == 0x808080 ? 0x7F7F7F : c.rgb);
  }
}

TEST(ColorUtils, LightnessShifts) {
  EXPECT_EQ(GetShadowColor(0xF0F0F0, -25), 0xD5D5D5);
  EXPECT_EQ(GetShadowColor(0xF0F0F0, -45), 0xC0C0C0);
  EXPECT_EQ(GetHighLightColor(0xFFFFFF, 19), 0xFFFFFF);  // kept at full lightness
  EXPECT_EQ(GetShadowColor(0x000000, -10), 0x000000);
  int h, l, s;
  // A positive shift passed to GetShadowColor lightens: red's lightness of 120 plus 60 gives 180,
  // and the hue stays 0.
  ColorRGBToHLS(GetShadowColor(0x0000FF, 60), h, l, s);  // red, lightened
  EXPECT_EQ(h, 0);
  EXPECT_EQ(l, 180);
}

TEST(ColorUtils, PaletteColoursAndConversions) {
  const QPalette palette = QGuiApplication::palette();
  EXPECT_EQ(TColorToQColor(clWindow), palette.color(QPalette::Active, QPalette::Base));
  EXPECT_EQ(TColorToQColor(clBtnFace), palette.color(QPalette::Active, QPalette::Button));
  EXPECT_EQ(TColorToQColor(clHighlight), palette.color(QPalette::Active, QPalette::Highlight));
  EXPECT_EQ(TColorToQColor(0x0080FF), QColor(0xFF, 0x80, 0x00));  // red in the low byte
  EXPECT_EQ(QColorToTColor(QColor(0x12, 0x34, 0x56)), 0x563412);
  // Both clNone and a system colour index with no palette entry are expected to resolve to black.
  EXPECT_EQ(ColorToRGB(clNone), clBlack);
  EXPECT_EQ(ColorToRGB(clSystemColor | 99), clBlack);
}
