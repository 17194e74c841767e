// Reading and writing the model in tree nodes: the root with the user settings, tasks, statuses, projects,
// activities and list items.

#include "QuillonClients.h"
#include "QuillonCloudServices.h"
#include "QuillonInvoices.h"
#include "QuillonSettings.h"
#include "QuillonUnit.h"
#include "treefile/TreeFiler.h"
#include "base/Format.h"
#include "base/StartLook.h"
#include "base/SysUtils.h"

#include <QLocale>
#include <QPoint>
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <functional>
#include <span>
#include <unordered_map>

bool TryIdentifierFromText(const QString& text, uint64_t& value) {
  bool ok = false;
  const QString t = Trim(text);
  if (t.startsWith(u'$'))
    value = QStringView(t).mid(1).toULongLong(&ok, 16);
  else
    value = t.toULongLong(&ok, 10);
  return ok;
}

namespace {

// A 32-bit identifier value ("User", "Last"); false for a text that does not convert or does not fit.
bool TryHashFromText(const QString& text, uint32_t& value) {
  uint64_t v = 0;
  if (!TryIdentifierFromText(text, v) || v > UINT32_MAX)
    return false;
  value = static_cast<uint32_t>(v);
  return true;
}

QString HashText(uint32_t value) {
  return Format(QStringLiteral("$%.4x"), {value});
}

// The decimal text of an integer; the small values that most integers of a data file have share one text each,
// which saves an allocation per value of every activity.
QString IntegerText(int32_t value) {
  static const std::array<QString, 16> small = [] {
    std::array<QString, 16> texts;
    for (int i = 0; i < 16; ++i)
      texts[static_cast<size_t>(i)] = QString::number(i);
    return texts;
  }();
  return value >= 0 && value < 16 ? small[static_cast<size_t>(value)] : QString::number(value);
}

// "Activity[i]", the name AddUnChecked("Activity", i) gives, made in one step.
QString ActivityElementName(size_t index) {
  char text[32] = "Activity[";
  char* end = std::to_chars(text + 9, text + sizeof text - 1, index).ptr;
  *end++ = ']';
  return QString::fromLatin1(text, end - text);
}

}  // namespace

// In one step: it is written for every activity.
QString IdentifierText(int64_t id) {
  char hex[16];
  const char* end = std::to_chars(hex, hex + sizeof hex, static_cast<uint64_t>(id), 16).ptr;
  const int digits = static_cast<int>(end - hex);
  char text[18] = {'$'};
  int n = 1;
  for (int pad = 8 - digits; pad > 0; --pad)
    text[n++] = '0';
  for (const char* p = hex; p < end; ++p)
    text[n++] = *p >= 'a' ? static_cast<char>(*p - 'a' + 'A') : *p;
  return QString::fromLatin1(text, n);
}

namespace {

constexpr double PriceMissing = -987654321;

bool IsMissing(double value) {
  return std::abs(value - PriceMissing) <= 1e-9;
}

// A moment read from a file, within the years 1 to 9999 the date routines handle.
TDateTime ValidDateTime(double value) {
  constexpr double First = -693593;          // 0001-01-01
  constexpr double Last = 2958465.99999999;  // 9999-12-31, end of the day
  if (!std::isfinite(value))
    return 0;
  return std::clamp(value, First, Last);
}

// The last child of exactly that name, or nullptr; nothing is created.
TTreeFilerNode* FindChild(const TTreeFilerNode& node, QStringView name) {
  for (int i = node.NodeCount() - 1; i >= 0; --i)
    if (node.GetNodeByIndex(i)->HasName(name))
      return node.GetNodeByIndex(i);
  return nullptr;
}

// The highest counter (low half) of the activity identifiers of the tree that carry this user hash.
uint32_t HighestCounter(const TTreeFilerNode& root, uint32_t userHash) {
  uint32_t highest = 0;
  const TTreeFilerNode* projects = FindChild(root, u"Projects");
  if (!projects)
    return highest;
  for (int p = 0; p < projects->NodeCount(); ++p) {
    const TTreeFilerNode* activities = FindChild(*projects->GetNodeByIndex(p), u"Activities");
    for (int a = 0; activities && a < activities->NodeCount(); ++a) {
      const TTreeFilerNode* id = FindChild(*activities->GetNodeByIndex(a), u"ID");
      uint64_t value = 0;
      if (id && id->ItemExists(0) && TryIdentifierFromText(id->AsString(), value) && (value >> 32) == userHash)
        highest = std::max(highest, static_cast<uint32_t>(value));
    }
  }
  return highest;
}

// The values of one element, found in one pass over its children: the reads give what the element's typed reads
// (ReadString, ReadInteger, ...) give, the last child of exactly that name, and the default without it; Exists
// tests names without regard to case, as GetNodeExists does. Values enumerates the Count names of the list.
template <class Values, size_t Count>
class TElementValues {
public:
  TElementValues(const TTreeFilerNode& element, const TTreeFilerNames& names) {
    static_assert(Count <= 64);
    element.FindChildren(names, fNodes.data(), &fExists);
  }

