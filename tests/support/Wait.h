#pragma once

// Waiting in tests: for a condition, with a deadline generous enough for a busy machine (load twice the cores),
// never for a fixed time. The wait processes events and ends as soon as the condition holds, so the deadline costs
// nothing when the condition comes quickly.

#include <QTest>

constexpr int WaitDeadlineMs = 60000;

// The start of a server a test runs (an interpreter loading its modules, an X server): waited for while the server
// runs and has not said that it is ready, which on a busy machine may take minutes. The bound only keeps a server that
// neither gets ready nor ends from holding the test forever.
constexpr int StartBoundMs = 10 * 60000;

template <class Condition>
[[nodiscard]] bool WaitUntil(Condition condition, int deadlineMs = WaitDeadlineMs) {
  return QTest::qWaitFor(condition, deadlineMs);
}
