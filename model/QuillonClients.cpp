// The client register, and the client of a project.

#include "QuillonClients.h"
#include "QuillonInvoices.h"
#include "QuillonSettings.h"
#include "treefile/TreeFiler.h"
#include "base/Format.h"

// Walks from the right. Each digit below 9 is raised and ends the walk. Each 9 becomes 0, and the
// carry moves on to the next digit to the left, passing over any characters between them: "A-1-9"
// becomes "A-2-0".
QString CountUpNumber(const QString& Number) {
  QString result = Number;
  qsizetype leftmostDigit = -1;
  for (qsizetype i = result.size() - 1; i >= 0; --i) {
    const char16_t c = result.at(i).unicode();
    if (c < u'0' || c > u'9')
      continue;
    // After the loop this holds the leftmost digit seen, which is where a carry out of every digit
    // inserts its "1": "A-999" becomes "A-000", then "A-1000".
    leftmostDigit = i;
    if (c < u'9') {
      result[i] = QChar(c + 1);
      return result;
    }
    result[i] = u'0';
  }
  // No digit at all: "ABC" becomes "ABC1".
  if (leftmostDigit < 0)
    return result + u'1';
  result.insert(leftmostDigit, u'1');
  return result;
}

// ---------------------------------------------------------------------------------------------------------------

const TSettingsTable<TQuillonClient>& TQuillonClient::StoredSettings() {
  using C = TQuillonClient;
  using S = TSettingsTable<C>;
  static const S table(TSettingMissing::smKeep, {
      S::Text<&C::fNumber>(u"Number", QString()),
      S::Text<&C::fName>(u"Name", QString()),
      S::Text<&C::fContact>(u"Contact", QString()),
      S::Text<&C::fAddress>(u"Address", QString()),
      S::Text<&C::fPostal>(u"Postal", QString()),
      S::Text<&C::fCity>(u"City", QString()),
      S::Text<&C::fState>(u"State", QString()),
      S::Text<&C::fEmail>(u"Email", QString()),
      S::Text<&C::fTelephone1>(u"Telephone1", QString()),
      S::Text<&C::fTelephone2>(u"Telephone2", QString()),
      S::Text<&C::fInformation>(u"Information", QString()),
      S::Text<&C::fTaxNumber>(u"TaxNumber", QString()),
  });
  return table;
}

// Reset fills only the table's fields; fIndex and fList keep their initializers 0 and nullptr
// until a list's Add sets them.
TQuillonClient::TQuillonClient() {
  StoredSettings().Reset(*this);
}

// The copy may bring another number, so an owning list's number index can no longer be trusted and
// is rebuilt at its next lookup.
void TQuillonClient::Assign(const TQuillonClient& Source) {
  StoredSettings().Assign(*this, Source);
  if (fList)
    fList->DropIndex();
}

void TQuillonClient::SetNumber(const QString& Value) {
  const QString old = fNumber;
  fNumber = Value;
  if (fList)
    fList->NumberSet(this, old);
}

TQuillonClientList& TQuillonClient::Register() const {
  return fList ? *fList : GetQuillon()->Clients();
}

bool TQuillonClient::ChangeClientNumber(const QString& NewNumber) {
  if (NewNumber == fNumber)
    return true;
  if (NewNumber.isEmpty())
    return false;
  TQuillonClientList& clients = Register();
  // The checks all come before any change, so every false return leaves projects, invoices and the
  // number as they were.
  if (clients.GetClientByNumber(NewNumber))
    return false;
  // A client without a number is named by nobody; an empty old number would match every unassigned one.
  if (!fNumber.isEmpty()) {
    TQuillon* quillon = GetQuillon();
    const TQuillonInvoiceList& invoices = quillon->Invoices();
    // Only draft invoices follow the new number; any other invoice keeps naming the old one.
    for (qsizetype i = 0; i < invoices.Count(); ++i) {
      TQuillonInvoice* invoice = invoices.GetInvoice(i);
      if (invoice->IsDraft() && invoice->ClientNumber() == fNumber)
        invoice->SetClientNumber(NewNumber);
    }
    const TQuillonProjectList& projects = quillon->Projects();
    for (qsizetype i = 0; i < projects.Count(); ++i) {
      TQuillonProject* project = projects.GetProject(i);
      if (project->ClientNumber() == fNumber)
        project->SetClientNumber(NewNumber);
    }
  }
  // Set directly rather than through SetNumber. The whole index is dropped instead, so the next
  // GetClientByNumber rebuilds it with the new number.
  fNumber = NewNumber;
  clients.DropIndex();
  return true;
}

