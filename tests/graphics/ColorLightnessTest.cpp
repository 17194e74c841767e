/*
 * Checks GetShadowColor and GetHighLightColor, and the conversions between TColor, system colours
 * and Qt's QColor and palette.
 */
#include "graphics/AeroPaint.h"
#include "graphics/Colors.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPalette>

TEST(ColorLightness, LightnessShifts) {
  EXPECT_EQ(GetShadowColor(0xF0F0F0, -25), 0xD5D5D5);
  EXPECT_EQ(GetShadowColor(0xF0F0F0, -45), 0xC0C0C0);
  EXPECT_EQ(GetHighLightColor(0xFFFFFF, 19), 0xFFFFFF);  // kept at full lightness
  EXPECT_EQ(GetShadowColor(0x000000, -10), 0x000000);
  int h, l, s;
  // A positive offset lightens pure red from L 120 to 180 and keeps hue 0.
  ColorRGBToHLS(GetShadowColor(0x0000FF, 60), h, l, s);  // red, lightened
  EXPECT_EQ(h, 0);
  EXPECT_EQ(l, 180);
}

TEST(ColorLightness, PaletteColoursAndConversions) {
  const QPalette palette = QGuiApplication::palette();
  EXPECT_EQ(ToQColor(clWindow), palette.color(QPalette::Active, QPalette::Base));
  EXPECT_EQ(ToQColor(clBtnFace), palette.color(QPalette::Active, QPalette::Button));
  EXPECT_EQ(ToQColor(clHighlight), palette.color(QPalette::Active, QPalette::Highlight));
  EXPECT_EQ(ToQColor(0x0080FF), QColor(0xFF, 0x80, 0x00));  // red in the low byte
  EXPECT_EQ(FromQColor(QColor(0x12, 0x34, 0x56)), 0x563412);
  // An unknown system colour number resolves to black.
  EXPECT_EQ(ColorToRGB(SystemColor(99)), clBlack);
}
