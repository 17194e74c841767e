/*
 * Exercises the quick-help balloon component with Qt's test tools. The fixture shows a form with
 * one child widget and resets the global ShowAllHints and BalloonHintMaxWidth before each test.
 * EventLog hooks every callback of a component, so a test can compare the order in which they fire
 * as one string. Tests drive balloons with synthetic mouse, help and window events, then read back
 * the hint window's geometry, button and link states, and the shared application-hint window from
 * GetGlobalCtrl(). Effects that need the event loop to run, such as the fade-out and form moves or
 * resizes, are awaited with WaitUntil.
 */
#include "controls/QuickHelpBalloon.h"
#include "support/Wait.h"

#include <QApplication>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QTest>
#include <QToolTip>
#include <gtest/gtest.h>

namespace {

using enum TJvIconKind;
using enum TJvApplicationHintOption;

// A shown form with a button-sized child at (20, 20) to anchor balloons at.
class QuickHelpBalloonTest : public ::testing::Test {
protected:
  void SetUp() override {
    // ApplicationHintTexts switches ShowAllHints off, so resetting it here and in TearDown starts
    // every test with all hints shown.
    ShowAllHints = true;
    BalloonHintMaxWidth = 300;
    fForm.setGeometry(100, 100, 400, 300);
    fChild = new QWidget(&fForm);
    // The child spans x 20..100 and y 20..44, so its bottom centre is (60, 44) and its top centre
    // is (60, 20): the two anchor points ComponentTextsAndHeaders expects.
    fChild->setGeometry(20, 20, 80, 24);
    fForm.show();
    // Balloon positions come from mapToGlobal on the form, so the form must really be exposed
    // before any test places one.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&fForm, WaitDeadlineMs));
  }
  void TearDown() override { ShowAllHints = true; }

  // Opens a balloon with a close button and the links of the help tour.
  void OpenWithLinks(TQuickHelpBalloonHint& hint) {
    // The middle link is empty; LinksAndBalloonClicks expects it to get an empty rectangle and
    // only one separator between the other two.
    hint.SetLinks({QStringLiteral("<< Prev"), QString(), QStringLiteral("Next >>")});
    // The stem point (200, 150) is in form coordinates; BalloonFollowsItsForm resizes the form
    // around this point to keep it inside or leave it outside.
    hint.ActivateHintPos(&fForm, QPoint(200, 150), QStringLiteral("Tour"), QStringLiteral("Step one"), 0);
    ASSERT_TRUE(hint.Active());
    ASSERT_TRUE(hint.HintWindow().isVisible());
  }

  QWidget fForm;
  QWidget* fChild = nullptr;
};

// Every event of a component, in order.
struct EventLog {
  explicit EventLog(TQuickHelpBalloonHint& hint) {
    // Each handler appends one word and a space, so a whole sequence compares as one string, e.g.
    // "closebtn closebtn close ".
    hint.OnClose = [this](TQuickHelpBalloonHint*) { events += "close "; };
    hint.OnBalloonClick = [this](TQuickHelpBalloonHint*) { events += "click "; };
    hint.OnDblClick = [this](TQuickHelpBalloonHint*) { events += "double "; };
    hint.OnHintTimeOut = [this](TQuickHelpBalloonHint*) { events += "timeout "; };
    hint.OnCloseBtnClick = [this](TQuickHelpBalloonHint*, bool& canClose) {
      events += "closebtn ";
      // allowClose and closeOnLink are read when the event fires, so a test can flip them between
      // clicks to veto or allow closing.
      canClose = allowClose;
    };
    hint.OnHintBtnClick = [this](TQuickHelpBalloonHint*, int index, bool& closeHint) {
      events += "link" + std::to_string(index) + " ";
      closeHint = closeOnLink;
    };
  }
  std::string events;
  bool allowClose = true;
  bool closeOnLink = true;
};

}  // namespace

