/*
 * Downloads an http or https resource with libcurl, choosing between two transports by trial. Both
 * public calls go through Transfer, which reads the process-wide Method and takes the transport
 * under a lock. When the method is undecided, Transfer tries transport 1 and then 3 and records
 * the first one that works. Both transports use CurlGet, whose callbacks share one TTransfer
 * record. The registry loads and stores Method at module start and end.
 */
#include "MirelDownload.h"

#include "QuillonCloud.h"
#include "QuillonREST.h"
#include "platform/Registry.h"

#include <QBuffer>
#include <QSaveFile>
#include <atomic>
#include <cmath>
#include <curl/curl.h>
#include <memory>
#include <mutex>

namespace {

const QString RegistryKey = QStringLiteral("Software\\Mirel");
const QString RegistryValue = QStringLiteral("Alternative");

std::atomic<int> Method{0};
std::atomic<bool> MethodFromRegistry{false};

// WriteSink and ReportProgress share this record through libcurl's user-data pointers; it points
// into CurlGet's locals and lives only for one curl_easy_perform.
struct TTransfer {
  QIODevice* sink;
  const TMirelDownloadOnProgress* onProgress;
  bool withStatus;
  bool* aborted;
  bool writeFailed = false;
};

size_t WriteSink(char* data, size_t size, size_t count, void* transfer) {
  auto* t = static_cast<TTransfer*>(transfer);
  const qint64 length = static_cast<qint64>(size * count);
  // Returning 0 makes libcurl end the transfer with a write error; writeFailed also makes
  // CurlGet's result fail.
  if (t->sink->write(data, length) != length) {
    t->writeFailed = true;
    return 0;
  }
  return size * count;
}

int ReportProgress(void* transfer, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) {
  auto* t = static_cast<TTransfer*>(transfer);
  if (!*t->onProgress)
    return 0;
  // The progress is per mille of the announced size: 250 of 1000 bytes gives 250, and while
  // libcurl knows no total (0) the report is -1.
  const int progress = total > 0 ? static_cast<int>(std::lround(static_cast<double>(now) * 1000.0 /
                                                                 static_cast<double>(total)))
                                 : -1;
  QString status;
  if (t->withStatus)
    status = total > 0 ? QStringLiteral("Downloading: %1 of %2 bytes").arg(now).arg(total)
                       : QStringLiteral("Downloading: %1 bytes").arg(now);
  (*t->onProgress)(progress, status, *t->aborted);
  // A non-zero return makes libcurl abort, so a flag the caller sets in the callback stops the
  // transfer at once.
  return *t->aborted ? 1 : 0;
}

// One GET into sink. A transfer begun on https follows redirects to https only.
bool CurlGet(const QString& URL, QIODevice& sink, bool noCache, bool withStatus,
             const TMirelDownloadOnProgress& onProgress, bool& aborted) {
  const bool secure = URL.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
  if (!secure && !URL.startsWith(QLatin1String("http://"), Qt::CaseInsensitive))
    return false;
  InitCurl();
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl)
    return false;
  const QByteArray url = URL.toUtf8();
  const QByteArray caFile = CloudCAFile.toLocal8Bit();
  // A plain-http start may be redirected to https, but an https start accepts only https, for the
  // request and for every redirect.
  const char* protocols = secure ? "https" : "http,https";
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url.constData());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, protocols);
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
  // HTTP statuses of 400 and above fail the transfer instead of writing the error page into the
  // sink.
  curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_USERAGENT, "Quillon");
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 30L);
  // A transfer that moves nothing for a minute is given up.
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, 60L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!caFile.isEmpty())
    curl_easy_setopt(c, CURLOPT_CAINFO, caFile.constData());
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(nullptr, curl_slist_free_all);
  if (noCache) {
    headers.reset(curl_slist_append(headers.release(), "Cache-Control: no-cache"));
    headers.reset(curl_slist_append(headers.release(), "Pragma: no-cache"));
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  }
  TTransfer transfer{&sink, &onProgress, withStatus, &aborted};
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, WriteSink);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, ReportProgress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &transfer);
  return curl_easy_perform(c) == CURLE_OK && !transfer.writeFailed && !aborted;
}

// Transport 1: straight into the file (or memory), no-cache headers, a status text.
bool FileTransport(const QString& URL, const QString& FilePath, QByteArray& Data,
                   const TMirelDownloadOnProgress& OnProgress, bool& Aborted) {
  if (FilePath.isEmpty()) {
    // In memory mode the bytes go straight into the caller's Data; Transfer clears it when the
    // call fails.
    QBuffer buffer(&Data);
    buffer.open(QIODevice::WriteOnly);
    return CurlGet(URL, buffer, true, true, OnProgress, Aborted);
  }
  // QSaveFile writes to a temporary file; commit renames it over FilePath and cancelWriting
  // discards it, so a failed or aborted transfer leaves any existing file as it was.
  QSaveFile file(FilePath);
  if (!file.open(QIODevice::WriteOnly))
    return false;
  if (!CurlGet(URL, file, true, true, OnProgress, Aborted)) {
    file.cancelWriting();
    return false;
  }
  return file.commit();
}

