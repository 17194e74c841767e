// Report lines, report configurations and cloud messages.

#include "QuillonClients.h"
#include "QuillonInvoices.h"
#include "QuillonUnit.h"
#include "base/Money.h"
#include "treefile/TreeFiler.h"

#include <algorithm>

// The stored fProjectName stands in when the line has no project.
QString TQuillonReportItem::GetProjectName() const {
  return fProject ? fProject->Name() : fProjectName;
}

// With a project, the text is rebuilt on every call and cached in fClientInfo as "client|contact".
// An empty contact still leaves the bar, e.g. "Acme|". Without a project, whatever fClientInfo
// already holds is returned.
QString TQuillonReportItem::GetClientInfo() const {
  if (fProject) {
    const TQuillonClient* client = fProject->GetClient();
    fClientInfo = fProject->GetClientName() + u'|' + (client ? client->Contact() : QString());
  }
  return fClientInfo;
}

// Text before the first bar, or the whole text when there is none. For example, "Acme|Jo" gives
// "Acme".
QString TQuillonReportItem::GetClient() const {
  const QString info = GetClientInfo();
  const qsizetype bar = info.indexOf(u'|');
  return bar < 0 ? info : info.left(bar);
}

// Text after the first bar, or empty when there is none. For example, "Acme|" gives "".
QString TQuillonReportItem::GetContact() const {
  const QString info = GetClientInfo();
  const qsizetype bar = info.indexOf(u'|');
  return bar < 0 ? QString() : info.mid(bar + 1);
}

QString TQuillonReportItem::GetKey() const {
  // A line without a project keys as project index 0.
  const int32_t projectIndex = fProject ? fProject->Index() : 0;
  const TQuillonKeyOptions options = fReport->KeyOptions();
  // The invoice-number form wins over the user form when both options are set.
  if (options.Contains(TQuillonKeyOption::koInvoiceNumber))
    return FormatInvoiceReportKey(fInvoiceNumber, fPeriod, projectIndex, fTask, fStatus, fPrice, fTaskType);
  if (options.Contains(TQuillonKeyOption::koUser))
    return FormatReportKey(fPeriod, projectIndex, fTask, fStatus, fPrice, fTaskType, fUser);
  return FormatReportKey(fPeriod, projectIndex, fTask, fStatus, fPrice, fTaskType);
}

QString TQuillonReportItem::GetPeriodStr() const {
  return PeriodToStr(fPeriod, fReport->PeriodType(), false);
}

QString TQuillonReportItem::GetPeriodLongStr() const {
  return PeriodToStr(fPeriod, fReport->PeriodType(), true);
}

double TQuillonReportItem::GetTotal() const {
  // The cents come from the task type, the summed seconds and the price, and are then turned into
  // money.
  return CentsToMoney(TimeLineCents(fTaskType, fSeconds, fPrice));
}

// ---------------------------------------------------------------------------------------------------------------

TQuillonReportItemList::TQuillonReportItemList(TQuillonPeriodType PeriodType, TQuillonKeyOptions KeyOptions)
    : fPeriodType(PeriodType), fKeyOptions(KeyOptions) {
  // Keys match regardless of case, stay sorted, and an equal key raises an error on insert. That
  // is why every add looks the key up first.
  fKeys.SetCaseSensitive(false);
  fKeys.SetDuplicates(TDuplicates::dupError);
  fKeys.SetSorted(true);
}

// Index is a position in the sorted key list, not in fItems, which keeps insertion order and owns
// the items.
TQuillonReportItem* TQuillonReportItemList::GetItem(qsizetype Index) const {
  return static_cast<TQuillonReportItem*>(fKeys.Objects(Index));
}

TQuillonReportItem* TQuillonReportItemList::GetItemByKey(const QString& Key) const {
  qsizetype index = 0;
  return fKeys.Find(Key, index) ? GetItem(index) : nullptr;
}

TQuillonReportItem* TQuillonReportItemList::AddObject(const QString& Key, std::unique_ptr<TQuillonReportItem> Item) {
  // The key list gets a raw pointer; ownership moves into fItems on the next line.
  fKeys.AddObject(Key, Item.get());
  fItems.push_back(std::move(Item));
  return fItems.back().get();
}

void TQuillonReportItemList::Clear() {
  fKeys.Clear();
  fItems.clear();
  // The last-key cache points into fItems, so it must be reset together with the items.
  fLastKey.clear();
  fLastItem = nullptr;
}

// Deleted activities are skipped. A new key makes a line copied from the activity; an existing key
// adds duration and seconds, and widens the start and end times. Fixed-price activities also add
// their price: two of 100 and 50 give a line price of 150.
void TQuillonReportItemList::AddActivity(const TQuillonActivity& Activity) {
  if (Activity.Deleted())
    return;
  const QString key = Activity.ReportKey(fPeriodType, fKeyOptions);
  // Consecutive activities with the same key reuse the cached line and skip the sorted search.
  TQuillonReportItem* item = fLastItem && key == fLastKey ? fLastItem : GetItemByKey(key);
  if (!item) {
    TQuillonProject* project = Activity.Project();
    item = AddObject(key, std::make_unique<TQuillonReportItem>(this));
    item->fProject = project;
    item->fProjectName = project->Name();
    item->fTask = Activity.TaskName();
    item->fStatus = Activity.Status();
    item->fUser = Activity.UserName();
    // Activity lines get a VAT of -1; invoice lines take the activity's original VAT instead.
    item->fVAT = -1;
    item->fPrice = Activity.DisplayPrice();  // 0 when the project hides its prices
    item->fPeriod = Activity.GetPeriod(fPeriodType);
    item->fStartTime = Activity.StartTime();
    item->fEndTime = Activity.EndTime();
    item->fDuration = Activity.Duration();
    item->fSeconds = Activity.DurationSeconds();
    item->fTaskType = Activity.TaskType();
    item->fInvoiceNumber = Activity.InvoiceNumber();
    fLastKey = key;
    fLastItem = item;
    return;
  }
  // Both paths leave the cache on the line just touched.
  fLastKey = key;
  fLastItem = item;
  item->fDuration += Activity.Duration();
  item->fSeconds += Activity.DurationSeconds();
  item->fStartTime = std::min(item->fStartTime, Activity.StartTime());
  item->fEndTime = std::max(item->fEndTime, Activity.EndTime());
  if (Activity.TaskType() == TQuillonTaskType::ttFixPrice)
    item->fPrice += Activity.DisplayPrice();
}

