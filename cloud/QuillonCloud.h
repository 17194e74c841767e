#pragma once

// The cloud layer: the facade that turns remote functions into results and changes of the data model, the
// process-wide endpoint and account values, password digests, sign-in, the result texts, the windows that receive
// asynchronous results, and the synchronisation job with the activity exchange.

#include "QuillonREST.h"
#include "base/DateTime.h"
#include "model/QuillonCloudServices.h"
#include "model/QuillonUnit.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

// The endpoint configuration, read once at start-up from "site.xml" beside the program, else from "settings.xml"
// in the settings folder (only one of the two).
extern const QString DefaultCloudURL;
extern QString CloudURL;
extern bool CloudURLChanged;
// The HTTP pair of requests with a body; the service's built-in pair unless both are configured.
extern QString CloudAuthU;
extern QString CloudAuthP;
extern QString CloudName;
// The CA certificates the connection trusts (a PEM file; empty: the system's).
extern QString CloudCAFile;
// Seconds to connect, and seconds an exchange may move nothing before it fails.
extern int32_t CloudConnectTimeout;
extern int32_t CloudStallTimeout;
// The address of the update server's software list.
extern const QString DefaultUpdateURL;
extern QString UpdateURL;
// Set by the main window at its creation.
extern QString CloudClientVersion;
extern QString CloudDataFolder;
// The signed-in account as the service reports it (CloudUserName is the model's).
extern int32_t CloudUserRole;
extern int32_t CloudUserStatus;
extern int32_t CloudServerUserID;

// What the version label adds for a configured cloud: " - " and CloudName, else " (" CloudURL ")"; empty for
// the built-in endpoint.
QString CloudEndpointCaption();
// Reads the endpoint configuration: "site.xml" in ProgramFolder when it exists, else "settings.xml" in
// SettingsFolder; a missing file leaves the defaults.
void ReadCloudEndpoint(const QString& ProgramFolder, const QString& SettingsFolder);
// The module's start: the handle counter, the endpoint (from the program's and the settings folder), the last
// full synchronisation and the account attributes reset, the receiver list created, and the model's
// asynchronous synchronisation and queue count served by this layer. The end undoes it.
void InitializeQuillonCloud();
void FinalizeQuillonCloud();

// Seconds since 1970-01-01 on the local clock (no time zone), rounded half to even; 0 for anything before 1970.
int64_t DateTimeToCloudTime(TDateTime Time);
TDateTime CloudTimeToDateTime(int64_t Seconds);

// The windows that receive asynchronous results. Without the list (before start-up, after shutdown) registering
// does nothing and nothing is registered.
void RegisterCloudForm(QObject* Form);
void UnregisterCloudForm(QObject* Form);
bool IsCloudFormRegistered(const QObject* Obj);
// True for 0; otherwise the root's OnCloudError hears of it (with CodeStr's text) and the answer is false.
bool CheckCloudResult(QObject* Sender, int32_t Code);

// The facade: one REST client configured for an account, whose calls are queued for the worker and waited for.
class TQuillonCloudFacade {
public:
  // The account of the root object.
  TQuillonCloudFacade();
  TQuillonCloudFacade(const QString& aUserName, const QString& aPassword);

  TQUILRestClient& Rest() { return *rest; }

  // A client configured like the facade's: endpoint, account with the current digest, version, HTTP pair, CA
  // file and time-outs. The account of the root object, or the given one.
  static std::unique_ptr<TQUILRestClient> CreateRest(bool ThreadCall);
  static std::unique_ptr<TQUILRestClient> CreateRest(const QString& Email, const QString& Password, bool ThreadCall);
  // The salted digest in lower-case hex: SHA-256 (Version not 0, the current one) or MD5 (Version 0, the older
  // one) of the Windows-1252 bytes ("?" for what the code page lacks).
  static QString Hash(const QString& Password, int32_t Version);
  // Sign-in: 0, or the service's or the transport's code; an account with the older digest is upgraded (-109).
  // The account values follow a successful getUserName. Exceptions of the calls pass.
  static int32_t Validate(const QString& aUserName, const QString& aPassWord);
  // -102 when the service refused the old password, else the code of signing in with the new one.
  static int32_t ChangePassword(const QString& aUserName, const QString& aOldPassWord, const QString& aNewPassword);
  static int32_t ResetPassword(const QString& email);
  static QString CodeStr(int32_t Code);
  // Reports a negative code through the root's OnCloudError.
  static void Check(int32_t Errorcode);
  // The items waiting in the worker's queue.
  static int32_t ThreadQueueCount();
  // The next synchronisation handle, from 1000 upward.
  static int32_t GetNewSyncHandle();