// Transport 3: the whole resource into memory, then saved; no status text, 1000 reported at the end.
bool MemoryTransport(const QString& URL, const QString& FilePath, QByteArray& Data,
                     const TMirelDownloadOnProgress& OnProgress, bool& Aborted) {
  QByteArray received;
  QBuffer buffer(&received);
  buffer.open(QIODevice::WriteOnly);
  if (!CurlGet(URL, buffer, false, false, OnProgress, Aborted))
    return false;
  // This closing report of 1000 gives the caller one last chance to abort before anything is
  // stored.
  if (OnProgress)
    OnProgress(1000, QString(), Aborted);
  if (Aborted)
    return false;
  if (FilePath.isEmpty()) {
    Data = received;
    return true;
  }
  QSaveFile file(FilePath);
  return file.open(QIODevice::WriteOnly) && file.write(received) == received.size() && file.commit();
}

struct TTransports {
  TMirelDownloadTransport file = FileTransport;
  TMirelDownloadTransport memory = MemoryTransport;
};

TTransports& Transports() {
  static TTransports transports;
  return transports;
}

std::mutex& TransportsLock() {
  static std::mutex lock;
  return lock;
}

TMirelDownloadTransport TransportOf(int method) {
  // The function is copied under the lock and called after the lock is released, so
  // SetDownloadTransports can run during a transfer. Any method other than 1 gets the memory
  // transport.
  std::lock_guard<std::mutex> guard(TransportsLock());
  return method == 1 ? Transports().file : Transports().memory;
}

// The method in use is tried; a remembered one that fails is forgotten; an undecided method tries transport 1,
// then 3, and keeps the one that worked. A transfer the caller aborted tries nothing further.
bool Transfer(const QString& URL, const QString& FilePath, QByteArray& Data,
              const TMirelDownloadOnProgress& OnProgress) {
  bool aborted = false;
  bool ok = false;
  const int method = Method.load();
  // Example: if method 3 read from the registry fails, Method goes back to 0 and the loop tries 1
  // and then 3; if a method found during this run fails, it stays, the loop breaks and the call
  // fails.
  if (method == 1 || method == 3) {
    ok = TransportOf(method)(URL, FilePath, Data, OnProgress, aborted);
    if (!ok && MethodFromRegistry.load()) {
      Method = 0;
      MethodFromRegistry = false;
    }
  }
  for (const int candidate : {1, 3}) {
    if (ok || aborted || Method.load() != 0)
      break;
    // A failed in-memory attempt may have left partial bytes in Data.
    Data.clear();
    ok = TransportOf(candidate)(URL, FilePath, Data, OnProgress, aborted);
    if (ok)
      Method = candidate;
  }
  if (!ok)
    Data.clear();
  return ok;
}

}  // namespace

bool TMirelDownload::Download(const QString& URL, QByteArray& Data) {
  Data.clear();
  return Transfer(URL, QString(), Data, {});
}

bool TMirelDownload::DownloadToFile(const QString& URL, const QString& FilePath,
                                    const TMirelDownloadOnProgress& OnProgress) {
  // Without a path, Transfer would download into memory, so an empty path fails before any
  // transfer starts.
  if (FilePath.isEmpty())
    return false;
  QByteArray unused;
  return Transfer(URL, FilePath, unused, OnProgress);
}

int DownloadMethod() {
  return Method.load();
}

void InitializeMirelDownload() {
  // libcurl's process-wide set-up on the GUI thread, before any check thread downloads.
  InitCurl();
  Method = 0;
  MethodFromRegistry = false;
  TRegistry registry(RegistryKey);
  if (!registry.ValueExists(RegistryValue))
    return;
  const int value = registry.ReadInteger(RegistryValue, 0);
  // Any other stored value leaves the method undecided and not marked as taken from the registry.
  Method = value == 1 || value == 3 ? value : 0;
  MethodFromRegistry = Method.load() != 0;
}

void FinalizeMirelDownload() {
  TRegistry registry(RegistryKey);
  // This also writes 0, so a forgotten method is not read again at the next start.
  registry.WriteInteger(RegistryValue, Method.load());
  registry.Sync();
}

void SetDownloadTransports(TMirelDownloadTransport File, TMirelDownloadTransport Memory) {
  std::lock_guard<std::mutex> guard(TransportsLock());
  Transports().file = File ? std::move(File) : FileTransport;
  Transports().memory = Memory ? std::move(Memory) : MemoryTransport;
}
