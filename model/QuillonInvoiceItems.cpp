// Invoice lines, activity copies and their lists: line amounts, totals and group keys.

#include "QuillonInvoices.h"

#include <cmath>

namespace {
// A name as a key part: "." and "\" escaped, so that the parts cannot run into each other.
QString KeyPart(const QString& Name) {
  // Backslashes are escaped before dots, so the backslash added in front of a dot is not doubled:
  // "a.b" becomes "a\.b" and "a\" becomes "a\\".
  QString part = Name;
  part.replace(u'\\', QStringLiteral("\\\\"));
  part.replace(u'.', QStringLiteral("\\."));
  return part;
}
}  // namespace

QString FormatInvoiceGroupKey(TQuillonInvoiceGrouping Grouping, const QString& ProjectName, const QString& Task,
                              double Price) {
  // The price always has three decimals with "." as separator. For example, project "Web", task
  // "Design" and price 85 under iaTask give "Web.Design.85.000".
  const QString price = QString::number(Price, 'f', 3);
  switch (Grouping) {
    case TQuillonInvoiceGrouping::iaTask:
      return KeyPart(ProjectName) + u'.' + KeyPart(Task) + u'.' + price;
    case TQuillonInvoiceGrouping::iaProjectPrice:
      return KeyPart(ProjectName) + QStringLiteral(".task.") + price;
    case TQuillonInvoiceGrouping::iaPriceOnly:
      return QStringLiteral("project.task.") + price;
  }
  // Reached only for a Grouping outside the three cases, which gives an empty key.
  return {};
}

// ---------------------------------------------------------------------------------------------------------------

double TQuillonInvoiceCustomItem::GetLineAmount() const {
  // A time line prices its hours as whole seconds through TimeLineCents, which also gets the task
  // type. Lines that hold a quantity are decided by task type below.
  if (CountsTime())
    return CentsToMoney(TimeLineCents(fTaskType, Seconds(), fPrice));
  switch (fTaskType) {
    case TQuillonTaskType::ttStandard:
      break;
    case TQuillonTaskType::ttFixPrice:
      // A fixed price is the line's worth whatever the amount.
      return CentsToMoney(AmountCents(fPrice));
    case TQuillonTaskType::ttBudget:
      // A budget line with an amount of zero (below 1e-9) is a lump sum of the price. With an
      // amount it falls through to quantity times price: amount 2 at price 50 gives 100.
      if (fAmount < 1e-9)
        return CentsToMoney(AmountCents(fPrice));
      break;
  }
  return CentsToMoney(QuantityCents(fAmount, fPrice));
}

int64_t TQuillonInvoiceCustomItem::Seconds() const {
  // Amount holds hours, so 1.5 gives 5400 seconds.
  return HoursToSeconds(fAmount);
}

double TQuillonInvoiceCustomItem::GetTotal() const {
  const bool budget = fTaskType == TQuillonTaskType::ttBudget;
  // Example: an overspend invoice with a budget line of 1000 and work lines of 1200 totals 1200 -
  // 1000 = 200. A qlikNoActivities invoice gives 0 for every line.
  switch (InvoiceKind()) {
    case TQuillonInvoiceKind::qlikActivities:
      return budget ? 0 : GetLineAmount();
    case TQuillonInvoiceKind::qlikBudget:
      return budget ? GetLineAmount() : 0;
    case TQuillonInvoiceKind::qlikOverspend:
      return budget ? -GetLineAmount() : GetLineAmount();
    case TQuillonInvoiceKind::qlikNoActivities:
      break;
  }
  return 0;
}

// SetProject runs before SetTask because SetTask looks up the task type in the project's tasks.
// The type therefore comes from that lookup, and the target keeps its own type when no task of
// that name exists. With a null source project the target keeps its own stored project name.
void TQuillonInvoiceCustomItem::Assign(const TQuillonInvoiceCustomItem& Source) {
  SetProject(Source.fProject);
  fInvoice = Source.fInvoice;
  fDescription = Source.fDescription;
  SetTask(Source.fTask);
  fAmount = Source.fAmount;
  fPrice = Source.fPrice;
  fVAT = Source.fVAT;
  fOriginalPrice = Source.fOriginalPrice;
  fOriginalVAT = Source.fOriginalVAT;
}

QString TQuillonInvoiceCustomItem::GetGroupKey(TQuillonInvoiceGrouping Grouping) const {
  // The key uses the original price, not the current one, so a line or copy the user repriced
  // keeps its key and stays matched with its group.
  return FormatInvoiceGroupKey(Grouping, ProjectName(), fTask, fOriginalPrice);
}

void TQuillonInvoiceCustomItem::SetProject(TQuillonProject* Value) {
  fProject = Value;
  // The stored name is the fallback ProjectName returns once the link is cleared.
  if (Value)
    fProjectName = Value->Name();
}

QString TQuillonInvoiceCustomItem::ProjectName() const {
  return fProject ? fProject->Name() : fProjectName;
}

