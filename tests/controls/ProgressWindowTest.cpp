#include "controls/ProgressWindow.h"
#include "support/Wait.h"

#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QThread>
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
