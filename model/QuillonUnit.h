#pragma once

// The in-memory data model: the root object with the user settings, projects with their activities, tasks,
// statuses, the activity filter and the routines that turn periods and durations into texts.
// Everything here lives on the GUI thread.

#include "MirelLists.h"
#include "QuillonDrawUnit.h"
#include "QuillonUIServices.h"
#include "base/DateTime.h"
#include "base/LocalTime.h"
#include "base/Exception.h"
#include "base/Flags.h"
#include "base/StringList.h"
#include "treefile/TreeFiler.h"

#include <QFont>
#include <QObject>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

class TTreeFilerNode;
class TQuillon;
class TQuillonProject;
class TQuillonActivity;
class TQuillonFilter;
class TQuillonClient;
class TQuillonClientList;
class TQuillonInvoiceList;
class TQuillonInvoiceActivity;
enum class TQuillonInvoiceGrouping;
template <class Owner>
class TSettingsTable;

// Misuse of a model object ("A project is required for an activity", "Cannot use OwnsObject", ...).
class EQuillonError : public Exception {
public:
  using Exception::Exception;
};

enum class TQuillonActivityModified { msUnchanged, msModified, msPending };
enum class TQuillonSyncMode { smFull, smChanges, smPost };
enum class TQuillonConnectionMode { cmNoCloud, cmDisconnected, cmConnected, cmDisconnectedByError };
enum class TQuillonTaskType { ttStandard, ttFixPrice, ttBudget };
enum class TQuillonStatusType { qlsOpen, qlsClosed };
enum class TQuillonPeriodType { qlpNone, qlDay, qlWeek, qlMonth, qlQuarter, qlYear };
enum class TQuillonBackupInterval { qbiHour, qbiDay, qbiWeek, qbiMonth, qbiNone };
enum class TQuillonUserType { utOwner, utReadWrite, utReadOnly, utPersonal, utRestricted, utModerator };
enum class TQuillonSortMode { smNone, smName, smTime };
enum class TQuillonActiveState { asInactive, asActive, asRemote };
enum class TQuillonPriceOption { poPrice, poNone };
enum class TQuillonPriceUsage { puDefault, puReadonly };
enum class TQuillonKeyOption { koInvoiceNumber, koUser };
enum class TQuillonIndexOption { ioDBIndex, ioIDindex, ioIDIndexZeroDB };

// Stored values (data file, server replies).
static_assert(static_cast<int>(TQuillonActivityModified::msPending) == 2);
static_assert(static_cast<int>(TQuillonTaskType::ttBudget) == 2);
static_assert(static_cast<int>(TQuillonStatusType::qlsClosed) == 1);
static_assert(static_cast<int>(TQuillonPeriodType::qlYear) == 5);
static_assert(static_cast<int>(TQuillonConnectionMode::cmDisconnectedByError) == 3);
static_assert(static_cast<int>(TQuillonBackupInterval::qbiNone) == 4);
static_assert(static_cast<int>(TQuillonSortMode::smTime) == 2);

using TQuillonStatusTypeSet = TSet<TQuillonStatusType>;
using TQuillonTaskTypeSet = TSet<TQuillonTaskType>;
using TQuillonKeyOptions = TSet<TQuillonKeyOption>;

// An integer read from outside (a file, a server reply) as an enumeration value of E with the last value
// Last; def when it lies outside.
template <class E>
E EnumFromInt(int64_t value, E last, E def) {
  return value >= 0 && value <= static_cast<int64_t>(last) ? static_cast<E>(value) : def;
}

// The worth of a line of time by its task type, in whole cents (the rules of base/Money.h): the price per hour over
// the seconds; a fixed price as it is, whatever the time; a budget without time as a lump sum, else like time.
int64_t TimeLineCents(TQuillonTaskType TaskType, int64_t Seconds, double Price);

using TQuillonNotifyEvent = std::function<void(TQuillon* Sender)>;
// A failed cloud call: the window that asked (or nullptr), the negative code and its text.
using TQuillonCloudError = std::function<void(QObject* Sender, int32_t Code, const QString& Message)>;

// ---------------------------------------------------------------------------------------------------------------
// Named lists

// Base of the items of TQuillonList: a unique identifier from the root's GenerateID.
class TQuillonListItem {
public:
  TQuillonListItem();
  virtual ~TQuillonListItem() = default;

  virtual QString GetName() const { return {}; }
  // Whether the item keeps its identifier in the data file.
  virtual bool StoresUID() const { return false; }
  // With StoresUID: "UID" as "$" and at least 8 upper-case hexadecimal digits; a missing or empty value
  // reads as a new identifier.
  virtual void WriteToFiler(TTreeFilerNode& Filer) const;
  virtual void ReadFromFiler(TTreeFilerNode& Filer);

  int64_t UID() const { return fUID; }

protected:
  // An item with a given identifier (0: none yet), without drawing one from the root.
  explicit TQuillonListItem(int64_t aUID) : fUID(aUID) {}

  int64_t fUID = 0;
};

// An owning list with lookup by identifier and by name (both without regard to case). The lookup indexes are
// built on the first lookup and dropped by every change of the list.
template <class T>
class TQuillonList {
public:
  TQuillonList() = default;
  virtual ~TQuillonList() = default;
  TQuillonList(const TQuillonList&) = delete;
  TQuillonList& operator=(const TQuillonList&) = delete;

  qsizetype Count() const { return static_cast<qsizetype>(fItems.size()); }
  bool IsEmpty() const { return fItems.empty(); }
  T* Items(qsizetype idx) const {
    CheckListIndex(idx, Count());
    return fItems[static_cast<size_t>(idx)].get();
  }
  qsizetype IndexOf(const T* item) const {
    for (size_t i = 0; i < fItems.size(); ++i)
      if (fItems[i].get() == item)
        return static_cast<qsizetype>(i);
    return -1;
  }
  T* Append(std::unique_ptr<T> item) {
    T* p = item.get();
    fItems.push_back(std::move(item));
    DropIndexes();
    return p;
  }
  void RemoveAt(qsizetype idx) { TakeAt(idx); }
  // Takes the item out of the list, to the caller.
  std::unique_ptr<T> TakeAt(qsizetype idx) {
    CheckListIndex(idx, Count());
    std::unique_ptr<T> item = std::move(fItems[static_cast<size_t>(idx)]);
    fItems.erase(fItems.begin() + idx);
    DropIndexes();
    return item;
  }
  void Clear() {
    fItems.clear();
    DropIndexes();
  }

  T* GetByUID(int64_t UID) const {
    BuildIndexes();
    qsizetype i;
    if (!fIndex->Find(QString::number(UID), i))
      return nullptr;
    return fItems[reinterpret_cast<size_t>(fIndex->Objects(i))].get();
  }
  // The item of that name (without regard to case); with several, one of them.
  T* GetByName(const QString& aName) const {
    BuildIndexes();
    qsizetype i;
    if (aName.isEmpty() || !fNameIndex->Find(aName, i))
      return nullptr;
    return fItems[reinterpret_cast<size_t>(fNameIndex->Objects(i))].get();
  }
  bool HasItemByName(const QString& aName) const { return GetByName(aName) != nullptr; }
  // aName, or the first "aName (n)" that no item has.
  QString GetUniqueName(const QString& aName) const {
    if (!HasItemByName(aName))
      return aName;
    for (int n = 1;; ++n) {
      const QString candidate = QStringLiteral("%1 (%2)").arg(aName).arg(n);
      if (!HasItemByName(candidate))
        return candidate;
    }
  }
  // Called after an item's name changed, so that lookups find it by its new name.
  void DropIndexes() {
    fIndex.reset();
    fNameIndex.reset();
  }

protected:
  std::vector<std::unique_ptr<T>> fItems;

private:
  void BuildIndexes() const {
    if (fIndex)
      return;
    fIndex = std::make_unique<TStringList>();
    fNameIndex = std::make_unique<TStringList>();
    for (size_t i = 0; i < fItems.size(); ++i) {
      void* position = reinterpret_cast<void*>(i);
      fIndex->AddObject(QString::number(fItems[i]->UID()), position);
      const QString name = fItems[i]->GetName();
      if (!name.isEmpty())
        fNameIndex->AddObject(name, position);
    }
    fIndex->SetDuplicates(TDuplicates::dupAccept);
    fNameIndex->SetDuplicates(TDuplicates::dupAccept);
    fIndex->SetSorted(true);
    fNameIndex->SetSorted(true);
  }

  mutable std::unique_ptr<TStringList> fIndex;
  mutable std::unique_ptr<TStringList> fNameIndex;
};

class TQuillonTask : public TQuillonListItem {
public:
  QString GetName() const override { return fName; }
  void Assign(const TQuillonTask& Source);
  void WriteToFiler(TTreeFilerNode& Filer) const override;
  void ReadFromFiler(TTreeFilerNode& Filer) override;

