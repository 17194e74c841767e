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
#include <functional>
#include <memory>
#include <utility>
#include <vector>

// The endpoint configuration, read once at start-up from "site.xml" of the program's files (ProgramFilesFolder),
// else from "settings.xml" in the settings folder (only one of the two).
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
// The address of the update server's software list; none is built in (empty: no update server is asked).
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

// The service's codes of a project the account can no longer use and of an access it denies; with them the
// synchronisation also tells of a project it kept as an offline copy (KeepUnservedProjects).
inline constexpr int32_t ProjectGoneCode = -201;
inline constexpr int32_t AccessDeniedCode = -105;

// The windows that receive asynchronous results. Without the list (before start-up, after shutdown) registering
// does nothing and nothing is registered.
void RegisterCloudForm(QObject* Form);
void UnregisterCloudForm(QObject* Form);
bool IsCloudFormRegistered(const QObject* Obj);
// True for 0; otherwise the root's OnCloudError hears of it (with CodeStr's text) and the answer is false.
bool CheckCloudResult(QObject* Sender, int32_t Code);

// A name of the service's listings with its server identifier (a project's or an account user's).
struct TQuillonCloudName {
  QString Name;
  int32_t ID = 0;
};
using TQuillonCloudNameList = std::vector<TQuillonCloudName>;

// A global task that the account has never had (no server id), as a full synchronisation shares it before its
// request: the task's own id and name, the task object sent, the account's id for it (0: none) and whether the
// synchronisation created it there (else the account had a task of its name).
struct TUnsharedTask {
  int64_t UID = 0;
  QString Name;
  std::unique_ptr<TJSON> Task;
  int32_t ID = 0;
  bool Created = false;
};
using TUnsharedTasks = std::vector<TUnsharedTask>;

// The facade: one REST client configured for an account, whose calls are queued for the worker and waited for.
// Operations return the service's integer reply (0 done, negative: the code) and -1 when the exchange raised,
// unless said otherwise. The operations of the model's interface (TQuillonCloud) also report a negative result
// through Check.
class TQuillonCloudFacade : public TQuillonCloud {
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

  // The activity object of the protocol, both ways; false when it could not be written or read. An activity goes
  // with its own user's name (the signed-in user's where it has none), as running while it runs here or for
  // another user; one read as running for another user stays listed in its project's ActiveRemoteActivities
  // until one is read stopped or deleted.
  static bool ActivityToJSON(const TQuillonActivity& Activity, TJSON& js);
  static bool JSONToActivity(const TJSON& js, TQuillonActivity& Activity);
  // The incremental merge of received activities into a project; the timers running elsewhere that the reply
  // leaves out run on.
  static void MergeActivities(TQuillonProject& Project, const TJSON& Activities);
  // The picture as a PNG in Base64 lines.
  static QString EncodeProjectImage(const TQuillonProject& Project);
  // Writes the received picture text as the project's cached icon and loads it: 0, or -1 for an empty text or
  // a file that cannot be written. Raises "No data folder" without CloudDataFolder.
  static int32_t StoreProjectImage(TQuillonProject& Project, const QString& Text);
  // "Cache_<name>.png" in the data folder; the name keeps letters, digits, "-", "_" and ".", all else is "_".
  static QString CachedIconFileName(const QString& ProjectName);

  // The blocking synchronisation of the given projects (none: every shared project) on the calling thread: the
  // request of the job, its reply checked whole (an entry out of the request's order raises "Unexpected
  // response" before anything changes) and applied as the job applies it, the projects the service no longer
  // takes kept (KeepUnservedProjects). 0 after an applied reply, else the reply's code, with the reason of a
  // failure in Reason when given. Exceptions pass.
  int32_t SynchronizeProjects(const std::vector<TQuillonProject*>& Projects, TQuillonSyncMode Mode,
                              QString* Reason = nullptr);
  // The same for the model: a failure is reported through the root's OnCloudError (an exception as -1).
  int32_t Synchronize(const std::vector<TQuillonProject*>& Projects, TQuillonSyncMode Mode) override;
  // The posting run at the program's end, within Seconds: the worker is stopped first (an exchange it waits on
  // is abandoned, the work items queued are dropped), then every change not yet sent goes to the service
  // straight from this thread. What does not reach it stays pending in the model. 0, or the failure's code.
  static int32_t PostAtEnd(int Seconds);

