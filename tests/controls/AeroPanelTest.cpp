/*
 * Tests TAeroPanel and TAeroButton by rendering into each control's double buffer and reading back
 * pixels, rectangles and states. Controls are sized and given colours, images and captions.
 * DoDraw, or a setter that draws at once, then fills DoubleBuffer, whose pixels are compared as
 * TColor against ChangeLuminance offsets of a base colour. Button tests drive hover, press and
 * leave through sent events and QTest mouse calls. The flow tests check child placement and
 * automatic height.
 */
#include "controls/AeroPanel.h"

#include <QEnterEvent>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

constexpr TColor Base = 0x808080;

// Reads a pixel as a TColor so it compares directly with SetColor and ChangeLuminance values.
TColor At(const QImage& image, int x, int y) {
  return FromQRgb(image.pixel(x, y));
}

// A list of solid 16 x 16 images: red, green, blue.
TCustomImageList& Images16() {
  // Shared by all tests and filled only while empty, so later calls add no duplicates; index 0 is
  // red, 1 green and 2 blue.
  static TCustomImageList list(16, 16);
  if (list.Count() == 0)
    for (QRgb c : {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu}) {
      QImage image(16, 16, QImage::Format_ARGB32);
      image.fill(c);
      list.Add(image);
    }
  return list;
}

class AeroPanelTest : public ::testing::Test {
protected:
  // AeroPaintMode is global, so it is set for each test and put back to 0 afterwards.
  void SetUp() override { AeroPaintMode = 2; }
  void TearDown() override { AeroPaintMode = 0; }
};

// SetProgress draws at once: the buffer is read without DoDraw and no update is pending. With
// width 202 and a one-pixel frame, progress 500 lights columns 1 to 99, and column 100 keeps the
// base colour.
TEST_F(AeroPanelTest, ProgressFillsUpToItsShareOfTheInnerWidth) {
  TAeroPanel panel;
  panel.resize(202, 20);
  panel.SetColor(Base);
  panel.SetProgress(500);
  const QImage& b = panel.DoubleBuffer();
  ASSERT_EQ(b.size(), QSize(202, 20));
  EXPECT_EQ(At(b, 0, 10), ChangeLuminance(Base, -25));  // frame
  EXPECT_EQ(At(b, 1, 10), ChangeLuminance(Base, 25));
  EXPECT_EQ(At(b, 99, 10), ChangeLuminance(Base, 25));
  EXPECT_EQ(At(b, 100, 10), Base);
  EXPECT_FALSE(panel.RequiresUpdate());
}

// Setting the edges leaves a redraw pending until DoDraw. Afterwards the bottom row keeps the base
// colour, while the top and right edges keep the dark frame.
TEST_F(AeroPanelTest, MissingEdgeHasNoFrameLine) {
  TAeroPanel panel;
  panel.resize(40, 20);
  panel.SetColor(Base);
  panel.SetDrawEdges(AllDrawEdges - TDrawEdge::deBottom);
  EXPECT_TRUE(panel.RequiresUpdate());
  panel.DoDraw();
  const QImage& b = panel.DoubleBuffer();
  EXPECT_EQ(At(b, 20, 0), ChangeLuminance(Base, -25));
  EXPECT_EQ(At(b, 20, 19), Base);
  EXPECT_EQ(At(b, 39, 10), ChangeLuminance(Base, -25));
}

// With image left -2 the image sits against the right border: x = 200 - 16 - 2 = 182 and y = (30 -
// 16) / 2 = 7, so pixel (190, 15) is red. The caption starts at the border width of 2.
TEST_F(AeroPanelTest, ImagesAtTheRightEdgeAndCaptionFromTheBorder) {
  TAeroPanel panel;
  panel.resize(200, 30);
  panel.SetBorderWidth(2);
  panel.SetImages(&Images16());
  panel.SetImageIndex(0);
  panel.SetImageLeft(-2);
  panel.SetCaption(QStringLiteral("Caption"));
  QFont captionFont = panel.font();
  captionFont.setFamily(DefaultDialogFontFace());
  const int textWidth = QFontMetrics(captionFont).horizontalAdvance(QStringLiteral("Caption"));
  EXPECT_EQ(panel.CaptionRight(), 2 + textWidth);  // computed without drawing
  panel.DoDraw();
  EXPECT_EQ(panel.ImageRect(0), QRect(200 - 16 - 2, 7, 16, 16));
  EXPECT_EQ(panel.DoubleBuffer().pixel(190, 15), 0xFFFF0000u);
  EXPECT_EQ(panel.CaptionRight(), 2 + textWidth);
}

