// The remote functions of the cloud protocol: each builds its request object, makes the exchange through Call
// and returns the reply, its integer or its text.

#include "QuillonREST.h"

namespace {

const QString ProjectID = QStringLiteral("projectid");
const QString UserEmail = QStringLiteral("useremail");

}  // namespace

// Starts a request holding the client's credentials, added by AddCredentials; most calls below
// write their own fields into it before Call. When passed as CredentialsRequest().get(), the
// temporary lives until the end of the full expression, so it outlives the Call that reads it.
std::unique_ptr<TJSON> TQUILRestClient::CredentialsRequest() const {
  auto js = TJSON::Create();
  AddCredentials(*js);
  return js;
}

// Sends without compression and turns the reply into an integer through IntegerReply. The reply
// object is released as soon as the statement ends.
int32_t TQUILRestClient::IntegerCall(const QString& Method, const TJSON& Params) {
  return IntegerReply(*Call(Method, &Params, false));
}

// Only an object reply fills the four outputs and returns 0. An integer reply is passed on through
// IntegerReply, and any other reply kind gives -1. In both of those cases the outputs are left as
// they were.
int32_t TQUILRestClient::getUserName(QString& UserName, int32_t& Role, int32_t& Status, int32_t& UserID) {
  const std::unique_ptr<TJSON> reply = Call(QStringLiteral("getUserName"), CredentialsRequest().get(), false);
  if (reply->Kind() == TJSONValueKind::vkInteger)
    return IntegerReply(*reply);
  if (reply->Kind() != TJSONValueKind::vkObject)
    return -1;
  // All four are read before any is given back.
  const QString name = reply->ReadString(QStringLiteral("name"));
  const int32_t role = reply->ReadInteger(QStringLiteral("role"));
  const int32_t status = reply->ReadInteger(QStringLiteral("status"));
  const int32_t userID = reply->ReadInteger(QStringLiteral("userID"));
  UserName = name;
  Role = role;
  Status = status;
  UserID = userID;
  return 0;
}

// No credentials are added here; only the address and the two hash texts are sent.
int32_t TQUILRestClient::updateHash(const QString& email, const QString& hash16, const QString& hash32) {
  auto js = TJSON::Create();
  js->WriteString(QStringLiteral("email"), email);
  js->WriteString(QStringLiteral("hash16"), hash16);
  js->WriteString(QStringLiteral("hash32"), hash32);
  return IntegerCall(QStringLiteral("updateHash"), *js);
}

// On the wire the method is resetHash, not ResetPassword. Only the address is sent, with no
// credentials.
int32_t TQUILRestClient::ResetPassword(const QString& email) {
  auto js = TJSON::Create();
  js->WriteString(QStringLiteral("email"), email);
  return IntegerCall(QStringLiteral("resetHash"), *js);
}

// The caller's object is sent as it is, with compression, and no credentials are added. The whole
// reply is handed back unchecked.
std::unique_ptr<TJSON> TQUILRestClient::Retrieve(const TJSON& jsi) {
  return Call(QStringLiteral("Retrieve"), &jsi, true);
}

// Params is null, so no request body is built. An object reply yields its time field, or 0 when
// that field is absent. Any other reply goes through IntegerReply, so an error code is returned in
// place of a time.
int32_t TQUILRestClient::ServerTime() {
  const std::unique_ptr<TJSON> reply = Call(QStringLiteral("ServerTime"), nullptr, false);
  if (reply->Kind() == TJSONValueKind::vkObject)
    return reply->ReadInteger(QStringLiteral("time"), 0);
  return IntegerReply(*reply);
}

// Sends an empty object rather than null. Returns the reply through AsString, whatever kind that
// reply is.
QString TQUILRestClient::getURL() {
  const auto request = TJSON::Create();
  return Call(QStringLiteral("getURL"), request.get(), false)->AsString();
}

