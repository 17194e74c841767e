// Projects and the project lists.

#include "QuillonCloudServices.h"
#include "QuillonInvoices.h"
#include "QuillonUnit.h"
#include "base/Format.h"
#include "base/SysUtils.h"
#include "graphics/LoadFileImage.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <algorithm>

// NextProjectColor picks from these 17 entries by project count, so the 18th project reuses the
// first colour.
const std::array<TColor, 17> ProjectPalette{
    0x0008DB, 0xAB15D6, 0xE723BB, 0xC21D6C, 0xF34F22, 0xCDB41F, 0x6AE86B, 0x0CEFEA, 0x2B89FA,
    0xD615AB, 0xBB23E7, 0x6C1DC2, 0x224FF3, 0x1FB4CD, 0x6BE86A, 0xEAEF0C, 0xFA892B,
};

namespace {
// Same pattern as elsewhere: a fresh client per call, and -1 when none can be created.
int32_t CloudCall(const std::function<int32_t(TQuillonCloud&)>& call) {
  const std::unique_ptr<TQuillonCloud> cloud = CreateQuillonCloud();
  return cloud ? call(*cloud) : -1;
}

// Looked up case-insensitively by FlagColor.
struct TNamedColor {
  const char* name;
  TColor color;
};

// The named colours a flag line may use ("red", "navy", ...), as the colour identifiers without "cl".
constexpr TNamedColor NamedColors[] = {
    {"black", 0x000000},  {"maroon", 0x000080},     {"green", 0x008000},   {"olive", 0x008080},
    {"navy", 0x800000},   {"purple", 0x800080},     {"teal", 0x808000},    {"gray", 0x808080},
    {"silver", 0xC0C0C0}, {"red", 0x0000FF},        {"lime", 0x00FF00},    {"yellow", 0x00FFFF},
    {"blue", 0xFF0000},   {"fuchsia", 0xFF00FF},    {"aqua", 0xFFFF00},    {"white", 0xFFFFFF},
    {"ltgray", 0xC0C0C0}, {"dkgray", 0x808080},     {"moneygreen", 0xC0DCC0}, {"skyblue", 0xF0CAA6},
    {"cream", 0xF0FBFF},  {"medgray", 0xA4A0A0},    {"none", clNone},
};

// Looked up by FlagGlyph with an exact match.
struct TNamedGlyph {
  const char* name;
  char16_t glyph;
};

// Names must be lower case: ParseProjectFlags lowercases the glyph part before FlagGlyph compares
// exactly.
constexpr TNamedGlyph NamedGlyphs[] = {
    {"coffee", 61684}, {"bed", 62006},   {"bell", 61683}, {"bookmark", 61486}, {"box", 62566},
    {"calendar", 61747}, {"money", 61654}, {"horn", 61601}, {"handshake", 62133}, {"key", 61572},
    {"shop", 61562},   {"like", 61796},  {"star", 61445},
};

// Used when a flag line has no glyph part or an unrecognised one.
constexpr char16_t DefaultFlagGlyph = 61476;

// Tries the named colours first, case-insensitively. Otherwise the text, prefixed with '$', is
// parsed as an integer and its bytes are swapped so red lands in the low byte. For example,
// 0x123456 gives r=0x12, g=0x34, b=0x56 and returns 0x563412. Empty or unparsable text gives
// clNone.
TColor FlagColor(const QString& part) {
  for (const TNamedColor& c : NamedColors)
    if (SameText(part, QString::fromLatin1(c.name)))
      return c.color;
  int32_t rgb = 0;
  if (!part.isEmpty() && TryStrToInt(QString(u'$' + part), rgb)) {
    const int32_t r = (rgb >> 16) & 0xFF;
    const int32_t g = (rgb >> 8) & 0xFF;
    const int32_t b = rgb & 0xFF;
    return r | (g << 8) | (b << 16);
  }
  return clNone;
}

// Tries a named glyph first, then a numeric code that must lie within 0..65535. Anything else
// falls back to the default glyph rather than failing.
QChar FlagGlyph(const QString& part) {
  for (const TNamedGlyph& g : NamedGlyphs)
    if (part == QLatin1String(g.name))
      return QChar(g.glyph);
  int32_t code = 0;
  if (!part.isEmpty() && TryStrToInt(QString(u'$' + part), code) && code >= 0 && code < 65536)
    return QChar(static_cast<char16_t>(code));
  return QChar(DefaultFlagGlyph);
}
}  // namespace

