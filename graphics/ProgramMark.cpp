/*
 * Draws one tray icon frame: a filled square with one quarter cut out.
 */
#include "ProgramMark.h"

#include <QPainter>

QImage TrayIconFrame(int size, int frame, TColor color) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(ToQColor(color));
  const int half = size / 2;
  const QPoint corners[4] = {{half, 0}, {half, half}, {0, half}, {0, 0}};
  QPainter canvas(&image);
  // Source mode replaces pixels, so the transparent fill really clears them; size 16, frame 1
  // clears the 8×8 square at (8,8).
  canvas.setCompositionMode(QPainter::CompositionMode_Source);
  canvas.fillRect(QRect(corners[frame % 4], QSize(half, half)), Qt::transparent);
  return image;
}
