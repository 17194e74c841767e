#pragma once

// A D-Bus message bus of a test's own (dbus-daemon), which a program takes for its system or session bus through
// DBUS_SYSTEM_BUS_ADDRESS or DBUS_SESSION_BUS_ADDRESS. Every connection may own any name and send anything.

#include "SocketFolder.h"

#include <QProcess>
#include <QString>
#include <memory>

class TTestBus {
public:
  TTestBus() = default;
  TTestBus(const TTestBus&) = delete;
  TTestBus& operator=(const TTestBus&) = delete;
  ~TTestBus();

  // Whether dbus-daemon is on this machine.
  static bool Available();
  // Starts a bus of Type ("system" or "session") with its files in Folder, listening there (or, where Folder's path
  // is too long for the bus's socket, in a folder of its own), and waits until it tells its address: the address, or
  // nothing, and why in Why.
  QString Start(const QString& Folder, const QString& Type, QString& Why);

private:
  QProcess fDaemon;
  std::unique_ptr<TSocketFolder> fSockets;
};
