/*
 * Pins down the layout rules of the desktop alert panels with table-driven cases. It covers where
 * a panel's origin lands for each position on a work area and optional forms, how shown panels
 * stack from a screen corner and how slots close up after a removal, the fade and grow animation
 * steps, where a panel's menu unfolds, the project menu's items, and which desktop's notification
 * settings program is chosen. Every function takes plain values, so each expected number can be
 * traced by hand from the constants below.
 */
#include "app/DesktopAlertRules.h"

#include <gtest/gtest.h>

using P = TJvDesktopAlertPosition;

namespace {
const QRect WorkArea(10, 20, 1000, 700);  // right 1010, bottom 720
// The panel size used for every origin: 1000 - 270 = 730 and 700 - 100 = 600 are the spare room
// that the right, bottom and centre cases below divide up.
const QSize Panel(270, 100);
// Returned unchanged for dapCustom, whatever the work area or forms.
const QPoint Custom(333, 444);
}  // namespace

// With an empty TAlertForms, each form-relative position falls back to the same place on the work
// area. Right corners land at 10 + 730 = 740, bottom ones at 20 + 600 = 620, and every centre at
// 10 + 730 / 2 = 375, 20 + 600 / 2 = 320.
TEST(DesktopAlertRules, EveryPositionOnAWorkAreaWithoutForms) {
  struct Case {
    P position;
    QPoint origin;
  } cases[] = {
      {P::dapTopLeft, {10, 20}},
      {P::dapTopRight, {740, 20}},
      {P::dapBottomLeft, {10, 620}},
      {P::dapBottomRight, {740, 620}},
      {P::dapCustom, {333, 444}},
      {P::dapDesktopCenter, {375, 320}},
      {P::dapMainFormCenter, {375, 320}},
      {P::dapOwnerFormCenter, {375, 320}},
      {P::dapActiveFormCenter, {375, 320}},
      {P::dapMainFormTopLeft, {10, 20}},
      {P::dapMainFormTopRight, {740, 20}},
      {P::dapMainFormBottomLeft, {10, 620}},
      {P::dapMainFormBottomRight, {740, 620}},
      {P::dapOwnerFormTopLeft, {10, 20}},
      {P::dapOwnerFormTopRight, {740, 20}},
      {P::dapOwnerFormBottomLeft, {10, 620}},
      {P::dapOwnerFormBottomRight, {740, 620}},
      {P::dapActiveFormTopLeft, {10, 20}},
      {P::dapActiveFormTopRight, {740, 20}},
      {P::dapActiveFormBottomLeft, {10, 620}},
      {P::dapActiveFormBottomRight, {740, 620}},
  };
  // Fails the build if the table no longer has 21 rows.
  static_assert(std::size(cases) == 21);
  // The position is streamed as its number so a failed row can be told apart.
  for (const Case& c : cases)
    EXPECT_EQ(AlertOrigin(c.position, WorkArea, {}, Panel, Custom), c.origin) << static_cast<int>(c.position);
}

