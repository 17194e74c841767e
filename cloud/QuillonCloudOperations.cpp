// The facade's operations on single shared projects and tasks: the blocking synchronisation, project values,
// creation and deletion, the task operations with the merge of the account's task list, and the project icon.

#include "QuillonCloud.h"

#include "base/SysUtils.h"

#include <QScopeGuard>
#include <unordered_map>
#include <unordered_set>

namespace {

// Keys shared by the task object, the task listings and the project entries of the sync reply.
const QString kID = QStringLiteral("id");
const QString kName = QStringLiteral("name");

// The task object of the protocol.
std::unique_ptr<TJSON> TaskToJSON(const TQuillonTask& Task) {
  // exprice is always sent as 0 and tasktype as the enum's integer value.
  auto js = TJSON::Create();
  js->WriteInteger(kID, Task.dbID());
  js->WriteString(kName, Task.Name());
  js->WriteDouble(QStringLiteral("price"), Task.Price());
  js->WriteBoolean(QStringLiteral("isdefault"), Task.IsDefault());
  js->WriteInteger(QStringLiteral("tasktype"), static_cast<int32_t>(Task.TaskType()));
  js->WriteDouble(QStringLiteral("vat"), Task.VAT());
  js->WriteInteger(QStringLiteral("exprice"), 0);
  return js;
}

// Whether a task listing failed: an integer (or other non-list) reply, or a first element with a negative id.
// Code is the failure's code.
bool TaskListFailed(const TJSON& Reply, bool EmptyFails, int32_t& Code) {
  // A non-array reply is read as a code by IntegerReply. An empty list fails only when EmptyFails
  // is set and leaves Code at -1 either way; a first element that is not an object counts as id
  // -1.
  if (Reply.Kind() != TJSONValueKind::vkArray) {
    Code = IntegerReply(Reply);
    return true;
  }
  if (Reply.Count() == 0) {
    Code = -1;
    return EmptyFails;
  }
  const TJSON* first = Reply.GetItem(0);
  const int32_t id = first->Kind() == TJSONValueKind::vkObject ? first->ReadInteger(kID, 0) : -1;
  // Only the first element is checked: a listing starting with id -3 fails with Code -3, while a
  // bad later element passes.
  if (id < 0) {
    Code = id;
    return true;
  }
  return false;
}

// Whether a local task's server id is one of the listing's.
bool KnowsAnyTask(const TJSON& Listing, const TQuillonTaskList& Tasks) {
  // Local tasks with dbID 0 or below never match, so unshared tasks do not count as known.
  std::unordered_set<int32_t> ids;
  for (qsizetype i = 0; i < Listing.Count(); ++i)
    ids.insert(Listing.GetItem(i)->ReadInteger(kID));
  for (qsizetype i = 0; i < Tasks.Count(); ++i)
    if (Tasks.GetTask(i)->dbID() > 0 && ids.count(Tasks.GetTask(i)->dbID()))
      return true;
  return false;
}

// Every element of a task listing is a task object.
bool AreTasks(const TJSON& Reply) {
  // An empty array passes; only the presence of each key is checked, not its value kind.
  for (qsizetype i = 0; i < Reply.Count(); ++i) {
    const TJSON* t = Reply.GetItem(i);
    if (t->Kind() != TJSONValueKind::vkObject)
      return false;
    for (const char* name : {"id", "name", "price", "tasktype", "isdefault", "vat"})
      if (!t->Find(QLatin1String(name)))
        return false;
  }
  return true;
}

}  // namespace

// Any std::exception from the call becomes -1, the general failure code.
int32_t TQuillonCloudFacade::Guarded(const std::function<int32_t()>& call) {
  try {
    return call();
  } catch (const std::exception&) {
    return -1;
  }
}

// Like Guarded for calls returning a reply: an exception gives nullptr.
std::unique_ptr<TJSON> TQuillonCloudFacade::GuardedReply(const std::function<std::unique_ptr<TJSON>()>& call) {
  try {
    return call();
  } catch (const std::exception&) {
    return nullptr;
  }
}

// ---------------------------------------------------------------------------------------------------------------
// Blocking synchronisation

