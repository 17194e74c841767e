/*
 * Tests the DPI helpers. SetCurrentPPI sets the current resolution and the scaled pixel values
 * derived from it against a reference of 96. ScaleControlForDpi scales a widget tree's geometry
 * and pixel fonts and passes the ratio to IDpiScalable children. ScaleFormForDpi skips windows
 * marked as scaling themselves. ReplaceControlFonts swaps one face and style set for another.
 */
#include "controls/MirelFrmUtilsWidgets.h"

#include "base/Exception.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {

class DpiTest : public testing::Test {
protected:
  // The resolution is global state, so each test puts it back to the reference to keep later tests
  // unaffected.
  void TearDown() override { SetCurrentPPI(96); }
};

// Records each ratio ChangeScale receives, to show what the tree scaling passes down.
class TScalable : public QWidget, public IDpiScalable {
public:
  using QWidget::QWidget;
  // Each call appends one (multiplier, divisor) pair.
  void ChangeScale(int32_t M, int32_t D) override { Scales.emplace_back(M, D); }
  std::vector<std::pair<int, int>> Scales;
};

QFont Font(const QString& family, TFontStyles styles) {
  QFont font(family);
  SetFontStyles(font, styles);
  return font;
}

}  // namespace

TEST_F(DpiTest, ScaledValues) {
  struct Case {
    int ppi;
    int scaleTen, px1, px2, px4, px8, px10, scaled12, scaled16, scaled32;
  };
  const Case cases[] = {
      {96, 10, 1, 2, 4, 8, 10, 12, 16, 32},
      {144, 15, 2, 3, 6, 12, 15, 18, 24, 48},  // 1.5 rounds to 2
      {120, 13, 1, 3, 5, 10, 13, 15, 20, 40},  // 2.5 rounds away from zero
  };
  // At 144 the factor is 1.5: 10 becomes 15 and 1 becomes 2. At 120 it is 1.25: 10 becomes 12.5,
  // which rounds to 13.
  for (const Case& c : cases) {
    SetCurrentPPI(c.ppi);
    SCOPED_TRACE(c.ppi);
    EXPECT_EQ(CurrentPPI, c.ppi);
    EXPECT_EQ(ReferencePPI, 96);
    EXPECT_EQ(ScaleForDpi(10), c.scaleTen);
    EXPECT_EQ(ScaledPx[1], c.px1);
    EXPECT_EQ(ScaledPx[2], c.px2);
    EXPECT_EQ(ScaledPx[4], c.px4);
    EXPECT_EQ(ScaledPx[8], c.px8);
    EXPECT_EQ(ScaledPx[10], c.px10);
    EXPECT_EQ(Scaled12, c.scaled12);
    EXPECT_EQ(Scaled16, c.scaled16);
    EXPECT_EQ(Scaled32, c.scaled32);
  }
}

TEST_F(DpiTest, FontSizeCheck) {
  // Zero and positive sizes pass through unchanged; a negative one throws.
  EXPECT_EQ(CheckFontSizeForScale(0), 0);
  EXPECT_EQ(CheckFontSizeForScale(11), 11);
  try {
    CheckFontSizeForScale(-1);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "invalid font size for scale");
  }
}

TEST_F(DpiTest, StartupTakesTheLogicalDpi) {
  // Startup takes the primary screen's logical DPI, rounded, and makes the menu font the
  // application font.
  InitDpiScaling();
  EXPECT_EQ(CurrentPPI, qRound(QGuiApplication::primaryScreen()->logicalDotsPerInch()));
  EXPECT_EQ(QApplication::font(), QApplication::font("QMenu"));
}

TEST_F(DpiTest, ScalingControlTrees) {
  QWidget frame;
  frame.resize(200, 100);
  auto* child = new QLabel(QStringLiteral("x"), &frame);
  child->setGeometry(10, 20, 30, 40);
  QFont pixelFont;
  pixelFont.setPixelSize(12);
  child->setFont(pixelFont);
  auto* scalable = new TScalable(&frame);

  // The ratio is 96/96, so geometry stays as it is and no IDpiScalable child is called.
  ScaleControlForDpi(&frame);  // at 96 nothing changes
  EXPECT_EQ(child->geometry(), QRect(10, 20, 30, 40));
  EXPECT_TRUE(scalable->Scales.empty());

  SetCurrentPPI(144);
  // 144/96: the frame goes from 200x100 to 300x150, the child's rectangle scales likewise, its
  // 12-pixel font becomes 18, and the scalable child receives 144 and 96.
  ScaleControlForDpi(&frame);
  EXPECT_EQ(frame.size(), QSize(300, 150));
  EXPECT_EQ(child->geometry(), QRect(15, 30, 45, 60));
  EXPECT_EQ(child->font().pixelSize(), 18);
  EXPECT_EQ(scalable->Scales, (std::vector<std::pair<int, int>>{{144, 96}}));

  QWidget form;  // a window that scales itself is left alone
  form.resize(100, 100);
  // A window carrying a true "Scaled" property is skipped; set to false it scales like any other.
  form.setProperty("Scaled", true);
  ScaleFormForDpi(&form);
  EXPECT_EQ(form.size(), QSize(100, 100));
  form.setProperty("Scaled", false);
  ScaleFormForDpi(&form);
  EXPECT_EQ(form.size(), QSize(150, 150));
}

TEST(ReplaceControlFonts, ReplacesExactFaceAndStyle) {
  const TFontStyles bold{TFontStyle::fsBold};
  QWidget form;
  auto* layout = new QVBoxLayout(&form);
  auto* boldLabel = new QLabel(QStringLiteral("a"));
  auto* regularLabel = new QLabel(QStringLiteral("b"));
  auto* edit = new QLineEdit;
  auto* captioned = new QGroupBox(QStringLiteral("Title"));
  auto* plain = new QGroupBox;
  auto* button = new QPushButton(QStringLiteral("c"));
  auto* nested = new QLabel(QStringLiteral("d"), plain);
  for (QWidget* w : std::initializer_list<QWidget*>{boldLabel, regularLabel, edit, captioned, plain, button})
    layout->addWidget(w);
  for (QWidget* w : std::initializer_list<QWidget*>{boldLabel, edit, captioned, plain, button, nested})
    w->setFont(Font(QStringLiteral("Segoe UI"), bold));
  regularLabel->setFont(Font(QStringLiteral("Segoe UI"), {}));

  // Only fonts whose face and style set both match are replaced, here with an empty style set. A
  // captionless group box and a push button keep theirs, but the label nested in the group box is
  // still replaced.
  ReplaceControlFonts(&form, QStringLiteral("Segoe UI"), QStringLiteral("Noto Sans"), bold, {});

  for (QWidget* w : std::initializer_list<QWidget*>{boldLabel, edit, captioned, nested}) {
    EXPECT_EQ(w->font().family(), "Noto Sans") << w->metaObject()->className();
    EXPECT_TRUE(FontStylesOf(w->font()).IsEmpty());
  }
  EXPECT_EQ(regularLabel->font().family(), "Segoe UI");  // the style does not match
  EXPECT_EQ(plain->font().family(), "Segoe UI");         // a panel without caption keeps its font
  EXPECT_EQ(button->font().family(), "Segoe UI");        // not a control that takes the replacement
}
