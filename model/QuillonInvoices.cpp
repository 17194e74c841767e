// Invoices and the invoice register: numbering, booked activities, time lines, prices and totals.

#include "QuillonInvoices.h"
#include "QuillonSettings.h"
#include "base/Format.h"
#include "base/MathUtils.h"
#include "base/SysUtils.h"

#include <QSet>
#include <algorithm>
#include <map>

// The order follows TQuillonInvoiceStatus, because GetPrettyText indexes this array by the status
// value.
const std::array<QString, 5> InvoiceStatusNames{QStringLiteral("Draft"), QStringLiteral("Submitted"),
                                                QStringLiteral("Approved"), QStringLiteral("Paid"),
                                                QStringLiteral("Rejected")};

const QString TQuillonInvoiceList::DefaultFileNameFormat = QStringLiteral("Invoice [number] [description]");

namespace {
// The activity copies of one group key, gathered into one future time line.
struct TInvoiceReportLine {
  TQuillonProject* Project = nullptr;
  QString ProjectName;
  QString Task;
  TQuillonTaskType TaskType = TQuillonTaskType::ttStandard;
  double Price = 0;
  double VAT = 0;
  int64_t Seconds = 0;
  // The number of copies gathered, used for the iaPriceOnly description.
  int32_t Count = 0;
};

// Keys of report lines compare without regard to case, as the report lists do.
struct TCaseInsensitiveLess {
  // Keys that differ only in case, such as "Web.Design.80.000" and "web.design.80.000", fall into
  // one line, which takes the names of its first copy.
  bool operator()(const QString& a, const QString& b) const { return a.compare(b, Qt::CaseInsensitive) < 0; }
};

using TInvoiceReportLines = std::map<QString, TInvoiceReportLine, TCaseInsensitiveLess>;

// The copies gathered by their group keys: a line takes project, name, task, type, price and VAT of its first
// copy, adds up the copies' seconds, and for fixed-price tasks adds up the prices.
TInvoiceReportLines GatherCopies(const TQuillonInvoiceActivityList& Copies, TQuillonInvoiceGrouping Grouping) {
  TInvoiceReportLines lines;
  for (qsizetype i = 0; i < Copies.Count(); ++i) {
    const TQuillonInvoiceActivity* copy = Copies.GetInvoiceItem(i);
    // try_emplace builds a line only for a new key, and "added" tells whether this copy is that
    // line's first.
    const auto [it, added] = lines.try_emplace(copy->GetGroupKey(Grouping));
    TInvoiceReportLine& line = it->second;
    if (added) {
      line.Project = copy->Project();
      line.ProjectName = copy->ProjectName();
      line.Task = copy->Task();
      line.TaskType = copy->TaskType();
      line.Price = copy->OriginalPrice();
      line.VAT = copy->OriginalVAT();
    } else if (copy->TaskType() == TQuillonTaskType::ttFixPrice) {
      // Example: two fixed-price copies at 100 with the same key give a line price of 200.
      line.Price += copy->OriginalPrice();
    }
    // Seconds are summed as integers, so the hours do not drift from repeated fractions.
    line.Seconds += copy->Seconds();
    ++line.Count;
  }
  return lines;
}

// Calls Visit for every activity of every project, project by project in list order.
template <class F>
void ForEachActivity(const TQuillonProjectList& Projects, F Visit) {
  for (qsizetype p = 0; p < Projects.Count(); ++p) {
    const TQuillonActivityListOwner& activities = Projects.GetProject(p)->Activities();
    for (qsizetype a = 0; a < activities.Count(); ++a)
      Visit(*activities.GetActivity(a));
  }
}
}  // namespace

// ---------------------------------------------------------------------------------------------------------------

