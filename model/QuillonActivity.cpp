// Activities and activity lists.

#include "QuillonCloudServices.h"
#include "QuillonUnit.h"
#include "base/Money.h"

#include <QtGlobal>
#include <algorithm>
#include <cmath>

TQuillonActivity::TQuillonActivity(TQuillonProject* aProject) : fProject(aProject) {
  // Methods reach the project through fProject without checking it, so a missing project is
  // refused here.
  if (!aProject)
    throw EQuillonError(QStringLiteral("A project is required for an activity"));
}

TQuillonActivity::~TQuillonActivity() {
  // Counts this activity among the freed objects, which is the count that TQuillonActivityKeys
  // compares.
  CountFreedObject();
  // Owning lists make the root forget an activity before freeing it; this guards any other path.
  if (QuillonExists() &&
      (GetQuillon()->fActiveActivity == this || GetQuillon()->fSleepActivity == this)) {
    qWarning("Destroying activity while active!");
    GetQuillon()->ActivityFreed(this);
  }
}

void TQuillonActivity::CopyActivity(const TQuillonActivity& Source, bool IncludeInvoice) {
  // Copies the content only: fID, fdbID and the project stay as they are, and the invoice number
  // is copied only with IncludeInvoice.
  fStartTime = Source.fStartTime;
  fEndTime = Source.fEndTime;
  fModified = Source.fModified;
  fDescription = Source.fDescription;
  fTaskName = Source.fTaskName;
  fPrice = Source.fPrice;
  fWeek = Source.fWeek;
  fStatus = Source.fStatus;
  fStatusType = Source.fStatusType;
  fKey = Source.fKey;
  fTaskType = Source.fTaskType;
  fDeleted = Source.fDeleted;
  fUserName = Source.fUserName;
  if (IncludeInvoice)
    fInvoiceNumber = Source.fInvoiceNumber;
}

bool TQuillonActivity::Equal(const TQuillonActivity& Act) const {
  // Times are TDateTime fractions of a day, so 1e-9 is about 86 microseconds; status, task type,
  // week and user name play no part in the comparison.
  constexpr double Epsilon = 1e-9;
  return std::abs(fStartTime - Act.fStartTime) <= Epsilon && std::abs(fEndTime - Act.fEndTime) <= Epsilon &&
         std::abs(fPrice - Act.fPrice) <= Epsilon && fDescription == Act.fDescription &&
         fTaskName == Act.fTaskName && fDeleted == Act.fDeleted;
}

void TQuillonActivity::SetDescription(const QString& Value) {
  fDescription = TTreeFilerNode::ItemText(Value);
  if (fDescription.size() <= MaxDescriptionLength)
    return;
  // Where the last kept character is a high surrogate or a carriage return, one character fewer is
  // kept; e.g. with a limit of N and a high surrogate at N-1, the result has N-1 characters and no
  // half pair.
  const QChar last = fDescription.at(MaxDescriptionLength - 1);
  fDescription.truncate(last.isHighSurrogate() || last == u'\r' ? MaxDescriptionLength - 1 : MaxDescriptionLength);
}

void TQuillonActivity::Delete() {
  // When the project's dbID is 0 the activity is removed from the project's list, which frees it
  // when that list owns its objects, so nothing may use this afterwards. Otherwise it is only
  // flagged, and Purge removes it later.
  if (fProject->dbID() == 0) {
    fProject->Activities().Remove(this);
    return;
  }
  if (fDeleted)
    return;
  fDeleted = true;
  SetModified();
}

void TQuillonActivity::SetModified() {
  fModified = TQuillonActivityModified::msModified;
  fProject->fIsModified = true;
  fProject->fLastUpdate = 0;
  // A nonzero LastError is kept; only a clear state becomes 1 with the pending-changes note.
  if (fProject->LastError() == 0) {
    fProject->SetLastError(1);
    fProject->SetLastSyncInfo(QStringLiteral("Changes are pending..."));
  }
}

bool TQuillonActivity::TrySetStatus(const QString& NewStatus) {
  const TQuillonStatusType type = fProject->Quillon()->Statuses().GetStatusType(NewStatus);
  // An activity running here or remotely cannot take a closed status; the call then returns false
  // and changes nothing.
  if (ActiveState() != TQuillonActiveState::asInactive && type == TQuillonStatusType::qlsClosed)
    return false;
  fStatus = NewStatus;
  fStatusType = type;
  return true;
}

void TQuillonActivity::SetStatusType(TQuillonStatusType Value) {
  // Ignored while the activity runs here or remotely; a new type takes that type's default status
  // name.
  if (Value == fStatusType || ActiveState() != TQuillonActiveState::asInactive)
    return;
  fStatusType = Value;
  fStatus = fProject->Quillon()->Statuses().GetDefaultStatusName(Value);
}

