/*
 * Drives the colour picker button and its popup with the mouse and keyboard on a shown window. It
 * checks the selected colour, the drop state, the input grabs and the OnChange and OnDefaultSelect
 * counts. The fixture gives the button a default and a custom text, system colours and a starting
 * colour, so each test starts from the same closed popup, and the helpers send keys and clicks to
 * the popup itself. Further tests cover margin and glyph count limits, grouped buttons and the
 * glyph, caption and indicator layout.
 */
#include "controls/ColorPickerButton.h"

#include "graphics/AeroPaint.h"
#include "support/Wait.h"

#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {

// A button as the program sets it up, on a window of its own.
class ColorPickerButtonTest : public ::testing::Test {
protected:
  // The starting colour matches palette entry 4, so an opened popup marks that entry, and the & in
  // "&Standard" makes Alt+S the default entry's accelerator.
  void SetUp() override {
    window = std::make_unique<QWidget>();
    window->resize(300, 200);
    button = new TColorPickerButton(window.get());
    button->setGeometry(20, 20, 38, 21);
    button->SetDefaultText(QStringLiteral("&Standard"));
    button->SetCustomText(QStringLiteral("&Custom"));
    button->SetFlat(true);
    button->SetPopupSpacing(8);
    button->SetShowSystemColors(true);
    button->SetSelectionColor(RGBColor(0, 51, 102));
    button->OnChange = [this](TColorPickerButton*) { ++changes; };
    button->OnDefaultSelect = [this](TColorPickerButton*) { ++defaultSelects; };
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get(), WaitDeadlineMs));
  }

  // Resetting the window deletes the button with it as its child, so each test gets a fresh one.
  void TearDown() override { window.reset(); }

  TColorPopup* Popup() const { return button->ColorPopup(); }
  const TColorPopupState& State() const { return Popup()->State(); }

  void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(Popup(), key, modifiers);
  }

  void ClickPopup(QPoint at) {
    QTest::mousePress(Popup(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(Popup(), Qt::LeftButton, Qt::NoModifier, at);
  }

  std::unique_ptr<QWidget> window;
  TColorPickerButton* button = nullptr;
  int changes = 0;
  int defaultSelects = 0;
};

}  // namespace

