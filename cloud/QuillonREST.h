#pragma once

// The client of the cloud service: one HTTPS request per remote function to the service's script, a JSON object
// as the body and a JSON value as the reply; the worker thread with its queue of work items, whose before- and
// after-steps run on the GUI thread; the blocking call that waits for a queued exchange.

#include "JSON.h"
#include "base/Exception.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

// A value that stands for an error made on this side (transport or reply check): an integer holding a negative
// code, returned in place of a reply, with the reason as the transport or the check found it (empty where the
// code's own text says all).
class TQUILErrorJSON : public TJSON {
public:
  explicit TQUILErrorJSON(int32_t Code, QString Reason = {}) : fReason(std::move(Reason)) { SetAsInteger(Code); }
  const QString& Reason() const { return fReason; }

private:
  QString fReason;
};

bool IsQUILError(const TJSON* Reply);
// The reason of an error made on this side; empty for any other reply.
QString QUILErrorReason(const TJSON* Reply);

// The bounds of a reply. The service's replies compress 17 to 20 times (a synchronisation of 100,000 activities:
// 34.6 MB of JSON in 2.0 MB); only data made to inflate (long runs of one byte, up to 1,032 times) comes near 200
// times. The largest replies, synchronisations of a million activities, are about 350 MB of JSON, a third of the
// 1 GiB that neither a reply as received nor its inflated text may pass.
inline constexpr qsizetype MaxReplySize = qsizetype(1) << 30;
inline constexpr qsizetype MaxReplyInflation = 200;
// What a compressed reply of Compressed bytes may inflate to: 200 times its size and 1 MiB more (so that small
// replies, whose ratio varies most, always pass), at most MaxReplySize.
inline constexpr qsizetype ReplyInflationLimit(qsizetype Compressed) {
  return Compressed > (MaxReplySize - (qsizetype(1) << 20)) / MaxReplyInflation
             ? MaxReplySize
             : Compressed * MaxReplyInflation + (qsizetype(1) << 20);
}

// The HTTP user and password every request with a body carries unless the configuration names others.
extern const QString QUILDefaultAuthU;
extern const QString QUILDefaultAuthP;

// The parts of an endpoint URL: scheme (lower case), host, port (written or the scheme's) and the path with its
// query.
struct TQUILCrackedURL {
  QString Scheme;
  QString Host;
  int Port = 0;
  QString Object;
};

// The trace hook of the cloud classes (GUI thread only); unassigned means no tracing.
using TQUILDebugHook = std::function<void(QObject* obj, const QString& msg)>;
void SetQUILDebugHook(TQUILDebugHook hook);

class TQUILRestClient {
public:
  TQUILRestClient(const QString& url, bool ThreadCall);
  TQUILRestClient(const QString& url, const QString& Email, const QString& Hash, bool ThreadCall);

  const QString& URL() const { return fURL; }
  const QString& Email() const { return fEmail; }
  const QString& Hash() const { return fHash; }
  const QString& Version() const { return fVersion; }
  void SetVersion(const QString& Value) { fVersion = Value; }
  bool ThreadCall() const { return fThreadCall; }
  // Replaces the HTTP pair only when both are given.
  void Auth(const QString& AuthU, const QString& AuthP);
  // The CA certificates to trust (PEM file; empty: the system's), and the connect and stall time-outs in seconds,
  // and the longest an exchange may take in all (0: no such limit).
  void SetCAFile(const QString& Value) { fCAFile = Value; }
  void SetTimeouts(int ConnectSeconds, int StallSeconds, int TotalSeconds = 0);

  // "email", "hash" and, when known, "version".
  void AddCredentials(TJSON& js) const;

  // One exchange: a POST of Params (a GET with the account's credentials without Params) to URL?Method[&gz].
  // Never returns nullptr: a failure of the transport or of the reply is a TQUILErrorJSON. An endpoint that is
  // not https is refused (-4) before anything is sent: every request carries the account's digest or the HTTP
  // pair. Raises only "Cannot call simultaniously" while another exchange runs.
  std::unique_ptr<TJSON> Execute(const QString& Method, const TJSON* Params, bool Compression);
  // The exchange of a remote function. From the GUI thread it is queued for the worker and waited for, with
  // messages processed, the hourglass and, after about 3 s, the wait dialog; a thread call, a call from another
  // thread and a call made inside a work item's GUI step run Execute directly. Raises "Rest call %s failed : %s"
  // when the exchange raised or the queue refused it.
  std::unique_ptr<TJSON> Call(const QString& Method, const TJSON* Params, bool Compression);

