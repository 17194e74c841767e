#pragma once

// The stand-in cloud service of tests/cloud/standin for one test: started on 127.0.0.1 at a free port it
// reports, over HTTPS with a certificate signed by a CA made with openssl for this test process, and ended with
// the fixture. Its state and faults are driven through its control request, read and written here with Qt's
// own JSON classes (independent of the program's JSON tree).

#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <memory>

class TStandInServer {
public:
  // Plain: HTTP without TLS (a server that a redirect to http would reach).
  explicit TStandInServer(bool Plain = false);
  ~TStandInServer();
  TStandInServer(const TStandInServer&) = delete;
  TStandInServer& operator=(const TStandInServer&) = delete;

  // False (with Error) when the certificates or the server could not be made.
  bool Running() const { return fPort > 0; }
  const QString& Error() const { return fError; }
  // The script endpoint, "https://127.0.0.1:<port>/quil104.php".
  QString URL() const;
  // "https://127.0.0.1:<port>" (http for a plain server), to which a file's path is added.
  QString Origin() const;
  int Port() const { return fPort; }
  // The stand-in's process.
  qint64 Pid() const { return fProcess ? fProcess->processId() : 0; }
  // The CA that signed the server's certificate, and a CA that did not.
  static QString CAFile();
  static QString OtherCAFile();

  // The control request: {"op": ...} and its answer.
  QJsonValue Control(const QJsonObject& request);
  // Another user's program as the service meets it: that account's incremental Retrieve with the service's
  // built-in HTTP pair, carrying these activity objects for the project; the reply (Undefined when none came).
  QJsonValue SendActivities(const QString& email, const QString& password, int project, const QJsonArray& activities);
  // An activity object of the protocol, of the task "Work" at 50.
  static QJsonObject Activity(qint64 uid, const QString& user, qint64 start, qint64 end, const QString& description,
                              bool active = false, bool deleted = false);
  // Replaces the state (accounts, projects, tasks, messages, HTTP pair); faults and the log are cleared.
  void Seed(const QJsonObject& state);
  QJsonObject State();
  // The requests so far: method, gz, verb, body (as JSON) and raw (its text), user (the start of the
  // Authorization header), agent and contenttype (the headers).
  QJsonArray Log();
  void ClearLog();
  // The next count calls (of method, when given) fail as kind says; extra members go with the fault.
  void Arm(const QString& kind, int count, const QString& method = {}, const QJsonObject& extra = {});
  // Disarm also ends the stalls waiting now; Release ends them and leaves the faults armed.
  void Disarm();
  void Release();
  // True when the log holds a call of the method (the request has arrived; a stall holds its answer).
  bool Received(const QString& method);
  // Adds files of the web server: path -> {"body" or "base64", and the options the stand-in documents}.
  void Files(const QJsonObject& files);
  // The digest the service keeps for a password (the stand-in computes it): SHA-256, or MD5 for the older kind,
  // in lower-case hex of the Windows-1252 bytes of the salted password.
  QString Digest(const QString& password, bool md5 = false);

private:
  // A POST of a JSON object to a path of the origin, with a Basic user and password when given ("user:password").
  QJsonValue Post(const QString& path, const QJsonObject& body, const QByteArray& userPassword);

  std::unique_ptr<QProcess> fProcess;
  int fPort = 0;
  bool fPlain = false;
  QString fError;
};
