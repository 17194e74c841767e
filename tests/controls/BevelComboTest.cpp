/*
 * Checks where a bevelled combo box puts its drop-down button and how it paints it. The button
 * sits at the right of the area left inside the bevel and is as wide as that area is high unless a
 * width is set; the area is filled with the box colour under a grey triangle.
 */
#include "controls/BevelCombo.h"

#include <gtest/gtest.h>

TEST(BevelCombo, ButtonAreaIsAsWideAsTheInsideIsHighUnlessSet) {
  TSComboBox combo;
  combo.resize(120, 21);
  combo.SetBevelKind(TBevelKind::bkFlat);
  combo.SetBevelEdges({});
  combo.SetBevelInner(TBevelCut::bvNone);
  combo.SetBevelOuter(TBevelCut::bvNone);
  combo.SetCtl3D(false);
  // With no bevel the inside is the whole 120 by 21 client, so the button is 21 wide at 120 - 21 =
  // 99.
  EXPECT_EQ(combo.ButtonRect(), QRect(99, 0, 21, 21));

  combo.SetBevelEdges(AllDrawEdges);
  combo.SetBevelOuter(TBevelCut::bvLowered);
  combo.SetBevelInner(TBevelCut::bvSpace);  // no line and no room
  EXPECT_EQ(combo.BevelInside(), QRect(1, 1, 118, 19));
  combo.SetBevelInner(TBevelCut::bvRaised);
  EXPECT_EQ(combo.BevelInside(), QRect(2, 2, 116, 17));
  // A 17-high inside gives a 17-wide button at 2 + 116 - 17 = 101; a set width of 12 below moves
  // it to 2 + 116 - 12 = 106.
  EXPECT_EQ(combo.ButtonRect(), QRect(101, 2, 17, 17));
  combo.SetButtonWidth(12);
  EXPECT_EQ(combo.ButtonRect(), QRect(106, 2, 12, 17));
}

TEST(BevelCombo, PaintsTheButtonAreaWithAGreyTriangleOverTheBox) {
  TSComboBox combo;
  combo.resize(120, 21);
  combo.SetBevelKind(TBevelKind::bkFlat);
  combo.SetBevelEdges({});
  combo.SetBevelInner(TBevelCut::bvNone);
  combo.SetBevelOuter(TBevelCut::bvNone);
  combo.SetColor(RGBColor(250, 240, 200));
  const QImage image = combo.grab().toImage();
  const QRect button = combo.ButtonRect();
  const QPoint c((button.left() + Right(button)) / 2, (button.top() + Bottom(button)) / 2);
  // The centre of the button area falls on the triangle, while a point near its top-left corner
  // lies outside it and shows the box colour.
  EXPECT_EQ(FromQRgb(image.pixel(c)), RGBColor(128, 128, 128));
  EXPECT_EQ(FromQRgb(image.pixel(button.left() + 1, button.top() + 3)), RGBColor(250, 240, 200));
  EXPECT_EQ(FromQRgb(image.pixel(0, 10)), RGBColor(250, 240, 200));  // the frame over the platform's border
  EXPECT_EQ(FromQRgb(image.pixel(1, 10)), RGBColor(250, 240, 200));
}
