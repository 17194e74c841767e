#pragma once

// An X server of a test's own (Xvfb), at a display number of this process's own.

#include <QProcess>
#include <QString>

class TXServer {
public:
  TXServer() = default;
  TXServer(const TXServer&) = delete;
  TXServer& operator=(const TXServer&) = delete;
  ~TXServer() { End(); }

  // Whether Xvfb and xwininfo (packages xvfb and x11-utils, installed by scripts/setup) are there.
  static bool Available();
  // A display (":N") at which no X server runs: a number of this process's own that its servers never take.
  static QString DisplayNobodyServes();
  // Starts the server and waits until it takes clients: its display (":N"), or nothing, and why added to Why.
  QString Start(QString& Why);
  bool Running() const { return fServer.state() == QProcess::Running; }
  const QString& Display() const { return fDisplay; }
  // Ends it as a signal to end does, so that it removes its socket file.
  void End();

private:
  bool Answers(const QString& At);

  QProcess fServer;
  QString fDisplay;
};