  const QString& Name() const { return fName; }
  double Price() const { return fPrice; }
  void SetPrice(double Value) { fPrice = Value; }
  TQuillonTaskType TaskType() const { return fTaskType; }
  void SetTaskType(TQuillonTaskType Value) { fTaskType = Value; }
  int32_t Index() const { return fIndex; }
  bool IsDefault() const { return fIsDefault; }
  void SetIsDefault(bool Value) { fIsDefault = Value; }
  double VAT() const { return fVAT; }
  void SetVAT(double Value) { fVAT = Value; }
  int32_t dbID() const { return fdbID; }
  void SetdbID(int32_t Value) { fdbID = Value; }

private:
  friend class TQuillon;
  friend class TQuillonProject;
  friend class TQuillonTaskList;

  QString fName;
  double fPrice = 0;
  TQuillonTaskType fTaskType = TQuillonTaskType::ttStandard;
  int32_t fIndex = 0;
  bool fIsDefault = false;
  double fVAT = 0;
  int32_t fdbID = 0;
};

class TQuillonTaskList : public TQuillonList<TQuillonTask> {
public:
  explicit TQuillonTaskList(TQuillon* aQuillon = nullptr, bool aIsProjectTask = false)
      : fQuillon(aQuillon), fIsProjectTask(aIsProjectTask) {}

  // A new task of that name (price 0, standard, not default, VAT 0); names are not made unique here.
  TQuillonTask* Add(const QString& aName);
  void Delete(const QString& Name);
  TQuillonTask* GetTask(qsizetype idx) const { return Items(idx); }
  // The first default task, else the first task; nullptr for an empty list.
  TQuillonTask* DefaultTask() const;
  double GetPrice(const QString& name) const;
  double GetVAT(const QString& name) const;
  TQuillonTaskType GetTaskType(const QString& name) const;
  TQuillonTask* ObtainByName(const QString& Name) const;
  bool IsProjectTask() const { return fIsProjectTask; }

  // The children "Task[i]"; reading replaces the list.
  void WriteToFiler(TTreeFilerNode& Filer) const;
  void ReadFromFiler(TTreeFilerNode& Filer);

  // Remote task operations (each fails with EQuillonError when the task's server identifier does not fit).
  TQuillonTask* AddNewToCloud(const QString& TaskName);
  bool AddToCloud(TQuillonTask& Task);
  bool UpdateCloud(TQuillonTask& Task);
  bool DeleteFromCloud(TQuillonTask& Task);

private:
  TQuillon* fQuillon;
  bool fIsProjectTask;
};

class TQuillonStatus {
public:
  explicit TQuillonStatus(const QString& aName) : fName(aName) {}
  void Assign(const TQuillonStatus& Source);
  void WriteToFiler(TTreeFilerNode& Filer) const;
  void ReadFromFiler(TTreeFilerNode& Filer);

  const QString& Name() const { return fName; }
  bool IsDefault() const { return fIsDefault; }
  void SetIsDefault(bool Value) { fIsDefault = Value; }
  TQuillonStatusType StatusType() const { return fStatusType; }
  void SetStatusType(TQuillonStatusType Value) { fStatusType = Value; }
  int32_t Index() const { return fIndex; }

private:
  friend class TQuillon;
  friend class TQuillonStatusList;

  QString fName;
  bool fIsDefault = false;
  TQuillonStatusType fStatusType = TQuillonStatusType::qlsOpen;
  int32_t fIndex = 0;
};

extern const std::array<QString, 2> DefaultStatusNames;

class TQuillonStatusList {
public:
  explicit TQuillonStatusList(TQuillon* aQuillon = nullptr) : fQuillon(aQuillon) {}
  TQuillonStatusList(const TQuillonStatusList&) = delete;
  TQuillonStatusList& operator=(const TQuillonStatusList&) = delete;

  qsizetype Count() const { return static_cast<qsizetype>(fItems.size()); }
  TQuillonStatus* GetStatus(qsizetype idx) const;
  TQuillonStatus* Add(const QString& aName);
  void Delete(const QString& Name);
  void Clear() { fItems.clear(); }
  // The last status of exactly that name.
  TQuillonStatus* GetByName(const QString& name) const;
  TQuillonStatus* GetDefaultStatus(TQuillonStatusType StatusType) const;
  QString GetDefaultStatusName(TQuillonStatusType StatusType) const;
  TQuillonStatusType GetStatusType(const QString& Name) const;
  // Makes sure each status type has a default status.
  void Fix();
  // The children "Status[i]"; reading replaces the list (call Fix afterwards).
  void WriteToFiler(TTreeFilerNode& Filer) const;
  void ReadFromFiler(TTreeFilerNode& Filer);

private:
  void Renumber();

  TQuillon* fQuillon;
  std::vector<std::unique_ptr<TQuillonStatus>> fItems;
};

// Sharing settings of a shared project: "name=value" lines, as text joined with ";".
class TQuillonCloudSettings : public TStringList {
public:
  TQuillonCloudSettings() = default;
  static TQuillonCloudSettings CreateAs(const QString& aUserSettings);

  QString CloudSettings() const;
  void SetCloudSettings(const QString& Value);
  int32_t GetValueAsInteger(const QString& name) const;
  void SetValueAsInteger(const QString& name, int32_t Value);

  TQuillonPriceOption PriceOption() const;
  void SetPriceOption(TQuillonPriceOption Value);
  TQuillonPriceUsage PriceUsage() const;
  void SetPriceUsage(TQuillonPriceUsage Value);
  bool Invoicer() const { return GetValueAsInteger(QStringLiteral("Invoicer")) > 0; }
  void SetInvoicer(bool Value) { SetValueAsInteger(QStringLiteral("Invoicer"), Value ? 1 : 0); }
  bool UseTaskPrice() const {
    return PriceOption() == TQuillonPriceOption::poNone || PriceUsage() == TQuillonPriceUsage::puReadonly;
  }
};

// A user of a shared project with the user's own settings lines.
class TQuillonProjectUser : public TQuillonCloudSettings {
public:
  const QString& Name() const { return fName; }
  void SetName(const QString& Value) { fName = Value; }
  const QString& Email() const { return fEmail; }
  void SetEmail(const QString& Value) { fEmail = Value; }
  int32_t Options() const { return fOptions; }
  void SetOptions(int32_t Value) { fOptions = Value; }

private:
  QString fName;
  QString fEmail;
  int32_t fOptions = 0;
};

class TQuillonProjectUserList {
public:
  qsizetype Count() const { return static_cast<qsizetype>(fItems.size()); }
  TQuillonProjectUser* GetUser(qsizetype idx) const;
  TQuillonProjectUser* Add();
  void Clear() { fItems.clear(); }

private:
  std::vector<std::unique_ptr<TQuillonProjectUser>> fItems;
};

// One project of the server's project listing.
struct TQuillonProjectInfo {
  QString Name;
  int32_t dbID = 0;
  TColor Color = 0;
  int32_t Data = 0;
  int32_t SyncCode = 0;
  int32_t Lastactivity = 0;
};

class TQuillonProjectInfoList {
public:
  qsizetype Count() const { return static_cast<qsizetype>(fItems.size()); }
  TQuillonProjectInfo* Items(qsizetype idx) const;
  TQuillonProjectInfo* Add();
  void Delete(qsizetype idx);
  void Clear() { fItems.clear(); }
  qsizetype IndexOfID(int32_t ID) const;
  qsizetype IndexOfName(const QString& Project) const;

private:
  std::vector<std::unique_ptr<TQuillonProjectInfo>> fItems;
};

// ---------------------------------------------------------------------------------------------------------------
// Activities

class TQuillonRepeatedTexts;

// The values of an activity that a data file holds, copied from it.
struct TQuillonActivityValues {
  int64_t ID = 0;
  int32_t dbID = 0;
  TQuillonActivityModified Modified = TQuillonActivityModified::msUnchanged;
  TDateTime StartTime = 0;
  TDateTime EndTime = 0;
  QString Description;
  QString TaskName;
  double Price = 0;
  TQuillonTaskType TaskType = TQuillonTaskType::ttStandard;
  QString Key;
  TQuillonStatusType StatusType = TQuillonStatusType::qlsOpen;
  QString Status;
  bool Deleted = false;
  bool Running = false;
  QString UserName;
  QString InvoiceNumber;
  // A running activity's end as a real instant (milliseconds since 1970, UTC): the moment the program last saw it.
  int64_t EndUtc = 0;

  // The activity's element: its values in the order of the file, without a search by name.
  void WriteToFiler(TTreeFilerNode& Filer) const;
};

class TQuillonActivity {
public:
  // Raises EQuillonError "A project is required for an activity" without a project.
  explicit TQuillonActivity(TQuillonProject* aProject);
  ~TQuillonActivity();
  TQuillonActivity(const TQuillonActivity&) = delete;
  TQuillonActivity& operator=(const TQuillonActivity&) = delete;

  void Assign(const TQuillonActivity& Source) { CopyActivity(Source, true); }
  // Copies everything but the identifiers and the project.
  void CopyActivity(const TQuillonActivity& Source, bool IncludeInvoice);
  bool Equal(const TQuillonActivity& Act) const;
  // In a local project the activity is removed and freed (do not use it afterwards); in a shared project it is
  // marked deleted and modified so that the deletion reaches the server.
  void Delete();
  void SetModified();
  bool TrySetStatus(const QString& NewStatus);

