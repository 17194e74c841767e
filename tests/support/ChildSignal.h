#pragma once

// Signals to a child process of a test: sent only to the process that a QProcess of the test started, while it is
// this process's child and has not ended. A process that ended is known by no pid (QProcess then names pid 0, and
// kill(0, ...) would reach the whole process group: the test, ctest and the shell that runs them).

#include <QProcess>

// Sends signal to the process that process runs: true once sent. False, and nothing sent, where it runs none, or
// where what its pid names now is no child of this process or has ended (a zombie not yet reaped).
[[nodiscard]] bool SignalChild(const QProcess& process, int signal);
