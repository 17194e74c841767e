// Reading and writing activities and list items in tree nodes.

#include "QuillonUnit.h"
#include "TreeFiler.h"
#include "base/Format.h"
#include "base/SysUtils.h"

#include <cmath>
#include <unordered_map>

namespace {
// A "$"-hexadecimal or decimal identifier text as an unsigned 64-bit number; raises EConvertError.
int64_t IdentifierFromText(const QString& text) {
  bool ok = false;
  const QString t = Trim(text);
  int64_t value = 0;
  if (t.startsWith(u'$'))
    value = static_cast<int64_t>(t.mid(1).toULongLong(&ok, 16));
  else
    value = static_cast<int64_t>(t.toULongLong(&ok, 10));
  if (!ok)
    throw EConvertError(Format(QStringLiteral("'%s' is not a valid integer value"), {text}));
  return value;
}

constexpr double PriceMissing = -987654321;

bool IsMissing(double value) {
  return std::abs(value - PriceMissing) <= 1e-9;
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
  if (!text.isEmpty())
    fUID = IdentifierFromText(text);
  else
    fUID = GetQuillon()->GenerateID();
}

void TQuillonActivity::WriteToFiler(TTreeFilerNode& Filer) {
  if (fDescription.size() > MaxDescriptionLength)
    fDescription.truncate(MaxDescriptionLength);
  Filer.WriteString(QStringLiteral("ID"), Format(QStringLiteral("$%.8x"), {static_cast<long long>(fID)}));
  Filer.WriteInteger(QStringLiteral("dbID"), fdbID);
  Filer.WriteInteger(QStringLiteral("Modified"), static_cast<int32_t>(fModified));
  Filer.WriteDouble(QStringLiteral("StartTime"), fStartTime);
  Filer.WriteDouble(QStringLiteral("EndTime"), EndTime());
  Filer.WriteString(QStringLiteral("Description"), fDescription);
  Filer.WriteString(QStringLiteral("TaskName"), fTaskName);
  Filer.WriteDouble(QStringLiteral("Price"), fPrice);
  Filer.WriteInteger(QStringLiteral("TaskType"), static_cast<int32_t>(fTaskType));
  Filer.WriteString(QStringLiteral("Key"), fKey);
  Filer.WriteInteger(QStringLiteral("StatusType"), static_cast<int32_t>(fStatusType));
  Filer.WriteString(QStringLiteral("Status"), fStatus);
  Filer.WriteBool(QStringLiteral("Deleted"), fDeleted);
  Filer.WriteString(QStringLiteral("UserName"), fUserName);
  Filer.WriteString(QStringLiteral("InvoiceNumber"), fInvoiceNumber);
  if (ActiveState() == TQuillonActiveState::asActive)
    Filer.WriteBool(QStringLiteral("Running"), true);
}

void TQuillonActivity::ReadFromFiler(TTreeFilerNode& Filer) {
  TQuillon* quillon = fProject->Quillon();
  const QString id = Filer.ReadString(QStringLiteral("ID"), QString());
  fID = id.isEmpty() ? quillon->GenerateID() : IdentifierFromText(id);
  fdbID = Filer.ReadInteger(QStringLiteral("dbID"), 0);
  if (Filer.ReadBool(QStringLiteral("IsModified"), false))
    fModified = TQuillonActivityModified::msModified;
  fModified = EnumFromInt(Filer.ReadInteger(QStringLiteral("Modified"), static_cast<int32_t>(fModified)),
                          TQuillonActivityModified::msPending, fModified);
  fStartTime = Filer.ReadDouble(QStringLiteral("StartTime"), 0);
  fEndTime = Filer.ReadDouble(QStringLiteral("EndTime"), 0);
  fDescription = Filer.ReadString(QStringLiteral("Description"), QString());
  fTaskName = Filer.ReadString(QStringLiteral("TaskName"), QString());
  fKey = Filer.ReadString(QStringLiteral("Key"), QString());
  fInvoiceNumber = Filer.ReadString(QStringLiteral("InvoiceNumber"), QString());

  fPrice = Filer.ReadDouble(QStringLiteral("Price"), PriceMissing);
  if (IsMissing(fPrice))
    fPrice = fProject->Tasks().GetPrice(fTaskName);
  const double exPrice = Filer.ReadDouble(QStringLiteral("ExPrice"), PriceMissing);
  if (!IsMissing(exPrice) && fPrice == 0)
    fPrice = exPrice;

  if (Filer.ReadBool(QStringLiteral("FixPrice"), false))
    fTaskType = TQuillonTaskType::ttFixPrice;
  else
    fTaskType = EnumFromInt(Filer.ReadInteger(QStringLiteral("TaskType"), 0), TQuillonTaskType::ttBudget,
                            TQuillonTaskType::ttStandard);

  const TQuillonStatusList& statuses = quillon->Statuses();
  if (Filer.GetNodeExists(QStringLiteral("StatusType"))) {
    fStatusType = EnumFromInt(Filer.ReadInteger(QStringLiteral("StatusType"), 0), TQuillonStatusType::qlsClosed,
                              TQuillonStatusType::qlsOpen);
    fStatus = Filer.ReadString(QStringLiteral("Status"), statuses.GetDefaultStatusName(fStatusType));
  } else {
    fStatusType = EnumFromInt(Filer.ReadInteger(QStringLiteral("Status"), 0), TQuillonStatusType::qlsClosed,
                              TQuillonStatusType::qlsOpen);
    fStatus = statuses.GetDefaultStatusName(fStatusType);
  }
  if (fStatus.isEmpty())
    fStatus = statuses.GetDefaultStatusName(fStatusType);
  fWeek = 0;

  if (Filer.ReadBool(QStringLiteral("Running"), false)) {
    if (fProject->dbID() != 0)
      quillon->fActiveActivity = this;
    else
      quillon->fSleepActivity = this;
  }
  fDeleted = Filer.ReadBool(QStringLiteral("Deleted"), false);
  fUserName = Filer.ReadString(QStringLiteral("UserName"), QString());
}

void TQuillonActivityList::WriteToFiler(TTreeFilerNode& Filer) const {
  for (size_t i = 0; i < fItems.size(); ++i)
    fItems[i]->WriteToFiler(*Filer.AddUnChecked(QStringLiteral("Activity"), static_cast<int>(i)));
}

void TQuillonActivityListOwner::ReadFromFiler(TTreeFilerNode& Filer) {
  Clear();
  for (int i = 0; i < Filer.NodeCount(); ++i) {
    TQuillonActivity* activity = Add(false);
    activity->ReadFromFiler(*Filer.GetNodeByIndex(i));
  }
}

void TQuillonActivityListOwner::SyncFromFiler(TTreeFilerNode& Filer) {
  std::unordered_map<int64_t, TQuillonActivity*> index;
  for (TQuillonActivity* activity : fItems)
    index.emplace(activity->ID(), activity);
  TQuillon* quillon = fProject.Quillon();
  const int last = Filer.GetNodesMax(QStringLiteral("Activity"));
  for (int i = 0; i <= last; ++i) {
    // A gap in the numbering is no activity.
    if (!Filer.GetNodesExists(QStringLiteral("Activity"), i))
      continue;
    auto read = std::make_unique<TQuillonActivity>(&fProject);
    read->ReadFromFiler(*Filer.GetNodes(QStringLiteral("Activity"), i));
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
