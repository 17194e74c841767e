/*
 * Converts colours between RGB and a 0..240 hue, luminance and saturation scale, and uses this to
 * lighten or darken colours for painting lines, gradients, shaded backgrounds, frames, an etched
 * separator and chevrons. PaintAeroBackground first lets the global AeroPaintMode downgrade the
 * style and derives lighter and darker partners of the base colour with ChangeLuminance. It then
 * either splits the rectangle into FillGradient calls or mixes base and partner line by line along
 * a sine curve. System colours are resolved to RGB before any arithmetic.
 */
#include "AeroPaint.h"

#include "base/MathUtils.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

// Read on each call of PaintAeroBackground and PaintAeroFrame, so a change shows from the next
// paint on.
uint8_t AeroPaintMode = 0;

namespace {

constexpr int HLSMAX = 240;
constexpr int RGBMAX = 255;
constexpr int UNDEFINED_HUE = HLSMAX * 2 / 3;

// Channel value for one hue on the 0..240 circle: it rises from n1 to n2 over the first sixth,
// holds n2 up to half, falls back over the next sixth and stays n1 after that. The hue is wrapped
// once, so inputs from -240 to 480 are handled.
int HueToRGB(int n1, int n2, int hue) {
  if (hue < 0)
    hue += HLSMAX;
  if (hue > HLSMAX)
    hue -= HLSMAX;
  if (hue < HLSMAX / 6)
    return n1 + (((n2 - n1) * hue + HLSMAX / 12) / (HLSMAX / 6));
  if (hue < HLSMAX / 2)
    return n2;
  if (hue < HLSMAX * 2 / 3)
    return n1 + (((n2 - n1) * (HLSMAX * 2 / 3 - hue) + HLSMAX / 12) / (HLSMAX / 6));
  return n1;
}

int ClampChannel(int v) { return std::clamp(v, 0, 255); }

void FillLine(QPainter& canvas, const QRect& rect, bool vertical, int i, TColor color) {
  // vertical: column rect.x() + i over the height; otherwise row rect.y() + i over the width
  const QRect line = vertical ? QRect(rect.x() + i, rect.y(), 1, rect.height()) : QRect(rect.x(), rect.y() + i, rect.width(), 1);
  canvas.fillRect(line, QColor(GetRValue(color), GetGValue(color), GetBValue(color)));
}

// Weighs base by x and partner by 1 − x per channel; x = 0.25 with base 200 and partner 255 gives
// 50 + 191.25, rounded to 241.
TColor Mix(double x, TColor base, TColor partner) {
  const auto channel = [x](int b, int p) { return ClampChannel(static_cast<int>(Round(x * b + (1 - x) * p))); };
  return RGBColor(channel(GetRValue(base), GetRValue(partner)), channel(GetGValue(base), GetGValue(partner)),
                  channel(GetBValue(base), GetBValue(partner)));
}

bool IsHorizontal(TAeroDirection d) { return d == TAeroDirection::adLeftRight || d == TAeroDirection::adRightLeft; }
bool IsReversed(TAeroDirection d) { return d == TAeroDirection::adBottomTop || d == TAeroDirection::adRightLeft; }

}  // namespace

void ColorRGBToHLS(TColor rgb, int& hue, int& luminance, int& saturation) {
  const int r = GetRValue(rgb), g = GetGValue(rgb), b = GetBValue(rgb);
  const int cMax = std::max({r, g, b});
  const int cMin = std::min({r, g, b});
  // Each division adds half its divisor first so the result is rounded, not truncated. Pure red
  // (255, 0, 0) gives luminance (255·240 + 255) / 510 = 120, saturation 240 and hue 0.
  luminance = ((cMax + cMin) * HLSMAX + RGBMAX) / (2 * RGBMAX);
  if (cMax == cMin) {
    saturation = 0;
    hue = UNDEFINED_HUE;
    return;
  }
  const int diff = cMax - cMin;
  if (luminance <= HLSMAX / 2)
    saturation = (diff * HLSMAX + (cMax + cMin) / 2) / (cMax + cMin);
  else
    saturation = (diff * HLSMAX + (2 * RGBMAX - cMax - cMin) / 2) / (2 * RGBMAX - cMax - cMin);
  const int rDelta = ((cMax - r) * (HLSMAX / 6) + diff / 2) / diff;
  const int gDelta = ((cMax - g) * (HLSMAX / 6) + diff / 2) / diff;
  const int bDelta = ((cMax - b) * (HLSMAX / 6) + diff / 2) / diff;
  // The hue is counted from the sector of the largest channel (red at 0, green at 80, blue at
  // 160); ties go to red, then green.
  if (r == cMax)
    hue = bDelta - gDelta;
  else if (g == cMax)
    hue = HLSMAX / 3 + rDelta - bDelta;
  else
    hue = 2 * HLSMAX / 3 + gDelta - rDelta;
  if (hue < 0)
    hue += HLSMAX;
  if (hue > HLSMAX)
    hue -= HLSMAX;
}

