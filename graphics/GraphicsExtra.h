#pragma once

#include <QImage>
#include <QPainter>
#include <QRect>

// Draws the picture stretched into the rectangle, replacing what lies below it (alpha included): unstretched
// when the sizes agree, else area-averaged (Smooth) or by nearest pixels.
void SmoothDrawGraphic(const QImage& graphic, QPainter& canvas, const QRect& rect, bool smooth);

// Bilinear resampling of Src into the rectangle of Dest in 15-bit fixed point (1.0 = 0x8000). Pixels of the
// rectangle outside Dest are not written; a rectangle without width or height, or an empty source, does
// nothing. The source's last column and row are never passed, whatever its size.
// SmoothResample sends a 32-bit Dest to SmoothResample32 and turns any other into 24 bits for SmoothResample24;
// the source is first converted to Dest's pixel format.
void SmoothResample(const QRect& rect, const QImage& src, QImage& dest);
void SmoothResample32(const QRect& rect, const QImage& src, QImage& dest);
void SmoothResample24(const QRect& rect, const QImage& src, QImage& dest);

// Replaces the picture by a resampled copy of the rectangle's width and height.
void SmoothResizeGraphic(const QRect& rect, QImage& graphic);
