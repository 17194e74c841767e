// The facade's listings (projects, a project's tasks and users, the account's users and groups), the account
// administration calls, messages and service calls, and the listing job of the new-project dialog. A listing is
// read whole before anything of it is applied: a reply that lacks a member changes nothing and is a failure.

#include "QuillonCloud.h"

#include "base/Format.h"
#include "base/SysUtils.h"

#include <QSet>
#include <unordered_map>

namespace {

const QString kID = QStringLiteral("id");

// Callers read a reply that is not an array as the service's integer reply, that is, as an error
// code.
bool IsArray(const TJSON& Reply) {
  return Reply.Kind() == TJSONValueKind::vkArray;
}

// Every element an object with every named member.
bool AllHave(const TJSON& List, std::initializer_list<const char*> names) {
  // An empty list passes. ReadProjectTasks and listUsers therefore test Count themselves when they
  // need entries.
  for (qsizetype i = 0; i < List.Count(); ++i) {
    const TJSON* item = List.GetItem(i);
    if (item->Kind() != TJSONValueKind::vkObject)
      return false;
    for (const char* name : names)
      if (!item->Find(QLatin1String(name)))
        return false;
  }
  return true;
}

// Each caller checks these four members with AllHave before calling, so the reads here find them.
void ReadProjectUser(const TJSON& js, TQuillonProjectUser& User) {
  User.SetName(js.ReadString(QStringLiteral("name")));
  User.SetEmail(js.ReadString(QStringLiteral("Email")));
  User.SetOptions(js.ReadInteger(QStringLiteral("options")));
  User.SetCloudSettings(js.ReadString(QStringLiteral("CloudSettings")));
}

// With LastActivityRequired false, a missing "lastactivity" reads as 0. ListProjectInfo passes
// false because its check leaves that member out. The listing job passes true.
void ReadProjectInfo(const TJSON& js, TQuillonProjectInfo& Info, bool LastActivityRequired) {
  Info.Name = js.ReadString(QStringLiteral("Name"));
  Info.dbID = js.ReadInteger(kID);
  Info.Color = js.ReadInteger(QStringLiteral("color"));
  Info.SyncCode = js.ReadInteger(QStringLiteral("synccode"));
  Info.Lastactivity = LastActivityRequired ? js.ReadInteger(QStringLiteral("lastactivity"))
                                           : js.ReadInteger(QStringLiteral("lastactivity"), 0);
}

}  // namespace

// The connection must be allowed and the service's role must be 15 or above. Without a root object
// the answer is false.
bool CloudUserManagementAllowed() {
  return QuillonExists() && GetQuillon()->CloudConnectionAllowed() && CloudUserRole >= 15;
}

// ---------------------------------------------------------------------------------------------------------------
// Projects

int32_t TQuillonCloudFacade::ListProjectNames(TQuillonCloudNameList& ProjectList) {
  // A raised call gives -1 and a non-array reply gives its integer code. In both cases ProjectList
  // is untouched. A listing that lacks "Name" or "id" in any entry appends nothing.
  const std::unique_ptr<TJSON> reply = GuardedReply([&] { return rest->listProjects(); });
  if (!reply)
    return -1;
  if (!IsArray(*reply))
    return IntegerReply(*reply);
  if (!AllHave(*reply, {"Name", "id"}))
    return -1;
  for (qsizetype i = 0; i < reply->Count(); ++i) {
    const TJSON& js = *reply->GetItem(i);
    ProjectList.push_back({js.ReadString(QStringLiteral("Name")), js.ReadInteger(kID)});
  }
  return 0;
}

// Every failure gives nullptr: a raised call, an error reply (its code is lost) or an entry
// without one of the four members. Otherwise each entry becomes one info item in reply order.
std::unique_ptr<TQuillonProjectInfoList> TQuillonCloudFacade::ListProjectInfo() {
  std::unique_ptr<TJSON> reply;
  try {
    reply = rest->listProjects();
  } catch (const std::exception&) {
    return nullptr;
  }
  if (!IsArray(*reply) || !AllHave(*reply, {"Name", "id", "color", "synccode"}))
    return nullptr;
  auto list = std::make_unique<TQuillonProjectInfoList>();
  for (qsizetype i = 0; i < reply->Count(); ++i)
    ReadProjectInfo(*reply->GetItem(i), *list->Add(), false);
  return list;
}

