#include "controls/ProgressWindow.h"
#include "support/Wait.h"

#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <algorithm>
#include <gtest/gtest.h>

TEST(ProgressWindow, StaysHiddenForShortWork) {
  QWidget owner;
  TProgressWindow progress(&owner, "Export", 100);
  for (int i = 0; i < 100; ++i)
    ASSERT_TRUE(progress.Step(i));
  EXPECT_FALSE(progress.Shown());
  EXPECT_TRUE(owner.findChildren<QProgressDialog*>().isEmpty());
}

TEST(ProgressWindow, ShowsAfterASecondAndItsCancelButtonStopsTheWork) {
  QWidget owner;
  TProgressWindow progress(&owner, "Export", 10);
  QElapsedTimer clock;
  clock.start();
  int step = 0;
  // Work in steps of about 10 ms until the window shows.
  while (!progress.Shown() && clock.elapsed() < WaitDeadlineMs) {
    ASSERT_TRUE(progress.Step(step % 10, "Page 3 of 10"));
    ++step;
    QThread::msleep(10);
  }
  ASSERT_TRUE(progress.Shown());
  EXPECT_GE(clock.elapsed(), 1000);
  EXPECT_EQ(progress.Dialog()->labelText(), "Page 3 of 10");
  EXPECT_EQ(progress.Dialog()->windowTitle(), "Export");

  auto* cancel = progress.Dialog()->findChild<QPushButton*>();
  ASSERT_TRUE(cancel);
  QTest::mouseClick(cancel, Qt::LeftButton);
  EXPECT_TRUE(progress.Cancelled());
  EXPECT_FALSE(progress.Step(5));
}

TEST(ProgressWindow, TheCancelFunctionAnswersInTheUsersPlace) {
  std::vector<int64_t> asked;
  SetProgressCancelFunction([&](const QString& caption, int64_t value) {
    EXPECT_EQ(caption, "Print");
    asked.push_back(value);
    return value == 3;
  });
  TProgressWindow progress(nullptr, "Print", 10);
  EXPECT_TRUE(progress.Step(1));
  EXPECT_TRUE(progress.Step(2));
  EXPECT_FALSE(progress.Step(3));
  EXPECT_FALSE(progress.Step(4));  // cancelled stays cancelled
  EXPECT_EQ(asked, (std::vector<int64_t>{1, 2, 3}));
  EXPECT_FALSE(progress.Shown());
  SetProgressCancelFunction(nullptr);
}

// Work in phases changes the amount between steps: the shown bar follows it, from a moving bar to a measured one
// and back, and the watch sees every step with its amount and line.
TEST(ProgressWindow, TheBarFollowsTheAmountOfEachPhase) {
  std::vector<std::pair<int64_t, QString>> watched;
  SetProgressWatchFunction([&](const QString& caption, int64_t value, int64_t maximum, const QString& text) {
    EXPECT_EQ(caption, "Print");
    watched.push_back({maximum, QStringLiteral("%1 %2").arg(value).arg(text)});
  });
  QWidget owner;
  TProgressWindow progress(&owner, "Print", 0, 0);
  // Steps until the window shows the state asked for (the window is updated at most every 50 ms).
  const auto shows = [&](int64_t Value, const QString& Text, int Maximum) {
    return WaitUntil([&] {
      progress.Step(Value, Text);
      return progress.Shown() && progress.Dialog()->labelText() == Text && progress.Dialog()->maximum() == Maximum;
    });
  };
  ASSERT_TRUE(shows(0, "Preparing", 0));
  progress.SetMaximum(200);
  ASSERT_TRUE(shows(50, "Preparing: 50 of 200 rows", 1000));
  EXPECT_EQ(progress.Dialog()->value(), 250);
  progress.SetMaximum(0);
  ASSERT_TRUE(shows(3, "Page 3", 0));
  SetProgressWatchFunction({});
  ASSERT_FALSE(watched.empty());
  EXPECT_EQ(watched.front(), (std::pair<int64_t, QString>{0, "0 Preparing"}));
  EXPECT_NE(std::find(watched.begin(), watched.end(), std::pair<int64_t, QString>{200, "50 Preparing: 50 of 200 rows"}),
            watched.end());
  EXPECT_EQ(watched.back(), (std::pair<int64_t, QString>{0, "3 Page 3"}));
}
