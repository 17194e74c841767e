// The "Invoices" subtree of the data file: invoice settings, invoices, their lines and activity copies.

#include "QuillonInvoices.h"
#include "QuillonSettings.h"
#include "treefile/TreeFiler.h"
#include "base/Format.h"
#include "base/SysUtils.h"

#include <QSet>
#include <cmath>

// ---------------------------------------------------------------------------------------------------------------
// Lines and activity copies

void TQuillonInvoiceCustomItem::WriteToFiler(TTreeFilerNode& Filer) const {
  Filer.WriteString(QStringLiteral("Description"), fDescription);
  Filer.WriteString(QStringLiteral("Task"), fTask);
  Filer.WriteInteger(QStringLiteral("TaskType"), static_cast<int32_t>(fTaskType));
  Filer.WriteDouble(QStringLiteral("Amount"), fAmount);
  Filer.WriteDouble(QStringLiteral("Price"), fPrice);
  // The VAT value is stored under the key "FAT", and ReadFromFiler reads that same key back, so
  // the two sides must be renamed together or existing files lose the value.
  Filer.WriteDouble(QStringLiteral("FAT"), fVAT);
  Filer.WriteDouble(QStringLiteral("OriginalPrice"), fOriginalPrice);
  Filer.WriteDouble(QStringLiteral("OriginalVAT"), fOriginalVAT);
  // Only the name is stored; ReadFromFiler looks the project up again by this name to restore
  // fProject.
  Filer.WriteString(QStringLiteral("ProjectName"), ProjectName());
}

void TQuillonInvoiceCustomItem::ReadFromFiler(TTreeFilerNode& Filer) {
  fDescription = Filer.ReadString(QStringLiteral("Description"), QString());
  fTask = Filer.ReadString(QStringLiteral("Task"), QString());
  // EnumFromInt gets the lowest and highest allowed task types as bounds; a missing key gives 0.
  fTaskType = EnumFromInt(Filer.ReadInteger(QStringLiteral("TaskType"), 0), TQuillonTaskType::ttBudget,
                          TQuillonTaskType::ttStandard);
  fAmount = Filer.ReadDouble(QStringLiteral("Amount"), 0);
  fPrice = Filer.ReadDouble(QStringLiteral("Price"), 0);
  fVAT = Filer.ReadDouble(QStringLiteral("FAT"), 0);
  // These defaults use the price and VAT just read, so a line from a file without originals gets
  // original equal to current; this must stay after the reads of Price and FAT.
  fOriginalPrice = Filer.ReadDouble(QStringLiteral("OriginalPrice"), fPrice);
  fOriginalVAT = Filer.ReadDouble(QStringLiteral("OriginalVAT"), fVAT);
  fProjectName = Filer.ReadString(QStringLiteral("ProjectName"), QString());
  // An empty name leaves the line without a project and skips the lookup.
  fProject = fProjectName.isEmpty() ? nullptr : GetQuillon()->Projects().GetByName(fProjectName);
  // Older lines knew budgets only by the task's name.
  if (!Filer.GetNodeExists(QStringLiteral("TaskType")) && fTask == QStringLiteral("Budget"))
    fTaskType = TQuillonTaskType::ttBudget;
}

void TQuillonInvoiceItem::WriteToFiler(TTreeFilerNode& Filer) const {
  // The shared fields go first into the same node, and the item-specific keys are added beside
  // them.
  TQuillonInvoiceCustomItem::WriteToFiler(Filer);
  Filer.WriteInteger(QStringLiteral("ItemType"), static_cast<int32_t>(fItemType));
  Filer.WriteString(QStringLiteral("ItemUnit"), fItemUnit);
  Filer.WriteBool(QStringLiteral("Visible"), fVisible);
}

void TQuillonInvoiceItem::ReadFromFiler(TTreeFilerNode& Filer) {
  TQuillonInvoiceCustomItem::ReadFromFiler(Filer);
  fItemType = EnumFromInt(Filer.ReadInteger(QStringLiteral("ItemType"), 0), TQuillonInvoiceItemType::iiuAmount,
                          TQuillonInvoiceItemType::iiuTime);
  fItemUnit = Filer.ReadString(QStringLiteral("ItemUnit"), QString());
  // Lines from files without the key count as visible.
  fVisible = Filer.ReadBool(QStringLiteral("Visible"), true);
}

