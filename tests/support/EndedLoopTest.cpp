// The test mains run the application's loop to its end after each test (TEndedLoopReset): a test that ends the
// program leaves no later event loop of the thread ending at once. Built with either main.

#include "TestChild.h"
#include "Wait.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>
#include <cstdlib>
#include <gtest/gtest.h>
#ifdef QT_WIDGETS_LIB
#include <QDialog>
#endif

namespace {

// Set in the child's environment: its two tests exist there alone.
constexpr char ChildVariable[] = "QUILLON_ENDED_LOOP_CHILD";

// The first test of the child ends the program as a test may: no loop runs, so nothing ends but what runs later.
class EndsTheProgram : public ::testing::Test {
  void TestBody() override { QCoreApplication::exit(3); }
};

// The second runs event loops, each ended by a timer of its own after a while: run to that end, each returns what
// its timer gives it; a loop that ended at once returns something else.
class RunsLoopsToTheirEnd : public ::testing::Test {
  void TestBody() override {
    QEventLoop loop;
    QTimer::singleShot(200, &loop, [&] { loop.exit(42); });
    EXPECT_EQ(loop.exec(), 42) << "an event loop ended before its timer";
#ifdef QT_WIDGETS_LIB
    QDialog dialog;
    QTimer::singleShot(200, &dialog, [&] { dialog.done(7); });
    EXPECT_EQ(dialog.exec(), 7) << "a dialog ended before its timer";
#endif
  }
};

[[maybe_unused]] const bool registered = std::getenv(ChildVariable) != nullptr && [] {
  // In this order, which a filter keeps: the program was ended when the loops run.
  ::testing::RegisterTest("EndedLoopChild", "EndsTheProgram", nullptr, nullptr, __FILE__, __LINE__,
                          []() -> ::testing::Test* { return new EndsTheProgram; });
  ::testing::RegisterTest("EndedLoopChild", "RunsLoopsToTheirEnd", nullptr, nullptr, __FILE__, __LINE__,
                          []() -> ::testing::Test* { return new RunsLoopsToTheirEnd; });
  return true;
}();

}  // namespace

// Whatever the order of this program's tests and however they are split among shards: the program runs itself with
// a test that ends the program and one that runs loops after it, in that order.
TEST(EndedLoop, LoopsAfterATestThatEndedTheProgramRunToTheirEnd) {
  QProcessEnvironment environment = TestChildEnvironment();
  environment.insert(QString::fromLatin1(ChildVariable), QStringLiteral("1"));
  QProcess child;
  child.setProcessEnvironment(environment);
  child.setProcessChannelMode(QProcess::MergedChannels);
  child.start(TestProgram(), {QStringLiteral("--gtest_filter=EndedLoopChild.*")});
  ASSERT_TRUE(child.waitForFinished(WaitDeadlineMs)) << "the child did not end";
  const QString told = QString::fromLocal8Bit(child.readAll());
  EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << told.toStdString();
  EXPECT_EQ(child.exitCode(), 0) << told.toStdString();
  const qsizetype ended = told.indexOf(QStringLiteral("[       OK ] EndedLoopChild.EndsTheProgram"));
  const qsizetype ran = told.indexOf(QStringLiteral("[       OK ] EndedLoopChild.RunsLoopsToTheirEnd"));
  EXPECT_TRUE(ended >= 0 && ran > ended) << "both tests passed, in their order:\n" << told.toStdString();
}
