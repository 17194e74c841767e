#pragma once

// Waiting in tests: for a condition, with a deadline generous enough for a busy machine (load twice the cores),
// never for a fixed time. The wait processes events and ends as soon as the condition holds, so the deadline costs
// nothing when the condition comes quickly.

#include <QTest>

constexpr int WaitDeadlineMs = 60000;

template <class Condition>
[[nodiscard]] bool WaitUntil(Condition condition, int deadlineMs = WaitDeadlineMs) {
  return QTest::qWaitFor(condition, deadlineMs);
}