void TQuillonActivity::SetTaskName(const QString& Value) {
  fTaskName = Value;
  const TQuillonTaskList& tasks = fProject->Tasks();
  // An empty name falls back to the default task, if there is one. A found task then supplies the
  // name as the list holds it, and its type. An unknown name is kept with the task type unchanged.
  if (fTaskName.isEmpty()) {
    if (const TQuillonTask* task = tasks.DefaultTask()) {
      fTaskName = task->Name();
      fTaskType = task->TaskType();
    }
  }
  if (const TQuillonTask* task = tasks.GetByName(fTaskName)) {
    fTaskName = task->Name();
    fTaskType = task->TaskType();
  }
}

void TQuillonActivity::SetStartTime(TDateTime Value) {
  fStartTime = Value;
  // Zero marks the cached week as stale; Week works it out again on its next use.
  fWeek = 0;
}

TDateTime TQuillonActivity::EndTime() const {
  // An activity running here or remotely ends now, so its duration keeps growing while it runs.
  return ActiveState() == TQuillonActiveState::asInactive ? fEndTime : Now();
}

TDateTime TQuillonActivity::Duration() const {
  // Built from the rounded seconds, so e.g. 5400 s gives 0.0625 days.
  return static_cast<double>(DurationSeconds()) / SecsPerDay;
}

int64_t TQuillonActivity::DurationMSecs() const {
  const TDateTime end = EndTime();
  // A start or end of 0 counts as unset and gives no duration; a negative span is clamped to 0.
  if (fStartTime == 0 || end == 0)
    return 0;
  return std::max<int64_t>(0, RealMSecsBetween(fStartTime, end));
}

int64_t TQuillonActivity::DurationSeconds() const {
  // Rounds half up to whole seconds: 1499 ms gives 1, and 1500 ms gives 2.
  return (DurationMSecs() + 500) / 1000;
}

void TQuillonActivity::SetDuration(TDateTime Value) {
  // Value is in days: 0.0625 days adds 5,400,000 ms to the start.
  fEndTime = AddRealMSecs(fStartTime, std::llround(Value * MSecsPerDay));
}

int64_t TimeLineCents(TQuillonTaskType TaskType, int64_t Seconds, double Price) {
  // A fixed price is charged whatever the time spent. A budget task charges its price while no
  // time is booked and charges by the hour once some is. A standard task, and any other value, is
  // charged by the hour.
  switch (TaskType) {
    case TQuillonTaskType::ttFixPrice:
      return AmountCents(Price);
    case TQuillonTaskType::ttBudget:
      return Seconds == 0 ? AmountCents(Price) : HourlyCents(Seconds, Price);
    case TQuillonTaskType::ttStandard:
      break;
  }
  return HourlyCents(Seconds, Price);
}

double TQuillonActivity::Euro() const {
  return CentsToMoney(TimeLineCents(fTaskType, DurationSeconds(), fPrice));
}

double TQuillonActivity::DisplayPrice() const {
  // Outside the poPrice option the price reads as 0 and SetDisplayPrice leaves it unchanged.
  return fProject->CloudSettings().PriceOption() == TQuillonPriceOption::poPrice ? fPrice : 0;
}

void TQuillonActivity::SetDisplayPrice(double Value) {
  if (fProject->CloudSettings().PriceOption() == TQuillonPriceOption::poPrice)
    fPrice = Value;
}

double TQuillonActivity::DisplayEuro() const {
  return fProject->CloudSettings().PriceOption() == TQuillonPriceOption::poPrice ? Euro() : 0;
}

QString TQuillonActivity::ShortDescription() const {
  qsizetype at = fDescription.indexOf(u'|');
  if (at < 0)
    at = fDescription.indexOf(u';');
  // Cuts at the first '|', else at the first ';', else after 20 characters: "Call|notes" gives
  // "Call".
  return at < 0 ? fDescription.left(20) : fDescription.left(at);
}

TQuillonActiveState TQuillonActivity::ActiveState() const {
  // An activity running here wins over a remote run; a dbID of 0 is never looked up among the
  // remote ones.
  if (fProject->Quillon()->ActiveActivity() == this)
    return TQuillonActiveState::asActive;
  if (fdbID != 0 && fProject->ActiveRemoteActivities().Contains(fdbID))
    return TQuillonActiveState::asRemote;
  return TQuillonActiveState::asInactive;
}

int32_t TQuillonActivity::Week() const {
  if (fWeek == 0)
    fWeek = WeekOfTheYear(fStartTime);
  return fWeek;
}