TProjectFlagList ParseProjectFlags(const QString& Description) {
  TProjectFlagList flags;
  // The lines that start with "!" (after CR LF, CR, LF or at the start), found without a copy of the notes, which may
  // be as long as a log.
  const QStringView text(Description);
  // A '!' counts only at the very start or right after CR or LF; a '!' in mid-line is skipped by
  // the continue below.
  for (qsizetype at = text.indexOf(u'!'); at >= 0; at = text.indexOf(u'!', at + 1)) {
    if (at > 0 && text[at - 1] != u'\r' && text[at - 1] != u'\n')
      continue;
    qsizetype end = at;
    // The line ends at the next CR or LF or at the end of the text.
    while (end < text.size() && text[end] != u'\r' && text[end] != u'\n')
      ++end;
    const QStringView line = text.sliced(at, end - at);
    // Whole-line trim after the '!': "!red;star; Call back" leaves "red;star; Call back".
    QString rest = Trim(line.mid(1).toString());
    TColor color = clNone;
    QChar glyph(DefaultFlagGlyph);
    const qsizetype first = rest.indexOf(u';');
    // With no ';' the whole rest is the text, with clNone and the default glyph. With one ';',
    // only the colour is parsed and everything after it is the text.
    if (first >= 0) {
      color = FlagColor(Trim(rest.left(first)));
      rest = rest.mid(first + 1);
      const qsizetype second = rest.indexOf(u';');
      if (second >= 0) {
        glyph = FlagGlyph(LowerCase(Trim(rest.left(second))));
        // The text after the second ';' is not trimmed again, so the example above yields " Call
        // back" with its leading space.
        rest = rest.mid(second + 1);
      }
    }
    // A flag is produced even for a bare "!" line, with empty text.
    flags.push_back(std::make_unique<TProjectFlag>(glyph, color, rest));
  }
  return flags;
}

// ---------------------------------------------------------------------------------------------------------------

TQuillonProject::TQuillonProject(TQuillon* Owner)
    : fQuillon(Owner),
      fActivities(std::make_unique<TQuillonActivityListOwner>(*this)),
      fLastSyncInfo(QStringLiteral("Not yet synchronized")),
      fProjectTasks(Owner, true) {}

TQuillonProject::~TQuillonProject() {
  // Destroying the activity list in the body, before any other member goes, means it never
  // outlives the project state it was built on.
  fActivities.reset();
  CountFreedObject();
}

QString TQuillonProject::GetTotalTimeStr(TQUilLayout Layout) const {
  // Compute sums hours and amount for the report period that contains Now(). It counts only open
  // activities on standard and fix-price tasks.
  const TQuillonPeriodType periodType = fQuillon->ReportPeriod();
  TDateTime hours = 0;
  double amount = 0;
  fActivities->Compute(hours, amount, periodType, DateToPeriod(periodType, Now(), 0), {TQuillonStatusType::qlsOpen},
                       {TQuillonTaskType::ttStandard, TQuillonTaskType::ttFixPrice});
  switch (Layout) {
    case TQUilLayout::qllCompact:
      return DurationToClockStr(hours, false);
    case TQUilLayout::qllNone:
      // Only the qllNone layout adds money, and only when ShowProjectPrices is set: an amount of
      // 12.5 appends " (<currency> 12.50)". Every other case falls through to the plain duration.
      if (fQuillon->ShowProjectPrices())
        return DurationToStr(hours, false, true) + Format(QStringLiteral(" (%s %.2f)"), {fQuillon->Currency(), amount});
      break;
    case TQUilLayout::qllDefault:
      break;
  }
  return DurationToStr(hours, false, true);
}

void TQuillonProject::StartActivityAt(TDateTime Start) {
  // The new activity inherits task and description from the last active one; without one it takes
  // the first task of Tasks() and "New...".
  const TQuillonActivity* last = fActivities->LastActive();
  TQuillonActivity* activity = fActivities->Add(true);
  activity->SetStartTime(Start);
  if (last) {
    activity->SetTaskName(last->TaskName());
    activity->SetDescription(last->Description());
  } else {
    if (!Tasks().IsEmpty())
      activity->SetTaskName(Tasks().GetTask(0)->Name());
    activity->SetDescription(QStringLiteral("New..."));
  }
  // FindPrice is given an empty name, so price and type come from history or the default task, and
  // it may overwrite the task name set just above.
  FindPrice(QString(), activity, false, false);
  activity->SetModified();
  // Making it the active activity is what turns this into the running project (GetActive compares
  // against ActiveProject).
  fQuillon->SetActiveActivity(activity);
}

void TQuillonProject::SetActive(bool Value) {
  // Cloud option 3 falls to utReadOnly in UserType, so such members can neither start nor stop a
  // timer here.
  if (GetCloud() && fCloudOptions == 3)
    return;
  if (Value) {
    StartActivityAt(Now());
  } else if (fQuillon->ActiveProject() == this) {
    TQuillonActivity* activity = fQuillon->ActiveActivity();
    fQuillon->SetActiveActivity(nullptr);
    // MinimumDuration is in seconds and is widened to 64 bits before multiplying. With a minimum
    // of 60, anything under 60000 ms is deleted.
    if (activity->DurationMSecs() < int64_t(fQuillon->MinimumDuration()) * 1000) {
      activity->Delete();
      LogMessage(QStringLiteral("Activity does not meet minimum time, discarded"));
    }
  }
  fQuillon->DoChange();
}

bool TQuillonProject::GetActive() const {
  return fQuillon->ActiveProject() == this;
}