  bool Exists(Values v) const { return (fExists >> Index(v)) & 1; }
  bool Has(Values v) const { return fNodes[Index(v)] && fNodes[Index(v)]->ItemExists(0); }
  QString String(Values v, const QString& def) const { return Has(v) ? fNodes[Index(v)]->GetAsStringItem(0) : def; }
  int32_t Integer(Values v, int32_t def) const { return Has(v) ? fNodes[Index(v)]->GetAsIntegerItem(0) : def; }
  double Double(Values v, double def) const { return Has(v) ? fNodes[Index(v)]->GetAsDoubleItem(0) : def; }
  bool Bool(Values v, bool def) const { return Has(v) ? fNodes[Index(v)]->GetAsBooleanItem(0) : def; }
  // String, sharing the string of an equal earlier text where texts has one.
  template <class Texts>
  QString Repeated(Values v, const QString& def, Texts* texts) const {
    if (!Has(v))
      return def;
    return texts ? texts->Take(Index(v), *fNodes[Index(v)]) : fNodes[Index(v)]->GetAsStringItem(0);
  }

private:
  static size_t Index(Values v) { return static_cast<size_t>(v); }
  std::array<TTreeFilerNode*, Count> fNodes{};
  uint64_t fExists = 0;
};

enum ActivityValues {
  avID, avdbID, avIsModified, avModified, avStartTime, avEndTime, avDescription, avTaskName, avKey,
  avInvoiceNumber, avPrice, avExPrice, avFixPrice, avTaskType, avStatusType, avStatus, avRunning, avDeleted,
  avUserName, avEndUTC, avCount
};

// In the order of ActivityValues.
const TTreeFilerNames& ActivityNames() {
  static const TTreeFilerNames names{
      u"ID", u"dbID", u"IsModified", u"Modified", u"StartTime", u"EndTime", u"Description", u"TaskName", u"Key",
      u"InvoiceNumber", u"Price", u"ExPrice", u"FixPrice", u"TaskType", u"StatusType", u"Status", u"Running",
      u"Deleted", u"UserName", u"EndUTC"};
  return names;
}

// An instant as the data file keeps it: ISO 8601 in UTC with milliseconds ("2026-10-25T00:40:00.000Z").
QString InstantText(int64_t Utc) {
  return QDateTime::fromMSecsSinceEpoch(Utc, Qt::UTC).toString(Qt::ISODateWithMs);
}

// 0 for a text that is no such instant.
int64_t InstantOf(const QString& Text) {
  const QDateTime instant = QDateTime::fromString(Text, Qt::ISODateWithMs);
  return instant.isValid() ? instant.toMSecsSinceEpoch() : 0;
}

}  // namespace

// The last few distinct texts of each activity value, so that a text read again shares the first string.
class TQuillonRepeatedTexts {
public:
  QString Take(size_t value, const TTreeFilerNode& node) {
    Recent& recent = fRecent[value];
    for (const QString& text : recent.texts)
      if (!text.isNull() && node.ItemEquals(0, text))
        return text;
    QString text = node.GetAsStringItem(0);
    recent.texts[recent.next] = text;
    recent.next = (recent.next + 1) % kKept;
    return text;
  }

private:
  static constexpr size_t kKept = 8;
  struct Recent {
    std::array<QString, kKept> texts;
    size_t next = 0;
  };
  std::array<Recent, avCount> fRecent;
};

namespace {

// Reads the children "name[i]" in the order of their numbers; a gap in the numbering is no element.
void ReadIndexedChildren(TTreeFilerNode& Filer, const QString& name, const std::function<void(TTreeFilerNode&)>& read) {
  for (TTreeFilerNode* child : Filer.GetIndexedNodes(name))
    read(*child);
}
}  // namespace

void InitializeQuillonUnit() {
  InitializeTreeFiler(true);
}

void TQuillonListItem::WriteToFiler(TTreeFilerNode& Filer) const {
  if (StoresUID())
    Filer.WriteString(QStringLiteral("UID"), Format(QStringLiteral("$%.8x"), {static_cast<long long>(fUID)}));
}

void TQuillonListItem::ReadFromFiler(TTreeFilerNode& Filer) {
  if (!StoresUID())
    return;
  const QString text = Filer.ReadString(QStringLiteral("UID"), QString());
  uint64_t value = 0;
  if (!text.isEmpty() && TryIdentifierFromText(text, value)) {
    fUID = static_cast<int64_t>(value);
    return;
  }
  fUID = GetQuillon()->GenerateID();
  if (!text.isEmpty())
    GetQuillon()->AddLoadProblem(QStringLiteral("Items with an unreadable identifier got new identifiers."));
}

TQuillonActivityValues TQuillonActivity::Values() const {
  // A timer that ran when the file was read, or when the computer went to sleep, runs on once it is woken up: a save
  // meanwhile keeps it running, as the file had it.
  // Its end is the moment it was last seen, also as a real instant: a start in another zone reads it there.
  const TQuillon* quillon = fProject->Quillon();
  const bool active = ActiveState() == TQuillonActiveState::asActive;
  const bool running = active || quillon->SleepActivity() == this;
  TDateTime end = EndTime();
  int64_t endUtc = running ? quillon->SleepInstant() : 0;
  if (active) {
    endUtc = ReadClock().Utc;
    end = UtcToLocal(endUtc);
  }
  return {fID,       fdbID, fModified,   fStartTime, end,      fDescription, fTaskName,      fPrice,
          fTaskType, fKey,  fStatusType, fStatus,    fDeleted, running,      fUserName,      fInvoiceNumber, endUtc};
}

void TQuillonActivityValues::WriteToFiler(TTreeFilerNode& Filer) const {
  Filer.ReserveNodes(Filer.NodeCount() + (Running ? 17 : 15));
  // The element is new: its values are added in order, without a search by name.
  const TTreeFilerNames& names = ActivityNames();
  const auto text = [&](ActivityValues v, const QString& value) { Filer.AddChild(names, v)->SetAsStringItem(0, value); };
  text(avID, IdentifierText(ID));
  text(avdbID, IntegerText(dbID));
  text(avModified, IntegerText(static_cast<int32_t>(Modified)));
  Filer.AddChild(names, avStartTime)->SetAsDoubleItem(0, StartTime);
  Filer.AddChild(names, avEndTime)->SetAsDoubleItem(0, EndTime);
  text(avDescription, Description);
  text(avTaskName, TaskName);
  Filer.AddChild(names, avPrice)->SetAsDoubleItem(0, Price);
  text(avTaskType, IntegerText(static_cast<int32_t>(TaskType)));
  text(avKey, Key);
  text(avStatusType, IntegerText(static_cast<int32_t>(StatusType)));
  text(avStatus, Status);
  Filer.AddChild(names, avDeleted)->SetAsBooleanItem(0, Deleted);
  text(avUserName, UserName);
  text(avInvoiceNumber, InvoiceNumber);
  if (Running)
    Filer.AddChild(names, avRunning)->SetAsBooleanItem(0, true);
  if (Running && EndUtc != 0)
    text(avEndUTC, InstantText(EndUtc));
}