TQuillonInvoice::TQuillonInvoice(TQuillonInvoiceList& aList)
    : TQuillonListItem(0),
      fList(aList),
      fPersistentClient(std::make_unique<TQuillonClient>()),
      fDate(Now()),
      fItems(std::make_unique<TQuillonInvoiceItemList>(this)),
      fActivities(std::make_unique<TQuillonInvoiceActivityList>(this)) {}

TQuillonInvoice::~TQuillonInvoice() = default;

bool TQuillonInvoice::Books(const TQuillonActivity& Activity) const {
  // An empty number books nothing, even for activities whose invoice number is also empty.
  return !fNumber.isEmpty() && Activity.InvoiceNumber() == fNumber;
}

std::vector<TQuillonActivity*> TQuillonInvoice::BookedActivities() const {
  std::vector<TQuillonActivity*> booked;
  ForEachActivity(fList.Quillon()->Projects(), [&](TQuillonActivity& activity) {
    if (Books(activity))
      booked.push_back(&activity);
  });
  return booked;
}

bool TQuillonInvoice::ChangeInvoiceNumber(const QString& NewNumber) {
  // NumberInUse passes this invoice as Self, so its own booked activities do not block the change.
  if (NewNumber == fNumber || NewNumber.isEmpty() || fList.NumberInUse(NewNumber, this))
    return false;
  // The booked activities are found by the old number, so they must be moved before fNumber
  // changes.
  for (TQuillonActivity* activity : BookedActivities()) {
    activity->SetInvoiceNumber(NewNumber);
    activity->SetModified();
  }
  fNumber = NewNumber;
  // Lookups by name use the number, so the indexes built on the old number are dropped.
  fList.DropIndexes();
  return true;
}

QString TQuillonInvoice::ComputeFileName() const {
  constexpr int flags = static_cast<int>(TReplaceFlag::rfReplaceAll) | static_cast<int>(TReplaceFlag::rfIgnoreCase);
  QString name = fList.FileNameFormat();
  if (name.isEmpty())
    name = TQuillonInvoiceList::DefaultFileNameFormat;
  // Placeholders are replaced ignoring case, and every occurrence is replaced.
  name = StringReplace(name, QStringLiteral("[number]"), fNumber, flags);
  name = StringReplace(name, QStringLiteral("[description]"), fDescription, flags);
  // GetClient never returns nullptr, so the client placeholders are always filled in.
  if (const TQuillonClient* client = GetClient()) {
    name = StringReplace(name, QStringLiteral("[client]"), client->Name(), flags);
    name = StringReplace(name, QStringLiteral("[clientnumber]"), client->Number(), flags);
    name = StringReplace(name, QStringLiteral("[contact]"), client->Contact(), flags);
  }
  name = StringReplace(name, QStringLiteral("[date]"), SafeFormatDateTime(QStringLiteral("yyyy-mm-dd"), fDate, {}),
                       flags);
  // These characters are removed after the replacements, so they are also removed from the
  // inserted values. Example: number "A-12" and description "Site: phase 2" give "Invoice A-12
  // Site phase 2".
  for (const QChar c : QStringLiteral("/\\:*?<>|\""))
    name.remove(c);
  // With underscores that name becomes "Invoice_A_12_Site_phase_2".
  if (fList.FileNameUseUnderscore()) {
    name.replace(u' ', u'_');
    name.replace(u'-', u'_');
  }
  return name;
}