// The method on the wire is EchoJSON. The caller's object goes out unchanged, and the full reply
// comes back.
std::unique_ptr<TJSON> TQUILRestClient::Echo(const TJSON& js) {
  return Call(QStringLiteral("EchoJSON"), &js, false);
}

// Unlike the other calls here, this one lets the caller choose compression, so the same credential
// request can be sent either way.
std::unique_ptr<TJSON> TQUILRestClient::Benchmark(bool Compression) {
  return Call(QStringLiteral("benchmark"), CredentialsRequest().get(), Compression);
}

std::unique_ptr<TJSON> TQUILRestClient::getMessages() {
  return Call(QStringLiteral("getMessages"), CredentialsRequest().get(), false);
}

// listProjects and listProjectsAndUsers ask for compression, while getMessages and readProject do
// not.
std::unique_ptr<TJSON> TQUILRestClient::listProjects() {
  return Call(QStringLiteral("listProjects"), CredentialsRequest().get(), true);
}

std::unique_ptr<TJSON> TQUILRestClient::listProjectsAndUsers() {
  return Call(QStringLiteral("listProjectsAndUsers"), CredentialsRequest().get(), true);
}

// The reply is returned whatever its kind, so an error reply reaches the caller as a TJSON to
// inspect.
std::unique_ptr<TJSON> TQUILRestClient::readProject(int32_t projectID) {
  auto js = CredentialsRequest();
  js->WriteInteger(ProjectID, projectID);
  return Call(QStringLiteral("readProject"), js.get(), false);
}

// Users is optional: a null pointer sends no users field. The result is the reply object rather
// than a code, so the caller reads the outcome from it.
std::unique_ptr<TJSON> TQUILRestClient::addProject(const QString& projectName, int32_t ProjectColor, TJSON* Users) {
  auto js = CredentialsRequest();
  js->WriteString(QStringLiteral("projectname"), projectName);
  js->WriteInteger(QStringLiteral("projectcolor"), ProjectColor);
  if (Users)
    js->WriteObject(QStringLiteral("users"), *Users, true);
  return Call(QStringLiteral("addProject"), js.get(), false);
}

// A call that sets one text of a project.
int32_t TQUILRestClient::ProjectTextCall(const QString& Method, int32_t projectID, const QString& Name,
                                         const QString& Value) {
  // Name becomes the key of the text field. For example, setProjectName writes projectname and
  // setProjectInfo writes info, each beside the projectid key.
  auto js = CredentialsRequest();
  js->WriteInteger(ProjectID, projectID);
  js->WriteString(Name, Value);
  return IntegerCall(Method, *js);
}

// Sends only the project id with the credentials and returns the IntegerReply of the answer.
int32_t TQUILRestClient::deleteProject(int32_t projectID) {
  auto js = CredentialsRequest();
  js->WriteInteger(ProjectID, projectID);
  return IntegerCall(QStringLiteral("deleteProject"), *js);
}

int32_t TQUILRestClient::setProjectName(int32_t projectID, const QString& projectName) {
  return ProjectTextCall(QStringLiteral("setProjectName"), projectID, QStringLiteral("projectname"), projectName);
}

// The colour is written as an integer under color, so this call cannot go through ProjectTextCall,
// which writes text.
int32_t TQUILRestClient::setProjectColor(int32_t projectid, int32_t color) {
  auto js = CredentialsRequest();
  js->WriteInteger(ProjectID, projectid);
  js->WriteInteger(QStringLiteral("color"), color);
  return IntegerCall(QStringLiteral("setProjectColor"), *js);
}

int32_t TQUILRestClient::setProjectInfo(int32_t projectid, const QString& info) {
  return ProjectTextCall(QStringLiteral("setProjectInfo"), projectid, QStringLiteral("info"), info);
}

int32_t TQUILRestClient::setProjectAttr(int32_t projectid, const QString& attr) {
  return ProjectTextCall(QStringLiteral("setProjectAttr"), projectid, QStringLiteral("attr"), attr);
}