void TQuillonActivity::ReadFromFiler(TTreeFilerNode& Filer, TQuillonRepeatedTexts* texts) {
  const TElementValues<ActivityValues, avCount> v(Filer, ActivityNames());
  TQuillon* quillon = fProject->Quillon();
  const QString id = v.String(avID, QString());
  uint64_t value = 0;
  if (id.isEmpty()) {
    fID = quillon->GenerateID();
  } else if (TryIdentifierFromText(id, value)) {
    fID = static_cast<int64_t>(value);
  } else {
    fID = quillon->GenerateID();
    quillon->AddLoadProblem(QStringLiteral("Activities with an unreadable identifier got new identifiers."));
  }
  fdbID = v.Integer(avdbID, 0);
  if (v.Bool(avIsModified, false))
    fModified = TQuillonActivityModified::msModified;
  fModified = EnumFromInt(v.Integer(avModified, static_cast<int32_t>(fModified)), TQuillonActivityModified::msPending,
                          fModified);
  fStartTime = ValidDateTime(v.Double(avStartTime, 0));
  fEndTime = ValidDateTime(v.Double(avEndTime, 0));
  // A file gives its texts back in the form the model keeps: only a longer text of an older file needs the cut.
  fDescription = v.String(avDescription, QString());
  if (fDescription.size() > MaxDescriptionLength)
    SetDescription(fDescription);
  fTaskName = v.Repeated(avTaskName, QString(), texts);
  fKey = v.Repeated(avKey, QString(), texts);
  fInvoiceNumber = v.Repeated(avInvoiceNumber, QString(), texts);

  fPrice = v.Double(avPrice, PriceMissing);
  if (IsMissing(fPrice))
    fPrice = fProject->Tasks().GetPrice(fTaskName);
  const double exPrice = v.Double(avExPrice, PriceMissing);
  if (!IsMissing(exPrice) && fPrice == 0)
    fPrice = exPrice;

  if (v.Bool(avFixPrice, false))
    fTaskType = TQuillonTaskType::ttFixPrice;
  else
    fTaskType = EnumFromInt(v.Integer(avTaskType, 0), TQuillonTaskType::ttBudget, TQuillonTaskType::ttStandard);

  const TQuillonStatusList& statuses = quillon->Statuses();
  if (v.Exists(avStatusType)) {
    fStatusType = EnumFromInt(v.Integer(avStatusType, 0), TQuillonStatusType::qlsClosed, TQuillonStatusType::qlsOpen);
    fStatus = v.Has(avStatus) ? v.Repeated(avStatus, QString(), texts) : statuses.GetDefaultStatusName(fStatusType);
  } else {
    fStatusType = EnumFromInt(v.Integer(avStatus, 0), TQuillonStatusType::qlsClosed, TQuillonStatusType::qlsOpen);
    fStatus = statuses.GetDefaultStatusName(fStatusType);
  }
  if (fStatus.isEmpty())
    fStatus = statuses.GetDefaultStatusName(fStatusType);
  fWeek = 0;

  if (v.Bool(avRunning, false)) {
    const int64_t seen = InstantOf(v.String(avEndUTC, QString()));
    if (seen != 0)
      FollowZone(seen);
    if (fProject->GetCloud()) {
      quillon->fActiveActivity = this;
    } else {
      quillon->fSleepActivity = this;
      quillon->fSleepClock = {seen, 0, 0};
      quillon->fSleepSeenHere = false;
    }
  }
  fDeleted = v.Bool(avDeleted, false);
  fUserName = v.Repeated(avUserName, QString(), texts);
}

void TQuillonActivity::FollowZone(int64_t EndUtc) {
  const TDateTime end = UtcToLocal(EndUtc);
  const int64_t moved = DateTimeToMSecs(end) - DateTimeToMSecs(fEndTime);
  if (std::llabs(moved) < 1000)
    return;
  const auto moment = [](TDateTime value) { return FormatDateTime(QStringLiteral("dd-mm-yyyy hh:nn:ss"), value); };
  const QString there = moment(fStartTime) + QStringLiteral(" to ") + moment(fEndTime);
  fStartTime = MSecsToDateTime(DateTimeToMSecs(fStartTime) + moved);
  fEndTime = end;
  fWeek = 0;
  fProject->Quillon()->Notice(
      Format(QStringLiteral("The running activity of %s was saved in another time zone: its %s there are %s to %s "
                            "in %s."),
             {fProject->Name(), there, moment(fStartTime), moment(fEndTime), QString::fromUtf8(LocalZoneId())}),
      false);
}

void TQuillonActivityList::WriteToFiler(TTreeFilerNode& Filer) const {
  Filer.ReserveNodes(Filer.NodeCount() + static_cast<int>(fItems.size()));
  for (size_t i = 0; i < fItems.size(); ++i)
    fItems[i]->WriteToFiler(*Filer.AddUnChecked(ActivityElementName(i)));
}

void TQuillonActivitySnapshot::Reserve(qsizetype Count) {
  fValues.resize(static_cast<size_t>(std::max<qsizetype>(Count, 0)));
}

void TQuillonActivitySnapshot::Add(TTreeFilerNode& Node, const TQuillonActivityList& List) {
  const size_t first = fUsed;
  for (qsizetype i = 0; i < List.Count(); ++i, ++fUsed) {
    if (fUsed < fValues.size())
      fValues[fUsed] = List.GetActivity(i)->Values();
    else
      fValues.push_back(List.GetActivity(i)->Values());
  }
  fLists[&Node].push_back({first, fUsed - first});
}

int TQuillonActivitySnapshot::Count(const TTreeFilerNode& node) const {
  const auto lists = fLists.find(&node);
  if (lists == fLists.end())
    return 0;
  size_t count = 0;
  for (const TList& list : lists->second)
    count += list.Count;
  return static_cast<int>(std::min<size_t>(count, INT32_MAX));
}

void TQuillonActivitySnapshot::Make(const TTreeFilerNode& node,
                                    const std::function<void(const TTreeFilerNode& batch)>& write) const {
  // Each batch's elements are freed once they are written.
  constexpr size_t kBatch = 1024;
  const auto lists = fLists.find(&node);
  if (lists == fLists.end())
    return;
  for (const TList& list : lists->second)
    for (size_t start = 0; start < list.Count; start += kBatch) {
      const size_t end = std::min(list.Count, start + kBatch);
      TTreeFilerNode batch;
      batch.ReserveNodes(static_cast<int>(end - start));
      for (size_t i = start; i < end; ++i)
        fValues[list.First + i].WriteToFiler(*batch.AddUnChecked(ActivityElementName(i)));
      write(batch);
    }
}