int32_t TQuillonCloudFacade::SynchronizeProjects(const std::vector<TQuillonProject*>& Projects, TQuillonSyncMode Mode,
                                                 QString* Reason) {
  // Sends the given projects' ids in the mode's request and blocks for the reply; validation
  // failures throw, service error codes are returned, and nothing is applied until every check has
  // passed.
  GetNewSyncHandle();
  std::vector<int32_t> ids;
  for (const TQuillonProject* project : Projects)
    ids.push_back(project->dbID());
  auto request = TJSON::Create();
  rest->AddCredentials(*request);
  std::vector<std::pair<int32_t, int64_t>> sent;
  BuildSyncRequest(ids, Mode, *request, sent);
  // The request's projects in order, as the reply's entries answer them.
  const std::vector<int32_t> requested = RequestedProjects(*request);
  // Unless the reply is applied whole, the next incremental run is a full one.
  bool whole = false;
  // Fires on each return and on the exceptions thrown below; only the last assignment to whole can
  // stop the reset.
  const auto incomplete = qScopeGuard([&] {
    if (!whole)
      ResetSyncState();
  });
  const std::unique_ptr<TJSON> reply = rest->Retrieve(*request);
  // A non-object reply is an error code; the projects it reports unavailable are still kept, with
  // no refused ids.
  if (reply->Kind() != TJSONValueKind::vkObject) {
    const int32_t result = IntegerReply(*reply);
    if (Reason && result != 0)
      *Reason = SyncFailureReason(result, QUILErrorReason(reply.get()));
    KeepUnservedProjects(UnavailableProjects(requested, *reply), {}, nullptr);
    return result;
  }
  NullMissingProjectIDs(*reply);
  // The whole reply is checked before anything of it is applied.
  if (!CheckSyncReply(*reply, Mode))
    throw Exception(QStringLiteral("Unexpected response"));
  const TJSON* entries = reply->Find(QStringLiteral("projects"));
  const qsizetype count = entries ? entries->Count() : 0;
  // Entries answer requests by position: more entries than requests, or an entry whose positive id
  // differs from the project requested at its index, means the reply cannot be matched. A null or
  // non-positive id is allowed anywhere.
  if (count > static_cast<qsizetype>(requested.size()))
    throw Exception(QStringLiteral("Unexpected response"));
  for (qsizetype i = 0; i < count; ++i) {
    const TJSON* id = entries->GetItem(i)->Find(kID);
    if (id && !id->IsNull() && id->AsInteger() > 0 && id->AsInteger() != requested[static_cast<size_t>(i)])
      throw Exception(QStringLiteral("Unexpected response"));
  }

  int32_t response = 0;
  std::vector<int32_t> refused;
  // A negative response returns before client numbers and performance are touched, and the guard
  // then resets the sync state.
  const int32_t records = ApplySyncReply(*reply, Mode, sent, response, &refused);
  if (response < 0) {
    if (Reason)
      *Reason = SyncFailureReason(response, QString());
    return response;
  }
  // Client numbers are set by position only for entries with a positive id whose project is still
  // in the local list.
  for (qsizetype i = 0; i < count; ++i) {
    const TJSON* client = entries->GetItem(i)->Find(QStringLiteral("clientNumber"));
    TQuillonProject* project = GetQuillon()->Projects().GetByID(requested[static_cast<size_t>(i)]);
    // Here an empty client number from the service replaces the local one too.
    if (client && project && entries->GetItem(i)->ReadInteger(kID, 0) > 0)
      project->SetClientNumber(client->AsString());
  }
  KeepUnservedProjects(UnavailableProjects(requested, *reply), refused, nullptr);
  UpdatePerformance(records);
  // A post run never counts as whole, so even after a successful post the next incremental run is
  // a full one.
  whole = Mode != TQuillonSyncMode::smPost;
  return 0;
}

// Failures reach the model's OnCloudError hook: an exception with its message and -1, a negative
// result with the reason from SynchronizeProjects. Positive results are returned without a report.
int32_t TQuillonCloudFacade::Synchronize(const std::vector<TQuillonProject*>& Projects, TQuillonSyncMode Mode) {
  int32_t result = -1;
  QString reason;
  try {
    result = SynchronizeProjects(Projects, Mode, &reason);
  } catch (const std::exception& e) {
    if (QuillonExists() && GetQuillon()->OnCloudError)
      GetQuillon()->OnCloudError(nullptr, -1, QString::fromUtf8(e.what()));
    return -1;
  }
  if (result < 0 && QuillonExists() && GetQuillon()->OnCloudError)
    GetQuillon()->OnCloudError(nullptr, result, reason);
  return result;
}