TColor ColorHLSToRGB(int hue, int luminance, int saturation) {
  if (saturation == 0) {
    const int v = ClampChannel(luminance * RGBMAX / HLSMAX);
    return RGBColor(v, v, v);
  }
  // magic2 and magic1 are the upper and lower channel bounds; for (0, 120, 240) they are 240 and
  // 0, and HueToRGB at hues 80, 0 and -80 then gives 255, 0 and 0.
  int magic2;
  if (luminance <= HLSMAX / 2)
    magic2 = (luminance * (HLSMAX + saturation) + HLSMAX / 2) / HLSMAX;
  else
    magic2 = luminance + saturation - (luminance * saturation + HLSMAX / 2) / HLSMAX;
  const int magic1 = 2 * luminance - magic2;
  const auto channel = [&](int h) { return ClampChannel((HueToRGB(magic1, magic2, h) * RGBMAX + HLSMAX / 2) / HLSMAX); };
  return RGBColor(channel(hue + HLSMAX / 3), channel(hue), channel(hue - HLSMAX / 3));
}

TColor ChangeLuminance(TColor color, int offset) {
  int h, l, s;
  ColorRGBToHLS(ColorToRGB(color), h, l, s);
  // Clamped to 0..255 here, whereas GetShadowColor clamps to 0..240.
  return ColorHLSToRGB(h, std::clamp(l + offset, 0, 255), s);
}

TColor SetLuminance(TColor color, int luminance) {
  int h, l, s;
  ColorRGBToHLS(ColorToRGB(color), h, l, s);
  return ColorHLSToRGB(h, luminance, s);
}

TColor GetShadowColor(TColor color, int luminance) {
  int h, l, s;
  ColorRGBToHLS(ColorToRGB(color), h, l, s);
  return ColorHLSToRGB(h, std::clamp(l + luminance, 0, HLSMAX), s);
}

TColor GetHighLightColor(TColor color, int luminance) {
  return GetShadowColor(color, luminance);
}

TColor ContrastTextColor(TColor color) {
  int h, l, s;
  ColorRGBToHLS(ColorToRGB(color), h, l, s);
  return l >= 128 ? clBlack : clWhite;
}

void FillSolid(QPainter& canvas, const QRect& rect, TColor color) {
  canvas.fillRect(rect, ToQColor(color));
}

void FillGradient(QPainter& canvas, const QRect& rect, TColor color1, TColor color2, bool horizontal) {
  const TColor a = ColorToRGB(color1);
  const TColor b = ColorToRGB(color2);
  if (a == b) {
    FillSolid(canvas, rect, color1);
    return;
  }
  // each line takes the colour at its centre (floored), so that a reversed gradient is the exact mirror
  const int n = horizontal ? rect.width() : rect.height();
  // Line i takes ca + (cb − ca)(2i + 1)/(2n), floored. With n = 4, 0 → 100 gives 12, 37, 62, 87
  // and 100 → 0 gives 87, 62, 37, 12. A zero-size rectangle draws nothing.
  const auto channel = [n](int ca, int cb, int i) {
    const int num = (cb - ca) * (2 * i + 1);
    const int den = 2 * n;
    return ca + (num >= 0 ? num / den : -((-num + den - 1) / den));
  };
  for (int i = 0; i < n; ++i) {
    const TColor c = RGBColor(channel(GetRValue(a), GetRValue(b), i), channel(GetGValue(a), GetGValue(b), i),
                              channel(GetBValue(a), GetBValue(b), i));
    FillLine(canvas, rect, horizontal, i, c);
  }
}

