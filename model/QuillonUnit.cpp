// The root object.

#include "QuillonUnit.h"
#include "MirelThreads.h"
#include "QuillonClients.h"
#include "QuillonCloudServices.h"
#include "QuillonInvoices.h"
#include "QuillonSettings.h"
#include "base/Format.h"
#include "graphics/IconLibrary.h"
#include "platform/Folders.h"
#include "platform/SecretService.h"

#include <QCoreApplication>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>

namespace {
// Created by the first GetQuillon call and destroyed only by FinalizeQuillonUnit.
TQuillon* Instance = nullptr;

// Whether fontconfig resolves a family name to an installed face: the family itself, or a face other than the
// one every unknown name falls back to (a metric-compatible alias such as Calibri -> Carlito).
class TFontProbe {
public:
  // The fallback is found by resolving a family name that is not expected to be installed. Any
  // name resolving to something else counts as a real face or alias.
  TFontProbe() : fFamilies(QFontDatabase::families()), fFallback(Resolve(QStringLiteral("Quillon Unknown Font"))) {}
  bool Present(const QString& family) const {
    if (fFamilies.contains(family, Qt::CaseInsensitive))
      return true;
    const QString resolved = Resolve(family);
    // A name counts as present if it is listed, resolves to itself, or resolves away from the
    // fallback. For example, "Calibri" resolving to "Carlito" is present.
    return resolved.compare(family, Qt::CaseInsensitive) == 0 || resolved != fFallback;
  }

private:
  static QString Resolve(const QString& family) { return QFontInfo(QFont(family)).family(); }
  QStringList fFamilies;
  QString fFallback;
};
}  // namespace

TQuillon* GetQuillon() {
  if (!Instance)
    Instance = new TQuillon();
  return Instance;
}

bool QuillonExists() {
  return Instance != nullptr;
}

namespace {

uint64_t FreedObjects = 0;

}  // namespace

uint64_t QuillonFreedObjects() {
  return FreedObjects;
}

// Never reset; QuillonFreedObjects reads the running total.
void CountFreedObject() {
  ++FreedObjects;
}

void FinalizeQuillonUnit() {
  // Instance is cleared before the destructor runs at the end of scope. During destruction,
  // QuillonExists returns false, and a GetQuillon call would build a new root.
  std::unique_ptr<TQuillon> root(Instance);
  Instance = nullptr;
}

TQuillon::TQuillon() {
  // Settings take their table defaults before anything else is built.
  StoredSettings().Reset(*this);
  WorkerThreads().RegisterThreadOwner(this);
  fPortableMode = IsPortableMode();
  fProjects = std::make_unique<TQuillonProjectList>(this);
  fInvoices = std::make_unique<TQuillonInvoiceList>(this);
  fClients = std::make_unique<TQuillonClientList>();
  fTasks = std::make_unique<TQuillonTaskList>(this, false);
  fReportConfigs = std::make_unique<TQuillonReportConfigList>();
  fCloudMessages = std::make_unique<TQuillonMessageList>();
  fStatuses = std::make_unique<TQuillonStatusList>(this);
  // The two default statuses: the first of DefaultStatusNames as the open type, the second as the
  // closed type.
  TQuillonStatus* open = fStatuses->Add(DefaultStatusNames[0]);
  open->SetStatusType(TQuillonStatusType::qlsOpen);
  open->SetIsDefault(true);
  TQuillonStatus* closed = fStatuses->Add(DefaultStatusNames[1]);
  closed->SetStatusType(TQuillonStatusType::qlsClosed);
  closed->SetIsDefault(true);

  // A panel exists only if a factory was installed earlier. It cannot be clicked, stays open
  // (display duration 0), keeps a moved position, and takes its totals from this root.
  fDA = CreateDesktopAlert();
  if (fDA) {
    fDA->SetImages(&GetIconListLibrary().SmallImageList());
    fDA->SetOptions(fDA->Options() - TJvDesktopAlertOption::daoCanClick);
    fDA->StyleHandler().SetDisplayDuration(0);
    fDA->Location().SetAlwaysResetPosition(false);
    fDA->GetProjects().SetTotals(this);
  }
  fFontType = SelectFontType();
}