void TQuillonActivityListOwner::ReadFromFiler(TTreeFilerNode& Filer) {
  Clear();
  TQuillonRepeatedTexts texts;
  for (int i = 0; i < Filer.NodeCount(); ++i) {
    if (i > 0 && i % StartPieceItems == 0 && !StartGoesOn())
      return;
    TQuillonActivity* activity = Add(false);
    activity->ReadFromFiler(*Filer.GetNodeByIndex(i), &texts);
  }
}

void TQuillonActivityListOwner::SyncFromFiler(TTreeFilerNode& Filer) {
  TQuillonActivityReader reader(fProject);
  std::vector<std::unique_ptr<TQuillonActivity>> read;
  for (int i = 0; i < Filer.NodeCount(); ++i)
    read.push_back(reader.Read(*Filer.GetNodeByIndex(i)));
  Merge(std::move(read));
}

void TQuillonActivityListOwner::Merge(std::vector<std::unique_ptr<TQuillonActivity>> Read) {
  std::unordered_map<int64_t, TQuillonActivity*> index;
  for (TQuillonActivity* activity : fItems)
    index.emplace(activity->ID(), activity);
  TQuillon* quillon = fProject.Quillon();
  for (std::unique_ptr<TQuillonActivity>& read : Read) {
    const auto known = index.find(read->ID());
    if (known == index.end()) {
      index.emplace(read->ID(), read.get());
      fItems.push_back(read.release());
      continue;
    }
    TQuillonActivity* stored = known->second;
    stored->Assign(*read);
    // A copy read as running hands that role to the stored activity it merged into.
    if (quillon->fActiveActivity == read.get())
      quillon->fActiveActivity = stored;
    if (quillon->fSleepActivity == read.get())
      quillon->fSleepActivity = stored;
  }
}

TQuillonActivityReader::TQuillonActivityReader(TQuillonProject& Project)
    : fProject(Project), fTexts(std::make_unique<TQuillonRepeatedTexts>()) {}

TQuillonActivityReader::~TQuillonActivityReader() = default;

std::unique_ptr<TQuillonActivity> TQuillonActivityReader::Read(TTreeFilerNode& Node) {
  auto activity = std::make_unique<TQuillonActivity>(&fProject);
  activity->ReadFromFiler(Node, fTexts.get());
  return activity;
}

// ---------------------------------------------------------------------------------------------------------------
// Tasks and statuses

void TQuillonTask::WriteToFiler(TTreeFilerNode& Filer) const {
  TQuillonListItem::WriteToFiler(Filer);
  Filer.WriteString(QStringLiteral("Name"), fName);
  Filer.WriteDouble(QStringLiteral("Price"), fPrice);
  Filer.WriteInteger(QStringLiteral("TaskType"), static_cast<int32_t>(fTaskType));
  Filer.WriteBool(QStringLiteral("IsDefault"), fIsDefault);
  Filer.WriteDouble(QStringLiteral("FAT"), fVAT);
  Filer.WriteInteger(QStringLiteral("dbID"), fdbID);
}

void TQuillonTask::ReadFromFiler(TTreeFilerNode& Filer) {
  TQuillonListItem::ReadFromFiler(Filer);
  fName = Filer.ReadString(QStringLiteral("Name"), fName);
  fPrice = Filer.ReadDouble(QStringLiteral("Price"), fPrice);
  if (Filer.ReadBool(QStringLiteral("FixPrice"), false))
    fTaskType = TQuillonTaskType::ttFixPrice;
  else
    fTaskType = EnumFromInt(Filer.ReadInteger(QStringLiteral("TaskType"), static_cast<int32_t>(fTaskType)),
                            TQuillonTaskType::ttBudget, fTaskType);
  fIsDefault = Filer.ReadBool(QStringLiteral("IsDefault"), fIsDefault);
  fVAT = Filer.ReadDouble(QStringLiteral("FAT"), fVAT);
  fdbID = Filer.ReadInteger(QStringLiteral("dbID"), fdbID);
}

void TQuillonTaskList::WriteToFiler(TTreeFilerNode& Filer) const {
  for (qsizetype i = 0; i < Count(); ++i)
    GetTask(i)->WriteToFiler(*Filer.GetNodes(QStringLiteral("Task"), static_cast<int>(i)));
}

void TQuillonTaskList::ReadFromFiler(TTreeFilerNode& Filer) {
  Clear();
  ReadIndexedChildren(Filer, QStringLiteral("Task"), [this](TTreeFilerNode& element) {
    Add(element.ReadString(QStringLiteral("Name"), QString()))->ReadFromFiler(element);
  });
  DropIndexes();
}

void TQuillonStatus::WriteToFiler(TTreeFilerNode& Filer) const {
  Filer.WriteString(QStringLiteral("Name"), fName);
  Filer.WriteBool(QStringLiteral("IsDefault"), fIsDefault);
  Filer.WriteInteger(QStringLiteral("StatusType"), static_cast<int32_t>(fStatusType));
}

void TQuillonStatus::ReadFromFiler(TTreeFilerNode& Filer) {
  fName = Filer.ReadString(QStringLiteral("Name"), fName);
  fIsDefault = Filer.ReadBool(QStringLiteral("IsDefault"), fIsDefault);
  fStatusType = EnumFromInt(Filer.ReadInteger(QStringLiteral("StatusType"), static_cast<int32_t>(fStatusType)),
                            TQuillonStatusType::qlsClosed, fStatusType);
}

void TQuillonStatusList::WriteToFiler(TTreeFilerNode& Filer) const {
  for (qsizetype i = 0; i < Count(); ++i)
    GetStatus(i)->WriteToFiler(*Filer.GetNodes(QStringLiteral("Status"), static_cast<int>(i)));
}