void TQuillonInvoiceItemList::ComputeTimeLines(const TQuillonInvoiceActivityList& Copies,
                                               TQuillonInvoiceGrouping Grouping, bool ClearPrevious) {
  TQuillonInvoiceItemList& items = *this;
  QSet<const TQuillonInvoiceItem*> unmatched;
  // The loop runs backwards so that Delete does not shift the indexes still to be visited. The
  // kept time lines are matched below and deleted at the end if no group claims them.
  for (qsizetype i = items.Count() - 1; i >= 0; --i) {
    const TQuillonInvoiceItem* item = items.GetInvoiceItem(i);
    if (item->ItemType() != TQuillonInvoiceItemType::iiuTime)
      continue;
    if (ClearPrevious)
      items.Delete(i);
    else
      unmatched.insert(item);
  }
  // The first time line of each key. Lines made below never match a later one: the gathered keys differ.
  QHash<QString, TQuillonInvoiceItem*> byKey;
  // Only the first time line of a key is matched. Later ones with the same key stay unmatched and
  // are removed.
  for (qsizetype i = 0; i < items.Count(); ++i) {
    TQuillonInvoiceItem* item = items.GetInvoiceItem(i);
    if (item->ItemType() != TQuillonInvoiceItemType::iiuTime)
      continue;
    const QString key = item->GetGroupKey(Grouping);
    if (!byKey.contains(key))
      byKey.insert(key, item);
  }

  for (const auto& [groupKey, line] : GatherCopies(Copies, Grouping)) {
    // The key is rebuilt from the line's own values. For summed fixed prices it carries the total
    // (for example 200.000), not the copies' price.
    const QString key = FormatInvoiceGroupKey(Grouping, line.ProjectName, line.Task, line.Price);
    TQuillonInvoiceItem* item = byKey.value(key, nullptr);
    if (item) {
      unmatched.remove(item);
    } else {
      // Only new lines get a generated description, so a matched line keeps the user's text.
      item = items.Insert();
      switch (Grouping) {
        case TQuillonInvoiceGrouping::iaTask:
          item->fDescription = Format(QStringLiteral("%s (%s)"), {line.ProjectName, line.Task});
          break;
        case TQuillonInvoiceGrouping::iaProjectPrice:
          item->fDescription = line.ProjectName;
          break;
        case TQuillonInvoiceGrouping::iaPriceOnly:
          item->fDescription = Format(QStringLiteral("%d items"), {line.Count});
          break;
      }
    }

    if (Grouping == TQuillonInvoiceGrouping::iaPriceOnly) {
      // A price-only line can span projects, so it holds no project.
      item->fProject = nullptr;
      item->fProjectName.clear();
    } else {
      item->fProject = line.Project;
      item->fProjectName = line.ProjectName;
    }
    item->SetItemType(TQuillonInvoiceItemType::iiuTime);
    item->fTask = line.Task;
    item->fTaskType = line.TaskType;
    // Both checks compare against the old original values before they are overwritten. Example:
    // original 80, user price 90 and new line price 85 leave the price at 90 and set the original
    // to 85. An unedited line takes 85 for both.
    const bool priceModified = item->PriceModified();
    const bool vatModified = item->VATModified();
    if (!priceModified)
      item->fPrice = line.Price;
    item->fOriginalPrice = line.Price;
    if (!vatModified)
      item->fVAT = line.VAT;
    item->fOriginalVAT = line.VAT;
    // The summed seconds become hours: 9000 gives 2.5.
    item->fAmount = static_cast<double>(line.Seconds) / 3600;
  }

  // Backwards again, so that deleting does not skip entries.
  for (qsizetype i = items.Count() - 1; i >= 0; --i)
    if (unmatched.contains(items.GetInvoiceItem(i)))
      items.Delete(i);
}

void TQuillonInvoice::ComputeInvoiceEntries(bool ClearPrevious) {
  fItems->ComputeTimeLines(*fActivities, fGrouping, ClearPrevious);
}

void TQuillonInvoice::FollowCopies() {
  // The lines must be rebuilt first, because the prices below are read from them.
  ComputeInvoiceEntries(false);
  UpdateActivityPrices();
}

