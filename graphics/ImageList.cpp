/*
 * Keeps equally sized images in a vector and draws them by index, blending disabled entries toward
 * the highlight colour through BlendImage50.
 */
#include "ImageList.h"

#include "base/Exception.h"

TCustomImageList::TCustomImageList(int width, int height) : fWidth(width), fHeight(height) {}

int TCustomImageList::Add(const QImage& image) {
  // Every entry gets the list's size whatever the image's size; a larger image is clipped at the
  // right and bottom.
  QImage entry(fWidth, fHeight, QImage::Format_ARGB32_Premultiplied);
  entry.fill(Qt::transparent);
  if (!image.isNull()) {
    QPainter p(&entry);
    // Source mode copies the image's pixels, alpha included, instead of blending them over the
    // transparent fill.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(0, 0, image);
  }
  fImages.push_back(std::move(entry));
  return Count() - 1;
}

int TCustomImageList::AddBlank() {
  return Add(QImage());
}

const QImage& TCustomImageList::Image(int index) const {
  CheckListIndex(index, Count());
  return fImages[static_cast<size_t>(index)];
}

void TCustomImageList::Draw(QPainter& canvas, int x, int y, int index, bool enabled) const {
  if (index < 0 || index >= Count())
    return;
  const QImage& image = fImages[static_cast<size_t>(index)];
  if (enabled)
    canvas.drawImage(x, y, image);
  else
    canvas.drawImage(x, y, BlendImage50(image, ToQColor(clHighlight)));
}

QImage BlendImage50(const QImage& image, QColor blend) {
  QImage result = image.convertToFormat(QImage::Format_ARGB32);
  const int br = blend.red(), bg = blend.green(), bb = blend.blue();
  for (int y = 0; y < result.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(result.scanLine(y));
    for (int x = 0; x < result.width(); ++x) {
      const QRgb p = line[x];
      // Channels are averaged with integer division: pixel (200, 0, 100) and blend (0, 120, 215)
      // give (100, 60, 157).
      line[x] = qRgba((qRed(p) + br) / 2, (qGreen(p) + bg) / 2, (qBlue(p) + bb) / 2, qAlpha(p));
    }
  }
  return result;
}
