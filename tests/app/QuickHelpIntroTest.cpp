/*
 * Tests a tour of hint balloons that are grouped by name and anchored on widgets or grid header
 * cells. The tour's balloon factory yields FakeBalloons, which record every balloon shown instead
 * of drawing one. Tests do not wait for timers: they call Execute to schedule a group, call
 * TimerFired the way the delay timer would, and click links or close buttons directly. Each step
 * is then checked through the recorded shows, item statuses and the handled groups. The last test
 * uses the program's own balloon to check the order of teardown.
 */
#include "app/QuickHelpIntro.h"
#include "base/StringList.h"
#include "controls/PlainText.h"
#include "grid/FloatGrid.h"
#include "treefile/TreeFiler.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <functional>
#include <QPushButton>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

struct TShown {
  QString title;
  QPoint point;  // in the form's coordinates
  QStringList links;
  TJvBalloonPosition stem;
};

// Records what the tour shows; Cancel closes like the real balloon (its close event reaches the tour).
class FakeBalloon : public TQuickHelpIntroBalloon {
public:
  // Holds references to the tour and to the fixture's vector, so both must outlive the balloon;
  // the fixture owns both.
  FakeBalloon(TQuickHelpIntro& intro, std::vector<TShown>& shown) : fIntro(intro), fShown(shown) {}
  void Show(QWidget*, QPoint Point, const QString& Title, const QString&, const QStringList& Links,
            TJvBalloonPosition Stem) override {
    // Only title, point, links and stem are kept; the body text is not checked anywhere.
    fShown.push_back({Title, Point, Links, Stem});
  }
  void Cancel() override { fIntro.BalloonClosed(); }
  void Detach() override {}

private:
  TQuickHelpIntro& fIntro;
  std::vector<TShown>& fShown;
};

// Each test gets a 400x300 form with four buttons in a row and a three-column grid below them; the
// form is shown before any item fires.
class TourTest : public ::testing::Test {
protected:
  void SetUp() override {
    form.resize(400, 300);
    for (int i = 0; i < 4; ++i) {
      // Buttons sit at x = 10, 100, 190 and 280, each 80x30 at y = 10, and are owned by the form.
      auto* b = new QPushButton(QStringLiteral("b%1").arg(i), &form);
      b->setGeometry(10 + 90 * i, 10, 80, 30);
      buttons.push_back(b);
    }
    grid = new TFloatGrid(&form);
    grid->setGeometry(10, 60, 380, 200);
    grid->SetColCount(3);
    TStringList names;
    // Column 2 is named "Status"; no column is named "Price", which the first test uses as an
    // unknown column.
    for (const char* n : {"", "Duration", "Status"})
      names.Add(n);
    grid->SetValueNames(names);
    // The form is shown because items whose anchor is hidden show nothing.
    form.show();
    tour.SetBalloonFactory([this](TQuickHelpIntro& intro) { return std::make_unique<FakeBalloon>(intro, shown); });
  }
  // Every item added this way has text "text" and stem bpRightUp, and its offsets default to 0.
  void AddControl(const QString& group, const QString& title, QWidget* control, int x = 0, int y = 0) {
    tour.Add(std::make_unique<TQuickHelpIntroControlItem>(group, title, "text", control,
                                                          TJvBalloonPosition::bpRightUp, x, y));
  }
  // Dereferences Find's result, so the title must have been added.
  TQuickHelpIntroItemStatus Status(const QString& title) const { return tour.Find(title)->Status(); }
  // Runs the scheduled item as the delay timer would.
  QString Fire() {
    const size_t before = shown.size();
    tour.TimerFired();
    // An empty result means nothing new was shown, whether an item was skipped or none was
    // scheduled.
    return shown.size() > before ? shown.back().title : QString();
  }
  // Index 0 is "<< Prev" and 1 is "Next >>". The click must ask for the balloon to close; the
  // follow-up item is then fired.
  QString Link(int index) {
    bool close = false;
    tour.BalloonLinkClick(index, close);
    EXPECT_TRUE(close);
    return Fire();
  }

  // Members are destroyed in reverse order, so the tour goes before the form whose widgets its
  // items point at.
  QWidget form;
  std::vector<QPushButton*> buttons;
  TFloatGrid* grid = nullptr;
  TQuickHelpIntro tour;
  std::vector<TShown> shown;
};