void TQuillonInvoice::UpdateActivityPrices() {
  // The map is rebuilt from scratch, so a price the user reset to the original stops applying.
  // When two lines share a key, the later line's value wins.
  fPriceVATs.clear();
  for (qsizetype i = 0; i < fItems->Count(); ++i) {
    const TQuillonInvoiceItem* item = fItems->GetInvoiceItem(i);
    const QString key = item->GetGroupKey(fGrouping);
    if (item->PriceModified())
      fPriceVATs.insert(QStringLiteral("Price.") + key, item->Price());
    if (item->VATModified())
      fPriceVATs.insert(QStringLiteral("VAT.") + key, item->VAT());
  }
  for (qsizetype i = 0; i < fActivities->Count(); ++i) {
    TQuillonInvoiceActivity* copy = fActivities->GetInvoiceItem(i);
    // A copy meets its line because both keys use the original price. For example, a
    // "Web.Design.80.000" line repriced to 90 gives 90 to every copy with that key.
    copy->SetPrice(GetActivityPrice(*copy));
    copy->SetVAT(GetActivityVAT(*copy));
  }
}

double TQuillonInvoice::GetActivityPrice(const TQuillonInvoiceActivity& Activity) const {
  // A copy whose key has no changed price falls back to its own original price.
  return fPriceVATs.value(QStringLiteral("Price.") + Activity.GetGroupKey(fGrouping), Activity.OriginalPrice());
}

double TQuillonInvoice::GetActivityVAT(const TQuillonInvoiceActivity& Activity) const {
  return fPriceVATs.value(QStringLiteral("VAT.") + Activity.GetGroupKey(fGrouping), Activity.OriginalVAT());
}

bool TQuillonInvoice::IsDraft() const {
  return IsOpenInvoiceStatus(fStatus);
}

bool TQuillonInvoice::DeleteProjectActivities() {
  const TQuillonProjectList& projects = fList.Quillon()->Projects();
  for (qsizetype p = 0; p < projects.Count(); ++p) {
    const TQuillonActivityListOwner& activities = projects.GetProject(p)->Activities();
    // The loop runs backwards so that deleting an activity does not skip the next one.
    for (qsizetype a = activities.Count() - 1; a >= 0; --a)
      if (Books(*activities.GetActivity(a)))
        activities.GetActivity(a)->Delete();
  }
  return true;
}

bool TQuillonInvoice::SetActivityStatus(const QString& TargetStatus) {
  bool allTaken = true;
  for (TQuillonActivity* activity : BookedActivities()) {
    if (!activity->TrySetStatus(TargetStatus))
      allTaken = false;
    // Every booked activity is marked modified, even one that refused the status.
    activity->SetModified();
  }
  return allTaken;
}

void TQuillonInvoice::UpdatePersistentClient() {
  // When no client has that number, the kept copy stays as it was.
  if (const TQuillonClient* client = fList.Quillon()->Clients().GetClientByNumber(fClientNumber))
    fPersistentClient->Assign(*client);
}

TQuillonClient* TQuillonInvoice::GetClient() const {
  // A final invoice always shows the kept copy, even when the live client still exists.
  TQuillonClient* client = IsDraft() ? fList.Quillon()->Clients().GetClientByNumber(fClientNumber) : nullptr;
  return client ? client : fPersistentClient.get();
}

int32_t TQuillonInvoice::GetDuePeriod() const {
  return fDuePeriod == -1 ? fList.DefaultDuePeriod() : fDuePeriod;
}

void TQuillonInvoice::SetDuePeriod(int32_t Value) {
  // Storing -1 for the default keeps the invoice following later default changes. Example: with a
  // default of 30, setting 30 stores -1, and after the default becomes 14 the due period reads 14.
  fDuePeriod = Value == fList.DefaultDuePeriod() ? -1 : Value;
}

QString TQuillonInvoice::GetPrettyText() const {
  return Format(QStringLiteral("%s - %s (%s)"),
                {fNumber, fDescription, InvoiceStatusNames[static_cast<size_t>(fStatus)]});
}