TEST_F(QuickHelpBalloonTest, ComponentTextsAndHeaders) {
  TQuickHelpBalloonHint hint;
  struct Case {
    QString text, header, message, shownHeader;
    bool showHeader;
  };
  // The message is the text before ';' or '~', with a leading '!' dropped. The header shows only
  // when a header argument is given, and text after ';' then replaces it: "a;b" with "Given" shows
  // "b".
  const Case cases[] = {
      {"a;b", "Given", "a", "b", true},
      {"a;b", "", "a", "b", false},
      {"!Save~File", "", "Save", "File", false},
      {"Plain", "Given", "Plain", "Given", true},
  };
  for (const Case& c : cases) {
    hint.ActivateHint(fChild, c.text, c.header);
    const TQuickHelpBalloonWindowEx& w = hint.HintWindow();
    EXPECT_EQ(w.Msg(), c.message) << c.text.toStdString();
    EXPECT_EQ(w.ShowHeader(), c.showHeader) << c.text.toStdString();
    if (c.showHeader) {
      EXPECT_EQ(w.Header(), c.shownHeader) << c.text.toStdString();
    }
    // The tip height depends only on whether a header is shown: 19 with one, 12 without.
    EXPECT_EQ(w.Geometry().TipHeight, c.showHeader ? 19 : 12) << c.text.toStdString();
  }
  // anchored at the control's bottom centre; a balloon above it points at its top
  EXPECT_EQ(hint.Data().AnchorWindow, &fForm);
  const TJvBalloonPosition p = hint.HintWindow().Geometry().Position;
  // x 60 is the child's centre (20 + 80 / 2); y is its top edge (20) when the balloon sits above,
  // otherwise its bottom edge (44).
  const QPoint tip(60, p == TJvBalloonPosition::bpLeftUp || p == TJvBalloonPosition::bpRightUp ? 20 : 44);
  EXPECT_EQ(hint.HintWindow().StemPointPosition(), fForm.mapToGlobal(tip));
  EXPECT_EQ(hint.Data().StemPoint, tip);
  // A visible time of 0 passed to the icon overload still ends with VisibleTime 10000.
  hint.ActivateHint(fChild, QStringLiteral("x"), ikWarning, QString(), 0);
  EXPECT_EQ(hint.Data().VisibleTime, 10000);  // the icon overload always hides after 10 s
  // A null control is ignored, so the balloon from the previous call stays active.
  hint.ActivateHint(nullptr, QStringLiteral("ignored"));
  EXPECT_TRUE(hint.Active());
}

TEST_F(QuickHelpBalloonTest, CloseButtonClosesWhenAllowed) {
  TQuickHelpBalloonHint hint;
  EventLog log(hint);
  OpenWithLinks(hint);
  TQuickHelpBalloonWindowEx& w = hint.HintWindow();
  const QPoint button = w.Geometry().CloseBtnRect.center();
  // With the close vetoed, the click still logs "closebtn", the balloon stays active and the
  // button returns to Flat.
  log.allowClose = false;
  QTest::mouseClick(&w, Qt::LeftButton, {}, button);
  EXPECT_TRUE(hint.Active());
  EXPECT_EQ(w.CloseState(), TQuickHelpBalloonWindowEx::Flat);

  log.allowClose = true;
  QTest::mousePress(&w, Qt::LeftButton, {}, button);
  // CloseState is a bit set, so Pushed is tested with & rather than equality.
  EXPECT_TRUE(w.CloseState() & TQuickHelpBalloonWindowEx::Pushed);
  QTest::mouseRelease(&w, Qt::LeftButton, {}, button);
  EXPECT_FALSE(hint.Active());
  // The vetoed click and the allowed release each log "closebtn"; only the allowed one is followed
  // by "close".
  EXPECT_EQ(log.events, "closebtn closebtn close ");
  // Active turns false at once, but the window stays visible until its fade-out ends, hence the
  // wait.
  EXPECT_TRUE(WaitUntil([&] { return !w.isVisible(); })) << "hidden after the fade-out";
}

