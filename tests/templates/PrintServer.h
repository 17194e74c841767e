#pragma once

// A print server of the test's own (printserver.py beside this file) with one printer queue, and the print
// system's client of this process pointed at it while the object lives: the printers Qt lists and the jobs it hands
// over go to that server only.

#include <QProcess>
#include <QString>
#include <QStringList>
#include <memory>

class TPrintServer {
public:
  // Refuse: the IPP status every job gets (0 takes it); Reason: the status message it gives, if any.
  TPrintServer(const QString& Printer, int Refuse, const QString& Reason);
  ~TPrintServer();
  TPrintServer(const TPrintServer&) = delete;
  TPrintServer& operator=(const TPrintServer&) = delete;

  // False (with Error) when the server did not start or the client cannot be pointed at it.
  bool Running() const { return fPort > 0; }
  const QString& Error() const { return fError; }
  // The IPP operations received so far, in their order ("Create-Job", ...).
  QStringList Operations();

private:
  void PointClientAt(const QByteArray& Server);

  std::unique_ptr<QProcess> fProcess;
  int fPort = 0;
  bool fPointed = false;
  QByteArray fFormerServer;  // the environment's CUPS_SERVER before
  QString fError;
  QStringList fOperations;
};
