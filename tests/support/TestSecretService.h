#pragma once

// A Secret Service of a test's own: a session bus (TTestBus) with gnome-keyring's secrets component on it, its
// keyrings under the test's folder, its login keyring unlocked. Environment() points a process, or this one, at
// that bus.

#include "support/TestBus.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

class TTestSecretService {
public:
  TTestSecretService() = default;
  TTestSecretService(const TTestSecretService&) = delete;
  TTestSecretService& operator=(const TTestSecretService&) = delete;
  ~TTestSecretService();

  // Whether dbus-daemon and gnome-keyring-daemon are on this machine.
  static bool Available();
  // Starts both with Folder as their home and runtime folder, and waits until the service answers on the bus;
  // false, and why in Why, when it does not.
  bool Start(const QString& Folder, QString& Why);
  // The bus's address (DBUS_SESSION_BUS_ADDRESS).
  const QString& Address() const { return fAddress; }
  // Environment with the session bus set to this one.
  QProcessEnvironment Environment(QProcessEnvironment Environment) const;

private:
  TTestBus fBus;
  QProcess fKeyring;
  QString fAddress;
};
