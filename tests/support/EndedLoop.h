#pragma once

#include "base/ApplicationEnd.h"

#include <QCoreApplication>
#include <QTimer>
#include <gtest/gtest.h>

// A test that ends the program (QCoreApplication::exit while no loop of the application runs) leaves every later
// event loop of the thread, a message box's too, ending at once until the application's loop has run. The loop runs
// to its end after each test, as the program's own end would run it; and the end the test asked (a signal to end, a
// session's end) is forgotten, so that the next test's boxes wait for their answers.
class TEndedLoopReset : public ::testing::EmptyTestEventListener {
  void OnTestEnd(const ::testing::TestInfo&) override {
    ForgetEndAsked();
    QTimer::singleShot(0, QCoreApplication::instance(), [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
  }
};

inline void ResetEndedLoopsAfterEachTest() {
  ::testing::UnitTest::GetInstance()->listeners().Append(new TEndedLoopReset);
}
