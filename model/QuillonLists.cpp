// Tasks, statuses, cloud settings, project users and the server's project listing.

#include "QuillonCloudServices.h"
#include "QuillonUnit.h"
#include "base/SysUtils.h"

namespace {
// Builds a cloud client for a single call and hands it to call. When CreateQuillonCloud yields
// none the result is -1, so callers treat a missing client like any other non-success code. The
// unique_ptr frees the client once the call returns or throws.
int32_t CloudResult(const std::function<int32_t(TQuillonCloud&)>& call) {
  const std::unique_ptr<TQuillonCloud> cloud = CreateQuillonCloud();
  return cloud ? call(*cloud) : -1;
}
}  // namespace

// Fix indexes this array with the status type cast to size_t. Entry 0 therefore names the type
// whose value is 0, and entry 1 the type whose value is 1.
const std::array<QString, 2> DefaultStatusNames{QStringLiteral("Open"), QStringLiteral("Closed")};

// Every new list item takes a fresh UID from the global Quillon object, so GetQuillon() must
// already be usable when an item is built.
TQuillonListItem::TQuillonListItem() : fUID(GetQuillon()->GenerateID()) {}

// ---------------------------------------------------------------------------------------------------------------

void TQuillonTask::Assign(const TQuillonTask& Source) {
  // Only these five fields are copied. The target keeps its own fIndex and fUID.
  fName = Source.fName;
  fPrice = Source.fPrice;
  fTaskType = Source.fTaskType;
  fIsDefault = Source.fIsDefault;
  fVAT = Source.fVAT;
}

// fIndex is set to Count() before Append, which is the position the task will take. In a list of 3
// tasks the new one gets index 3. The name is not checked against existing tasks, so duplicates
// are possible.
TQuillonTask* TQuillonTaskList::Add(const QString& aName) {
  auto task = std::make_unique<TQuillonTask>();
  task->fName = aName;
  task->fIndex = static_cast<int32_t>(Count());
  return Append(std::move(task));
}

void TQuillonTaskList::Delete(const QString& Name) {
  // An unknown name yields a null task from GetByName. Removal happens only when IndexOf gives a
  // non-negative position.
  const qsizetype i = IndexOf(GetByName(Name));
  if (i >= 0)
    RemoveAt(i);
}

// Returns the first task flagged as default, otherwise the first task. It is null only for an
// empty list. With A and B(default) the result is B; with neither flagged it is A.
TQuillonTask* TQuillonTaskList::DefaultTask() const {
  for (const auto& task : fItems)
    if (task->IsDefault())
      return task.get();
  return fItems.empty() ? nullptr : fItems.front().get();
}

double TQuillonTaskList::GetPrice(const QString& name) const {
  // GetByName gives no fallback, so an unknown name prices at 0.
  const TQuillonTask* task = GetByName(name);
  return task ? task->Price() : 0;
}

double TQuillonTaskList::GetVAT(const QString& name) const {
  // Unlike GetPrice, this uses ObtainByName, so an unknown name takes the default task's VAT. It
  // falls to 0 only when the list is empty.
  const TQuillonTask* task = ObtainByName(name);
  return task ? task->VAT() : 0;
}

TQuillonTaskType TQuillonTaskList::GetTaskType(const QString& name) const {
  const TQuillonTask* task = GetByName(name);
  // An unknown name reports ttStandard.
  return task ? task->TaskType() : TQuillonTaskType::ttStandard;
}

TQuillonTask* TQuillonTaskList::ObtainByName(const QString& Name) const {
  TQuillonTask* task = GetByName(Name);
  // Falls back to DefaultTask when the name is not found, so the result is null only for an empty
  // list.
  return task ? task : DefaultTask();
}

TQuillonTask* TQuillonTaskList::AddNewToCloud(const QString& TaskName) {
  // The task is added locally first and returned whatever the cloud reports. AddToCloud's result
  // is dropped, so a failed upload leaves a local task whose dbID stays 0.
  TQuillonTask* task = Add(TaskName);
  AddToCloud(*task);
  return task;
}

bool TQuillonTaskList::AddToCloud(TQuillonTask& Task) {
  // Precondition: the task must not be linked to the server yet, otherwise this throws.
  if (Task.dbID() != 0)
    throw EQuillonError(QStringLiteral("Add to cloud id must be zero"));
  // Success is a new server identifier; anything else leaves the task unlinked.
  return CloudResult([&](TQuillonCloud& cloud) { return cloud.AddTask(Task); }) > 0;
}

