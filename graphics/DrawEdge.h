#pragma once

#include "AeroPaint.h"

#include <QPainter>
#include <QRect>
#include <cstdint>

// The classic 3-D edges around controls. An edge is two lines: the outer one on the rectangle's border and the
// inner one a pixel inside it; each is raised (light at the left and top, dark at the right and bottom),
// lowered (the other way round) or absent.
enum class TBevelCut : uint8_t { bvNone, bvLowered, bvRaised, bvSpace };
// esSoft swaps the light colours of the outer and inner raised lines; esFlat draws the outer line in button
// shadow and the inner one in button face; esMono draws the outer line in the window frame colour and the
// inner one in the window colour.
enum class TEdgeLook : uint8_t { esNormal, esSoft, esFlat, esMono };

// Draws the lines on the given sides (bvSpace draws nothing but takes its pixel); fill paints the inside in
// button face (window for esMono). With adjust the rectangle shrinks by the lines drawn on each side.
void DrawEdge(QPainter& canvas, QRect& rect, TBevelCut outer, TBevelCut inner, TDrawEdges sides = AllDrawEdges,
              TEdgeLook look = TEdgeLook::esNormal, bool fill = false, bool adjust = false);
// The rectangle inside such an edge.
QRect InsideEdge(const QRect& rect, TBevelCut outer, TBevelCut inner, TDrawEdges sides = AllDrawEdges);
// A push button's frame filled in button face, raised or pushed; with adjust the rectangle shrinks to the inside.
void DrawPushButtonFrame(QPainter& canvas, QRect& rect, bool pushed, bool adjust);
// The pattern of pressed toggle buttons: every other pixel in button highlight on button face.
void FillDither(QPainter& canvas, const QRect& rect);
