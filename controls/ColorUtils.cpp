/*
 * Converts between the stored colour format, Qt colours and integer hue, lightness and saturation
 * on a 0..240 scale, and derives lighter or darker shades. ColorToRGB resolves palette colours
 * first, so every other conversion reads channels from a plain 0x00BBGGRR value. ShiftLuminance
 * goes from RGB to HLS, moves the lightness, and converts back.
 */
#include "ColorUtils.h"

#include <QGuiApplication>
#include <QPalette>
#include <algorithm>

namespace {

constexpr int HLSMax = 240;
constexpr int RGBMax = 255;
constexpr int HueUndefined = HLSMax * 2 / 3;

// Only the four indexes that the header names map to a role; false for any other index makes the
// caller fall back to black.
bool PaletteRole(int index, QPalette::ColorRole& role) {
  switch (index) {
  case 5: role = QPalette::Base; return true;
  case 13: role = QPalette::Highlight; return true;
  case 14: role = QPalette::HighlightedText; return true;
  case 15: role = QPalette::Button; return true;
  default: return false;
  }
}

// The hue arrives as one of three offsets a third of the circle apart, so it may lie up to 80
// outside 0..240, and one wrap brings it back. The curve rises over the first sixth, stays flat at
// n2 up to half, falls until two thirds, then stays at n1. Adding HLSMax/12 rounds the division by
// 40 to the nearest value.
int HueToRGB(int n1, int n2, int hue) {
  if (hue < 0)
    hue += HLSMax;
  if (hue > HLSMax)
    hue -= HLSMax;
  if (hue < HLSMax / 6)
    return n1 + ((n2 - n1) * hue + HLSMax / 12) / (HLSMax / 6);
  if (hue < HLSMax / 2)
    return n2;
  if (hue < HLSMax * 2 / 3)
    return n1 + ((n2 - n1) * (HLSMax * 2 / 3 - hue) + HLSMax / 12) / (HLSMax / 6);
  return n1;
}

int Red(TColor c) { return c & 0xFF; }
int Green(TColor c) { return (c >> 8) & 0xFF; }
int Blue(TColor c) { return (c >> 16) & 0xFF; }
TColor RGB(int r, int g, int b) { return r | (g << 8) | (b << 16); }

// Hue and saturation are kept and lightness is clamped. For example, white (l 240) shifted by -50
// gives l 190, which ColorHLSToRGB turns into grey 201,201,201.
TColor ShiftLuminance(TColor color, int amount) {
  int h, l, s;
  ColorRGBToHLS(ColorToRGB(color), h, l, s);
  return ColorHLSToRGB(h, std::clamp(l + amount, 0, HLSMax), s);
}

}  // namespace

TColor ColorToRGB(TColor color) {
  // clNone is positive, so it must be tested before the non-negative branch, whose mask would turn
  // it into white.
  if (color == clNone)
    return clBlack;
  if (color >= 0)
    return color & 0xFFFFFF;
  QPalette::ColorRole role;
  // A negative value names a palette colour by its low byte; clHighlight, for example, gives 13
  // and so the active Highlight role.
  if (!PaletteRole(color & 0xFF, role))
    return clBlack;
  return QColorToTColor(QGuiApplication::palette().color(QPalette::Active, role));
}

QColor TColorToQColor(TColor color) {
  const TColor rgb = ColorToRGB(color);
  return QColor(Red(rgb), Green(rgb), Blue(rgb));
}

TColor QColorToTColor(const QColor& color) {
  return RGB(color.red(), color.green(), color.blue());
}

void ColorRGBToHLS(TColor rgb, int& hue, int& luminance, int& saturation) {
  const int r = Red(rgb), g = Green(rgb), b = Blue(rgb);
  const int cMax = std::max({r, g, b});
  const int cMin = std::min({r, g, b});
  // Lightness is the mean of the extreme channels rescaled to 0..240. Adding RGBMax before
  // dividing by 510 rounds to the nearest value.
  luminance = ((cMax + cMin) * HLSMax + RGBMax) / (2 * RGBMax);
  if (cMax == cMin) {
    saturation = 0;
    hue = HueUndefined;
    return;
  }
  // No divisor is zero here because cMax > cMin: the dark half divides by the sum of the extremes,
  // the light half by that sum's complement to 510.
  if (luminance <= HLSMax / 2)
    saturation = ((cMax - cMin) * HLSMax + (cMax + cMin) / 2) / (cMax + cMin);
  else
    saturation = ((cMax - cMin) * HLSMax + (2 * RGBMax - cMax - cMin) / 2) / (2 * RGBMax - cMax - cMin);
  // Each delta measures how far a channel lies below the maximum, scaled to one sixth of the
  // circle (40) and rounded.
  const int rDelta = ((cMax - r) * (HLSMax / 6) + (cMax - cMin) / 2) / (cMax - cMin);
  const int gDelta = ((cMax - g) * (HLSMax / 6) + (cMax - cMin) / 2) / (cMax - cMin);
  const int bDelta = ((cMax - b) * (HLSMax / 6) + (cMax - cMin) / 2) / (cMax - cMin);
  // The hue starts at the dominant channel's sector (red 0, green 80, blue 160) and is moved by
  // the difference of the other two. Pure red gives bDelta = gDelta = 40, so its hue is 0.
  if (r == cMax)
    hue = bDelta - gDelta;
  else if (g == cMax)
    hue = HLSMax / 3 + rDelta - bDelta;
  else
    hue = 2 * HLSMax / 3 + gDelta - rDelta;
  // A red-dominant colour that leans to blue comes out negative and wraps to the top of the
  // circle.
  if (hue < 0)
    hue += HLSMax;
  if (hue > HLSMax)
    hue -= HLSMax;
}

TColor ColorHLSToRGB(int hue, int luminance, int saturation) {
  if (saturation == 0) {
    const int v = luminance * RGBMax / HLSMax;
    return RGB(v, v, v);
  }
  // magic2 and magic1 are the upper and lower channel bounds on the 0..240 scale, and HueToRGB
  // interpolates between them.
  const int magic2 = luminance <= HLSMax / 2 ? (luminance * (HLSMax + saturation) + HLSMax / 2) / HLSMax
                                             : luminance + saturation - (luminance * saturation + HLSMax / 2) / HLSMax;
  const int magic1 = 2 * luminance - magic2;
  auto channel = [&](int h) {
    return std::clamp((HueToRGB(magic1, magic2, h) * RGBMax + HLSMax / 2) / HLSMax, 0, RGBMax);
  };
  // Red sits a third of the circle ahead of the hue and blue a third behind it.
  return RGB(channel(hue + HLSMax / 3), channel(hue), channel(hue - HLSMax / 3));
}

TColor GetShadowColor(TColor color, int luminance) {
  return ShiftLuminance(color, luminance);
}

TColor GetHighLightColor(TColor color, int luminance) {
  return ShiftLuminance(color, luminance);
}