TQuillon::~TQuillon() {
  // Stops the worker threads from seeing this owner first. The raw activity pointers are cleared
  // before the lists that own those activities are freed.
  WorkerThreads().UnregisterThreadOwner(this);
  fActiveActivity = nullptr;
  fSleepActivity = nullptr;
  fTasks.reset();
  fStatuses.reset();
  // The panel, whose buttons hold project data pointers, goes before the projects.
  fDA.reset();
  fProjects.reset();
  fClients.reset();
  fReportConfigs.reset();
  fCloudMessages.reset();
  fInvoices.reset();
}

TQUilFontType TQuillon::SelectFontType() {
  // Font queries need a GUI application; without one the plain Arial type is used. Otherwise Segoe
  // (regular and light) is preferred, then Calibri with Light, Calibri alone, and Arial with
  // Narrow.
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    return TQUilFontType::ftArialDefault;
  const TFontProbe fonts;
  if (fonts.Present(QStringLiteral("Segoe UI")) && fonts.Present(QStringLiteral("Segoe UI Light")))
    return TQUilFontType::ftSegoe;
  if (fonts.Present(QStringLiteral("Calibri")) && fonts.Present(QStringLiteral("Calibri Light")))
    return TQUilFontType::ftCalibriLight;
  if (fonts.Present(QStringLiteral("Calibri")))
    return TQUilFontType::ftCalibriDefault;
  if (fonts.Present(QStringLiteral("Arial")) && fonts.Present(QStringLiteral("Arial Narrow")))
    return TQUilFontType::ftArialLight;
  return TQUilFontType::ftArialDefault;
}

int64_t TQuillon::GenerateID() {
  ++fLastID;
  // The user hash fills the high 32 bits and the counter the low bits. With hash 5 and counter 7,
  // this gives 5·2^32+7 = 21474836487 while the counter stays below 2^32.
  return static_cast<int64_t>((static_cast<uint64_t>(fUserHash) << 32) | fLastID);
}

void TQuillon::SetActiveActivity(TQuillonActivity* Value) {
  if (Value == fActiveActivity)
    return;
  // One reading serves both the end of the old run and the start of the new measure.
  const TClockReading now = ReadClock();
  if (fActiveActivity) {
    FollowClock(now);
    fActiveActivity->SetEndTime(RunEnd(now));
    // A pending mark is left as it is; any other state becomes modified.
    if (fActiveActivity->Modified() != TQuillonActivityModified::msPending)
      fActiveActivity->SetModified();
  }
  fActiveActivity = Value;
  if (Value) {
    fLastProject = Value->Project();
    FollowClock(now);
  }
  DoChange();
}

TQuillonProject* TQuillon::ActiveProject() const {
  return fActiveActivity ? fActiveActivity->Project() : nullptr;
}

void TQuillon::DoChange() {
  if (OnChange)
    OnChange(this);
}

void TQuillon::ActivityFreed(TQuillonActivity* Activity) {
  // The run's measure goes with its activity: another made later at the same address is measured anew.
  if (Activity == fRun.Activity)
    fRun = TRunClock{};
  if (Activity == fSleepActivity)
    ForgetSleep();
  if (Activity == fActiveActivity) {
    fActiveActivity = nullptr;
    DoChange();
  }
}

void TQuillon::AddLoadProblem(const QString& Problem) {
  // The same problem text is recorded only once.
  if (!fLoadProblems.contains(Problem))
    fLoadProblems << Problem;
}

// ---------------------------------------------------------------------------------------------------------------
// Sleep and wake

void TQuillon::Sleep() {
  SleepAt(ReadClock());
}

// The active activity ends at At. For a cloud project it stays active and no change is raised.
// Otherwise it is kept as the sleeping activity with the clock reading, so WakeUp can measure the
// time away.
void TQuillon::SleepAt(const TClockReading& At) {
  if (fActiveActivity) {
    FollowClock(At);
    fActiveActivity->SetEndTime(RunEnd(At));
    fActiveActivity->SetModified();
    if (fActiveActivity->Project()->GetCloud())
      return;
    fSleepActivity = fActiveActivity;
    fSleepClock = At;
    // Marks the boot-clock reading as comparable within this process.
    fSleepSeenHere = true;
    fActiveActivity = nullptr;
    fRun = {};
  }
  DoChange();
}