QString TQuillonClient::GetDisplayText() const {
  // "a - b" of two texts, else the one that is not empty.
  const auto pair = [](const QString& a, const QString& b) {
    if (!a.isEmpty() && !b.isEmpty())
      return Format(QStringLiteral("%s - %s"), {a, b});
    return a.isEmpty() ? b : a;
  };
  QString result;
  // The mode always comes from the root's client list, also for a client held in another list or
  // for an invoice's copy.
  switch (GetQuillon()->Clients().DisplayMode()) {
    case TQuillonClientDisplayMode::cdmNumberName:
      result = pair(fNumber, fName);
      break;
    case TQuillonClientDisplayMode::cdmNumberNameContact:
      // Pairs nest: number "000012", name "Smith" and no contact give "000012 - Smith"; with only
      // a contact set, the contact alone.
      result = pair(pair(fNumber, fName), fContact);
      break;
    case TQuillonClientDisplayMode::cdmNameContact:
      result = pair(fName, fContact);
      // Unlike the number modes, these two show the number only when both name and contact are
      // empty.
      if (result.isEmpty())
        result = fNumber;
      break;
    case TQuillonClientDisplayMode::cdmContactName:
      result = pair(fContact, fName);
      if (result.isEmpty())
        result = fNumber;
      break;
  }
  return result.isEmpty() ? QStringLiteral("(Unknown)") : result;
}

void TQuillonClient::WriteToFiler(TTreeFilerNode& Node) const {
  StoredSettings().Write(*this, Node);
}

void TQuillonClient::ReadFromFiler(TTreeFilerNode& Node) {
  StoredSettings().Read(*this, Node);
  // A read may change the number without going through SetNumber, so the index is dropped.
  if (fList)
    fList->DropIndex();
}

// ---------------------------------------------------------------------------------------------------------------

const TSettingsTable<TQuillonClientList>& TQuillonClientList::StoredSettings() {
  using L = TQuillonClientList;
  using S = TSettingsTable<L>;
  static const S table(TSettingMissing::smDefault, {
      S::Enum<&L::fDisplayMode>(u"DisplayMode", TQuillonClientDisplayMode::cdmNumberName,
                                TQuillonClientDisplayMode::cdmContactName),
  });
  return table;
}

TQuillonClientList::TQuillonClientList() {
  StoredSettings().Reset(*this);
}

TQuillonClient* TQuillonClientList::GetClient(qsizetype idx) const {
  CheckListIndex(idx, Count());
  // The list owns each client; the returned pointer stays valid until DeleteClient, Remove or
  // Clear frees it.
  return fItems[static_cast<size_t>(idx)].get();
}

qsizetype TQuillonClientList::IndexOf(const TQuillonClient* Client) const {
  // From the end: a client just added (and taken back) is found at once.
  for (size_t i = fItems.size(); i-- > 0;)
    if (fItems[i].get() == Client)
      return static_cast<qsizetype>(i);
  return -1;
}

TQuillonClient* TQuillonClientList::Add() {
  auto client = std::make_unique<TQuillonClient>();
  // Counted before the push, so the first client gets 0, and later removals never change an
  // existing client's value.
  client->fIndex = static_cast<int32_t>(Count());
  client->fList = this;
  fItems.push_back(std::move(client));
  // Without a number the client is not in the index.
  return fItems.back().get();
}

TQuillonClient* TQuillonClientList::AddNew() {
  const QString number = ComputeNewClientNumber();
  TQuillonClient* client = Add();
  // Goes through SetNumber rather than a direct write, so a valid index takes in the new client
  // through NumberSet without a rebuild.
  client->SetNumber(number);
  return client;
}

QString TQuillonClientList::ComputeNewClientNumber() const {
  QString last;
  for (auto it = fItems.rbegin(); it != fItems.rend() && last.isEmpty(); ++it)
    last = (*it)->fNumber;
  if (last.isEmpty())
    return QStringLiteral("000001");
  // Every count gives a new number, so this ends after at most Count() taken numbers.
  QString number = CountUpNumber(last);
  // Example: a last number of "000041" while "000042" is taken elsewhere in the list gives
  // "000043".
  while (GetClientByNumber(number))
    number = CountUpNumber(number);
  return number;
}

void TQuillonClientList::UpdateIndex() const {
  if (fIndexValid)
    return;
  // Rebuilt from nothing, so entries for removed clients or old numbers never survive. Clients
  // without a number stay out, which matches GetClientByNumber's refusal of an empty number.
  fIndex.clear();
  fIndex.reserve(Count());
  // From the last to the first, so that of clients sharing a number the first in list order stays.
  for (auto it = fItems.rbegin(); it != fItems.rend(); ++it)
    if (!(*it)->fNumber.isEmpty())
      fIndex.insert((*it)->fNumber, it->get());
  fIndexValid = true;
}

