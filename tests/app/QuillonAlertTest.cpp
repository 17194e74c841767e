/*
 * Tests the desktop alert panel and its settings: how options, location and colours report
 * changes, button copying, placement per position, the fade and centre-grow animation steps, the
 * icon library fallback, tray total refresh, hamburger menu placement and the close question.
 * Panel(), Window(), Buttons() and Q() come from the PanelTest fixture. Most fixture tests add a
 * project and call Q().Execute() to show the panel before checking it. Sizes go through
 * ScaleForDpi, so the expectations follow the screen's scale.
 */
#include "PanelFixture.h"

#include "app/DesktopAlertRules.h"
#include "graphics/IconLibrary.h"
#include "graphics/MirelFrmUtils.h"

#include <QFile>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QTemporaryDir>

using P = TJvDesktopAlertPosition;
using O = TJvDesktopAlertOption;

namespace {
QRect WorkArea() {
  // This is the primary screen's geometry without reserved areas such as task bars.
  return QGuiApplication::primaryScreen()->availableGeometry();
}
}  // namespace

// daoCanMoveAnywhere survives only together with daoCanMove. The default options hold all four
// flags.
TEST(DesktopAlertSettings, OptionsWithoutMoveLoseMoveAnywhere) {
  TDesktopAlert da;
  EXPECT_EQ(da.Options(), (TJvDesktopAlertOptions{O::daoCanClick, O::daoCanMove, O::daoCanMoveAnywhere, O::daoCanClose}));
  da.SetOptions({O::daoCanClick, O::daoCanMoveAnywhere});
  EXPECT_EQ(da.Options(), TJvDesktopAlertOptions{O::daoCanClick});
  da.SetOptions({O::daoCanMove, O::daoCanMoveAnywhere});
  EXPECT_EQ(da.Options(), (TJvDesktopAlertOptions{O::daoCanMove, O::daoCanMoveAnywhere}));
}

// Setters notify only on a real change: the zeros match the defaults and add nothing, while
// SetPosition notifies even for the same value. Colours act alike: setting the default frame is
// silent, Assign from a different set notifies once, and self-assign is silent.
TEST(DesktopAlertSettings, LocationAndColoursNotifyChangedValues) {
  TDesktopAlertLocation location;
  int changes = 0;
  location.OnChange = [&] { ++changes; };
  EXPECT_EQ(location.Position(), P::dapBottomRight);
  location.SetTop(0);
  location.SetLeft(0);
  location.SetWidth(0);
  location.SetHeight(0);
  EXPECT_EQ(changes, 0);
  location.SetTop(5);
  location.SetLeft(6);
  location.SetWidth(190);
  location.SetHeight(126);
  EXPECT_EQ(changes, 4);
  location.SetPosition(P::dapBottomRight);  // always notifies
  EXPECT_EQ(changes, 5);

  TJvDesktopAlertColors colors;
  TJvDesktopAlertColors other;
  int colorChanges = 0;
  colors.OnChange = [&] { ++colorChanges; };
  EXPECT_EQ(colors.WindowFrom(), 0xFFE7CE);
  EXPECT_EQ(colors.CaptionFrom(), 0xD68652);
  colors.SetFrame(0x943000);
  EXPECT_EQ(colorChanges, 0);
  other.SetFrame(1);
  other.SetWindowTo(2);
  colors.Assign(other);
  EXPECT_EQ(colorChanges, 1);
  EXPECT_EQ(colors.Frame(), 1);
  EXPECT_EQ(colors.WindowTo(), 2);
  colors.Assign(colors);
  EXPECT_EQ(colorChanges, 1);
}

// Assign replaces the target's one button with copies of the source's two. An index at Count
// throws EListError.
TEST(DesktopAlertSettings, ButtonCollectionAssignsCopies) {
  TJvDesktopAlertButtons source;
  source.Add().ImageIndex = 3;
  source.Add().Tag = 7;
  TJvDesktopAlertButtons target;
  target.Add();
  target.Assign(source);
  ASSERT_EQ(target.Count(), 2);
  EXPECT_EQ(target.Items(0).ImageIndex, 3);
  EXPECT_EQ(target.Items(1).Tag, 7);
  EXPECT_THROW(target.Items(2), EListError);
}