void TQuillonStatusList::ReadFromFiler(TTreeFilerNode& Filer) {
  Clear();
  ReadIndexedChildren(Filer, QStringLiteral("Status"), [this](TTreeFilerNode& element) {
    Add(element.ReadString(QStringLiteral("Name"), QString()))->ReadFromFiler(element);
  });
}

// ---------------------------------------------------------------------------------------------------------------
// Projects

void TQuillonProject::WriteToFiler(TTreeFilerNode& Filer, TQuillonActivitySnapshot* Later) const {
  Filer.WriteString(QStringLiteral("Name"), fName);
  Filer.WriteString(QStringLiteral("ImageName"), fImageName);
  Filer.WriteInteger(QStringLiteral("Color"), fColor);
  Filer.WriteInteger(QStringLiteral("dbID"), fdbID);
  Filer.WriteBool(QStringLiteral("Archived"), fArchived);
  Filer.WriteDouble(QStringLiteral("LastSyncTime"), fLastSyncTime);
  Filer.WriteInteger(QStringLiteral("CloudOption"), fCloudOptions);
  Filer.WriteString(QStringLiteral("Attributes"), fAttributes);
  Filer.WriteInteger(QStringLiteral("SyncCode"), fSyncCode);
  Filer.WriteString(QStringLiteral("ImageHash"), fImageHash);
  Filer.WriteString(QStringLiteral("CloudSettings"), fCloudSettings.CloudSettings());
  Filer.WriteString(QStringLiteral("ClientNumber"), fClientNumber);
  Filer.WriteString(QStringLiteral("Description"), fDescription);
  Filer.WriteString(QStringLiteral("Category"), fCategory);
  TTreeFilerNode& activities = *Filer.GetNodeByName(QStringLiteral("Activities"));
  if (Later)
    Later->Add(activities, *fActivities);
  else
    fActivities->WriteToFiler(activities);
  fProjectTasks.WriteToFiler(*Filer.GetNodeByName(QStringLiteral("ProjectTasks")));
}

void TQuillonProject::ReadFromFiler(TTreeFilerNode& Filer) {
  // The setters of colour, attributes and description would reach the server or mark a change; reading only
  // takes the values.
  fName = Filer.ReadString(QStringLiteral("Name"), QString());
  fImageName = Filer.ReadString(QStringLiteral("ImageName"), QString());
  fColor = Filer.ReadInteger(QStringLiteral("Color"), clNone);
  fdbID = Filer.ReadInteger(QStringLiteral("dbID"), 0);
  // The server identifier is known first: it decides what a running activity becomes.
  fActivities->ReadFromFiler(*Filer.GetNodeByName(QStringLiteral("Activities")));
  fArchived = Filer.ReadBool(QStringLiteral("Archived"), false);
  fLastSyncTime = Filer.ReadInteger(QStringLiteral("LastSyncTime"), 0);
  fCloudOptions = Filer.ReadInteger(QStringLiteral("CloudOption"), 0);
  fAttributes = Filer.ReadString(QStringLiteral("Attributes"), QString());
  fSyncCode = Filer.ReadInteger(QStringLiteral("SyncCode"), 0);
  fImageHash = Filer.ReadString(QStringLiteral("ImageHash"), QString());
  fCloudSettings.SetCloudSettings(Filer.ReadString(QStringLiteral("CloudSettings"), QString()));
  fClientNumber = Filer.ReadString(QStringLiteral("ClientNumber"), QString());

  // Older files kept a budget as two values; it becomes a budget activity once (the values are not written).
  const double budgetPrice = Filer.ReadDouble(QStringLiteral("BudgetPrice"), 0);
  const double budgetHours = Filer.ReadDouble(QStringLiteral("BudgetHours"), 0);
  if (budgetPrice > 0 || budgetHours > 0) {
    TQuillonActivity* budget = fActivities->Add(true);
    budget->SetStartTime(EncodeDate(YearOf(Now()), 1, 1));
    budget->SetEndTime(budget->StartTime() + budgetHours / 24);
    budget->SetPrice(budgetHours > 0 ? budgetPrice / budgetHours : budgetPrice);
    budget->SetDescription(QStringLiteral("Project budget (auto created)"));
    budget->SetTaskName(QStringLiteral("Budget"));
    budget->SetTaskType(TQuillonTaskType::ttBudget);
    budget->SetModified();
  }

  fDescription = Filer.ReadString(QStringLiteral("Description"), QString());
  fFlags.reset();
  fCategory = Filer.ReadString(QStringLiteral("Category"), QString());
  fProjectTasks.ReadFromFiler(*Filer.GetNodeByName(QStringLiteral("ProjectTasks")));
  LoadPicture();
}

void TQuillonProjectList::WriteToFiler(TTreeFilerNode& Filer, TQuillonActivitySnapshot* Later) const {
  for (size_t i = 0; i < fItems.size(); ++i)
    fItems[i]->WriteToFiler(*Filer.GetNodes(QStringLiteral("Project"), static_cast<int>(i)), Later);
}

void TQuillonProjectList::ReadFromFiler(TTreeFilerNode& Filer) {
  Clear();
  for (TTreeFilerNode* element : Filer.GetIndexedNodes(QStringLiteral("Project"))) {
    if (!StartGoesOn())
      return;
    Add()->ReadFromFiler(*element);
  }
}

// ---------------------------------------------------------------------------------------------------------------
// The root

namespace {
QString LocaleCurrency() {
  return QLocale::system().currencySymbol();
}

// "KeepOutTime" of older files, the opposite of KeepDuration; True when missing.
int32_t KeepDurationOfOlderFiles(const TQuillon&, TTreeFilerNode& Filer, const QString& OlderKey) {
  return Filer.ReadBool(OlderKey, true) ? 0 : 1;
}

// "CloudPassword" of older files, the password as it is; a file with neither form keeps the password.
QString PlainCloudPassword(const TQuillon& Quillon, TTreeFilerNode& Filer, const QString& OlderKey) {
  return Filer.ReadString(OlderKey, Quillon.CloudPassword());
}

// The connection mode of a file without one: connected while the account has an e-mail address and a password,
// unless an older file's "CloudConnectionAllowed" is False.
int32_t ConnectionModeOfOlderFiles(const TQuillon& Quillon, TTreeFilerNode& Filer, const QString& OlderKey) {
  TQuillonConnectionMode mode = TQuillonConnectionMode::cmNoCloud;
  if (!Quillon.CloudEmail().isEmpty() && !Quillon.CloudPassword().isEmpty())
    mode = Filer.GetNodeExists(OlderKey) && !Filer.ReadBool(OlderKey, true)
               ? TQuillonConnectionMode::cmDisconnectedByError
               : TQuillonConnectionMode::cmConnected;
  return static_cast<int32_t>(mode);
}
}  // namespace