void TQuillonClientList::NumberSet(TQuillonClient* Client, const QString& Old) {
  // An invalid index is rebuilt whole at the next lookup, and an unchanged number needs no change,
  // so neither case does anything. Example: "" to "000007" while nobody has "000007" adds one
  // entry. "000003" to "000007" drops the index, since the old entry may stand for this client or
  // for another that shares the number.
  if (!fIndexValid || Old == Client->fNumber)
    return;
  // A client that had no number and takes one nobody has is the first with it; anything else is rebuilt.
  if (Old.isEmpty() && !fIndex.contains(Client->fNumber))
    fIndex.insert(Client->fNumber, Client);
  else
    DropIndex();
}

TQuillonClient* TQuillonClientList::GetClientByNumber(const QString& Number) const {
  if (Number.isEmpty())
    return nullptr;
  UpdateIndex();
  return fIndex.value(Number, nullptr);
}

void TQuillonClientList::ForgetProjectClients() {
  if (!QuillonExists())
    return;
  const TQuillonProjectList& projects = GetQuillon()->Projects();
  // Needed before any client is freed, since a project may still hold a pointer to it.
  for (qsizetype i = 0; i < projects.Count(); ++i)
    projects.GetProject(i)->ForgetClient();
}

bool TQuillonClientList::DeleteClient(TQuillonClient* Client) {
  const qsizetype idx = IndexOf(Client);
  if (idx < 0)
    return false;
  const QString number = Client->fNumber;
  TQuillon* quillon = GetQuillon();
  const TQuillonInvoiceList& invoices = quillon->Invoices();
  if (!number.isEmpty()) {
    for (qsizetype i = 0; i < invoices.Count(); ++i) {
      const TQuillonInvoice* invoice = invoices.GetInvoice(i);
      // A non-draft invoice naming the number blocks the delete. This pass changes nothing, so a
      // refusal leaves every invoice and project untouched.
      if (!invoice->IsDraft() && invoice->ClientNumber() == number)
        return false;
    }
  }
  ForgetProjectClients();
  if (!number.isEmpty()) {
    const TQuillonProjectList& projects = quillon->Projects();
    for (qsizetype i = 0; i < projects.Count(); ++i)
      if (projects.GetProject(i)->ClientNumber() == number)
        projects.GetProject(i)->SetClientNumber(QString());
    // Only drafts can still name the number here, since any other invoice with it returned false
    // above.
    for (qsizetype i = 0; i < invoices.Count(); ++i) {
      TQuillonInvoice* invoice = invoices.GetInvoice(i);
      if (invoice->ClientNumber() == number)
        invoice->SetClientNumber(QString());
    }
  }
  // Erasing the unique_ptr frees the client; Client dangles from here on.
  fItems.erase(fItems.begin() + idx);
  DropIndex();
  return true;
}

void TQuillonClientList::Remove(TQuillonClient* Client) {
  const qsizetype idx = IndexOf(Client);
  if (idx < 0)
    return;
  // Projects still drop their remembered pointers, since the erase below frees the client.
  ForgetProjectClients();
  fItems.erase(fItems.begin() + idx);
  DropIndex();
}

void TQuillonClientList::Clear() {
  ForgetProjectClients();
  fItems.clear();
  DropIndex();
}

void TQuillonClientList::WriteToFiler(TTreeFilerNode& Filer) const {
  for (size_t i = 0; i < fItems.size(); ++i)
    fItems[i]->WriteToFiler(*Filer.GetNodes(QStringLiteral("Client"), static_cast<int>(i)));
  StoredSettings().Write(*this, Filer);
}

void TQuillonClientList::ReadFromFiler(TTreeFilerNode& Filer) {
  // Clear frees the old clients and drops their pointers from projects before the new ones are
  // appended.
  Clear();
  for (TTreeFilerNode* child : Filer.GetIndexedNodes(QStringLiteral("Client")))
    Add()->ReadFromFiler(*child);
  // Clients stored without a number are numbered only after all are read. A new number then counts
  // on from the last numbered client and avoids every number that was read: "000001", "", "000002"
  // gives the empty one "000003".
  for (const auto& client : fItems)
    if (client->fNumber.isEmpty())
      client->SetNumber(ComputeNewClientNumber());
  StoredSettings().Read(*this, Filer);
}

// ---------------------------------------------------------------------------------------------------------------

TQuillonClient* TQuillonProject::GetClient() const {
  if (fClientNumber.isEmpty())
    return nullptr;
  // A client renumbered behind the project's back no longer counts as its client.
  if (fClientCache && fClientCache->Number() != fClientNumber)
    fClientCache = nullptr;
  // Looked up by number through the root's client list. When the number is unknown the cache stays
  // nullptr, and the next call looks again.
  if (!fClientCache)
    fClientCache = fQuillon->Clients().GetClientByNumber(fClientNumber);
  return fClientCache;
}

QString TQuillonProject::GetClientName() const {
  const TQuillonClient* client = GetClient();
  return client ? client->Name() : QString();
}