void TQuillonInvoiceCustomItem::SetTask(const QString& Value) {
  fTask = Value;
  // Without a project the type comes from the global task list.
  const TQuillonTaskList& tasks = fProject ? fProject->Tasks() : GetQuillon()->Tasks();
  if (const TQuillonTask* task = tasks.GetByName(Value))
    fTaskType = task->TaskType();
}

TQuillonInvoiceKind TQuillonInvoiceCustomItem::InvoiceKind() const {
  // The owning invoice's kind wins, and fInvoiceKind is used only for a free-standing line.
  return fInvoice ? fInvoice->InvoiceKind() : fInvoiceKind;
}

bool TQuillonInvoiceCustomItem::PriceModified() const {
  // Differences of 1e-6 or less count as unchanged, so rounding noise in a stored price does not
  // mark a line as edited.
  return std::abs(fOriginalPrice - fPrice) > 1e-6;
}

bool TQuillonInvoiceCustomItem::VATModified() const {
  return std::abs(fOriginalVAT - fVAT) > 1e-6;
}

// ---------------------------------------------------------------------------------------------------------------

double TQuillonInvoiceItem::GetTotal() const {
  // An amount line's worth ignores the invoice kind. Time lines go by the kind in the base class.
  if (fItemType == TQuillonInvoiceItemType::iiuAmount)
    return GetLineAmount();
  return TQuillonInvoiceCustomItem::GetTotal();
}

void TQuillonInvoiceItem::Assign(const TQuillonInvoiceCustomItem& Source) {
  TQuillonInvoiceCustomItem::Assign(Source);
  // The line-only fields are copied only when Source is also a line. From an activity copy they
  // keep their current values.
  if (const auto* item = dynamic_cast<const TQuillonInvoiceItem*>(&Source)) {
    fVisible = item->fVisible;
    fItemType = item->fItemType;
    fItemUnit = item->fItemUnit;
  }
}

QString TQuillonInvoiceItem::ItemUnit() const {
  return fItemType == TQuillonInvoiceItemType::iiuTime ? QStringLiteral("hours") : fItemUnit;
}

// ---------------------------------------------------------------------------------------------------------------

void TQuillonInvoiceActivity::Assign(const TQuillonInvoiceCustomItem& Source) {
  TQuillonInvoiceCustomItem::Assign(Source);
  // Only another activity copy supplies a start time. The source ID is not copied by Assign.
  if (const auto* copy = dynamic_cast<const TQuillonInvoiceActivity*>(&Source))
    fStartTime = copy->fStartTime;
}

bool TQuillonInvoiceActivity::Equal(const TQuillonActivity& Act) const {
  // A copy without an invoice compares with an empty invoice number.
  const QString number = fInvoice ? fInvoice->Number() : QString();
  // Duration is in days (hours / 24), so OneSecond is compared in the same unit. The price is
  // compared with the original price, so the user's repricing does not count as a mismatch.
  return Act.InvoiceNumber() == number && Act.ID() == fSourceID &&
         std::abs(Act.Duration() - Duration()) <= OneSecond && std::abs(Act.Price() - fOriginalPrice) <= 0.001;
}

// ---------------------------------------------------------------------------------------------------------------

TQuillonInvoiceCustomItem* TQuillonInvoiceCustomItemList::GetInvoiceItem(qsizetype idx) const {
  // The index is checked before the vector is indexed.
  CheckListIndex(idx, Count());
  return fItems[static_cast<size_t>(idx)].get();
}

qsizetype TQuillonInvoiceCustomItemList::IndexOf(const TQuillonInvoiceCustomItem* Item) const {
  // Matches by pointer identity, not by content.
  for (size_t i = 0; i < fItems.size(); ++i)
    if (fItems[i].get() == Item)
      return static_cast<qsizetype>(i);
  return -1;
}

void TQuillonInvoiceCustomItemList::Delete(qsizetype idx) {
  CheckListIndex(idx, Count());
  // Erasing frees the element, so any pointer to it held elsewhere is left dangling.
  fItems.erase(fItems.begin() + idx);
}

TQuillonInvoiceCustomItem* TQuillonInvoiceCustomItemList::Append(std::unique_ptr<TQuillonInvoiceCustomItem> Item) {
  fItems.push_back(std::move(Item));
  // The list keeps ownership, and the returned pointer lives as long as the element stays in the
  // list.
  return fItems.back().get();
}

TVATTotals TQuillonInvoiceCustomItemList::Totals(bool TaskLinesOnly) const {
  TVATTotals totals;
  // Each element contributes its Total, which follows the invoice kind and item type, at its own
  // VAT rate. TaskLinesOnly skips elements whose task is empty.
  for (const auto& item : fItems)
    if (!TaskLinesOnly || !item->Task().isEmpty())
      totals.Add(item->Total(), item->VAT());
  return totals;
}

// ---------------------------------------------------------------------------------------------------------------