int32_t TQUILRestClient::setProjectCloudSettings(int32_t projectid, const QString& cloudsettings) {
  return ProjectTextCall(QStringLiteral("setProjectCloudSettings"), projectid, QStringLiteral("cloudsettings"),
                         cloudsettings);
}

// The icon arrives as text and goes out under the bytes key, on the same path as the other project
// texts.
int32_t TQUILRestClient::uploadProjectIcon(int32_t projectid, const QString& bytes) {
  return ProjectTextCall(QStringLiteral("uploadProjectIcon"), projectid, QStringLiteral("bytes"), bytes);
}

// The request is sent with compression. An error code and any other non-string reply both come
// back as empty text, so the caller sees no icon in either case.
QString TQUILRestClient::downloadProjectIcon(int32_t projectid) {
  auto js = CredentialsRequest();
  js->WriteInteger(ProjectID, projectid);
  const std::unique_ptr<TJSON> reply = Call(QStringLiteral("downloadProjectIcon"), js.get(), true);
  // An error code is no icon.
  return reply->Kind() == TJSONValueKind::vkString ? reply->AsString() : QString();
}

// Asks without compression and returns the whole reply.
std::unique_ptr<TJSON> TQUILRestClient::listProjectUsers(int32_t projectID) {
  auto js = CredentialsRequest();
  js->WriteInteger(ProjectID, projectID);
  return Call(QStringLiteral("listProjectUsers"), js.get(), false);
}

// This is the shared body of addProjectUser and editProjectUser. Both send the same six fields and
// differ only in Method. inform is written as a boolean.
int32_t TQUILRestClient::ProjectUserCall(const QString& Method, int32_t projectID, const QString& email,
                                         int32_t options, const QString& cloudsettings, bool Inform) {
  auto js = CredentialsRequest();
  js->WriteInteger(ProjectID, projectID);
  js->WriteString(UserEmail, email);
  js->WriteInteger(QStringLiteral("options"), options);
  js->WriteString(QStringLiteral("cloudsettings"), cloudsettings);
  js->WriteBoolean(QStringLiteral("inform"), Inform);
  return IntegerCall(Method, *js);
}

int32_t TQUILRestClient::addProjectUser(int32_t projectID, const QString& email, int32_t options,
                                        const QString& cloudsettings, bool Inform) {
  return ProjectUserCall(QStringLiteral("addProjectUser"), projectID, email, options, cloudsettings, Inform);
}

int32_t TQUILRestClient::editProjectUser(int32_t projectID, const QString& email, int32_t options,
                                         const QString& cloudsettings, bool Inform) {
  return ProjectUserCall(QStringLiteral("editProjectUser"), projectID, email, options, cloudsettings, Inform);
}

// Sends the project and the address only, with no options, settings or inform flag.
int32_t TQUILRestClient::deleteProjectUser(int32_t projectID, const QString& email) {
  auto js = CredentialsRequest();
  js->WriteInteger(ProjectID, projectID);
  js->WriteString(UserEmail, email);
  return IntegerCall(QStringLiteral("deleteProjectUser"), *js);
}

// Names no user besides the credentials, unlike validateProjectUserEmail, which adds the address
// under the useremail key.
int32_t TQUILRestClient::validateProjectUser(int32_t projectID) {
  auto js = CredentialsRequest();
  js->WriteInteger(ProjectID, projectID);
  return IntegerCall(QStringLiteral("validateProjectUser"), *js);
}

int32_t TQUILRestClient::validateProjectUserEmail(int32_t projectID, const QString& email) {
  auto js = CredentialsRequest();
  js->WriteInteger(ProjectID, projectID);
  js->WriteString(UserEmail, email);
  return IntegerCall(QStringLiteral("validateProjectUserEmail"), *js);
}

std::unique_ptr<TJSON> TQUILRestClient::listTasks(int32_t projectID) {
  auto js = CredentialsRequest();
  js->WriteInteger(ProjectID, projectID);
  return Call(QStringLiteral("listTasks"), js.get(), true);
}