// The best clock available is used. Within this process it is the boot clock; with only a stored
// UTC reading it is UTC; otherwise the span from the stored end time to now. For example, boot
// 1,000,000 to 4,600,000 is 3,600,000 ms, one hour.
int64_t TQuillon::AwayMSecs(const TClockReading& Now) const {
  if (fSleepSeenHere)
    return Now.Boot - fSleepClock.Boot;
  if (fSleepClock.Utc != 0)
    return Now.Utc - fSleepClock.Utc;
  return RealMSecsBetween(fSleepActivity->StoredEndTime(), UtcToLocal(Now.Utc));
}

int64_t TQuillon::ResumedMSecs(const TClockReading& Now) const {
  const int64_t before = RealMSecsBetween(fSleepActivity->StartTime(), fSleepActivity->StoredEndTime());
  // Run time before the sleep plus time away, each floored at zero. Thirty minutes run plus one
  // hour away gives ninety minutes.
  return std::max<int64_t>(0, before) + std::max<int64_t>(0, AwayMSecs(Now));
}

void TQuillon::Resume(const TClockReading& Now) {
  TQuillonActivity* activity = fSleepActivity;
  fActiveActivity = activity;
  // Moves the start back so that the activity spans the whole resumed length up to Now.
  RunFor(activity, ResumedMSecs(Now), Now);
  activity->SetModified();
  ForgetSleep();
  UpdateGUI(true);
}

void TQuillon::ForgetSleep() {
  fSleepActivity = nullptr;
  fSleepClock = {};
  fSleepSeenHere = false;
}

void TQuillon::WakeUp() {
  // The sleep that ends here is heard of: the clocks' next look does not take it for one nobody announced.
  const TClockReading now = ReadClock();
  // Updating the last reading keeps the next CheckClock from measuring the sleep again.
  fLastClock = now;
  fClockRead = true;
  if (!fSleepActivity || fActiveActivity)
    return;
  TQuillonActivity* activity = fSleepActivity;
  const int64_t away = AwayMSecs(now);
  // Whole milliseconds, so that an away time of exactly the time-out asks.
  if (fIdleReminderTimeOut == 0 || away < int64_t(fIdleReminderTimeOut) * 60000) {
    Resume(now);
    DoChange();
    return;
  }
  // Without a panel the question cannot be asked, so the sleep stays remembered.
  if (!fDA)
    return;
  // Data type 1 ties the answer to ResumeQuestionAnswered, and the list refuses a second question
  // of that type. A time-out of 0 means no countdown.
  fDA->GetProjects().Questions().Add(
      Format(QStringLiteral("You were %s away!"), {DurationToStr(away / MSecsPerDay, true, false)}),
      Format(QStringLiteral("Activity %s in project %s was running, resume activity? This results in a duration of %s"),
             {activity->Description(), activity->Project()->Name(),
              DurationToStr(ResumedMSecs(now) / MSecsPerDay, true, false)}),
      nullptr, 1,
      [this](TProjectQuestion* Sender, void*& Data, int32_t DataType, bool Confirmed) {
        ResumeQuestionAnswered(Sender, Data, DataType, Confirmed);
      },
      0);
}

// Finds the earliest activity started between the sleep's stop and Until, both ends included. It
// skips the sleeping one, deleted ones and other users' ones; an empty user name counts as this
// user's. On equal starts, the first one found is kept.
TQuillonActivity* TQuillon::StartedSinceSleep(TDateTime Until) const {
  const TDateTime stop = fSleepActivity->StoredEndTime();
  TQuillonActivity* first = nullptr;
  for (qsizetype p = 0; p < fProjects->Count(); ++p) {
    const TQuillonActivityList& activities = fProjects->GetProject(p)->Activities();
    for (qsizetype i = 0; i < activities.Count(); ++i) {
      TQuillonActivity* a = activities.GetActivity(i);
      if (a == fSleepActivity || a->Deleted() || (!a->UserName().isEmpty() && a->UserName() != CloudUserName))
        continue;
      if (RealMSecsBetween(stop, a->StartTime()) >= 0 && RealMSecsBetween(a->StartTime(), Until) >= 0 &&
          (!first || RealMSecsBetween(a->StartTime(), first->StartTime()) > 0))
        first = a;
    }
  }
  return first;
}

