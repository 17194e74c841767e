/*
 * Exercises the drop-down host. It covers where a frame lands next to its host on a monitor, the
 * click and open guards measured from the last close on a hand-set 32-bit tick count, and how each
 * way of closing reports cancelled. It also checks how a busy frame holds back closing and
 * refocusing, and hosting under a bare QWindow. The fixture feeds the drop-downs fNow as their
 * clock. Open hands a fresh frame, owned by the window, to ExecuteEx, which reparents it into a
 * TDropDownFrame form. Recorder checks that the close callback arrives once, with that frame.
 */
#include "controls/DropDownFrameUnit.h"
#include "support/Wait.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>
#include <gtest/gtest.h>
#include <optional>

namespace {

using enum TDropDownFrameOption;

// A tool window counts as active while its owner is; this waits for the window itself.
bool WaitActive(const QWidget* window) {
  // WaitUntil polls the condition, so this returns false if the window itself never becomes the
  // active one before the deadline.
  return WaitUntil([window] { return QApplication::activeWindow() == window; });
}

// The drop-downs' clock, set by hand; the last close lies far in the past unless a test says otherwise.
class DropDownFrameTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The lambda reads fNow through this, so a test that changes fNow moves the drop-downs' clock
    // with it.
    SetDropDownTickCount([this] { return fNow; });
    // The unsigned subtraction wraps (5000 - 100000 becomes 2^32 - 95000), yet the elapsed count
    // is still 100000, well past both guards.
    LastDropDownCloseTick = fNow - 100000;
    fWindow.setGeometry(200, 200, 400, 300);
    fButton = new QLineEdit(&fWindow);
    fButton->setGeometry(20, 20, 120, 24);
    fWindow.show();
    // Activation is needed before any drop-down can take it over; a failure here stops the test.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&fWindow, WaitDeadlineMs));
  }
  void TearDown() override {
    SetDropDownTickCount(nullptr);
    // fFrame is a QPointer, so a frame already freed by the drop-down gives a null pointer here
    // and nothing is deleted twice.
    delete fFrame;
  }

  // A frame with an edit field, owned by the window (as the program's frames are).
  QWidget* MakeFrame() {
    // Each call makes a new frame and fFrame follows the latest one; earlier frames stay children
    // of fWindow and go with it.
    fFrame = new QWidget(&fWindow);
    fFrame->resize(150, 80);
    fEdit = new QLineEdit(fFrame);
    fEdit->setGeometry(5, 5, 100, 22);
    fFrame->hide();
    return fFrame;
  }

  // Opens a drop-down (the last close long ago) with the focus in its edit field.
  TDropDownFrame* Open(TDropDownFrameOptions options) {
    // An earlier case's close sets LastDropDownCloseTick to fNow; without this reset the guards
    // would refuse the next opening.
    LastDropDownCloseTick = fNow - 100000;
    EXPECT_TRUE(TDropDownFrame::ExecuteEx(fButton, Recorder(), MakeFrame(), options));
    // The form is found as the frame's new parent, since ExecuteEx moves the frame into it.
    auto* form = qobject_cast<TDropDownFrame*>(fFrame->parentWidget());
    EXPECT_TRUE(form && WaitActive(form));
    // Key clicks in the tests are sent to fEdit, so the focus must be there once the form is
    // active.
    fEdit->setFocus();
    return form;
  }

  TDropDownFrameOnClose Recorder() {
    // fCancelled is reset by the tests between cases, so a second report for one opening fails the
    // test.
    return [this](QWidget* sender, bool cancelled) {
      EXPECT_EQ(sender, fFrame.data());
      EXPECT_FALSE(fCancelled.has_value()) << "reported twice";
      fCancelled = cancelled;
    };
  }

  // Another window takes the activation, as a click outside the drop-down does.
  void ClickElsewhere() {
    // Activation moving back to the owner window stands for a click outside the drop-down.
    fWindow.activateWindow();
    ASSERT_TRUE(WaitActive(&fWindow));
    // Lets the drop-down handle its deactivation before the test looks at it.
    QCoreApplication::processEvents();
  }

  uint32_t fNow = 5000;
  QWidget fWindow;
  QLineEdit* fButton = nullptr;
  QPointer<QWidget> fFrame;
  QLineEdit* fEdit = nullptr;
  std::optional<bool> fCancelled;
};

}  // namespace