bool TQuillonTaskList::UpdateCloud(TQuillonTask& Task) {
  // Precondition: the task must already carry a server id. Success is a result of exactly 0, and a
  // missing client gives -1, so false.
  if (Task.dbID() == 0)
    throw EQuillonError(QStringLiteral("Update cloud id must be available"));
  return CloudResult([&](TQuillonCloud& cloud) { return cloud.UpdateTask(0, Task); }) == 0;
}

bool TQuillonTaskList::DeleteFromCloud(TQuillonTask& Task) {
  // Throws for a task that was never linked.
  if (Task.dbID() == 0)
    throw EQuillonError(QStringLiteral("Delete task from  cloud id must be available"));
  const int32_t result = CloudResult([&](TQuillonCloud& cloud) { return cloud.DeleteTask(Task.dbID()); });
  // The link is cleared after the call whether or not the server reported success; only the return
  // value tells the two apart.
  Task.SetdbID(0);
  return result == 0;
}

// ---------------------------------------------------------------------------------------------------------------

void TQuillonStatus::Assign(const TQuillonStatus& Source) {
  fName = Source.fName;
  fIsDefault = Source.fIsDefault;
  fStatusType = Source.fStatusType;
}

TQuillonStatus* TQuillonStatusList::GetStatus(qsizetype idx) const {
  // CheckListIndex validates idx against Count() before the vector is indexed.
  CheckListIndex(idx, Count());
  return fItems[static_cast<size_t>(idx)].get();
}

TQuillonStatus* TQuillonStatusList::Add(const QString& aName) {
  fItems.push_back(std::make_unique<TQuillonStatus>(aName));
  // The index equals the new element's position: after two statuses, the third gets 2.
  fItems.back()->fIndex = static_cast<int32_t>(fItems.size() - 1);
  return fItems.back().get();
}

void TQuillonStatusList::Delete(const QString& Name) {
  // GetByName searches from the end, so with duplicate names the most recently added one is
  // removed. An unknown name matches nothing and the erase is skipped.
  const TQuillonStatus* status = GetByName(Name);
  for (auto it = fItems.begin(); it != fItems.end(); ++it)
    if (it->get() == status) {
      fItems.erase(it);
      break;
    }
  // Runs even when nothing was erased; afterwards every fIndex equals its position again.
  Renumber();
}

void TQuillonStatusList::Renumber() {
  for (size_t i = 0; i < fItems.size(); ++i)
    fItems[i]->fIndex = static_cast<int32_t>(i);
}

TQuillonStatus* TQuillonStatusList::GetByName(const QString& name) const {
  // Scanning back to front makes duplicate names resolve to the latest added status.
  for (auto it = fItems.rbegin(); it != fItems.rend(); ++it)
    if ((*it)->Name() == name)
      return it->get();
  return nullptr;
}

// Among statuses of the given type, a flagged default wins; otherwise the first of that type is
// returned, or null if there is none. With Open(open), Done(closed) and Archived(closed, default),
// asking for closed gives Archived.
TQuillonStatus* TQuillonStatusList::GetDefaultStatus(TQuillonStatusType StatusType) const {
  TQuillonStatus* first = nullptr;
  for (const auto& status : fItems) {
    if (status->StatusType() != StatusType)
      continue;
    if (status->IsDefault())
      return status.get();
    if (!first)
      first = status.get();
  }
  return first;
}

QString TQuillonStatusList::GetDefaultStatusName(TQuillonStatusType StatusType) const {
  const TQuillonStatus* status = GetDefaultStatus(StatusType);
  // Empty QString when no status of that type exists.
  return status ? status->Name() : QString();
}

TQuillonStatusType TQuillonStatusList::GetStatusType(const QString& Name) const {
  const TQuillonStatus* status = GetByName(Name);
  // An unknown name counts as open.
  return status ? status->StatusType() : TQuillonStatusType::qlsOpen;
}

// Ensures each of the two types has a default. A type with no statuses gets a new one named from
// DefaultStatusNames. A type whose statuses carry no flag has its first one marked. A second call
// changes nothing further.
void TQuillonStatusList::Fix() {
  for (TQuillonStatusType type : {TQuillonStatusType::qlsOpen, TQuillonStatusType::qlsClosed}) {
    TQuillonStatus* status = GetDefaultStatus(type);
    if (!status) {
      status = Add(DefaultStatusNames[static_cast<size_t>(type)]);
      status->SetStatusType(type);
    }
    status->SetIsDefault(true);
  }
}

