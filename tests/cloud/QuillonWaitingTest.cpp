// The wait dialog of blocking calls, offscreen: not for a short call, after about three seconds for a long one,
// once for nested ones.

#include "cloud/QuillonREST.h"
#include "cloud/QuillonWaiting.h"
#include "support/StandInSuite.h"

#include <QApplication>
#include <QJsonDocument>
#include <QLabel>
#include <QProgressBar>
#include <QTest>
#include <QTimer>
#include <algorithm>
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
  // A blocking call that the service answers after the given seconds.
  void SlowCall(double seconds) {
    fServer->Arm("stall", 1, "listTasks", {{"seconds", seconds}});
    client->listTasks(0);
  }
  bool Shown() const { return ::WaitDialog() && ::WaitDialog()->isVisible(); }

  QWidget window;
  std::unique_ptr<TQUILRestClient> client;
};

}  // namespace

TEST_F(WaitDialog, OnlyForALongCall) {
  bool cursorDuring = false;
  QTimer::singleShot(600, [&] { cursorDuring = QGuiApplication::overrideCursor() != nullptr; });
  SlowCall(1);
  EXPECT_TRUE(cursorDuring) << "the hourglass while it waits";
  EXPECT_FALSE(Shown()) << "a short call shows no dialog";
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

  bool shownEarly = true, shownLate = false, windowEnabled = true;
  QTimer::singleShot(2500, [&] { shownEarly = Shown(); });
  QTimer::singleShot(3600, [&] {
    shownLate = Shown();
    windowEnabled = window.isEnabled();
  });
  SlowCall(4.5);
  EXPECT_FALSE(shownEarly);
  EXPECT_TRUE(shownLate);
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
  // The outer call shows the dialog after 3 s; an inner one starts at 3.5 s from the waiting GUI, queues behind
  // the outer exchange (answered at 6 s) and is answered 2 s later.
  fServer->Arm("stall", 1, "listTasks", {{"seconds", 6}});
  fServer->Arm("stall", 1, "listTasks", {{"seconds", 2}});
  int nesting = 0;  // the deepest the dialog counted while the inner call waited
  bool shownBeforeInner = false, shownAfterInner = false;
  QTimer sample;
  sample.setInterval(50);
  QObject::connect(&sample, &QTimer::timeout, [&] {
    if (::WaitDialog())
      nesting = std::max(nesting, static_cast<int>(::WaitDialog()->Tag()));
  });
  QTimer::singleShot(3500, [&] {
    shownBeforeInner = Shown();
    sample.start();
    client->listTasks(0);
    sample.stop();
    shownAfterInner = Shown();
  });
  client->listTasks(0);
  EXPECT_TRUE(shownBeforeInner);
  EXPECT_EQ(nesting, 2) << "both calls wait in the one dialog";
  EXPECT_TRUE(shownAfterInner) << "the outer call still waits";
  EXPECT_FALSE(Shown());
  EXPECT_TRUE(window.isEnabled());
  EXPECT_EQ(QApplication::topLevelWidgets().count(::WaitDialog()), 1);
}