// The task object goes under the task key beside the credentials; no projectid is written here.
int32_t TQUILRestClient::addTask(TJSON& task) {
  auto js = CredentialsRequest();
  js->WriteObject(QStringLiteral("task"), task, true);
  return IntegerCall(QStringLiteral("addTask"), *js);
}

int32_t TQUILRestClient::updateTask(int32_t /*projectID*/, TJSON& task) {
  auto js = CredentialsRequest();
  js->WriteObject(QStringLiteral("task"), task, true);
  return IntegerCall(QStringLiteral("updateTask"), *js);
}

// The batch goes under tasks, with projectid written beside it. One integer answers for the whole
// batch.
int32_t TQUILRestClient::updateTasks(int32_t projectid, TJSON& tasks) {
  auto js = CredentialsRequest();
  js->WriteInteger(ProjectID, projectid);
  js->WriteObject(QStringLiteral("tasks"), tasks, true);
  return IntegerCall(QStringLiteral("updateTasks"), *js);
}

// The task is addressed by its id alone, under taskid; no project id is sent.
int32_t TQUILRestClient::deleteTask(int32_t taskID) {
  auto js = CredentialsRequest();
  js->WriteInteger(QStringLiteral("taskid"), taskID);
  return IntegerCall(QStringLiteral("deleteTask"), *js);
}

std::unique_ptr<TJSON> TQUILRestClient::listUsers() {
  return Call(QStringLiteral("listUsers"), CredentialsRequest().get(), false);
}

// Differs from listUsers on the wire only in the method name and in asking for compression.
std::unique_ptr<TJSON> TQUILRestClient::listUsersEx() {
  return Call(QStringLiteral("listUsersEx"), CredentialsRequest().get(), true);
}

std::unique_ptr<TJSON> TQUILRestClient::listGroups() {
  return Call(QStringLiteral("listGroups"), CredentialsRequest().get(), true);
}

std::unique_ptr<TJSON> TQUILRestClient::getUserGroups() {
  return Call(QStringLiteral("getUserGroups"), CredentialsRequest().get(), false);
}

// The keys are sent exactly as written, mixed case included, and the address goes under the shared
// useremail key. Status, group and role travel as integers.
int32_t TQUILRestClient::addUser(const QString& userEmail, const QString& userName, const QString& userHash,
                                 int32_t userStatus, int32_t userGroupID, int32_t userRole) {
  auto js = CredentialsRequest();
  js->WriteString(UserEmail, userEmail);
  js->WriteString(QStringLiteral("username"), userName);
  js->WriteString(QStringLiteral("userhash"), userHash);
  js->WriteInteger(QStringLiteral("userstatus"), userStatus);
  js->WriteInteger(QStringLiteral("userGroupID"), userGroupID);
  js->WriteInteger(QStringLiteral("userRole"), userRole);
  return IntegerCall(QStringLiteral("addUser"), *js);
}

// The wire method is addGroup, in lower camel case, and the name is the only field besides the
// credentials.
int32_t TQUILRestClient::AddGroup(const QString& groupName) {
  auto js = CredentialsRequest();
  js->WriteString(QStringLiteral("groupname"), groupName);
  return IntegerCall(QStringLiteral("addGroup"), *js);
}

// The whole users array goes in a single request, and one integer from IntegerCall answers for the
// batch.
int32_t TQUILRestClient::updateUsers(TJSON& Users) {
  auto js = CredentialsRequest();
  js->WriteObject(QStringLiteral("users"), Users, true);
  return IntegerCall(QStringLiteral("updateUsers"), *js);
}

// Like updateUsers: every group goes in one array under groups, and one integer answers for the
// batch.
int32_t TQUILRestClient::updateGroups(TJSON& Groups) {
  auto js = CredentialsRequest();
  js->WriteObject(QStringLiteral("groups"), Groups, true);
  return IntegerCall(QStringLiteral("updateGroups"), *js);
}