// The panel the fixture builds is not clickable, has a display duration of 0, does not reset its
// position, and draws with the small icon list.
TEST_F(PanelTest, RootConfiguresItsPanel) {
  TDesktopAlert& da = Panel();
  EXPECT_FALSE(da.Options().Contains(O::daoCanClick));
  EXPECT_EQ(da.StyleHandler().DisplayDuration(), 0u);
  EXPECT_FALSE(da.Location().AlwaysResetPosition());
  EXPECT_EQ(Buttons().Totals(), &Q());
  EXPECT_EQ(da.Images(), &GetIconListLibrary().SmallImageList());
  EXPECT_EQ(&Window().Projects(), &Buttons());
  EXPECT_EQ(AeroPaintMode, 2);
  EXPECT_EQ(MenuImageWhite.size(), QSize(13, 13));
}

TEST_F(PanelTest, ExecuteShowsAFocuslessToolWindowInTheCorner) {
  AddProject("A");
  AddProject("B");
  Q().Execute();
  TFormDesktopAlert& w = Window();
  ASSERT_TRUE(Panel().Showing());
  const Qt::WindowFlags flags = w.windowFlags();
  EXPECT_TRUE(flags.testFlag(Qt::Tool));
  EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowDoesNotAcceptFocus));
  EXPECT_TRUE(w.testAttribute(Qt::WA_ShowWithoutActivating));
  // The expected height is 48 + 2 × 26 + 26, each scaled; unscaled this is 126, the height used in
  // the location test above.
  const int height = ScaleForDpi(48) + 2 * ScaleForDpi(26) + ScaleForDpi(26);
  EXPECT_EQ(w.geometry(), QRect(Right(WorkArea()) - ScaleForDpi(270), Bottom(WorkArea()) - height,
                                ScaleForDpi(270), height));
  EXPECT_EQ(Panel().Location().Height(), height);
  EXPECT_EQ(DefaultAlertStack().Count(), 1);

  int closes = 0;
  int shown = 0;
  Panel().OnClose = [&](QObject* sender) {
    EXPECT_EQ(sender, &Panel());
    ++closes;
  };
  Panel().OnShown = [&](QObject*) { ++shown; };
  // Running Execute while the panel shows closes it once, lays it out and shows it once more.
  Q().Execute();  // while showing: closed, laid out and shown again
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(shown, 1);
  EXPECT_TRUE(Panel().Showing());
}

TEST_F(PanelTest, EachPositionPlacesThePanelOnTheWorkArea) {
  AddProject("A");
  Q().Execute();
  const QRect area = WorkArea();
  const QSize size = Window().size();
  // Setting the position moves the showing panel at once, and each position must match AlertOrigin
  // for the same work area and size.
  for (P position : {P::dapTopLeft, P::dapTopRight, P::dapBottomLeft, P::dapBottomRight, P::dapDesktopCenter,
                     P::dapMainFormBottomRight}) {
    Q().SetPopupPosition(position);
    EXPECT_EQ(Window().pos(), AlertOrigin(position, area, {}, size, {})) << static_cast<int>(position);
  }
  auto main = std::make_unique<QWidget>();
  main->setGeometry(50, 60, 400, 300);
  // With a main form set, the top-left position aligns the panel to the form's frame, not its
  // client area.
  Panel().SetMainForm(main.get());
  Q().SetPopupPosition(P::dapMainFormTopLeft);
  EXPECT_EQ(Window().pos(), main->frameGeometry().topLeft());
}

