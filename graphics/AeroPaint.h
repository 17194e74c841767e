#pragma once

#include "Colors.h"
#include "base/Flags.h"

#include <QImage>
#include <QPainter>
#include <QRect>
#include <cstdint>

// Backgrounds and colour arithmetic of the gradient panels and buttons. Rectangles are read as left, top,
// right and bottom with the right and bottom edges exclusive (Right(r) = x + width).

enum class TAeroStyle : uint8_t { asGlass, asRound, asFadeToLight, asFadeToDark, asLinear, asNone };
enum class TAeroDirection : uint8_t { adTopBottom, adBottomTop, adLeftRight, adRightLeft };
// The states of a gradient button, also passed to the drawing of a project entry.
enum class TAeroButtonState : uint8_t { bsNormal, bsHot, bsPressed, bsDisabled };
enum class TDrawEdge : uint8_t { deLeft, deTop, deRight, deBottom };
using TDrawEdges = TSet<TDrawEdge>;
inline constexpr TDrawEdges AllDrawEdges{TDrawEdge::deLeft, TDrawEdge::deTop, TDrawEdge::deRight, TDrawEdge::deBottom};

// 0 paints every style as asked, 1 paints asGlass as asLinear, 2 paints every style flat (asNone).
extern uint8_t AeroPaintMode;

inline int Right(const QRect& r) { return r.x() + r.width(); }
inline int Bottom(const QRect& r) { return r.y() + r.height(); }
inline QRect RectLTRB(int left, int top, int right, int bottom) { return QRect(left, top, right - left, bottom - top); }

// Hue, luminance and saturation on a 0..240 scale; hue 160 when the colour is grey.
void ColorRGBToHLS(TColor rgb, int& hue, int& luminance, int& saturation);
// Luminance may go up to 255; each channel that comes out above 255 becomes 255.
TColor ColorHLSToRGB(int hue, int luminance, int saturation);

TColor ChangeLuminance(TColor color, int offset);   // L + offset, clamped to 0..255
TColor SetLuminance(TColor color, int luminance);   // L replaced, hue and saturation kept
// The colour with its lightness moved by `luminance` steps and kept within 0..240: negative darkens.
TColor GetShadowColor(TColor color, int luminance = -50);
TColor GetHighLightColor(TColor color, int luminance = 19);
TColor ContrastTextColor(TColor color);             // black when L >= 128, else white

void FillSolid(QPainter& canvas, const QRect& rect, TColor color);
// Color1 at the top (Horizontal false) or left edge, shading towards Color2 at the far edge.
void FillGradient(QPainter& canvas, const QRect& rect, TColor color1, TColor color2, bool horizontal);
void PaintAeroBackground(QPainter& canvas, const QRect& rect, TAeroStyle style, TAeroDirection direction, TColor color);
void PaintAeroFrame(QPainter& canvas, const QRect& rect, TAeroStyle style, TAeroDirection direction, TColor color,
                    int lumaOffset, bool flatWithoutFrame);
// Etches a vertical line at the rectangle's left edge (pixels Left - 1 .. Left + 1, Top .. Bottom inclusive) by
// reading and rewriting the image's pixels; pixels outside the image are left alone, and a rectangle without
// height draws nothing.
void PaintSeparatorLine(QImage& image, const QRect& rect);
// Twelve single pixels of a double-stroke chevron pointing the way of the edge (deTop points down).
void DrawChevron(QPainter& canvas, TDrawEdge direction, TColor color, int x, int y);

// One-pixel outline inside the rectangle (the left and top lines on its edges, the right and bottom lines on
// its last column and row).
void FrameRect(QPainter& canvas, const QRect& rect, TColor color);