  int64_t ID() const { return fID; }
  void SetID(int64_t Value) { fID = Value; }
  int32_t dbID() const { return fdbID; }
  void SetdbID(int32_t Value) { fdbID = Value; }
  TQuillonProject* Project() const { return fProject; }
  TDateTime StartTime() const { return fStartTime; }
  void SetStartTime(TDateTime Value);
  // Now while the activity runs here or on another device, else the stored end.
  TDateTime EndTime() const;
  void SetEndTime(TDateTime Value) { fEndTime = Value; }
  TDateTime StoredEndTime() const { return fEndTime; }
  // DurationSeconds as a time.
  TDateTime Duration() const;
  // The time that really passed from the start to EndTime (RealMSecsBetween: local times read through the local
  // zone's rules) in milliseconds, 0 when it is negative or a time is not set.
  int64_t DurationMSecs() const;
  // DurationMSecs to the nearest whole second: the same before and after the data file's round trip, which keeps a
  // time to about ten microseconds. Every length of an activity is this one.
  int64_t DurationSeconds() const;
  // The stored end becomes the local time that lies Value after the start.
  void SetDuration(TDateTime Value);
  double DurationHours() const { return Duration() * 24; }
  double Euro() const;
  double DisplayPrice() const;
  void SetDisplayPrice(double Value);
  double DisplayEuro() const;
  TQuillonActivityModified Modified() const { return fModified; }
  void SetModifiedState(TQuillonActivityModified Value) { fModified = Value; }
  const QString& Description() const { return fDescription; }
  // Keeps the text as the data file gives it back (line breaks as CR LF, U+0000 left out), cut at
  // MaxDescriptionLength characters, never inside a surrogate pair or between the CR and LF of a line break.
  void SetDescription(const QString& Value);
  QString ShortDescription() const;
  const QString& TaskName() const { return fTaskName; }
  void SetTaskName(const QString& Value);
  double Price() const { return fPrice; }
  void SetPrice(double Value) { fPrice = Value; }
  const QString& Status() const { return fStatus; }
  void SetStatus(const QString& Value) { TrySetStatus(Value); }
  TQuillonStatusType StatusType() const { return fStatusType; }
  void SetStatusType(TQuillonStatusType Value);
  const QString& Key() const { return fKey; }
  void SetKey(const QString& Value) { fKey = Value; }
  TQuillonTaskType TaskType() const { return fTaskType; }
  void SetTaskType(TQuillonTaskType Value) { fTaskType = Value; }
  bool Deleted() const { return fDeleted; }
  void SetDeleted(bool Value) { fDeleted = Value; }
  const QString& UserName() const { return fUserName; }
  void SetUserName(const QString& Value) { fUserName = Value; }
  const QString& InvoiceNumber() const { return fInvoiceNumber; }
  void SetInvoiceNumber(const QString& Value) { fInvoiceNumber = Value; }

  TQuillonActiveState ActiveState() const;
  // ISO week of the start, cached.
  int32_t Week() const;
  uint32_t IDHash() const;
  double GetVAT() const;
  int32_t GetPeriod(TQuillonPeriodType PeriodType) const;
  QString ReportKey(TQuillonPeriodType PeriodType, TQuillonKeyOptions KeyOptions) const;

  // With texts, the names that repeat across activities (task, status, key, user, invoice) share the string of
  // an earlier activity of equal text.
  void ReadFromFiler(TTreeFilerNode& Filer, TQuillonRepeatedTexts* texts = nullptr);
  // The values as a data file holds them now (a running activity ends now).
  TQuillonActivityValues Values() const;
  void WriteToFiler(TTreeFilerNode& Filer) const { Values().WriteToFiler(Filer); }

  static constexpr qsizetype MaxDescriptionLength = 4096;

private:
  friend class TQuillonActivityListOwner;

  // A running activity read with the instant of its end: saved in another zone (the instant's local time here is
  // another than its stored end), its start and end move to this zone's local times of the same instants.
  void FollowZone(int64_t EndUtc);

  // The values that scans over all activities read come first, so that such a scan touches one cache line per
  // activity.
  TDateTime fStartTime = 0;
  TQuillonStatusType fStatusType = TQuillonStatusType::qlsOpen;
  bool fDeleted = false;
  QString fInvoiceNumber;
  int64_t fID = 0;
  int32_t fdbID = 0;
  TQuillonProject* fProject;
  TDateTime fEndTime = 0;
  TQuillonActivityModified fModified = TQuillonActivityModified::msUnchanged;
  QString fDescription;
  QString fTaskName;
  double fPrice = 0;
  mutable int32_t fWeek = 0;
  QString fStatus;
  QString fKey;
  TQuillonTaskType fTaskType = TQuillonTaskType::ttStandard;
  QString fUserName;
};

// A list of activities. A view (the default) owns nothing; an owning list (TQuillonActivityListOwner) frees
// the activities it removes and tells the root object, so that it never refers to a freed activity.
class TQuillonActivityList {
public:
  TQuillonActivityList() = default;
  virtual ~TQuillonActivityList() = default;
  TQuillonActivityList(const TQuillonActivityList&) = delete;
  TQuillonActivityList& operator=(const TQuillonActivityList&) = delete;

  qsizetype Count() const { return static_cast<qsizetype>(fItems.size()); }
  bool IsEmpty() const { return fItems.empty(); }
  TQuillonActivity* GetActivity(qsizetype idx) const;
  bool OwnsObjects() const { return fOwnsObjects; }
  qsizetype IndexOf(const TQuillonActivity* Activity) const;
  // Appends; an owning list takes the activity over.
  void Add(TQuillonActivity* Activity);
  // Makes room for Count entries in all, so that adding up to that many never moves the list.
  void Reserve(qsizetype Count) { fItems.reserve(static_cast<size_t>(Count)); }
  // Removes the entry (an owning list frees the activity).
  void Delete(qsizetype idx);
  void Remove(TQuillonActivity* Activity);
  void Clear();

  // The activity a new timer continues, or nullptr.
  TQuillonActivity* LastActive() const;
  // Totals of the activities of one period; empty sets mean both status types and standard plus fixed-price tasks.
  void Compute(TDateTime& TotalHours, double& TotalEuro, TQuillonPeriodType PeriodType, int32_t Period,
               TQuillonStatusTypeSet StatusTypes, TQuillonTaskTypeSet TaskTypes) const;
  void Compute(TDateTime& TotalHours, double& TotalEuro, TQuillonStatusTypeSet StatusTypes,
               TQuillonTaskTypeSet TaskTypes) const;
  // By start time, earliest first.
  void Sort();
  // One child "Activity[i]" per activity, appended without looking at existing children.
  void WriteToFiler(TTreeFilerNode& Filer) const;

protected:
  explicit TQuillonActivityList(bool aOwnsObjects) : fOwnsObjects(aOwnsObjects) {}
  // Called before an owning list frees an activity.
  virtual void Freeing(TQuillonActivity* /*Activity*/) {}

  std::vector<TQuillonActivity*> fItems;

private:
  bool fOwnsObjects = false;
};

// The activity lists of a model copied at one moment, written with their tree later on one thread while the model
// goes on changing: a save copies them on the GUI thread, and its file is written on its own thread from the tree,
// the copies made into elements a batch at a time as the file is written.
class TQuillonActivitySnapshot : public TTreeFilerChildSource {
public:
  // Room for Count activities, ready to be written (on any thread, before the copy): memory the system hands
  // out anew costs more at its first touch than the copy itself.
  void Reserve(qsizetype Count);
  // Copies the list's values, to be written after Node's children as the list writes them into Node.
  void Add(TTreeFilerNode& Node, const TQuillonActivityList& List);

  // The elements of the lists copied for node.
  int Count(const TTreeFilerNode& node) const override;
  void Make(const TTreeFilerNode& node, const std::function<void(const TTreeFilerNode& batch)>& write) const override;

private:
  struct TList {
    size_t First, Count;  // in fValues
  };
  std::vector<TQuillonActivityValues> fValues;  // every list's, one after the other; fUsed of them copied
  size_t fUsed = 0;
  std::unordered_map<const TTreeFilerNode*, std::vector<TList>> fLists;  // by node, in the order of Add
};

// The owning activity list of a project.
class TQuillonActivityListOwner : public TQuillonActivityList {
public:
  explicit TQuillonActivityListOwner(TQuillonProject& aProject);
  ~TQuillonActivityListOwner() override;

  using TQuillonActivityList::Add;
  // A new activity of the project with the default open status, optionally with a new identifier.
  TQuillonActivity* Add(bool GenerateID);
  // An activity entered by hand; StartTime or Duration -1 take now and the default duration.
  TQuillonActivity* InsertActivity(const QString& Title, TDateTime StartTime, TDateTime Duration);
  // Frees every activity not in state msModified.
  void ClearUnmodified();
  // Frees every activity marked deleted (first taking it out of List).
  void Purge();
  void Purge(TQuillonActivityList& List);
  TQuillonProject& Project() const { return fProject; }

  void ReadFromFiler(TTreeFilerNode& Filer);
  // Merges the activities of a node by identifier, every child whatever its name in file order as ReadFromFiler
  // reads them: known activities take the read values, new ones are added.
  void SyncFromFiler(TTreeFilerNode& Filer);
  // The same with activities read for this list's project (TQuillonActivityReader), in their order.
  void Merge(std::vector<std::unique_ptr<TQuillonActivity>> Read);

protected:
  void Freeing(TQuillonActivity* Activity) override;

private:
  TQuillonProject& fProject;
};