TEST_F(AeroPanelTest, TheCaptionsEndIsKnownBeforeDrawingWhereTheDrawingPutsIt) {
  // The caption end computed before drawing must equal the one after DoDraw, for a positive image
  // left and for both negative values.
  for (int imageLeft : {3, -1, -2}) {
    TAeroPanel panel;
    panel.resize(400, 25);
    panel.SetImages(&Images16());
    panel.SetImageIndex(0);
    panel.SetImageLeft(imageLeft);
    panel.SetCaption(QStringLiteral("An update is available. Download its setup?"));
    const int computed = panel.CaptionRight();
    panel.DoDraw();
    EXPECT_EQ(computed, panel.CaptionRight()) << imageLeft;
  }
}

TEST_F(AeroPanelTest, CloseButtonSitsTopRightAndCaptionFollowsTheOtherImages) {
  TAeroPanel panel;
  panel.resize(200, 40);
  panel.SetImages(&Images16());
  panel.SetImageIndex(1);
  panel.SetImages3(&Images16());
  panel.SetImageIndex3(2);
  panel.SetCloseButton(true);
  panel.SetCaption(QStringLiteral("x"));
  panel.DoDraw();
  // Two 16-pixel images centred in 200 start at (200 - 32) / 2 = 84. Slot 3 sits 16 from the right
  // and 3 from the top, drawn with the blue at index 2.
  const int start = (200 - 32) / 2;
  EXPECT_EQ(panel.ImageRect(0), QRect(start, 12, 16, 16));
  EXPECT_EQ(panel.ImageRect(3), QRect(200 - 16, 3, 16, 16));
  EXPECT_EQ(panel.DoubleBuffer().pixel(195, 5), 0xFF0000FFu);
  EXPECT_GT(panel.CaptionRight(), start + 20);
}

TEST_F(AeroPanelTest, ClickOnTheRightOrBottomEdgeOfAnImageCounts) {
  TAeroPanel panel;
  panel.resize(100, 30);
  panel.SetImages(&Images16());
  panel.SetImageIndex(0);
  panel.SetImageLeft(10);
  panel.DoDraw();
  // The image spans x 10 to 25 and y 7 to 22, so (26, 23) lies one past QRect's right and bottom
  // yet still hits, while (27, 15) misses.
  const QRect r = panel.ImageRect(0);
  ASSERT_EQ(r, QRect(10, 7, 16, 16));
  std::vector<int> clicks;
  panel.OnImageClick = [&](TAeroPanel*, int image) { clicks.push_back(image); };
  QTest::mouseClick(&panel, Qt::LeftButton, {}, QPoint(26, 23));  // right and bottom edges, inclusive
  QTest::mouseClick(&panel, Qt::LeftButton, {}, QPoint(27, 15));
  QTest::mouseClick(&panel, Qt::LeftButton, {}, QPoint(0, 0));    // slots never drawn are not hit
  EXPECT_EQ(clicks, std::vector<int>{0});
}