bool TQuillonProject::HasRemoteActivity() const {
  const TDateTime weekAgo = Now() - 7;
  // Scans newest to oldest and stops at the first activity started before weekAgo, so a remote
  // activity behind an older one is not found.
  for (qsizetype i = fActivities->Count() - 1; i >= 0; --i) {
    const TQuillonActivity* activity = fActivities->GetActivity(i);
    if (activity->ActiveState() == TQuillonActiveState::asRemote)
      return true;
    if (activity->StartTime() < weekAgo)
      break;
  }
  return false;
}

void TQuillonProject::SetTask(const QString& Value) {
  // Renames the running activity without repricing; UpdateTaskAndPrice also reprices.
  if (!GetActive())
    return;
  TQuillonActivity* activity = fQuillon->ActiveActivity();
  activity->SetTaskName(Value);
  activity->SetModified();
  fQuillon->DoChange();
}

QString TQuillonProject::GetTask() const {
  // Empty unless this project is running.
  return GetActive() ? fQuillon->ActiveActivity()->TaskName() : QString();
}

void TQuillonProject::SetText(const QString& Value) {
  if (!GetActive())
    return;
  TQuillonActivity* activity = fQuillon->ActiveActivity();
  activity->SetDescription(Value);
  activity->SetModified();
  fQuillon->DoChange();
}

QString TQuillonProject::GetText() const {
  return GetActive() ? fQuillon->ActiveActivity()->Description() : QString();
}

const TProjectFlagList* TQuillonProject::GetFlags() {
  // Parsed lazily and cached; SetDescription, SetAttributes and Assign reset the cache, which
  // invalidates the returned pointer.
  if (!fFlags)
    fFlags = std::make_unique<TProjectFlagList>(ParseProjectFlags(fDescription));
  return fFlags.get();
}

QString TQuillonProject::GetAttrText() const {
  // "a;b" becomes "a, b".
  return QString(fAttributes).replace(u';', QStringLiteral(", "));
}

const QImage* TQuillonProject::GetPicture(bool Large) const {
  // May be null when no image has been loaded.
  return Large ? fImage.get() : fImageSmall.get();
}

void TQuillonProject::UpdateTaskAndPrice(const QString& NewTask) {
  if (!GetActive())
    return;
  TQuillonActivity* activity = fQuillon->ActiveActivity();
  activity->SetTaskName(NewTask);
  // With ObtainTaskPrice false, the newest other activity on the same task supplies the price if
  // one exists; otherwise the task list's price applies.
  FindPrice(NewTask, activity, false, false);
  activity->SetModified();
  fQuillon->DoChange();
}

// Appends to TaskList without clearing it. Names come from the project's own tasks or the global
// list, and the result is always true.
bool TQuillonProject::GetTaskList(TStringList& TaskList) const {
  const TQuillonTaskList& tasks = Tasks();
  for (qsizetype i = 0; i < tasks.Count(); ++i)
    TaskList.Add(tasks.GetTask(i)->Name());
  return true;
}

void TQuillonProject::SetActivePast(bool Value, TDateTime ChangeTime) {
  // The clock is synchronised before ChangeTime is used for either start or stop.
  fQuillon->FollowClock(ReadClock());
  if (Value) {
    // A read-only member may not start a timer at any moment.
    if (GetCloud() && fCloudOptions == 3)
      return;
    StartActivityAt(ChangeTime);
  } else if (GetActive()) {
    TQuillonActivity* activity = fQuillon->ActiveActivity();
    activity->SetEndTime(ChangeTime);
    activity->SetModified();
    // A change time before the start moves the start to it, so the duration is zero rather than
    // negative.
    if (RealMSecsBetween(activity->StartTime(), ChangeTime) < 0)
      activity->SetStartTime(ChangeTime);
    // Cleared directly rather than through SetActiveActivity, and without the minimum-duration
    // check SetActive applies.
    fQuillon->fActiveActivity = nullptr;
  }
  fQuillon->DoChange();
}

// ---------------------------------------------------------------------------------------------------------------

void TQuillonProject::Assign(const TQuillonProject& Source) {
  // Copies settings, attributes, deep copies of the images, the name as given (not made unique),
  // the image name and the category. The cached flags are dropped.
  fCloudSettings = Source.fCloudSettings;
  fAttributes = Source.fAttributes;
  fFlags.reset();
  fImage = Source.fImage ? std::make_unique<QImage>(*Source.fImage) : nullptr;
  if (Source.fImageSmall)
    fImageSmall = std::make_unique<QImage>(*Source.fImageSmall);
  fName = Source.fName;
  fImageName = Source.fImageName;
  fCategory = Source.fCategory;
}

void TQuillonProject::ChangeName(const QString& NewName) {
  // A local-only project just takes a unique name.
  if (fdbID == 0) {
    SetUniqueName(NewName);
    return;
  }
  // The server gets the name the project will carry here, so both keep the same name.
  const QString previous = fName;
  SetUniqueName(NewName);
  const QString unique = fName;
  fName = previous;
  // The unique name is adopted only on a result of 0; a missing client (-1) or a server error
  // keeps the old name.
  if (CloudCall([&](TQuillonCloud& cloud) { return cloud.SetProjectName(fdbID, unique); }) == 0)
    fName = unique;
}