int32_t TQuillonCloudFacade::PostAtEnd(int Seconds) {
  // The background rest thread is stopped first; the facade then gets its own client, with all
  // three timeouts set to Seconds.
  TQUILRestThread::SafeTerminate(true, true);
  TQuillonCloudFacade cloud;
  cloud.rest = CreateRest(true);
  cloud.rest->SetTimeouts(Seconds, Seconds, Seconds);
  return cloud.Synchronize({}, TQuillonSyncMode::smPost);
}

// ---------------------------------------------------------------------------------------------------------------
// Projects

int32_t TQuillonCloudFacade::SetProjectName(int32_t ProjectID, const QString& ProjectName) {
  // Check receives every result, -1 from an exception included.
  const int32_t result = Guarded([&] { return rest->setProjectName(ProjectID, ProjectName); });
  Check(result);
  return result;
}

int32_t TQuillonCloudFacade::SetProjectColor(TQuillonProject& Project) {
  const int32_t result = SetProjectColor(Project.dbID(), Project.Color());
  Check(result);
  return result;
}

// This overload leaves the result unchecked; the project overload passes it to Check.
int32_t TQuillonCloudFacade::SetProjectColor(int32_t ProjectID, TColor Color) {
  return Guarded([&] { return rest->setProjectColor(ProjectID, Color); });
}

int32_t TQuillonCloudFacade::SetProjectCloudAttr(TQuillonProject& Project) {
  const int32_t result = Guarded([&] { return rest->setProjectAttr(Project.dbID(), Project.Attributes()); });
  Check(result);
  return result;
}

int32_t TQuillonCloudFacade::SetProjectCloudInfo(TQuillonProject& Project) {
  return Guarded([&] { return rest->setProjectInfo(Project.dbID(), Project.Description()); });
}

int32_t TQuillonCloudFacade::SetProjectCloudSettings(TQuillonProject& Project) {
  return Guarded([&] { return rest->setProjectCloudSettings(Project.dbID(), Project.CloudSettings().CloudSettings()); });
}

int32_t TQuillonCloudFacade::DeleteProject(int32_t ProjectID) {
  const int32_t result = Guarded([&] { return rest->deleteProject(ProjectID); });
  Check(result);
  return result;
}

int32_t TQuillonCloudFacade::AddProject(const QString& RemoteProjectName, TColor ProjectColor, TJSON* Users,
                                        int32_t& ProjectID) {
  // ProjectID stays -1 on every failure path; only an object reply with a positive integer id sets
  // it and returns 0, and any other non-null reply is read as a code.
  ProjectID = -1;
  const std::unique_ptr<TJSON> reply =
      GuardedReply([&] { return rest->addProject(RemoteProjectName, ProjectColor, Users); });
  if (!reply)
    return -1;
  if (!reply || reply->IsNull())
    return -1;
  if (reply->Kind() == TJSONValueKind::vkObject) {
    const TJSON* id = reply->Find(kID);
    if (!id || id->Kind() != TJSONValueKind::vkInteger || id->AsInteger() <= 0)
      return -1;
    ProjectID = id->AsInteger();
    return 0;
  }
  return IntegerReply(*reply);
}

// ---------------------------------------------------------------------------------------------------------------
// Tasks

int32_t TQuillonCloudFacade::AddTask(TQuillonTask& aTask) {
  // A positive result is the service's id for the new task and is stored as its dbID before Check
  // sees it.
  const int32_t result = Guarded([&] {
    const auto task = TaskToJSON(aTask);
    return rest->addTask(*task);
  });
  if (result > 0)
    aTask.SetdbID(result);
  Check(result);
  return result;
}

int32_t TQuillonCloudFacade::UpdateTask(int32_t /*ProjectID*/, const TQuillonTask& aTask) {
  const int32_t result = Guarded([&] {
    const auto task = TaskToJSON(aTask);
    // The project id is not passed on; the request goes out with 0.
    return rest->updateTask(0, *task);
  });
  Check(result);
  return result;
}

int32_t TQuillonCloudFacade::UpdateTasks(int32_t ProjectID, const TQuillonTaskList& aTaskList) {
  const int32_t result = Guarded([&] {
    // An empty list travels as null.
    auto tasks = TJSON::Create();
    for (qsizetype i = 0; i < aTaskList.Count(); ++i)
      tasks->Add(TaskToJSON(*aTaskList.GetTask(i)));
    return rest->updateTasks(ProjectID, *tasks);
  });
  Check(result);
  return result;
}