void TQuillon::ResumeQuestionAnswered(TProjectQuestion* /*Sender*/, void*& /*Data*/, int32_t DataType,
                                      bool Confirmed) {
  // Other question types are not this handler's.
  if (DataType != 1)
    return;
  if (Confirmed && fSleepActivity) {
    const TClockReading now = ReadClock();
    if (TQuillonActivity* next = StartedSinceSleep(UtcToLocal(now.Utc))) {
      // The time away counts up to the activity that was started meanwhile, which runs on.
      fSleepActivity->SetEndTime(next->StartTime());
      fSleepActivity->SetModified();
    } else {
      // Another running activity is stopped first, so that the resumed one alone is active.
      if (fActiveActivity && fActiveActivity != fSleepActivity)
        SetActiveActivity(nullptr);
      Resume(now);
    }
  }
  // The sleep is forgotten on every answer, Yes or No.
  ForgetSleep();
  DoChange();
}

// ---------------------------------------------------------------------------------------------------------------
// The clocks

namespace {

// A difference between the wall clock's count and the elapsed time that moves a running activity's start, one
// that is told, and a sleep of the machine that is taken as a suspend.
constexpr int64_t ClockSlackMSecs = 2000;
constexpr int64_t ClockToldMSecs = 60000;
constexpr int64_t SleepTakenMSecs = 10000;

// The absolute value is taken, so the direction must come from the message text; milliseconds are
// turned into days for DurationToStr.
QString Span(int64_t MSecs) {
  return DurationToStr(std::llabs(MSecs) / MSecsPerDay, true, false);
}

QString Moment(TDateTime Value) {
  return FormatDateTime(QStringLiteral("dd-mm-yyyy hh:nn:ss"), Value);
}

}  // namespace

void TQuillon::Notice(const QString& Text, bool Tell) const {
  if (OnClockNotice)
    OnClockNotice(Text, Tell);
}

TDateTime TQuillon::RunEnd(const TClockReading& Now) {
  const TDateTime now = UtcToLocal(Now.Utc);
  const TDateTime start = fActiveActivity->StartTime();
  // In the normal case the activity simply ends at the current wall time.
  if (RealMSecsBetween(start, now) >= 0)
    return now;
  // The wall clock stands before the start: the activity ends after the time that passed, not before it began.
  const int64_t length = fRun.Activity == fActiveActivity ? std::max<int64_t>(0, RunLength(Now)) : 0;
  const TDateTime end = AddRealMSecs(start, length);
  Notice(Format(QStringLiteral("The clock stood at %s, before the start %s of the activity of %s: it ends at %s, "
                               "after the %s that passed."),
                {Moment(now), Moment(start), fActiveActivity->Project()->Name(), Moment(end), Span(length)}),
         false);
  return end;
}

bool TQuillon::RunFor(TQuillonActivity* Activity, int64_t Length, const TClockReading& Now) {
  // The new start is Now minus the measured length.
  const TDateTime start = UtcToLocal(Now.Utc - Length);
  const int64_t wall = RealMSecsBetween(Activity->StartTime(), UtcToLocal(Now.Utc));
  // The start moves only when the wall span and the measured length differ by at least 2 s, and
  // the new start differs at millisecond resolution. For example, a start of 9:00 with 50 measured
  // minutes at a wall time of 10:00 moves the start to 9:10.
  const bool moves = std::llabs(wall - Length) >= ClockSlackMSecs &&
                     DateTimeToMSecs(start) != DateTimeToMSecs(Activity->StartTime());
  if (moves) {
    Activity->SetStartTime(start);
    Activity->SetModified();
  }
  // The measure restarts from the possibly moved start, the current zone and the boot clock.
  fRun = {Activity, Activity->StartTime(), LocalZoneId(), Length, Now.Boot};
  return moves;
}