// Appends " (n)" with the smallest free n, ignoring this project itself. If "Web" and "Web (1)"
// are taken, the result is "Web (2)". Comparison is exact and case-sensitive.
void TQuillonProject::SetUniqueName(const QString& aNewName) {
  const TQuillonProjectList& projects = fQuillon->Projects();
  const auto takenByOther = [&](const QString& name) {
    for (qsizetype i = 0; i < projects.Count(); ++i)
      if (projects.GetProject(i) != this && projects.GetProject(i)->Name() == name)
        return true;
    return false;
  };
  if (!takenByOther(aNewName)) {
    fName = aNewName;
    return;
  }
  for (int n = 1;; ++n) {
    const QString candidate = Format(QStringLiteral("%s (%d)"), {aNewName, n});
    if (!takenByOther(candidate)) {
      fName = candidate;
      return;
    }
  }
}

bool TQuillonProject::ChangeTaskName(const QString& OldTaskName, const QString& NewTaskName) {
  // Only a project with its own task list can rename; the global list is untouched here.
  if (fProjectTasks.IsEmpty())
    return false;
  // Refuses when the new name is already taken.
  for (qsizetype i = 0; i < fProjectTasks.Count(); ++i)
    if (fProjectTasks.GetTask(i)->Name() == NewTaskName)
      return false;
  // Every task named OldTaskName is renamed, duplicates included.
  for (qsizetype i = 0; i < fProjectTasks.Count(); ++i)
    if (fProjectTasks.GetTask(i)->Name() == OldTaskName)
      fProjectTasks.GetTask(i)->fName = NewTaskName;
  fProjectTasks.DropIndexes();
  // Activities follow the rename. The result is true even when no task carried the old name.
  for (qsizetype i = 0; i < fActivities->Count(); ++i)
    if (fActivities->GetActivity(i)->TaskName() == OldTaskName)
      fActivities->GetActivity(i)->SetTaskName(NewTaskName);
  return true;
}

void TQuillonProject::ClearProjectTasks() {
  // An empty project list makes Tasks() fall back to the global list.
  fProjectTasks.Clear();
}

void TQuillonProject::CopyProjectTasks() {
  fProjectTasks.Clear();
  const TQuillonTaskList& global = fQuillon->Tasks();
  for (qsizetype i = 0; i < global.Count(); ++i)
    fProjectTasks.Add(global.GetTask(i)->Name())->Assign(*global.GetTask(i));
}

TQuillonTaskList& TQuillonProject::Tasks() {
  // The project list is used only while non-empty, so edits through the returned reference may
  // change the global list.
  return fProjectTasks.IsEmpty() ? fQuillon->Tasks() : fProjectTasks;
}

const TQuillonTaskList& TQuillonProject::Tasks() const {
  return fProjectTasks.IsEmpty() ? fQuillon->Tasks() : fProjectTasks;
}

void TQuillonProject::CloseActivities() {
  // Every open activity gets the default closed status name. If no closed status exists the name
  // is empty; Fix guarantees one.
  const TQuillonStatus* closed = fQuillon->Statuses().GetDefaultStatus(TQuillonStatusType::qlsClosed);
  const QString name = closed ? closed->Name() : QString();
  for (qsizetype i = 0; i < fActivities->Count(); ++i) {
    TQuillonActivity* activity = fActivities->GetActivity(i);
    if (activity->StatusType() != TQuillonStatusType::qlsOpen)
      continue;
    activity->SetStatus(name);
    activity->SetModified();
  }
}

int32_t TQuillonProject::Synchronize(TQuillonSyncMode Mode) {
  // Synchronises this project alone; -1 when no client can be created.
  return CloudCall([&](TQuillonCloud& cloud) { return cloud.Synchronize({this}, Mode); });
}

std::unique_ptr<TStringList> TQuillonProject::CreateIndex(TQuillonIndexOption Option) const {
  // Sorted with duplicates ignored, so a second activity with the same key is not added. Keys are
  // decimal ids.
  auto index = std::make_unique<TStringList>();
  index->SetSorted(true);
  index->SetDuplicates(TDuplicates::dupIgnore);
  for (qsizetype i = 0; i < fActivities->Count(); ++i) {
    TQuillonActivity* activity = fActivities->GetActivity(i);
    switch (Option) {
      case TQuillonIndexOption::ioDBIndex:
        if (activity->dbID() > 0)
          index->AddObject(QString::number(activity->dbID()), activity);
        break;
      case TQuillonIndexOption::ioIDindex:
        index->AddObject(QString::number(activity->ID()), activity);
        break;
      case TQuillonIndexOption::ioIDIndexZeroDB:
        if (activity->dbID() == 0)
          index->AddObject(QString::number(activity->ID()), activity);
        break;
    }
  }
  return index;
}

