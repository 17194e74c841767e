/*
 * Tests SmoothResample, its 32-bit variant, SmoothResizeGraphic and SmoothDrawGraphic on grey
 * ramps that rise with x and y. Results must stay within the source's range and keep the first
 * pixel. They must write only inside the destination and match hand-worked fixed-point weights out
 * of 32768.
 */
#include "graphics/GraphicsExtra.h"

#include <gtest/gtest.h>

namespace {

// Channel c of a row-major image whose pixel (x, y) is grey x * 100 + y * 10 (capped) with alpha 255.
QImage Ramp(int w, int h, QImage::Format format) {
  // The ramp is built in ARGB32 and then converted, so every tested format holds the same grey
  // values.
  QImage image(w, h, QImage::Format_ARGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int v = std::min(255, x * 100 + y * 10);
      image.setPixel(x, y, qRgb(v, v, v));
    }
  return image.convertToFormat(format);
}

struct ResampleCase {
  int srcW, srcH, dstW, dstH;
};

TEST(GraphicsExtraTest, ResamplingStaysInsideTheSource) {
  // The cases cover enlarging, shrinking, single-row and single-column sources, and a single
  // pixel, each in a 32-bit and a 24-bit format.
  const ResampleCase cases[] = {{2, 2, 3, 3}, {1, 1, 4, 4}, {1, 5, 3, 3}, {5, 1, 3, 2}, {4, 4, 2, 2},
                                {3, 3, 1, 1}, {1, 2, 3, 3}, {7, 3, 20, 9}};
  for (const ResampleCase& c : cases) {
    for (QImage::Format format : {QImage::Format_RGB32, QImage::Format_RGB888}) {
      const QImage src = Ramp(c.srcW, c.srcH, format);
      QImage dest(c.dstW, c.dstH, format);
      // Magenta has red unequal to green, so the qRed == qGreen check below catches any pixel the
      // resample left unwritten.
      dest.fill(Qt::magenta);
      SmoothResample(QRect(0, 0, c.dstW, c.dstH), src, dest);
      // every value lies between the source's smallest and largest: nothing was read from outside
      for (int y = 0; y < c.dstH; ++y)
        for (int x = 0; x < c.dstW; ++x) {
          const QRgb p = dest.pixel(x, y);
          EXPECT_EQ(qRed(p), qGreen(p)) << c.srcW << "x" << c.srcH << " -> " << x << "," << y;
          // The largest ramp value is at the bottom-right source pixel: (w - 1) * 100 + (h - 1) *
          // 10, capped at 255.
          EXPECT_LE(qRed(p), std::min(255, (c.srcW - 1) * 100 + (c.srcH - 1) * 10));
        }
      EXPECT_EQ(dest.pixel(0, 0), src.pixel(0, 0)) << c.srcW << "x" << c.srcH;
      if (c.srcW == 1) {  // one column: every destination column is the same
        for (int y = 0; y < c.dstH; ++y)
          EXPECT_EQ(dest.pixel(c.dstW - 1, y), dest.pixel(0, y));
      }
    }
  }
}

TEST(GraphicsExtraTest, TwoByTwoIntoThreeByThree) {
  QImage src(2, 2, QImage::Format_ARGB32);
  src.fill(qRgba(0, 0, 0, 0));
  src.setPixel(1, 0, qRgba(255, 255, 255, 255));
  QImage dest(3, 3, QImage::Format_ARGB32);
  SmoothResample32(QRect(0, 0, 3, 3), src, dest);
  EXPECT_EQ(dest.pixel(0, 0), src.pixel(0, 0));
  // the last column lies at 21844 / 32768 of the way to the right column: 255 * 21844 >> 15 = 169
  EXPECT_EQ(dest.pixel(2, 0), qRgba(169, 169, 169, 169));
  // For the middle column, 255 * 10922 >> 15 = 84; the shift truncates 84.99.
  EXPECT_EQ(dest.pixel(1, 0), qRgba(84, 84, 84, 84));  // 10922
}

TEST(GraphicsExtraTest, RectanglePartlyOutsideWritesOnlyInside) {
  const QImage src = Ramp(4, 4, QImage::Format_RGB32);
  QImage dest(2, 2, QImage::Format_RGB32);
  dest.fill(Qt::magenta);
  // The 3x3 rectangle at (-1, -1) overlaps the 2x2 destination, and only overlapping pixels are
  // written. Zero-width, zero-height and null-source calls below must change nothing.
  SmoothResample(QRect(-1, -1, 3, 3), src, dest);
  EXPECT_NE(dest.pixel(0, 0), QColor(Qt::magenta).rgb());
  EXPECT_NE(dest.pixel(1, 1), QColor(Qt::magenta).rgb());
  QImage untouched(2, 2, QImage::Format_RGB32);
  untouched.fill(Qt::magenta);
  const QImage before = untouched;
  SmoothResample(QRect(0, 0, 0, 2), src, untouched);
  SmoothResample(QRect(0, 0, 2, 0), src, untouched);
  SmoothResample(QRect(0, 0, 2, 2), QImage(), untouched);
  EXPECT_EQ(untouched, before);
}

TEST(GraphicsExtraTest, OtherDestinationsBecome24Bit) {
  // A Grayscale8 destination comes back converted to RGB888 with the resampled values in it.
  QImage dest(3, 3, QImage::Format_Grayscale8);
  SmoothResample(QRect(0, 0, 3, 3), Ramp(2, 2, QImage::Format_ARGB32), dest);
  EXPECT_EQ(dest.format(), QImage::Format_RGB888);
  EXPECT_EQ(qRed(dest.pixel(0, 0)), 0);
  EXPECT_EQ(qRed(dest.pixel(2, 2)), 73);  // (100 * 7282 + 10 * 7283 + 110 * 14561) >> 15
}

TEST(GraphicsExtraTest, ResizeAndDrawGraphic) {
  QImage graphic = Ramp(4, 2, QImage::Format_ARGB32);
  // SmoothResizeGraphic replaces the graphic with an 8x3 resample of it.
  SmoothResizeGraphic(QRect(0, 0, 8, 3), graphic);
  EXPECT_EQ(graphic.size(), QSize(8, 3));
  EXPECT_EQ(qRed(graphic.pixel(0, 0)), 0);

  QImage canvas(10, 10, QImage::Format_ARGB32);
  canvas.fill(Qt::white);
  QImage small(2, 2, QImage::Format_ARGB32);
  small.fill(qRgba(0, 0, 255, 128));
  QPainter p(&canvas);
  SmoothDrawGraphic(small, p, QRect(1, 1, 2, 2), true);  // same size: copied unstretched, alpha included
  // Stretched from 2x2 to 6x6 at (4, 4), the image reaches (9, 9), while (3, 3), between the two
  // drawings, stays white.
  SmoothDrawGraphic(small, p, QRect(4, 4, 6, 6), false);
  p.end();
  EXPECT_EQ(canvas.pixel(1, 1), qRgba(0, 0, 255, 128));
  EXPECT_EQ(canvas.pixel(3, 3), 0xFFFFFFFFu);
  EXPECT_EQ(canvas.pixel(9, 9), qRgba(0, 0, 255, 128));
}

}  // namespace