void TQuillon::FollowClock(const TClockReading& Now) {
  TQuillonActivity* activity = fActiveActivity;
  if (!activity) {
    fRun = {};
    return;
  }
  const int64_t wall = RealMSecsBetween(activity->StartTime(), UtcToLocal(Now.Utc));
  // A new activity, or a start edited since the last look, restarts the measure from the wall
  // span, floored at zero.
  if (fRun.Activity != activity || fRun.Start != activity->StartTime()) {
    fRun = {activity, activity->StartTime(), LocalZoneId(), std::max<int64_t>(0, wall), Now.Boot};
    return;
  }
  const int64_t length = RunLength(Now);
  // Copied now because RunFor overwrites fRun with the new zone; a change of zone is detected from
  // this copy.
  const QByteArray zone = fRun.Zone;
  if (std::llabs(wall - length) < ClockSlackMSecs || !RunFor(activity, length, Now))
    return;
  const QString change =
      zone != LocalZoneId()
          ? Format(QStringLiteral("The time zone changed to %s"), {QString::fromUtf8(LocalZoneId())})
          : Format(wall > length ? QStringLiteral("The clock went forward by %s")
                                 : QStringLiteral("The clock went back by %s"),
                   {Span(wall - length)});
  Notice(Format(QStringLiteral("%s while %s ran: its activity counts the %s that really passed and starts at %s."),
                {change, activity->Project()->Name(), Span(length), Moment(activity->StartTime())}),
         std::llabs(wall - length) >= ClockToldMSecs);
  DoChange();
}

void TQuillon::CheckClock() {
  // The zone is refreshed before the reading, so the local times below use the current one.
  RefreshLocalZone();
  const TClockReading now = ReadClock();
  const TClockReading last = fLastClock;
  const bool read = fClockRead;
  fLastClock = now;
  fClockRead = true;
  // The first look only records the clock. Cloud activities are never taken as suspended.
  if (read && fActiveActivity && !fActiveActivity->Project()->GetCloud()) {
    // Boot-clock time minus awake time is time spent asleep. For example, 600,000 ms of boot time
    // with 5,000 ms awake gives 595,000 ms.
    const int64_t slept = (now.Boot - last.Boot) - (now.Awake - last.Awake);
    if (slept >= SleepTakenMSecs) {
      Notice(Format(QStringLiteral("The computer slept %s without a word from the system: the activity of %s stopped "
                                   "when it went to sleep."),
                    {Span(slept), fActiveActivity->Project()->Name()}),
             false);
      // The timers run at once after a wake: the awake time since the last look came before the sleep.
      const int64_t awake = now.Awake - last.Awake;
      // The awake clock does not advance while asleep, so the sleep began that much awake time
      // after the last look; now.Awake equals last.Awake plus that amount.
      SleepAt({last.Utc + awake, last.Boot + awake, now.Awake});
      // Handled like an announced wake: it resumes, or asks, from the moment just computed.
      WakeUp();
      return;
    }
  }
  FollowClock(now);
}

// ---------------------------------------------------------------------------------------------------------------
// Desktop timer panel

void TQuillon::Execute() {
  // The panel paints with the global font type, so it is set before the panel shows.
  AlertFontType = fFontType;
  ReSyncButtons();
  if (fDA)
    fDA->Execute();
}

void TQuillon::ReSyncButtons() {
  if (!fDA)
    return;
  // A sorted copy, so the project list itself keeps its order.
  TQuillonProjectBaseList sorted;
  for (qsizetype i = 0; i < fProjects->Count(); ++i)
    sorted.Add(fProjects->GetProject(i));
  sorted.SortBy(fSortMode);
  TProjectButtons& buttons = fDA->GetProjects();
  // Buttons are rebuilt from scratch to match the current projects and sort mode.
  buttons.Clear();
  for (qsizetype i = 0; i < sorted.Count(); ++i)
    buttons.Add(sorted.GetProject(i));
  buttons.ReAlign();
}

