// The transport of the cloud client: one exchange over libcurl, the reply check and the optional zlib inflation.

#include "QuillonREST.h"

#include "base/Format.h"
#include "base/Inflate.h"
#include "base/SysUtils.h"
#include "base/Windows1252.h"

#include <QStringDecoder>
#include <QUrl>
#include <chrono>
#include <curl/curl.h>
#include <optional>

const QString QUILDefaultAuthU = QStringLiteral("kWNRoqTeMVBZuycfH");
const QString QUILDefaultAuthP = QStringLiteral("QZXmhtyRJwPLKdsbnvGFeCiUozYrHTjlXD");

namespace {

// Exchanges are one at a time in the process, whatever thread runs them.
std::mutex& CallLock() {
  // A function-local static is built once, even when threads race to the first call, so every
  // caller gets the same mutex.
  static std::mutex lock;
  return lock;
}

// libcurl calls this for each chunk of body bytes, with size*count bytes at data. The bound is
// checked as the room left (MaxReplySize minus what is held), so the sum of the two sizes is never
// formed and cannot overflow.
size_t AppendReply(char* data, size_t size, size_t count, void* reply) {
  auto* bytes = static_cast<QByteArray*>(reply);
  const qsizetype length = static_cast<qsizetype>(size * count);
  // A reply beyond the bound ends the transfer (a write error: the exchange fails with -1).
  if (length > MaxReplySize - bytes->size())
    return 0;
  bytes->append(data, length);
  return size * count;
}

// The progress of one transfer: it stops when the worker is told to end, and when no byte has moved either way
// for the stall time-out.
struct TTransferWatch {
  std::chrono::steady_clock::duration stall;
  // Starts at -1 so that the first report (0 bytes moved) counts as a move and sets lastMove,
  // starting the stall clock there.
  curl_off_t moved = -1;
  std::chrono::steady_clock::time_point lastMove = std::chrono::steady_clock::now();
  bool stalled = false;
};

// The progress callback. A non-zero return makes libcurl end the transfer with
// CURLE_ABORTED_BY_CALLBACK. For example, with a stall of 60 s, a transfer whose byte counts stay
// unchanged for 61 s is stopped and stalled is left true.
int WatchTransfer(void* watch, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t uploaded) {
  if (TQUILRestThread::Aborting())
    return 1;
  auto* w = static_cast<TTransferWatch*>(watch);
  const auto now = std::chrono::steady_clock::now();
  if (downloaded + uploaded != w->moved) {
    w->moved = downloaded + uploaded;
    w->lastMove = now;
  }
  w->stalled = now - w->lastMove > w->stall;
  return w->stalled ? 1 : 0;
}

// Why a transfer failed, in the transport's words: the detail libcurl gives (the certificate it refused, the
// address that refused the connection) or the text of its code.
QString TransferFailure(CURLcode code, const char* detail, const TTransferWatch& watch, int stallSeconds) {
  if (code == CURLE_ABORTED_BY_CALLBACK)
    return watch.stalled ? QStringLiteral("no answer from the service for %1 seconds").arg(stallSeconds)
                         : QStringLiteral("the program is ending");
  // The error buffer is zeroed before the transfer, so an empty detail means libcurl wrote none
  // and the code's generic text is used instead.
  return QString::fromUtf8(*detail ? detail : curl_easy_strerror(code));
}

// The HTTP error statuses that mean the same as the error pages of CheckReply.
int32_t StatusCode(long status) {
  // Traced: 401 gives -5, 404 gives -4, 502 gives -3, 418 gives -1, and anything below 400 (200,
  // 302) gives 0.
  if (status == 401 || status == 403 || status == 511)
    return -5;
  if (status == 404)
    return -4;
  if (status >= 500)
    return -3;
  return status >= 400 ? -1 : 0;
}

// The first bytes of a reply as text: by its byte-order mark, else in Windows-1252.
QString ReplyHead(const QByteArray& reply) {
  // Only the first 1024 bytes are decoded, since the reply check and the failure text look at
  // nothing past the beginning.
  const QByteArray head = reply.left(1024);
  if (const std::optional<QStringConverter::Encoding> bom = QStringConverter::encodingForData(head)) {
    QStringDecoder decoder(*bom);
    return decoder(head);
  }
  return DecodeWindows1252(head);
}

bool IsDigits(QStringView s) {
  return std::all_of(s.begin(), s.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// Why the reply check refused a reply: what it began with, as far as a line tells it.
QString ReplyFailure(const QByteArray& reply) {
  if (reply.isEmpty())
    return QStringLiteral("the service sent an empty reply");
  const QString text = Trim(ReplyHead(reply));
  // An HTML page is shown without its tags, so "<h1>404 Not Found</h1>" becomes "404 Not Found".
  // The text is then cut to 80 characters and its whitespace collapsed.
  const QString shown = text.startsWith(u'<') ? Trim(TQUILRestClient::StripTags(text)) : text;
  return QStringLiteral("the service answered \"%1\"").arg(shown.left(80).simplified());
}

}  // namespace

void InitCurl() {
  // curl_global_init runs once per process, on the first call from any thread. Its outcome is kept
  // in the static and is not tried again.
  static const bool initialized = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  (void)initialized;
}

bool IsQUILError(const TJSON* Reply) {
  // dynamic_cast of a null pointer yields null, so a nullptr Reply counts as no error.
  return dynamic_cast<const TQUILErrorJSON*>(Reply) != nullptr;
}

QString QUILErrorReason(const TJSON* Reply) {
  const auto* error = dynamic_cast<const TQUILErrorJSON*>(Reply);
  return error ? error->Reason() : QString();
}

int32_t IntegerReply(const TJSON& Reply) {
  if (Reply.Kind() != TJSONValueKind::vkInteger)
    return -1;
  bool ok = false;
  const qlonglong value = Reply.AsString().toLongLong(&ok);
  // The round trip through int32_t keeps only values that fit. For example, 3000000000 truncates
  // to a different number and gives -1, as does text that toLongLong cannot read.
  return ok && value == static_cast<int32_t>(value) ? static_cast<int32_t>(value) : -1;
}

TQUILRestClient::TQUILRestClient(const QString& url, bool ThreadCall)
    : fURL(url), fCloudAuthU(QUILDefaultAuthU), fCloudAuthP(QUILDefaultAuthP), fThreadCall(ThreadCall) {}

TQUILRestClient::TQUILRestClient(const QString& url, const QString& Email, const QString& Hash, bool ThreadCall)
    : TQUILRestClient(url, ThreadCall) {
  fEmail = Email;
  fHash = Hash;
}

void TQUILRestClient::Auth(const QString& AuthU, const QString& AuthP) {
  // If either part is empty, the current pair stays as it is.
  if (AuthU.isEmpty() || AuthP.isEmpty())
    return;
  fCloudAuthU = AuthU;
  fCloudAuthP = AuthP;
}

void TQUILRestClient::SetTimeouts(int ConnectSeconds, int StallSeconds, int TotalSeconds) {
  fConnectTimeout = ConnectSeconds;
  fStallTimeout = StallSeconds;
  fTotalTimeout = TotalSeconds;
}

void TQUILRestClient::AddCredentials(TJSON& js) const {
  js.WriteString(QStringLiteral("email"), fEmail);
  js.WriteString(QStringLiteral("hash"), fHash);
  if (!fVersion.isEmpty())
    js.WriteString(QStringLiteral("version"), fVersion);
}

TQUILCrackedURL TQUILRestClient::CrackURL(const QString& URL) {
  const QUrl url(URL, QUrl::StrictMode);
  TQUILCrackedURL cracked;
  cracked.Scheme = url.scheme().toLower();
  cracked.Host = url.host();
  if (!url.isValid() || (cracked.Scheme != QLatin1String("http") && cracked.Scheme != QLatin1String("https")) ||
      cracked.Host.isEmpty())
    throw Exception(Format(QStringLiteral("Invalid URL:%s"), {URL}));
  cracked.Port = url.port(cracked.Scheme == QLatin1String("https") ? 443 : 80);
  cracked.Object = url.path(QUrl::FullyEncoded);
  if (cracked.Object.isEmpty())
    cracked.Object = QStringLiteral("/");
  if (url.hasQuery())
    cracked.Object += u'?' + url.query(QUrl::FullyEncoded);
  return cracked;
}

QString TQUILRestClient::StripTags(const QString& Text) {
  QString out;
  out.reserve(Text.size());
  qsizetype i = 0;
  while (i < Text.size()) {
    const qsizetype open = Text.indexOf(u'<', i);
    if (open < 0) {
      out += QStringView(Text).mid(i);
      break;
    }
    // Text before each tag is copied, and the tag itself up to its ">" is skipped.
    out += QStringView(Text).mid(i, open - i);
    const qsizetype close = Text.indexOf(u'>', open + 1);
    // A "<" that no ">" follows drops the rest.
    if (close < 0)
      break;
    i = close + 1;
  }
  return out;
}

int32_t TQUILRestClient::CheckReply(const QByteArray& Reply) {
  if (Reply.isEmpty())
    return -1;
  const QString text = Trim(ReplyHead(Reply));
  // A plain-text refusal is matched at the start of the trimmed head, before the HTML test.
  if (text.startsWith(QLatin1String("Not authorized!")))
    return -5;
  // Anything that does not begin with "<" is accepted here and left to the JSON parse or the
  // inflation in Execute.
  if (!text.startsWith(u'<'))
    return 0;
  const QString page = Trim(StripTags(text));
  // An error page is classified by the three digits its text begins with once the tags are gone.
  // For example, "<title>503 Service Unavailable</title>" gives 503, hence -3.
  if (page.size() < 3 || !IsDigits(QStringView(page).left(3)))
    return -1;
  const int status = QStringView(page).left(3).toInt();
  if (status == 403 || status == 511)
    return -5;
  if (status == 404)
    return -4;
  if (status >= 500 && status <= 510)
    return -3;
  return -1;
}

QString TQUILRestClient::Performance() const {
  const double kb = static_cast<double>(fStatBytes) / 1024.0;
  const double sec = static_cast<double>(fStatDuration) / 1000.0;
  // Traced: 2048 bytes in 500 ms gives "2.00 kb in 0.50 sec (4.00 kb/s)". A duration of 0 sets the
  // rate to 0, which selects the short form.
  const double rate = fStatDuration == 0 ? 0 : kb / sec;
  if (rate > 0)
    return Format(QStringLiteral("%.2f kb in %.2f sec (%.2f kb/s)"), {kb, sec, rate});
  return Format(QStringLiteral("%.2f kb in %.2f sec"), {kb, sec});
}

int32_t TQUILRestClient::HttpRequest(const QString& URL, const QString& UserName, const QString& Password,
                                     const QByteArray* Body, QByteArray& Reply, QString& Reason) {
  const TQUILCrackedURL cracked = CrackURL(URL);
  // The scheme is tested before libcurl is touched, so a plain-HTTP endpoint sends no credentials
  // at all.
  if (cracked.Scheme != QLatin1String("https")) {
    Reason = QStringLiteral("the cloud address must begin with https:// (over plain HTTP the password could be "
                            "read on the way); nothing was sent");
    return -4;
  }
  InitCurl();
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl)
    return -1;
  QUrl target;
  target.setScheme(cracked.Scheme);
  target.setHost(cracked.Host);
  target.setPort(cracked.Port);
  // The URL is rebuilt from its cracked parts. The object is appended as it stands because it is
  // already fully encoded.
  const QByteArray url = target.toString(QUrl::FullyEncoded).toUtf8() + cracked.Object.toUtf8();
  const QByteArray user = UserName.toUtf8();
  const QByteArray password = Password.toUtf8();
  const QByteArray caFile = fCAFile.toLocal8Bit();
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url.constData());
  // Only https is allowed for libcurl transfers, redirects included.
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_USERAGENT, "QUILREST");
  // Keeps libcurl from using signals for its time-outs, which is required when transfers run on
  // threads other than the main one.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, static_cast<long>(fConnectTimeout));
  // A value of 0 means no overall limit to libcurl.
  curl_easy_setopt(c, CURLOPT_TIMEOUT, static_cast<long>(fTotalTimeout));
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!caFile.isEmpty())
    curl_easy_setopt(c, CURLOPT_CAINFO, caFile.constData());
  if (!user.isEmpty()) {
    // Sent only in answer to the server's challenge.
    curl_easy_setopt(c, CURLOPT_HTTPAUTH, CURLAUTH_ANY);
    curl_easy_setopt(c, CURLOPT_USERNAME, user.constData());
    curl_easy_setopt(c, CURLOPT_PASSWORD, password.constData());
  }
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(nullptr, curl_slist_free_all);
  // The list is released before each append because curl_slist_append takes the old head and
  // returns the new one. The smart pointer then owns the result and frees it after the transfer.
  headers.reset(curl_slist_append(headers.release(), "Content-Type: application/json"));
  // An empty "Expect:" removes the "100-continue" header libcurl would add to larger POSTs, so the
  // body goes out without waiting for the server's go-ahead.
  headers.reset(curl_slist_append(headers.release(), "Expect:"));
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  if (Body) {
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    // libcurl does not copy POSTFIELDS, so Body must stay alive until curl_easy_perform returns.
    // Here the caller's buffer does.
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, Body->constData());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(Body->size()));
  } else {
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  }
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, AppendReply);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &Reply);
  TTransferWatch watch{std::chrono::seconds(fStallTimeout)};
  // Progress reports are off by default, and the stall watch and the abort check depend on them.
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, WatchTransfer);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &watch);
  char detail[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, detail);
  const CURLcode code = curl_easy_perform(c);
  if (code != CURLE_OK) {
    // The bytes of a failed transfer are dropped so that nothing cut short is ever parsed.
    Reply.clear();
    Reason = TransferFailure(code, detail, watch, fStallTimeout);
    return code == CURLE_COULDNT_RESOLVE_HOST ? -4 : -1;
  }
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  const int32_t statusCode = StatusCode(status);
  if (statusCode < 0)
    Reason = QStringLiteral("the service answered with HTTP status %1").arg(status);
  // An error status whose body the reply check would take as a reply is never parsed.
  if (statusCode < 0 && CheckReply(Reply) == 0) {
    Reply.clear();
    return statusCode;
  }
  return 0;
}