bool TQuillonProject::FindPrice(const QString& TaskName, TQuillonActivity* Activity, bool AllowFixPrice,
                                bool ObtainTaskPrice) {
  // Read-only price usage or no price option forces the task price and skips the history search.
  if (fCloudSettings.PriceUsage() == TQuillonPriceUsage::puReadonly ||
      fCloudSettings.PriceOption() == TQuillonPriceOption::poNone)
    ObtainTaskPrice = true;
  double price = Activity->Price();
  TQuillonTaskType taskType = Activity->TaskType();
  QString name = TaskName;
  QString taskName = TaskName;
  bool found = false;

  const TQuillonTaskList& tasks = Tasks();
  // The named task, or the default task, supplies a first price and type.
  const TQuillonTask* task = taskName.isEmpty() ? nullptr : tasks.GetByName(taskName);
  if (!task)
    task = tasks.DefaultTask();
  const bool taskFound = task != nullptr;
  if (task) {
    price = task->Price();
    taskType = task->TaskType();
    found = true;
  }
  const bool startDefaultTask = fQuillon->StartDefaultTask();
  // With StartDefaultTask and no name, the default task's name is adopted, so the history search
  // below looks for that task.
  if (startDefaultTask && taskName.isEmpty()) {
    if (const TQuillonTask* defaultTask = tasks.DefaultTask()) {
      price = defaultTask->Price();
      taskType = defaultTask->TaskType();
      name = defaultTask->Name();
      taskName = name;
    }
  }
  // History is searched newest first, skipping the target and deleted activities. With a name, the
  // first same-named activity supplies the price; it supplies the type only if no task was found.
  // If task Design costs 80 but the last Design activity cost 90, the result is 90.
  if (!ObtainTaskPrice) {
    for (qsizetype i = fActivities->Count() - 1; i >= 0; --i) {
      const TQuillonActivity* other = fActivities->GetActivity(i);
      if (other == Activity || other->Deleted())
        continue;
      if (!taskName.isEmpty()) {
        if (other->TaskName() != taskName)
          continue;
        price = other->Price();
        if (!taskFound)
          taskType = other->TaskType();
        found = true;
        break;
      }
      // Without a name, fix-price and budget activities are passed over unless AllowFixPrice is
      // set; the first remaining one supplies name, type and price.
      if (!AllowFixPrice &&
          (other->TaskType() == TQuillonTaskType::ttFixPrice || other->TaskType() == TQuillonTaskType::ttBudget))
        continue;
      name = other->TaskName();
      taskType = other->TaskType();
      price = other->Price();
      found = true;
      break;
    }
  }
  if (found) {
    Activity->SetPrice(price);
    Activity->SetTaskType(taskType);
    // The name is written only when none was given or StartDefaultTask is set. The result is false
    // only when no task exists and no history matched.
    if (taskName.isEmpty() || startDefaultTask)
      Activity->SetTaskName(name);
  }
  return found;
}

TDateTime TQuillonProject::TotalTime() const {
  // Counts open, standard, non-deleted activities of all time, unlike GetTotalTimeStr, which is
  // period-bound and includes fix-price.
  TDateTime total = 0;
  for (qsizetype i = 0; i < fActivities->Count(); ++i) {
    const TQuillonActivity* a = fActivities->GetActivity(i);
    if (a->StatusType() == TQuillonStatusType::qlsOpen && a->TaskType() == TQuillonTaskType::ttStandard &&
        !a->Deleted())
      total += a->Duration();
  }
  return total;
}

double TQuillonProject::TotalEuro() const {
  // Counts every task type, as long as the activity is open and not deleted.
  double total = 0;
  for (qsizetype i = 0; i < fActivities->Count(); ++i) {
    const TQuillonActivity* a = fActivities->GetActivity(i);
    if (a->StatusType() == TQuillonStatusType::qlsOpen && !a->Deleted())
      total += a->Euro();
  }
  return total;
}

void TQuillonProject::SetTestImage() {
  const QIcon icon = QGuiApplication::windowIcon();
  // 32x32 from the application window icon, or null without one; the small image is untouched.
  fImage = icon.isNull() ? nullptr : std::make_unique<QImage>(icon.pixmap(32, 32).toImage());
}

void TQuillonProject::SetImageName(const QString& Value) {
  fImageName = Value;
  // Loads at once; when the file is missing the previous images stay.
  LoadPicture();
}

void TQuillonProject::SetImage(std::unique_ptr<QImage> Large, std::unique_ptr<QImage> Small) {
  fImage = std::move(Large);
  fImageSmall = std::move(Small);
}

void TQuillonProject::LoadPicture() {
  if (fImageName.isEmpty() || !QFileInfo::exists(fImageName))
    return;
  const std::unique_ptr<THiResIcon> large = LoadIconFromImageFile(fImageName, 32);
  const std::unique_ptr<THiResIcon> small = LoadIconFromImageFile(fImageName, 16);
  // Both the 32 and 16 pixel versions must load, otherwise neither image changes.
  if (!large || !small)
    return;
  fImage = std::make_unique<QImage>(large->Image());
  fImageSmall = std::make_unique<QImage>(small->Image());
}