TEST_F(TourTest, NextAndPrevWalkTheGroupAndHiddenOrUnknownAnchorsAreSkipped) {
  AddControl("Project", "First", buttons[0]);
  AddControl("Project", "Hidden", buttons[1]);
  buttons[1]->hide();
  tour.Add(std::make_unique<TQuickHelpIntroFloatGridItem>("Project", "Unknown column", "text", grid, "Price",
                                                          TJvBalloonPosition::bpAuto));
  tour.Add(std::make_unique<TQuickHelpIntroFloatGridItem>("Project", "Status", "text", grid, "Status",
                                                          TJvBalloonPosition::bpAuto));
  AddControl("Report", "Elsewhere", buttons[3]);

  tour.Execute("Project", 1000);
  EXPECT_EQ(tour.Timer().interval(), 1000);
  EXPECT_EQ(Fire(), "First");
  EXPECT_EQ(shown.back().links, QStringList({"<< Prev", "Next >>"}));
  EXPECT_EQ(Link(0), "First") << "<< Prev on the first item shows it again";
  // After a link click, the next item is scheduled after 100 ms instead of the delay given to
  // Execute.
  EXPECT_EQ(tour.Timer().interval(), 100);

  // Step: link or Execute, then what shows and the statuses after it.
  struct Step {
    int link;  // -1: the window's Execute
    QString shows;
    const char* why;
  };
  for (const Step& s : {Step{1, "", "the hidden control shows nothing and stays unseen"},
                        Step{-1, "", "the hidden item is still first: the group pauses"}}) {
    // With link -1 the comma operator calls Execute and then Fire, so both kinds of step yield a
    // title.
    const QString title = s.link >= 0 ? Link(s.link) : (tour.Execute("Project", 1000), Fire());
    EXPECT_EQ(title, s.shows) << s.why;
  }
  EXPECT_EQ(Status("First"), TQuickHelpIntroItemStatus::qsActivated);
  EXPECT_EQ(Status("Hidden"), TQuickHelpIntroItemStatus::qsNone);

  buttons[1]->show();
  tour.Execute("Project", 1000);
  EXPECT_EQ(Fire(), "Hidden");
  // Next from "Hidden" reaches "Unknown column"; the item is marked seen even though nothing was
  // shown.
  EXPECT_EQ(Link(1), "") << "an unknown column name is marked seen and shows nothing";
  EXPECT_EQ(Status("Unknown column"), TQuickHelpIntroItemStatus::qsActivated);
  tour.Execute("Project", 1000);
  EXPECT_EQ(Fire(), "Status");
  // The header cell of column 2 is in the viewport's coordinates and is mapped to the form's for
  // the check.
  const QRect cell = grid->CellRect(2, 0).ToQRect();
  EXPECT_EQ(shown.back().point, grid->viewport()->mapTo(&form, cell.center())) << "the header cell's centre";
  EXPECT_EQ(Link(0), "") << "<< Prev goes back to the unknown column, which shows nothing";
  EXPECT_EQ(Status("Status"), TQuickHelpIntroItemStatus::qsNone) << "<< Prev sets the item back";
  // "Status" is unseen again, so the group is not done.
  EXPECT_FALSE(tour.GroupHandled("Project"));
}

TEST_F(TourTest, CloseSkipsTheGroupAndAClickOnlyClosesTheBalloon) {
  AddControl("Popup", "One", buttons[0]);
  AddControl("Popup", "Two", buttons[1]);
  AddControl("Project", "Three", buttons[2]);

  tour.Execute("Popup", 1000);
  EXPECT_EQ(Fire(), "One");
  // The fake balloon has no close event, so the test delivers BalloonClosed after the close-button
  // click, in the order a real balloon would.
  tour.BalloonCloseBtnClick();
  tour.BalloonClosed();
  EXPECT_TRUE(tour.GroupHandled("popup")) << "compared without regard to case";
  tour.Execute("Popup", 1000);
  EXPECT_EQ(tour.ScheduledItem(), nullptr);
  EXPECT_EQ(Status("Two"), TQuickHelpIntroItemStatus::qsNone);

  tour.Execute("Project", 1000);
  EXPECT_EQ(Fire(), "Three");
  tour.Execute("Project", 1000);
  // Compare the next test: a request for a different group leaves a shown balloon in place.
  EXPECT_EQ(tour.Balloon(), nullptr) << "Execute while a balloon shows closes it";
  EXPECT_EQ(tour.ScheduledItem(), nullptr) << "and shows nothing new";
  tour.Execute("Project", 1000);
  EXPECT_TRUE(tour.GroupHandled("Project")) << "every item seen: the group is done";

  // Reset clears the handled groups, and "One" shows again.
  tour.Reset();
  EXPECT_FALSE(tour.GroupHandled("Popup"));
  tour.Execute("Popup", 1000);
  EXPECT_EQ(Fire(), "One");
  // A plain click on the balloon closes it and schedules no next item.
  tour.BalloonClick();
  EXPECT_EQ(tour.Balloon(), nullptr);
  EXPECT_EQ(tour.ScheduledItem(), nullptr);

  tour.SetEnabled(false);
  tour.Execute("Popup", 1000);
  EXPECT_EQ(tour.ScheduledItem(), nullptr);
}

