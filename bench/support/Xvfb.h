#pragma once

// A display for the benchmarks that paint on a real one or send it input: Xvfb, started when there is none.

#include <QByteArray>
#include <QFileInfo>
#include <QString>
#include <QtGlobal>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

// Starts Xvfb on a free display when there is no display to paint on, and points DISPLAY at it; its process id, or
// 0 when a display was there (or another platform asked for).
inline pid_t StartXvfb() {
  if (!qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    return 0;
  // A display number no X server holds, from a place that differs between processes started together.
  int display = 100 + getpid() % 400;
  while (QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(display)) ||
         QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(display)))
    ++display;
  const std::string name = ":" + std::to_string(display);
  const pid_t pid = fork();
  if (pid == 0) {
    execlp("Xvfb", "Xvfb", name.c_str(), "-screen", "0", "1920x1200x24", "-nolisten", "tcp", nullptr);
    _exit(127);
  }
  const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(display);
  for (int wait = 0; pid > 0 && wait < 100 && !QFileInfo::exists(socket); ++wait)
    usleep(100000);
  if (pid < 0 || !QFileInfo::exists(socket)) {
    std::fprintf(stderr, "Xvfb did not start: install it (apt-get install xvfb) or set DISPLAY\n");
    std::exit(1);
  }
  qputenv("DISPLAY", QByteArray::fromStdString(name));
  return pid;
}

// Ends the Xvfb that StartXvfb started (none for 0).
inline void StopXvfb(pid_t xvfb) {
  if (xvfb <= 0)
    return;
  kill(xvfb, SIGTERM);
  waitpid(xvfb, nullptr, 0);
}