  // -1 empty or unclassified HTML, -3 server error page, -4 not found page, -5 refused; 0 accepted.
  static int32_t CheckReply(const QByteArray& Reply);
  static QString StripTags(const QString& Text);
  // Raises Exception "Invalid URL:%s" for a scheme other than http and https or a malformed URL.
  static TQUILCrackedURL CrackURL(const QString& URL);
  // "%.2f kb in %.2f sec (%.2f kb/s)" of the last exchange, without the rate when it is 0.
  QString Performance() const;
  uint32_t StatDuration() const { return fStatDuration; }
  int64_t StatBytes() const { return fStatBytes; }
  // Test seam and statistics: set by every exchange.
  void SetStatistics(uint32_t DurationMs, int64_t Bytes) {
    fStatDuration = DurationMs;
    fStatBytes = Bytes;
  }

  static void Debug(QObject* obj, const QString& msg);

  // Remote functions of the cloud protocol.
  int32_t getUserName(QString& UserName, int32_t& Role, int32_t& Status, int32_t& UserID);
  int32_t updateHash(const QString& email, const QString& hash16, const QString& hash32);
  int32_t ResetPassword(const QString& email);
  std::unique_ptr<TJSON> Retrieve(const TJSON& jsi);
  int32_t ServerTime();
  QString getURL();
  std::unique_ptr<TJSON> Echo(const TJSON& js);
  std::unique_ptr<TJSON> Benchmark(bool Compression);
  std::unique_ptr<TJSON> getMessages();
  std::unique_ptr<TJSON> listProjects();
  std::unique_ptr<TJSON> listProjectsAndUsers();
  std::unique_ptr<TJSON> readProject(int32_t projectID);
  std::unique_ptr<TJSON> addProject(const QString& projectName, int32_t ProjectColor, TJSON* Users);
  int32_t deleteProject(int32_t projectID);
  int32_t setProjectName(int32_t projectID, const QString& projectName);
  int32_t setProjectColor(int32_t projectid, int32_t color);
  int32_t setProjectInfo(int32_t projectid, const QString& info);
  int32_t setProjectAttr(int32_t projectid, const QString& attr);
  int32_t setProjectCloudSettings(int32_t projectid, const QString& cloudsettings);
  int32_t uploadProjectIcon(int32_t projectid, const QString& bytes);
  // The icon text, empty when there is none or the reply is no text.
  QString downloadProjectIcon(int32_t projectid);
  std::unique_ptr<TJSON> listProjectUsers(int32_t projectID);
  int32_t addProjectUser(int32_t projectID, const QString& email, int32_t options, const QString& cloudsettings,
                         bool Inform);
  int32_t editProjectUser(int32_t projectID, const QString& email, int32_t options, const QString& cloudsettings,
                          bool Inform);
  int32_t deleteProjectUser(int32_t projectID, const QString& email);
  int32_t validateProjectUser(int32_t projectID);
  int32_t validateProjectUserEmail(int32_t projectID, const QString& email);
  std::unique_ptr<TJSON> listTasks(int32_t projectID);
  // task, tasks, Users and Groups lose their children to the request.
  int32_t addTask(TJSON& task);
  int32_t updateTask(int32_t projectID, TJSON& task);
  int32_t updateTasks(int32_t projectid, TJSON& tasks);
  int32_t deleteTask(int32_t taskID);
  std::unique_ptr<TJSON> listUsers();
  std::unique_ptr<TJSON> listUsersEx();
  std::unique_ptr<TJSON> listGroups();
  std::unique_ptr<TJSON> getUserGroups();
  int32_t addUser(const QString& userEmail, const QString& userName, const QString& userHash, int32_t userStatus,
                  int32_t userGroupID, int32_t userRole);
  int32_t AddGroup(const QString& groupName);
  int32_t updateUsers(TJSON& Users);
  int32_t updateGroups(TJSON& Groups);

private:
  // 0 for a complete transfer, -4 when the host name did not resolve or the URL is not https, -1 for any other
  // failure (no connection, refused certificate, time-out, a reply cut short), -3, -4 or -5 for an HTTP error
  // status; Reply holds the bytes received, Reason why it failed.
  int32_t HttpRequest(const QString& URL, const QString& UserName, const QString& Password, const QByteArray* Body,
                      QByteArray& Reply, QString& Reason);
  std::unique_ptr<TJSON> CredentialsRequest() const;
  int32_t IntegerCall(const QString& Method, const TJSON& Params);
  int32_t ProjectTextCall(const QString& Method, int32_t projectID, const QString& Name, const QString& Value);
  int32_t ProjectUserCall(const QString& Method, int32_t projectID, const QString& email, int32_t options,
                          const QString& cloudsettings, bool Inform);

  QString fURL;
  QString fEmail;
  QString fHash;
  QString fVersion;
  QString fCloudAuthU;
  QString fCloudAuthP;
  uint32_t fStatDuration = 0;
  int64_t fStatBytes = 0;
  bool fThreadCall;
  QString fCAFile;
  int fConnectTimeout = 60;
  int fStallTimeout = 60;
  int fTotalTimeout = 0;
};