// At start the main window and the panel ask for their groups together: the balloon of the first stays, and only
// what was shown is seen. A balloon whose anchor went away closes as before.
TEST_F(TourTest, AnotherWindowsGroupLeavesAShownBalloonAndOnlyShownItemsAreSeen) {
  QWidget panel;
  panel.resize(200, 80);
  auto* panelButton = new QPushButton("p", &panel);
  panelButton->setGeometry(10, 10, 60, 30);
  panel.show();
  AddControl("Project", "Add new project", buttons[0]);
  AddControl("Project", "Project name", buttons[1]);
  AddControl("Popup", "Welcome", panelButton);

  tour.Execute("Project", 1000);
  EXPECT_EQ(Fire(), "Add new project");
  // "Popup" names a different group from the shown balloon's "Project", so the balloon stays;
  // repeating the balloon's own group closes it, as in the test above.
  tour.Execute("Popup", 1000);
  EXPECT_NE(tour.Balloon(), nullptr) << "the other group's balloon stays";
  EXPECT_EQ(tour.ScheduledItem(), nullptr);
  EXPECT_EQ(Link(1), "Project name") << "Next >> walks on in the balloon's own group";
  EXPECT_EQ(Status("Welcome"), TQuickHelpIntroItemStatus::qsNone);

  buttons[1]->hide();
  tour.Execute("Popup", 1000);
  // With the anchor of the current "Project name" balloon hidden, the "Popup" request closes it
  // and schedules nothing.
  EXPECT_EQ(tour.Balloon(), nullptr) << "a balloon whose anchor is hidden closes";
  tour.Execute("Popup", 1000);
  EXPECT_EQ(Fire(), "Welcome");
  // "Add new project" was shown earlier, so it stays seen; "Project name" was never marked.
  EXPECT_EQ(Status("Add new project"), TQuickHelpIntroItemStatus::qsActivated);
}

// An anchor that a parent cuts off, or that lies off the screen, shows nothing and stays unseen.
TEST_F(TourTest, AnAnchorOutOfSightShowsNothingAndStaysUnseen) {
  // availableGeometry is the screen's work area, without areas such as task bars.
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  struct Case {
    const char* why;
    std::function<void()> place;
  };
  const Case cases[] = {
      {"cut off by its parent", [this] { buttons[0]->move(form.width() - 20, 10); }},
      {"below the screen's work area",
       [this, screen] { form.move(screen.left() + 10, screen.top() + screen.height() - 15); }},
  };
  AddControl("Project", "Out of sight", buttons[0]);
  for (const Case& c : cases) {
    // The position is restored after each case so that cases do not affect one another.
    const QPoint formAt = form.pos();
    c.place();
    tour.Execute("Project", 1000);
    EXPECT_EQ(Fire(), "") << c.why;
    EXPECT_EQ(Status("Out of sight"), TQuickHelpIntroItemStatus::qsNone) << c.why;
    buttons[0]->move(10, 10);
    form.move(formAt);
  }
  tour.Execute("Project", 1000);
  EXPECT_EQ(Fire(), "Out of sight") << "in sight again, it shows";
}

TEST_F(TourTest, AnItemsOwnLinksReachItsHandlerCountedFromZero) {
  AddControl("Popup", "Welcome", buttons[0]);
  auto* item = tour.Find("Welcome");
  item->SetLinks({"Close hints"});
  std::vector<int> got;
  // The item's own links come after Prev and Next, so balloon link 2 reaches the handler as index
  // 0.
  item->OnHintQuery = [&got, this](TQuickHelpIntroItem*, int index, bool& close) {
    got.push_back(index);
    if (index == 0) {
      tour.SetEnabled(false);
      close = true;
    }
  };
  tour.Execute("Popup", 1000);
  EXPECT_EQ(Fire(), "Welcome");
  EXPECT_EQ(shown.back().links, QStringList({"<< Prev", "Next >>", "Close hints"}));
  // The close flag is not checked here; the test looks only at the index and at the switch the
  // handler set.
  bool close = false;
  tour.BalloonLinkClick(2, close);
  EXPECT_EQ(got, std::vector<int>({0}));
  EXPECT_FALSE(tour.Enabled());
}

