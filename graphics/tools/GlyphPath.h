#pragma once

#include <QPainterPath>
#include <QRawFont>

// The outline of a font glyph, turned clockwise by rotation degrees, scaled to fill a square of the given size
// less the margin on every side and centred in it.
QPainterPath FittedGlyphPath(const QRawFont& font, char32_t glyph, int rotation, int size, double margin);