// The custom position allows moving. Closing stores the window's place in Location, and the next
// Execute reopens it there.
TEST_F(PanelTest, ACustomPanelReopensWhereItWasLeft) {
  AddProject("A");
  Q().SetPopupPosition(P::dapCustom);
  EXPECT_TRUE(Panel().Options().Contains(O::daoCanMove));
  Q().Execute();
  Window().move(123, 145);
  Panel().Close(true);
  EXPECT_FALSE(Panel().Showing());
  EXPECT_EQ(Panel().Location().Left(), 123);
  EXPECT_EQ(Panel().Location().Top(), 145);
  Q().Execute();
  EXPECT_EQ(Window().pos(), QPoint(123, 145));

  // Dragged while shown, it stays where it was put when the buttons are laid out again.
  Window().move(200, 210);
  QCoreApplication::processEvents();
  Buttons().ReAlign();
  EXPECT_EQ(Window().pos(), QPoint(200, 210));

  // Leaving the custom position removes daoCanMove, and a move made after that is not stored on
  // close, so Left stays 200.
  Q().SetPopupPosition(P::dapTopLeft);
  EXPECT_FALSE(Panel().Options().Contains(O::daoCanMove));
  Window().move(10, 10);
  QCoreApplication::processEvents();
  Panel().Close(true);
  EXPECT_EQ(Panel().Location().Left(), 200);
}

TEST_F(PanelTest, PanelFadesInAndOut) {
  AddProject("A");
  Q().Execute();
  auto& fade = dynamic_cast<TJvFadeAlertStyleHandler&>(Panel().StyleHandler());
  EXPECT_EQ(fade.Status(), TJvStyleHandlerStatus::hsStartAnim);
  EXPECT_TRUE(fade.Active());
  EXPECT_EQ(fade.TimerInterval(), 25);
  EXPECT_EQ(fade.CurrentAlphaBlendValue(), 0);
  std::vector<int> alphas;
  for (int i = 0; i < 10; ++i) {
    fade.StartStep();
    alphas.push_back(fade.CurrentAlphaBlendValue());
  }
  // Start steps come every 25 ms, and step i gives 255 · i / 10 truncated (25.5 → 25, 76.5 → 76).
  // The tenth step lands on 255 instead of 229.
  EXPECT_EQ(alphas, (std::vector<int>{0, 25, 51, 76, 102, 127, 153, 178, 204, 255}));
  EXPECT_FALSE(fade.Active());
  EXPECT_DOUBLE_EQ(Window().windowOpacity(), 1.0);

  // The mouse leaving starts nothing while the display duration is 0.
  Window().MouseTimerTick();
  EXPECT_FALSE(fade.Active());

  Panel().Close(false);
  EXPECT_EQ(fade.Status(), TJvStyleHandlerStatus::hsEndAnim);
  EXPECT_EQ(fade.TimerInterval(), 50);
  // End steps come every 50 ms, and the first one drops 255 to 230.
  fade.EndStep();
  EXPECT_EQ(fade.CurrentAlphaBlendValue(), 230);
  // Aborting the fade-out restores full opacity and keeps the panel showing.
  fade.AbortAnimation();  // the mouse came back
  EXPECT_FALSE(fade.Active());
  EXPECT_EQ(fade.CurrentAlphaBlendValue(), 255);
  EXPECT_TRUE(Panel().Showing());

  Panel().Close(false);
  // Ten end steps reach 0, which hides the panel and removes it from the alert stack.
  for (int i = 0; i < 10; ++i)
    fade.EndStep();
  EXPECT_EQ(fade.CurrentAlphaBlendValue(), 0);
  EXPECT_FALSE(Panel().Showing());
  EXPECT_EQ(DefaultAlertStack().Count(), 0);
  Panel().Close(false);  // hidden: nothing
  EXPECT_FALSE(fade.Active());
}

TEST(DesktopAlertStyles, DisplayDurationHidesAfterItAndStepsAreAtLeastOne) {
  TDesktopAlert da;
  TJvCustomDesktopAlertStyleHandler& handler = da.StyleHandler();
  // Step counts below 1 are raised to 1, so a single StartStep finishes the start animation and
  // enters the display phase.
  handler.SetStartSteps(0);
  handler.SetEndSteps(0);
  EXPECT_EQ(handler.StartSteps(), 1u);
  EXPECT_EQ(handler.EndSteps(), 1u);
  handler.DoStartAnimation();
  handler.StartStep();
  EXPECT_EQ(handler.Status(), TJvStyleHandlerStatus::hsDisplay);
  EXPECT_EQ(handler.TimerInterval(), 1400);
  // During display AbortAnimation has no effect, and only DisplayElapsed ends it in hsIdle.
  handler.AbortAnimation();  // nothing while on display
  EXPECT_TRUE(handler.Active());
  handler.DisplayElapsed();
  EXPECT_EQ(handler.Status(), TJvStyleHandlerStatus::hsIdle);
  EXPECT_FALSE(handler.Active());
  ProcessDeferredDeletes();
}