uint32_t TQuillonActivity::IDHash() const {
  // Folds the eight bytes of the ID, lowest first, into a 32-bit value starting from 5381; the
  // signed ID is read as its 64-bit pattern.
  uint32_t h = 5381;
  const uint64_t id = static_cast<uint64_t>(fID);
  for (int i = 0; i < 8; ++i)
    h = h ^ (h << 5) ^ static_cast<uint32_t>((id >> (8 * i)) & 0xFF);
  return h;
}

double TQuillonActivity::GetVAT() const {
  return fProject->Tasks().GetVAT(fTaskName);
}

int32_t TQuillonActivity::GetPeriod(TQuillonPeriodType PeriodType) const {
  // Only a week's period reads the week (worked out once per activity).
  return DateToPeriod(PeriodType, fStartTime, PeriodType == TQuillonPeriodType::qlWeek ? Week() : 0);
}

QString TQuillonActivity::ReportKey(TQuillonPeriodType PeriodType, TQuillonKeyOptions KeyOptions) const {
  // The invoice-number option takes precedence, so the user name enters a key only with koUser and
  // without koInvoiceNumber.
  if (KeyOptions.Contains(TQuillonKeyOption::koInvoiceNumber))
    return FormatInvoiceReportKey(fInvoiceNumber, GetPeriod(PeriodType), fProject->Index(), fTaskName, fStatus,
                                  fPrice, fTaskType);
  if (KeyOptions.Contains(TQuillonKeyOption::koUser))
    return FormatReportKey(GetPeriod(PeriodType), fProject->Index(), fTaskName, fStatus, fPrice, fTaskType,
                           fUserName);
  return FormatReportKey(GetPeriod(PeriodType), fProject->Index(), fTaskName, fStatus, fPrice, fTaskType);
}

// ---------------------------------------------------------------------------------------------------------------

TQuillonActivity* TQuillonActivityList::GetActivity(qsizetype idx) const {
  CheckListIndex(idx, Count());
  return fItems[static_cast<size_t>(idx)];
}

qsizetype TQuillonActivityList::IndexOf(const TQuillonActivity* Activity) const {
  const auto it = std::find(fItems.begin(), fItems.end(), Activity);
  return it == fItems.end() ? -1 : static_cast<qsizetype>(it - fItems.begin());
}

void TQuillonActivityList::Add(TQuillonActivity* Activity) {
  fItems.push_back(Activity);
}

void TQuillonActivityList::Delete(qsizetype idx) {
  CheckListIndex(idx, Count());
  TQuillonActivity* activity = fItems[static_cast<size_t>(idx)];
  // The activity leaves the list before it is freed, so Freeing and the destructor no longer find
  // it here.
  fItems.erase(fItems.begin() + idx);
  if (fOwnsObjects) {
    Freeing(activity);
    delete activity;
  }
}

void TQuillonActivityList::Remove(TQuillonActivity* Activity) {
  const qsizetype i = IndexOf(Activity);
  if (i >= 0)
    Delete(i);
}

void TQuillonActivityList::Clear() {
  while (!fItems.empty())
    Delete(Count() - 1);
}

TQuillonActivity* TQuillonActivityList::LastActive() const {
  TQuillonActivity* best = nullptr;
  int looked = 0;
  for (auto it = fItems.rbegin(); it != fItems.rend(); ++it) {
    // Scans back from the end: at most 151 activities, or 31 once a match exists. Skipped
    // activities count too, so a match among the last 10 still ends the scan after 31.
    if (looked >= 151 || (looked >= 31 && best))
      break;
    ++looked;
    TQuillonActivity* a = *it;
    if (a->Deleted() || a->StatusType() != TQuillonStatusType::qlsOpen ||
        a->TaskType() != TQuillonTaskType::ttStandard)
      continue;
    if (!a->UserName().isEmpty() && a->UserName() != CloudUserName)
      continue;
    if (!best || a->StartTime() > best->StartTime())
      best = a;
  }
  return best;
}

void TQuillonActivityList::Compute(TDateTime& TotalHours, double& TotalEuro, TQuillonPeriodType PeriodType,
                                   int32_t Period, TQuillonStatusTypeSet StatusTypes,
                                   TQuillonTaskTypeSet TaskTypes) const {
  TotalHours = 0;
  TotalEuro = 0;
  // Empty sets mean open and closed statuses with standard and fixed-price tasks; budget tasks
  // count only when asked for.
  if (StatusTypes.IsEmpty())
    StatusTypes = {TQuillonStatusType::qlsOpen, TQuillonStatusType::qlsClosed};
  if (TaskTypes.IsEmpty())
    TaskTypes = {TQuillonTaskType::ttStandard, TQuillonTaskType::ttFixPrice};
  for (const TQuillonActivity* a : fItems) {
    if (a->Deleted() || !StatusTypes.Contains(a->StatusType()) || !TaskTypes.Contains(a->TaskType()) ||
        a->GetPeriod(PeriodType) != Period)
      continue;
    if (a->TaskType() == TQuillonTaskType::ttStandard || a->TaskType() == TQuillonTaskType::ttBudget)
      TotalHours += a->Duration();
    TotalEuro += a->Euro();
  }
}

