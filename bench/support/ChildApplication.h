#pragma once

// The application of a child run (see ChildRun.h).

#include "graphics/MirelDPI.h"

#include <QApplication>

#include <memory>

// An application named Name: offscreen (or on the display of its environment without Offscreen), with the
// program's DPI setting, and it stays when its last window closes.
class TChildApplication {
public:
  explicit TChildApplication(const char* Name, bool Offscreen = true) : name(Name) {
    if (Offscreen)
      qputenv("QT_QPA_PLATFORM", "offscreen");
    InitializeMirelDPI();
    app = std::make_unique<QApplication>(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
  }

private:
  QByteArray name;
  int argc = 1;
  char* argv[2] = {name.data(), nullptr};
  std::unique_ptr<QApplication> app;
};