void TQuillonInvoiceActivity::WriteToFiler(TTreeFilerNode& Filer) const {
  TQuillonInvoiceCustomItem::WriteToFiler(Filer);
  Filer.WriteDouble(QStringLiteral("StartTime"), fStartTime);
  // The ID is stored as text; ReadFromFiler parses it back with TryStrToInt64, where 0 means not
  // yet known.
  Filer.WriteString(QStringLiteral("SourceID"), IdentifierText(fSourceID));
}

void TQuillonInvoiceActivity::ReadFromFiler(TTreeFilerNode& Filer) {
  TQuillonInvoiceCustomItem::ReadFromFiler(Filer);
  fStartTime = Filer.ReadDouble(QStringLiteral("StartTime"), 0);
  // Missing (older files) or unreadable: unknown, to be matched by the list.
  if (!TryStrToInt64(Filer.ReadString(QStringLiteral("SourceID"), QString()), fSourceID))
    fSourceID = 0;
}

void TQuillonInvoiceCustomItemList::WriteItems(TTreeFilerNode& Filer) const {
  // Old children are removed first so that a list that shrank leaves no stale "Item" nodes behind;
  // each new node carries its position as index.
  Filer.RemoveChilds();
  for (size_t i = 0; i < fItems.size(); ++i)
    fItems[i]->WriteToFiler(*Filer.AddUnChecked(QStringLiteral("Item"), static_cast<int>(i)));
}

void TQuillonInvoiceItemList::ReadFromFiler(TTreeFilerNode& Filer) {
  // Clear makes reading replace the list; one line is added per child node, in node order,
  // whatever the node's name.
  Clear();
  for (int i = 0; i < Filer.NodeCount(); ++i)
    Add()->ReadFromFiler(*Filer.GetNodeByIndex(i));
}

void TQuillonInvoiceActivityList::ReadFromFiler(TTreeFilerNode& Filer) {
  Clear();
  for (int i = 0; i < Filer.NodeCount(); ++i)
    Add()->ReadFromFiler(*Filer.GetNodeByIndex(i));

  // Copies from files without "SourceID": the activity of the copy's project with its start and duration.
  QSet<int64_t> matched;
  // The first pass collects every ID already stored, so that a legacy copy cannot be matched to an
  // activity that another copy already refers to.
  for (const auto& item : fItems)
    if (const int64_t id = static_cast<const TQuillonInvoiceActivity&>(*item).fSourceID)
      matched.insert(id);
  for (const auto& item : fItems) {
    auto& copy = static_cast<TQuillonInvoiceActivity&>(*item);
    // Only copies without an ID that have a project from SourceProject are matched; all others
    // keep what was read.
    const TQuillonProject* project = copy.fSourceID == 0 ? SourceProject(copy) : nullptr;
    if (!project)
      continue;
    const TQuillonActivityListOwner& activities = project->Activities();
    for (qsizetype i = 0; i < activities.Count(); ++i) {
      const TQuillonActivity& activity = *activities.GetActivity(i);
      // Start and duration must each differ by at most OneSecond, and the first unclaimed activity
      // in project order wins; for example, a copy starting 0.4 s after an activity of equal
      // duration matches it.
      if (!matched.contains(activity.ID()) && std::abs(activity.StartTime() - copy.fStartTime) <= OneSecond &&
          std::abs(activity.Duration() - copy.Duration()) <= OneSecond) {
        copy.fSourceID = activity.ID();
        // Claiming the ID here makes two legacy copies with identical times take two different
        // activities, in list order.
        matched.insert(activity.ID());
        break;
      }
    }
  }
}

// ---------------------------------------------------------------------------------------------------------------
// Invoices