// The integer of a reply to an Integer function: the reply's value when it is an integer, else -1.
int32_t IntegerReply(const TJSON& Reply);

// ---------------------------------------------------------------------------------------------------------------
// Work items, the queue and the worker

// A work item: PerformBefore and PerformAfter run on the GUI thread (when their flags are set), Perform on the
// worker. An exception of Perform (or of PerformBefore) makes the item fail: PerformAfter gets Failed true.
class TQUILRestObj {
public:
  virtual ~TQUILRestObj() = default;
  virtual void PerformBefore() {}
  virtual void Perform() {}
  virtual void PerformAfter(bool /*Failed*/) {}

  bool DoPerformBefore() const { return fDoPerformBefore; }
  bool DoPerformAfter() const { return fDoPerformAfter; }
  const QString& ExceptionMsg() const { return fExceptionMsg; }
  void SetExceptionMsg(const QString& Value) { fExceptionMsg = Value; }

protected:
  bool fDoPerformAfter = false;
  bool fDoPerformBefore = false;
  QString fExceptionMsg;
};

// The result slot of one queued call: signalled once, with the reply or an exception text.
class TQUILRestEvent {
public:
  void SetResult(std::unique_ptr<TJSON> Value);
  void SetException(const QString& Message);
  // True once signalled; waits at most Milliseconds.
  bool WaitFor(int Milliseconds);
  bool Signalled() const;
  std::unique_ptr<TJSON> ExtractResult();
  bool IsException() const { return fIsException; }
  const QString& ExceptionMsg() const { return fExceptionMsg; }

private:
  mutable std::mutex fLock;
  std::condition_variable fChanged;
  bool fSignalled = false;
  std::unique_ptr<TJSON> fResultValue;
  bool fIsException = false;
  QString fExceptionMsg;
};

// The queued remote call; an item freed without having run tells its event so.
class TQUILRestCall : public TQUILRestObj {
public:
  TQUILRestCall(TQUILRestClient& Rest, const QString& Method, const TJSON* Params, bool Compression,
                std::shared_ptr<TQUILRestEvent> Event);
  ~TQUILRestCall() override;
  void Perform() override;
  void PerformAfter(bool Failed) override;

private:
  TQUILRestClient& fRest;
  std::shared_ptr<TQUILRestEvent> fEvent;
  QString fMethod;
  const TJSON* fParams;
  bool fCompression;
};

// First in, first out; the queue owns its items.
class TQUILRestQueue {
public:
  void SafePush(std::unique_ptr<TQUILRestObj> Msg);
  std::unique_ptr<TQUILRestObj> SafePop();
  TQUILRestObj* SafePeek() const;
  void Clear();
  // The waiting items, read without the lock.
  int32_t Count() const { return fCount.load(); }
  // The queue event: signalled by a push, reset by the worker before it drains the queue.
  void Signal();
  // True when the event was signalled within Milliseconds (and resets it), or when Stop is set.
  bool WaitAndReset(int Milliseconds, const std::atomic<bool>& Stop);
  void Wake();

private:
  mutable std::mutex fCS;
  std::condition_variable fEventChanged;
  bool fEvent = false;
  std::deque<std::unique_ptr<TQUILRestObj>> fItems;
  std::atomic<int32_t> fCount{0};
};

class TQUILRestThread {
public:
  // Creates the queue and starts the worker (accepting items at once); a running worker stays.
  static void Start();
  // Hands an item to the worker; false (and the item freed without running) when the worker takes no items.
  static bool Enqueue(std::unique_ptr<TQUILRestObj> Msg);
  // Stops accepting items; with ClearQueue frees the waiting ones without running them; aborts an exchange in
  // flight and a GUI step not yet begun; with WaitForThreadToEnd waits for the worker, in steps of 1000 ms, at
  // most about ten seconds.
  static void SafeTerminate(bool ClearQueue, bool WaitForThreadToEnd);
  static bool Accepting();
  // 0 stopped, 1 waiting, 2 serving the queue.
  static int State();
  static int32_t QueueCount();
  // True on the GUI thread while a work item's GUI step runs there.
  static bool InGuiStep();
  // True on the worker thread.
  static bool IsWorkerThread();
  // True on the worker once it is told to end: its exchange stops at the next progress report.
  static bool Aborting();
};

// The module's start and end: the queue, the worker and the call lock; the end stops the worker (clearing the
// queue, waiting for it) and frees the wait dialog.
void InitializeQuillonREST();
// libcurl's process-wide set-up, once before the first transfer of any kind.
void InitCurl();
void FinalizeQuillonREST();