  // The activity object of the protocol, both ways; false when it could not be written or read.
  static bool ActivityToJSON(const TQuillonActivity& Activity, TJSON& js);
  static bool JSONToActivity(const TJSON& js, TQuillonActivity& Activity);
  // The incremental merge of received activities into a project.
  static void MergeActivities(TQuillonProject& Project, const TJSON& Activities);
  // The picture as a PNG in Base64 lines.
  static QString EncodeProjectImage(const TQuillonProject& Project);
  // Writes the received picture text as the project's cached icon and loads it: 0, or -1 for an empty text or
  // a file that cannot be written. Raises "No data folder" without CloudDataFolder.
  static int32_t StoreProjectImage(TQuillonProject& Project, const QString& Text);
  // "Cache_<name>.png" in the data folder; the name keeps letters, digits, "-", "_" and ".", all else is "_".
  static QString CachedIconFileName(const QString& ProjectName);

private:
  std::unique_ptr<TQUILRestClient> rest;
};

// The asynchronous synchronisation of shared projects: queued for the worker, it builds the request on the GUI
// thread, exchanges it on the worker and applies the reply on the GUI thread, and tells its requester while the
// requester is registered. A reply is checked whole before anything is applied; an activity sent stays pending
// until the service confirms it (its "uid" comes back, or a posting run is answered 0).
class TQuillonCloudSynchronize : public TQUILRestObj {
public:
  // Queues a job (false when the worker takes none): Projects empty means every shared project.
  static bool Start(const std::vector<TQuillonProject*>& Projects, TQuillonSyncMode Mode, QObject* Requester,
                    TQuillonSyncDone OnDone);
  TQuillonCloudSynchronize(const std::vector<TQuillonProject*>& Projects, TQuillonSyncMode Mode, QObject* Requester,
                           TQuillonSyncDone OnDone);

  int32_t Response() const { return fResponse; }
  void PerformBefore() override;
  void Perform() override;
  void PerformAfter(bool Failed) override;

private:
  TQuillonSyncDone fOnDone;
  int32_t fResponse = 0;
  int32_t fActualSyncHandle = 0;
  QPointer<QObject> fObj;
  // The activities sent: their project's server id and their own id.
  std::vector<std::pair<int32_t, int64_t>> fModifiedActivities;
  // The server ids of the given projects (none: every shared project).
  std::vector<int32_t> fProjects;
  TQuillonSyncMode fMode;
  std::unique_ptr<TJSON> fJSI;
  std::unique_ptr<TJSON> fJSO;
  QString fPerformance;
  QString fEmail;
  QString fPassword;
};

// The request of a synchronisation: projects and mode chosen (Projects empty: every shared project, and an
// incremental run more than 18 hours after the last full one becomes full), their entries and "mode" written
// into Request, the activities with a local change marked pending and listed in Sent.
void BuildSyncRequest(const std::vector<int32_t>& Projects, TQuillonSyncMode& Mode, TJSON& Request,
                      std::vector<std::pair<int32_t, int64_t>>& Sent);
// Whether a reply object holds every member its application reads, in the form it reads it.
bool CheckSyncReply(const TJSON& Reply, TQuillonSyncMode Mode);
// Applies a checked reply object to the model; the record count. Response (0 when absent) is given back, and
// nothing is applied when it is negative.
int32_t ApplySyncReply(const TJSON& Reply, TQuillonSyncMode Mode, const std::vector<std::pair<int32_t, int64_t>>& Sent,
                       int32_t& Response);
// A posting run answered 0: every sent activity still pending is settled.
void SettleSentActivities(const std::vector<std::pair<int32_t, int64_t>>& Sent);
// Forgets the last full synchronisation (start-up): the next incremental run is full.
void ResetSyncState();
