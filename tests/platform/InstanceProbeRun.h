#pragma once

// Runs InstanceProbe, a second start of the program in miniature, from the tests.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStringList>
#include <functional>
#include <gtest/gtest.h>

inline void SpinUntil(const std::function<bool()>& done, int ms = 3000) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < ms)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// The probe's exit code (-1 when it crashed or did not end); its standard output goes to output when given.
inline int RunProbe(const QString& folder, const QStringList& extra, QString* output = nullptr) {
  QProcess p;
  p.start(QStringLiteral(QUILLON_INSTANCE_PROBE), QStringList{folder} + extra);
  // The probe talks to this process's event loop, so keep it turning while waiting.
  SpinUntil([&] { return p.state() == QProcess::NotRunning; }, 10000);
  if (output)
    *output = QString::fromLocal8Bit(p.readAllStandardOutput());
  return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}