int32_t TQuillonCloudFacade::DeleteTask(int32_t taskID) {
  const int32_t result = Guarded([&] { return rest->deleteTask(taskID); });
  Check(result);
  return result;
}

std::unique_ptr<TJSON> TQuillonCloudFacade::AccountTasks(TQUILRestClient& Rest, int32_t& Code) {
  // Project 0 asks for the account-wide list. Code is -1 on success too; a failed listing gives
  // TaskListFailed's code, and an empty listing counts as success.
  std::unique_ptr<TJSON> reply = GuardedReply([&] { return Rest.listTasks(0); });
  Code = -1;
  if (!reply || TaskListFailed(*reply, false, Code))
    return nullptr;
  if (!AreTasks(*reply)) {
    Code = -1;
    return nullptr;
  }
  return reply;
}

int32_t TQuillonCloudFacade::ListTasks() {
  int32_t code = 0;
  const std::unique_ptr<TJSON> reply = AccountTasks(*rest, code);
  // Success returns the number of tasks the merge added locally, failure the listing's code.
  return reply ? MergeTasks(*reply) : code;
}

int32_t TQuillonCloudFacade::JoinAccountTasks() {
  TQuillonTaskList& tasks = GetQuillon()->Tasks();
  // Without local global tasks nothing is joined and no request is sent.
  if (tasks.Count() == 0)
    return 0;
  int32_t code = 0;
  const std::unique_ptr<TJSON> reply = AccountTasks(*rest, code);
  if (!reply)
    return code;
  // Merged with an empty listing, every global task is created in the account.
  if (reply->Count() == 0)
    MergeTasks(*reply);
  else if (!KnowsAnyTask(*reply, tasks))
    ReadTasks(*reply, tasks);
  return 0;
}

// Collects the local tasks with dbID 0 with their UID, name and protocol object, so ShareTasks can
// send them from the copies and StoreSharedTaskIDs can find them again by UID.
TUnsharedTasks TQuillonCloudFacade::UnsharedTasks() {
  TUnsharedTasks unshared;
  const TQuillonTaskList& tasks = GetQuillon()->Tasks();
  for (qsizetype i = 0; i < tasks.Count(); ++i)
    if (const TQuillonTask* task = tasks.GetTask(i); task->dbID() == 0)
      unshared.push_back({task->UID(), task->Name(), TaskToJSON(*task)});
  return unshared;
}

void TQuillonCloudFacade::ShareTasks(TQUILRestClient& Rest, TUnsharedTasks& Tasks) {
  if (Tasks.empty())
    return;
  int32_t code = 0;
  // If the listing fails nothing is shared and every ID stays as it was.
  const std::unique_ptr<TJSON> listing = AccountTasks(Rest, code);
  if (!listing)
    return;
  // The account's tasks by exact name; of two with one name the first counts.
  std::unordered_map<QString, int32_t> ids;
  for (qsizetype i = 0; i < listing->Count(); ++i)
    ids.emplace(listing->GetItem(i)->ReadString(kName), listing->GetItem(i)->ReadInteger(kID));
  for (TUnsharedTask& task : Tasks) {
    // A name already in the account reuses its id without creating anything: local "Design"
    // against account "Design" with id 12 gets ID 12 and Created stays false.
    if (const auto it = ids.find(task.Name); it != ids.end()) {
      task.ID = it->second;
      continue;
    }
    // A failed creation leaves the task without an id; a created name joins the map, so a later
    // task with the same name reuses it.
    const int32_t id = Guarded([&] { return Rest.addTask(*task.Task); });
    if (id <= 0)
      continue;
    task.ID = id;
    task.Created = true;
    ids.emplace(task.Name, id);
  }
}

// Ids are written back by UID only to tasks that are still unshared. A task created on the service
// whose local copy has gone meanwhile is returned for deletion; a reused account task never is.
std::vector<int32_t> TQuillonCloudFacade::StoreSharedTaskIDs(const TUnsharedTasks& Tasks) {
  std::vector<int32_t> deleted;
  const TQuillonTaskList& tasks = GetQuillon()->Tasks();
  for (const TUnsharedTask& shared : Tasks) {
    if (shared.ID <= 0)
      continue;
    TQuillonTask* task = tasks.GetByUID(shared.UID);
    if (!task) {
      if (shared.Created)
        deleted.push_back(shared.ID);
    } else if (task->dbID() == 0) {
      task->SetdbID(shared.ID);
    }
  }
  return deleted;
}