bool TQuillonProject::MakeOffline() {
  // Already local: nothing to do, and false.
  if (fdbID == 0)
    return false;
  fdbID = 0;
  fName += QStringLiteral(" (offline copy)");
  // Purge runs before the loop, which then unlinks the remaining activities and marks them
  // unchanged so nothing is queued for upload. The suffixed name is not checked for uniqueness.
  fActivities->Purge();
  for (qsizetype i = 0; i < fActivities->Count(); ++i) {
    TQuillonActivity* activity = fActivities->GetActivity(i);
    activity->SetdbID(0);
    activity->SetModifiedState(TQuillonActivityModified::msUnchanged);
  }
  fActiveRemoteActivities.Clear();
  return true;
}

bool TQuillonProject::DeleteFromCloud() {
  // Needs a cloud project and permission to connect; only a server result of 0 continues.
  if (!GetCloud() || !fQuillon->CloudConnectionAllowed())
    return false;
  if (CloudCall([&](TQuillonCloud& cloud) { return cloud.DeleteProject(fdbID); }) != 0)
    return false;
  // The local data survives as an offline copy.
  MakeOffline();
  return true;
}

void TQuillonProject::MoveActivities(const TQuillonActivityList& List, bool IsCopy) {
  // Taken first: deleting a source changes its project's list, which may be List itself.
  std::vector<TQuillonActivity*> sources;
  for (qsizetype i = 0; i < List.Count(); ++i)
    sources.push_back(List.GetActivity(i));
  for (TQuillonActivity* source : sources) {
    TQuillonActivity* activity = fActivities->Add(true);
    // The second argument is true for a move and false for a copy; the source is deleted only when
    // moving.
    activity->CopyActivity(*source, !IsCopy);
    activity->SetModified();
    if (!IsCopy)
      source->Delete();
  }
}

bool TQuillonProject::HasAttributes(const TStringList& List, bool ListPrepared) const {
  // An empty wish list matches every project; a project without attributes matches none of a
  // non-empty list.
  if (List.IsEmpty())
    return true;
  if (fAttributes.isEmpty())
    return false;
  // Wrapping in ';' makes matches whole-entry. Wanting "b" searches ";b;" in ";a;bc;" and fails.
  // With ListPrepared the entries are taken as already wrapped. One hit is enough.
  const QString attributes = u';' + fAttributes + u';';
  for (qsizetype i = 0; i < List.Count(); ++i)
    if (attributes.contains(ListPrepared ? List[i] : u';' + List[i] + u';'))
      return true;
  return false;
}

void TQuillonProject::GetAttributes(TStringList& List) const {
  List.Clear();
  // Parts are trimmed and empty parts dropped.
  for (const QString& part : fAttributes.split(u';')) {
    const QString name = Trim(part);
    if (!name.isEmpty())
      List.Add(name);
  }
}

void TQuillonProject::SetAttributes(const QString& aAttributes) {
  // Resets the flag cache, then pushes the attributes to the cloud when linked and allowed; the
  // call's result is ignored.
  fFlags.reset();
  fAttributes = aAttributes;
  if (GetCloud() && fQuillon->CloudConnectionAllowed())
    CloudCall([&](TQuillonCloud& cloud) { return cloud.SetProjectCloudAttr(*this); });
}

void TQuillonProject::SetColor(TColor aColor) {
  // Same push rule as SetAttributes; the local colour is set regardless of the result.
  fColor = aColor;
  if (GetCloud() && fQuillon->CloudConnectionAllowed())
    CloudCall([&](TQuillonCloud& cloud) { return cloud.SetProjectColor(*this); });
}

void TQuillonProject::SetDescription(const QString& aInfo) {
  fFlags.reset();
  fDescription = aInfo;
  // No cloud call here; the flag makes HasPendingCloudModifications report the change.
  fDescriptionChanged = true;
}

void TQuillonProject::SaveTasksToCloud() {
  // Only the owner uploads, and it sends the project's own list, even when empty, rather than
  // Tasks().
  if (GetCloud() && IsProjectOwner())
    CloudCall([&](TQuillonCloud& cloud) { return cloud.UpdateTasks(fdbID, fProjectTasks); });
}

void TQuillonProject::GetFilteredList(const TQuillonFilter* Filter, TQuillonActivityList& List) const {
  // Covers every activity.
  GetFilteredList(Filter, List, 0, fActivities->Count());
}

void TQuillonProject::GetFilteredList(const TQuillonFilter* Filter, TQuillonActivityList& List, qsizetype From,
                                      qsizetype Count) const {
  // The list must not own its entries, since the activities stay owned by this project.
  if (List.OwnsObjects())
    throw EQuillonError(QStringLiteral("Cannot use OwnsObject"));
  // The range is clamped: From 5 and Count 10 over 8 activities gives end 8, and a negative From
  // starts at 0. A null filter includes deleted activities.
  const qsizetype end = From + std::min(Count, fActivities->Count() - From);
  for (qsizetype i = std::max<qsizetype>(From, 0); i < end; ++i) {
    TQuillonActivity* activity = fActivities->GetActivity(i);
    if (!Filter || (!activity->Deleted() && Filter->Match(*activity)))
      List.Add(activity);
  }
}