// Reads activities for a project from tree nodes, one node at a time, without adding them to the project (an
// import read a part at a time): texts that repeat across the activities share one string, as in ReadFromFiler.
class TQuillonActivityReader {
public:
  explicit TQuillonActivityReader(TQuillonProject& Project);
  ~TQuillonActivityReader();
  TQuillonActivityReader(const TQuillonActivityReader&) = delete;
  TQuillonActivityReader& operator=(const TQuillonActivityReader&) = delete;

  std::unique_ptr<TQuillonActivity> Read(TTreeFilerNode& Node);

private:
  TQuillonProject& fProject;
  std::unique_ptr<TQuillonRepeatedTexts> fTexts;
};

// ---------------------------------------------------------------------------------------------------------------
// Projects

class TQuillonProject : public TProjectData {
public:
  explicit TQuillonProject(TQuillon* Owner);
  ~TQuillonProject() override;

  // TProjectData
  QString GetName() const override { return fName; }
  QString GetTotalTimeStr(TQUilLayout Layout) const override;
  void SetActive(bool Value) override;
  bool GetActive() const override;
  TColor GetColor() const override { return fColor; }
  bool HasRemoteActivity() const override;
  void SetTask(const QString& Value) override;
  QString GetTask() const override;
  void SetText(const QString& Value) override;
  QString GetText() const override;
  bool GetArchived() const override { return fArchived; }
  bool GetCloud() const override { return fdbID > 0; }
  bool GetCloudEmpty() const override { return fdbID > 0 && fSyncCode == -1; }
  void SetArchived(bool Value) override { fArchived = Value; }
  const TProjectFlagList* GetFlags() override;
  QString GetAttrText() const override;
  const QImage* GetPicture(bool Large) const override;
  void UpdateTaskAndPrice(const QString& NewTask) override;
  bool GetTaskList(TStringList& Tasks) const override;
  void SetActivePast(bool Value, TDateTime ChangeTime) override;
  bool IsRestricted() const override { return UserType() == TQuillonUserType::utRestricted; }

  void Assign(const TQuillonProject& Source);
  void ChangeName(const QString& NewName);
  void SetUniqueName(const QString& aNewName);
  bool ChangeTaskName(const QString& OldTaskName, const QString& NewTaskName);
  void ClearProjectTasks();
  void CopyProjectTasks();
  // The project's own tasks when it has any, else the global tasks.
  TQuillonTaskList& Tasks();
  const TQuillonTaskList& Tasks() const;
  bool HasProjectTasks() const { return !fProjectTasks.IsEmpty(); }
  void CloseActivities();
  int32_t Synchronize(TQuillonSyncMode Mode);
  // Decimal texts of the identifiers mapped to the activities; of two activities with one key the first counts.
  std::unique_ptr<TStringList> CreateIndex(TQuillonIndexOption Option) const;
  bool FindPrice(const QString& TaskName, TQuillonActivity* Activity, bool AllowFixPrice, bool ObtainTaskPrice);
  TDateTime TotalTime() const;
  double TotalEuro() const;
  void SetTestImage();
  void LoadPicture();
  bool MakeOffline();
  bool DeleteFromCloud();
  void MoveActivities(const TQuillonActivityList& List, bool IsCopy);
  bool HasAttributes(const TStringList& List, bool ListPrepared) const;
  void GetAttributes(TStringList& List) const;
  void SaveTasksToCloud();
  // Raises EQuillonError "Cannot use OwnsObject" for an owning List.
  void GetFilteredList(const TQuillonFilter* Filter, TQuillonActivityList& List) const;
  // The same for the activities From to From + Count - 1 of the project's list (as far as it reaches), so that a
  // long list can be filtered a part at a time.
  void GetFilteredList(const TQuillonFilter* Filter, TQuillonActivityList& List, qsizetype From,
                       qsizetype Count) const;
  // The project element (also the single-project export): its values, "Activities" and "ProjectTasks". With
  // Later, the activities are copied there to be written into "Activities" later.
  void WriteToFiler(TTreeFilerNode& Filer, TQuillonActivitySnapshot* Later = nullptr) const;
  void ReadFromFiler(TTreeFilerNode& Filer);

  TQuillonUserType UserType() const;
  bool IsProjectOwner() const;
  bool IsProjectEditor() const;
  bool IsProjectInvoicer() const;
  bool IsProjectModerator() const;
  bool IsInvoiceable() const;
  // A shared project with a change the server has not had yet (a new picture, the notes, an activity).
  bool HasPendingCloudModifications() const;

  TQuillon* Quillon() const { return fQuillon; }
  int32_t dbID() const { return fdbID; }
  void SetdbID(int32_t Value) { fdbID = Value; }
  int32_t SyncCode() const { return fSyncCode; }
  void SetSyncCode(int32_t Value) { fSyncCode = Value; }
  TQuillonActivityListOwner& Activities() const { return *fActivities; }
  TDateTime LastUpdate() const;
  void ResetLastUpdate() { fLastUpdate = 0; }
  const QString& Name() const { return fName; }
  void SetName(const QString& Value) { fName = Value; }
  const QString& ImageName() const { return fImageName; }
  void SetImageName(const QString& Value);
  const QImage* Image() const { return fImage.get(); }
  const QImage* ImageSmall() const { return fImageSmall.get(); }
  void SetImage(std::unique_ptr<QImage> Large, std::unique_ptr<QImage> Small);
  TColor Color() const { return fColor; }
  void SetColor(TColor aColor);
  int32_t Index() const { return fIndex; }
  bool Archived() const { return fArchived; }
  bool IsModified() const { return fIsModified; }
  void SetIsModified(bool Value) { fIsModified = Value; }
  int32_t CloudOptions() const { return fCloudOptions; }
  void SetCloudOptions(int32_t Value) { fCloudOptions = Value; }
  const TQuillonCloudSettings& CloudSettings() const { return fCloudSettings; }
  void SetCloudSettings(const TQuillonCloudSettings& Value) { fCloudSettings = Value; }
  // Server identifiers of this project's activities running on other devices.
  TIntegerList& ActiveRemoteActivities() { return fActiveRemoteActivities; }
  const TIntegerList& ActiveRemoteActivities() const { return fActiveRemoteActivities; }
  int32_t LastError() const { return fLastError; }
  void SetLastError(int32_t Value);
  const QString& LastSyncInfo() const { return fLastSyncInfo; }
  void SetLastSyncInfo(const QString& Value) { fLastSyncInfo = Value; }
  TQuillonTaskList& ProjectTasks() { return fProjectTasks; }
  int32_t LastSyncTime() const { return fLastSyncTime; }
  void SetLastSyncTime(int32_t Value) { fLastSyncTime = Value; }
  const QString& ImageHash() const { return fImageHash; }
  void SetImageHash(const QString& Value) { fImageHash = Value; }
  const QString& ClientNumber() const { return fClientNumber; }
  void SetClientNumber(const QString& Value) {
    if (Value != fClientNumber)
      fClientCache = nullptr;
    fClientNumber = Value;
  }
  // The client of ClientNumber in the root's clients (remembered until the number changes or a client is
  // deleted), or nullptr; its name, or empty.
  TQuillonClient* GetClient() const;
  QString GetClientName() const;
  void ForgetClient() { fClientCache = nullptr; }
  // Some activity is booked on a draft or submitted invoice.
  bool HasInvoiceItems() const;
  const QString& Description() const { return fDescription; }
  void SetDescription(const QString& aInfo);
  bool DescriptionChanged() const { return fDescriptionChanged; }
  void SetDescriptionChanged(bool Value) { fDescriptionChanged = Value; }
  const QString& Category() const { return fCategory; }
  void SetCategory(const QString& Value) { fCategory = Value; }
  const QString& Attributes() const { return fAttributes; }
  void SetAttributes(const QString& aAttributes);
  // Values the cloud service sends, stored as they are: unlike the setters above, nothing goes back to the
  // service, and the description counts as sent.
  void StoreColor(TColor aColor) { fColor = aColor; }
  void StoreAttributes(const QString& aAttributes) {
    fFlags.reset();
    fAttributes = aAttributes;
  }
  void StoreDescription(const QString& aInfo) {
    fFlags.reset();
    fDescription = aInfo;
    fDescriptionChanged = false;
  }

private:
  // A new activity starting at Start with the task and description of the latest active one (else the first
  // task and "New..."), priced and marked modified; it becomes the running activity.
  void StartActivityAt(TDateTime Start);
  friend class TQuillonProjectList;
  friend class TQuillonActivity;

  TQuillon* fQuillon;
  int32_t fdbID = 0;
  int32_t fSyncCode = 0;
  std::unique_ptr<TQuillonActivityListOwner> fActivities;
  mutable TDateTime fLastUpdate = 0;
  QString fName;
  QString fImageName;
  std::unique_ptr<QImage> fImage;
  std::unique_ptr<QImage> fImageSmall;
  TColor fColor = clNone;
  int32_t fIndex = 0;
  bool fArchived = false;
  bool fIsModified = false;
  int32_t fCloudOptions = 0;
  TQuillonCloudSettings fCloudSettings;
  TIntegerList fActiveRemoteActivities;
  int32_t fLastError = 1;
  QString fLastSyncInfo;
  TQuillonTaskList fProjectTasks;
  int32_t fLastSyncTime = 0;
  QString fImageHash;
  QString fClientNumber;
  QString fDescription;
  bool fDescriptionChanged = false;
  QString fCategory;
  std::unique_ptr<TProjectFlagList> fFlags;
  QString fAttributes;
  mutable TQuillonClient* fClientCache = nullptr;
};

