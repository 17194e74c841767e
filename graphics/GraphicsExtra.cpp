/*
 * Scales pictures in two ways: SmoothDrawGraphic leaves the scaling to QPainter, while the
 * Resample family does bilinear resampling on raw scanlines in 15-bit fixed point. SmoothResample
 * picks a 4- or 3-byte pixel loop from the destination's format, and SmoothResizeGraphic uses it
 * to rebuild a picture at a new size in premultiplied ARGB.
 */
#include "GraphicsExtra.h"

#include <cstdint>

namespace {

bool Is32Bit(QImage::Format format) {
  return format == QImage::Format_RGB32 || format == QImage::Format_ARGB32 ||
         format == QImage::Format_ARGB32_Premultiplied;
}

// Each byte of a pixel is blended on its own, so channel order does not matter once source and
// destination share a format, which the conversion below ensures.
template <int BytesPerPixel>
void Resample(const QRect& rect, const QImage& source, QImage& dest) {
  if (rect.width() <= 0 || rect.height() <= 0 || source.isNull() || dest.isNull())
    return;
  const QImage src = source.format() == dest.format() ? source : source.convertToFormat(dest.format());
  const int lastX = src.width() - 1;
  const int lastY = src.height() - 1;
  // The step is lastX/width in 1/32768 units; e.g. a 5-pixel source (lastX 4) into 8 columns gives
  // (4<<15)/8 = 16384, half a source pixel per column, so the last column samples x 3.5.
  const uint32_t stepX = (static_cast<uint32_t>(lastX) << 15) / static_cast<uint32_t>(rect.width());
  const uint32_t stepY = (static_cast<uint32_t>(lastY) << 15) / static_cast<uint32_t>(rect.height());
  uint32_t sy = 0;
  for (int r = rect.y(); r < rect.y() + rect.height(); ++r, sy += stepY) {
    if (r < 0 || r >= dest.height())
      continue;
    const int y0 = static_cast<int>(sy >> 15);
    // At the last source row the second row is clamped to the same one, so scanline reads stay
    // inside the image.
    const int y1 = y0 < lastY ? y0 + 1 : y0;
    const uint32_t fy = sy & 0x7FFF;
    const uint32_t ify = 0x8000 - fy;
    const uint8_t* row0 = src.constScanLine(y0);
    const uint8_t* row1 = src.constScanLine(y1);
    uint8_t* out = dest.scanLine(r);
    uint32_t sx = 0;
    for (int c = rect.x(); c < rect.x() + rect.width(); ++c, sx += stepX) {
      if (c < 0 || c >= dest.width())
        continue;
      const int x0 = static_cast<int>(sx >> 15);
      const int x1 = x0 < lastX ? x0 + 1 : x0;
      const uint32_t fx = sx & 0x7FFF;
      // w00+w01 = ify and w10+w11 = fy, so the four weights sum to exactly 0x8000 and each blended
      // byte stays within 0..255 after the shift.
      const uint32_t w01 = (fx * ify) >> 15;
      const uint32_t w00 = ify - w01;
      const uint32_t w11 = (fx * fy) >> 15;
      const uint32_t w10 = fy - w11;
      const uint8_t* p00 = row0 + x0 * BytesPerPixel;
      const uint8_t* p01 = row0 + x1 * BytesPerPixel;
      const uint8_t* p10 = row1 + x0 * BytesPerPixel;
      const uint8_t* p11 = row1 + x1 * BytesPerPixel;
      uint8_t* d = out + c * BytesPerPixel;
      for (int b = 0; b < BytesPerPixel; ++b)
        d[b] = static_cast<uint8_t>((p00[b] * w00 + p01[b] * w01 + p10[b] * w10 + p11[b] * w11) >> 15);
    }
  }
}

}  // namespace

void SmoothDrawGraphic(const QImage& graphic, QPainter& canvas, const QRect& rect, bool smooth) {
  if (graphic.isNull() || rect.width() <= 0 || rect.height() <= 0)
    return;
  // The caller's composition mode is saved and restored, so only this draw copies alpha over the
  // destination.
  const QPainter::CompositionMode mode = canvas.compositionMode();
  canvas.setCompositionMode(QPainter::CompositionMode_Source);
  if (graphic.size() == rect.size())
    canvas.drawImage(rect.topLeft(), graphic);
  else
    canvas.drawImage(rect.topLeft(), graphic.scaled(rect.size(), Qt::IgnoreAspectRatio,
                                                    smooth ? Qt::SmoothTransformation : Qt::FastTransformation));
  canvas.setCompositionMode(mode);
}

void SmoothResample32(const QRect& rect, const QImage& src, QImage& dest) {
  Resample<4>(rect, src, dest);
}

void SmoothResample24(const QRect& rect, const QImage& src, QImage& dest) {
  Resample<3>(rect, src, dest);
}

void SmoothResample(const QRect& rect, const QImage& src, QImage& dest) {
  if (Is32Bit(dest.format())) {
    SmoothResample32(rect, src, dest);
    return;
  }
  // Any destination that is not 32-bit, indexed or 16-bit included, is replaced by a 24-bit copy,
  // so the caller's image changes format.
  if (dest.format() != QImage::Format_RGB888)
    dest = dest.convertToFormat(QImage::Format_RGB888);
  SmoothResample24(rect, src, dest);
}

void SmoothResizeGraphic(const QRect& rect, QImage& graphic) {
  if (graphic.isNull() || rect.width() <= 0 || rect.height() <= 0)
    return;
  // Source and destination share premultiplied ARGB, so Resample blends premultiplied values and
  // skips its own conversion.
  const QImage source = graphic.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  QImage resized(rect.width(), rect.height(), QImage::Format_ARGB32_Premultiplied);
  resized.fill(Qt::transparent);
  SmoothResample(QRect(0, 0, rect.width(), rect.height()), source, resized);
  graphic = resized;
}