// Only local projects with a server id (not 0) are indexed by that id. Listing entries for
// projects not held here are skipped.
int32_t TQuillonCloudFacade::UpdateCloudProjects() {
  TQuillon& q = *GetQuillon();
  std::unordered_map<int32_t, TQuillonProject*> index;
  for (qsizetype i = 0; i < q.Projects().Count(); ++i)
    if (TQuillonProject* project = q.Projects().GetProject(i); project->dbID() != 0)
      index.emplace(project->dbID(), project);
  const std::unique_ptr<TJSON> reply = GuardedReply([&] { return rest->listProjects(); });
  if (!reply)
    return -1;
  if (!IsArray(*reply))
    return IntegerReply(*reply);
  // The whole listing is checked before any project changes, so a single incomplete entry leaves
  // every project as it was and gives -1.
  if (!AllHave(*reply, {"id", "Color", "CloudSettings", "info", "options", "synccode"}))
    return -1;
  for (qsizetype i = 0; i < reply->Count(); ++i) {
    const TJSON& js = *reply->GetItem(i);
    const auto it = index.find(js.ReadInteger(kID));
    if (it == index.end())
      continue;
    TQuillonProject& project = *it->second;
    // Stored as they are: the setters would send them back to the service.
    project.StoreColor(js.ReadInteger(QStringLiteral("Color")));
    project.SetCloudSettings(TQuillonCloudSettings::CreateAs(js.ReadString(QStringLiteral("CloudSettings"))));
    project.StoreDescription(js.ReadString(QStringLiteral("info")));
    // "attr" is optional. Without it, the project keeps its attributes.
    if (const TJSON* attr = js.Find(QStringLiteral("attr")))
      project.StoreAttributes(attr->AsString());
    project.SetCloudOptions(js.ReadInteger(QStringLiteral("options")));
    project.SetSyncCode(js.ReadInteger(QStringLiteral("synccode")));
    // The task listing's result is not used. A failed or empty task listing keeps that project's
    // tasks and still lets the whole call give 0.
    ReadProjectTasks(project);
    // A repeated id is applied once.
    index.erase(it);
  }
  return 0;
}

int32_t TQuillonCloudFacade::ReadProjectTasks(TQuillonProject& Project) {
  // A raised call gives -1, and a non-array reply gives its integer code.
  const std::unique_ptr<TJSON> reply = GuardedReply([&] { return rest->listTasks(Project.dbID()); });
  if (!reply)
    return -1;
  if (!IsArray(*reply))
    return IntegerReply(*reply);
  // An empty list counts as a failure (-1), so a project is never left without tasks by this call.
  if (reply->Count() == 0)
    return -1;
  const TJSON* first = reply->GetItem(0);
  // An error can come as an array whose first element is an object with a negative "id". For
  // example, [{"id": -105}] gives -105. A first element without "id" reads as 0 and passes on.
  if (first->Kind() == TJSONValueKind::vkObject && first->ReadInteger(kID, 0) < 0)
    return first->ReadInteger(kID, 0);
  if (!AllHave(*reply, {"id", "name", "price", "tasktype", "isdefault", "vat"}))
    return -1;
  ReadTasks(*reply, Project.ProjectTasks());
  return 0;
}

// ---------------------------------------------------------------------------------------------------------------
// Project users

int32_t TQuillonCloudFacade::ListProjectUser(int32_t ProjectID, TQuillonProjectUserList& Users) {
  // The list is emptied before the call, so every failure leaves it empty.
  Users.Clear();
  const std::unique_ptr<TJSON> reply = GuardedReply([&] { return rest->listProjectUsers(ProjectID); });
  if (!reply)
    return -1;
  if (!IsArray(*reply))
    return IntegerReply(*reply);
  if (!AllHave(*reply, {"name", "Email", "options", "CloudSettings"}))
    return -1;
  for (qsizetype i = 0; i < reply->Count(); ++i)
    ReadProjectUser(*reply->GetItem(i), *Users.Add());
  return 0;
}