// The default project colours (red in the low byte).
extern const std::array<TColor, 17> ProjectPalette;

// Flags from a project description: one per line starting with "!" ("!colour;glyph;text").
TProjectFlagList ParseProjectFlags(const QString& Description);

// A list of projects: a non-owning, sortable view, and the base of the root's owning project list.
class TQuillonProjectBaseList {
public:
  TQuillonProjectBaseList() = default;
  virtual ~TQuillonProjectBaseList() = default;
  TQuillonProjectBaseList(const TQuillonProjectBaseList&) = delete;
  TQuillonProjectBaseList& operator=(const TQuillonProjectBaseList&) = delete;

  qsizetype Count() const { return static_cast<qsizetype>(fItems.size()); }
  TQuillonProject* GetProject(qsizetype idx) const;
  qsizetype IndexOf(const TQuillonProject* Project) const;
  // Appends to a view.
  void Add(TQuillonProject* Project) { fItems.push_back(Project); }
  // smName in natural name order, smTime newest first, smNone leaves the order.
  void SortBy(TQuillonSortMode Mode);

protected:
  std::vector<TQuillonProject*> fItems;
};

// The root's list of all projects; owns them.
class TQuillonProjectList : public TQuillonProjectBaseList {
public:
  explicit TQuillonProjectList(TQuillon* aQuillon) : fQuillon(aQuillon) {}
  ~TQuillonProjectList() override;

  // A new project with the next palette colour.
  TQuillonProject* Add();
  // Appends a project made outside the list (an import read before it joins the list).
  TQuillonProject* Add(std::unique_ptr<TQuillonProject> Project);
  TColor NextProjectColor() const;
  void RemoveProject(TQuillonProject* Project, bool UpdateGUI);
  void RemoveProjects(const std::vector<TQuillonProject*>& List);
  void Clear();
  TQuillonProject* GetByID(int32_t dbID) const;
  TQuillonProject* GetByName(const QString& name) const;
  // Takes the project at From out and puts it at To, the projects between shifting by one (the user's own
  // order of the projects).
  void Move(qsizetype From, qsizetype To);
  // Sorted without duplicates (case-insensitive): the account's attributes (object 1), then the projects'.
  void GetAllAttributes(TStringList& List) const;
  // The children "Project[i]"; reading replaces the list.
  void WriteToFiler(TTreeFilerNode& Filer, TQuillonActivitySnapshot* Later = nullptr) const;
  void ReadFromFiler(TTreeFilerNode& Filer);

private:
  void Free(TQuillonProject* Project);
  void Renumber();

  TQuillon* fQuillon;
};

// ---------------------------------------------------------------------------------------------------------------
// Filter

class TQuillonFilter {
public:
  TQuillonFilter() = default;

  void AddStatus(const TQuillonStatus& Status);
  void AddTask(const TQuillonTask& Task);
  void AddUser(const QString& User);
  void FilterWeek(int32_t Week) { fStartWeek = fEndWeek = Week; }
  bool Match(const TQuillonActivity& Activity) const;

  TDateTime StartTime() const { return fStartTime; }
  void SetStartTime(TDateTime Value) { fStartTime = Value; }
  TDateTime EndTime() const { return fEndTime; }
  void SetEndTime(TDateTime Value) { fEndTime = Value; }
  const QString& Status() const { return fStatus; }
  TQuillonStatusTypeSet StatusTypes() const { return fStatusTypes; }
  void SetStatusTypes(TQuillonStatusTypeSet Value) { fStatusTypes = Value; }
  TQuillonTaskTypeSet TaskTypes() const { return fTaskTypes; }
  void SetTaskTypes(TQuillonTaskTypeSet Value) { fTaskTypes = Value; }
  const QString& Tasks() const { return fTasks; }
  void SetTasks(const QString& Value) { fTasks = Value; }
  int32_t StartWeek() const { return fStartWeek; }
  void SetStartWeek(int32_t Value) { fStartWeek = Value; }
  int32_t EndWeek() const { return fEndWeek; }
  void SetEndWeek(int32_t Value) { fEndWeek = Value; }
  const QString& Users() const { return fUsers; }
  void SetUsers(const QString& Value) { fUsers = Value; }
  bool IncludeInvoiced() const { return fIncludeInvoiced; }
  void SetIncludeInvoiced(bool Value) { fIncludeInvoiced = Value; }

private:
  TDateTime fStartTime = 0;
  TDateTime fEndTime = 0;
  QString fStatus;
  TQuillonStatusTypeSet fStatusTypes{TQuillonStatusType::qlsOpen, TQuillonStatusType::qlsClosed};
  TQuillonTaskTypeSet fTaskTypes{TQuillonTaskType::ttStandard, TQuillonTaskType::ttFixPrice,
                                 TQuillonTaskType::ttBudget};
  QString fTasks;
  int32_t fStartWeek = 0;
  int32_t fEndWeek = 0;
  QString fUsers;
  bool fIncludeInvoiced = true;
};

// ---------------------------------------------------------------------------------------------------------------
// Report lines, report configurations and cloud messages

class TQuillonReportItemList;

// One report line: the activities (or invoice activity copies) of one report key, summed.
class TQuillonReportItem {
public:
  explicit TQuillonReportItem(TQuillonReportItemList* aOwner) : fReport(aOwner) {}

  TQuillonReportItemList* Report() const { return fReport; }
  TQuillonProject* Project() const { return fProject; }
  void SetProject(TQuillonProject* Value) { fProject = Value; }
  // The project's current name, else the name it had when the line was made.
  QString GetProjectName() const;
  void SetProjectName(const QString& Value) { fProjectName = Value; }
  // With a project: its client's name, "|" and that client's contact (kept for when the project is gone);
  // without one, the text kept.
  QString GetClientInfo() const;
  void SetClientInfo(const QString& Value) { fClientInfo = Value; }
  // ClientInfo before the first "|" (all of it without one), and after it (empty without one).
  QString GetClient() const;
  QString GetContact() const;
  const QString& Task() const { return fTask; }
  void SetTask(const QString& Value) { fTask = Value; }
  const QString& Status() const { return fStatus; }
  void SetStatus(const QString& Value) { fStatus = Value; }
  const QString& User() const { return fUser; }
  void SetUser(const QString& Value) { fUser = Value; }
  const QString& InvoiceNumber() const { return fInvoiceNumber; }
  void SetInvoiceNumber(const QString& Value) { fInvoiceNumber = Value; }
  // Per hour, or the summed price of fixed-price activities.
  double Price() const { return fPrice; }
  void SetPrice(double Value) { fPrice = Value; }
  // A fraction; -1 for lines made from activities.
  double VAT() const { return fVAT; }
  void SetVAT(double Value) { fVAT = Value; }
  TQuillonTaskType TaskType() const { return fTaskType; }
  void SetTaskType(TQuillonTaskType Value) { fTaskType = Value; }
  TDateTime Duration() const { return fDuration; }
  void SetDuration(TDateTime Value) { fDuration = Value; }
  // The summed lengths in whole seconds, of which the amount is worked out.
  int64_t Seconds() const { return fSeconds; }
  void SetSeconds(int64_t Value) { fSeconds = Value; }
  int32_t Period() const { return fPeriod; }
  void SetPeriod(int32_t Value) { fPeriod = Value; }
  TDateTime StartTime() const { return fStartTime; }
  void SetStartTime(TDateTime Value) { fStartTime = Value; }
  TDateTime EndTime() const { return fEndTime; }
  void SetEndTime(TDateTime Value) { fEndTime = Value; }
  int32_t TotalItems() const { return fTotalItems; }

  // The report key of the line's current values; it differs from the key the list holds the line under once
  // fixed prices have been summed.
  QString GetKey() const;
  QString GetPeriodStr() const;
  QString GetPeriodLongStr() const;
  double GetEuro() const { return fPrice; }
  // TimeLineCents of the task type, the seconds and the price, as money.
  double GetTotal() const;

private:
  friend class TQuillonReportItemList;

  TQuillonReportItemList* fReport;
  TQuillonProject* fProject = nullptr;
  QString fProjectName;
  mutable QString fClientInfo;
  QString fTask;
  QString fStatus;
  QString fUser;
  QString fInvoiceNumber;
  double fPrice = 0;
  double fVAT = 0;
  TQuillonTaskType fTaskType = TQuillonTaskType::ttStandard;
  TDateTime fDuration = 0;
  int64_t fSeconds = 0;
  int32_t fPeriod = 0;
  TDateTime fStartTime = 0;
  TDateTime fEndTime = 0;
  int32_t fTotalItems = 0;
};