const TSettingsTable<TQuillon>& TQuillon::StoredSettings() {
  using Q = TQuillon;
  using S = TSettingsTable<Q>;
  using TPosition = TJvDesktopAlertPosition;
  using TPeriod = TQuillonPeriodType;
  using TBackup = TQuillonBackupInterval;
  using TConnection = TQuillonConnectionMode;
  static const S table(TSettingMissing::smDefault, {
      S::Bool<&Q::fShowPrices>(u"ShowPrices", false),
      S::Bool<&Q::fShowProjectPrices>(u"ShowProjectPrices", false),
      S::Enum<&Q::fPopupPosition>(u"PopupPosition", TPosition::dapBottomRight, TPosition::dapCustom),
      S::Integer<&Q::fDefaultDuration>(u"DefaultDuration", 60, 0),
      S::Integer<&Q::fMinimumDuration>(u"MinimumDuration", 1, 0),
      S::Integer<&Q::fMinimumSyncInterval>(u"MinimumSyncInterval", 1, 1),
      S::Integer<&Q::fReminderInterval>(u"ReminderInterval", 0, 0),
      S::Integer<&Q::fIdleReminderTimeOut>(u"IdleReminderTimeOut", 5, 0),
      S::Integer<&Q::fInactiveTimerColor>(u"InactiveTimerColor", 0xF5F5F5),
      S::Bool<&Q::fResetInactiveTimerColor>(u"ResetInactiveTimerColor", true),
      S::Text<&Q::fCurrency>(u"Currency", LocaleCurrency),
      S::Bool<&Q::fKeepDuration>(u"KeepDuration", false).ReadingOlder(u"KeepOutTime", KeepDurationOfOlderFiles),
      S::Enum<&Q::fReportPeriod>(u"ReportPeriod", TPeriod::qlpNone, TPeriod::qlYear),
      S::Integer<&Q::fDecimalResolution>(u"DecimalResolution", 2, 0, 4),
      S::Bool<&Q::fInformProjectUsers>(u"InformProjectUsers", true),
      S::Bool<&Q::fStartDefaultTask>(u"StartDefaultTask", false),
      S::Integer<&Q::fGridFontSize>(u"GridFontSize", 0, 0),
      S::Text<&Q::fGridFontName>(u"GridFontName", QString()),
      S::Enum<&Q::fSortMode>(u"SortMode", TQuillonSortMode::smNone, TQuillonSortMode::smTime),
      S::Custom(u"Popup", [](const Q& q, TTreeFilerNode& Filer) { q.WritePanelPositions(Filer); },
                [](Q& q, TTreeFilerNode& Filer) { q.ReadPanelPositions(Filer); }),
      S::Enum<&Q::fBackupInterval>(u"BackupInterval", TBackup::qbiDay, TBackup::qbiNone),
      S::Text<&Q::fCloudEmail>(u"CloudEmail", QString()),
      S::Text<&Q::fCloudPassword>(u"CloudHash", QString())
          .StoredAs(EncryptCloudHash, DecryptCloudHash)
          .ReadingOlder(u"CloudPassword", PlainCloudPassword)
          .WrittenWhen([](const Q& q) { return !q.fCloudPasswordStored; }),
      S::Integer<&Q::fCloudUserID>(u"CloudUserID", 0),
      S::Enum<&Q::fCloudConnectionMode>(u"CloudConnectionMode", TConnection::cmNoCloud,
                                        TConnection::cmDisconnectedByError)
          .ReadingOlder(u"CloudConnectionAllowed", ConnectionModeOfOlderFiles),
  });
  return table;
}

void TQuillon::WriteToFiler(TTreeFilerNode& Filer, TQuillonActivitySnapshot* Later) const {
  Filer.WriteString(QStringLiteral("User"), HashText(fUserHash));
  Filer.WriteString(QStringLiteral("Last"), HashText(fLastID));
  fTasks->WriteToFiler(*Filer.GetNodeByName(QStringLiteral("Tasks")));
  fStatuses->WriteToFiler(*Filer.GetNodeByName(QStringLiteral("Status")));
  fProjects->WriteToFiler(*Filer.GetNodeByName(QStringLiteral("Projects")), Later);
  fInvoices->WriteToFiler(*Filer.GetNodeByName(QStringLiteral("Invoices")));
  fClients->WriteToFiler(*Filer.GetNodeByName(QStringLiteral("Clients")));
  fReportConfigs->WriteToFiler(*Filer.GetNodeByName(QStringLiteral("Report")));
  StoredSettings().Write(*this, Filer);
}

void TQuillon::WritePanelPositions(TTreeFilerNode& Filer) const {
  if (!fDA)
    return;
  if (fDA->Location().Position() == TJvDesktopAlertPosition::dapCustom) {
    TTreeFilerNode* popup = Filer.GetNodeByName(QStringLiteral("Popup"));
    popup->WriteInteger(QStringLiteral("Left"), fDA->Form().Left());
    popup->WriteInteger(QStringLiteral("Top"), fDA->Form().Top());
  }
  const QPoint timeWindow = fDA->GetProjects().TimeWindowPosition();
  TTreeFilerNode* timePopup = Filer.GetNodeByName(QStringLiteral("TimePopup"));
  timePopup->WriteInteger(QStringLiteral("Left"), timeWindow.x());
  timePopup->WriteInteger(QStringLiteral("Top"), timeWindow.y());
}