int32_t TQuillonCloudFacade::AddProjectUser(int32_t ProjectID, const QString& UserName, int32_t Option,
                                            const QString& UserSettings, bool InformUsers) {
  return Guarded([&] { return rest->addProjectUser(ProjectID, UserName, Option, UserSettings, InformUsers); });
}

int32_t TQuillonCloudFacade::EditProjectUser(int32_t ProjectID, const QString& UserName, int32_t Option,
                                             const QString& UserSettings, bool InformUsers) {
  return Guarded([&] { return rest->editProjectUser(ProjectID, UserName, Option, UserSettings, InformUsers); });
}

int32_t TQuillonCloudFacade::DeleteProjectUser(int32_t ProjectID, const QString& UserName) {
  return Guarded([&] { return rest->deleteProjectUser(ProjectID, UserName); });
}

int32_t TQuillonCloudFacade::ValidateUser(int32_t ProjectID) {
  return Guarded([&] { return rest->validateProjectUser(ProjectID); });
}

int32_t TQuillonCloudFacade::ValidateUserEmail(int32_t ProjectID, const QString& Email, bool* TransportFailed) {
  // local starts true, so an exception reports a transport failure together with -1. Otherwise
  // IsQUILError on the reply decides whether the code was made on this side or by the service.
  bool local = true;
  int32_t result = -1;
  try {
    auto js = TJSON::Create();
    rest->AddCredentials(*js);
    js->WriteInteger(QStringLiteral("projectid"), ProjectID);
    js->WriteString(QStringLiteral("useremail"), Email);
    const std::unique_ptr<TJSON> reply = rest->Call(QStringLiteral("validateProjectUserEmail"), js.get(), false);
    local = IsQUILError(reply.get());
    result = IntegerReply(*reply);
  } catch (const std::exception&) {
    result = -1;
  }
  if (TransportFailed)
    *TransportFailed = local;
  return result;
}

// ---------------------------------------------------------------------------------------------------------------
// Account users and groups

int32_t TQuillonCloudFacade::listUsers(TQuillonProjectUserList& Users) {
  // Cleared first: every failing path below leaves Users empty.
  Users.Clear();
  const std::unique_ptr<TJSON> reply = GuardedReply([&] { return rest->listUsers(); });
  if (!reply)
    return -1;
  // Unlike the other listings, a non-array reply gives -1 rather than an integer code. The
  // service's error comes instead as the first element's "resultcode".
  if (!IsArray(*reply) || reply->Count() == 0)
    return -1;
  const TJSON* first = reply->GetItem(0);
  if (first->Kind() != TJSONValueKind::vkObject)
    return -1;
  if (const int32_t code = first->ReadInteger(QStringLiteral("resultcode"), 0); code != 0)
    return code;
  if (!AllHave(*reply, {"name", "Email", "options", "CloudSettings"}))
    return -1;
  QSet<QString> seen;
  for (qsizetype i = 0; i < reply->Count(); ++i) {
    const TJSON& js = *reply->GetItem(i);
    const QString key = js.ReadString(QStringLiteral("Email")).toLower();
    if (seen.contains(key))
      continue;
    seen.insert(key);
    ReadProjectUser(js, *Users.Add());
  }
  return 0;
}

std::unique_ptr<TJSON> TQuillonCloudFacade::listUsersEx() {
  try {
    return rest->listUsersEx();
  } catch (const std::exception&) {
    return nullptr;
  }
}

std::unique_ptr<TJSON> TQuillonCloudFacade::ListGroups() {
  try {
    return rest->listGroups();
  } catch (const std::exception&) {
    return nullptr;
  }
}