void PaintAeroBackground(QPainter& canvas, const QRect& rect, TAeroStyle style, TAeroDirection direction, TColor color) {
  if (AeroPaintMode == 1 && style == TAeroStyle::asGlass)
    style = TAeroStyle::asLinear;
  else if (AeroPaintMode == 2)
    style = TAeroStyle::asNone;
  const TColor base = ColorToRGB(color);
  if (style == TAeroStyle::asNone) {
    FillSolid(canvas, rect, base);
    return;
  }
  TColor dark = base;
  TColor light = base;
  switch (style) {
    case TAeroStyle::asGlass:
      dark = ChangeLuminance(base, -20);
      light = clWhite;
      break;
    case TAeroStyle::asRound:
      dark = ChangeLuminance(base, -20);
      light = ChangeLuminance(base, 32);
      break;
    case TAeroStyle::asFadeToLight:
      light = ChangeLuminance(base, 10);
      break;
    case TAeroStyle::asFadeToDark:
      dark = ChangeLuminance(base, -10);
      break;
    case TAeroStyle::asLinear:
      dark = ChangeLuminance(base, -10);
      light = ChangeLuminance(base, 10);
      break;
    case TAeroStyle::asNone:
      break;
  }
  const bool horizontal = IsHorizontal(direction);

  // Fade styles are drawn as two halves. Because FillGradient fills equal ends solid, one half
  // stays at base while the other fades to light or dark. Reversed directions swap which half
  // fades. asLinear runs light to dark over the whole rectangle.
  if (style == TAeroStyle::asFadeToLight || style == TAeroStyle::asFadeToDark || style == TAeroStyle::asLinear) {
    TColor first = base;
    TColor second = style == TAeroStyle::asFadeToLight ? light : dark;
    if (style == TAeroStyle::asLinear)
      first = light;
    if (IsReversed(direction))
      std::swap(first, second);
    if (style == TAeroStyle::asLinear) {
      FillGradient(canvas, rect, first, second, horizontal);
      return;
    }
    if (horizontal) {
      // Midpoint rounded down: left 0 and width 9 give m = 4, so the halves are 4 and 5 pixels
      // wide.
      const int m = (rect.x() + Right(rect)) / 2;
      FillGradient(canvas, RectLTRB(rect.x(), rect.y(), m, Bottom(rect)), first, base, true);
      FillGradient(canvas, RectLTRB(m, rect.y(), Right(rect), Bottom(rect)), base, second, true);
    } else {
      const int m = (rect.y() + Bottom(rect)) / 2;
      FillGradient(canvas, RectLTRB(rect.x(), rect.y(), Right(rect), m), first, base, false);
      FillGradient(canvas, RectLTRB(rect.x(), m, Right(rect), Bottom(rect)), base, second, false);
    }
    return;
  }

  // glass and round: one line per step across the rectangle
  const int n = horizontal ? rect.width() : rect.height();
  for (int i = 0; i < n; ++i) {
    const double angle = std::numbers::pi * i / n;
    double x;
    TColor partner;
    if (style == TAeroStyle::asGlass) {
      // Glass: the first half mixes 25 % to 75 % base into white, the second 75 % to 100 % base
      // into dark; at i = 0, x = 0.25 leaves three quarters white.
      if (i <= n / 2) {
        x = 0.25 + std::sin(angle) / 2;
        partner = light;
      } else {
        x = 0.75 + std::sin(angle) / 4;
        partner = dark;
      }
    } else {
      // Round: x = sin³ is 0 at both ends and near 1 in the middle, so the edges show the pure
      // partner and the centre shows the base colour.
      x = std::pow(std::sin(angle), 3);
      partner = i <= n / 2 ? light : dark;
    }
    // A reversed direction draws line i at n − 1 − i, mirroring the whole pattern.
    const int step = IsReversed(direction) ? n - 1 - i : i;
    FillLine(canvas, rect, horizontal, step, Mix(x, base, partner));
  }
}

