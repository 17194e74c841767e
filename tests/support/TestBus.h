#pragma once

// A D-Bus message bus of a test's own (dbus-daemon), which a program takes for its system or session bus through
// DBUS_SYSTEM_BUS_ADDRESS or DBUS_SESSION_BUS_ADDRESS. Every connection may own any name and send anything.

#include <QProcess>
#include <QString>

class TTestBus {
public:
  TTestBus() = default;
  TTestBus(const TTestBus&) = delete;
  TTestBus& operator=(const TTestBus&) = delete;
  ~TTestBus();

  // Whether dbus-daemon is on this machine.
  static bool Available();
  // Starts a bus of Type ("system" or "session") that listens in Folder and waits until it tells its address: the
  // address, or nothing, and why in Why.
  QString Start(const QString& Folder, const QString& Type, QString& Why);

private:
  QProcess fDaemon;
};
