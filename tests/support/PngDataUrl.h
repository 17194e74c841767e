#pragma once

// Images as pasted rich text carries them.

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QString>

// The image as a PNG in a data: URL.
inline QString PngDataUrl(const QImage& Image) {
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  Image.save(&buffer, "PNG");
  return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
}

// An image of one colour.
inline QImage FilledImage(int Width, int Height, QImage::Format Format = QImage::Format_ARGB32) {
  QImage image(Width, Height, Format);
  image.fill(Qt::red);
  return image;
}
