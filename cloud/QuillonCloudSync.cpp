// The synchronisation of shared projects: the request, the check and application of the reply, the activity
// exchange and the asynchronous job.

#include "QuillonCloud.h"

#include "base/Format.h"
#include "base/SysUtils.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace {

// Time of the last full run over all cloud projects. A changes run over all projects is turned
// into a full one once Now() is more than 0.75 past this value. ResetSyncState sets it back to
// zero, so the next such run is measured from zero.
TDateTime LastFullSync = 0;

// The role of a project's read-only member.
constexpr int32_t ReadOnlyRole = 3;

// Member names, made once.
const QString kID = QStringLiteral("id");
const QString kUserName = QStringLiteral("username");
const QString kUID = QStringLiteral("uid");
const QString kProject = QStringLiteral("project");
const QString kStartTime = QStringLiteral("starttime");
const QString kEndTime = QStringLiteral("endtime");
const QString kDescription = QStringLiteral("description");
const QString kTaskName = QStringLiteral("taskname");
const QString kPrice = QStringLiteral("price");
const QString kExPrice = QStringLiteral("exprice");
const QString kStatus = QStringLiteral("status");
const QString kStatusType = QStringLiteral("statustype");
const QString kInvoice = QStringLiteral("invoice");
const QString kTaskType = QStringLiteral("tasktype");
const QString kDeleted = QStringLiteral("deleted");
const QString kActive = QStringLiteral("active");
const QString kSyncCode = QStringLiteral("synccode");
const QString kActivities = QStringLiteral("activities");
const QString kProjects = QStringLiteral("projects");
const QString kTasks = QStringLiteral("tasks");
const QString kName = QStringLiteral("name");
const QString kMessages = QStringLiteral("messages");
const QString kIsDefault = QStringLiteral("isdefault");
const QString kVAT = QStringLiteral("vat");

using TSent = std::vector<std::pair<int32_t, int64_t>>;

// A new member of an object that is being written (no lookup: the names are known to be new).
TJSON* Member(TJSON& obj, const QString& name) {
  auto child = std::make_unique<TJSON>();
  child->SetName(name);
  // The returned pointer is the child as stored in obj, so callers fill it after insertion; the
  // one for kSyncCode is left without a value.
  return obj.Add(std::move(child));
}

// A missing member (null pointer) fails. Every kind except array and object passes.
bool IsScalar(const TJSON* node) {
  return node && node->Kind() != TJSONValueKind::vkArray && node->Kind() != TJSONValueKind::vkObject;
}

// Each listed name must be present and scalar. One missing or nested member fails the whole set,
// and an empty list holds.
bool HasScalars(const TJSON& obj, std::initializer_list<const QString*> names) {
  for (const QString* name : names)
    if (!IsScalar(obj.Find(*name)))
      return false;
  return true;
}

// Absent, or a scalar.
bool OptionalScalar(const TJSON& obj, const QString& name) {
  const TJSON* node = obj.Find(name);
  return !node || IsScalar(node);
}

// Stricter than IsScalar: a float or string fails even where it could be read as a number. This is
// used for ids and times that are read with ReadInt64.
bool IsIntegerMember(const TJSON& obj, const QString& name) {
  const TJSON* node = obj.Find(name);
  return node && node->Kind() == TJSONValueKind::vkInteger;
}

// Every element an object for which check holds; absent counts as none.
template <class Check>
bool ListOf(const TJSON& obj, const QString& name, Check check) {
  const TJSON* list = obj.Find(name);
  if (!list)
    return true;
  if (list->Kind() != TJSONValueKind::vkArray)
    return false;
  // Any non-object element fails the list, so later code can read every item as an object without
  // checking its kind.
  for (qsizetype i = 0; i < list->Count(); ++i) {
    const TJSON* item = list->GetItem(i);
    if (item->Kind() != TJSONValueKind::vkObject || !check(*item))
      return false;
  }
  return true;
}

bool IsTask(const TJSON& t) {
  // These are the members that ReadTask and ApplyAccountTasks read from each task.
  return HasScalars(t, {&kID, &kName, &kPrice, &kTaskType, &kIsDefault, &kVAT});
}

bool IsActivity(const TJSON& a) {
  // uid must be a non-zero integer because it is the key that matches reply activities to local
  // ones in ByUID, Unconfirmed and Settle.
  return HasScalars(a, {&kDescription, &kTaskName, &kPrice, &kStatus, &kStatusType, &kInvoice, &kTaskType,
                        &kDeleted, &kUserName, &kActive}) &&
         IsIntegerMember(a, kID) && IsIntegerMember(a, kUID) && a.ReadInt64(kUID) != 0 &&
         IsIntegerMember(a, kStartTime) && IsIntegerMember(a, kEndTime);
}

bool IsProjectEntry(const TJSON& p) {
  const TJSON* id = p.Find(kID);
  // A missing id fails. NullMissingProjectIDs writes one beforehand, so that an entry without an
  // id still reaches the check below.
  if (!IsScalar(id))
    return false;
  // An entry without an id names a project the account cannot use; nothing else of it is read.
  if (id->AsInteger() <= 0)
    return true;
  static const QString options = QStringLiteral("options"), color = QStringLiteral("color"),
                       settings = QStringLiteral("cloudsettings"), info = QStringLiteral("info"),
                       attr = QStringLiteral("attr"), client = QStringLiteral("clientNumber"),
                       image = QStringLiteral("image"), imagehash = QStringLiteral("imagehash");
  // attr, clientNumber and image are optional, matching the Find and default reads in
  // ApplySyncReply. imagehash is required only when image is present, because it is read only
  // then.
  return HasScalars(p, {&options, &kSyncCode, &color, &settings, &info, &kName}) && OptionalScalar(p, attr) &&
         OptionalScalar(p, client) && OptionalScalar(p, image) && (!p.Find(image) || IsScalar(p.Find(imagehash))) &&
         ListOf(p, kTasks, IsTask) && ListOf(p, kActivities, IsActivity);
}