TDateTime TQuillonProject::LastUpdate() const {
  // Cached until recomputed. While the value is near zero, it is rebuilt from the newest start
  // time among the last 25 activities. A project without activities stays 0 and recomputes on each
  // call.
  if (fLastUpdate < 1e-9) {
    TDateTime latest = 0;
    const qsizetype count = fActivities->Count();
    for (qsizetype i = std::max<qsizetype>(0, count - 25); i < count; ++i)
      latest = std::max(latest, fActivities->GetActivity(i)->StartTime());
    fLastUpdate = latest;
  }
  return fLastUpdate;
}

void TQuillonProject::SetLastError(int32_t Value) {
  fLastError = Value;
  // A new error code clears the previous sync text.
  fLastSyncInfo.clear();
}

// ---------------------------------------------------------------------------------------------------------------

TQuillonUserType TQuillonProject::UserType() const {
  // A local project is always owner. Codes 1, 2, 4, 5 and 10 map to roles, and any other code, 3
  // included, means read-only.
  if (fdbID == 0)
    return TQuillonUserType::utOwner;
  switch (fCloudOptions) {
    case 1:
      return TQuillonUserType::utOwner;
    case 2:
      return TQuillonUserType::utReadWrite;
    case 4:
      return TQuillonUserType::utPersonal;
    case 5:
      return TQuillonUserType::utRestricted;
    case 10:
      return TQuillonUserType::utModerator;
    default:
      return TQuillonUserType::utReadOnly;
  }
}

bool TQuillonProject::IsProjectOwner() const {
  // True for local projects or cloud option 1.
  return fdbID == 0 || fCloudOptions == 1;
}

bool TQuillonProject::IsProjectEditor() const {
  // Editing is allowed locally and for options 1, 2, 4 and 10.
  return fdbID == 0 || fCloudOptions == 1 || fCloudOptions == 2 || fCloudOptions == 4 || fCloudOptions == 10;
}

bool TQuillonProject::IsProjectInvoicer() const {
  // Options 2 and 10 may invoice only with the Invoicer cloud setting.
  return fdbID == 0 || fCloudOptions == 1 ||
         ((fCloudOptions == 2 || fCloudOptions == 10) && fCloudSettings.Invoicer());
}

bool TQuillonProject::IsProjectModerator() const {
  // Local projects or option 10.
  return fdbID == 0 || fCloudOptions == 10;
}

bool TQuillonProject::HasPendingCloudModifications() const {
  // Local projects never have pending cloud work.
  if (!GetCloud())
    return false;
  // A new image, a changed description, or any activity not marked unchanged counts as pending.
  if ((fImageHash == QStringLiteral("new") && fImage) || fDescriptionChanged)
    return true;
  for (qsizetype i = 0; i < fActivities->Count(); ++i)
    if (fActivities->GetActivity(i)->Modified() != TQuillonActivityModified::msUnchanged)
      return true;
  return false;
}

bool TQuillonProject::IsInvoiceable() const {
  // Requires owner rights or the Invoicer setting, plus the poPrice option.
  return (UserType() == TQuillonUserType::utOwner || fCloudSettings.Invoicer()) &&
         fCloudSettings.PriceOption() == TQuillonPriceOption::poPrice;
}

// ---------------------------------------------------------------------------------------------------------------

TQuillonProject* TQuillonProjectBaseList::GetProject(qsizetype idx) const {
  // The index is checked before access.
  CheckListIndex(idx, Count());
  return fItems[static_cast<size_t>(idx)];
}

qsizetype TQuillonProjectBaseList::IndexOf(const TQuillonProject* Project) const {
  const auto it = std::find(fItems.begin(), fItems.end(), Project);
  // -1 when the project is not in the list.
  return it == fItems.end() ? -1 : static_cast<qsizetype>(it - fItems.begin());
}

void TQuillonProjectBaseList::SortBy(TQuillonSortMode Mode) {
  // Stable sorts keep the current order among ties. Names compare naturally. Time puts the newest
  // LastUpdate first, which may fill that cache.
  switch (Mode) {
    case TQuillonSortMode::smName:
      std::stable_sort(fItems.begin(), fItems.end(), [](const TQuillonProject* a, const TQuillonProject* b) {
        return CompareNatural(a->Name(), b->Name()) < 0;
      });
      break;
    case TQuillonSortMode::smTime:
      std::stable_sort(fItems.begin(), fItems.end(), [](const TQuillonProject* a, const TQuillonProject* b) {
        return a->LastUpdate() > b->LastUpdate();
      });
      break;
    case TQuillonSortMode::smNone:
      break;
  }
}

TQuillonProjectList::~TQuillonProjectList() {
  // The list owns its projects through raw pointers and deletes them here.
  for (TQuillonProject* project : fItems)
    delete project;
}