// Local removal follows whatever DeleteTask returns; the backwards walk keeps RemoveAt from
// shifting the indices still to be visited.
void TQuillonCloudFacade::DeleteGlobalTasks(const std::vector<int32_t>& IDs) {
  TQuillonTaskList& tasks = GetQuillon()->Tasks();
  for (const int32_t id : IDs) {
    DeleteTask(id);
    for (qsizetype i = tasks.Count() - 1; i >= 0; --i)
      if (tasks.GetTask(i)->dbID() == id)
        tasks.RemoveAt(i);
  }
}

int32_t TQuillonCloudFacade::MergeTasks(const TJSON& Listing) {
  TQuillonTaskList& tasks = GetQuillon()->Tasks();
  // The local tasks by exact name; of two with one name the later one counts.
  std::unordered_map<QString, TQuillonTask*> index;
  // A later task overwrites an earlier one of the same name in the map.
  for (qsizetype i = 0; i < tasks.Count(); ++i)
    index[tasks.GetTask(i)->Name()] = tasks.GetTask(i);
  int32_t added = 0;
  for (qsizetype i = 0; i < Listing.Count(); ++i) {
    const TJSON& js = *Listing.GetItem(i);
    const QString name = js.ReadString(kName);
    TQuillonTask* task = nullptr;
    // Erasing the match makes a second listing entry with the same name create a new local task
    // rather than overwrite the first.
    if (const auto it = index.find(name); it != index.end()) {
      task = it->second;
      index.erase(it);
    } else {
      task = tasks.Add(name);
      ++added;
    }
    ReadTask(js, *task);
  }
  // The tasks the server does not have are created there, in list order.
  for (qsizetype i = 0; i < tasks.Count(); ++i) {
    TQuillonTask* task = tasks.GetTask(i);
    const auto it = index.find(task->Name());
    if (it == index.end() || it->second != task)
      continue;
    task->SetdbID(0);
    tasks.AddToCloud(*task);
  }
  // Counts only the tasks created locally from the listing.
  return added;
}

// ---------------------------------------------------------------------------------------------------------------
// Icons

int32_t TQuillonCloudFacade::UploadProjectIcon(TQuillonProject& Project) {
  const int32_t result = Guarded([&] { return rest->uploadProjectIcon(Project.dbID(), EncodeProjectImage(Project)); });
  // 0 clears the stored hash, -105 sets it to "local", and any other code leaves it unchanged.
  if (result == 0)
    Project.SetImageHash(QString());
  else if (result == -105)
    Project.SetImageHash(QStringLiteral("local"));
  return result;
}

int32_t TQuillonCloudFacade::DownloadProjectIcon(TQuillonProject& Project) {
  // A missing data folder is an exception here, not a returned code.
  if (CloudDataFolder.isEmpty())
    throw Exception(QStringLiteral("No data folder"));
  std::unique_ptr<TJSON> reply;
  std::unique_ptr<TJSON> info;
  try {
    auto js = TJSON::Create();
    rest->AddCredentials(*js);
    js->WriteInteger(QStringLiteral("projectid"), Project.dbID());
    reply = rest->Call(QStringLiteral("downloadProjectIcon"), js.get(), true);
  } catch (const std::exception&) {
    return -1;
  }
  // Only a text is an icon: an error reply gives its code.
  if (reply->Kind() != TJSONValueKind::vkString)
    return IntegerReply(*reply);
  if (reply->AsString().isEmpty())
    return -1;
  // The hash comes from a second request; the image is stored only when that reply has an
  // ImageHash field, and the hash is set only after storing succeeds, so a failed store keeps the
  // old hash.
  try {
    info = rest->readProject(Project.dbID());
  } catch (const std::exception&) {
    return -1;
  }
  const TJSON* hash = info->Kind() == TJSONValueKind::vkObject ? info->Find(QStringLiteral("ImageHash")) : nullptr;
  if (!hash)
    return IntegerReply(*info);
  const int32_t stored = StoreProjectImage(Project, reply->AsString());
  if (stored != 0)
    return stored;
  Project.SetImageHash(hash->AsString());
  return 0;
}