// ---------------------------------------------------------------------------------------------------------------

TQuillonCloudSettings TQuillonCloudSettings::CreateAs(const QString& aUserSettings) {
  // Builds settings from the same ';'-joined text that CloudSettings produces.
  TQuillonCloudSettings settings;
  settings.SetCloudSettings(aUserSettings);
  return settings;
}

QString TQuillonCloudSettings::CloudSettings() const {
  // Entries A and B give "A;B". The text reads back through SetCloudSettings into the same entries
  // only if no entry itself contains ';'.
  return ToStringList().join(u';');
}

void TQuillonCloudSettings::SetCloudSettings(const QString& Value) {
  // The old entries are cleared first. QString::split keeps empty parts, so "" becomes one empty
  // entry and "a;;b" three entries.
  Clear();
  for (const QString& part : Value.split(u';'))
    Add(part);
}

int32_t TQuillonCloudSettings::GetValueAsInteger(const QString& name) const {
  // A missing or non-numeric value reads as 0 through StrToIntDef.
  return StrToIntDef(Values(name), 0);
}

void TQuillonCloudSettings::SetValueAsInteger(const QString& name, int32_t Value) {
  SetValues(name, QString::number(Value));
}

TQuillonPriceOption TQuillonCloudSettings::PriceOption() const {
  // Reads the stored integer (0 when absent) and passes it to EnumFromInt with poNone and poPrice
  // as the bounds.
  return EnumFromInt(GetValueAsInteger(QStringLiteral("PriceOption")), TQuillonPriceOption::poNone,
                     TQuillonPriceOption::poPrice);
}

void TQuillonCloudSettings::SetPriceOption(TQuillonPriceOption Value) {
  // Stored as the enum's integer under the same key PriceOption reads, so the two round-trip.
  SetValueAsInteger(QStringLiteral("PriceOption"), static_cast<int32_t>(Value));
}

TQuillonPriceUsage TQuillonCloudSettings::PriceUsage() const {
  // Same scheme as PriceOption, bounded by puReadonly and puDefault.
  return EnumFromInt(GetValueAsInteger(QStringLiteral("PriceUsage")), TQuillonPriceUsage::puReadonly,
                     TQuillonPriceUsage::puDefault);
}

void TQuillonCloudSettings::SetPriceUsage(TQuillonPriceUsage Value) {
  SetValueAsInteger(QStringLiteral("PriceUsage"), static_cast<int32_t>(Value));
}

// ---------------------------------------------------------------------------------------------------------------

TQuillonProjectUser* TQuillonProjectUserList::GetUser(qsizetype idx) const {
  // The index is checked against Count() before access.
  CheckListIndex(idx, Count());
  return fItems[static_cast<size_t>(idx)].get();
}

TQuillonProjectUser* TQuillonProjectUserList::Add() {
  // The list keeps ownership; the returned pointer stays valid until the user is removed or the
  // list is destroyed.
  fItems.push_back(std::make_unique<TQuillonProjectUser>());
  return fItems.back().get();
}

TQuillonProjectInfo* TQuillonProjectInfoList::Items(qsizetype idx) const {
  CheckListIndex(idx, Count());
  return fItems[static_cast<size_t>(idx)].get();
}

TQuillonProjectInfo* TQuillonProjectInfoList::Add() {
  fItems.push_back(std::make_unique<TQuillonProjectInfo>());
  return fItems.back().get();
}

void TQuillonProjectInfoList::Delete(qsizetype idx) {
  // The index is checked first; erasing destroys the entry and shifts later ones down by one.
  CheckListIndex(idx, Count());
  fItems.erase(fItems.begin() + idx);
}

qsizetype TQuillonProjectInfoList::IndexOfID(int32_t ID) const {
  // Linear scan returning the first project with that server id, or -1.
  for (size_t i = 0; i < fItems.size(); ++i)
    if (fItems[i]->dbID == ID)
      return static_cast<qsizetype>(i);
  return -1;
}

qsizetype TQuillonProjectInfoList::IndexOfName(const QString& Project) const {
  // Exact, case-sensitive name comparison via QString ==; -1 when absent.
  for (size_t i = 0; i < fItems.size(); ++i)
    if (fItems[i]->Name == Project)
      return static_cast<qsizetype>(i);
  return -1;
}
