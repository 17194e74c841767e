#include "StandInServer.h"

#include "support/ScriptServer.h"
#include "support/Wait.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <curl/curl.h>

namespace {

// The certificates of this process: made once, on first use.
struct TCertificates {
  QTemporaryDir dir;
  // Empty while every step succeeded; otherwise the message of the first step that failed.
  QString error;

  TCertificates() {
    if (!dir.isValid()) {
      error = QStringLiteral("no temporary folder");
      return;
    }
    QFile ext(dir.filePath("ext.cnf"));
    if (!ext.open(QIODevice::WriteOnly) ||
        ext.write("subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\n"
                  "keyUsage=critical,digitalSignature\nextendedKeyUsage=serverAuth\n") < 0) {
      error = QStringLiteral("cannot write ext.cnf");
      return;
    }
    ext.close();
    // A new P-256 key written unencrypted (-nodes), so the server reads it without a passphrase.
    const QStringList ec = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
    const QStringList ca = {"-addext", "basicConstraints=critical,CA:TRUE", "-addext",
                            "keyUsage=critical,keyCertSign,cRLSign"};
    if (Run(QStringList{"req", "-x509"} + ec + QStringList{"-keyout", "ca.key", "-out", "ca.pem", "-days", "3",
                                                             "-subj", "/CN=Quillon Test CA"} + ca) &&
        Run(QStringList{"req", "-x509"} + ec + QStringList{"-keyout", "other.key", "-out", "other.pem", "-days", "3",
                                                             "-subj", "/CN=Quillon Other CA"} + ca) &&
        Run(QStringList{"req"} + ec + QStringList{"-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=127.0.0.1"}))
      Run({"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial", "-out",
           "server.pem", "-days", "3", "-extfile", "ext.cnf"});
  }

  // Runs openssl with dir as its working folder, so the relative file names land there. A timeout,
  // a crash or a non-zero exit counts as failure and records openssl's standard error.
  bool Run(const QStringList& args) {
    QProcess openssl;
    openssl.setWorkingDirectory(dir.path());
    openssl.start(QStringLiteral("openssl"), args);
    if (!openssl.waitForFinished(StartBoundMs) || openssl.exitStatus() != QProcess::NormalExit || openssl.exitCode() != 0) {
      error = QStringLiteral("openssl %1 failed: %2").arg(args.join(u' '), QString::fromLocal8Bit(openssl.readAllStandardError()));
      return false;
    }
    return true;
  }
};

// Built on the first call and shared by every server of the process. A failure stays for the
// process's lifetime, so each later server reports the same error.
TCertificates& Certificates() {
  static TCertificates certificates;
  return certificates;
}

// The HTTP user and password of requests with a body, as the stand-in takes them unless a seed names its own.
const QByteArray DefaultHTTPPair = "kWNRoqTeMVBZuycfH:QZXmhtyRJwPLKdsbnvGFeCiUozYrHTjlXD";

// libcurl's write callback: returning size * count tells curl every byte was taken; any other
// count would abort the transfer.
size_t Append(char* data, size_t size, size_t count, void* out) {
  static_cast<QByteArray*>(out)->append(data, static_cast<qsizetype>(size * count));
  return size * count;
}

}  // namespace

QString TStandInServer::CAFile() {
  return Certificates().dir.filePath("ca.pem");
}

QString TStandInServer::OtherCAFile() {
  return Certificates().dir.filePath("other.pem");
}

// Both spellings are set because tools read either. If the certificates failed, fProcess stays
// null and the destructor does nothing.
TStandInServer::TStandInServer(bool Plain) : fPlain(Plain) {
  // Requests to the stand-in never go through a proxy of the environment.
  qputenv("no_proxy", "127.0.0.1,localhost");
  qputenv("NO_PROXY", "127.0.0.1,localhost");
  TCertificates& certificates = Certificates();
  if (!certificates.error.isEmpty()) {
    fError = certificates.error;
    return;
  }
  fProcess = std::make_unique<QProcess>();
  QStringList arguments{QStringLiteral(QUILLON_STANDIN)};
  if (fPlain)
    arguments << QStringLiteral("--plain");
  else
    arguments << "--cert" << certificates.dir.filePath("server.pem") << "--key" << certificates.dir.filePath("server.key");
  // Returns 0 on failure, so Running() is false and fError holds the reason.
  fPort = StartScriptServer(*fProcess, arguments, QStringLiteral("the stand-in"), fError);
}

TStandInServer::~TStandInServer() {
  if (!fProcess)
    return;
  // Closes the server's standard input first, then waits up to three seconds before killing it and
  // waiting another three.
  fProcess->closeWriteChannel();
  if (!fProcess->waitForFinished(3000)) {
    fProcess->kill();
    fProcess->waitForFinished(3000);
  }
}

QString TStandInServer::URL() const {
  return Origin() + QStringLiteral("/quil104.php");
}