TQuillonInvoiceItem* TQuillonInvoiceItemList::Add() {
  // The cast holds because Append returns the object just made here.
  return static_cast<TQuillonInvoiceItem*>(Append(std::make_unique<TQuillonInvoiceItem>(fInvoice)));
}

TQuillonInvoiceItem* TQuillonInvoiceItemList::Insert() {
  qsizetype i = 0;
  // Example: for lines [time, time, amount, time] the scan stops at index 2, so the new line goes
  // in front of the first amount line.
  while (i < Count() && GetInvoiceItem(i)->ItemType() != TQuillonInvoiceItemType::iiuAmount)
    ++i;
  auto item = std::make_unique<TQuillonInvoiceItem>(fInvoice);
  TQuillonInvoiceItem* result = item.get();
  fItems.insert(fItems.begin() + i, std::move(item));
  return result;
}

TQuillonInvoiceItem* TQuillonInvoiceItemList::GetInvoiceItem(qsizetype idx) const {
  // The downcast assumes every element of this list is a TQuillonInvoiceItem.
  return static_cast<TQuillonInvoiceItem*>(TQuillonInvoiceCustomItemList::GetInvoiceItem(idx));
}

// ---------------------------------------------------------------------------------------------------------------

TQuillonInvoiceActivity* TQuillonInvoiceActivityList::Add() {
  return static_cast<TQuillonInvoiceActivity*>(Append(std::make_unique<TQuillonInvoiceActivity>(fInvoice)));
}

TQuillonInvoiceActivity* TQuillonInvoiceActivityList::AddActivity(const TQuillonActivity& Activity) {
  // SetProject comes before SetTask for the task lookup. SetTaskType then overrides the looked-up
  // type with the activity's own type. The original price and VAT are set last, equal to the
  // current ones, so a new copy never counts as modified.
  TQuillonInvoiceActivity* copy = Add();
  TQuillonProject* project = Activity.Project();
  copy->SetProject(project);
  copy->SetDescription(Activity.Description());
  copy->SetTask(Activity.TaskName());
  copy->SetTaskType(Activity.TaskType());
  // Whole seconds to hours: 5400 gives 1.5.
  copy->SetAmount(static_cast<double>(Activity.DurationSeconds()) / 3600);
  copy->fStartTime = Activity.StartTime();
  copy->fSourceID = Activity.ID();
  copy->SetPrice(Activity.Price());
  copy->SetVAT(project->Tasks().GetVAT(Activity.TaskName()));
  copy->SetOriginalPrice(copy->Price());
  copy->SetOriginalVAT(copy->VAT());
  return copy;
}

TQuillonProject* TQuillonInvoiceActivityList::SourceProject(const TQuillonInvoiceActivity& Copy) {
  if (Copy.Project())
    return Copy.Project();
  const QString name = Copy.ProjectName();
  // A detached copy finds its project by its stored name, and an empty name finds nothing.
  return name.isEmpty() ? nullptr : GetQuillon()->Projects().GetByName(name);
}

TQuillonActivity* TQuillonInvoiceActivityList::SourceActivity(const TQuillonInvoiceActivity& Copy) {
  const TQuillonProject* project = SourceProject(Copy);
  // Source ID 0 means unknown, so no activity is looked up.
  if (!project || Copy.fSourceID == 0)
    return nullptr;
  const TQuillonActivityListOwner& activities = project->Activities();
  for (qsizetype i = 0; i < activities.Count(); ++i)
    if (activities.GetActivity(i)->ID() == Copy.fSourceID)
      return activities.GetActivity(i);
  return nullptr;
}

bool TQuillonInvoiceActivityList::RemoveActivity(TQuillonInvoiceActivity* Activity) {
  const qsizetype idx = IndexOf(Activity);
  if (idx < 0)
    return false;
  bool released = false;
  // The source is looked up before Delete, which frees the copy. A copy of a list without an
  // invoice releases any source it finds.
  TQuillonActivity* source = SourceActivity(*Activity);
  // An activity booked on another invoice in the meantime stays there.
  if (source && (!fInvoice || source->InvoiceNumber() == fInvoice->Number())) {
    source->SetInvoiceNumber(QString());
    source->SetModified();
    released = true;
  }
  Delete(idx);
  return released;
}

void TQuillonInvoiceActivityList::CheckOriginalActivities(int32_t& Missings, int32_t& Errors) const {
  // Both counters start at zero, so the caller's values are never added to.
  Missings = 0;
  Errors = 0;
  for (qsizetype i = 0; i < Count(); ++i) {
    const TQuillonInvoiceActivity* copy = GetInvoiceItem(i);
    const TQuillonActivity* source = SourceActivity(*copy);
    if (!source)
      ++Missings;
    else if (!copy->Equal(*source))
      ++Errors;
  }
}

TQuillonInvoiceActivity* TQuillonInvoiceActivityList::GetInvoiceItem(qsizetype idx) const {
  return static_cast<TQuillonInvoiceActivity*>(TQuillonInvoiceCustomItemList::GetInvoiceItem(idx));
}
