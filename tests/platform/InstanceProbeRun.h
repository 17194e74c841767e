#pragma once

// Runs InstanceProbe, a start of the program in miniature, from the tests.

#include "support/ChildSignal.h"
#include "support/Wait.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStringList>
#include <gtest/gtest.h>

// The probe as a process of its own: its lines read as it writes them, told through its input, ended by closing
// its input (as the program ends) or killed. Every wait keeps this process's event loop turning: the probe may
// talk to a guard of this process.
class ProbeProcess {
public:
  // arguments: the runtime folder and the probe's options.
  explicit ProbeProcess(const QStringList& arguments) {
    fProcess.start(QStringLiteral(QUILLON_INSTANCE_PROBE), arguments);
  }
  ~ProbeProcess() {
    if (Running())
      End();
    if (Running())
      Kill();
  }
  // Its next line on standard output, waiting for it; empty when it ended without one.
  QString NextLine() {
    EXPECT_TRUE(WaitUntil([this] { return fProcess.canReadLine() || !Running(); })) << "the probe writes a line";
    return QString::fromLocal8Bit(fProcess.readLine()).trimmed();
  }
  // What it wrote and was not read yet.
  QString Rest() { return QString::fromLocal8Bit(fProcess.readAllStandardOutput()); }
  void Send(const QByteArray& line) { fProcess.write(line + '\n'); }
  // Its exit code once it ended by itself (-1 when it crashed or did not end).
  int ExitCode() {
    EXPECT_TRUE(WaitUntil([this] { return !Running(); })) << "the probe ends";
    return fProcess.exitStatus() == QProcess::NormalExit && !Running() ? fProcess.exitCode() : -1;
  }
  // Closes its input: a probe that holds the locks releases them and ends. Its exit code.
  int End() {
    fProcess.closeWriteChannel();
    return ExitCode();
  }
  void Kill() {
    fProcess.kill();
    fProcess.waitForFinished(WaitDeadlineMs);
  }
  bool Running() const { return fProcess.state() != QProcess::NotRunning; }
  qint64 Pid() const { return fProcess.processId(); }
  // Sends it signal while it runs (SignalChild): false where it has ended.
  [[nodiscard]] bool Signal(int signal) const { return SignalChild(fProcess, signal); }

private:
  QProcess fProcess;
};

// Runs the probe to its end: its exit code (-1 when it crashed or did not end); its standard output goes to output
// when given.
inline int RunProbe(const QString& folder, const QStringList& extra, QString* output = nullptr) {
  ProbeProcess probe(QStringList{folder} + extra);
  const int code = probe.ExitCode();
  if (output)
    *output = probe.Rest();
  return code;
}
