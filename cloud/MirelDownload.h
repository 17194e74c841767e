#pragma once

// Fetching a file over HTTP or HTTPS into memory or onto disk, with progress reports and an abort, through one of
// two transports on libcurl: 1 writes the file as it arrives and asks every cache on the way for a fresh copy
// (no-cache headers) and reports a status text; 3 reads the whole resource into memory and then saves it, with no
// status text. The transport that works is kept for the run and remembered in the registry value "Alternative"
// of "Software\Mirel". TLS is verified (against CloudCAFile when set), a transfer that starts on https never
// follows a redirect to http, and a file is written under a temporary name renamed when complete.

#include <QByteArray>
#include <QString>
#include <functional>

// Progress in per mille (-1 while the size is unknown), the transport's status text; setting Aborted stops the
// transfer, which then fails.
using TMirelDownloadOnProgress = std::function<void(int Progress, const QString& Status, bool& Aborted)>;

// One transfer of a transport: into Data when FilePath is empty, else into that file. OnProgress may be empty.
using TMirelDownloadTransport = std::function<bool(const QString& URL, const QString& FilePath, QByteArray& Data,
                                                   const TMirelDownloadOnProgress& OnProgress, bool& Aborted)>;

class TMirelDownload {
public:
  // The whole resource in Data (empty on failure).
  static bool Download(const QString& URL, QByteArray& Data);
  // The resource saved as the file (created or replaced only when the transfer is complete).
  static bool DownloadToFile(const QString& URL, const QString& FilePath, const TMirelDownloadOnProgress& OnProgress);
};

// The download method: 0 undecided, 1 the file transport, 3 the memory transport.
int DownloadMethod();
// Module start: the method from the registry when it is 1 or 3 (it then gets one chance); module end: the
// method written back. Registry errors are ignored.
void InitializeMirelDownload();
void FinalizeMirelDownload();

// The transports in use; tests put fakes in their place; empty functions restore libcurl's.
void SetDownloadTransports(TMirelDownloadTransport FileTransport, TMirelDownloadTransport MemoryTransport);
