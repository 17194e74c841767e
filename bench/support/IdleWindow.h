#pragma once

// The anchor of a pause measure: a window with nothing to do, in a process of its own started from the same
// program, on the same display at the same time. Its longest pause (the longest gap between the ticks of a 1 ms
// timer) is what the machine and the display server alone do to a window while the measured one works.
//
// The process is started once, before the benchmark builds its data: a process started later would share the
// benchmark's memory copy-on-write until it runs the program anew, and every page the benchmark writes afterwards
// would fault once.

#include "bench/support/PauseMeter.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSocketNotifier>
#include <QTest>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <unistd.h>

inline constexpr const char* IdleWindowFlag = "--idle-window";

// The idle window of this program (whose main calls ServeIdleWindow), shown once the constructor returns.
class TIdleWindow {
public:
  TIdleWindow() {
    fProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    fProcess.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(IdleWindowFlag)});
    ReadLine();
  }
  ~TIdleWindow() {
    fProcess.closeWriteChannel();
    fProcess.waitForFinished(60000);
  }
  TIdleWindow(const TIdleWindow&) = delete;
  TIdleWindow& operator=(const TIdleWindow&) = delete;

  // Starts a measure; Stop ends it and returns its longest pause in milliseconds (-1 when the window is gone).
  void Start() {
    fProcess.write("start\n");
    fProcess.waitForBytesWritten(60000);
  }
  double Stop() {
    fProcess.write("stop\n");
    bool ok = false;
    const double ms = ReadLine().trimmed().toDouble(&ok);
    return ok ? ms : -1;
  }

private:
  QByteArray ReadLine() {
    while (fProcess.state() != QProcess::NotRunning && !fProcess.canReadLine())
      fProcess.waitForReadyRead(60000);
    return fProcess.readLine();
  }

  QProcess fProcess;
};

// The child's side, called once the QApplication exists: when the arguments ask for the idle window, shows it and
// writes "ready"; then on "start" begins a measure and on "stop" writes its longest pause in milliseconds, until its
// input ends, which ends the process. Otherwise returns.
inline void ServeIdleWindow(int argc, char** argv) {
  if (argc != 2 || std::strcmp(argv[1], IdleWindowFlag) != 0)
    return;
  QWidget window;
  window.setWindowTitle(QStringLiteral("Idle"));
  window.resize(240, 120);
  window.show();
  if (!QTest::qWaitForWindowExposed(&window))
    std::fprintf(stderr, "the idle window was not shown\n");
  std::optional<TPauseMeter> meter;
  std::string pending;
  QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
  QObject::connect(&input, &QSocketNotifier::activated, [&] {
    char buffer[64];
    const ssize_t count = read(STDIN_FILENO, buffer, sizeof buffer);
    if (count <= 0) {
      QCoreApplication::quit();
      return;
    }
    pending.append(buffer, static_cast<size_t>(count));
    for (size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
      const std::string command = pending.substr(0, end);
      if (command == "start") {
        meter.emplace();
      } else if (command == "stop") {
        std::printf("%.3f\n", meter ? meter->LongestMs() : -1.0);
        std::fflush(stdout);
        meter.reset();
      }
    }
  });
  std::printf("ready\n");
  std::fflush(stdout);
  QCoreApplication::exec();
  std::_Exit(0);
}