// The report lines of one computation, sorted by their keys, which compare without regard to case (so tasks
// "Design" and "design" of one period share a line). Owns its lines.
class TQuillonReportItemList {
public:
  TQuillonReportItemList(TQuillonPeriodType PeriodType, TQuillonKeyOptions KeyOptions);
  TQuillonReportItemList(const TQuillonReportItemList&) = delete;
  TQuillonReportItemList& operator=(const TQuillonReportItemList&) = delete;

  qsizetype Count() const { return fKeys.Count(); }
  // The key the list holds line Index under, and the line (both in key order).
  const QString& Keys(qsizetype Index) const { return fKeys[Index]; }
  TQuillonReportItem* GetItem(qsizetype Index) const;
  // The line held under Key (without regard to case), nullptr when none.
  TQuillonReportItem* GetItemByKey(const QString& Key) const;
  // Takes Item over under Key; a key held already raises the string list's duplicate error.
  TQuillonReportItem* AddObject(const QString& Key, std::unique_ptr<TQuillonReportItem> Item);
  void Clear();

  // Deleted activities are skipped.
  void AddActivity(const TQuillonActivity& Activity);
  void AddActivities(const TQuillonActivityList& Activities);
  // An invoice activity copy, under its GetGroupKey(Grouping); the line counts its copies (TotalItems).
  void AddInvoiceActivity(const TQuillonInvoiceActivity& Activity, TQuillonInvoiceGrouping Grouping);

  TQuillonPeriodType PeriodType() const { return fPeriodType; }
  TQuillonKeyOptions KeyOptions() const { return fKeyOptions; }

private:
  TQuillonPeriodType fPeriodType;
  TQuillonKeyOptions fKeyOptions;
  TStringList fKeys;  // sorted, duplicates refused; the objects are the lines of fItems
  std::vector<std::unique_ptr<TQuillonReportItem>> fItems;
  // The line the last activity went to, under its exact key (activities in a row often share one).
  QString fLastKey;
  TQuillonReportItem* fLastItem = nullptr;
};

// A named set of the report page's settings, kept in the data file.
class TQuillonReportConfig : public TQuillonListItem {
public:
  TQuillonReportConfig();
  ~TQuillonReportConfig() override;

  QString GetName() const override { return fName; }
  const QString& Name() const { return fName; }
  // A stored configuration's list finds it by its new name after its DropIndexes.
  void SetName(const QString& Value) { fName = Value; }
  // The settings as the report page writes them (children of this node).
  TTreeFilerNode& Data() const { return *fData; }

  // "Name" and the children of "Data".
  void WriteToFiler(TTreeFilerNode& Filer) const override;
  void ReadFromFiler(TTreeFilerNode& Filer) override;

private:
  QString fName;
  std::unique_ptr<TTreeFilerNode> fData;
};

class TQuillonReportConfigList : public TQuillonList<TQuillonReportConfig> {
public:
  // A new empty configuration, appended.
  TQuillonReportConfig* Add();
  TQuillonReportConfig* GetItem(qsizetype Index) const { return Items(Index); }
  void Delete(qsizetype Index) { RemoveAt(Index); }
  // The children "Config[i]"; reading replaces the list.
  void WriteToFiler(TTreeFilerNode& Filer) const;
  void ReadFromFiler(TTreeFilerNode& Filer);
};

// A message of the cloud service to the user; Kind and ID are the service's.
struct TQuillonMessage {
  int32_t Kind = 0;
  QString Text;
  int32_t ID = 0;
  TDateTime Time = 0;
};

class TQuillonMessageList {
public:
  TQuillonMessageList() = default;
  TQuillonMessageList(const TQuillonMessageList&) = delete;
  TQuillonMessageList& operator=(const TQuillonMessageList&) = delete;

  qsizetype Count() const { return static_cast<qsizetype>(fItems.size()); }
  TQuillonMessage* GetItem(qsizetype Index) const;
  TQuillonMessage* Add(int32_t Kind, int32_t ID, TDateTime Time, const QString& Text);
  // Moves every message of Items to the end of this list, in order; Items is empty afterwards.
  void AddItems(TQuillonMessageList& Items);
  void Clear() { fItems.clear(); }

private:
  std::vector<std::unique_ptr<TQuillonMessage>> fItems;
};

// ---------------------------------------------------------------------------------------------------------------
// Routines

extern const std::array<QString, 12> LongMonthNames;   // "January" ... "December"
extern const std::array<QString, 12> ShortMonthNames;  // "jan" ... "dec"

// Period number of a date: the day number, year*100+ISO week (the week's own year), year*100+month,
// year*100+quarter (three months each), the year, or 0 for qlpNone. Week 0 takes the date's ISO week.
int32_t DateToPeriod(TQuillonPeriodType PeriodType, TDateTime Date, int32_t Week);
QString PeriodToStr(int32_t Period, TQuillonPeriodType PeriodType, bool Long);
QString DurationToStr(TDateTime Duration, bool AllowMinutesOnly, bool Short);
QString DurationToClockStr(TDateTime Duration, bool WithSeconds);
QString SafeFormatDateTime(const QString& Format, TDateTime Value, const QString& Default);
TQuillonKeyOptions MakeKeyOptions(bool InvoiceNumber, bool User);
QString FormatReportKey(int32_t Period, int32_t ProjectIndex, const QString& TaskName, const QString& Status,
                        double Price, TQuillonTaskType TaskType);
QString FormatReportKey(int32_t Period, int32_t ProjectIndex, const QString& TaskName, const QString& Status,
                        double Price, TQuillonTaskType TaskType, const QString& UserName);
QString FormatInvoiceReportKey(const QString& InvoiceNumber, int32_t Period, int32_t ProjectIndex,
                               const QString& TaskName, const QString& Status, double Price,
                               TQuillonTaskType TaskType);
// -1, 0 or 1; digit runs compare as numbers, letters without regard to (ASCII) case.
int CompareNatural(const QString& A, const QString& B);
int CompareNaturalStrings(const TStringList& List, qsizetype Index1, qsizetype Index2);
// Removes the leading digits of S and returns their value (0 when it does not fit in 64 bits).
uint64_t ExtractLeadingNumber(QString& S);
// The parts between separators; the last part is always there.
TStringList SplitToStringList(const QString& Text, QChar Separator);
// ".xml" <-> ".bin" (exact case); empty for any other extension.
QString SwapDataFileExt(const QString& FileName);
// An identifier as the data file writes it ("$" and at least 8 upper-case hexadecimal digits, 16 for a negative
// one), and read back from a "$"-hexadecimal or decimal text (false when the text does not convert).
QString IdentifierText(int64_t id);
bool TryIdentifierFromText(const QString& text, uint64_t& value);

// The logon name of the current user and the computer's name (at most 260 characters each).
QString GetWindowsUserName();
QString GetWindowsComputerName();
// The text a user hash is made of: the user, "@", the computer, ":" and 16 random bytes as upper-case
// hexadecimal digits in groups of 10, 4, 4, 4 and 10 digits joined by "-".
QString GenerateUserIDText();
// The user hash of a text: over its Latin-1 bytes (other characters as "?"), ASCII capitals lower-cased,
// h := (h xor byte) rotated left by 5 bits.
uint32_t UserIDHash(const QString& Text);

// Folders and the settings file "settings.xml". An installed program (platform IsPortableMode false) keeps its
// data in "Quillon" of the documents folder and its settings in "Quillon" of the application-data folder; a
// portable one keeps both in "Data" beside the program.
inline constexpr int CSIDL_PERSONAL = 5;  // the user's documents
inline constexpr int CSIDL_APPDATA = 26;  // the user's application data
// The path of a desktop folder, or empty for a folder this platform does not have.
QString GetSpecialFolder(int CSIDL);
// Not cached, nothing created.
QString GetDefaultDataFolder();
// SettingsFolder(): not created here; each writer of a file there makes it.
QString GetSettingsFolder();
// Cached: the settings file's DataFolder, else the default data folder; a missing folder is created (the one
// folder, not its parents), and when that fails EInOutError reaches the caller and nothing is cached. The first
// read of the settings file also takes its cloud password key and IV ("CloudHashKey", "CloudHashIV"). A settings
// file that cannot be read gives no values and is told as GetBinFile tells it.
QString GetDataFolder();
// Forgets the data and settings folders (after the data folder moved).
void ResetFolderCache();
// The settings file's BinFile is 1; read once (again with Reload) while the file exists. A settings file that
// exists but cannot be read is added to the root's LoadProblems once (again after ResetFolderCache), and the
// form is then the one found on disk: binary when the data folder holds "QuillonData.bin" and no
// "QuillonData.xml".
bool GetBinFile(bool Reload);
// Writes BinFile into the settings file, keeping its other values. False when the file could not be written,
// or when an existing file could not be read (it is then left as it is); the cached value changes in any case.
bool SetBinFile(bool Value);
// Milliseconds since the user's last keyboard or mouse input (0 when nothing can tell; at most 2^32 - 1).
uint32_t GetIdleTime();

// Font size of the grids when the setting is 0 (automatic); written by the main window.
extern int32_t DefaultGridFontSize;

// ---------------------------------------------------------------------------------------------------------------
// Root object