int32_t TQuillonCloudFacade::AddUser(const QString& email, const QString& username, const QString& password,
                                     int32_t userStatus, int32_t userGroupID, int32_t userRole) {
  // Version 1 selects the current SHA-256 digest. An empty password is sent as an empty text
  // instead of the digest of an empty text.
  const QString hash = password.isEmpty() ? QString() : Hash(password, 1);
  return Guarded([&] { return rest->addUser(email, username, hash, userStatus, userGroupID, userRole); });
}

int32_t TQuillonCloudFacade::AddGroup(const QString& Name) {
  return Guarded([&] { return rest->AddGroup(Name); });
}

int32_t TQuillonCloudFacade::UpdateUsers(TJSON& Users) {
  return Guarded([&] { return rest->updateUsers(Users); });
}

int32_t TQuillonCloudFacade::UpdateGroups(TJSON& Groups) {
  return Guarded([&] { return rest->updateGroups(Groups); });
}

// ---------------------------------------------------------------------------------------------------------------
// Messages and service calls

int32_t TQuillonCloudFacade::GetMessages(TQuillonMessageList& Messages) {
  // Cleared first, so an error reply leaves the list empty.
  Messages.Clear();
  const std::unique_ptr<TJSON> reply = GuardedReply([&] { return rest->getMessages(); });
  if (!reply)
    return -1;
  // An integer reply is an error code. Any other reply that is not an array means no messages and
  // gives 0 with the list empty.
  if (reply->Kind() == TJSONValueKind::vkInteger)
    return IntegerReply(*reply);
  if (!IsArray(*reply))
    return 0;
  if (!AllHave(*reply, {"kind", "id", "time", "text"}))
    return -1;
  for (qsizetype i = 0; i < reply->Count(); ++i) {
    const TJSON& js = *reply->GetItem(i);
    // "time" is read as 64-bit cloud seconds and converted with CloudTimeToDateTime.
    Messages.Add(js.ReadInteger(QStringLiteral("kind")), js.ReadInteger(kID),
                 CloudTimeToDateTime(js.ReadInt64(QStringLiteral("time"))), js.ReadString(QStringLiteral("text")));
  }
  return 0;
}

// A zero or negative second count is treated like a failure and gives 0, just as an exception
// does.
TDateTime TQuillonCloudFacade::ServerTime() {
  try {
    const int32_t seconds = rest->ServerTime();
    return seconds > 0 ? CloudTimeToDateTime(seconds) : 0;
  } catch (const std::exception&) {
    return 0;
  }
}

QString TQuillonCloudFacade::GetURL() {
  try {
    return rest->getURL();
  } catch (const std::exception&) {
    return {};
  }
}

// Exceptions of building or sending the request pass to the caller. A reply that is not an object,
// or an object without "return", gives an empty text.
QString TQuillonCloudFacade::Echo(const QString& Text) {
  auto js = TJSON::Create();
  rest->AddCredentials(*js);
  js->WriteString(QStringLiteral("text"), Text);
  const std::unique_ptr<TJSON> reply = rest->Echo(*js);
  return reply->Kind() == TJSONValueKind::vkObject ? reply->ReadString(QStringLiteral("return"), QString()) : QString();
}

int32_t TQuillonCloudFacade::ReadProject(int32_t ProjectID, QString& ProjectName) {
  // An integer reply gives its code. Any other reply gives 0 only if it is an object with "Name";
  // otherwise ProjectName is untouched and the result is -1.
  const std::unique_ptr<TJSON> reply = GuardedReply([&] { return rest->readProject(ProjectID); });
  if (!reply)
    return -1;
  if (reply->Kind() == TJSONValueKind::vkInteger)
    return IntegerReply(*reply);
  const TJSON* name = reply->Kind() == TJSONValueKind::vkObject ? reply->Find(QStringLiteral("Name")) : nullptr;
  if (!name)
    return -1;
  ProjectName = name->AsString();
  return 0;
}

// Exceptions pass. The record count is the number of elements in the reply, so an empty reply adds
// no " - records" suffix.
void TQuillonCloudFacade::Benchmark(bool Compression) {
  const std::unique_ptr<TJSON> reply = rest->Benchmark(Compression);
  UpdatePerformance(static_cast<int32_t>(reply->Count()));
}