void TQuillon::ReadFromFiler(TTreeFilerNode& Filer) {
  // Identifiers first: the activities read below may need new ones.
  const QString user = Filer.ReadString(QStringLiteral("User"), QString());
  uint32_t hash = 0;
  const bool userRead = TryHashFromText(user, hash);
  if (!user.isEmpty() && !userRead)
    AddLoadProblem(QStringLiteral("The user identifier could not be read; a new one was made."));
  if (userRead && hash >= 0x100000)
    fUserHash = hash;
  else
    GenerateUserID();
  uint32_t last = 0;
  if (TryHashFromText(Filer.ReadString(QStringLiteral("Last"), HashText(fLastID)), last)) {
    fLastID = last;
  } else {
    // New identifiers continue after the highest one the file holds, so none is handed out twice.
    fLastID = std::max(fLastID, HighestCounter(Filer, fUserHash));
    AddLoadProblem(QStringLiteral("The identifier counter could not be read; it continues after the highest "
                                  "identifier of the file."));
  }

  fTasks->ReadFromFiler(*Filer.GetNodeByName(QStringLiteral("Tasks")));
  fStatuses->ReadFromFiler(*Filer.GetNodeByName(QStringLiteral("Status")));
  fStatuses->Fix();
  // Clients before the projects that name them, invoices after the projects their lines link to.
  fClients->ReadFromFiler(*Filer.GetNodeByName(QStringLiteral("Clients")));
  fProjects->ReadFromFiler(*Filer.GetNodeByName(QStringLiteral("Projects")));
  // A start that does not go on has stopped the projects' read: the model is dropped.
  if (!StartGoesOn())
    return;
  fInvoices->ReadFromFiler(*Filer.GetNodeByName(QStringLiteral("Invoices")));
  fReportConfigs->ReadFromFiler(*Filer.GetNodeByName(QStringLiteral("Report")));
  StoredSettings().Read(*this, Filer);
  TakeCloudPassword(!Filer.ReadString(QStringLiteral("CloudHash"), QString()).isEmpty() ||
                    Filer.GetNodeExists(QStringLiteral("CloudPassword")));
}

namespace {

// How ReadFromFiler reads a node of the data file. By name (the last child of exactly that name, as GetNodeByName,
// FindChildren and the typed reads find it): its values, and its holders of nodes, each read as its reading says
// (without one, as a report configuration's "Data", what it holds is taken as it is). By number: its entries, the
// children named "entry[i]" as GetIndexedNodes gives them, beside which a list with settings holds those as named
// nodes without children; or by position: every child is an entry. Each entry is read as `entries` says.
struct TReading {
  QStringList values;
  std::vector<std::pair<QStringView, const TReading*>> holders;
  QString entry;
  bool settings = false;
  bool byPosition = false;
  const TReading* entries = nullptr;
  // What a node read so holds by name: its values, then its holders.
  std::unique_ptr<TTreeFilerNames> names;
  size_t index = 0;  // among the readings of TReadings
};

QStringList Names(std::initializer_list<QStringView> names) {
  QStringList list;
  for (const QStringView name : names)
    list << name.toString();
  return list;
}

// The readings of the nodes of a data file, from the root down.
struct TReadings {
  TReading root, tasks, task, statuses, status, clients, client, projects, project, activities, activity, invoices,
      invoice, items, item, invoiceActivities, invoiceActivity, configs, config, position;
  size_t count = 0;

  TReadings() {
    root.values = Names({u"User", u"Last"}) + TQuillon::StoredSettings().Keys();
    root.holders = {{u"Tasks", &tasks},       {u"Status", &statuses},   {u"Clients", &clients},
                    {u"Projects", &projects}, {u"Invoices", &invoices}, {u"Report", &configs},
                    {u"Popup", &position},    {u"TimePopup", &position}};
    List(tasks, u"Task", task);
    task.values = Names({u"Name", u"Price", u"FixPrice", u"TaskType", u"IsDefault", u"FAT", u"dbID"});
    List(statuses, u"Status", status);
    status.values = Names({u"Name", u"IsDefault", u"StatusType"});
    List(clients, u"Client", client);
    clients.values = TQuillonClientList::StoredSettings().Keys();
    clients.settings = true;
    client.values = TQuillonClient::StoredSettings().Keys();
    List(projects, u"Project", project);
    project.values = Names({u"Name", u"ImageName", u"Color", u"dbID", u"Archived", u"LastSyncTime", u"CloudOption",
                            u"Attributes", u"SyncCode", u"ImageHash", u"CloudSettings", u"ClientNumber",
                            u"BudgetPrice", u"BudgetHours", u"Description", u"Category"});
    project.holders = {{u"Activities", &activities}, {u"ProjectTasks", &tasks}};
    InOrder(activities, activity);
    for (int i = 0; i < ActivityNames().Count(); ++i)
      activity.values << ActivityNames().Name(i);
    List(invoices, u"Invoice", invoice);
    invoices.values = TQuillonInvoiceList::StoredSettings().Keys();
    invoices.settings = true;
    invoice.values = Names({u"UID", u"Number", u"Description", u"ClientNumber", u"DuePeriod", u"PurchaseOrder",
                            u"Grouping", u"Date", u"FinalDate", u"Memo", u"Status", u"PreviewFields",
                            u"LastPDFFileName", u"IncludeActivityPrices", u"InvoiceKind", u"ClientName",
                            u"ClientAddress", u"ClientAddress2"});
    invoice.holders = {{u"Items", &items}, {u"Activities", &invoiceActivities}, {u"Client", &client}};
    const QStringList line = Names({u"Description", u"Task", u"TaskType", u"Amount", u"Price", u"FAT",
                                    u"OriginalPrice", u"OriginalVAT", u"ProjectName"});
    InOrder(items, item);
    item.values = line + Names({u"ItemType", u"ItemUnit", u"Visible"});
    InOrder(invoiceActivities, invoiceActivity);
    invoiceActivity.values = line + Names({u"StartTime", u"SourceID"});
    List(configs, u"Config", config);
    config.values = Names({u"Name"});
    config.holders = {{u"Data", nullptr}};
    position.values = Names({u"Left", u"Top"});
    for (TReading* reading : {&root, &tasks, &task, &statuses, &status, &clients, &client, &projects, &project,
                              &activities, &activity, &invoices, &invoice, &items, &item, &invoiceActivities,
                              &invoiceActivity, &configs, &config, &position}) {
      QStringList names = reading->values;
      for (const auto& holder : reading->holders)
        names << holder.first.toString();
      reading->names = std::make_unique<TTreeFilerNames>(names);
      reading->index = count++;
    }
  }

private:
  static void List(TReading& list, QStringView entry, const TReading& entries) {
    list.entry = entry.toString();
    list.entries = &entries;
  }
  static void InOrder(TReading& list, const TReading& entries) {
    list.byPosition = true;
    list.entries = &entries;
  }
};

const TReadings& Readings() {
  static const TReadings readings;
  return readings;
}

// Looks through a tree for what ReadFromFiler leaves out (TQuillon::UnreadNodes).
class TUnreadLook {
public:
  TUnreadLook(const TTreeFilerNode& root, std::vector<TQuillonUnreadNode>& unread)
      : fRoot(root), fUnread(unread), fOtherCase(Readings().count, -1) {}