// A position tied to a form measures from that form's rectangle instead of the work area, while
// desktop and screen-corner positions keep using the work area even when forms are given. For
// example, the main form's bottom-right is 100 + 400 - 270 = 230, 100 + 300 - 100 = 300, and its
// centre is 100 + 130 / 2 = 165, 100 + 200 / 2 = 200.
TEST(DesktopAlertRules, FormPositionsUseTheirFormWhenItExists) {
  TAlertForms forms;
  forms.MainForm = QRect(100, 100, 400, 300);    // right 500, bottom 400
  forms.OwnerForm = QRect(200, 150, 500, 401);   // right 700, bottom 551
  // A form may start left of the screen; its bottom-right panel then sits at -50 + 300 - 270 =
  // -20, 30 + 200 - 100 = 130.
  forms.ActiveForm = QRect(-50, 30, 300, 200);   // right 250, bottom 230
  struct Case {
    P position;
    QPoint origin;
  } cases[] = {
      {P::dapMainFormTopLeft, {100, 100}},
      {P::dapMainFormBottomRight, {230, 300}},
      {P::dapOwnerFormTopRight, {430, 150}},
      {P::dapOwnerFormBottomLeft, {200, 451}},
      {P::dapActiveFormTopLeft, {-50, 30}},
      {P::dapActiveFormBottomRight, {-20, 130}},
      {P::dapMainFormCenter, {165, 200}},
      {P::dapOwnerFormCenter, {315, 300}},  // (500 - 270) div 2, (401 - 100) div 2
      {P::dapActiveFormCenter, {-35, 80}},
      {P::dapDesktopCenter, {375, 320}},
      {P::dapBottomRight, {740, 620}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(AlertOrigin(c.position, WorkArea, forms, Panel, Custom), c.origin) << static_cast<int>(c.position);
  // Centring divides towards zero: a work area narrower than the panel puts it half the excess to the left.
  EXPECT_EQ(AlertOrigin(P::dapDesktopCenter, QRect(0, 0, 100, 51), {}, Panel, Custom), QPoint(-85, -24));
}

// AlertSize treats a zero width or height as unset and substitutes 270 or 76 for that dimension
// alone. CornerOf maps each form corner to the screen corner of the same name and returns centre
// and custom positions as they are.
TEST(DesktopAlertRules, SizeDefaultsAndCornerMapping) {
  EXPECT_EQ(AlertSize(0, 0), QSize(270, 76));
  EXPECT_EQ(AlertSize(190, 0), QSize(190, 76));
  EXPECT_EQ(AlertSize(0, 200), QSize(270, 200));
  EXPECT_EQ(CornerOf(P::dapOwnerFormBottomLeft), P::dapBottomLeft);
  EXPECT_EQ(CornerOf(P::dapActiveFormTopRight), P::dapTopRight);
  EXPECT_EQ(CornerOf(P::dapMainFormCenter), P::dapMainFormCenter);
  EXPECT_EQ(CornerOf(P::dapCustom), P::dapCustom);
}

// StackOrigins places each shown window along a column starting at the position's corner. Top
// corners go down and bottom corners go up by the heights of the windows before it, and right
// corners align each window's own right edge. A nullopt slot gets no origin and adds no height,
// and custom or form-relative positions give no origins at all.
TEST(DesktopAlertRules, StackLinesShownWindowsUpFromTheCorner) {
  const std::vector<std::optional<QSize>> windows{QSize(270, 100), std::nullopt, QSize(200, 50)};
  struct Case {
    P position;
    std::optional<QPoint> first;
    std::optional<QPoint> third;
  } cases[] = {
      {P::dapTopLeft, QPoint(10, 20), QPoint(10, 120)},
      {P::dapTopRight, QPoint(740, 20), QPoint(810, 120)},
      {P::dapBottomLeft, QPoint(10, 620), QPoint(10, 570)},
      {P::dapBottomRight, QPoint(740, 620), QPoint(810, 570)},
      {P::dapCustom, std::nullopt, std::nullopt},
      {P::dapMainFormBottomRight, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    // For bottom-right, the third window is at x 1010 - 200 = 810 and y 720 - 100 - 50 = 570, the
    // empty middle slot taking no room.
    const auto origins = StackOrigins(c.position, WorkArea, windows);
    ASSERT_EQ(origins.size(), 3u);
    EXPECT_EQ(origins[0], c.first) << static_cast<int>(c.position);
    EXPECT_FALSE(origins[1].has_value());
    EXPECT_EQ(origins[2], c.third) << static_cast<int>(c.position);
  }
}

// CompactAlertSlots closes the slot at the given index: each later window moves into the nearest
// empty slot before it, a window for which the predicate is true keeps its slot, and empty slots
// left at the end are dropped. An empty slot before the index stays, as the leading nullptr in the
// third case shows.
TEST(DesktopAlertRules, RemovingAMiddleWindowMovesTheLaterOnesDownUnlessUnderTheMouse) {
  int a = 1, b = 2, c = 3, d = 4;
  // Predicate for which no window counts as under the mouse.
  const auto none = [](int*) { return false; };

  std::vector<int*> stack{&a, nullptr, &c};
  CompactAlertSlots(stack, 1, none);
  EXPECT_EQ(stack, (std::vector<int*>{&a, &c}));

  stack = {&a, nullptr, &c};
  // With c under the mouse it may not move, so slot 1 stays empty and nothing is dropped.
  CompactAlertSlots(stack, 1, [&](int* w) { return w == &c; });
  EXPECT_EQ(stack, (std::vector<int*>{&a, nullptr, &c}));

  // Each later window takes the nearest empty slot below it.
  stack = {nullptr, &b, nullptr, &d};
  CompactAlertSlots(stack, 2, none);
  EXPECT_EQ(stack, (std::vector<int*>{nullptr, &b, &d}));

  // Removing the last slot only drops that trailing empty entry.
  stack = {&a, &b, nullptr};
  CompactAlertSlots(stack, 2, none);
  EXPECT_EQ(stack, (std::vector<int*>{&a, &b}));

  // A stack of a single empty slot ends up empty.
  stack = {nullptr};
  CompactAlertSlots(stack, 0, none);
  EXPECT_TRUE(stack.empty());
}

// Fade steps scale the alpha range linearly and truncate. Fading in gives min + step * (max - min)
// / steps, so step 1 of 0..255 over 10 is 25.5 cut to 25. Fading out gives max minus that
// truncated amount, so step 1 is 255 - 25 = 230. Grow percentages follow the same formula without
// truncation: 20 + 1 * 60 / 4 = 35.
TEST(DesktopAlertRules, FadeAndGrowSteps) {
  std::vector<int> in;
  for (uint32_t step = 0; step < 10; ++step)
    in.push_back(FadeInAlpha(0, 255, step, 10));
  EXPECT_EQ(in, (std::vector<int>{0, 25, 51, 76, 102, 127, 153, 178, 204, 229}));
  std::vector<int> out;
  for (uint32_t step = 1; step <= 10; ++step)
    out.push_back(FadeOutAlpha(0, 255, step, 10));
  EXPECT_EQ(out, (std::vector<int>{230, 204, 179, 153, 128, 102, 77, 51, 26, 0}));
  EXPECT_EQ(FadeInAlpha(100, 200, 1, 3), 133);
  EXPECT_EQ(FadeOutAlpha(100, 200, 1, 3), 167);

  EXPECT_DOUBLE_EQ(GrowInPercentage(0, 100, 3, 10), 30);
  EXPECT_DOUBLE_EQ(GrowOutPercentage(0, 100, 3, 10), 70);
  EXPECT_DOUBLE_EQ(GrowInPercentage(20, 80, 1, 4), 35);

  // GrowRegion scales the panel size by the percentage and centres the result in the panel. At 50
  // %, 270 x 76 becomes 135 x 38 at ((270 - 135) / 2, (76 - 38) / 2) = (67, 19); at 0 % it
  // collapses to an empty rectangle at the centre.
  EXPECT_EQ(GrowRegion(100, QSize(270, 76)), QRect(0, 0, 270, 76));
  EXPECT_EQ(GrowRegion(50, QSize(270, 76)), QRect(67, 19, 135, 38));
  EXPECT_EQ(GrowRegion(0, QSize(270, 76)), QRect(135, 38, 0, 0));
  // 25 % of 270 is 67.5 and of 10 is 2.5: halves go to the even neighbour.
  EXPECT_EQ(GrowRegion(25, QSize(270, 10)), QRect(101, 4, 68, 2));
}

// The menu opens below the anchor area for a top corner and above it for a bottom corner. It is
// aligned with the area's left or right edge, and dapCustom is placed as bottom-right.
TEST(DesktopAlertRules, MenusUnfoldAwayFromThePanelsScreenEdge) {
  const QRect area(240, 60, 13, 13);  // right 253, bottom 73
  const QSize menu(100, 80);
  struct Case {
    P position;
    QPoint topLeft;
  } cases[] = {
      {P::dapTopLeft, {240, 73}},      // below, from the left edge
      {P::dapTopRight, {153, 73}},     // below, ending at the right edge
      {P::dapBottomLeft, {240, -20}},  // above, from the left edge
      {P::dapBottomRight, {153, -20}}, // above, ending at the right edge
      {P::dapCustom, {153, -20}},
  };
  // With the 100 x 80 menu, below starts at bottom 73 and above at 60 - 80 = -20, and
  // right-aligned starts at 253 - 100 = 153. The menu is not pulled back onto the screen at -20.
  for (const Case& c : cases)
    EXPECT_EQ(MenuTopLeft(MenuPlacement(c.position, area), menu), c.topLeft) << static_cast<int>(c.position);
}

// ProjectMenuItems yields five commands in tag order 1 to 5. Only Export is disabled, and only its
// hint is non-empty, mentioning Exporting.
TEST(DesktopAlertRules, ProjectMenuDisablesTheCommandsWithoutAPageAndSaysWhy) {
  const std::vector<TProjectMenuItem> items = ProjectMenuItems();
  struct Expected {
    int tag;
    const char* caption;
    bool enabled;
    const char* hintNames;  // a word the hint of a disabled command holds
  } expected[] = {
      {1, "Open activities", true, ""},
      {2, "Add activity...", true, ""},
      {3, "Export", false, "Exporting"},
      {4, "Create report", true, ""},
      {5, "Toggle timer in past", true, ""},
  };
  ASSERT_EQ(items.size(), std::size(expected));
  for (size_t i = 0; i < items.size(); ++i) {
    EXPECT_EQ(items[i].Tag, expected[i].tag);
    EXPECT_EQ(items[i].Caption, QString::fromLatin1(expected[i].caption));
    EXPECT_EQ(items[i].Enabled, expected[i].enabled) << expected[i].caption;
    const QString word = QString::fromLatin1(expected[i].hintNames);
    EXPECT_EQ(items[i].Hint.isEmpty(), word.isEmpty()) << expected[i].caption;
    // An empty word is contained in any string, so this check only tests the disabled command.
    EXPECT_TRUE(items[i].Hint.contains(word)) << items[i].Hint.toStdString();
  }
}

// The desktop value is a colon-separated list of names, tried in order. The result is the command
// of the first known desktop whose settings program the finder locates, run by the finder's
// returned path. KDE tries systemsettings before systemsettings5, while an unknown desktop, an
// empty name or a missing program gives nullopt.
TEST(DesktopAlertRules, NotificationSettingsOfTheFirstDesktopNamedWhoseProgramIsInstalled) {
  struct Case {
    const char* desktop;
    QStringList installed;
    std::optional<TDesktopCommand> command;
  };
  const Case cases[] = {
      {"GNOME", {"gnome-control-center"}, TDesktopCommand{"/bin/gnome-control-center", {"notifications"}}},
      {"ubuntu:GNOME", {"gnome-control-center"}, TDesktopCommand{"/bin/gnome-control-center", {"notifications"}}},
      {"KDE", {"systemsettings5"}, TDesktopCommand{"/bin/systemsettings5", {"kcm_notifications"}}},
      {"KDE", {"systemsettings", "systemsettings5"}, TDesktopCommand{"/bin/systemsettings", {"kcm_notifications"}}},
      {"XFCE", {"xfce4-notifyd-config"}, TDesktopCommand{"/bin/xfce4-notifyd-config", {}}},
      {"X-Cinnamon", {"cinnamon-settings"}, TDesktopCommand{"/bin/cinnamon-settings", {"notifications"}}},
      {"KDE:GNOME", {"gnome-control-center"}, TDesktopCommand{"/bin/gnome-control-center", {"notifications"}}},
      {"GNOME", {}, std::nullopt},
      {"Hyprland", {"gnome-control-center"}, std::nullopt},
      {"", {"gnome-control-center"}, std::nullopt},
  };
  for (const Case& c : cases) {
    // Finder passed to the function: an installed program resolves to /bin/ plus its name,
    // anything else to an empty string, which the function reads as not found.
    const auto find = [&](const QString& program) {
      return c.installed.contains(program) ? QStringLiteral("/bin/") + program : QString();
    };
    EXPECT_EQ(NotificationSettingsCommand(c.desktop, find), c.command) << c.desktop;
  }
}