TEST_F(TourTest, AnchorsFollowTheOffsets) {
  auto* tall = buttons[0];
  tall->setGeometry(20, 20, 100, 30);
  struct Case {
    int x, y;
    QPoint anchor;
  };
  // Each offset picks its anchor in the control's coordinates: 0 gives the middle, a positive
  // value counts from the left or top, and a negative value counts from the right or bottom. For a
  // 100x30 control, y = -10 gives 30 - 10 = 20 and x = -20 gives 80.
  for (const Case& c : {Case{0, -10, {50, 20}}, Case{5, 0, {5, 15}}, Case{-20, 4, {80, 4}}}) {
    TQuickHelpIntroControlItem item("G", "T", "text", tall, TJvBalloonPosition::bpAuto, c.x, c.y);
    EXPECT_EQ(item.AnchorPoint(), c.anchor) << c.x << "," << c.y;
  }
  AddControl("G", "Offsets", tall, 0, -10);
  tour.Execute("G", 10);
  EXPECT_EQ(Fire(), "Offsets");
  // Anchor (50, 20) plus the button's position (20, 20) gives (70, 40) in the form's coordinates.
  EXPECT_EQ(shown.back().point, QPoint(70, 40));
  EXPECT_EQ(shown.back().stem, TJvBalloonPosition::bpRightUp);
  // The first item on this control was the loop's item titled "T", not the later "Offsets" item.
  EXPECT_EQ(HintText(tall->toolTip()), "text~T") << "a control without hint gets the first item's";
  buttons[2]->setToolTip("Own hint");
  AddControl("G", "Kept", buttons[2]);
  EXPECT_EQ(buttons[2]->toolTip(), "Own hint");
}

// Only activated items are written under "Handled", keyed by title, together with the Enabled
// switch.
TEST_F(TourTest, TheDataFileKeepsSeenItemsAndTheSwitch) {
  for (const char* title : {"Add new project", "Project name", "Project image"})
    AddControl("Project", title, buttons[0]);
  tour.Find("Project name")->SetStatus(TQuickHelpIntroItemStatus::qsActivated);
  tour.SetEnabled(false);
  TTreeFilerNode node;
  tour.WriteToFiler(node);
  EXPECT_FALSE(node.ReadBool("Enabled", true));
  EXPECT_TRUE(node.GetNodeByName("Handled")->ReadBool("Project name", false));
  EXPECT_FALSE(node.GetNodeByName("Handled")->GetNodeExists("Add new project"));

  // Items here have other text and another anchor, so a read matches items by title only.
  TQuickHelpIntro other;
  for (const char* title : {"Add new project", "Project name", "Project image"})
    other.Add(std::make_unique<TQuickHelpIntroControlItem>("Project", title, "t", buttons[1],
                                                           TJvBalloonPosition::bpAuto, 0, 0));
  other.Find("Project image")->SetStatus(TQuickHelpIntroItemStatus::qsActivated);
  other.ReadFromFiler(node);
  EXPECT_FALSE(other.Enabled());
  EXPECT_EQ(other.Find("Add new project")->Status(), TQuickHelpIntroItemStatus::qsNone);
  EXPECT_EQ(other.Find("Project name")->Status(), TQuickHelpIntroItemStatus::qsActivated);
  // "Add new project" is also absent from the file and keeps its default qsNone.
  EXPECT_EQ(other.Find("Project image")->Status(), TQuickHelpIntroItemStatus::qsActivated)
      << "an item the file does not list keeps its status";
}

}  // namespace

// The program's own balloon shown over a window that goes first, the tour after it: nothing is freed twice.
TEST(TourBalloon, AWindowClosedUnderAShownBalloonLeavesTheTourFreeToEnd) {
  auto tour = std::make_unique<TQuickHelpIntro>();
  auto window = std::make_unique<QWidget>();
  window->resize(400, 300);
  auto* button = new QPushButton(QStringLiteral("Add"), window.get());
  window->show();
  tour->Add(std::make_unique<TQuickHelpIntroControlItem>(QStringLiteral("Main"), QStringLiteral("Add new project"),
                                                         QStringLiteral("Click here"), button,
                                                         TJvBalloonPosition::bpLeftDown, 0, 0));
  tour->SetEnabled(true);
  // No balloon factory is set, so the program's own balloon is used; delay 0, and TimerFired is
  // called directly.
  tour->Execute(QStringLiteral("Main"), 0);
  tour->TimerFired();
  ASSERT_NE(tour->BalloonItem(), nullptr);
  window.reset();
  // Runs the deletions posted with deleteLater after the window goes, before the tour is freed.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  tour.reset();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // The test passes if teardown completes; there are no other checks.
  QCoreApplication::processEvents();
}