void FrameRect(QPainter& canvas, const QRect& rect, TColor color) {
  if (rect.width() <= 0 || rect.height() <= 0)
    return;
  const QColor c = ToQColor(color);
  canvas.fillRect(QRect(rect.x(), rect.y(), rect.width(), 1), c);
  canvas.fillRect(QRect(rect.x(), Bottom(rect) - 1, rect.width(), 1), c);
  canvas.fillRect(QRect(rect.x(), rect.y(), 1, rect.height()), c);
  canvas.fillRect(QRect(Right(rect) - 1, rect.y(), 1, rect.height()), c);
}

void PaintAeroFrame(QPainter& canvas, const QRect& rect, TAeroStyle style, TAeroDirection direction, TColor color,
                    int lumaOffset, bool flatWithoutFrame) {
  // Flat mode may drop the frame, and the background then fills the whole rectangle with the
  // unshifted colour.
  if (AeroPaintMode == 2 && flatWithoutFrame) {
    PaintAeroBackground(canvas, rect, style, direction, color);
    return;
  }
  // The fill is shifted by lumaOffset and the frame by a further lumaOffset − 25, so an offset of
  // 0 gives a frame 25 steps darker. The background is inset one pixel to leave the frame visible.
  const TColor c = ChangeLuminance(color, lumaOffset);
  FrameRect(canvas, rect, ChangeLuminance(c, lumaOffset - 25));
  PaintAeroBackground(canvas, rect.adjusted(1, 1, -1, -1), style, direction, c);
}

void PaintSeparatorLine(QImage& image, const QRect& rect) {
  const int top = rect.y();
  const int bottom = Bottom(rect);
  if (bottom <= top)
    return;
  const int left = rect.x();
  const auto inside = [&image](int x, int y) { return x >= 0 && y >= 0 && x < image.width() && y < image.height(); };
  const auto get = [&image](int x, int y) { return FromQRgb(image.pixel(x, y)); };
  const auto set = [&image, &inside](int x, int y, TColor c) {
    if (inside(x, y))
      image.setPixel(x, y, ToQRgb(c));
  };
  // p = sin² is 0 at the first and last row and 1 halfway, fading the etch in and out; the guard
  // above keeps bottom − top from being zero.
  for (int y = top; y <= bottom; ++y) {
    const float s = std::sin(static_cast<float>(std::numbers::pi) * static_cast<float>(y - top) / static_cast<float>(bottom - top));
    const float p = s * s;
    if (inside(left, y))
      set(left, y, ChangeLuminance(get(left, y), static_cast<int>(Round(15 * p))));
    if (inside(left + 1, y)) {
      // The colour of column left + 1 is read once, darkened, and written to both left + 1 and
      // left − 1, so the two dark columns match.
      const TColor dark = ChangeLuminance(get(left + 1, y), static_cast<int>(Round(-25 * p)));
      set(left + 1, y, dark);
      set(left - 1, y, dark);
    }
  }
}

void DrawChevron(QPainter& canvas, TDrawEdge direction, TColor color, int x, int y) {
  using Points = std::array<QPoint, 12>;
  static const Points left = {{{0, 2}, {1, 1}, {1, 2}, {1, 3}, {2, 0}, {2, 1}, {2, 3}, {2, 4}, {3, -1}, {3, 0}, {3, 4}, {3, 5}}};
  static const Points top = {{{-1, 0}, {0, 0}, {4, 0}, {5, 0}, {0, 1}, {1, 1}, {3, 1}, {4, 1}, {1, 2}, {2, 2}, {3, 2}, {2, 3}}};
  static const Points right = {{{0, -1}, {0, 0}, {0, 4}, {0, 5}, {1, 0}, {1, 1}, {1, 3}, {1, 4}, {2, 1}, {2, 2}, {2, 3}, {3, 2}}};
  static const Points bottom = {{{2, 0}, {1, 1}, {2, 1}, {3, 1}, {0, 2}, {1, 2}, {3, 2}, {4, 2}, {-1, 3}, {0, 3}, {4, 3}, {5, 3}}};
  const Points* points = &left;
  switch (direction) {
    case TDrawEdge::deLeft: points = &left; break;
    case TDrawEdge::deTop: points = &top; break;
    case TDrawEdge::deRight: points = &right; break;
    case TDrawEdge::deBottom: points = &bottom; break;
  }
  const QColor c = ToQColor(color);
  for (const QPoint& p : *points)
    canvas.fillRect(QRect(x + p.x(), y + p.y(), 1, 1), c);
}