bool IsMessage(const TJSON& m) {
  static const QString kind = QStringLiteral("kind"), time = QStringLiteral("time"), text = QStringLiteral("text");
  // These are the four members that ApplySyncReply copies into CloudMessages.
  return HasScalars(m, {&kind, &kID, &time, &text});
}

// The project's activities by their own id.
std::unordered_map<int64_t, TQuillonActivity*> ByUID(const TQuillonProject& project) {
  std::unordered_map<int64_t, TQuillonActivity*> index;
  const TQuillonActivityListOwner& activities = project.Activities();
  index.reserve(static_cast<size_t>(activities.Count()));
  for (qsizetype i = 0; i < activities.Count(); ++i)
    index.emplace(activities.GetActivity(i)->ID(), activities.GetActivity(i));
  return index;
}

// The sent activities by project.
std::unordered_map<int32_t, std::vector<int64_t>> SentByProject(const TSent& sent) {
  std::unordered_map<int32_t, std::vector<int64_t>> byProject;
  // Each project's uids keep the order in which BuildSyncRequest sent them.
  for (const auto& [project, uid] : sent)
    byProject[project].push_back(uid);
  return byProject;
}

// The sent activities of a project that the reply's activities do not confirm, as they are now.
std::unordered_set<const TQuillonActivity*> Unconfirmed(const TQuillonProject& project, const std::vector<int64_t>& sent,
                                                        const std::unordered_set<int64_t>& confirmed) {
  // Only sent activities still msPending qualify. One changed again after the request is
  // msModified, and one removed meanwhile is not in the index. Example: sent {10, 11, 12}, reply
  // confirms {10}, 11 is still pending and 12 was edited, so the result holds only 11.
  std::unordered_set<const TQuillonActivity*> unconfirmed;
  if (sent.empty())
    return unconfirmed;
  const auto index = ByUID(project);
  for (int64_t uid : sent) {
    const auto it = index.find(uid);
    if (it != index.end() && !confirmed.count(uid) && it->second->Modified() == TQuillonActivityModified::msPending)
      unconfirmed.insert(it->second);
  }
  return unconfirmed;
}

// Frees every activity that has no local change since the request and is not an unconfirmed sent one.
void ClearUnmodified(TQuillonProject& project, const std::unordered_set<const TQuillonActivity*>& keep) {
  TQuillonActivityListOwner& activities = project.Activities();
  // The list is walked backwards so Delete(i) shifts only entries that have already been visited.
  for (qsizetype i = activities.Count() - 1; i >= 0; --i) {
    const TQuillonActivity* a = activities.GetActivity(i);
    // msPending counts as unmodified here. A sent activity that the reply confirmed is dropped and
    // comes back as the server's copy.
    if (a->Modified() != TQuillonActivityModified::msModified && !keep.count(a))
      activities.Delete(i);
  }
}

// Frees the deleted activities but the unconfirmed sent ones.
void PurgeDeleted(TQuillonProject& project, const std::unordered_set<const TQuillonActivity*>& keep) {
  TQuillonActivityListOwner& activities = project.Activities();
  for (qsizetype i = activities.Count() - 1; i >= 0; --i) {
    const TQuillonActivity* a = activities.GetActivity(i);
    if (a->Deleted() && !keep.count(a))
      activities.Delete(i);
  }
}

// The timers listed as running elsewhere whose activity the project no longer holds (a full run's reply left it
// out, a deletion purged it) are forgotten.
void ForgetGoneRemoteTimers(TQuillonProject& project) {
  // The list holds server ids (dbID), matched against the dbIDs of the activities that remain.
  TIntegerList& remote = project.ActiveRemoteActivities();
  if (remote.Count() == 0)
    return;
  std::unordered_set<int32_t> held;
  const TQuillonActivityListOwner& activities = project.Activities();
  // Deleted activities do not count as held, so the timer of one that is marked deleted but not
  // yet purged is forgotten too.
  for (qsizetype i = 0; i < activities.Count(); ++i)
    if (!activities.GetActivity(i)->Deleted())
      held.insert(activities.GetActivity(i)->dbID());
  for (int i = remote.Count() - 1; i >= 0; --i)
    if (!held.count(remote[i]))
      remote.Delete(i);
}

// The project's activities after a full or posting run: the server's copies in place of everything without a
// local change, a copy of an activity changed meanwhile giving it only its server id.
void ReplaceActivities(TQuillonProject& project, const TJSON& list,
                       const std::unordered_set<const TQuillonActivity*>& keep) {
  // After the clear, the only survivors are activities changed since the request and unconfirmed
  // sent ones. Each is matched to a reply item by uid only.
  ClearUnmodified(project, keep);
  const auto kept = ByUID(project);
  for (qsizetype i = 0; i < list.Count(); ++i) {
    const TJSON& js = *list.GetItem(i);
    const auto it = kept.find(js.ReadInt64(kUID));
    if (it != kept.end()) {
      // A local activity that already has a server id keeps it. Only a still-unnumbered one takes
      // the reply's id, and its other fields stay local for the next request.
      if (it->second->dbID() == 0)
        it->second->SetdbID(js.ReadInteger(kID));
      continue;
    }
    // Add(false) gives a new activity of this project, which JSONToActivity fills and marks
    // msUnchanged.
    TQuillonCloudFacade::JSONToActivity(js, *project.Activities().Add(false));
  }
}

