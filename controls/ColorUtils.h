#pragma once

#include <QColor>
#include <cstdint>

// A colour as stored in the model and in files: 0x00BBGGRR (red in the low byte). Negative values name a
// colour of the user's palette (clSystemColor plus an index), resolved only when a colour is painted.
using TColor = int32_t;

inline constexpr TColor clNone = 0x1FFFFFFF;  // no colour
inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clGray = 0x808080;
inline constexpr TColor clSilver = 0xC0C0C0;
inline constexpr TColor clWhite = 0xFFFFFF;

inline constexpr TColor clSystemColor = static_cast<TColor>(0xFF000000);
inline constexpr TColor clHighlight = clSystemColor | 13;
inline constexpr TColor clHighlightText = clSystemColor | 14;
inline constexpr TColor clBtnFace = clSystemColor | 15;
inline constexpr TColor clWindow = clSystemColor | 5;

// The RGB value of a colour: palette colours are looked up in the application palette (active group);
// clNone and unknown palette indexes give black.
TColor ColorToRGB(TColor color);
QColor TColorToQColor(TColor color);
TColor QColorToTColor(const QColor& color);

// Hue, lightness and saturation on the 0..240 scale (hue 160 for greys), integer arithmetic.
void ColorRGBToHLS(TColor rgb, int& hue, int& luminance, int& saturation);
TColor ColorHLSToRGB(int hue, int luminance, int saturation);

// The colour with its lightness moved by `luminance` steps of 240, kept within 0..240: GetShadowColor adds the
// amount (negative darkens), GetHighLightColor adds it too (its default lightens).
TColor GetShadowColor(TColor color, int luminance = -50);
TColor GetHighLightColor(TColor color, int luminance = 19);