void TQuillon::UpdateGUI(bool FullRefresh) {
  if (!fDA)
    return;
  TProjectButtons& buttons = fDA->GetProjects();
  // True only realigns the buttons; false refreshes each button. The header is refreshed either
  // way.
  if (FullRefresh) {
    buttons.ReAlign();
  } else {
    for (int32_t i = 0; i < buttons.Count(); ++i)
      buttons.GetButton(i)->FullRefresh();
  }
  fDA->Form().RefreshHeader();
}

void TQuillon::SetPopupPosition(TJvDesktopAlertPosition Value) {
  // The setting is stored even without a panel or when unchanged.
  fPopupPosition = Value;
  if (!fDA || fDA->Location().Position() == Value)
    return;
  fDA->Location().SetPosition(Value);
  TJvDesktopAlertOptions options = fDA->Options();
  // Only a custom position lets the panel be moved. Removing daoCanMove also removes
  // daoCanMoveAnywhere.
  if (Value == TJvDesktopAlertPosition::dapCustom)
    options.Include(TJvDesktopAlertOption::daoCanMove);
  else
    options.Exclude(TJvDesktopAlertOption::daoCanMove);
  fDA->SetOptions(options);
  // A hidden panel takes the new position the next time it shows.
  if (fDA->Showing())
    fDA->UpdatePosition();
}

void TQuillon::SetImages24(TCustomImageList* Value) {
  fImages24 = Value;
  if (fDA)
    fDA->Form().SetIconImageList(Value);
}

void TQuillon::SetTrayIcon(TTrayIcon* Value) {
  // The previous icon is detached so it cannot call back into this root.
  if (fTrayIcon && fTrayIcon != Value)
    fTrayIcon->OnAnimate = nullptr;
  fTrayIcon = Value;
  if (fTrayIcon)
    fTrayIcon->OnAnimate = [this] { TrayIconAnimate(); };
}

void TQuillon::TrayIconAnimate() {
  if (fDA) {
    // The header icon follows the tray frame, taken from the 24-pixel list when set, else from the
    // tray's own list.
    fDA->Form().SetIconImageList(fImages24 ? fImages24 : fTrayIcon->Icons());
    fDA->Form().SetIconImageIndex(fTrayIcon->IconIndex());
  }
  if (OnTrayIconAnimate)
    OnTrayIconAnimate(this);
}

void TQuillon::CloseQuery(bool& CanClose) {
  if (!fActiveActivity)
    return;
  // Only a running activity vetoes closing. The panel is shown so the user can stop it; otherwise
  // CanClose is left untouched.
  CanClose = false;
  Execute();
  ShowMessage(QStringLiteral("Cannot close, quillon still running. Please stop the quillon before close"));
}

// ---------------------------------------------------------------------------------------------------------------
// Renaming and cloud housekeeping

bool TQuillon::ChangeStatusName(const QString& OldName, const QString& NewName) {
  // The comparison is case-sensitive. A new name already in use, including one equal to the old
  // name, returns false with nothing changed.
  for (qsizetype i = 0; i < fStatuses->Count(); ++i)
    if (fStatuses->GetStatus(i)->Name() == NewName)
      return false;
  for (qsizetype i = 0; i < fStatuses->Count(); ++i)
    if (fStatuses->GetStatus(i)->Name() == OldName)
      fStatuses->GetStatus(i)->fName = NewName;
  // Activities store the status name as text, so each activity in every project is renamed too.
  for (qsizetype p = 0; p < fProjects->Count(); ++p) {
    const TQuillonActivityListOwner& activities = fProjects->GetProject(p)->Activities();
    for (qsizetype i = 0; i < activities.Count(); ++i)
      if (activities.GetActivity(i)->Status() == OldName)
        activities.GetActivity(i)->SetStatus(NewName);
  }
  return true;
}

bool TQuillon::ChangeTaskName(const QString& OldName, const QString& NewName) {
  for (qsizetype i = 0; i < fTasks->Count(); ++i)
    if (fTasks->GetTask(i)->Name() == NewName)
      return false;
  for (qsizetype i = 0; i < fTasks->Count(); ++i)
    if (fTasks->GetTask(i)->Name() == OldName)
      fTasks->GetTask(i)->fName = NewName;
  // Task names changed, so the list's indexes are dropped.
  fTasks->DropIndexes();
  for (qsizetype p = 0; p < fProjects->Count(); ++p) {
    const TQuillonActivityListOwner& activities = fProjects->GetProject(p)->Activities();
    for (qsizetype i = 0; i < activities.Count(); ++i)
      if (activities.GetActivity(i)->TaskName() == OldName)
        activities.GetActivity(i)->SetTaskName(NewName);
  }
  return true;
}

