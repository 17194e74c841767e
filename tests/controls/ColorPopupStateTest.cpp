/*
 * Tests the colour popup's geometry and selection logic with no widget involved. It covers layout
 * for each mix of default text, custom text and system colours, hit testing and arrow-key
 * navigation over entries, and the hexagonal colour comb and grey comb. It also covers mapping a
 * colour back to an entry or comb cell, dragging in the custom area, and where the popup opens on
 * screen. Each state is built by setting its texts and flag and then laying it out with the text
 * sizes a font would measure.
 */
#include "controls/ColorPopupState.h"

#include "graphics/AeroPaint.h"

#include <gtest/gtest.h>

namespace {

// Text sizes as a GUI font measures "Standard" and "Custom".
const QSize DefaultTextSize(50, 13);
const QSize CustomTextSize(40, 13);

// A missing text is given an empty size as well as an empty string.
TColorPopupState Popup(bool withDefault, bool withCustom, bool sysColors) {
  TColorPopupState s;
  s.FDefaultText = withDefault ? QStringLiteral("Standard") : QString();
  s.FCustomText = withCustom ? QStringLiteral("Custom") : QString();
  s.FShowSysColors = sysColors;
  s.LayoutPopup(withDefault ? DefaultTextSize : QSize(), withCustom ? CustomTextSize : QSize());
  return s;
}

// Entries run from 0 to LastEntry, so this is their count: 40 named colours alone, 65 with system
// colours.
int ShownEntries(const TColorPopupState& s) {
  return s.LastEntry() + 1;
}

}  // namespace

TEST(ColorPopupState, LayoutOfTheFullPopup) {
  const TColorPopupState s = Popup(true, true, true);
  // Five rows of eight give named indices 0 to 39, and four system rows continue to 64.
  EXPECT_EQ(s.FRowCount, 5);
  EXPECT_EQ(s.FSysRowCount, 4);
  EXPECT_EQ(s.FRadius, 63);
  EXPECT_EQ(s.FCombSize, 11);
  EXPECT_EQ(s.FWindowRect, QRect(0, 0, 164, 228));
  EXPECT_EQ(s.FDefaultTextRect, RectLTRB(10, 4, 154, 27));
  EXPECT_EQ(s.FCustomTextRect, RectLTRB(10, 201, 154, 224));
  EXPECT_EQ(s.FCustomColorRect, RectLTRB(137, 206, 149, 218));
  EXPECT_EQ(s.FColorCombRect, RectLTRB(10, 228, 136, 354));
  EXPECT_EQ(s.FBWCombRect, RectLTRB(10, 350, 147, 376));
  EXPECT_EQ(s.FSliderRect, RectLTRB(136, 239, 156, 343));
  // Folded, the popup ends with the window rectangle; with the custom entry selected it reaches
  // the grey comb's bottom, 376, plus two margins of 2, giving 380.
  EXPECT_EQ(s.PopupHeight(), 228);
  TColorPopupState custom = s;
  custom.FSelectedIndex = CustomCell;
  EXPECT_EQ(custom.PopupHeight(), 380);
}

TEST(ColorPopupState, LayoutFollowsTextsAndSystemColours) {
  struct Case {
    bool withDefault, withCustom, sysColors;
    QSize window;
  } cases[] = {
      {false, false, false, {164, 98}},
      {true, false, false, {164, 125}},
      {false, true, false, {164, 125}},
      {false, false, true, {164, 174}},
  };
  // The bare popup is 98 high; a default text or a custom text adds 27, and system colours add 76.
  for (const Case& c : cases)
    EXPECT_EQ(Popup(c.withDefault, c.withCustom, c.sysColors).FWindowRect.size(), c.window)
        << c.withDefault << c.withCustom << c.sysColors;

  TColorPopupState wide;
  wide.FDefaultText = QStringLiteral("A much longer default text");
  wide.LayoutPopup(QSize(200, 13), QSize());
  // A 200-wide text widens the popup to 204 and keeps the text entry 10 pixels in from each side.
  EXPECT_EQ(wide.FWindowRect.width(), 204);
  EXPECT_EQ(wide.FDefaultTextRect, RectLTRB(10, 4, 194, 27));
}

TEST(ColorPopupState, EveryEntryIsFoundAtItsCentre) {
  for (bool withDefault : {false, true})
    for (bool sysColors : {false, true}) {
      const TColorPopupState s = Popup(withDefault, true, sysColors);
      // Each shown entry's rectangle centre must map back to the same index, with and without the
      // default entry and the system rows.
      for (int i = 0; i < ShownEntries(s); ++i)
        EXPECT_EQ(s.EntryAtPoint(s.EntryRect(i).center()), i) << i << " default " << withDefault << " sys " << sysColors;
      EXPECT_EQ(s.EntryAtPoint(s.FCustomTextRect.center()), CustomCell);
      if (withDefault) {
        EXPECT_EQ(s.EntryAtPoint(s.FDefaultTextRect.center()), DefaultCell);
      }
    }
}

