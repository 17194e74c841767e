// The wait dialog of blocking calls, offscreen: not for a short call, after about three seconds for a long one,
// once for nested ones.

#include "cloud/QuillonREST.h"
#include "cloud/QuillonWaiting.h"
#include "support/StandInSuite.h"
#include "support/Wait.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QLabel>
#include <QProgressBar>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

namespace {

class WaitDialog : public TStandInSuite<> {
protected:
  void SetUp() override {
    SeedService(R"({"accounts": [{"email": "ann@example.com", "password": "pw"}]})");
    TQUILRestThread::Start();
    window.resize(600, 400);
    window.show();
    SetApplicationMainWindow(&window);
    client = std::make_unique<TQUILRestClient>(fServer->URL(), "ann@example.com", fServer->Digest("pw"), false);
    client->SetCAFile(TStandInServer::CAFile());
  }
  void TearDown() override {
    TQUILRestThread::SafeTerminate(true, true);
    SetApplicationMainWindow(nullptr);
    fServer->Disarm();
  }
  // A blocking call whose answer the service holds back until release() returns true; release is asked every
  // 20 ms while the call waits.
  void HeldCall(const std::function<bool()>& release) {
    fServer->Arm("stall", 1, "listTasks", {{"seconds", 600}});
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      if (release()) {
        poll.stop();
        fServer->Release();
      }
    });
    poll.start();
    client->listTasks(0);
  }
  bool Shown() const { return ::WaitDialog() && ::WaitDialog()->isVisible(); }

  QWidget window;
  std::unique_ptr<TQUILRestClient> client;
};

}  // namespace

TEST_F(WaitDialog, OnlyForALongCall) {
  // A call answered soon after its first slice: the hourglass, no dialog.
  bool cursorDuring = false;
  HeldCall([&] { return cursorDuring = QGuiApplication::overrideCursor() != nullptr; });
  EXPECT_TRUE(cursorDuring) << "the hourglass while it waits";
  EXPECT_FALSE(Shown()) << "a short call shows no dialog";
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

  // A call answered once the dialog shows, which is after sixty slices of at least 50 ms.
  QElapsedTimer clock;
  clock.start();
  qint64 shownAfterMs = 0;
  bool windowEnabled = true;
  HeldCall([&] {
    if (!Shown())
      return false;
    shownAfterMs = clock.elapsed();
    windowEnabled = window.isEnabled();
    return true;
  });
  EXPECT_GE(shownAfterMs, 3000) << "not before three seconds";
  EXPECT_FALSE(windowEnabled) << "the main window waits too";
  EXPECT_FALSE(Shown());
  EXPECT_TRUE(window.isEnabled());
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

  const TQUILWaitDialog& dialog = *::WaitDialog();
  EXPECT_EQ(dialog.windowTitle(), "Please wait...");
  EXPECT_EQ(dialog.Label1->text(), "Waiting for active sync to complete");
  EXPECT_EQ(dialog.ProgressBar1->maximum(), 0) << "a running bar without a range";
  EXPECT_FALSE(dialog.windowFlags() & Qt::WindowCloseButtonHint);
  EXPECT_EQ(dialog.ProgressBar1->x(), dialog.Label1->x());
  EXPECT_EQ(dialog.ProgressBar1->geometry().right() + 1, dialog.width() - 20);
}

TEST_F(WaitDialog, NestedCallsShowOneDialog) {
  // Once the outer call shows the dialog, an inner one starts from the waiting GUI; it queues behind the outer
  // exchange, which the service answers once the dialog counts both calls.
  int nesting = 0;  // the deepest the dialog counted while the inner call waited
  bool shownBeforeInner = false, shownAfterInner = false;
  bool innerDone = false;
  HeldCall([&] {
    if (!Shown() || innerDone)
      return innerDone;
    shownBeforeInner = true;
    QTimer sample;
    sample.setInterval(20);
    QObject::connect(&sample, &QTimer::timeout, [&] {
      nesting = std::max(nesting, static_cast<int>(::WaitDialog()->Tag()));
      if (nesting == 2) {
        sample.stop();
        fServer->Release();
      }
    });
    sample.start();
    client->listTasks(0);
    sample.stop();
    shownAfterInner = Shown();
    innerDone = true;
    return false;
  });
  EXPECT_TRUE(shownBeforeInner);
  EXPECT_EQ(nesting, 2) << "both calls wait in the one dialog";
  EXPECT_TRUE(shownAfterInner) << "the outer call still waits";
  EXPECT_FALSE(Shown());
  EXPECT_TRUE(window.isEnabled());
  EXPECT_EQ(QApplication::topLevelWidgets().count(::WaitDialog()), 1);
}
