/*
 * Tests TIndicator, a spinning indicator of 12 frames. A child QTimer advances the frame index, at
 * 100 ms by default and every 1000 ms at speed 0. SetActive starts and stops that timer. The
 * static PaintIndicator draws one frame at a wrapped index. An inactive indicator shows only its
 * background fill, or the parent's picture when no fill is set.
 */
#include "controls/Indicator.h"

#include <QCoreApplication>
#include <QPainter>
#include <QTimer>
#include <gtest/gtest.h>

TEST(Indicator, FramesAdvanceAtTheSpeedAndWrap) {
  QWidget parent;
  auto* indicator = new TIndicator(&parent);
  auto* timer = indicator->findChild<QTimer*>();
  ASSERT_TRUE(timer);
  // Before SetActive is called the indicator already animates.
  EXPECT_TRUE(timer->isActive());  // runs until Active is first assigned
  EXPECT_EQ(timer->interval(), 100);
  indicator->SetSpeed(0);
  EXPECT_EQ(timer->interval(), 1000);
  indicator->SetActive(false);
  EXPECT_FALSE(timer->isActive());
  indicator->SetActive(true);
  EXPECT_TRUE(timer->isActive());
  for (int tick = 1; tick <= 12; ++tick) {
    // Firing the timeout signal directly steps the index with no waiting: 1 through 11, then back
    // to 0 at the twelfth tick.
    QMetaObject::invokeMethod(timer, "timeout");
    EXPECT_EQ(indicator->Index(), tick % 12);
  }
}

TEST(Indicator, PaintIndicatorWrapsTheIndexAndDrawsOverTheBackground) {
  auto render = [](int index) {
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    TIndicator::PaintIndicator(p, 0, 0, index);
    return std::make_pair(image, index);
  };
  const auto [first, firstIndex] = render(0);
  // PaintIndicator writes the wrapped index back through its argument: 12 comes back as 0 and
  // draws the same picture as frame 0.
  const auto [wrapped, wrappedIndex] = render(12);
  EXPECT_EQ(wrappedIndex, 0);
  EXPECT_EQ(wrapped, first);
  EXPECT_NE(render(3).first, first);  // the frames differ, and are drawn at all
  EXPECT_NE(first.pixel(8, 2), qRgb(255, 255, 255));

  QWidget parent;
  parent.resize(40, 40);
  auto* indicator = new TIndicator(&parent);
  // Inactive, the whole indicator shows this fill, including the pixel at (8,2) that frame 0
  // paints.
  indicator->FillBackGround(0x00FF00);
  indicator->SetActive(false);
  const QImage idle = indicator->grab().toImage();
  EXPECT_EQ(idle.pixel(0, 0), qRgb(0, 255, 0));
  EXPECT_EQ(idle.pixel(8, 2), qRgb(0, 255, 0));
  indicator->SetActive(true);
  EXPECT_NE(indicator->grab().toImage().pixel(8, 2), qRgb(0, 255, 0));
}

TEST(Indicator, GrabsThePictureUnderIt) {
  QWidget parent;
  parent.resize(40, 40);
  parent.setAutoFillBackground(true);
  QPalette palette = parent.palette();
  palette.setColor(QPalette::Window, QColor(255, 0, 0));
  parent.setPalette(palette);
  auto* indicator = new TIndicator(&parent);
  indicator->move(10, 10);
  // With no fill colour set, the inactive indicator lets the parent's red show at its corner and
  // in its middle.
  indicator->SetActive(false);
  parent.show();
  QCoreApplication::processEvents();
  const QImage shown = parent.grab().toImage();
  EXPECT_EQ(shown.pixel(10, 10), qRgb(255, 0, 0));
  EXPECT_EQ(shown.pixel(25, 25), qRgb(255, 0, 0));
}