TEST(ColorPopupState, PointsBesideTheEntriesFindNothing) {
  const TColorPopupState s = Popup(true, true, true);
  const int gap = Bottom(s.EntryRect(39)) + 1;  // between the named and the system colours
  const int belowNamed = Bottom(s.EntryRect(39)) + 20;
  const TColorPopupState noSys = Popup(true, false, false);
  struct Case {
    const TColorPopupState* popup;
    QPoint point;
  } cases[] = {
      {&s, {8, 40}},                                 // in the left spacing
      {&s, {20, 2}},                                 // above the default entry
      {&s, {20, gap}},                               // in the gap before the system colours
      {&s, {s.FWindowRect.width() - 6, 40}},         // right of the last column
      {&noSys, {20, belowNamed}},                    // where system colours would be
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.popup->EntryAtPoint(c.point), NoCell) << c.point.x() << "," << c.point.y();
}

TEST(ColorPopupState, EntryIndexOfRowsAndColumns) {
  const TColorPopupState sys = Popup(true, true, true);
  const TColorPopupState plain = Popup(false, false, false);
  struct Case {
    const TColorPopupState* popup;
    int row, column, index;
  } cases[] = {
      {&sys, 0, 0, 0},           {&sys, 4, 7, 39},  {&sys, 5, 0, 40},          {&sys, 8, 0, 64},
      {&sys, 8, 1, NoCell},      {&sys, 0, 8, NoCell}, {&sys, -1, 0, NoCell},  {&sys, CustomCell, 3, CustomCell},
      {&sys, 2, DefaultCell, DefaultCell}, {&plain, 5, 0, NoCell}, {&plain, CustomCell, 0, NoCell},
      {&plain, DefaultCell, 0, NoCell},
  };
  // A row of CustomCell or DefaultCell returns that entry whatever the column, but only when it
  // exists; the plain popup has neither, nor any row past 4.
  for (const Case& c : cases)
    EXPECT_EQ(c.popup->EntryIndex(c.row, c.column), c.index) << c.row << "," << c.column;
}

TEST(ColorPopupState, ArrowKeysWalkTheGridAndTheTextEntries) {
  using enum TArrowKey;
  const TColorPopupState full = Popup(true, true, true);
  const TColorPopupState bare = Popup(false, false, false);
  const TColorPopupState withDefault = Popup(true, false, false);
  struct Case {
    const TColorPopupState* popup;
    TArrowKey key;
    int from, to;
  } cases[] = {
      {&full, akLeft, 0, DefaultCell},     {&full, akLeft, DefaultCell, CustomCell}, {&full, akLeft, CustomCell, 64},
      {&full, akLeft, 8, 7},               {&full, akUp, 3, DefaultCell},           {&full, akUp, 11, 3},
      {&full, akUp, 44, 36},               {&full, akUp, DefaultCell, CustomCell},  {&full, akRight, 64, CustomCell},
      {&full, akRight, CustomCell, DefaultCell}, {&full, akRight, DefaultCell, 0},  {&full, akRight, 7, 8},
      {&full, akDown, 35, 43},             {&full, akDown, 60, CustomCell},         {&full, akDown, CustomCell, DefaultCell},
      {&full, akDown, DefaultCell, 0},     {&full, akRight, NoCell, DefaultCell},
      {&bare, akLeft, 0, 39},              {&bare, akUp, 5, 39},                    {&bare, akRight, 39, 0},
      {&bare, akDown, 35, 0},              {&bare, akDown, NoCell, 0},
      {&withDefault, akLeft, 0, DefaultCell}, {&withDefault, akLeft, DefaultCell, 39},
      {&withDefault, akRight, 39, DefaultCell}, {&withDefault, akDown, 33, DefaultCell},
  };
  // Navigation wraps through the text entries: in the full popup, left from 0 goes to the default
  // entry, then the custom entry, then 64, and right runs the other way. Up from the first row and
  // down past the last row leave the grid for those entries. In the bare popup left from 0 wraps
  // to 39 and down from the last row returns to 0.
  for (const Case& c : cases)
    EXPECT_EQ(c.popup->NextEntry(c.key, c.from), c.to) << static_cast<int>(c.key) << " from " << c.from;
}

