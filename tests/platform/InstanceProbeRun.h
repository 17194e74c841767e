#pragma once

// Runs InstanceProbe, a second start of the program in miniature, from the tests.

#include "support/Wait.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStringList>
#include <gtest/gtest.h>

// The probe's exit code (-1 when it crashed or did not end); its standard output goes to output when given.
inline int RunProbe(const QString& folder, const QStringList& extra, QString* output = nullptr) {
  QProcess p;
  p.start(QStringLiteral(QUILLON_INSTANCE_PROBE), QStringList{folder} + extra);
  // The probe talks to this process's event loop, so keep it turning while waiting.
  EXPECT_TRUE(WaitUntil([&] { return p.state() == QProcess::NotRunning; })) << "the probe ends";
  if (output)
    *output = QString::fromLocal8Bit(p.readAllStandardOutput());
  return p.exitStatus() == QProcess::NormalExit && p.state() == QProcess::NotRunning ? p.exitCode() : -1;
}