void TQuillonReportItemList::AddActivities(const TQuillonActivityList& Activities) {
  // List order matters only for the cache: neighbours that share a key hit it.
  for (qsizetype i = 0; i < Activities.Count(); ++i)
    AddActivity(*Activities.GetActivity(i));
}

void TQuillonReportItemList::AddInvoiceActivity(const TQuillonInvoiceActivity& Activity,
                                                TQuillonInvoiceGrouping Grouping) {
  // There is no deleted check and no cache here. The grouping decides which invoice activities
  // share a line.
  const QString key = Activity.GetGroupKey(Grouping);
  TQuillonReportItem* item = GetItemByKey(key);
  if (!item) {
    // The first activity's price is set here; later fixed-price ones add to it below. Duration and
    // seconds are added after the branch on both paths.
    item = AddObject(key, std::make_unique<TQuillonReportItem>(this));
    item->fProject = Activity.Project();
    item->fProjectName = Activity.ProjectName();
    item->fTask = Activity.Task();
    item->fPrice = Activity.OriginalPrice();
    item->fVAT = Activity.OriginalVAT();
    item->fTaskType = Activity.TaskType();
    item->fStartTime = Activity.StartTime();
    item->fEndTime = Activity.EndTime();
  } else if (Activity.TaskType() == TQuillonTaskType::ttFixPrice) {
    item->fPrice += Activity.OriginalPrice();
  }
  item->fDuration += Activity.Duration();
  item->fSeconds += Activity.Seconds();
  // On a new line these just reassign the values set above.
  item->fStartTime = std::min(item->fStartTime, Activity.StartTime());
  item->fEndTime = std::max(item->fEndTime, Activity.EndTime());
  // Counts the invoice activities merged into this line.
  ++item->fTotalItems;
}

// ---------------------------------------------------------------------------------------------------------------

TQuillonReportConfig::TQuillonReportConfig() : fData(std::make_unique<TTreeFilerNode>()) {}

TQuillonReportConfig::~TQuillonReportConfig() = default;

void TQuillonReportConfig::WriteToFiler(TTreeFilerNode& Filer) const {
  // Base fields first, then the name, then the opaque Data tree copied as-is into the "Data"
  // child.
  TQuillonListItem::WriteToFiler(Filer);
  Filer.WriteString(QStringLiteral("Name"), fName);
  fData->CopyTo(*Filer.GetNodeByName(QStringLiteral("Data")));
}

void TQuillonReportConfig::ReadFromFiler(TTreeFilerNode& Filer) {
  TQuillonListItem::ReadFromFiler(Filer);
  // A missing "Name" leaves the current name.
  fName = Filer.ReadString(QStringLiteral("Name"), fName);
  Filer.GetNodeByName(QStringLiteral("Data"))->CopyTo(*fData);
}

TQuillonReportConfig* TQuillonReportConfigList::Add() {
  return Append(std::make_unique<TQuillonReportConfig>());
}

void TQuillonReportConfigList::WriteToFiler(TTreeFilerNode& Filer) const {
  for (qsizetype i = 0; i < Count(); ++i)
    GetItem(i)->WriteToFiler(*Filer.GetNodes(QStringLiteral("Config"), static_cast<int>(i)));
}

void TQuillonReportConfigList::ReadFromFiler(TTreeFilerNode& Filer) {
  // Cleared first, so reading replaces the list instead of appending to it.
  Clear();
  for (TTreeFilerNode* child : Filer.GetIndexedNodes(QStringLiteral("Config")))
    Add()->ReadFromFiler(*child);
  DropIndexes();
}

// ---------------------------------------------------------------------------------------------------------------

TQuillonMessage* TQuillonMessageList::GetItem(qsizetype Index) const {
  // The index is checked before the cast to size_t.
  CheckListIndex(Index, Count());
  return fItems[static_cast<size_t>(Index)].get();
}

TQuillonMessage* TQuillonMessageList::Add(int32_t Kind, int32_t ID, TDateTime Time, const QString& Text) {
  auto message = std::make_unique<TQuillonMessage>();
  message->Kind = Kind;
  message->ID = ID;
  message->Time = Time;
  message->Text = Text;
  fItems.push_back(std::move(message));
  // The list keeps ownership; the returned pointer lives as long as the message stays in fItems.
  return fItems.back().get();
}

void TQuillonMessageList::AddItems(TQuillonMessageList& Items) {
  // Without this guard, moving into itself would push into the very vector being iterated.
  if (&Items == this)
    return;
  // Messages keep their order and land after this list's own messages; Items is left empty.
  for (auto& message : Items.fItems)
    fItems.push_back(std::move(message));
  Items.fItems.clear();
}