TQuillonProject* TQuillonProjectList::Add() {
  auto project = std::make_unique<TQuillonProject>(fQuillon);
  // The colour is picked from the current count before appending, so project n (0-based) gets
  // palette entry n mod 17.
  project->fColor = NextProjectColor();
  return Add(std::move(project));
}

TQuillonProject* TQuillonProjectList::Add(std::unique_ptr<TQuillonProject> Project) {
  // The index is the new position; ownership moves from the unique_ptr to the raw-pointer list.
  Project->fIndex = static_cast<int32_t>(Count());
  fItems.push_back(Project.release());
  return fItems.back();
}

TColor TQuillonProjectList::NextProjectColor() const {
  return ProjectPalette[static_cast<size_t>(Count()) % ProjectPalette.size()];
}

void TQuillonProjectList::Free(TQuillonProject* Project) {
  const qsizetype i = IndexOf(Project);
  // A project not in the list is ignored.
  if (i < 0)
    return;
  // Invoice lines and activity copies keep the name of a project that goes.
  fQuillon->Invoices().DetachProject(Project);
  fItems.erase(fItems.begin() + i);
  // Global references to the project and to its sleeping or running activity are cleared before it
  // is deleted.
  if (QuillonExists()) {
    TQuillon* quillon = GetQuillon();
    if (quillon->fLastProject == Project)
      quillon->fLastProject = nullptr;
    if (quillon->fSleepActivity && quillon->fSleepActivity->Project() == Project)
      quillon->ActivityFreed(quillon->fSleepActivity);
    if (quillon->fActiveActivity && quillon->fActiveActivity->Project() == Project)
      quillon->ActivityFreed(quillon->fActiveActivity);
  }
  delete Project;
}

void TQuillonProjectList::Renumber() {
  for (size_t i = 0; i < fItems.size(); ++i)
    fItems[i]->fIndex = static_cast<int32_t>(i);
}

// The panel drops its button before Free deletes the project; ReAlign runs only on request.
void TQuillonProjectList::RemoveProject(TQuillonProject* Project, bool UpdateGUI) {
  TJvDesktopAlert* da = fQuillon->DA();
  if (fQuillon->fLastProject == Project)
    fQuillon->fLastProject = nullptr;
  if (da)
    da->GetProjects().RemoveProject(Project);
  Free(Project);
  Renumber();
  if (UpdateGUI && da)
    da->GetProjects().ReAlign();
}

// Renumbering and ReAlign happen once, after all removals.
void TQuillonProjectList::RemoveProjects(const std::vector<TQuillonProject*>& List) {
  TJvDesktopAlert* da = fQuillon->DA();
  for (TQuillonProject* project : List) {
    if (fQuillon->fLastProject == project)
      fQuillon->fLastProject = nullptr;
    if (da)
      da->GetProjects().RemoveProject(project);
    Free(project);
  }
  Renumber();
  if (da)
    da->GetProjects().ReAlign();
}

void TQuillonProjectList::Clear() {
  // The panel's buttons refer to the projects.
  if (TJvDesktopAlert* da = fQuillon->DA())
    da->GetProjects().Clear();
  // Freeing from the back keeps each erase at the vector's end; the list ends empty.
  while (!fItems.empty())
    Free(fItems.back());
}

TQuillonProject* TQuillonProjectList::GetByID(int32_t dbID) const {
  // 0 marks a local project, so it never matches.
  if (dbID == 0)
    return nullptr;
  for (TQuillonProject* project : fItems)
    if (project->dbID() == dbID)
      return project;
  return nullptr;
}

TQuillonProject* TQuillonProjectList::GetByName(const QString& name) const {
  // First exact, case-sensitive match.
  for (TQuillonProject* project : fItems)
    if (project->Name() == name)
      return project;
  return nullptr;
}

void TQuillonProjectList::Move(qsizetype From, qsizetype To) {
  // Both indexes are checked against the current count. Erasing then inserting moves A in [A,B,C]
  // from 0 to 2, giving [B,C,A].
  CheckListIndex(From, Count());
  CheckListIndex(To, Count());
  TQuillonProject* project = fItems[static_cast<size_t>(From)];
  fItems.erase(fItems.begin() + From);
  fItems.insert(fItems.begin() + To, project);
  Renumber();
}

void TQuillonProjectList::GetAllAttributes(TStringList& List) const {
  List.Clear();
  // Case-insensitive, sorted and duplicates ignored.
  List.SetCaseSensitive(false);
  List.SetDuplicates(TDuplicates::dupIgnore);
  List.SetSorted(true);
  const auto addParts = [&](const QString& text, void* object) {
    for (const QString& part : text.split(u';'))
      if (!part.isEmpty())
        List.AddObject(part, object);
  };
  // Account attributes go in first, tagged with object 1, so on a duplicate the account entry
  // stays. Only the whole account string is trimmed, not each part.
  addParts(Trim(CloudAccountAttributes), reinterpret_cast<void*>(1));
  // Project attributes keep their spacing, unlike GetAttributes.
  for (const TQuillonProject* project : fItems)
    addParts(project->Attributes(), nullptr);
}