// A node of a data file's tree that reading the model leaves out (TQuillon::UnreadNodes): a node of one of its lists,
// or a node that it reads by its name (a value, or a holder of nodes: a list, a group of values), which stands twice
// or in another case.
struct TQuillonUnreadNode {
  const TTreeFilerNode* node;
  // Of a list's node: where the list stands in the tree ("Projects", "Projects/Project[2]/ProjectTasks"). Of a node
  // read by its name: where the node that holds it stands ("" for the root, "Projects/Project[2]").
  QString list;
  // Of a list's node: how the list names its entries ("Project" for "Project[0]", "Project[1]" and so on). Of a node
  // read by its name: that name ("Projects", "Name").
  QString entry;
  // Of a list's node: named as an entry, whose number a later node of the list has too (the one read). Of a node
  // read by its name: a later node of its name is read; else it is named so in another case.
  bool twice;
  bool named = false;  // read by its name
  bool holds = false;  // read by its name as a holder of nodes, whose nodes a save would leave out with it
};

class TQuillon : public TProjectTotals {
public:
  ~TQuillon() override;
  TQuillon(const TQuillon&) = delete;
  TQuillon& operator=(const TQuillon&) = delete;

  TQuillonProjectList& Projects() const { return *fProjects; }
  TQuillonClientList& Clients() const { return *fClients; }
  TQuillonTaskList& Tasks() const { return *fTasks; }
  TQuillonStatusList& Statuses() const { return *fStatuses; }
  TQuillonInvoiceList& Invoices() const { return *fInvoices; }
  TQuillonReportConfigList& ReportConfigs() const { return *fReportConfigs; }
  TQuillonMessageList& CloudMessages() const { return *fCloudMessages; }
  // The desktop timer panel's controller; nullptr without a user interface.
  TJvDesktopAlert* DA() const { return fDA.get(); }

  int64_t GenerateID();
  void GenerateUserID();
  uint32_t UserHash() const { return fUserHash; }
  void SetUserHash(uint32_t Value) { fUserHash = Value; }
  uint32_t LastID() const { return fLastID; }
  void SetLastID(uint32_t Value) { fLastID = Value; }

  TQuillonActivity* ActiveActivity() const { return fActiveActivity; }
  void SetActiveActivity(TQuillonActivity* Value);
  TQuillonProject* ActiveProject() const;
  TQuillonProject* LastActiveProject() const { return fLastProject; }
  TQuillonActivity* SleepActivity() const { return fSleepActivity; }
  void DoChange();

  // At suspend: a running activity of a local project stops at this moment and waits as the sleep activity; one
  // of a shared project runs on. A sleep activity waiting for its question stays when nothing runs.
  void Sleep();
  // At resume and at start: resumes the sleep activity silently below IdleReminderTimeOut minutes away (or with
  // IdleReminderTimeOut 0), else asks on the panel (question data type 1). The time away is the time that really
  // passed since the program last saw the activity, whatever the wall clock and the zone did meanwhile.
  void WakeUp();
  // The answer of the resume question: Yes resumes the sleep activity, counting the time away. Where this user
  // started an activity since the sleep moment, the resumed activity ends where the first of them began instead,
  // so that no two cover one moment.
  void ResumeQuestionAnswered(TProjectQuestion* Sender, void*& Data, int32_t DataType, bool Confirmed);
  // Follows the clocks (the main window's refresher, and every step of a timer): the running activity keeps the
  // length that really passed when the wall clock is set or jumps, or the zone changes (its start moves, and
  // OnClockNotice tells it); a sleep of the machine that nobody announced is taken as a suspend (Sleep and WakeUp
  // at once).
  void CheckClock();
  // The real instant at which the sleep activity stopped (milliseconds since 1970, UTC); 0 when none is known.
  int64_t SleepInstant() const { return fSleepClock.Utc; }

  void Execute();
  void ReSyncButtons();
  void UpdateGUI(bool FullRefresh);
  TCustomImageList* Images24() const { return fImages24; }
  void SetImages24(TCustomImageList* Value);
  TTrayIcon* TrayIcon() const { return fTrayIcon; }
  // Hooks the tray icon's animation; the application clears it (nullptr) before the tray icon or the root goes.
  void SetTrayIcon(TTrayIcon* Value);
  void CloseQuery(bool& CanClose);

  bool ChangeStatusName(const QString& OldName, const QString& NewName);
  bool ChangeTaskName(const QString& OldName, const QString& NewName);

  void RemoveCloudProjects();
  void RemoveModifiedActivities(TQuillonActivityList& ModifiedActivities);
  void ResetActiveCloudActivity(TQuillonActivity* Activity);
  void Purge();
  bool HasPendingCloudModifications() const;

  QString GetTotalStr(TQUilLayout Layout) const override;
  QString CurrencyFormat() const { return fCurrency + QStringLiteral(" %.2f"); }
  QString CurrencyGridFormat() const { return QStringLiteral(".") + fCurrency + QStringLiteral(" 0.00"); }
  QString GetGridFontName() const;
  int32_t GetGridFontSize() const;
  // Base with the tables' font family and, when one is set, its point size.
  QFont GridFont(QFont Base) const;
  int32_t Week() const;
  void CreateInitialProjects();
  // The data file: "QuillonData.bin" or "QuillonData.xml" (by the settings file's BinFile) in the data folder.
  static QString GetProjectFileName();

  // The model and the user settings as children of the data file's root node. Reading converts older keys and
  // takes damaged values as the defaults; what it had to change is added to LoadProblems. With Later, the
  // projects' activities are copied there, to be written into the tree later (Later->WriteToFiler). A start that
  // does not go on (StartGoesOn) stops the read between two projects or two pieces of a project's activities,
  // leaving the model half read for its caller to drop.
  void WriteToFiler(TTreeFilerNode& Filer, TQuillonActivitySnapshot* Later = nullptr) const;
  void ReadFromFiler(TTreeFilerNode& Filer);
  // The nodes that ReadFromFiler would leave out of the model, so that a save would not write them: a node that it
  // reads by its name, a value (a setting of the root or of a list, a value of a project, an activity, a task, a
  // status, a client, an invoice, its lines and activities, a report configuration, a panel position; the older
  // keys it converts among them) or a holder of nodes (the root's lists, "Popup" and "TimePopup"; a project's
  // "Activities" and "ProjectTasks"; an invoice's "Items", "Activities" and "Client"; a report configuration's
  // "Data"), that stands twice where the last is read, or in another case ("tasks" for "Tasks"), a holder with all
  // it holds; and a child of a list (tasks, statuses, clients, projects and their tasks, invoices, report
  // configurations) that is none of its entries ("Task[0]", "Task[1]" ...; of two with one number the last is
  // read), nor, where the list holds its settings beside them (invoices, clients), a named node without children.
  // None in a tree that WriteToFiler wrote. A child whose name the model does not read there in any case is left
  // out as an element the model does not know, once or twice. What a report configuration's "Data" holds is taken
  // as it is. The nodes the loads found without two children of a name (TTreeFilerNode::ChildNamesCollide), in a
  // tree that names no node as the model reads it in another case, are not looked through: the look costs little
  // beside the load of a large file.
  static std::vector<TQuillonUnreadNode> UnreadNodes(const TTreeFilerNode& Filer);
  // The user settings of the data file, in the order they are written after the "Report" node; a missing key
  // reads as the default.
  static const TSettingsTable<TQuillon>& StoredSettings();
  // What reading could not take as it was, one line per kind of problem, for the main window to show.
  QString LoadProblems() const { return fLoadProblems.join(u'\n'); }
  void AddLoadProblem(const QString& Problem);
  void ClearLoadProblems() { fLoadProblems.clear(); }

  // Events. OnClockNotice: what the clocks made the model do, for the journal; Tell where the user is to be told
  // too (once for each change of the wall clock or the zone while a timer runs).
  TQuillonNotifyEvent OnChange;
  std::function<void(const QString& Text, bool Tell)> OnClockNotice;
  TQuillonNotifyEvent OnTrayIconAnimate;
  TQuillonCloudError OnCloudError;
  // Raised after a synchronisation applied the service's copy of a project: its activities may have changed, been
  // added or been freed, so a window that lists them lists them again.
  std::function<void(TQuillonProject& Project)> OnProjectSynchronized;

  TQUilFontType FontType() const { return fFontType; }
  bool PortableMode() const { return fPortableMode; }