void TQuillonInvoice::WriteToFiler(TTreeFilerNode& Filer) const {
  TQuillonListItem::WriteToFiler(Filer);
  Filer.WriteString(QStringLiteral("Number"), fNumber);
  Filer.WriteString(QStringLiteral("Description"), fDescription);
  Filer.WriteString(QStringLiteral("ClientNumber"), fClientNumber);
  Filer.WriteDouble(QStringLiteral("Date"), fDate);
  Filer.WriteDouble(QStringLiteral("FinalDate"), fFinalDate);
  Filer.WriteInteger(QStringLiteral("Status"), static_cast<int32_t>(fStatus));
  Filer.WriteString(QStringLiteral("PreviewFields"), fPreviewFields);
  Filer.WriteInteger(QStringLiteral("InvoiceKind"), static_cast<int32_t>(fInvoiceKind));
  Filer.WriteInteger(QStringLiteral("DuePeriod"), fDuePeriod);
  Filer.WriteString(QStringLiteral("PurchaseOrder"), fPurchaseOrder);
  Filer.WriteString(QStringLiteral("Memo"), fMemo);
  Filer.WriteString(QStringLiteral("LastPDFFileName"), fLastPDFFileName);
  Filer.WriteInteger(QStringLiteral("Grouping"), static_cast<int32_t>(fGrouping));
  // Lines, activity copies and the client copy each go into a child node found by name.
  fItems->WriteToFiler(*Filer.GetNodeByName(QStringLiteral("Items")));
  fActivities->WriteToFiler(*Filer.GetNodeByName(QStringLiteral("Activities")));
  fPersistentClient->WriteToFiler(*Filer.GetNodeByName(QStringLiteral("Client")));
}

void TQuillonInvoice::ReadFromFiler(TTreeFilerNode& Filer) {
  TQuillonListItem::ReadFromFiler(Filer);
  fNumber = Filer.ReadString(QStringLiteral("Number"), QString());
  fDescription = Filer.ReadString(QStringLiteral("Description"), QString());
  fClientNumber = Filer.ReadString(QStringLiteral("ClientNumber"), QString());
  // A missing due period reads as -1.
  fDuePeriod = Filer.ReadInteger(QStringLiteral("DuePeriod"), -1);
  fPurchaseOrder = Filer.ReadString(QStringLiteral("PurchaseOrder"), QString());
  fGrouping = EnumFromInt(Filer.ReadInteger(QStringLiteral("Grouping"), 0), TQuillonInvoiceGrouping::iaPriceOnly,
                          TQuillonInvoiceGrouping::iaTask);
  // Invoices without a stored date get the current time.
  fDate = Filer.ReadDouble(QStringLiteral("Date"), Now());
  fFinalDate = Filer.ReadDouble(QStringLiteral("FinalDate"), 0);
  fMemo = Filer.ReadString(QStringLiteral("Memo"), QString());
  fStatus = EnumFromInt(Filer.ReadInteger(QStringLiteral("Status"), 0), TQuillonInvoiceStatus::isRejected,
                        TQuillonInvoiceStatus::isDraft);
  // A non-draft invoice without a final date takes its date; this needs both the date and the
  // status to be read first.
  if (!IsDraft() && fFinalDate == 0)
    fFinalDate = fDate;
  fItems->ReadFromFiler(*Filer.GetNodeByName(QStringLiteral("Items")));
  fPreviewFields = Filer.ReadString(QStringLiteral("PreviewFields"), QString());
  fLastPDFFileName = Filer.ReadString(QStringLiteral("LastPDFFileName"), QString());
  // Older files marked activity prices as excluded with this flag; the resulting kind serves only
  // as the default for the next read.
  if (!Filer.ReadBool(QStringLiteral("IncludeActivityPrices"), true))
    fInvoiceKind = TQuillonInvoiceKind::qlikNoActivities;
  // When "InvoiceKind" exists it overrides the legacy flag; when it is missing, the value set from
  // the flag above is kept.
  fInvoiceKind = EnumFromInt(Filer.ReadInteger(QStringLiteral("InvoiceKind"), static_cast<int32_t>(fInvoiceKind)),
                             TQuillonInvoiceKind::qlikNoActivities, fInvoiceKind);
  // The legacy client keys run before the "Client" node is read, so a stored client copy, when
  // present, is what remains.
  ReadOlderClientKeys(Filer);
  fPersistentClient->ReadFromFiler(*Filer.GetNodeByName(QStringLiteral("Client")));
  fActivities->ReadFromFiler(*Filer.GetNodeByName(QStringLiteral("Activities")));
}