class AeroButtonTest : public AeroPanelTest {
protected:
  // Sends an enter event straight to the widget, so the button turns hot without moving a real
  // cursor.
  static void Enter(QWidget& w) {
    QEnterEvent e(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(&w, &e);
  }
};

TEST_F(AeroButtonTest, EachStatePaintsItsLook) {
  TAeroButton button;
  button.resize(60, 24);
  button.SetColor(Base);
  button.DoDraw();
  EXPECT_EQ(button.State(), TAeroButtonState::bsNormal);
  EXPECT_EQ(At(button.DoubleBuffer(), 0, 0), Base);

  Enter(button);
  EXPECT_EQ(button.State(), TAeroButtonState::bsHot);
  // Hot fills with base - 25 and darkens the corner by a further 50; pressed fills with base - 50
  // and darkens the corner by a further 75.
  const TColor hot = ChangeLuminance(Base, -25);
  EXPECT_EQ(At(button.DoubleBuffer(), 0, 0), ChangeLuminance(hot, -50));
  EXPECT_EQ(At(button.DoubleBuffer(), 30, 2), hot);

  QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(button.State(), TAeroButtonState::bsPressed);
  const TColor pressed = ChangeLuminance(Base, -50);
  EXPECT_EQ(At(button.DoubleBuffer(), 0, 0), ChangeLuminance(pressed, -75));
  EXPECT_EQ(At(button.DoubleBuffer(), 30, 2), pressed);
  // Releasing returns the button to hot, not normal, while no leave event has come yet.
  QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(button.State(), TAeroButtonState::bsHot);

  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(&button, &leave);
  EXPECT_EQ(button.State(), TAeroButtonState::bsNormal);

  // With SetDisabledGray a disabled button fills with 0xBBBBBB, and SetDown shows the pressed look
  // without any mouse press.
  button.SetDisabledGray(true);
  button.setEnabled(false);
  button.DoDraw();
  EXPECT_EQ(button.State(), TAeroButtonState::bsDisabled);
  EXPECT_EQ(At(button.DoubleBuffer(), 30, 2), 0xBBBBBB);
  button.setEnabled(true);
  button.SetDown(true);
  button.DoDraw();
  EXPECT_EQ(button.State(), TAeroButtonState::bsPressed);
}

TEST_F(AeroButtonTest, DisabledImageIsBlendedWithTheHighlightColour) {
  TAeroButton button;
  button.resize(24, 24);
  button.SetImages(&Images16());
  button.SetImageIndex(0);
  button.DoDraw();
  EXPECT_EQ(button.DoubleBuffer().pixel(12, 12), 0xFFFF0000u);  // centred without a caption
  button.setEnabled(false);
  button.DoDraw();
  // The disabled image averages each channel of the red pixel with the highlight colour, using
  // integer division.
  const QColor h = ToQColor(clHighlight);
  EXPECT_EQ(button.DoubleBuffer().pixel(12, 12), qRgb((255 + h.red()) / 2, h.green() / 2, h.blue() / 2));
}

TEST_F(AeroButtonTest, ClickEventsFollowTheArrowZoneAndTheMouseButton) {
  TAeroButton button;
  button.resize(80, 24);
  button.SetHasSubFolderArrow(true);
  std::vector<QString> events;
  button.OnClick = [&](TAeroButton*) { events.push_back(QStringLiteral("click")); };
  button.OnButtonClick = [&](TAeroButton*) { events.push_back(QStringLiteral("button")); };
  // On an 80-wide button with an arrow, x = 64 gives only OnClick, and x = 63 gives OnButtonClick
  // as well.
  QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(80 - 16, 10));
  EXPECT_EQ(events, (std::vector<QString>{QStringLiteral("click")}));
  events.clear();
  QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(80 - 17, 10));
  EXPECT_EQ(events, (std::vector<QString>{QStringLiteral("click"), QStringLiteral("button")}));
  events.clear();
  QTest::mouseClick(&button, Qt::RightButton, {}, QPoint(10, 10));
  EXPECT_TRUE(events.empty());
}

TEST_F(AeroButtonTest, DesiredAndAutomaticSize) {
  TAeroButton button;
  // A caption adds its text width plus 10 + 20 and its text height plus 6; the arrow with AutoSize
  // gives text width + 16 + 14 + 16.
  EXPECT_EQ(button.GetDesiredSize(), QSize(-1, -1));
  button.SetImages(&Images16());
  EXPECT_EQ(button.GetDesiredSize(), QSize(20, 20));
  QFont f = button.font();
  f.setFamily(DefaultDialogFontFace());
  const QFontMetrics fm(f);
  button.SetCaption(QStringLiteral("Start"));
  EXPECT_EQ(button.GetDesiredSize(), QSize(fm.horizontalAdvance(QStringLiteral("Start")) + 10 + 20, fm.height() + 6));
  button.SetHasSubFolderArrow(true);
  button.SetAutoSize(true);
  EXPECT_EQ(button.size(), QSize(fm.horizontalAdvance(QStringLiteral("Start")) + 16 + 14 + 16, fm.height() + 6));
}