TEST_F(PanelTest, CentreGrowShowsAGrowingMiddle) {
  AddProject("A");
  Panel().SetAlertStyle(TJvAlertStyle::asCenterGrow);
  Q().Execute();
  auto& grow = dynamic_cast<TJvCenterGrowAlertStyleHandler&>(Panel().StyleHandler());
  const QSize size = Window().size();
  // The mask starts as a single pixel, the second step sets 10 %, and ten steps uncover the whole
  // window. Growth percentages are clamped to the range 0 to 100.
  EXPECT_EQ(Window().mask().boundingRect().size(), QSize(1, 1));
  grow.StartStep();
  grow.StartStep();  // sets 10 %
  EXPECT_EQ(Window().mask().boundingRect(), GrowRegion(10, size));
  for (int i = 0; i < 8; ++i)
    grow.StartStep();
  EXPECT_EQ(Window().mask().boundingRect(), QRect(QPoint(0, 0), size));
  grow.SetMaxGrowthPercentage(150);
  EXPECT_DOUBLE_EQ(grow.MaxGrowthPercentage(), 100);
  grow.SetMinGrowthPercentage(-5);
  EXPECT_DOUBLE_EQ(grow.MinGrowthPercentage(), 0);
}

TEST_F(PanelTest, MissingIconLibraryIsToldOnceAndTheBuiltInIconsShow) {
  // The tests have no library beside them: the program's library falls back to the built-in one.
  ASSERT_TRUE(GetIconListLibrary().LoadError().contains("was not found"));
  ASSERT_TRUE(GetIconListLibrary().FallbackUsed());
  AddProject("A");
  Q().Execute();
  QCoreApplication::processEvents();
  Q().Execute();
  QCoreApplication::processEvents();
  // The missing library is reported only once, although Execute ran twice.
  ASSERT_EQ(messages.size(), 1);
  EXPECT_TRUE(messages[0].contains("icon library")) << messages[0].toStdString();
  EXPECT_TRUE(messages[0].contains("built-in icons")) << messages[0].toStdString();

  ASSERT_GE(PlayImageIndex, 0);
  // The play icon stands out from the colour strip it is drawn on.
  TPanelProjectButton* button = Buttons().GetButton(0);
  const QImage shot = button->grab().toImage();
  // The 16-pixel play icon is centred in the 26-wide strip, so unscaled it starts at x = 5. More
  // than 64 of its 256 pixels must differ from the strip colour at (1, 1).
  const int left = (ScaleForDpi(26) - 16) / 2;
  const int top = (button->height() - 16) / 2;
  const QRgb strip = shot.pixel(1, 1);
  int drawn = 0;
  for (int y = top; y < top + 16; ++y)
    for (int x = left; x < left + 16; ++x)
      drawn += shot.pixel(x, y) != strip ? 1 : 0;
  EXPECT_GT(drawn, 64);
}

TEST(BuiltInIconLibrary, IsTheFileBesideTheProgramAndStandsInForADamagedOne) {
  QFile builtIn(BuiltInIconLibrary);
  QFile file(QStringLiteral(QUILLON_ICONLIB_FILE));
  ASSERT_TRUE(builtIn.open(QIODevice::ReadOnly));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  // The built-in library must match the file named by QUILLON_ICONLIB_FILE byte for byte.
  EXPECT_EQ(builtIn.readAll(), bytes);

  QTemporaryDir dir;
  const QString damaged = dir.filePath("quillon.icl");
  QFile out(damaged);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  // Only the first half of the bytes is written, which makes the library report "is damaged" and
  // use the built-in icons, where every named icon has an index.
  out.write(bytes.left(bytes.size() / 2));
  out.close();
  TIconListLibrary library(damaged, BuiltInIconLibrary);
  EXPECT_TRUE(library.LoadError().contains("is damaged")) << library.LoadError().toStdString();
  EXPECT_TRUE(library.FallbackUsed());
  for (const char* name : {"PlayButton", "PauseButton", "Alert", "Enter", "MinimizeButton", "AdminButton"})
    EXPECT_GE(library.GetImageListIndex(QString::fromLatin1(name)), 0) << name;
}