void TQuillonActivityList::Compute(TDateTime& TotalHours, double& TotalEuro, TQuillonStatusTypeSet StatusTypes,
                                   TQuillonTaskTypeSet TaskTypes) const {
  // Activities count here only where GetPeriod(qlpNone) gives 0.
  Compute(TotalHours, TotalEuro, TQuillonPeriodType::qlpNone, 0, StatusTypes, TaskTypes);
}

void TQuillonActivityList::Sort() {
  // The start times are read once into the sort's own array, so that the sort compares without reaching into an
  // activity each time; it compares the same times in the same way, and so orders exactly as it would on the list.
  std::vector<std::pair<TDateTime, TQuillonActivity*>> keyed;
  keyed.reserve(fItems.size());
  for (TQuillonActivity* activity : fItems)
    keyed.emplace_back(activity->StartTime(), activity);
  // std::sort is not stable: activities with the same start time may end in any relative order.
  std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (size_t i = 0; i < keyed.size(); ++i)
    fItems[i] = keyed[i].second;
}

// ---------------------------------------------------------------------------------------------------------------

TQuillonActivityListOwner::TQuillonActivityListOwner(TQuillonProject& aProject)
    : TQuillonActivityList(true), fProject(aProject) {}

TQuillonActivityListOwner::~TQuillonActivityListOwner() {
  // Clear goes through Delete, so each owned activity passes through Freeing and is then deleted.
  Clear();
}

void TQuillonActivityListOwner::Freeing(TQuillonActivity* Activity) {
  if (QuillonExists())
    GetQuillon()->ActivityFreed(Activity);
}

TQuillonActivity* TQuillonActivityListOwner::Add(bool GenerateID) {
  // Held by unique_ptr until it is stored, so an exception from the status or ID lookup frees it.
  auto activity = std::make_unique<TQuillonActivity>(&fProject);
  TQuillon* quillon = fProject.Quillon();
  activity->fStatus = quillon->Statuses().GetDefaultStatusName(TQuillonStatusType::qlsOpen);
  if (GenerateID)
    activity->fID = quillon->GenerateID();
  TQuillonActivity* p = activity.release();
  fItems.push_back(p);
  return p;
}

TQuillonActivity* TQuillonActivityListOwner::InsertActivity(const QString& Title, TDateTime StartTime,
                                                            TDateTime Duration) {
  TQuillonActivity* activity = Add(true);
  // DefaultDuration counts minutes: 30 gives 30/1440 of a day.
  const TDateTime defaultDuration = fProject.Quillon()->DefaultDuration() * OneMinute;
  // -1 stands for "not given". Without a start, the activity ends now and began the default
  // duration earlier. Without a duration, the default is used.
  if (StartTime != -1) {
    activity->SetStartTime(StartTime);
    activity->SetDuration(Duration == -1 ? defaultDuration : Duration);
  } else {
    activity->SetStartTime(Now() - defaultDuration);
    activity->SetDuration(defaultDuration);
  }
  activity->SetDescription(Title);
  fProject.FindPrice(QString(), activity, true, false);
  activity->SetModified();
  return activity;
}

void TQuillonActivityListOwner::ClearUnmodified() {
  // Walks backwards so that deleting an item does not shift the items still to be visited.
  for (qsizetype i = Count() - 1; i >= 0; --i)
    if (fItems[static_cast<size_t>(i)]->Modified() != TQuillonActivityModified::msModified)
      Delete(i);
}

void TQuillonActivityListOwner::Purge() {
  for (qsizetype i = Count() - 1; i >= 0; --i)
    if (fItems[static_cast<size_t>(i)]->Deleted())
      Delete(i);
}

void TQuillonActivityListOwner::Purge(TQuillonActivityList& List) {
  for (qsizetype i = Count() - 1; i >= 0; --i)
    if (fItems[static_cast<size_t>(i)]->Deleted()) {
      // The other list drops the pointer first, since Delete frees the activity in this owning
      // list.
      List.Remove(fItems[static_cast<size_t>(i)]);
      Delete(i);
    }
}