// The account's task list in place of the global tasks. A task that the account has never had (no server id)
// is not lost to it: it stays, the same object, after the list's tasks; one of them that the list names becomes
// that task.
void ApplyAccountTasks(const TJSON& List, TQuillonTaskList& Tasks) {
  std::vector<std::unique_ptr<TQuillonTask>> unshared;
  // i advances only when nothing is taken, because TakeAt shifts the next task into slot i.
  for (qsizetype i = 0; i < Tasks.Count();) {
    if (Tasks.GetTask(i)->dbID() == 0)
      unshared.push_back(Tasks.TakeAt(i));
    else
      ++i;
  }
  // Tasks with a server id are dropped and rebuilt from the list. Only the dbID == 0 ones survive,
  // held in unshared.
  Tasks.Clear();
  for (qsizetype i = 0; i < List.Count(); ++i) {
    const TJSON& js = *List.GetItem(i);
    const QString name = js.ReadString(kName);
    // Matching is by exact, case-sensitive name, and the first unshared task of that name wins.
    // Example: unshared {"Design"}, list ["Admin", "Design"]: Admin is new, and the Design object
    // is appended and ReadTask gives it the list's id and values.
    const auto same = std::find_if(unshared.begin(), unshared.end(), [&](const auto& t) { return t->Name() == name; });
    TQuillonTask* task = nullptr;
    if (same == unshared.end()) {
      task = Tasks.Add(name);
    } else {
      task = Tasks.Append(std::move(*same));
      unshared.erase(same);
    }
    // The name was set by Add or is already equal, so ReadTask sets the other fields only.
    ReadTask(js, *task);
  }
  for (auto& task : unshared)
    Tasks.Append(std::move(task));
}

// Collects the sent activities of still-existing projects that confirmed accepts and hands them to
// RemoveModifiedActivities in one call. Sent uids whose project or activity has gone are skipped.
void Settle(const TSent& sent, const std::function<bool(int32_t, int64_t)>& confirmed) {
  TQuillon& q = *GetQuillon();
  TQuillonActivityList settled;
  for (const auto& [projectID, uids] : SentByProject(sent)) {
    const TQuillonProject* project = q.Projects().GetByID(projectID);
    if (!project)
      continue;
    const auto index = ByUID(*project);
    for (int64_t uid : uids) {
      const auto it = index.find(uid);
      if (it != index.end() && confirmed(projectID, uid))
        settled.Add(it->second);
    }
  }
  q.RemoveModifiedActivities(settled);
}

}  // namespace

void ReadTask(const TJSON& js, TQuillonTask& Task) {
  // The name is not read here: callers create the task with it, through Add(name) or a name match.
  Task.SetdbID(js.ReadInteger(kID));
  Task.SetPrice(js.ReadDouble(kPrice));
  Task.SetTaskType(EnumFromInt(js.ReadInteger(kTaskType), TQuillonTaskType::ttBudget, TQuillonTaskType::ttStandard));
  Task.SetIsDefault(js.ReadBoolean(kIsDefault));
  Task.SetVAT(js.ReadDouble(kVAT));
}

void ReadTasks(const TJSON& List, TQuillonTaskList& Tasks) {
  // A project's task list is replaced whole. Unlike ApplyAccountTasks, no task without a server id
  // is kept.
  Tasks.Clear();
  for (qsizetype i = 0; i < List.Count(); ++i) {
    const TJSON& js = *List.GetItem(i);
    ReadTask(js, *Tasks.Add(js.ReadString(kName)));
  }
}

void ResetSyncState() {
  LastFullSync = 0;
}

// ---------------------------------------------------------------------------------------------------------------
// Activity exchange