void TQuillon::RemoveCloudProjects() {
  std::vector<TQuillonProject*> shared;
  // Collected first, then removed in one call, so the list is not changed while it is being
  // walked.
  for (qsizetype i = fProjects->Count() - 1; i >= 0; --i)
    if (fProjects->GetProject(i)->GetCloud())
      shared.push_back(fProjects->GetProject(i));
  fProjects->RemoveProjects(shared);
}

void TQuillon::SetCloudEmail(const QString& Value) {
  if (Value == fCloudEmail)
    return;
  // The secret kept under the old address is cleared; a failure there is ignored.
  if (fCloudPasswordStored) {
    QString why;
    ClearCloudSecret(fCloudEmail, why);
    fCloudPasswordStored = false;
  }
  fCloudEmail = Value;
  // A password already held is stored again under the new address.
  if (!fCloudPassword.isEmpty())
    KeepCloudPassword();
}

void TQuillon::SetCloudPassword(const QString& Value) {
  // The same non-empty password that was not stored is tried again.
  if (Value == fCloudPassword && (fCloudPasswordStored || Value.isEmpty()))
    return;
  fCloudPassword = Value;
  KeepCloudPassword();
}

void TQuillon::KeepCloudPassword() {
  fCloudPasswordStored = false;
  fCloudSecretFailure.clear();
  // Without the service or an address, nothing is stored, and the password is kept only in memory.
  if (!CloudSecretServiceUsed() || fCloudEmail.isEmpty())
    return;
  // An empty password removes the stored secret.
  if (fCloudPassword.isEmpty()) {
    QString why;
    ClearCloudSecret(fCloudEmail, why);
    return;
  }
  // Marked as stored only when the service answers done; otherwise fCloudSecretFailure holds its
  // reason.
  fCloudPasswordStored = StoreCloudSecret(fCloudEmail, fCloudPassword, fCloudSecretFailure) == TSecretAnswer::saDone;
}

void TQuillon::TakeCloudPassword(bool InFile) {
  // A password read from the file, or no usable service, means the held password is the one to
  // keep.
  if (InFile || !CloudSecretServiceUsed() || fCloudEmail.isEmpty()) {
    KeepCloudPassword();
    return;
  }
  QString password;
  fCloudSecretFailure.clear();
  switch (LookupCloudSecret(fCloudEmail, password, fCloudSecretFailure)) {
    case TSecretAnswer::saDone:
      fCloudPassword = password;
      fCloudPasswordStored = true;
      break;
    case TSecretAnswer::saNotFound:
      // A password held already (a data file read again) goes there now.
      KeepCloudPassword();
      break;
    case TSecretAnswer::saUnavailable:
      // The held password stays as it is but counts as not stored.
      fCloudPasswordStored = false;
      break;
  }
}

QString TQuillon::CloudPasswordExposure() const {
  // Empty when the password is safely stored, empty or not meant for the service. Otherwise it
  // gives the reason, with a fixed text when the service gave none.
  if (!CloudSecretServiceUsed() || fCloudPasswordStored || fCloudPassword.isEmpty())
    return {};
  return fCloudSecretFailure.isEmpty() ? QStringLiteral("the Secret Service did not take it") : fCloudSecretFailure;
}

void TQuillon::RemoveModifiedActivities(TQuillonActivityList& ModifiedActivities) {
  // Walked backwards so that Delete(i) does not shift entries not yet visited.
  for (qsizetype i = ModifiedActivities.Count() - 1; i >= 0; --i) {
    TQuillonActivity* activity = ModifiedActivities.GetActivity(i);
    if (activity->Modified() != TQuillonActivityModified::msPending)
      continue;
    ModifiedActivities.Delete(i);
    // A pending activity with a database ID goes back to unchanged. One never stored (ID 0) is
    // removed from its project.
    if (activity->dbID() != 0)
      activity->SetModifiedState(TQuillonActivityModified::msUnchanged);
    else
      activity->Project()->Activities().Remove(activity);
  }
}