std::unique_ptr<TJSON> TQUILRestClient::Execute(const QString& Method, const TJSON* Params, bool Compression) {
  // The try-lock makes a second exchange that starts while one runs throw at once instead of
  // waiting, whichever thread it comes from.
  std::unique_lock<std::mutex> lock(CallLock(), std::try_to_lock);
  if (!lock.owns_lock())
    throw Exception(QStringLiteral("Cannot call simultaniously"));
  const QString url = Format(Compression ? QStringLiteral("%s?%s&gz") : QStringLiteral("%s?%s"), {fURL, Method});
  QByteArray reply;
  QString reason;
  int32_t result = -1;
  const auto start = std::chrono::steady_clock::now();
  try {
    // A request with a body authenticates with the service's HTTP pair; a bodiless GET uses the
    // account's email and hash as its HTTP credentials.
    if (Params) {
      const QByteArray body = Params->TextUtf8();
      result = HttpRequest(url, fCloudAuthU, fCloudAuthP, &body, reply, reason);
    } else {
      result = HttpRequest(url, fEmail, fHash, nullptr, reply, reason);
    }
  } catch (const Exception& e) {
    result = 0;  // the reply as far as it was read (nothing) is judged below
    reason = e.Message();
  } catch (const std::exception& e) {
    result = 0;
    reason = QString::fromLocal8Bit(e.what());
  }
  // The duration covers failed exchanges as well, measured from just before the request to after
  // it ends.
  fStatDuration = static_cast<uint32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
  if (result < 0)
    return std::make_unique<TQUILErrorJSON>(result, reason);
  const int32_t check = CheckReply(reply);
  if (check < 0)
    return std::make_unique<TQUILErrorJSON>(check, reason.isEmpty() ? ReplyFailure(reply) : reason);
  // Counts the bytes as received, compressed when compression is on, and is set only for replies
  // that pass the check.
  fStatBytes = reply.size();
  auto value = std::make_unique<TJSON>();
  try {
    if (Compression) {
      // For example, a 2 MB compressed reply may inflate to at most 400 MB plus 1 MiB before the
      // inflation gives up.
      const std::optional<QByteArray> inflated = InflateZlib(reply, ReplyInflationLimit(reply.size()));
      if (!inflated)
        return std::make_unique<TQUILErrorJSON>(-1, QStringLiteral("the compressed reply could not be inflated"));
      value->SetTextUtf8(*inflated);
    } else {
      value->SetTextUtf8(reply);
    }
  } catch (const std::exception&) {
    // Any std::exception raised while taking in the text becomes error -1 instead of leaving
    // Execute.
    return std::make_unique<TQUILErrorJSON>(-1, QStringLiteral("the reply is not JSON"));
  }
  return value;
}