void TQuillonInvoice::ReadOlderClientKeys(TTreeFilerNode& Filer) {
  // Older invoices named their client by "ClientName" instead of a number.
  TQuillonClientList& clients = fList.Quillon()->Clients();
  const QString name = Filer.ReadString(QStringLiteral("ClientName"), QString());
  if (!name.isEmpty()) {
    const TQuillonClient* found = nullptr;
    // The search compares names exactly and stops at the first client with that name.
    for (qsizetype i = 0; i < clients.Count() && !found; ++i)
      if (clients.GetClient(i)->Name() == name)
        found = clients.GetClient(i);
    if (!found) {
      // An unknown name creates a client from the legacy address keys, so later invoices with the
      // same name find and reuse it.
      TQuillonClient* client = clients.AddNew();
      client->SetName(name);
      client->SetAddress(Filer.ReadString(QStringLiteral("ClientAddress"), QString()));
      client->SetCity(Filer.ReadString(QStringLiteral("ClientAddress2"), QString()));
      found = client;
    }
    // From here the invoice refers to its client by number.
    fClientNumber = found->Number();
  }
  // Only files without a "Client" node fill the client copy from the current client data.
  if (!Filer.GetNodeExists(QStringLiteral("Client")))
    UpdatePersistentClient();
}

// ---------------------------------------------------------------------------------------------------------------
// The register

const TSettingsTable<TQuillonInvoiceList>& TQuillonInvoiceList::StoredSettings() {
  using L = TQuillonInvoiceList;
  using S = TSettingsTable<L>;
  // Both filter settings share this default.
  const QString filters = QStringLiteral("Status=7;OlderOneYear=1");
  // The static table is built on the first call only.
  static const S table(TSettingMissing::smKeep, {
      S::Bool<&L::fUse>(u"UseInvoices", true),
      S::Text<&L::fCompany>(u"Company", QString()),
      S::Text<&L::fRepresentative>(u"Representative", QString()),
      S::Text<&L::fAddress1>(u"Address1", QString()),
      S::Text<&L::fAddress2>(u"Address2", QString()),
      S::Text<&L::fTaxID>(u"TaxID", QString()),
      S::Text<&L::fPhone>(u"Phone", QString()),
      S::Text<&L::fLogoFileName>(u"LogoFileName", QString()),
      S::Text<&L::fPaymentInformation>(u"PaymentInformation", QString()),
      S::Text<&L::fFileNameFormat>(u"FileNameFormat", DefaultFileNameFormat),
      S::Bool<&L::fFileNameUseUnderscore>(u"FileNameUseUnderscore", false),
      S::Integer<&L::fDefaultDuePeriod>(u"DefaultDuePeriod", 14),
      S::Text<&L::fReportFilterSettings>(u"ReportFilterSettings", filters),
      S::Text<&L::fFilterSettings>(u"FilterSettings", filters),
      S::Bool<&L::fOpenPDF>(u"OpenPDF", true),
  });
  return table;
}

void TQuillonInvoiceList::WriteToFiler(TTreeFilerNode& Filer) const {
  // The settings go into the same node as the invoices.
  StoredSettings().Write(*this, Filer);
  for (qsizetype i = 0; i < Count(); ++i)
    GetInvoice(i)->WriteToFiler(*Filer.GetNodes(QStringLiteral("Invoice"), static_cast<int>(i)));
}

void TQuillonInvoiceList::ReadFromFiler(TTreeFilerNode& Filer) {
  // Settings are read before the invoices; Clear then drops the current invoices so that reading
  // replaces them.
  StoredSettings().Read(*this, Filer);
  Clear();
  // One invoice is added per indexed "Invoice" node, in the order GetIndexedNodes returns.
  for (TTreeFilerNode* child : Filer.GetIndexedNodes(QStringLiteral("Invoice")))
    Add()->ReadFromFiler(*child);
}