TEST(ColorPopupState, WithoutSystemColoursNothingReachesThem) {
  for (bool withDefault : {false, true})
    for (bool withCustom : {false, true}) {
      const TColorPopupState s = Popup(withDefault, withCustom, false);
      // For every key and every start up to the last named entry, the next entry stays below
      // DefaultColorCount, and hovering stops at 39 unless system colours are shown, where it
      // stops at 64.
      for (int from = DefaultCell; from < DefaultColorCount; ++from)
        for (TArrowKey key : {TArrowKey::akLeft, TArrowKey::akUp, TArrowKey::akRight, TArrowKey::akDown})
          EXPECT_LT(s.NextEntry(key, from), DefaultColorCount);
      EXPECT_EQ(s.HoverIndexFor(40), NoCell);
      EXPECT_EQ(s.HoverIndexFor(39), 39);
    }
  EXPECT_EQ(Popup(true, true, true).HoverIndexFor(64), 64);
  EXPECT_EQ(Popup(true, true, true).HoverIndexFor(65), NoCell);
}

TEST(ColorPopupState, CombsLieWhereTheirGeometrySaysAndBlendFromTheCentre) {
  TColorPopupState s = Popup(true, true, false);
  // The 127 colour cells are the centre plus six sectors of 1 + 2 + … + 6 = 21 cells; within a
  // sector the rings start at offsets 0, 1, 3, 6, 10 and 15, which gives the indices below.
  s.BuildCombs();
  ASSERT_EQ(s.FColorCombs.size(), 127u);
  EXPECT_EQ(s.FColorCombs[0].Position, QPoint(0, 0));
  EXPECT_EQ(s.FColorCombs[0].Color, clWhite);
  // sector 1 (red to yellow), outer ring, first cell: the red corner at 60 degrees below the x axis
  EXPECT_EQ(s.FColorCombs[1 + 21 + 15].Position, QPoint(27, 47));
  EXPECT_EQ(s.FColorCombs[1 + 21 + 15].Color, RGBColor(255, 0, 0));
  // sector 0 (magenta to red), ring 3, second cell: a third of the way from pale magenta to pale red
  EXPECT_EQ(s.FColorCombs[1 + 3 + 1].Color, RGBColor(255, 128, 212));
  ASSERT_EQ(s.FBWCombs.size(), 17u);
  const std::pair<QPoint, TColor> grey[] = {{{11, 11}, clWhite},
                                            {{33, 6}, RGBColor(225, 225, 225)},
                                            {{38, 14}, RGBColor(210, 210, 210)},
                                            {{103, 6}, RGBColor(15, 15, 15)},
                                            {{124, 11}, clBlack}};
  for (const auto& [position, color] : grey) {
    const auto it = std::find_if(s.FBWCombs.begin(), s.FBWCombs.end(),
                                 [&](const TCombCell& c) { return c.Position == position; });
    ASSERT_NE(it, s.FBWCombs.end()) << position.x() << "," << position.y();
    EXPECT_EQ(it->Color, color);
  }
}

TEST(ColorPopupState, EntryForColorFindsTheEntryOrCombCell) {
  TColorPopupState s = Popup(true, true, true);
  const TColor infoBackground = ColorToRGB(SystemColor(24));
  // No earlier palette entry may share the info background's RGB value, so only the last entry,
  // 64, can match it.
  ASSERT_TRUE(std::none_of(PaletteEntries.begin(), PaletteEntries.end() - 1,
                           [&](const TPaletteEntry& e) { return ColorToRGB(e.Color) == infoBackground; }));
  struct Case {
    TColor color;
    int selected, customIndex;
  } cases[] = {
      {RGBColor(0, 51, 102), 4, 0},           // "Dark Teal"
      {clNone, NoCell, 0},
      {clDefault, DefaultCell, 0},
      {SystemColor(15), 55, 0},               // button face as a reference
      {infoBackground, 64, 0},                // the current value of a system colour given as RGB
      {RGBColor(210, 210, 210), CustomCell, -3},
      {RGBColor(255, 128, 212), CustomCell, 6},
      {RGBColor(1, 2, 3), NoCell, 0},
  };
  // One state is reused, so each case also checks that the custom index is overwritten: a comb
  // colour selects CustomCell and records its cell, -3 for this grey and 6 for this hexagon
  // colour, while an unknown colour leaves NoCell and 0.
  for (const Case& c : cases) {
    s.EntryForColor(c.color);
    EXPECT_EQ(s.FSelectedIndex, c.selected) << std::hex << c.color;
    EXPECT_EQ(s.FCustomIndex, c.customIndex) << std::hex << c.color;
  }
  s.EntryForColor(RGBColor(210, 210, 210));
  EXPECT_EQ(s.CustomColor(), RGBColor(210, 210, 210));

  TColorPopupState plain = Popup(false, false, false);
  // With no default entry, system rows or custom entry, none of these colours finds an entry.
  for (TColor color : {clDefault, SystemColor(15), RGBColor(210, 210, 210)}) {
    plain.EntryForColor(color);
    EXPECT_EQ(plain.FSelectedIndex, NoCell) << std::hex << color;
  }
}