TEST_F(QuickHelpBalloonTest, LinksAndBalloonClicks) {
  TQuickHelpBalloonHint hint;
  EventLog log(hint);
  OpenWithLinks(hint);
  TQuickHelpBalloonWindowEx& w = hint.HintWindow();
  const TLinkPlacement& links = w.LinkRects();
  ASSERT_EQ(links.Links.size(), 3u);
  EXPECT_TRUE(links.Links[1].isEmpty());
  EXPECT_EQ(links.Separators.size(), 1u);

  // A bare MouseMove with no button only hovers, so link 2 becomes Hot and the others stay Flat.
  QMouseEvent move(QEvent::MouseMove, links.Links[2].center(), w.mapToGlobal(links.Links[2].center()), Qt::NoButton,
                   Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(&w, &move);
  EXPECT_EQ(w.LinkState(2), TQuickHelpBalloonWindowEx::Hot);
  EXPECT_EQ(w.LinkState(0), TQuickHelpBalloonWindowEx::Flat);
  log.closeOnLink = false;
  // With closeOnLink false, the link handler keeps the balloon open.
  QTest::mouseClick(&w, Qt::LeftButton, {}, links.Links[2].center());
  EXPECT_TRUE(hint.Active());
  QTest::mouseClick(&w, Qt::LeftButton, {}, w.Geometry().MsgRect.topLeft() + QPoint(2, 2));
  log.closeOnLink = true;
  QTest::mouseClick(&w, Qt::LeftButton, {}, links.Links[0].center());
  EXPECT_FALSE(hint.Active());
  EXPECT_EQ(log.events, "link2 click click link0 close ");
}

TEST_F(QuickHelpBalloonTest, BalloonFollowsItsForm) {
  TQuickHelpBalloonHint hint;
  EventLog log(hint);
  OpenWithLinks(hint);
  TQuickHelpBalloonWindowEx& w = hint.HintWindow();
  const QPoint before = w.pos();
  fForm.move(fForm.pos() + QPoint(50, 30));
  // The balloon moves by the form's offset, (50, 30), once the move reaches it through the event
  // loop.
  EXPECT_TRUE(WaitUntil([&] { return w.pos() == before + QPoint(50, 30); }));
  EXPECT_EQ(w.StemPointPosition(), fForm.mapToGlobal(QPoint(200, 150)));

  // After resizing to 300x200 the stem point (200, 150) is still inside the form, so the balloon
  // stays active.
  fForm.resize(300, 200);  // the stem point (200, 150) stays inside
  ASSERT_TRUE(WaitUntil([&] { return fForm.size() == QSize(300, 200); })) << "the resize has reached the form";
  EXPECT_TRUE(hint.Active());
  // At width 150 the stem point's x of 200 lies outside the form, which closes the balloon and
  // logs one "close".
  fForm.resize(150, 200);
  EXPECT_TRUE(WaitUntil([&] { return !hint.Active(); }));
  EXPECT_EQ(log.events, "close ");

  fForm.resize(400, 300);
  OpenWithLinks(hint);
  // Hiding the form hides the window but keeps the balloon active, so showing the form brings the
  // window back.
  fForm.hide();
  EXPECT_TRUE(hint.Active());
  EXPECT_FALSE(w.isVisible());
  fForm.show();
  EXPECT_TRUE(w.isVisible());
  // Closing the form, unlike hiding it, ends the balloon.
  fForm.close();
  EXPECT_FALSE(hint.Active());

  auto dialog = std::make_unique<QWidget>();
  dialog->setGeometry(200, 200, 300, 200);
  dialog->show();
  hint.ActivateHintPos(dialog.get(), QPoint(100, 100), QString(), QStringLiteral("Anchored to a window"));
  ASSERT_TRUE(hint.Active());
  dialog.reset();  // freeing the anchor window ends the balloon
  EXPECT_FALSE(hint.Active());
  // One "close" each from the too-narrow resize, the closed form and the destroyed dialog.
  EXPECT_EQ(log.events, "close close close ");
}

TEST_F(QuickHelpBalloonTest, HideTimerAndAHiddenAnchor) {
  TQuickHelpBalloonHint hint;
  EventLog log(hint);
  // The balloon hides after 50 ms; the log shows "close" firing before "timeout".
  hint.ActivateHint(fChild, QStringLiteral("Short"), QString(), 50);
  EXPECT_TRUE(hint.Active());
  // CurrentBalloonHint points at the active component and is reset to null once it closes.
  EXPECT_EQ(CurrentBalloonHint, &hint);
  EXPECT_TRUE(WaitUntil([&] { return !hint.Active(); }));
  EXPECT_EQ(log.events, "close timeout ");
  EXPECT_EQ(CurrentBalloonHint, nullptr);

  fForm.hide();
  // A balloon asked for on a hidden form is active but its window stays hidden until the form
  // shows.
  hint.ActivateHint(fChild, QStringLiteral("Waits for its form"));
  EXPECT_TRUE(hint.Active());
  EXPECT_FALSE(hint.HintWindow().isVisible());
}

TEST_F(QuickHelpBalloonTest, ApplicationHintTexts) {
  TQuickHelpBalloonHint main;
  main.SetDefaultHeader(QStringLiteral("Quillon"));
  // Switching this on makes GetGlobalCtrl() create the shared application-hint window checked
  // below.
  main.SetUseBalloonAsApplicationHint(true);
  TQuickHelpBalloonWindow* w = GetGlobalCtrl()->ApplicationHintWindow();
  ASSERT_TRUE(w);
  struct Case {
    QString text;
    TJvApplicationHintOptions options;
    QString message, header;  // header empty: none shown
  };
  // The header comes from the text after '~' or ';', otherwise from the default header, and shows
  // only with ahShowHeaderInHint.
  const Case cases[] = {
      {"!Save~File", {ahShowHeaderInHint}, "Save", "File"},
      {"Save", {ahShowHeaderInHint}, "Save", "Quillon"},  // the default header
      {"Save;Data", {ahShowHeaderInHint}, "Save", "Data"},
      {"Save~File", {}, "Save", ""},
  };
  for (const Case& c : cases) {
    main.SetApplicationHintOptions(c.options);
    w->CalcHintRect(0, c.text, nullptr);
    EXPECT_EQ(w->Msg(), c.message) << c.text.toStdString();
    EXPECT_EQ(w->ShowHeader(), !c.header.isEmpty()) << c.text.toStdString();
    if (!c.header.isEmpty()) {
      EXPECT_EQ(w->Header(), c.header) << c.text.toStdString();
    }
  }
  // 24 characters give 2400 ms and 25 give 2500 ms: 100 ms per character at these lengths.
  w->CalcHintRect(0, QStringLiteral("twenty-five characters.."), nullptr);
  EXPECT_EQ(ApplicationHintHidePause, 2400);
  w->CalcHintRect(0, QStringLiteral("twenty-five characters..."), nullptr);
  EXPECT_EQ(ApplicationHintHidePause, 2500);

  // With ShowAllHints off, only a text starting with '!' is shown.
  ShowAllHints = false;
  for (const auto& [text, shown] : {std::pair{QStringLiteral("Save"), false}, {QStringLiteral("!Save"), true}}) {
    w->hide();
    const QRect r = w->CalcHintRect(0, text, nullptr).translated(300, 300);
    w->ActivateHint(r, text);
    EXPECT_EQ(w->isVisible(), shown) << text.toStdString();
  }
  w->hide();
}

TEST_F(QuickHelpBalloonTest, ToolTipsBecomeBalloonsWhileSwitchedOn) {
  fChild->setToolTip(QStringLiteral("Start the timer~Timer"));
  auto sendToolTip = [this] {
    QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), fChild->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(fChild, &help);
  };
  {
    TQuickHelpBalloonHint hint;
    TQuickHelpBalloonHint other;
    hint.ActivateHint(fChild, QStringLiteral("A component balloon"));
    hint.SetUseBalloonAsApplicationHint(true);
    // The setting is global: switching it on through one component reads true through any other.
    EXPECT_TRUE(other.UseBalloonAsApplicationHint());  // one switch for all
    sendToolTip();
    TQuickHelpBalloonWindow* w = GetGlobalCtrl()->ApplicationHintWindow();
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->isVisible());
    EXPECT_FALSE(QToolTip::isVisible());
    EXPECT_EQ(w->Msg(), "Start the timer");
    EXPECT_FALSE(hint.Active());  // an application hint cancels the shown balloon
    // The stem's x follows the global position of the tool-tip event.
    EXPECT_EQ(w->StemPointPosition().x(), fChild->mapToGlobal(QPoint(5, 5)).x());

    // A click elsewhere on the form hides the application hint.
    QTest::mouseClick(&fForm, Qt::LeftButton, {}, QPoint(300, 200));
    EXPECT_FALSE(w->isVisible());
  }
  // freeing the last component switches back to the platform's tool tips
  EXPECT_FALSE(GetGlobalCtrl()->UseBalloonAsApplicationHint());
  EXPECT_EQ(GetGlobalCtrl()->ApplicationHintWindow(), nullptr);
}