void TQuillon::ResetActiveCloudActivity(TQuillonActivity* Activity) {
  if (!Activity || Activity != fActiveActivity)
    return;
  // Unlike SetActiveActivity(nullptr), no end time is set and the activity is not marked modified.
  fActiveActivity = nullptr;
  DoChange();
}

void TQuillon::Purge() {
  for (qsizetype i = 0; i < fProjects->Count(); ++i)
    if (!fProjects->GetProject(i)->GetCloud())
      fProjects->GetProject(i)->Activities().Purge();
}

bool TQuillon::HasPendingCloudModifications() const {
  for (qsizetype p = 0; p < fProjects->Count(); ++p)
    if (fProjects->GetProject(p)->HasPendingCloudModifications())
      return true;
  return false;
}

// ---------------------------------------------------------------------------------------------------------------
// Texts and values

QString TQuillon::GetTotalStr(TQUilLayout Layout) const {
  // The period number of today in the report period type. Only non-archived projects count, and
  // within them only open-status, standard and budget activities in that period.
  const int32_t period = DateToPeriod(fReportPeriod, Now(), 0);
  TDateTime hours = 0;
  double amount = 0;
  for (qsizetype i = 0; i < fProjects->Count(); ++i) {
    const TQuillonProject* project = fProjects->GetProject(i);
    if (project->Archived())
      continue;
    TDateTime h = 0;
    double e = 0;
    project->Activities().Compute(h, e, fReportPeriod, period, {TQuillonStatusType::qlsOpen},
                                  {TQuillonTaskType::ttStandard, TQuillonTaskType::ttBudget});
    hours += h;
    amount += e;
  }
  QString text = DurationToStr(hours, false, false);
  // The amount is added unless the layout is compact or prices are hidden. With currency "$" and
  // 88.5, the text gets " - $88.50".
  if (Layout != TQUilLayout::qllCompact && fShowPrices)
    text = Format(QStringLiteral("%s - %s%.2f"), {text, fCurrency, amount});
  switch (fReportPeriod) {
    case TQuillonPeriodType::qlDay:
      return text + QStringLiteral(" (today)");
    case TQuillonPeriodType::qlWeek:
      return text + QStringLiteral(" (this week)");
    case TQuillonPeriodType::qlMonth:
      return text + QStringLiteral(" (this month)");
    case TQuillonPeriodType::qlQuarter:
      return text + QStringLiteral(" (this quarter)");
    case TQuillonPeriodType::qlYear:
      return text + QStringLiteral(" (this year)");
    case TQuillonPeriodType::qlpNone:
      break;
  }
  return text;
}

QString TQuillon::GetGridFontName() const {
  return fGridFontName.isEmpty() ? QStringLiteral("Calibri") : fGridFontName;
}

int32_t TQuillon::GetGridFontSize() const {
  // A stored size of 0 means the default size.
  return fGridFontSize == 0 ? DefaultGridFontSize : fGridFontSize;
}

QFont TQuillon::GridFont(QFont Base) const {
  Base.setFamily(GetGridFontName());
  // Only a positive size is applied; otherwise Base keeps its own size.
  if (GetGridFontSize() > 0)
    Base.setPointSize(GetGridFontSize());
  return Base;
}

int32_t TQuillon::Week() const {
  return WeekOfTheYear(Now());
}

void TQuillon::CreateInitialProjects() {
  // The user ID is generated before the seed tasks and project are made.
  GenerateUserID();
  fTasks->Add(QStringLiteral("Work"))->SetPrice(59.0);
  fTasks->Add(QStringLiteral("Travel"))->SetPrice(39.0);
  fTasks->Add(QStringLiteral("Budget"))->SetTaskType(TQuillonTaskType::ttBudget);
  TQuillonProject* project = fProjects->Add();
  project->SetColor(ProjectPalette[0]);
  project->SetName(QStringLiteral("Demo Project"));
}