bool TQuillonCloudFacade::ActivityToJSON(const TQuillonActivity& Activity, TJSON& js) {
  try {
    // Without a TQuillon instance no activity counts as the running one.
    const TQuillonActivity* running = QuillonExists() ? GetQuillon()->ActiveActivity() : nullptr;
    Member(js, kID)->SetAsInteger(Activity.dbID());
    // An activity keeps its user; one without a name is the signed-in user's own (empty before the account's
    // name is known, which the service reads as the sender's).
    Member(js, kUserName)->SetAsString(Activity.UserName().isEmpty() ? CloudUserName : Activity.UserName());
    Member(js, kUID)->SetAsInt64(Activity.ID());
    // Activity.Project() is dereferenced, so the activity must belong to a project. An exception
    // from any member is turned into false.
    Member(js, kProject)->SetAsInteger(Activity.Project()->dbID());
    Member(js, kStartTime)->SetAsInt64(DateTimeToCloudTime(Activity.StartTime()));
    Member(js, kEndTime)->SetAsInt64(DateTimeToCloudTime(Activity.EndTime()));
    Member(js, kDescription)->SetAsString(Activity.Description());
    Member(js, kTaskName)->SetAsString(Activity.TaskName());
    Member(js, kPrice)->SetAsDouble(Activity.Price());
    // exprice is always sent as 0.
    Member(js, kExPrice)->SetAsInteger(0);
    Member(js, kStatus)->SetAsString(Activity.Status());
    Member(js, kStatusType)->SetAsInteger(static_cast<int32_t>(Activity.StatusType()));
    Member(js, kInvoice)->SetAsString(Activity.InvoiceNumber());
    Member(js, kTaskType)->SetAsInteger(static_cast<int32_t>(Activity.TaskType()));
    Member(js, kDeleted)->SetAsBoolean(Activity.Deleted());
    // A timer that runs elsewhere is not stopped by a change sent from here.
    Member(js, kActive)->SetAsBoolean(&Activity == running ||
                                      Activity.ActiveState() == TQuillonActiveState::asRemote);
    // synccode is sent as a member with no value set.
    Member(js, kSyncCode);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool TQuillonCloudFacade::JSONToActivity(const TJSON& js, TQuillonActivity& Activity) {
  try {
    // Every member is overwritten from js, whatever the activity held. Enum members out of range
    // keep the activity's current value as the fallback.
    Activity.SetdbID(js.ReadInteger(kID));
    Activity.SetID(js.ReadInt64(kUID));
    Activity.SetStartTime(CloudTimeToDateTime(js.ReadInt64(kStartTime)));
    Activity.SetEndTime(CloudTimeToDateTime(js.ReadInt64(kEndTime)));
    Activity.SetDescription(js.ReadString(kDescription));
    Activity.SetTaskName(js.ReadString(kTaskName));
    Activity.SetPrice(js.ReadDouble(kPrice));
    Activity.SetStatus(js.ReadString(kStatus));
    Activity.SetStatusType(
        EnumFromInt(js.ReadInteger(kStatusType), TQuillonStatusType::qlsClosed, Activity.StatusType()));
    Activity.SetInvoiceNumber(js.ReadString(kInvoice));
    Activity.SetTaskType(EnumFromInt(js.ReadInteger(kTaskType), TQuillonTaskType::ttBudget, Activity.TaskType()));
    Activity.SetDeleted(js.ReadBoolean(kDeleted));
    // UserName must be set before it is compared with CloudUserName below.
    Activity.SetUserName(js.ReadString(kUserName));
    TQuillon& q = *GetQuillon();
    // Another user's timer stays listed as running until a reply carries it stopped or deleted.
    TIntegerList& remote = Activity.Project()->ActiveRemoteActivities();
    const int listed = remote.IndexOf(Activity.dbID());
    const bool active = js.ReadBoolean(kActive);
    const bool mine = SameText(Activity.UserName(), CloudUserName);
    // Example: another user's active, undeleted activity 42 is added to the remote list once. When
    // a later reply brings it stopped, deleted or as the signed-in user's own, it is removed.
    if (active && !mine && !Activity.Deleted()) {
      if (listed < 0)
        remote.Add(Activity.dbID());
    } else if (listed >= 0) {
      remote.Delete(listed);
    }
    // Only the signed-in user's own active activity becomes the local running one. A running
    // activity that the reply brings stopped is reset.
    if (active && mine)
      q.SetActiveActivity(&Activity);
    else if (!active && &Activity == q.ActiveActivity())
      q.ResetActiveCloudActivity(&Activity);
    // This marks the activity as matching the server, so BuildSyncRequest skips it until it is
    // changed again.
    Activity.SetModifiedState(TQuillonActivityModified::msUnchanged);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void TQuillonCloudFacade::MergeActivities(TQuillonProject& Project, const TJSON& Activities) {
  // Only activities with a positive server id are indexed by it. Unnumbered ones can be found only
  // through the uid fallback.
  std::unordered_map<int32_t, TQuillonActivity*> byID;
  const TQuillonActivityListOwner& local = Project.Activities();
  for (qsizetype i = 0; i < local.Count(); ++i)
    if (local.GetActivity(i)->dbID() > 0)
      byID.emplace(local.GetActivity(i)->dbID(), local.GetActivity(i));
  const auto byUID = ByUID(Project);
  for (qsizetype i = 0; i < Activities.Count(); ++i) {
    const TJSON& js = *Activities.GetItem(i);
    TQuillonActivity* found = nullptr;
    if (const auto it = byID.find(js.ReadInteger(kID)); it != byID.end())
      found = it->second;
    // A new activity sent before comes back with its server id: the same activity, by its own id.
    else if (const auto u = byUID.find(js.ReadInt64(kUID)); u != byUID.end() && u->second->dbID() <= 0)
      found = u->second;
    // A reply item matching nothing is added as a new activity.
    if (!found) {
      JSONToActivity(js, *Project.Activities().Add(false));
    } else if (found->Modified() != TQuillonActivityModified::msModified) {
      JSONToActivity(js, *found);
    } else if (found->dbID() <= 0) {
      found->SetdbID(js.ReadInteger(kID));
    }
  }
}

// ---------------------------------------------------------------------------------------------------------------
// Request and reply

void BuildSyncRequest(const std::vector<int32_t>& Projects, TQuillonSyncMode& Mode, TJSON& Request, TSent& Sent) {
  // Mode is in/out: an all-projects changes run may come back as smFull, and the caller sends that
  // mode.
  TQuillon& q = *GetQuillon();
  std::vector<TQuillonProject*> projects;
  // An empty Projects means every project with a cloud link. Only then is LastFullSync read or
  // set.
  if (Projects.empty()) {
    if (Mode == TQuillonSyncMode::smFull) {
      LastFullSync = Now();
    } else if (Mode == TQuillonSyncMode::smChanges && Now() - LastFullSync > 0.75) {
      Mode = TQuillonSyncMode::smFull;
      LastFullSync = Now();
    }
    for (qsizetype i = 0; i < q.Projects().Count(); ++i)
      if (q.Projects().GetProject(i)->GetCloud())
        projects.push_back(q.Projects().GetProject(i));
  } else {
    for (int32_t id : Projects)
      if (TQuillonProject* project = q.Projects().GetByID(id))
        projects.push_back(project);
  }
  // The projects member is looked up only when at least one entry will be added to it. The loop
  // below never runs when list is null.
  TJSON* list = projects.empty() ? nullptr : Request.GetValue(kProjects);
  for (TQuillonProject* project : projects) {
    TJSON& entry = *list->Add();
    // The request names the project with "ID", which RequestedProjects reads back. The reply uses
    // "id".
    entry.WriteInteger(QStringLiteral("ID"), project->dbID());
    // The image is uploaded only while its hash is "new" and an image exists. The hash itself is
    // sent every time.
    if (project->ImageHash() == QLatin1String("new") && project->Image())
      entry.WriteString(QStringLiteral("image"), TQuillonCloudFacade::EncodeProjectImage(*project));
    entry.WriteString(QStringLiteral("imagehash"), project->ImageHash());
    entry.WriteString(QStringLiteral("attr"), project->Attributes());
    if (!project->ClientNumber().isEmpty())
      entry.WriteString(QStringLiteral("clientNumber"), project->ClientNumber());
    if (project->DescriptionChanged())
      entry.WriteString(QStringLiteral("description"), project->Description());
    TJSON* activities = nullptr;
    const TQuillonActivityListOwner& owned = project->Activities();
    for (qsizetype i = 0; i < owned.Count(); ++i) {
      TQuillonActivity* activity = owned.GetActivity(i);
      // Only activities not msUnchanged are sent. An activities member is created on the first one
      // only.
      if (activity->Modified() == TQuillonActivityModified::msUnchanged)
        continue;
      if (!activities)
        activities = Member(entry, kActivities);
      TQuillonCloudFacade::ActivityToJSON(*activity, *activities->Add());
      // Each sent activity is recorded by project dbID and its own ID. It is marked msPending so a
      // later edit (msModified) can be told apart from the sent state.
      Sent.emplace_back(project->dbID(), activity->ID());
      activity->SetModifiedState(TQuillonActivityModified::msPending);
    }
  }
  Request.WriteInteger(QStringLiteral("mode"), static_cast<int32_t>(Mode));
}

bool CheckSyncReply(const TJSON& Reply, TQuillonSyncMode Mode) {
  try {
    // Checks only the shape that ApplySyncReply reads, so its Read calls meet the kinds they
    // expect.
    if (Reply.Kind() != TJSONValueKind::vkObject)
      return false;
    static const QString response = QStringLiteral("Response"), time = QStringLiteral("time"),
                         globattr = QStringLiteral("globattr"), user = QStringLiteral("user"),
                         role = QStringLiteral("role"), status = QStringLiteral("status"),
                         userID = QStringLiteral("userID");
    if (!OptionalScalar(Reply, response) || !OptionalScalar(Reply, time) || !OptionalScalar(Reply, globattr))
      return false;
    if (Mode == TQuillonSyncMode::smFull) {
      // The user object is read only in a full run, so only then is its shape checked. It may be
      // absent.
      if (const TJSON* u = Reply.Find(user))
        if (u->Kind() != TJSONValueKind::vkObject || !HasScalars(*u, {&kName, &role, &status, &userID}))
          return false;
    }
    return ListOf(Reply, kTasks, IsTask) && ListOf(Reply, kProjects, IsProjectEntry) &&
           ListOf(Reply, kMessages, IsMessage);
  } catch (const std::exception&) {
    // A member index that does not build (two members of one name) is a malformed reply.
    return false;
  }
}

int32_t ApplySyncReply(const TJSON& Reply, TQuillonSyncMode Mode, const TSent& Sent, int32_t& Response,
                       std::vector<int32_t>* Refused) {
  // A negative Response stops here: nothing in the reply is applied and no records are counted.
  Response = Reply.ReadInteger(QStringLiteral("Response"), 0);
  if (Response < 0)
    return 0;
  TQuillon& q = *GetQuillon();
  const int32_t serverTime = Reply.ReadInteger(QStringLiteral("time"), 0);
  int32_t count = 0;
  if (Mode == TQuillonSyncMode::smFull) {
    // The user object is optional. Without it the stored account name, role, status and id stay as
    // they are.
    if (const TJSON* user = Reply.Find(QStringLiteral("user"))) {
      CloudUserName = user->ReadString(kName);
      CloudUserRole = user->ReadInteger(QStringLiteral("role"));
      CloudUserStatus = user->ReadInteger(QStringLiteral("status"));
      CloudServerUserID = user->ReadInteger(QStringLiteral("userID"));
      q.SetCloudUserID(CloudServerUserID);
    }
    // globattr is reset to empty when the full reply lacks it.
    CloudAccountAttributes = Reply.ReadString(QStringLiteral("globattr"), QString());
  }
  if (const TJSON* tasks = Reply.Find(kTasks)) {
    // An account without tasks has none to take the place of the user's: they stay.
    if (tasks->Count() > 0)
      ApplyAccountTasks(*tasks, q.Tasks());
    // The account tasks are counted even when an empty list leaves the tasks unchanged; that adds
    // zero.
    count += static_cast<int32_t>(tasks->Count());
  }
  const auto sent = SentByProject(Sent);
  // Per project, the uids the reply carries back. Settle uses them to confirm the sent activities.
  std::unordered_map<int32_t, std::unordered_set<int64_t>> confirmed;
  const TJSON* projects = Reply.Find(kProjects);
  for (qsizetype p = 0; projects && p < projects->Count(); ++p) {
    const TJSON& entry = *projects->GetItem(p);
    const int32_t id = entry.ReadInteger(kID);
    // Entries without a positive id and ids unknown here are skipped. Such entries still take part
    // in UnavailableProjects.
    TQuillonProject* project = id > 0 ? q.Projects().GetByID(id) : nullptr;
    if (!project)
      continue;
    project->SetCloudOptions(entry.ReadInteger(QStringLiteral("options")));
    project->SetSyncCode(entry.ReadInteger(kSyncCode));
    project->StoreColor(entry.ReadInteger(QStringLiteral("color")));
    project->SetCloudSettings(TQuillonCloudSettings::CreateAs(entry.ReadString(QStringLiteral("cloudsettings"))));
    project->StoreDescription(entry.ReadString(QStringLiteral("info")));
    if (const TJSON* attr = entry.Find(QStringLiteral("attr")))
      project->StoreAttributes(attr->AsString());
    const QString client = entry.ReadString(QStringLiteral("clientNumber"), QString());
    if (!client.isEmpty())
      project->SetClientNumber(client);
    project->SetUniqueName(entry.ReadString(kName));
    project->SetLastSyncTime(serverTime);
    if (const TJSON* image = entry.Find(QStringLiteral("image"))) {
      const QString hash = entry.ReadString(QStringLiteral("imagehash"));
      // A hash equal to the stored one means the icon is current. "local" marks a local icon that
      // the server's copy does not replace.
      if (hash != project->ImageHash() && project->ImageHash() != QLatin1String("local")) {
        try {
          // The hash is stored only when the image was stored (result 0), so a failed store is
          // tried again on the next run.
          if (TQuillonCloudFacade::StoreProjectImage(*project, image->AsString()) == 0)
            project->SetImageHash(hash);
        } catch (const Exception&) {
          // Without a data folder the icon waits for the next run.
        }
      }
    }
    if (const TJSON* tasks = entry.Find(kTasks)) {
      ReadTasks(*tasks, project->ProjectTasks());
      count += static_cast<int32_t>(tasks->Count());
    }
    int32_t received = 0;
    // An entry for this project is made even when the reply has no activities, so the project's
    // sent activities all count as unconfirmed.
    std::unordered_set<int64_t>& uids = confirmed[id];
    const TJSON* activities = entry.Find(kActivities);
    for (qsizetype i = 0; activities && i < activities->Count(); ++i)
      uids.insert(activities->GetItem(i)->ReadInt64(kUID));
    const auto it = sent.find(id);
    // This is computed before the merge or replace, while the sent activities are still msPending
    // and unconfirmed.
    const auto keep = Unconfirmed(*project, it == sent.end() ? std::vector<int64_t>() : it->second, uids);
    // A read-only member's changes are refused, not delayed: they would go again with every run.
    if (Refused && !keep.empty() && project->CloudOptions() == ReadOnlyRole)
      Refused->push_back(id);
    if (activities) {
      received = static_cast<int32_t>(activities->Count());
      // A changes run merges and then drops deleted activities. A full or posting run replaces
      // everything without a local change.
      if (Mode == TQuillonSyncMode::smChanges) {
        TQuillonCloudFacade::MergeActivities(*project, *activities);
        PurgeDeleted(*project, keep);
      } else {
        ReplaceActivities(*project, *activities, keep);
      }
      ForgetGoneRemoteTimers(*project);
      count += received;
    }
    // Each applied project adds one to the count. Example: 3 account tasks plus one project with 2
    // tasks and 4 activities gives 3 + 2 + 4 + 1 = 10.
    ++count;
    project->SetLastSyncInfo(received == 0 ? QStringLiteral("No changes")
                                           : Format(QStringLiteral("%d changes synchronized"), {received}));
    if (q.OnProjectSynchronized)
      q.OnProjectSynchronized(*project);
  }
  // Only a changes run settles the sent activities here. In other modes ReplaceActivities has
  // already dropped the confirmed pending ones.
  if (Mode == TQuillonSyncMode::smChanges)
    Settle(Sent, [&](int32_t projectID, int64_t uid) {
      const auto it = confirmed.find(projectID);
      return it != confirmed.end() && it->second.count(uid) > 0;
    });
  if (const TJSON* messages = Reply.Find(kMessages)) {
    for (qsizetype i = 0; i < messages->Count(); ++i) {
      const TJSON& m = *messages->GetItem(i);
      q.CloudMessages().Add(m.ReadInteger(QStringLiteral("kind")), m.ReadInteger(kID),
                            CloudTimeToDateTime(m.ReadInt64(QStringLiteral("time"))),
                            m.ReadString(QStringLiteral("text")));
    }
  }
  return count;
}

void NullMissingProjectIDs(TJSON& Reply) {
  // An entry without an id gets an explicit null. IsProjectEntry then finds an id member, and
  // UnavailableProjects counts the entry as unanswered.
  if (Reply.Kind() != TJSONValueKind::vkObject)
    return;
  if (TJSON* entries = Reply.Find(kProjects); entries && entries->Kind() == TJSONValueKind::vkArray)
    for (qsizetype i = 0; i < entries->Count(); ++i)
      if (TJSON* entry = entries->GetItem(i); entry->Kind() == TJSONValueKind::vkObject && !entry->Find(kID))
        entry->WriteNull(kID);
}

std::vector<int32_t> RequestedProjects(const TJSON& Request) {
  // Ids come in request order, read from the "ID" member that BuildSyncRequest wrote.
  std::vector<int32_t> ids;
  if (const TJSON* entries = Request.Find(kProjects))
    for (qsizetype i = 0; i < entries->Count(); ++i)
      ids.push_back(entries->GetItem(i)->ReadInteger(QStringLiteral("ID")));
  return ids;
}

std::vector<int32_t> UnavailableProjects(const std::vector<int32_t>& Requested, const TJSON& Reply) {
  // A bare number marks a project as gone only when exactly one project was requested and the code
  // is ProjectGoneCode.
  if (Reply.Kind() == TJSONValueKind::vkInteger)
    return Requested.size() == 1 && IntegerReply(Reply) == ProjectGoneCode ? Requested : std::vector<int32_t>();
  const TJSON* entries = Reply.Kind() == TJSONValueKind::vkObject ? Reply.Find(kProjects) : nullptr;
  if (!entries || entries->Kind() != TJSONValueKind::vkArray)
    return {};
  std::unordered_set<int32_t> answered;
  qsizetype unanswered = 0;
  for (qsizetype i = 0; i < entries->Count(); ++i) {
    const TJSON* id = entries->GetItem(i)->Find(kID);
    // A null or non-positive id counts as an entry the service could not name.
    const int32_t value = id && !id->IsNull() ? id->AsInteger() : 0;
    if (value > 0)
      answered.insert(value);
    else
      ++unanswered;
  }
  std::vector<int32_t> unavailable;
  for (int32_t id : Requested)
    if (!answered.count(id))
      unavailable.push_back(id);
  // Projects are reported only when the missing requested ids match the nameless entries one for
  // one. Example: requested {5, 7, 9}, entries 5, null, null gives {7, 9}. With only one null
  // entry, or none, the result is empty.
  if (unanswered == 0 || static_cast<qsizetype>(unavailable.size()) != unanswered)
    return {};
  return unavailable;
}

void KeepUnservedProjects(const std::vector<int32_t>& Unavailable, const std::vector<int32_t>& Refused,
                          QObject* Sender) {
  TQuillon& q = *GetQuillon();
  // For each listed project that still exists: one without undeleted activities only gets an error
  // note. Others are made offline, and one combined message per list goes to OnCloudError.
  const auto keep = [&](const std::vector<int32_t>& ids, int32_t code, const QString& why) {
    QStringList told;
    for (int32_t id : ids) {
      TQuillonProject* project = q.Projects().GetByID(id);
      if (!project)
        continue;
      const TQuillonActivityListOwner& activities = project->Activities();
      int32_t count = 0;
      for (qsizetype i = 0; i < activities.Count(); ++i)
        count += activities.GetActivity(i)->Deleted() ? 0 : 1;
      if (count == 0) {
        project->SetLastSyncInfo(QStringLiteral("Error: Project not found on server or no access"));
        continue;
      }
      // The name is taken before MakeOffline, because the message gives both the old name and the
      // name it has afterwards.
      const QString name = project->Name();
      project->MakeOffline();
      told << Format(why, {name, project->Name(), count});
    }
    if (!told.isEmpty() && q.OnCloudError)
      q.OnCloudError(Sender, code, told.join(u' '));
  };
  keep(Unavailable, ProjectGoneCode,
       QStringLiteral("\"%s\" is no longer shared with this account: it is kept on this computer as \"%s\" "
                      "with its %d activities."));
  keep(Refused, AccessDeniedCode,
       QStringLiteral("The service refuses the changes to \"%s\" (read only): it is kept on this computer as "
                      "\"%s\" with its %d activities."));
  if (!Unavailable.empty() || !Refused.empty())
    q.ReSyncButtons();
}

QString SyncFailureReason(int32_t Code, const QString& Reason) {
  // An empty Reason falls back to the text for the code.
  return Reason.isEmpty() ? TQuillonCloudFacade::CodeStr(Code) : Reason;
}

// ---------------------------------------------------------------------------------------------------------------
// The job

bool TQuillonCloudSynchronize::Start(const std::vector<TQuillonProject*>& Projects, TQuillonSyncMode Mode,
                                     QObject* Requester, TQuillonSyncDone OnDone) {
  // Returns whether the job was queued. The work itself happens in the job's Perform steps.
  return TQUILRestThread::Enqueue(
      std::make_unique<TQuillonCloudSynchronize>(Projects, Mode, Requester, std::move(OnDone)));
}

TQuillonCloudSynchronize::TQuillonCloudSynchronize(const std::vector<TQuillonProject*>& Projects,
                                                   TQuillonSyncMode Mode, QObject* Requester, TQuillonSyncDone OnDone)
    : fOnDone(std::move(OnDone)), fObj(Requester), fMode(Mode), fJSI(TJSON::Create()) {
  // Only server ids are kept. BuildSyncRequest looks the projects up again and skips those removed
  // meanwhile.
  for (const TQuillonProject* project : Projects)
    fProjects.push_back(project->dbID());
  fDoPerformBefore = true;
  fDoPerformAfter = true;
}

// Reads the model before Perform: credentials and the request are copied into the job, so Perform
// works only on its own members.
void TQuillonCloudSynchronize::PerformBefore() {
  TQUILRestClient::Debug(fObj, QStringLiteral("Start Synchronization."));
  fActualSyncHandle = TQuillonCloudFacade::GetNewSyncHandle();
  fEmail = GetQuillon()->CloudEmail();
  fPassword = GetQuillon()->CloudPassword();
  // This marks the sent activities msPending, which ApplySyncReply later relies on to tell
  // unconfirmed and re-edited ones apart.
  BuildSyncRequest(fProjects, fMode, *fJSI, fModifiedActivities);
  if (fMode == TQuillonSyncMode::smFull)
    fUnshared = TQuillonCloudFacade::UnsharedTasks();
}

void TQuillonCloudSynchronize::Perform() {
  // Error replies set fResponse and throw. The exception message is later read by ApplyReply
  // through ExceptionMsg.
  fResponse = 0;
  const std::unique_ptr<TQUILRestClient> rest = TQuillonCloudFacade::CreateRest(fEmail, fPassword, true);
  TQuillonCloudFacade::ShareTasks(*rest, fUnshared);
  rest->AddCredentials(*fJSI);
  fJSO = rest->Retrieve(*fJSI);
  // An account with the older digest is upgraded once.
  if (!IsQUILError(fJSO.get()) && IntegerReply(*fJSO) == -109) {
    rest->updateHash(rest->Email(), TQuillonCloudFacade::Hash(fPassword, 0), TQuillonCloudFacade::Hash(fPassword, 1));
    // With the older digest the sharing of the tasks failed too.
    TQuillonCloudFacade::ShareTasks(*rest, fUnshared);
    fJSO = rest->Retrieve(*fJSI);
  }
  fPerformance = rest->Performance();
  if (IsQUILError(fJSO.get())) {
    fResponse = fJSO->AsInteger();
    throw Exception(Format(QStringLiteral("Error: %d"), {fResponse}));
  }
}

void TQuillonCloudSynchronize::PerformAfter(bool Failed) {
  TQUILRestClient::Debug(fObj, Failed ? QStringLiteral("Synchronization failed.")
                                      : QStringLiteral("Synchronization  completed."));
  // If the requester's form is not registered, nothing is applied. The reset makes the next
  // all-projects changes run a full one.
  if (!IsCloudFormRegistered(fObj)) {
    ResetSyncState();
    return;
  }
  // Its result, the account tasks to delete, is used only after the reply has been applied.
  const std::vector<int32_t> deleted = TQuillonCloudFacade::StoreSharedTaskIDs(fUnshared);
  ApplyReply(Failed);
  // What the reply did not bring whole the next run brings: the service counts what it sent as delivered.
  if (fResponse != 0 || fMode == TQuillonSyncMode::smPost)
    ResetSyncState();
  // A task that this run created in the account and the user deleted meanwhile came with the reply: it goes.
  if (!deleted.empty())
    TQuillonCloudFacade(fEmail, fPassword).DeleteGlobalTasks(deleted);
  // fResponse 0 means success with no reason. Otherwise the stored reason, or the text for the
  // code, is passed on.
  if (fOnDone)
    fOnDone({fResponse, fResponse == 0 ? QString() : SyncFailureReason(fResponse, fReason)});
}

void TQuillonCloudSynchronize::ApplyReply(bool Failed) {
  // On failure fResponse keeps the error code from Perform, or becomes -1. The reason is the
  // service's, or else the message of the exception.
  if (Failed || !fJSO) {
    if (fResponse == 0)
      fResponse = -1;
    fReason = fJSO ? QUILErrorReason(fJSO.get()) : QString();
    if (fReason.isEmpty() && !IsQUILError(fJSO.get()))
      fReason = ExceptionMsg();
    return;
  }
  const std::vector<int32_t> requested = RequestedProjects(*fJSI);
  const TJSONValueKind kind = fJSO->Kind();
  // A bare number is a result code, not data. Only a gone-project code can make the request's
  // project go offline.
  if (kind == TJSONValueKind::vkInteger || kind == TJSONValueKind::vkFloat) {
    fResponse = IntegerReply(*fJSO);
    KeepUnservedProjects(UnavailableProjects(requested, *fJSO), {}, fObj);
    return;
  }
  // Missing ids must be nulled before the check, or such entries would fail IsProjectEntry and
  // reject the whole reply.
  NullMissingProjectIDs(*fJSO);
  if (!CheckSyncReply(*fJSO, fMode)) {
    fResponse = -1;
    fReason = QStringLiteral("the reply lacks members it must have");
    return;
  }
  try {
    std::vector<int32_t> refused;
    // A negative Response inside the reply applies nothing and skips the offline handling and
    // performance note. ApplySyncReply's exceptions land in the catch below.
    const int32_t count = ApplySyncReply(*fJSO, fMode, fModifiedActivities, fResponse, &refused);
    if (fResponse >= 0) {
      KeepUnservedProjects(UnavailableProjects(requested, *fJSO), refused, fObj);
      if (QuillonExists()) {
        GetQuillon()->SetCloudPerformance(
            count == 0 ? fPerformance : Format(QStringLiteral("%s - records: %d"), {fPerformance, count}));
        TQUILRestClient::Debug(fObj, QStringLiteral("_ ") + GetQuillon()->CloudPerformance());
      }
    }
  } catch (const std::exception& e) {
    fResponse = -1;
    fReason = QStringLiteral("the reply could not be applied: ") + QString::fromUtf8(e.what());
  }
}