  // Single projects on the server.
  int32_t SetProjectName(int32_t ProjectID, const QString& ProjectName) override;
  int32_t SetProjectColor(TQuillonProject& Project) override;
  int32_t SetProjectColor(int32_t ProjectID, TColor Color);
  int32_t SetProjectCloudAttr(TQuillonProject& Project) override;
  // The project's description.
  int32_t SetProjectCloudInfo(TQuillonProject& Project);
  // The project's CloudSettings text.
  int32_t SetProjectCloudSettings(TQuillonProject& Project);
  int32_t DeleteProject(int32_t ProjectID) override;
  // A new project with its users (the array of {"ID", "cloudSettings", "options", "inform"}; may be nullptr;
  // loses its children to the request). ProjectID is the new server id with the result 0, else -1; the result
  // is an integer reply's code, -1 without a reply.
  int32_t AddProject(const QString& RemoteProjectName, TColor ProjectColor, TJSON* Users, int32_t& ProjectID);

  // Tasks: AddTask gives (and stores in the task's dbID) the new positive server id; UpdateTask always sends
  // for project 0; UpdateTasks replaces a project's own list ("tasks" null for an empty list).
  int32_t AddTask(TQuillonTask& aTask) override;
  int32_t UpdateTask(int32_t ProjectID, const TQuillonTask& aTask) override;
  int32_t UpdateTasks(int32_t ProjectID, const TQuillonTaskList& aTaskList) override;
  int32_t DeleteTask(int32_t taskID) override;
  // Merges the account's task list into the root's global tasks: a server task missing here is added (the
  // result counts them), a local one missing there is created on the server. A failed listing changes nothing
  // and gives its code.
  int32_t ListTasks();
  // The global tasks when a data file connects to the account: an account without tasks is given them all (as
  // ListTasks creates them there); an account with tasks that knows none of them (by server id) replaces them
  // with its own; otherwise they stay as they are, and those the account has never had go to it with the next
  // full synchronisation. 0, or the code of a failed listing (nothing changed).
  int32_t JoinAccountTasks();

  // The global tasks without a server id, as they are now (GUI thread).
  static TUnsharedTasks UnsharedTasks();
  // Each task takes the id of the account's task of its exact name, or is created in the account; none when the
  // account's list cannot be read, and a failed creation leaves that task's ID 0. Touches only Rest and Tasks,
  // so it runs on the worker too.
  static void ShareTasks(TQUILRestClient& Rest, TUnsharedTasks& Tasks);
  // The global tasks shared by ShareTasks take their server ids (GUI thread). The ids of those it created that
  // the user deleted meanwhile are the result.
  static std::vector<int32_t> StoreSharedTaskIDs(const TUnsharedTasks& Tasks);
  // The tasks of these server ids are deleted in the account (a failure is reported as DeleteTask reports it)
  // and from the global tasks.
  void DeleteGlobalTasks(const std::vector<int32_t>& IDs);

  // The project icon: upload (0 clears ImageHash, -105 makes it "local") and download into the cached icon
  // file with the server's ImageHash. Download raises "No data folder" without CloudDataFolder; an error reply
  // gives its code and stores nothing.
  int32_t UploadProjectIcon(TQuillonProject& Project);
  int32_t DownloadProjectIcon(TQuillonProject& Project);

  // Listings. ListProjectNames appends (without emptying) the account's projects with their ids.
  int32_t ListProjectNames(TQuillonCloudNameList& ProjectList);
  // The account's projects (the caller owns them), nullptr on failure.
  std::unique_ptr<TQuillonProjectInfoList> ListProjectInfo();
  // Every local shared project takes the listing's colour, settings, description, attributes, role and sync
  // code (stored without sending), then its own tasks. 0, the listing's error code, or -1.
  int32_t UpdateCloudProjects();
  // Replaces the project's own tasks with the server's; a failed or empty listing keeps them and gives its code
  // (-1 for an empty list).
  int32_t ReadProjectTasks(TQuillonProject& Project);

