#include "PrintServer.h"

#include "support/ScriptServer.h"

#include <dlfcn.h>

TPrintServer::TPrintServer(const QString& Printer, int Refuse, const QString& Reason) {
  fProcess = std::make_unique<QProcess>();
  const int port = StartScriptServer(*fProcess,
                                     {QStringLiteral(QUILLON_PRINT_SERVER), QStringLiteral("--printer"), Printer,
                                      QStringLiteral("--refuse"), QString::number(Refuse), QStringLiteral("--reason"),
                                      Reason},
                                     QStringLiteral("the print server"), fError);
  if (port == 0)
    return;
  const QByteArray server = "127.0.0.1:" + QByteArray::number(port);
  fFormerServer = qgetenv("CUPS_SERVER");
  fPointed = true;
  qputenv("CUPS_SERVER", server);
  PointClientAt(server);
  if (fError.isEmpty())
    fPort = port;
}

TPrintServer::~TPrintServer() {
  if (fPointed) {
    if (fFormerServer.isEmpty())
      qunsetenv("CUPS_SERVER");
    else
      qputenv("CUPS_SERVER", fFormerServer);
    PointClientAt({});
  }
  fProcess->closeWriteChannel();
  if (!fProcess->waitForFinished(3000)) {
    fProcess->kill();
    fProcess->waitForFinished(3000);
  }
}

void TPrintServer::PointClientAt(const QByteArray& Server) {
  // The client keeps the server it first found for the thread; it takes another one (or, with none, the
  // environment's again) only when told.
  void* client = ::dlopen("libcups.so.2", RTLD_NOW);
  const auto setServer =
      client != nullptr ? reinterpret_cast<void (*)(const char*)>(::dlsym(client, "cupsSetServer")) : nullptr;
  if (setServer == nullptr) {
    fError = QStringLiteral("the print system's client (libcups.so.2) is not there");
    return;
  }
  setServer(Server.isEmpty() ? nullptr : Server.constData());
}

QStringList TPrintServer::Operations() {
  // The server writes an operation's line before it answers: the lines of the operations answered are there.
  while (fProcess->waitForReadyRead(50)) {
  }
  for (const QByteArray& line : fProcess->readAll().split('\n'))
    if (line.startsWith("IPP "))
      fOperations << QString::fromLatin1(line.mid(4).trimmed());
  return fOperations;
}