TEST_F(ColorPickerButtonTest, PressOpensThePopupOnTheSelectedColourUnderTheButton) {
  QTest::mousePress(button, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
  ASSERT_TRUE(button->DroppedDown());
  EXPECT_TRUE(Popup()->isVisible());
  // The popup takes input through mouse and keyboard grabs, not through activation.
  EXPECT_FALSE(Popup()->isActiveWindow());
  EXPECT_EQ(QWidget::mouseGrabber(), Popup());
  EXPECT_EQ(QWidget::keyboardGrabber(), Popup());
  EXPECT_EQ(State().FSelectedIndex, 4);  // "Dark Teal"
  // It opens one pixel left of the button's left edge, directly under its bottom.
  EXPECT_EQ(Popup()->geometry().topLeft(), button->mapToGlobal(QPoint(-1, button->height())));
  EXPECT_EQ(Popup()->height(), State().FWindowRect.height());
}

TEST_F(ColorPickerButtonTest, AColourChosenByKeyboard) {
  button->SetDroppedDown(true);
  Key(Qt::Key_Right);
  EXPECT_EQ(State().FHoverIndex, 5);
  Key(Qt::Key_Down);
  // Down moves one row of eight entries: 5 + 8 = 13.
  EXPECT_EQ(State().FHoverIndex, 13);
  Key(Qt::Key_Return);
  EXPECT_EQ(button->SelectionColor(), RGBColor(0, 0, 255));  // "Blue"
  EXPECT_EQ(changes, 1);
  EXPECT_FALSE(button->DroppedDown());
  EXPECT_FALSE(Popup()->isVisible());
  EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
  EXPECT_EQ(QWidget::keyboardGrabber(), nullptr);
}

TEST_F(ColorPickerButtonTest, TheDefaultEntryByKeyboardAndAcceleratorLeavesTheColour) {
  button->SetDroppedDown(true);
  Key(Qt::Key_Up);  // from "Dark Teal" in the first row to the default entry
  EXPECT_EQ(State().FHoverIndex, DefaultCell);
  // Space on the default entry raises OnDefaultSelect, not OnChange, and closes the popup.
  Key(Qt::Key_Space);
  EXPECT_EQ(defaultSelects, 1);
  EXPECT_FALSE(button->DroppedDown());

  button->SetDroppedDown(true);
  Key(Qt::Key_S, Qt::AltModifier);
  EXPECT_EQ(defaultSelects, 2);
  EXPECT_FALSE(button->DroppedDown());
  EXPECT_EQ(button->SelectionColor(), RGBColor(0, 51, 102));
  EXPECT_EQ(changes, 0);
}

TEST_F(ColorPickerButtonTest, EscapeAndAPressOutsideCloseWithoutAChoice) {
  button->SetDroppedDown(true);
  Key(Qt::Key_Right);
  Key(Qt::Key_Escape);
  EXPECT_FALSE(button->DroppedDown());
  button->SetDroppedDown(true);
  // A press at negative x lies outside the popup and closes it without a choice.
  QTest::mousePress(Popup(), Qt::LeftButton, Qt::NoModifier, QPoint(-5, 10));
  EXPECT_FALSE(button->DroppedDown());
  EXPECT_EQ(button->SelectionColor(), RGBColor(0, 51, 102));
  EXPECT_EQ(changes + defaultSelects, 0);
}

TEST_F(ColorPickerButtonTest, AClickOnAColourTakesIt) {
  button->SetDroppedDown(true);
  ClickPopup(State().EntryRect(16).center());  // "Red"
  EXPECT_EQ(button->SelectionColor(), RGBColor(255, 0, 0));
  EXPECT_FALSE(button->DroppedDown());
  button->SetDroppedDown(true);
  ClickPopup(State().EntryRect(55).center());  // "system color: button face"
  // A system entry yields the system colour reference, not its current RGB value.
  EXPECT_EQ(button->SelectionColor(), SystemColor(15));
  EXPECT_EQ(changes, 2);
}

TEST_F(ColorPickerButtonTest, TheCustomEntryUnfoldsAndADragInTheGreyCombTakesACell) {
  button->SetDroppedDown(true);
  // The custom text does not close the popup; it selects the custom entry and grows the popup down
  // to the grey comb plus two margins.
  ClickPopup(State().FCustomTextRect.center());
  ASSERT_TRUE(button->DroppedDown());
  EXPECT_EQ(State().FSelectedIndex, CustomCell);
  EXPECT_EQ(Popup()->height(), Bottom(State().FBWCombRect) + 2 * State().FMargin);

  const QPoint grey = State().GreyCellCenter(2);
  QTest::mousePress(Popup(), Qt::LeftButton, Qt::NoModifier, State().GreyCellCenter(1));
  // The move carries the held left button, so it counts as a drag, and the release on cell 2 takes
  // that cell rather than cell 1, where the press began.
  QMouseEvent move(QEvent::MouseMove, grey, Popup()->mapToGlobal(grey), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(Popup(), &move);
  QTest::mouseRelease(Popup(), Qt::LeftButton, Qt::NoModifier, grey);
  EXPECT_EQ(button->SelectionColor(), RGBColor(210, 210, 210));
  EXPECT_FALSE(button->DroppedDown());

  button->SetDroppedDown(true);
  EXPECT_EQ(State().FSelectedIndex, CustomCell);
  // Reopening finds the grey colour again as the custom entry, with custom index -3.
  EXPECT_EQ(State().FCustomIndex, -3);
  // Without a custom text the custom entry is gone, so the selection drops to NoCell and the popup
  // shrinks back to its folded height.
  button->SetCustomText(QString());
  EXPECT_EQ(State().FSelectedIndex, NoCell);
  EXPECT_EQ(Popup()->height(), State().FWindowRect.height());
}

TEST_F(ColorPickerButtonTest, TheScreenPickerWithoutAScreenKeepsTheSelection) {
  button->SetDroppedDown(true);
  const QRect entry = State().FDefaultTextRect;
  // A click eight pixels inside the right end of the default entry closes the popup but, as
  // checked below, neither changes the colour nor raises an event.
  ClickPopup(QPoint(Right(entry) - 8, entry.center().y()));
  EXPECT_FALSE(button->DroppedDown());
  EXPECT_EQ(button->SelectionColor(), RGBColor(0, 51, 102));
  EXPECT_EQ(changes + defaultSelects, 0);
}

TEST_F(ColorPickerButtonTest, AVetoKeepsThePopupAsItIs) {
  int changed = 0;
  // The veto keeps the popup closed and raises no OnDropChanged; only the allowed open below is
  // counted.
  button->OnDropChanging = [](TColorPickerButton*, bool& allowed) { allowed = false; };
  button->OnDropChanged = [&](TColorPickerButton*) { ++changed; };
  button->SetDroppedDown(true);
  EXPECT_FALSE(button->DroppedDown());
  EXPECT_FALSE(Popup()->isVisible());
  button->OnDropChanging = nullptr;
  button->SetDroppedDown(true);
  EXPECT_TRUE(button->DroppedDown());
  EXPECT_EQ(changed, 1);
}

TEST_F(ColorPickerButtonTest, SelectionColourRaisesOnChangeOnlyWhenItChanges) {
  // Setting the colour already held raises nothing; a new colour raises OnChange and, while the
  // popup is open, moves its selection to the matching entry 16.
  button->SetSelectionColor(RGBColor(0, 51, 102));
  EXPECT_EQ(changes, 0);
  button->SetDroppedDown(true);
  button->SetSelectionColor(RGBColor(255, 0, 0));
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(State().FSelectedIndex, 16);
}

TEST_F(ColorPickerButtonTest, PopupAndButtonPaintTheirParts) {
  ASSERT_EQ(ColorPickImage().size(), QSize(16, 16));
  button->SetDroppedDown(true);
  ClickPopup(State().FCustomTextRect.center());
  const QImage popup = Popup()->grab().toImage();
  const QPoint red = State().EntryRect(16).center();
  EXPECT_EQ(FromQRgb(popup.pixel(red)), RGBColor(255, 0, 0));
  // Colour cell 0 is the hexagon's white centre and grey cell 16 the black end of the grey comb.
  EXPECT_EQ(FromQRgb(popup.pixel(State().ColorCellCenter(0))), clWhite);
  EXPECT_EQ(FromQRgb(popup.pixel(State().GreyCellCenter(16))), clBlack);
  button->SetDroppedDown(false);
  const QImage face = button->grab().toImage();
  EXPECT_EQ(FromQRgb(face.pixel(10, 10)), RGBColor(0, 51, 102));  // the indicator
}

TEST(ColorPickerButton, MarginGlyphCountAndGroups) {
  QWidget parent;
  auto* a = new TColorPickerButton(&parent);
  auto* b = new TColorPickerButton(&parent);
  // Margins below -1 are raised to -1, and glyph counts above 4 are cut to 4.
  a->SetMargin(-2);
  EXPECT_EQ(a->Margin(), -1);
  a->SetMargin(3);
  EXPECT_EQ(a->Margin(), 3);
  a->SetNumGlyphs(6);
  EXPECT_EQ(a->NumGlyphs(), 4);
  // SetGlyph derives the count from a 16-high image's width: 64 gives 4 and 48 gives 3, while 80,
  // five frames, falls back to 1 and 20 gives 1.
  for (const auto& [width, count] : {std::pair{64, 4}, {48, 3}, {80, 1}, {20, 1}}) {
    QImage glyph(width, 16, QImage::Format_RGB32);
    glyph.fill(Qt::white);
    a->SetNumGlyphs(1);
    a->SetGlyph(glyph);
    EXPECT_EQ(a->NumGlyphs(), count) << width;
  }

  a->SetDown(true);
  EXPECT_FALSE(a->Down());  // no group
  a->SetGroupIndex(1);
  b->SetGroupIndex(1);
  // Within a group, pressing b lets a up, so only one of them stays down.
  a->SetDown(true);
  b->SetDown(true);
  EXPECT_FALSE(a->Down());
  EXPECT_TRUE(b->Down());
  EXPECT_EQ(b->State(), TButtonState::bsExclusive);
  b->SetDown(false);
  EXPECT_TRUE(b->Down());  // AllowAllUp is off
  // AllowAllUp set on a reaches b because both share group 1.
  a->SetAllowAllUp(true);
  EXPECT_TRUE(b->AllowAllUp());
  b->SetDown(false);
  EXPECT_FALSE(b->Down());
}

TEST(ColorPickerButton, GlyphAndCaptionLayout) {
  const QSize glyph(16, 16), caption(30, 13);
  struct Case {
    QRect client;
    TButtonLayout layout;
    int margin, spacing;
    QPoint glyphAt, textAt;
  } cases[] = {
      {{0, 0, 100, 20}, TButtonLayout::blGlyphLeft, -1, 4, {25, 2}, {45, 4}},
      {{0, 0, 100, 20}, TButtonLayout::blGlyphLeft, -1, -1, {18, 2}, {52, 4}},
      {{0, 0, 100, 20}, TButtonLayout::blGlyphLeft, 3, -1, {3, 2}, {44, 4}},
      {{0, 0, 100, 20}, TButtonLayout::blGlyphRight, 3, 4, {81, 2}, {47, 4}},
      {{0, 0, 40, 60}, TButtonLayout::blGlyphTop, -1, 4, {12, 14}, {5, 34}},
      {{0, 0, 40, 60}, TButtonLayout::blGlyphBottom, 2, 4, {12, 42}, {5, 25}},
      {{5, 7, 100, 20}, TButtonLayout::blGlyphLeft, 3, 4, {8, 9}, {28, 11}},
  };
  // First case: glyph, spacing and caption span 16 + 4 + 30 = 50, centred in 100 at x = 25, so the
  // caption starts at 25 + 16 + 4 = 45, and the glyph sits at y = (20 - 16) / 2 = 2.
  for (const Case& c : cases) {
    // With margin and spacing both -1, the three gaps share 100 - 16 - 30 = 54 equally, 18 each,
    // so the glyph is at 18 and the caption at 18 + 16 + 18 = 52.
    const TGlyphLayout placed = CalcButtonLayout(c.client, QPoint(0, 0), caption, glyph, c.layout, c.margin, c.spacing);
    EXPECT_EQ(placed.GlyphPos, c.glyphAt) << static_cast<int>(c.layout) << " " << c.margin << " " << c.spacing;
    EXPECT_EQ(placed.TextBounds, QRect(c.textAt, caption)) << static_cast<int>(c.layout) << " " << c.margin;
  }
  // without a caption the indicator fills the button left of the arrow part, beside a glyph when there is one
  const QRect client(1, 1, 36, 19);
  const TGlyphLayout bare = CalcButtonLayout(client, QPoint(), QSize(), QSize(), TButtonLayout::blGlyphLeft, -1, 4);
  EXPECT_EQ(IndicatorRect(client, 15, bare, QSize(), QSize(), TButtonLayout::blGlyphLeft), RectLTRB(3, 3, 18, 18));
  const TGlyphLayout withCaption = CalcButtonLayout(client, QPoint(), QSize(20, 10), QSize(), TButtonLayout::blGlyphLeft, -1, 4);
  // With a caption the indicator becomes a 20-wide bar under the caption's right end, reaching
  // down to 2 pixels above the client's bottom.
  EXPECT_EQ(IndicatorRect(client, 15, withCaption, QSize(20, 10), QSize(), TButtonLayout::blGlyphLeft),
            RectLTRB(Right(withCaption.TextBounds) - 20, Bottom(withCaption.TextBounds), Right(withCaption.TextBounds),
                     Bottom(client) - 2));
}