// Nothing happens without a root object. For example, count 12 sets "<statistics> - records: 12",
// and count 0 sets the statistics text alone.
void TQuillonCloudFacade::UpdatePerformance(int32_t count) {
  if (!QuillonExists())
    return;
  const QString performance = rest->Performance();
  GetQuillon()->SetCloudPerformance(count == 0 ? performance
                                               : Format(QStringLiteral("%s - records: %d"), {performance, count}));
}

// ---------------------------------------------------------------------------------------------------------------
// The listing job

bool TQuillonCloudListProjectsAndUsers::Start(QObject* obj, TDone OnDone) {
  // The worker's queue takes ownership of the job. Its answer is the result: false when no job is
  // taken.
  return TQUILRestThread::Enqueue(std::make_unique<TQuillonCloudListProjectsAndUsers>(obj, std::move(OnDone)));
}

// fProjects starts as an empty list, so Projects() is not null even when the exchange fails.
TQuillonCloudListProjectsAndUsers::TQuillonCloudListProjectsAndUsers(QObject* obj, TDone OnDone)
    : fOnDone(std::move(OnDone)), fObj(obj), fProjects(std::make_unique<TQuillonProjectInfoList>()) {
  // The account is read here, on the GUI thread.
  if (QuillonExists()) {
    // The account is copied here because Perform runs on the worker and must not touch the model.
    fEmail = GetQuillon()->CloudEmail();
    fPassword = GetQuillon()->CloudPassword();
  }
  fDoPerformAfter = true;
}

void TQuillonCloudListProjectsAndUsers::Perform() {
  // A client of its own is built from the copied account for the worker thread. It is released
  // when Perform ends.
  const std::unique_ptr<TQUILRestClient> rest = TQuillonCloudFacade::CreateRest(fEmail, fPassword, true);
  const std::unique_ptr<TJSON> reply = rest->listProjectsAndUsers();
  // A non-object reply is an integer code. The lists stay empty, and fResponse holds that code.
  if (reply->Kind() != TJSONValueKind::vkObject) {
    fResponse = IntegerReply(*reply);
    return;
  }
  // Read whole first: a missing member fails the step and the lists stay empty.
  auto projects = std::make_unique<TQuillonProjectInfoList>();
  TQuillonCloudNameList users;
  const TJSON* list = reply->Find(QStringLiteral("Projects"));
  if (!list || list->Kind() != TJSONValueKind::vkArray)
    throw EJSONException(QStringLiteral("Object member Projects not found in JSON node"));
  for (qsizetype i = 0; i < list->Count(); ++i)
    ReadProjectInfo(*list->GetItem(i), *projects->Add(), true);
  list = reply->Find(QStringLiteral("Users"));
  if (!list || list->Kind() != TJSONValueKind::vkArray)
    throw EJSONException(QStringLiteral("Object member Users not found in JSON node"));
  for (qsizetype i = 0; i < list->Count(); ++i) {
    const TJSON& js = *list->GetItem(i);
    users.push_back({js.ReadString(QStringLiteral("Name")), js.ReadInteger(kID)});
  }
  // The results are stored only after both arrays have been read, so a requester never sees
  // projects without users.
  fResponse = 0;
  fProjects = std::move(projects);
  fUsers = std::move(users);
}

void TQuillonCloudListProjectsAndUsers::PerformAfter(bool Failed) {
  // Both debug lines go out even when the requester is gone. After a failure, the "Done" line
  // follows the failure line.
  if (Failed)
    TQUILRestClient::Debug(fObj, QStringLiteral("Call projectlist failed..."));
  TQUILRestClient::Debug(fObj, QStringLiteral("Call projectlist Done."));
  // Only a requester that is still registered hears of the job. A closed window (fObj null) is
  // never registered, so it is skipped.
  if (!IsCloudFormRegistered(fObj))
    return;
  // A failed step overrides any code Perform stored, so the callback always reads -1 after an
  // exception.
  if (Failed)
    fResponse = -1;
  if (fOnDone)
    fOnDone(*this);
}