QString TStandInServer::Origin() const {
  return QStringLiteral("%1://127.0.0.1:%2").arg(fPlain ? "http" : "https").arg(fPort);
}

// The handle is freed by the unique_ptr on every return. CAINFO trusts the test CA, so the
// server's certificate verifies. CURLOPT_POSTFIELDS does not copy, so text must live past
// curl_easy_perform, as it does here. Only a transport failure or the 60 s timeout gives
// Undefined; an HTTP error status still yields its body.
QJsonValue TStandInServer::Post(const QString& path, const QJsonObject& body, const QByteArray& userPassword) {
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  const QByteArray url = (Origin() + path).toUtf8();
  const QByteArray text = QJsonDocument(body).toJson(QJsonDocument::Compact);
  const QByteArray ca = CAFile().toLocal8Bit();
  QByteArray reply;
  curl_easy_setopt(curl.get(), CURLOPT_URL, url.constData());
  curl_easy_setopt(curl.get(), CURLOPT_CAINFO, ca.constData());
  curl_easy_setopt(curl.get(), CURLOPT_NOPROXY, "*");
  if (!userPassword.isEmpty()) {
    curl_easy_setopt(curl.get(), CURLOPT_HTTPAUTH, CURLAUTH_BASIC);
    curl_easy_setopt(curl.get(), CURLOPT_USERPWD, userPassword.constData());
  }
  curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, text.constData());
  curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(text.size()));
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, Append);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &reply);
  curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, 60L);
  if (curl_easy_perform(curl.get()) != CURLE_OK)
    return QJsonValue(QJsonValue::Undefined);
  // The answer may be a bare value: wrap it to read it.
  const QJsonDocument doc = QJsonDocument::fromJson("[" + reply + "]");
  // A reply of 42 becomes "[42]" and yields 42; an empty or unparsable reply yields an empty array
  // and so Undefined.
  return doc.array().isEmpty() ? QJsonValue(QJsonValue::Undefined) : doc.array().at(0);
}

QJsonValue TStandInServer::Control(const QJsonObject& request) {
  return Post(QStringLiteral("/control"), request, {});
}

QJsonValue TStandInServer::SendActivities(const QString& email, const QString& password, int project,
                                          const QJsonArray& activities) {
  const QJsonObject request{{"email", email},
                            {"hash", Digest(password)},
                            {"mode", 1},
                            {"projects", QJsonArray{QJsonObject{{"ID", project}, {"activities", activities}}}}};
  return Post(QStringLiteral("/quil104.php?Retrieve"), request, DefaultHTTPPair);
}

QJsonObject TStandInServer::Activity(qint64 uid, const QString& user, qint64 start, qint64 end,
                                     const QString& description, bool active, bool deleted) {
  // The id and project are always 0 and synccode is null.
  return {{"id", 0},          {"username", user},       {"uid", uid},         {"project", 0},
          {"starttime", start}, {"endtime", end},       {"description", description}, {"taskname", "Work"},
          {"price", 50},      {"exprice", 0},           {"status", "Open"},   {"statustype", 0},
          {"invoice", ""},    {"tasktype", 0},          {"deleted", deleted}, {"active", active},
          {"synccode", QJsonValue::Null}};
}

void TStandInServer::Release() {
  Control({{"op", "release"}});
}

bool TStandInServer::Received(const QString& method) {
  // Fetches the whole log on every call and scans it from the start.
  for (const QJsonValue& entry : Log())
    if (entry["method"].toString() == method)
      return true;
  return false;
}

void TStandInServer::Seed(const QJsonObject& state) {
  QJsonObject request = state;
  // Set after the copy, so "op" overrides any member of that name in state.
  request["op"] = "seed";
  Control(request);
}

QJsonObject TStandInServer::State() {
  return Control({{"op", "state"}}).toObject();
}

QJsonArray TStandInServer::Log() {
  return Control({{"op", "log"}}).toArray();
}

void TStandInServer::ClearLog() {
  Control({{"op", "clearlog"}});
}

void TStandInServer::Arm(const QString& kind, int count, const QString& method, const QJsonObject& extra) {
  // extra is copied first, so op, fault and count override members of the same names in it.
  // Without a method, the fault applies to any call.
  QJsonObject request = extra;
  request["op"] = "arm";
  request["fault"] = kind;
  request["count"] = count;
  if (!method.isEmpty())
    request["method"] = method;
  Control(request);
}

void TStandInServer::Files(const QJsonObject& files) {
  Control({{"op", "files"}, {"files", files}});
}

void TStandInServer::Disarm() {
  Control({{"op", "disarm"}});
}

QString TStandInServer::Digest(const QString& password, bool md5) {
  // The kind is "md5" or "sha". An answer that is not a string, as after a failed request, gives
  // an empty string.
  return Control({{"op", "digest"}, {"password", password}, {"kind", md5 ? "md5" : "sha"}}).toString();
}