TEST(ColorPopupState, RampDragDarkensTheHexagonAndSaysSoInItsHint) {
  TColorPopupState s = Popup(true, true, false);
  s.FSelectedIndex = CustomCell;
  const QRect& ramp = s.FSliderRect;
  s.TrackCustomArea(QPoint(ramp.left() + 3, ramp.top() + ramp.height() / 2), true);
  EXPECT_EQ(s.FSelectionMode, TSelectionMode::smRamp);
  EXPECT_EQ(s.HintAt(QPoint(ramp.left() + 3, ramp.top() + ramp.height() / 2), true).Text, u"Intensity: 50%"_qs);
  // Dragging 40 pixels past the bottom clamps the intensity to 0, which turns the hexagon's centre
  // black.
  s.TrackCustomArea(QPoint(ramp.left() + 3, Bottom(ramp) + 40), true);  // dragged past the bottom
  EXPECT_EQ(s.FCenterIntensity, 0.0f);
  EXPECT_EQ(s.FColorCombs[0].Color, clBlack);
  const TPopupHint hint = s.HintAt(QPoint(ramp.left() + 3, Bottom(ramp) - 1), true);
  EXPECT_EQ(hint.Text, u"Intensity: 0%"_qs);
  EXPECT_EQ(hint.Position, QPoint(Right(ramp), Bottom(ramp) - 9));
  // The hint sits at the ramp's right edge and carries a hide delay of 5000.
  EXPECT_EQ(hint.HideAfter, 5000);
}

TEST(ColorPopupState, CombPressesChooseCellsAndMissesClearTheChoice) {
  TColorPopupState s = Popup(true, true, false);
  s.FSelectedIndex = CustomCell;
  s.BuildCombs();
  // A press one pixel off the cell's centre still hits grey cell 2.
  s.TrackCustomArea(s.GreyCellCenter(2) + QPoint(1, -1), true);
  EXPECT_EQ(s.FSelectionMode, TSelectionMode::smBW);
  EXPECT_EQ(s.CustomColor(), RGBColor(210, 210, 210));
  EXPECT_EQ(s.HintAt(s.GreyCellCenter(2), true).Text, u"red: 210, green: 210, blue: 210"_qs);

  // The mode is reset by hand so that the next press picks its area anew.
  s.FSelectionMode = TSelectionMode::smNone;
  s.TrackCustomArea(s.ColorCellCenter(37), true);
  EXPECT_EQ(s.FSelectionMode, TSelectionMode::smColor);
  // The custom index is the colour cell plus one, 37 + 1 = 38; 0 stands for no cell, as the miss
  // below shows.
  EXPECT_EQ(s.FCustomIndex, 38);
  EXPECT_EQ(s.CustomColor(), RGBColor(255, 0, 0));

  s.FSelectionMode = TSelectionMode::smNone;
  s.TrackCustomArea(QPoint(s.FColorCombRect.left() + 1, s.FColorCombRect.top() + 1), true);  // a corner off the hexagon
  EXPECT_EQ(s.FCustomIndex, 0);
  EXPECT_EQ(s.CustomColor(), clNone);
}

TEST(ColorPopupState, PopupOpensBelowElseAboveTheButton) {
  const QRect screen(0, 0, 1600, 1000);
  const QSize popup(164, 150);
  struct Case {
    QRect button;
    QPoint at;
  } cases[] = {
      {{100, 100, 38, 21}, {99, 121}},    // below, one pixel to the left
      {{100, 900, 38, 21}, {99, 750}},    // near the bottom: above the button
      {{100, 840, 38, 21}, {99, 850}},    // ends at the screen's bottom while it still starts below the button's top
      {{1550, 100, 38, 21}, {1436, 121}}, // kept within the screen's width
      {{0, 100, 38, 21}, {0, 121}},       // and not left of it
  };
  // Below means one pixel left of the button and under it at 100 + 21 = 121. With no room below it
  // opens above at 900 - 150 = 750. At 840, opening below would end at 861 + 150 = 1011, so the
  // popup moves up to 1000 - 150 = 850. At the right edge it is clamped to 1600 - 164 = 1436, and
  // at the left edge to 0.
  for (const Case& c : cases)
    EXPECT_EQ(PopupPosition(c.button, popup, screen), c.at) << c.button.x() << "," << c.button.y();
}