TEST_F(AeroButtonTest, ParentBackgroundAndSeparatorAndChevron) {
  TAeroPanel panel;
  panel.resize(100, 30);
  panel.SetColor(0x0000C0);
  auto* borrowing = new TAeroButton(&panel);
  borrowing->setGeometry(10, 5, 30, 20);
  borrowing->SetUseParent(true);
  borrowing->SetColor(0x00C000);
  panel.DoDraw();  // redraws the buttons inside as well
  // The child that uses its parent shows the panel colour 0x0000C0, not its own 0x00C000.
  EXPECT_EQ(At(borrowing->DoubleBuffer(), 5, 5), 0x0000C0);

  TAeroButton separator;
  separator.resize(10, 20);
  separator.SetColor(Base);
  separator.SetStyle(TAeroButtonStyle::bsSeparator);
  separator.DoDraw();
  // A separator draws a light column at base + 15 beside a dark one at base - 25; the chevron
  // leaves exactly 24 pixels at base - 50.
  EXPECT_EQ(At(separator.DoubleBuffer(), 0, 10), ChangeLuminance(Base, 15));
  EXPECT_EQ(At(separator.DoubleBuffer(), 1, 10), ChangeLuminance(Base, -25));

  TAeroButton chevron;
  chevron.resize(16, 16);
  chevron.SetColor(Base);
  chevron.SetStyle(TAeroButtonStyle::bsCheveron);
  chevron.SetCheveronDirection(TDrawEdge::deTop);
  chevron.DoDraw();
  int dark = 0;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      dark += At(chevron.DoubleBuffer(), x, y) == ChangeLuminance(Base, -50) ? 1 : 0;
  EXPECT_EQ(dark, 24);
}

struct FlowCase {
  TFlowStyle style;
  std::vector<QPoint> positions;
};

TEST_F(AeroPanelTest, FlowLayoutPlacesAndWrapsChildren) {
  // Two 40-wide children fit in a row of 100, so the third wraps. Right-to-left mirrors x to 60
  // and 20, top-to-bottom fills a column first, and bottom-to-top starts at y = 50 - 20 = 30.
  const FlowCase cases[] = {
      {TFlowStyle::fsLeftRightTopBottom, {{0, 0}, {40, 0}, {0, 20}}},
      {TFlowStyle::fsRightLeftTopBottom, {{60, 0}, {20, 0}, {60, 20}}},
      {TFlowStyle::fsTopBottomLeftRight, {{0, 0}, {0, 20}, {40, 0}}},
      {TFlowStyle::fsLeftRightBottomTop, {{0, 30}, {40, 30}, {0, 10}}},
  };
  for (const FlowCase& c : cases) {
    TAeroPanel panel;
    panel.resize(100, 50);
    std::vector<QWidget*> children;
    for (int i = 0; i < 3; ++i) {
      auto* b = new TAeroButton(&panel);
      b->resize(40, 20);
      children.push_back(b);
    }
    panel.SetFlowStyle(c.style);
    panel.SetAutoWrap(true);
    panel.SetUseFlowPanel(true);
    for (size_t i = 0; i < 3; ++i)
      EXPECT_EQ(children[i]->pos(), c.positions[i]) << static_cast<int>(c.style) << " child " << i;
  }
  TAeroPanel panel;
  panel.resize(100, 50);
  for (int i = 0; i < 3; ++i)
    (new TAeroButton(&panel))->resize(40, 20);
  panel.SetAutoWrap(true);
  panel.SetAutoSizeHeight(true);
  panel.SetUseFlowPanel(true);
  // Automatic height fits the two rows of 20, plus 2.
  EXPECT_EQ(panel.height(), 20 + 20 + 2);
}

}  // namespace