TEST(DropDownPlacement, HostsOnAMonitor) {
  const QRect monitor(0, 0, 1600, 1000);
  struct Case {
    const char* name;
    QSize frame;
    QRect host;
    bool adjustLeft;
    QRect expected;
  };
  // Host (100,100,80,24) with a 200x150 frame gives x 98 and y 121. With adjustLeft the host at x
  // 300 gives x 182, so the frame's right edge lies 2 past the host's. A 700-tall frame under a
  // host at y 300 has 679 rows below (1000 - 321) and only 300 above, so it goes below, cut to
  // 679.
  const Case cases[] = {
      {"below, left edges", {200, 150}, {100, 100, 80, 24}, false, {98, 121, 200, 150}},
      {"below, right edges", {200, 150}, {300, 100, 80, 24}, true, {182, 121, 200, 150}},
      {"right edges kept on the monitor", {200, 150}, {10, 100, 80, 24}, true, {0, 121, 200, 150}},
      {"moved left to end at the monitor's right", {200, 150}, {1500, 100, 80, 24}, false, {1400, 121, 200, 150}},
      {"above when more room there", {200, 150}, {100, 900, 80, 24}, false, {98, 750, 200, 150}},
      {"below and shortened when less room above", {200, 700}, {100, 300, 80, 24}, false, {98, 321, 200, 679}},
      {"above and shortened at the top", {200, 900}, {100, 600, 80, 24}, false, {98, 0, 200, 600}},
      {"narrowed to a narrow monitor", {2000, 150}, {100, 100, 80, 24}, false, {0, 121, 1600, 150}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DropDownPlacement(c.frame, c.host, monitor, c.adjustLeft), c.expected) << c.name;
  // a second monitor to the right
  EXPECT_EQ(DropDownPlacement({200, 150}, {3100, 100, 80, 24}, QRect(1600, 0, 1600, 1000), false),
            QRect(3000, 121, 200, 150));
}

TEST_F(DropDownFrameTest, GuardsCountAcrossTheTickWrap) {
  LastDropDownCloseTick = 0xFFFFFF80;  // 128 ms before the count wraps
  struct Case {
    uint32_t now;  // all after the wrap
    bool canClick, opens;
  };
  // Elapsed time is 128 + now. At 250 a click is still refused, from 251 it is allowed, and
  // opening needs a full 1000.
  const Case cases[] = {
      {122, false, false},  // 250 ms
      {123, true, false},   // 251 ms
      {871, true, false},   // 999 ms
      {872, true, true},    // 1000 ms
  };
  for (const Case& c : cases) {
    fNow = c.now;
    EXPECT_EQ(TDropDownFrame::CanClick(fButton), c.canClick) << c.now;
    // A frame kept by the caller survives a refused Execute; only the one handed over with
    // ddFreeOnClose is freed on refusal.
    QPointer<QWidget> kept = MakeFrame();
    EXPECT_EQ(TDropDownFrame::Execute(fButton, nullptr, kept, false, false, false), c.opens) << c.now;
    QPointer<QWidget> freed = new QWidget(&fWindow);
    EXPECT_EQ(TDropDownFrame::ExecuteEx(fButton, nullptr, freed, {ddFreeOnClose}), c.opens) << c.now;
    EXPECT_TRUE(kept) << c.now;
    EXPECT_EQ(freed.isNull(), !c.opens) << "a refused frame handed over is freed, " << c.now;
    // Two forms when the guards let both calls through, one per Execute call.
    EXPECT_EQ(fWindow.findChildren<TDropDownFrame*>().size(), c.opens ? 2 : 0) << c.now;
    for (TDropDownFrame* form : fWindow.findChildren<TDropDownFrame*>())
      form->close();
    // Closed forms are removed only later, hence the wait rather than a direct check.
    EXPECT_TRUE(WaitUntil([&] { return fWindow.findChildren<TDropDownFrame*>().isEmpty(); })) << "closed forms go";
  }
}

TEST_F(DropDownFrameTest, CancelledPerCloseRoad) {
  struct Case {
    const char* name;
    TDropDownFrameOptions options;
    std::vector<int> keys;
    bool closeFrame;  // else a click elsewhere
    bool openAfterKeys;
    bool cancelled;
  };
  // Return marks the close as not cancelled. Escape, a close without a key, and CloseFrame alone
  // count as cancelled. With ddCloseOnReturnPressed, the key itself closes the form.
  const Case cases[] = {
      {"Return with ddCloseOnReturnPressed", {ddCloseOnReturnPressed}, {Qt::Key_Return}, false, false, false},
      {"Escape with ddCloseOnReturnPressed", {ddCloseOnReturnPressed}, {Qt::Key_Escape}, false, false, true},
      {"click elsewhere after Return", {}, {Qt::Key_Return}, false, true, false},
      {"click elsewhere after Escape", {}, {Qt::Key_Escape}, false, true, true},
      {"click elsewhere", {}, {}, false, true, true},
      {"CloseFrame", {}, {}, true, true, true},
      {"CloseFrame after Return", {}, {Qt::Key_Return}, true, true, false},
  };
  for (const Case& c : cases) {
    fCancelled.reset();
    // A QPointer, because a closed form is deleted and the checks below must see that.
    QPointer<TDropDownFrame> form = Open(c.options);
    for (int key : c.keys)
      QTest::keyClick(fEdit, static_cast<Qt::Key>(key));
    QCoreApplication::processEvents();
    EXPECT_EQ(!form.isNull() && form->isVisible(), c.openAfterKeys) << c.name;
    if (form && form->isVisible()) {
      if (c.closeFrame)
        TDropDownFrame::CloseFrame(fFrame);
      else
        ClickElsewhere();
      QCoreApplication::processEvents();
    }
    ASSERT_TRUE(fCancelled.has_value()) << c.name;
    EXPECT_EQ(*fCancelled, c.cancelled) << c.name;
    // Every way of closing stamps the close time from the tick source, which later guards measure
    // against.
    EXPECT_EQ(LastDropDownCloseTick, fNow) << c.name;
    // Without ddFreeOnClose the frame is handed back to the window that owned it, not freed.
    EXPECT_EQ(fFrame->parentWidget(), &fWindow) << "the frame goes back to its owner, " << c.name;
    EXPECT_TRUE(WaitUntil([&] { return form.isNull(); })) << c.name;
  }
}

TEST_F(DropDownFrameTest, BusyFrameHoldsCloseAndRefocus) {
  QPointer<TDropDownFrame> form = Open({});
  // While the frame is marked busy, a deactivation neither closes the form nor moves focus, and is
  // only recorded in the frame's tag.
  TDropDownFrame::StartUpdate(fFrame);
  ClickElsewhere();
  EXPECT_TRUE(form && form->isVisible());
  EXPECT_EQ(FrameTag(fFrame), DropDownBusy | DropDownRefocusRequested);
  // StopUpdate clears the tag and carries out the held refocus: the form is activated again and
  // the frame takes focus.
  TDropDownFrame::StopUpdate(fFrame);
  EXPECT_EQ(FrameTag(fFrame), 0);
  EXPECT_TRUE(WaitActive(form));
  EXPECT_TRUE(fFrame->hasFocus());

  TDropDownFrame::StartUpdate(fFrame);
  // A close asked for while busy is held too, with no callback until StopUpdate; it then reports
  // as cancelled.
  TDropDownFrame::CloseFrame(fFrame);
  QCoreApplication::processEvents();
  EXPECT_TRUE(form && form->isVisible());
  EXPECT_EQ(FrameTag(fFrame), DropDownBusy | DropDownCloseRequested);
  EXPECT_FALSE(fCancelled.has_value());
  TDropDownFrame::StopUpdate(fFrame);
  QCoreApplication::processEvents();
  EXPECT_EQ(fCancelled, std::optional<bool>(true));
}

TEST_F(DropDownFrameTest, HostFocusKeepsItOpenWithTheOption) {
  struct Case {
    TDropDownFrameOptions options;
    bool staysOpen;
  };
  // With ddNoCloseOnHostFocus, activation landing on the host control leaves the drop-down open;
  // without it the click elsewhere closes it.
  for (const Case c : {Case{{ddNoCloseOnHostFocus}, true}, Case{{}, false}}) {
    fCancelled.reset();
    QPointer<TDropDownFrame> form = Open(c.options);
    fButton->setFocus();  // takes effect when its window is activated
    ClickElsewhere();
    ASSERT_TRUE(fButton->hasFocus());
    EXPECT_EQ(form && form->isVisible(), c.staysOpen);
    // Either way a close follows: the explicit one here or the earlier click, each reported as
    // cancelled.
    if (form)
      form->close();
    EXPECT_EQ(fCancelled, std::optional<bool>(true));
    EXPECT_TRUE(WaitUntil([&] { return form.isNull(); }));
  }
}

TEST_F(DropDownFrameTest, CloseFrameOutsideADropDownAndFreeOnClose) {
  QWidget* loose = MakeFrame();
  // A frame whose parent is not a TDropDownFrame is left as it is, still owned by the window.
  TDropDownFrame::CloseFrame(loose);  // not hosted: nothing happens
  QCoreApplication::processEvents();
  EXPECT_EQ(loose->parentWidget(), &fWindow);

  QPointer<QWidget> owned = new QWidget;
  owned->resize(100, 50);
  // A parentless frame given with ddFreeOnClose is deleted together with its form.
  ASSERT_TRUE(TDropDownFrame::ExecuteEx(fButton, nullptr, owned, {ddFreeOnClose}));
  QPointer<QWidget> form = owned->parentWidget();
  form->close();
  EXPECT_TRUE(WaitUntil([&] { return form.isNull(); }));
  EXPECT_TRUE(owned.isNull());
}

// A frame laid out by its layout and given a fixed width, never resized: it shows whole at that width.
TEST_F(DropDownFrameTest, AFixedWidthFrameShowsAtItsWidth) {
  QPointer<QWidget> frame = new QWidget;
  auto* layout = new QVBoxLayout(frame);
  layout->addWidget(new QLabel(QStringLiteral("Email:")));
  frame->setFixedWidth(320);
  // A frame that nothing has sized must be shown at its fixed width and at least as tall as its
  // layout asks.
  frame->setAttribute(Qt::WA_Resized, false);  // as a frame that nothing else sized
  ASSERT_TRUE(TDropDownFrame::ExecuteEx(fButton, nullptr, frame, {ddFreeOnClose}));
  QPointer<QWidget> form = frame->parentWidget();
  EXPECT_EQ(form->width(), 320);
  EXPECT_EQ(frame->width(), 320);
  EXPECT_GE(frame->height(), frame->sizeHint().height());
  form->close();
  EXPECT_TRUE(WaitUntil([&] { return form.isNull(); }));
}

TEST_F(DropDownFrameTest, OpensUnderAForeignWindow) {
  QWindow host;
  host.setGeometry(300, 400, 200, 30);
  host.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&host, WaitDeadlineMs));
  // A bare QWindow host has no widget: the form is placed from the window's frame geometry on its
  // own screen, and HostControl stays null.
  ASSERT_TRUE(TDropDownFrame::ExecuteEx2(&host, nullptr, MakeFrame(), {}));
  auto* form = qobject_cast<TDropDownFrame*>(fFrame->parentWidget());
  ASSERT_TRUE(form);
  EXPECT_EQ(form->geometry(), DropDownPlacement(QSize(150, 80), host.frameGeometry(),
                                                host.screen()->geometry(), false));
  EXPECT_EQ(form->HostControl(), nullptr);
  form->close();
}