  // User settings.
  bool ShowPrices() const { return fShowPrices; }
  void SetShowPrices(bool Value) { fShowPrices = Value; }
  bool ShowProjectPrices() const { return fShowProjectPrices; }
  void SetShowProjectPrices(bool Value) { fShowProjectPrices = Value; }
  int32_t ReminderInterval() const { return fReminderInterval; }
  void SetReminderInterval(int32_t Value) { fReminderInterval = Value; }
  int32_t IdleReminderTimeOut() const { return fIdleReminderTimeOut; }
  void SetIdleReminderTimeOut(int32_t Value) { fIdleReminderTimeOut = Value; }
  TJvDesktopAlertPosition PopupPosition() const { return fPopupPosition; }
  void SetPopupPosition(TJvDesktopAlertPosition Value);
  int32_t DefaultDuration() const { return fDefaultDuration; }
  void SetDefaultDuration(int32_t Value) { fDefaultDuration = Value; }
  int32_t MinimumDuration() const { return fMinimumDuration; }
  void SetMinimumDuration(int32_t Value) { fMinimumDuration = Value; }
  int32_t MinimumSyncInterval() const { return fMinimumSyncInterval; }
  void SetMinimumSyncInterval(int32_t Value) { fMinimumSyncInterval = Value; }
  TColor InactiveTimerColor() const { return fInactiveTimerColor; }
  void SetInactiveTimerColor(TColor Value) { fInactiveTimerColor = Value; }
  bool ResetInactiveTimerColor() const { return fResetInactiveTimerColor; }
  void SetResetInactiveTimerColor(bool Value) { fResetInactiveTimerColor = Value; }
  const QString& Currency() const { return fCurrency; }
  void SetCurrency(const QString& Value) { fCurrency = Value; }
  bool KeepDuration() const { return fKeepDuration; }
  void SetKeepDuration(bool Value) { fKeepDuration = Value; }
  TQuillonPeriodType ReportPeriod() const { return fReportPeriod; }
  void SetReportPeriod(TQuillonPeriodType Value) { fReportPeriod = Value; }
  int32_t DecimalResolution() const { return fDecimalResolution; }
  void SetDecimalResolution(int32_t Value) { fDecimalResolution = Value; }
  bool InformProjectUsers() const { return fInformProjectUsers; }
  void SetInformProjectUsers(bool Value) { fInformProjectUsers = Value; }
  bool StartDefaultTask() const { return fStartDefaultTask; }
  void SetStartDefaultTask(bool Value) { fStartDefaultTask = Value; }
  int32_t GridFontSize() const { return fGridFontSize; }
  void SetGridFontSize(int32_t Value) { fGridFontSize = Value; }
  const QString& GridFontName() const { return fGridFontName; }
  void SetGridFontName(const QString& Value) { fGridFontName = Value; }
  TQuillonSortMode SortMode() const { return fSortMode; }
  void SetSortMode(TQuillonSortMode Value) { fSortMode = Value; }
  TQuillonBackupInterval BackupInterval() const { return fBackupInterval; }
  void SetBackupInterval(TQuillonBackupInterval Value) { fBackupInterval = Value; }
  TQuillonConnectionMode CloudConnectionMode() const { return fCloudConnectionMode; }
  void SetCloudConnectionMode(TQuillonConnectionMode Value) { fCloudConnectionMode = Value; }
  bool CloudConnectionAllowed() const { return fCloudConnectionMode == TQuillonConnectionMode::cmConnected; }
  const QString& CloudEmail() const { return fCloudEmail; }
  // With the Secret Service in use (UseCloudSecretService), a new address takes the password there along, and
  // the old address's entry goes.
  void SetCloudEmail(const QString& Value);
  const QString& CloudPassword() const { return fCloudPassword; }
  // With the Secret Service in use, the password goes there (an empty one clears the account's entry).
  void SetCloudPassword(const QString& Value);
  // Whether the Secret Service holds the password: then the data file leaves it out.
  bool CloudPasswordInSecretService() const { return fCloudPasswordStored; }
  // Why the Secret Service, though in use, does not hold the password, which the data file then keeps, only
  // obfuscated ("CloudHash"); empty when it does, or when there is no password.
  QString CloudPasswordExposure() const;
  int32_t CloudUserID() const { return fCloudUserID; }
  void SetCloudUserID(int32_t Value) { fCloudUserID = Value; }
  const QString& CloudPerformance() const { return fCloudPerformance; }
  void SetCloudPerformance(const QString& Value) { fCloudPerformance = Value; }

private:
  friend TQuillon* GetQuillon();
  friend class TQuillonActivity;
  friend class TQuillonActivityListOwner;
  friend class TQuillonProject;
  friend class TQuillonProjectList;

  TQuillon();
  void TrayIconAnimate();
  // The running activity's length as the elapsed clock counts it from the moment it was last measured.
  struct TRunClock {
    const TQuillonActivity* Activity = nullptr;
    TDateTime Start = 0;  // the start it was measured with: a new start (an edit) is measured anew
    QByteArray Zone;      // the local zone it was measured in
    int64_t Length = 0;
    int64_t Boot = 0;
  };
  int64_t RunLength(const TClockReading& Now) const { return fRun.Length + (Now.Boot - fRun.Boot); }
  // Measures the running activity anew when it or its start changed, else moves its start where the wall clock
  // or the zone moved beyond the elapsed time.
  void FollowClock(const TClockReading& Now);
  // The running activity runs on with Length milliseconds behind it: its start moves where the wall clock says
  // otherwise; false when it stayed.
  bool RunFor(TQuillonActivity* Activity, int64_t Length, const TClockReading& Now);
  // Where the running activity ends at Now: then, or, where the wall clock stands before its start, after the time
  // that passed (the journal says so).
  TDateTime RunEnd(const TClockReading& Now);
  // Sleep at the moment At.
  void SleepAt(const TClockReading& At);
  // The real time since the sleep activity stopped.
  int64_t AwayMSecs(const TClockReading& Now) const;
  // The sleep activity's length up to its stop together with the time away.
  int64_t ResumedMSecs(const TClockReading& Now) const;
  // The sleep activity runs again, with the time away.
  void Resume(const TClockReading& Now);
  void ForgetSleep();
  // The first activity of this user that started at or after the sleep activity's stop and by Until, or nullptr.
  TQuillonActivity* StartedSinceSleep(TDateTime Until) const;
  void Notice(const QString& Text, bool Tell) const;
  // The panel window's position (while the panel stands where the user put it) and the panel's time window
  // position: the nodes "Popup" and "TimePopup".
  void WritePanelPositions(TTreeFilerNode& Filer) const;
  void ReadPanelPositions(TTreeFilerNode& Filer);
  // Forgets an activity that is being freed; raises OnChange when it was running.
  void ActivityFreed(TQuillonActivity* Activity);
  static TQUilFontType SelectFontType();
  // The password into the Secret Service, or, when empty, the account's entry out of it (Secret Service in use).
  void KeepCloudPassword();
  // After a read: a password the data file held (InFile) moves into the Secret Service, so that the next save
  // leaves it out; else the Secret Service gives the account's password.
  void TakeCloudPassword(bool InFile);

  std::unique_ptr<TQuillonProjectList> fProjects;
  std::unique_ptr<TQuillonClientList> fClients;
  std::unique_ptr<TQuillonTaskList> fTasks;
  std::unique_ptr<TQuillonStatusList> fStatuses;
  std::unique_ptr<TQuillonReportConfigList> fReportConfigs;
  std::unique_ptr<TQuillonMessageList> fCloudMessages;
  TQuillonActivity* fActiveActivity = nullptr;
  TQuillonActivity* fSleepActivity = nullptr;
  // The clocks at the sleep activity's stop (Utc 0: not known; Boot only when this program saw it), at the last
  // CheckClock, and the running activity's length.
  TClockReading fSleepClock;
  bool fSleepSeenHere = false;
  TClockReading fLastClock;
  bool fClockRead = false;
  TRunClock fRun;
  TQuillonProject* fLastProject = nullptr;
  uint32_t fUserHash = 0;
  uint32_t fLastID = 0;
  std::unique_ptr<TQuillonInvoiceList> fInvoices;
  std::unique_ptr<TJvDesktopAlert> fDA;
  TTrayIcon* fTrayIcon = nullptr;
  TQUilFontType fFontType = TQUilFontType::ftArialDefault;
  bool fPortableMode = false;
  TCustomImageList* fImages24 = nullptr;
  // The stored settings, set to the defaults of StoredSettings by the constructor.
  bool fShowPrices;
  bool fShowProjectPrices;
  TJvDesktopAlertPosition fPopupPosition;
  int32_t fDefaultDuration;
  int32_t fMinimumDuration;
  int32_t fMinimumSyncInterval;
  int32_t fReminderInterval;
  int32_t fIdleReminderTimeOut;
  TColor fInactiveTimerColor;
  bool fResetInactiveTimerColor;
  QString fCurrency;
  bool fKeepDuration;
  TQuillonPeriodType fReportPeriod;
  int32_t fDecimalResolution;
  bool fInformProjectUsers;
  bool fStartDefaultTask;
  int32_t fGridFontSize;
  QString fGridFontName;
  TQuillonSortMode fSortMode;
  TQuillonBackupInterval fBackupInterval;
  QString fCloudEmail;
  QString fCloudPassword;  // held in plain text in memory; stored in the Secret Service, else encrypted
  bool fCloudPasswordStored = false;
  QString fCloudSecretFailure;  // why the Secret Service took or gave no password
  int32_t fCloudUserID;
  TQuillonConnectionMode fCloudConnectionMode;
  QString fCloudPerformance;
  QStringList fLoadProblems;
};

// The root object, created on first use (GUI thread only).
TQuillon* GetQuillon();
bool QuillonExists();
// Frees the root object: the instance is cleared first, so QuillonExists is false while the model is freed.
void FinalizeQuillonUnit();
// Switches the tree file to its UTF-8 form (the model module's start-up).
void InitializeQuillonUnit();
// How many activities and projects have been freed since the start: work that keeps pointers to them from one event
// to the next (the report page's rebuild in slices) sees from a change that they may be gone.
uint64_t QuillonFreedObjects();
// Counts one freed activity or project.
void CountFreedObject();