double TQuillonInvoice::TotalHours() const {
  int64_t seconds = 0;
  for (qsizetype i = 0; i < fActivities->Count(); ++i)
    seconds += fActivities->GetInvoiceItem(i)->Seconds();
  // Integer seconds are summed before dividing: 1800 + 3600 gives 1.5.
  return static_cast<double>(seconds) / 3600;
}

double TQuillonInvoice::TotalEuroHours() const {
  // This is the net over the copies' totals, so it follows the invoice kind like the lines do.
  return fActivities->TotalExclVAT();
}

// ---------------------------------------------------------------------------------------------------------------

void TQuillonInvoiceList::SetDefaults() {
  StoredSettings().Reset(*this);
}

TQuillonInvoice* TQuillonInvoiceList::Add() {
  return Append(std::make_unique<TQuillonInvoice>(*this));
}

bool TQuillonInvoiceList::NumberInUse(const QString& Number, const TQuillonInvoice* Self) const {
  // The comparison ignores case, while Books compares exactly. An activity carrying Self's number
  // in another case therefore still counts as in use.
  for (const auto& invoice : fItems)
    if (invoice.get() != Self && SameText(invoice->fNumber, Number))
      return true;
  bool booked = false;
  ForEachActivity(fQuillon->Projects(), [&](const TQuillonActivity& activity) {
    // The lambda cannot stop the walk, so once a match is found the "booked ||" keeps it true.
    booked = booked || (SameText(activity.InvoiceNumber(), Number) && !(Self && Self->Books(activity)));
  });
  return booked;
}

TQuillonInvoice* TQuillonInvoiceList::AddNew(const QString& InvoiceNumber) {
  // Only a given number is checked, because a computed one is already unused.
  if (!InvoiceNumber.isEmpty() && NumberInUse(InvoiceNumber, nullptr))
    return nullptr;
  // The last invoice is taken before the new one is appended, so the new invoice inherits from its
  // predecessor.
  const TQuillonInvoice* last = IsEmpty() ? nullptr : fItems.back().get();
  auto invoice = std::make_unique<TQuillonInvoice>(*this);
  invoice->fNumber = InvoiceNumber.isEmpty() ? ComputeNewInvoiceNumber() : InvoiceNumber;
  if (last) {
    invoice->fGrouping = last->fGrouping;
    invoice->fPreviewFields = last->fPreviewFields;
    invoice->fDuePeriod = last->fDuePeriod;
    invoice->fPurchaseOrder = last->fPurchaseOrder;
  }
  invoice->fUID = fQuillon->GenerateID();
  return Append(std::move(invoice));
}

QString TQuillonInvoiceList::ComputeNewInvoiceNumber() const {
  // The numbers in use, compared without regard to case.
  TStringList used;
  used.SetSorted(true);
  QString highest;
  for (const auto& invoice : fItems) {
    const QString& number = invoice->fNumber;
    if (number.isEmpty())
      continue;
    used.Add(number);
    // In natural order "A-10" beats "A-9". Numbers found only on activities block reuse below but
    // never become the highest.
    if (highest.isEmpty() || CompareNatural(number, highest) >= 0)
      highest = number;
  }
  ForEachActivity(fQuillon->Projects(), [&](const TQuillonActivity& activity) {
    if (!activity.InvoiceNumber().isEmpty())
      used.Add(activity.InvoiceNumber());
  });
  // With no numbered invoice, the start is the current year followed by "-00001".
  QString number = highest.isEmpty() ? Format(QStringLiteral("%d-00001"), {YearOf(Now())}) : CountUpNumber(highest);
  // Every count gives a new number, so this ends after at most used.Count() taken numbers.
  qsizetype found;
  while (used.Find(number, found))
    number = CountUpNumber(number);
  return number;
}

bool TQuillonInvoiceList::DeleteInvoice(TQuillonInvoice* aInvoice) {
  const qsizetype idx = IndexOf(aInvoice);
  if (idx < 0)
    return false;
  // The activities are released while the invoice still exists, since BookedActivities needs its
  // number.
  for (TQuillonActivity* activity : aInvoice->BookedActivities()) {
    activity->SetInvoiceNumber(QString());
    activity->SetModified();
  }
  RemoveAt(idx);
  return true;
}