TEST_F(PanelTest, TrayFramesRefreshTheTotalsAfterMoreThanFifteenSeconds) {
  Q().SetReportPeriod(TQuillonPeriodType::qlDay);
  AddProject("A")->SetActive(true);
  int64_t tick = 0;
  // The tick source is replaced, so time moves only when tick is set.
  Window().TickCount = [&] { return tick; };
  Window().SetIconImageIndex(2);  // hidden: only stored
  EXPECT_EQ(Window().IconImageIndex(), 2);
  Q().Execute();
  Window().grab();
  ASSERT_FALSE(Window().TotalText().isEmpty());
  // A frame change at exactly 15000 ms keeps the total text, and one at 16000 ms clears it. After
  // the grab at 31000 ms the text is filled again.
  tick = 15000;
  Window().SetIconImageIndex(3);
  EXPECT_FALSE(Window().TotalText().isEmpty());
  tick = 16000;
  Window().SetIconImageIndex(0);
  EXPECT_TRUE(Window().TotalText().isEmpty());
  tick = 31000;
  Window().grab();
  Window().SetIconImageIndex(1);
  EXPECT_FALSE(Window().TotalText().isEmpty());
}

TEST_F(PanelTest, HamburgerOpensTheLentMenuAwayFromTheScreenEdge) {
  AddProject("A");
  QMenu menu;
  menu.addAction("Add project...");
  menu.addAction("Close Quillon");
  Window().PopupCtrl()->SetPopupMenu(&menu);
  Q().Execute();
  Window().grab();
  Window().OnHamburgerClick();
  ASSERT_TRUE(menu.isVisible());
  const QRect hamburger = Window().HamburgerRect();
  const QPoint topRight = Window().mapToGlobal(QPoint(Right(hamburger), hamburger.y()));
  // QRect's right and bottom are inclusive, hence the + 1. The menu's bottom-right corner meets
  // the hamburger's top-right corner, so the menu opens up and to the left.
  EXPECT_EQ(menu.geometry().right() + 1, topRight.x());
  EXPECT_EQ(menu.geometry().bottom() + 1, topRight.y());
  menu.hide();
}

TEST_F(PanelTest, CloseQuestionEndsTheProgramOnlyOnYes) {
  AddProject("A");
  Q().Execute();
  int terminations = 0;
  Window().OnTerminate = [&] { ++terminations; };
  TPanelQuestionList& questions = Buttons().Questions();

  Window().acCloseExecute();
  ASSERT_EQ(questions.Count(), 1);
  TPanelQuestion* question = questions.GetQuestion(0);
  EXPECT_EQ(question->HeaderText(), "Close Quillon?");
  EXPECT_EQ(question->DataType(), CloseQuestionDataType);
  EXPECT_EQ(question->TimeOut(), 10);
  // Only one close question exists at a time, so a second request adds nothing.
  Window().acCloseExecute();  // one at a time
  EXPECT_EQ(questions.Count(), 1);
  question->NoButton()->OnClick(question->NoButton());
  EXPECT_EQ(terminations, 0);
  EXPECT_EQ(questions.Count(), 0);

  Window().acCloseExecute();
  question = questions.GetQuestion(0);
  // Eleven ticks outlast the timeout of 10, and the question goes away without ending the program.
  for (int i = 0; i < 11; ++i)
    question->TimerTick();
  EXPECT_EQ(terminations, 0);
  EXPECT_EQ(questions.Count(), 0);

  Window().acCloseExecute();
  question = questions.GetQuestion(0);
  // Only Yes ends the program, exactly once.
  question->YesButton()->OnClick(question->YesButton());
  EXPECT_EQ(terminations, 1);
}