  // The users of a shared project.
  int32_t ListProjectUser(int32_t ProjectID, TQuillonProjectUserList& Users);
  int32_t AddProjectUser(int32_t ProjectID, const QString& UserName, int32_t Option, const QString& UserSettings,
                         bool InformUsers);
  int32_t EditProjectUser(int32_t ProjectID, const QString& UserName, int32_t Option, const QString& UserSettings,
                          bool InformUsers);
  int32_t DeleteProjectUser(int32_t ProjectID, const QString& UserName);
  // The signed-in user's role in the project (1, 2, 3, 4, 5, 10), or a negative code.
  int32_t ValidateUser(int32_t ProjectID);
  // 0 may be added, -3 the owner, -2 not in the cloud, 1 to 3 already a member, else a code. TransportFailed
  // tells a code made on this side (a network -3 is no owner).
  int32_t ValidateUserEmail(int32_t ProjectID, const QString& Email, bool* TransportFailed = nullptr);

  // The account's users (each address once, without regard to case): 0, the first entry's "resultcode", or -1
  // for an empty or failed listing.
  int32_t listUsers(TQuillonProjectUserList& Users);
  // The replies of listUsersEx and listGroups (the caller owns them), nullptr when the call raised.
  std::unique_ptr<TJSON> listUsersEx();
  std::unique_ptr<TJSON> ListGroups();
  // addUser with the digest of the password (empty for none): the new user's id, or a code.
  int32_t AddUser(const QString& email, const QString& username, const QString& password, int32_t userStatus,
                  int32_t userGroupID, int32_t userRole);
  // The new group's id, or a code.
  int32_t AddGroup(const QString& Name);
  // Users and Groups lose their children to the request.
  int32_t UpdateUsers(TJSON& Users);
  int32_t UpdateGroups(TJSON& Groups);

  // The user's waiting messages, replacing the list's content; 0, or an error reply's code (the list empty).
  int32_t GetMessages(TQuillonMessageList& Messages);
  // The server's clock, 0 on failure.
  TDateTime ServerTime();
  // The service's URL text, empty on failure.
  QString GetURL();
  // The echoed text; exceptions pass.
  QString Echo(const QString& Text);
  // The project's name: 0, an error reply's code, or -1.
  int32_t ReadProject(int32_t ProjectID, QString& ProjectName);
  // A timed transfer whose statistics become the root's CloudPerformance; exceptions pass.
  void Benchmark(bool Compression);
  // The root's CloudPerformance: the client's statistics text, with " - records: <count>" when count is not 0.
  void UpdatePerformance(int32_t count);

private:
  // The integer reply of a call, -1 when it raised.
  static int32_t Guarded(const std::function<int32_t()>& call);
  // The reply of a request, nullptr when the request raised.
  static std::unique_ptr<TJSON> GuardedReply(const std::function<std::unique_ptr<TJSON>()>& call);
  // The account's global task list, or nullptr with the code of a failed listing.
  static std::unique_ptr<TJSON> AccountTasks(TQUILRestClient& Rest, int32_t& Code);
  // ListTasks's merge of a listing into the global tasks; the number of tasks added here.
  static int32_t MergeTasks(const TJSON& Listing);
  std::unique_ptr<TQUILRestClient> rest;
};

// Whether the signed-in account may manage the account's users: connected, with the role Admin or above.
bool CloudUserManagementAllowed();

// The listing of the account's projects and users for the new-project dialog, as a job on the worker; its
// requester hears of it (on the GUI thread) while registered with RegisterCloudForm.
class TQuillonCloudListProjectsAndUsers : public TQUILRestObj {
public:
  using TDone = std::function<void(TQuillonCloudListProjectsAndUsers& Job)>;
  // Queues a job; false when the worker takes none.
  static bool Start(QObject* obj, TDone OnDone);
  TQuillonCloudListProjectsAndUsers(QObject* obj, TDone OnDone);

  // 0, the service's code, or -1 when the exchange or the reply failed.
  int32_t Response() const { return fResponse; }
  TQuillonProjectInfoList* Projects() const { return fProjects.get(); }
  // Hands the project list to the caller; the job keeps none.
  std::unique_ptr<TQuillonProjectInfoList> ExtractProjects() { return std::move(fProjects); }
  const TQuillonCloudNameList& Users() const { return fUsers; }