  // What the read of node as reading says leaves out, and below it.
  void Look(const TTreeFilerNode& node, const TReading& reading) {
    const TTreeFilerNames& names = *reading.names;
    const int values = static_cast<int>(reading.values.size());
    if (node.ChildNamesCollide() || InOtherCase(reading))
      node.MissedChildren(names, [&](const TTreeFilerNode& child, int slot, bool twice) {
        fUnread.push_back({&child, PlaceOf(node), names.Name(slot), twice, true, slot >= values});
      });
    if (!reading.holders.empty()) {
      std::array<TTreeFilerNode*, 64> found;
      node.FindChildren(names, found.data());
      for (size_t h = 0; h < reading.holders.size(); ++h)
        if (const TTreeFilerNode* holder = found[static_cast<size_t>(values) + h]; holder && reading.holders[h].second)
          Look(*holder, *reading.holders[h].second);
    }
    if (!reading.entry.isEmpty()) {
      for (const TTreeFilerNode* entry : ReadEntries(node, reading))
        Look(*entry, *reading.entries);
      return;
    }
    if (!reading.byPosition)
      return;
    // Entries that hold no nodes the model reads are looked at only where some may be misnamed: a large file's
    // activities are not gone through.
    const TReading& entries = *reading.entries;
    const bool deep = !entries.holders.empty() || !entries.entry.isEmpty() || entries.byPosition;
    if (deep || node.ChildNamesCollideBelow() || InOtherCase(entries))
      for (int i = 0; i < node.NodeCount(); ++i)
        Look(*node.GetNodeByIndex(i), entries);
  }

private:
  // Whether the tree names a node as reading reads one in another case.
  bool InOtherCase(const TReading& reading) {
    int8_t& known = fOtherCase[reading.index];
    if (known < 0) {
      known = 0;
      for (int i = 0; i < reading.names->Count() && !known; ++i)
        known = fRoot.NameInOtherCase(reading.names->Name(i)) ? 1 : 0;
    }
    return known != 0;
  }

  // Where node stands in the tree: "" for the root, "Projects/Project[2]".
  QString PlaceOf(const TTreeFilerNode& node) const {
    QStringList names;
    for (const TTreeFilerNode* n = &node; n != &fRoot && n->Parent(); n = n->Parent())
      names.prepend(n->Name());
    return names.join(u'/');
  }

  // Adds the nodes of a list that its read leaves out; returns the entries that are read.
  std::vector<TTreeFilerNode*> ReadEntries(const TTreeFilerNode& list, const TReading& reading) {
    std::vector<TTreeFilerNode*> read = list.GetIndexedNodes(reading.entry);
    if (read.size() == static_cast<size_t>(list.NodeCount()))
      return read;
    std::vector<const TTreeFilerNode*> sorted(read.begin(), read.end());
    std::sort(sorted.begin(), sorted.end());
    const QString place = PlaceOf(list);
    for (int i = 0; i < list.NodeCount(); ++i) {
      const TTreeFilerNode* child = list.GetNodeByIndex(i);
      if (std::binary_search(sorted.begin(), sorted.end(), child))
        continue;
      const QString name = child->Name();
      if (reading.settings && !name.isEmpty() && child->NodeCount() == 0)
        continue;
      const bool twice =
          std::any_of(read.begin(), read.end(), [&](const TTreeFilerNode* e) { return e->HasName(name); });
      fUnread.push_back({child, place, reading.entry, twice});
    }
    return read;
  }

  const TTreeFilerNode& fRoot;
  std::vector<TQuillonUnreadNode>& fUnread;
  std::vector<int8_t> fOtherCase;  // by reading: -1 not known yet
};

}  // namespace

std::vector<TQuillonUnreadNode> TQuillon::UnreadNodes(const TTreeFilerNode& Filer) {
  std::vector<TQuillonUnreadNode> unread;
  TUnreadLook(Filer, unread).Look(Filer, Readings().root);
  return unread;
}

void TQuillon::ReadPanelPositions(TTreeFilerNode& Filer) {
  if (!fDA)
    return;
  TJvDesktopAlertOptions options = fDA->Options();
  if (fPopupPosition == TJvDesktopAlertPosition::dapCustom) {
    TTreeFilerNode* popup = FindChild(Filer, u"Popup");
    if (popup && popup->GetNodeExists(QStringLiteral("Left"))) {
      fDA->Location().SetPosition(TJvDesktopAlertPosition::dapCustom);
      fDA->Location().SetLeft(popup->ReadInteger(QStringLiteral("Left"), 0));
      fDA->Location().SetTop(popup->ReadInteger(QStringLiteral("Top"), 0));
    }
    options.Include(TJvDesktopAlertOption::daoCanMove);
  } else {
    fDA->Location().SetPosition(fPopupPosition);
    options.Exclude(TJvDesktopAlertOption::daoCanMove);
  }
  fDA->SetOptions(options);
  TTreeFilerNode* timePopup = FindChild(Filer, u"TimePopup");
  if (timePopup && timePopup->GetNodeExists(QStringLiteral("Left")))
    fDA->GetProjects().SetTimeWindowPosition(QPoint(timePopup->ReadInteger(QStringLiteral("Left"), -1),
                                                    timePopup->ReadInteger(QStringLiteral("Top"), -1)));
}
