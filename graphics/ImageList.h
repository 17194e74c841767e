#pragma once

#include "Colors.h"

#include <QImage>
#include <QPainter>
#include <vector>

// A list of equally sized images drawn by index (the counterpart of the common controls' image lists). Every
// entry is kept as a 32-bit premultiplied image of the list's size.
class TCustomImageList {
public:
  TCustomImageList(int width, int height);

  int Width() const { return fWidth; }
  int Height() const { return fHeight; }
  int Count() const { return static_cast<int>(fImages.size()); }
  // Adds the image (drawn at the top-left of a transparent entry when its size differs) and returns its index.
  int Add(const QImage& image);
  // A fully transparent entry.
  int AddBlank();
  const QImage& Image(int index) const;
  void Clear() { fImages.clear(); }

  // Draws entry index at (x, y): as it is, or blended 50 % with the system highlight colour when not enabled.
  // An index outside the list draws nothing.
  void Draw(QPainter& canvas, int x, int y, int index, bool enabled = true) const;

private:
  int fWidth;
  int fHeight;
  std::vector<QImage> fImages;
};

// The image with every colour half way to the blend colour; alpha stays.
QImage BlendImage50(const QImage& image, QColor blend);
