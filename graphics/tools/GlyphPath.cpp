/*
 * Rotates a glyph's outline, then scales it uniformly and centres it in a square less the margin.
 */
#include "GlyphPath.h"

#include <QTransform>
#include <algorithm>

QPainterPath FittedGlyphPath(const QRawFont& font, char32_t glyph, int rotation, int size, double margin) {
  const QList<quint32> indexes = font.glyphIndexesForString(QString::fromUcs4(&glyph, 1));
  QPainterPath path = font.pathForGlyph(indexes.value(0));
  path = QTransform().rotate(rotation).map(path);
  const QRectF bounds = path.boundingRect();
  // The larger side sets one scale for both axes; for example, bounds of 40 x 20 with size 16 and
  // margin 1 give 14 / 40 = 0.35.
  const double scale = (size - 2 * margin) / std::max(bounds.width(), bounds.height());
  QTransform fit;
  fit.translate(size / 2.0, size / 2.0);
  fit.scale(scale, scale);
  fit.translate(-bounds.center().x(), -bounds.center().y());
  return fit.map(path);
}