  void Perform() override;
  void PerformAfter(bool Failed) override;

private:
  TDone fOnDone;
  int32_t fResponse = 0;
  QPointer<QObject> fObj;
  std::unique_ptr<TQuillonProjectInfoList> fProjects;
  TQuillonCloudNameList fUsers;
  QString fEmail;
  QString fPassword;
};

// The asynchronous synchronisation of shared projects: queued for the worker, it builds the request on the GUI
// thread, exchanges it on the worker and applies the reply on the GUI thread, and tells its requester while the
// requester is registered. A reply is checked whole before anything is applied; an activity sent stays pending
// until a reply carries it back (its "uid", with its server id): a posting run answered 0 confirms nothing. A
// run whose reply is not applied whole makes the next incremental run a full one. A full run gives the account
// the global tasks it has never had before its request, so that the reply's task list holds them.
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
  // The exchange's outcome in fResponse (and for a failure its reason in fReason), and a checked reply applied
  // to the model.
  void ApplyReply(bool Failed);

  TQuillonSyncDone fOnDone;
  int32_t fResponse = 0;
  QString fReason;
  int32_t fActualSyncHandle = 0;
  QPointer<QObject> fObj;
  // The activities sent: their project's server id and their own id.
  std::vector<std::pair<int32_t, int64_t>> fModifiedActivities;
  // The server ids of the given projects (none: every shared project).
  std::vector<int32_t> fProjects;
  TQuillonSyncMode fMode;
  std::unique_ptr<TJSON> fJSI;
  std::unique_ptr<TJSON> fJSO;
  // A full run's global tasks without a server id, shared before the request.
  TUnsharedTasks fUnshared;
  QString fPerformance;
  QString fEmail;
  QString fPassword;
};

// The request of a synchronisation: projects and mode chosen (Projects empty: every shared project, and an
// incremental run more than 18 hours after the last full one becomes full), their entries and "mode" written
// into Request, the activities with a local change marked pending and listed in Sent.
// A received task's values (the name is the caller's), and a list of received tasks in place of Tasks' own.
void ReadTask(const TJSON& js, TQuillonTask& Task);
void ReadTasks(const TJSON& List, TQuillonTaskList& Tasks);

void BuildSyncRequest(const std::vector<int32_t>& Projects, TQuillonSyncMode& Mode, TJSON& Request,
                      std::vector<std::pair<int32_t, int64_t>>& Sent);
// An entry of the reply's "projects" without "id" reads as one whose "id" is null.
void NullMissingProjectIDs(TJSON& Reply);
// Whether a reply object holds every member its application reads, in the form it reads it.
bool CheckSyncReply(const TJSON& Reply, TQuillonSyncMode Mode);
// Applies a checked reply object to the model; the record count. Response (0 when absent) is given back, and
// nothing is applied when it is negative. Refused, when given, receives the read-only projects whose sent
// activities the reply does not carry back: the service refused them.
int32_t ApplySyncReply(const TJSON& Reply, TQuillonSyncMode Mode, const std::vector<std::pair<int32_t, int64_t>>& Sent,
                       int32_t& Response, std::vector<int32_t>* Refused = nullptr);
// The server ids of a request's projects, in its order.
std::vector<int32_t> RequestedProjects(const TJSON& Request);
// The requested projects that a reply says the account can no longer use: each entry without a positive "id"
// answers for a requested project that no other entry names (when the counts do not agree, none is taken); the
// integer reply -201 to a request of one project answers for that project.
std::vector<int32_t> UnavailableProjects(const std::vector<int32_t>& Requested, const TJSON& Reply);
// The work of projects that the service no longer takes stays on this computer: each project with activities
// becomes an offline copy that keeps them all, and the root's OnCloudError tells which and how many (-201 for
// a project the account can no longer use, -105 for one whose changes it refuses). An unavailable project
// without activities is only marked "Error: Project not found on server or no access".
void KeepUnservedProjects(const std::vector<int32_t>& Unavailable, const std::vector<int32_t>& Refused,
                          QObject* Sender);
// The words of a failed run: Reason, or the code's own text where the transport gave none.
QString SyncFailureReason(int32_t Code, const QString& Reason);
// Forgets the last full synchronisation (start-up, or a run whose reply was not applied whole): the next
// incremental run is full.
void ResetSyncState();