void TQuillonInvoiceList::SortByNumber() {
  // The stable sort keeps the current order of equal numbers, and the stale indexes are dropped
  // afterwards.
  std::stable_sort(fItems.begin(), fItems.end(), [](const auto& a, const auto& b) {
    return CompareNatural(a->fNumber, b->fNumber) < 0;
  });
  DropIndexes();
}

void TQuillonInvoiceList::SortByDateDisabled() {
  std::stable_sort(fItems.begin(), fItems.end(), [](const auto& a, const auto& b) {
    // Truncating to days ignores the time of day, so invoices of one day are ordered by number.
    const int64_t dayA = Trunc(a->fDate);
    const int64_t dayB = Trunc(b->fDate);
    if (dayA != dayB)
      return dayA < dayB;
    return CompareNatural(a->fNumber, b->fNumber) < 0;
  });
  DropIndexes();
}

void TQuillonInvoiceList::UpdateInvoiceItems(TQuillonInvoice* TargetInvoice) {
  if (TargetInvoice) {
    // A final invoice keeps its copies and lines as they are.
    if (!TargetInvoice->IsDraft())
      return;
    TargetInvoice->fActivities->Clear();
    for (const TQuillonActivity* activity : TargetInvoice->BookedActivities())
      TargetInvoice->fActivities->AddActivity(*activity);
    TargetInvoice->FollowCopies();
    TargetInvoice->UpdatePersistentClient();
    return;
  }
  // Of open invoices sharing a number (older files), the first in list order takes the copies.
  QHash<QString, TQuillonInvoice*> open;
  for (const auto& invoice : fItems) {
    if (!invoice->IsDraft())
      continue;
    invoice->fActivities->Clear();
    if (!invoice->fNumber.isEmpty() && !open.contains(invoice->fNumber))
      open.insert(invoice->fNumber, invoice.get());
    invoice->UpdatePersistentClient();
  }
  if (!open.isEmpty())
    ForEachActivity(fQuillon->Projects(), [&](const TQuillonActivity& activity) {
      if (activity.InvoiceNumber().isEmpty())
        return;
      if (TQuillonInvoice* invoice = open.value(activity.InvoiceNumber(), nullptr))
        invoice->fActivities->AddActivity(activity);
    });
  // Lines are rebuilt only after all copies are in place.
  for (const auto& invoice : fItems)
    if (invoice->IsDraft())
      invoice->FollowCopies();
}

void TQuillonInvoiceList::DetachProject(const TQuillonProject* Project) {
  if (!Project)
    return;
  const auto detach = [Project](TQuillonInvoiceCustomItem& item) {
    if (item.fProject != Project)
      return;
    // The name is stored before the link is dropped, so ProjectName keeps answering.
    item.fProjectName = Project->Name();
    item.fProject = nullptr;
  };
  for (const auto& invoice : fItems) {
    for (qsizetype i = 0; i < invoice->fItems->Count(); ++i)
      detach(*invoice->fItems->GetInvoiceItem(i));
    for (qsizetype i = 0; i < invoice->fActivities->Count(); ++i)
      detach(*invoice->fActivities->GetInvoiceItem(i));
  }
}

// ---------------------------------------------------------------------------------------------------------------

bool TQuillonProject::HasInvoiceItems() const {
  const TQuillonInvoiceList& invoices = fQuillon->Invoices();
  for (qsizetype i = 0; i < fActivities->Count(); ++i) {
    const TQuillonInvoice* invoice = invoices.GetByName(fActivities->GetActivity(i)->InvoiceNumber());
    // True as soon as any activity is booked on an open invoice.
    if (invoice && invoice->IsDraft())
      return true;
  }
  return false;
}
