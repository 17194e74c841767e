/*
 * Tests the idle-time sources: a chain that asks its sources in order, the X11 source without a
 * display, a filter that times from the latest input event by a clock the test sets, and the
 * process-wide source that tests may replace.
 */
#include "platform/IdleTime.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <gtest/gtest.h>

namespace {
// Answers a fixed value and counts the times it is asked, so a test can see which sources a chain
// reached.
class FixedSource : public TIdleTimeSource {
public:
  explicit FixedSource(std::optional<uint64_t> value) : fValue(value) {}
  std::optional<uint64_t> IdleMilliseconds() override {
    ++asked;
    return fValue;
  }
  int asked = 0;

private:
  std::optional<uint64_t> fValue;
};
}  // namespace

TEST(IdleTime, ChainAsksUntilASourceCanTell) {
  FixedSource silent(std::nullopt), answering(1234), unused(99);
  TIdleTimeChain chain;
  EXPECT_EQ(chain.IdleMilliseconds(), std::nullopt);
  chain.Append(silent);
  chain.Append(answering);
  chain.Append(unused);
  // The chain stops at the first source with an answer: silent is asked once and unused never.
  EXPECT_EQ(chain.IdleMilliseconds(), 1234u);
  EXPECT_EQ(silent.asked, 1);
  EXPECT_EQ(unused.asked, 0);
}

TEST(IdleTime, WithoutDisplayTheX11SourceCannotTell) {
  // The tests run without a GUI application; an xcb display is the only thing the source reads.
  EXPECT_EQ(TX11IdleTime().IdleMilliseconds(), std::nullopt);
}

TEST(IdleTime, LastInputFilterCountsFromTheLatestInputEvent) {
  TLastInputIdleTime filter;
  int64_t now = 1000;
  filter.Clock = [&] { return now; };
  EXPECT_EQ(filter.IdleMilliseconds(), std::nullopt);  // not installed
  filter.Install(*QCoreApplication::instance());
  // Once installed, the time counts from the install: 60 ms later it tells 60.
  now += 60;
  EXPECT_EQ(filter.IdleMilliseconds(), 60u);

  QObject target;
  QEvent other(QEvent::Timer);
  QCoreApplication::sendEvent(&target, &other);
  EXPECT_EQ(filter.IdleMilliseconds(), 60u);  // not an input event
  for (QEvent::Type type : {QEvent::KeyPress, QEvent::MouseMove, QEvent::Wheel}) {
    now += 30;
    QEvent input(type);
    QCoreApplication::sendEvent(&target, &input);
    EXPECT_EQ(filter.IdleMilliseconds(), 0u) << type;
    now += 7;
    EXPECT_EQ(filter.IdleMilliseconds(), 7u) << type;
  }
}

TEST(IdleTime, TestsReplaceTheProcessSource) {
  auto fake = std::make_unique<FixedSource>(42);
  FixedSource* raw = fake.get();
  SetIdleTimeSource(std::move(fake));
  EXPECT_EQ(&IdleTimeSource(), raw);
  EXPECT_EQ(IdleTimeSource().IdleMilliseconds(), 42u);
  // After nullptr, the fake is no longer the process's source.
  SetIdleTimeSource(nullptr);
  EXPECT_NE(&IdleTimeSource(), raw);
}
