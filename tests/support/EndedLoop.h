#pragma once

#include <QCoreApplication>
#include <QTimer>
#include <gtest/gtest.h>

// A test that ends the program (QCoreApplication::exit while no loop of the application runs) leaves every later
// event loop of the thread, a message box's too, ending at once until the application's loop has run. The loop runs
// to its end after each test, as the program's own end would run it.
class TEndedLoopReset : public ::testing::EmptyTestEventListener {
  void OnTestEnd(const ::testing::TestInfo&) override {
    QTimer::singleShot(0, QCoreApplication::instance(), [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
  }
};

inline void ResetEndedLoopsAfterEachTest() {
  ::testing::UnitTest::GetInstance()->listeners().Append(new TEndedLoopReset);
}
