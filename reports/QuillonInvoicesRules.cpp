/*
 * Turns the invoices page's filter panel into a stored ";"-separated Name=Value text and back, and
 * into a TInvoiceListFilter that InvoiceMatches applies to each invoice. Reading goes
 * SplitFilterText, PairValue, ReadInvoiceFilter; writing goes InvoiceFilterActive,
 * InvoiceFilterText, QuotedFilterValue. Other functions decide what a status change means, what an
 * invoice's status leaves editable and what the reopening question says. They also build the
 * client box texts and fill a TTreeFilerNode with the tree that invoice templates read. Every
 * function is free and keeps no state: the caller passes today, now, the reference client and the
 * model objects.
 */
#include "QuillonInvoicesRules.h"

#include "base/Format.h"
#include "base/SysUtils.h"
#include "model/QuillonUnit.h"
#include "treefile/TreeFiler.h"

#include <cmath>

// ---------------------------------------------------------------------------------------------------------------
// Filter panel

namespace {

// The value of Name in the ";"-separated pairs (the first "=" splits); Found false when the name is absent.
QString PairValue(const QStringList& Pairs, const QString& Name, bool& Found) {
  // Pairs are searched in order, so when a name occurs twice the first pair wins; a pair without
  // "=" never matches.
  for (const QString& pair : Pairs) {
    const qsizetype eq = pair.indexOf(u'=');
    if (eq >= 0 && pair.left(eq) == Name) {
      Found = true;
      return pair.mid(eq + 1);
    }
  }
  Found = false;
  return {};
}

// Non-numbers, "0" and negative values all count as off; only a value above zero switches the flag
// on.
bool PositiveFlag(const QString& Value) {
  int32_t n = 0;
  return TryStrToInt(Value, n) && n > 0;
}

}  // namespace

// Worked example: `Text="a;b";Status=3` gives `Text=a;b` and `Status=3`, because the ";" inside
// the quotes is kept as text. A quote may open anywhere in a part, not only after "=". Empty input
// gives one empty part.
QStringList SplitFilterText(const QString& Text) {
  QStringList parts;
  QString part;
  bool quoted = false;
  for (qsizetype i = 0; i < Text.size(); ++i) {
    const QChar c = Text[i];
    if (quoted) {
      // Inside quotes, two quotes in a row stand for one literal quote. This mirrors
      // QuotedFilterValue, so stored values round-trip.
      if (c == u'"' && i + 1 < Text.size() && Text[i + 1] == u'"') {
        part += u'"';
        ++i;
      } else if (c == u'"') {
        quoted = false;
      } else {
        part += c;
      }
    } else if (c == u'"') {
      quoted = true;
    } else if (c == u';') {
      parts << part;
      part.clear();
    } else {
      part += c;
    }
  }
  // The last part is always appended, even when empty, so a trailing ";" yields a final empty
  // part.
  parts << part;
  return parts;
}

QString QuotedFilterValue(const QString& Value) {
  if (!Value.contains(u';') && !Value.contains(u'"'))
    return Value;
  QString quoted = Value;
  // Example: `say "hi"` becomes `"say ""hi"""`; SplitFilterText turns it back into the original.
  quoted.replace(QStringLiteral("\""), QStringLiteral("\"\""));
  return u'"' + quoted + u'"';
}

TInvoiceFilterState ReadInvoiceFilter(const QString& Settings, TDateTime Today) {
  const QStringList pairs = SplitFilterText(Settings);
  TInvoiceFilterState s;
  bool found = false;
  int32_t n = 0;
  const QString status = PairValue(pairs, QStringLiteral("Status"), found);
  // The stored number is masked to the five status bits, and a missing or bad value falls back to
  // 255, which the mask turns into 31 (all ticked). A negative stored value such as -1 also ends
  // up as 31 after the cast and mask.
  s.StatusMask = (found && TryStrToInt(status, n) ? static_cast<uint32_t>(n) : 255u) & AllInvoiceStatuses;
  s.Text = PairValue(pairs, QStringLiteral("Text"), found);
  // Flooring makes the unticked defaults whole days, e.g. Today 45000.6 gives From 44909 and To
  // 45000.
  const TDateTime today = std::floor(Today);
  // The key is read as "FormDate", the same spelling InvoiceFilterText writes, so stored texts
  // read back.
  if (TryStrToInt(PairValue(pairs, QStringLiteral("FormDate"), found), n)) {
    s.FromChecked = true;
    s.From = n;
  } else {
    s.From = today - 91;
  }
  if (TryStrToInt(PairValue(pairs, QStringLiteral("ToDate"), found), n)) {
    s.ToChecked = true;
    s.To = n;
  } else {
    s.To = today;
  }
  s.OlderOneYear = PositiveFlag(PairValue(pairs, QStringLiteral("OlderOneYear"), found));
  s.SameClients = PositiveFlag(PairValue(pairs, QStringLiteral("SameClients"), found));
  return s;
}

TInvoiceSearch SplitInvoiceSearch(const QString& Text) {
  TInvoiceSearch search;
  const QString lower = Text.toLower();
  // Only the first ":" splits, so "a:b:c" gives keyword "a" and text "b:c"; "Client:ACME" gives
  // "client" and "acme".
  const qsizetype colon = lower.indexOf(u':');
  if (colon < 0) {
    search.Text = lower;
    return search;
  }
  search.HasKeyword = true;
  search.Keyword = lower.left(colon);
  search.Text = lower.mid(colon + 1);
  return search;
}

bool InvoiceFilterActive(const TInvoiceFilterState& State) {
  // Only the text after a keyword counts, so a search of just "client:" does not make the filter
  // active and InvoiceFilterText stores nothing for it.
  return State.FromChecked || State.ToChecked || !SplitInvoiceSearch(State.Text).Text.isEmpty() ||
         (State.StatusMask & AllInvoiceStatuses) != AllInvoiceStatuses || State.OlderOneYear || State.SameClients;
}

QString InvoiceFilterText(const TInvoiceFilterState& State) {
  if (!InvoiceFilterActive(State))
    return {};
  // Example: mask 5, text "a;b" and From ticked at 45000.7 give
  // `Status=5;Text="a;b";FormDate=45000`.
  QString text = QStringLiteral("Status=%1").arg(State.StatusMask & AllInvoiceStatuses);
  if (!State.Text.isEmpty())
    text += QStringLiteral(";Text=") + QuotedFilterValue(State.Text);
  if (State.FromChecked)
    text += QStringLiteral(";FormDate=%1").arg(static_cast<int64_t>(std::floor(State.From)));
  if (State.ToChecked)
    text += QStringLiteral(";ToDate=%1").arg(static_cast<int64_t>(std::floor(State.To)));
  if (State.OlderOneYear)
    text += QStringLiteral(";OlderOneYear=1");
  if (State.SameClients)
    text += QStringLiteral(";SameClients=1");
  return text;
}

TInvoiceListFilter MakeInvoiceListFilter(const TInvoiceFilterState& State, const QString& ReferenceClient,
                                         TDateTime Now) {
  TInvoiceListFilter f;
  f.StatusMask = State.StatusMask;
  f.Search = SplitInvoiceSearch(State.Text);
  // With its box unticked, From 0 and ToBefore 1e6 bound nothing in practice. A ticked To of
  // 45000.4 gives ToBefore 45001, so the whole To day is listed.
  f.From = State.FromChecked ? std::floor(State.From) : 0;
  f.ToBefore = State.ToChecked ? std::floor(State.To) + 1 : 1e6;
  f.OlderOneYear = State.OlderOneYear;
  // NotBefore is always computed but only tested when OlderOneYear is set.
  f.NotBefore = Now - 365;
  f.SameClients = State.SameClients;
  f.ReferenceClient = ReferenceClient;
  return f;
}

bool InvoiceMatches(const TQuillonInvoice& Invoice, const TInvoiceListFilter& Filter) {
  // Status i is tested as bit i of the mask, matching the bit order of
  // TInvoiceFilterState::StatusMask.
  if (!(Filter.StatusMask & (1u << static_cast<int>(Invoice.Status()))))
    return false;
  const TInvoiceSearch& s = Filter.Search;
  if (s.HasKeyword) {
    const QString* field = nullptr;
    if (s.Keyword == QLatin1String("client"))
      field = &Invoice.ClientNumber();
    else if (s.Keyword == QLatin1String("number"))
      field = &Invoice.Number();
    else if (s.Keyword == QLatin1String("description"))
      field = &Invoice.Description();
    else if (s.Keyword == QLatin1String("purchaseorder"))
      field = &Invoice.PurchaseOrder();
    // A known keyword with an empty text rejects every invoice. An unknown keyword leaves field
    // null, so no text test is made at all.
    if (field && (s.Text.isEmpty() || !field->contains(s.Text, Qt::CaseInsensitive)))
      return false;
  } else if (!s.Text.isEmpty() && !Invoice.GetPrettyText().contains(s.Text, Qt::CaseInsensitive)) {
    return false;
  }
  // The date range is half-open: From is listed, ToBefore is not.
  if (Invoice.Date() < Filter.From || Invoice.Date() >= Filter.ToBefore)
    return false;
  if (Filter.OlderOneYear && Invoice.Date() < Filter.NotBefore)
    return false;
  if (Filter.SameClients && Invoice.ClientNumber() != Filter.ReferenceClient)
    return false;
  return true;
}

// ---------------------------------------------------------------------------------------------------------------
// Status flow

bool IsFinalStatus(TQuillonInvoiceStatus Status) {
  return !IsOpenInvoiceStatus(Status);
}

TInvoiceStatusStep InvoiceStatusStep(TQuillonInvoiceStatus Old, TQuillonInvoiceStatus New) {
  // Open to final gives issRecord and final to open gives issReopen. Any step within one group,
  // including keeping the same status, gives issPlain.
  if (!IsFinalStatus(Old) && IsFinalStatus(New))
    return TInvoiceStatusStep::issRecord;
  if (IsFinalStatus(Old) && !IsFinalStatus(New))
    return TInvoiceStatusStep::issReopen;
  return TInvoiceStatusStep::issPlain;
}

bool PlainStepSetsFinalDate(TQuillonInvoiceStatus Old, TQuillonInvoiceStatus New) {
  // Setting the same status again, or going back to draft, stamps nothing.
  return New != TQuillonInvoiceStatus::isDraft && New != Old;
}

TReopenQuestion ReopenQuestion(int32_t Missing, int32_t Changed) {
  // Example: 2 missing and 0 changed activities give "There are 2 missing activities and 0 changed
  // activities" with DefaultNo true. Only when both counts are 0 does the reassuring text with
  // DefaultNo false come back.
  if (Missing + Changed > 0)
    return {Format(QStringLiteral("Warning: your invoice will change! There are %d missing activities and %d changed "
                                  "activities.\r\n\r\nAre you sure to restore the invoice to draft?"),
                   {Missing, Changed}),
            true};
  return {QStringLiteral("You can safely restore the invoice, because all project activities matches the invoice. "
                         "\r\n\r\nAre you sure to restore the invoice to draft?"),
          false};
}

TInvoiceEditState InvoiceEditState(TQuillonInvoiceStatus Status) {
  TInvoiceEditState s;
  const bool draft = Status == TQuillonInvoiceStatus::isDraft;
  // Draft unlocks everything and shows normal totals. Submitted keeps purchase order and due
  // period editable, approved keeps only the due period, and every other status locks all of it
  // with grey totals.
  s.Header = s.Items = s.EntryButtons = s.Grouping = draft;
  s.PurchaseOrder = draft || Status == TQuillonInvoiceStatus::isSubmitted;
  s.DuePeriod = s.PurchaseOrder || Status == TQuillonInvoiceStatus::isApproved;
  s.GreyTotals = !draft;
  return s;
}

int32_t ParseDuePeriod(const QString& Text) {
  qsizetype i = 0;
  // Only spaces are skipped, so "  14 days" gives 14 while a leading tab or letter ("x14") gives
  // 0.
  while (i < Text.size() && Text[i] == u' ')
    ++i;
  int64_t value = 0;
  bool any = false;
  for (; i < Text.size() && Text[i] >= u'0' && Text[i] <= u'9'; ++i) {
    any = true;
    value = value * 10 + (Text[i].unicode() - u'0');
    // Checking after each digit keeps value far from int32 overflow. Any number above 1,000,000,
    // e.g. "1000001", yields 0 instead of a clamped value.
    if (value > 1000000)
      return 0;
  }
  return any ? static_cast<int32_t>(value) : 0;
}

QStringList RecordTargetStatuses(const TQuillonStatusList& Statuses) {
  QStringList names;
  for (qsizetype i = 0; i < Statuses.Count(); ++i) {
    const TQuillonStatus* status = Statuses.GetStatus(i);
    if (status->StatusType() != TQuillonStatusType::qlsClosed)
      continue;
    // Prepending puts a default closed status first; if several are marked default, the last one
    // found ends up first.
    if (status->IsDefault())
      names.prepend(status->Name());
    else
      names.append(status->Name());
  }
  return names;
}

// ---------------------------------------------------------------------------------------------------------------
// Client box

QString InvoiceClientText(const TQuillonClient& Client) {
  // Example: number "000001", name "Acme", empty contact, address "Main 1", city "Town" give
  // "000001 - Acme Main 1, Town".
  QString text = Client.Number();
  if (!Client.Name().isEmpty())
    text += QStringLiteral(" - ") + Client.Name();
  if (!Client.Contact().isEmpty())
    text += QStringLiteral(" (") + Client.Contact() + u')';
  QStringList place;
  for (const QString& part : {Client.Address(), Client.City()})
    if (!part.isEmpty())
      place << part;
  if (!place.isEmpty())
    text += u' ' + place.join(QStringLiteral(", "));
  return text;
}

QString InvoiceClientComboText(const TQuillonInvoice& Invoice) {
  const TQuillonClient* client = Invoice.GetClient();
  // A client with an empty number stands for "no client", so the placeholder is shown instead of
  // composed text.
  if (client->Number().isEmpty())
    return QStringLiteral("(No client...)");
  return InvoiceClientText(*client);
}

QString ClientComboEntryText(const QString& Number, const TQuillonClientList& Clients) {
  if (Number.isEmpty())
    return QStringLiteral("[Add new client...]");
  if (const TQuillonClient* client = Clients.GetClientByNumber(Number))
    return InvoiceClientText(*client);
  return Format(QStringLiteral("%s (Unknown)"), {Number});
}

QStringList ClientComboEntries(const TQuillonClientList& Clients) {
  // The leading empty string is the entry ClientComboEntryText shows as "[Add new client...]".
  // With no clients the list holds only that entry.
  QStringList entries{QString()};
  for (qsizetype i = Clients.Count() - 1; i >= 0; --i)
    entries.append(Clients.GetClient(i)->Number());
  return entries;
}

// ---------------------------------------------------------------------------------------------------------------
// Invoice content tree

QString ClientAddress2(const TQuillonClient& Client) {
  // Empty parts are not dropped here, so an empty Postal leaves a leading space.
  return Client.Postal() + u' ' + Client.City();
}

QString ClientAddress2US(const TQuillonClient& Client) {
  return Client.City() + QStringLiteral(", ") + Client.State() + QStringLiteral("   ") + Client.Postal();
}

QString ClientCountry(const TQuillonClient& Client) {
  return Client.Postal() + u' ' + Client.State();
}

QString PaymentText(const QString& PaymentInformation, int32_t DuePeriod) {
  QString text = PaymentInformation;
  // Example: "Pay within [DUE] days" with 30 gives "Pay within 30 days".
  text.replace(QStringLiteral("[due]"), QString::number(DuePeriod), Qt::CaseInsensitive);
  return text;
}

void BuildInvoiceData(const TQuillonInvoice& Invoice, const TQuillonInvoiceList& Invoices, const QString& Currency,
                      TTreeFilerNode& Node) {
  // Clearing first ensures no Activity, Summary or Item node left from an earlier invoice survives
  // when this one has fewer.
  Node.RemoveChilds();
  Node.WriteString(QStringLiteral("Number"), Invoice.Number());
  Node.WriteString(QStringLiteral("Description"), Invoice.Description());
  const TQuillonClient& client = *Invoice.GetClient();
  Node.WriteString(QStringLiteral("ClientName"), client.Name());
  Node.WriteString(QStringLiteral("ClientContact"), client.Contact());
  Node.WriteString(QStringLiteral("ClientAddress"), client.Address());
  Node.WriteString(QStringLiteral("ClientAddress2"), ClientAddress2(client));
  Node.WriteString(QStringLiteral("ClientAddress2US"), ClientAddress2US(client));
  Node.WriteString(QStringLiteral("ClientCountry"), ClientCountry(client));
  Node.WriteString(QStringLiteral("ClientTaxNumber"), client.TaxNumber());
  Node.WriteDouble(QStringLiteral("Date"), Invoice.Date());
  Node.WriteString(QStringLiteral("DateStr"), FormatDateTime(QStringLiteral("ddddd"), Invoice.Date()));
  Node.WriteInteger(QStringLiteral("Status"), static_cast<int32_t>(Invoice.Status()));
  Node.WriteString(QStringLiteral("Memo"), Invoice.Memo());
  Node.WriteBool(QStringLiteral("IncludeVATColumn"), false);
  Node.WriteString(QStringLiteral("Currency"), Currency);

  const TQuillonInvoiceActivityList& activities = Invoice.Activities();
  for (qsizetype i = 0; i < activities.Count(); ++i) {
    const TQuillonInvoiceActivity* a = activities.GetInvoiceItem(i);
    // Activity nodes are numbered by list position, since every activity copy is written.
    TTreeFilerNode* g = Node.GetNodes(QStringLiteral("Activity"), static_cast<int>(i));
    g->WriteString(QStringLiteral("Date"), SafeFormatDateTime(QStringLiteral("dd-mm-yyyy"), a->StartTime(), {}));
    g->WriteString(QStringLiteral("Description"), a->Description());
    g->WriteString(QStringLiteral("Task"), a->Task());
    g->WriteDouble(QStringLiteral("Hours"), a->Amount());
    g->WriteDouble(QStringLiteral("Price"), a->Price());
    g->WriteDouble(QStringLiteral("VAT"), a->VAT());
    g->WriteDouble(QStringLiteral("Total"), a->Total());
  }
  const TQuillonInvoiceItemList& items = Invoice.Items();
  int summary = 0;
  // Summary and Item use their own counters, so hidden entries leave no gaps. Example: visible
  // time, amount, hidden time, visible time give Summary 0, Item 0 and Summary 1.
  for (qsizetype i = 0; i < items.Count(); ++i) {
    const TQuillonInvoiceItem* e = items.GetInvoiceItem(i);
    if (e->ItemType() != TQuillonInvoiceItemType::iiuTime || !e->Visible())
      continue;
    TTreeFilerNode* g = Node.GetNodes(QStringLiteral("Summary"), summary++);
    g->WriteString(QStringLiteral("Description"), e->Description());
    g->WriteString(QStringLiteral("Task"), e->Task());
    g->WriteDouble(QStringLiteral("Hours"), e->Amount());
    g->WriteDouble(QStringLiteral("Price"), e->Price());
    g->WriteDouble(QStringLiteral("VAT"), e->VAT());
    g->WriteDouble(QStringLiteral("Total"), e->Total());
  }
  int item = 0;
  for (qsizetype i = 0; i < items.Count(); ++i) {
    const TQuillonInvoiceItem* e = items.GetInvoiceItem(i);
    if (e->ItemType() != TQuillonInvoiceItemType::iiuAmount || !e->Visible())
      continue;
    TTreeFilerNode* g = Node.GetNodes(QStringLiteral("Item"), item++);
    g->WriteString(QStringLiteral("ItemUnit"), e->ItemUnit());
    g->WriteString(QStringLiteral("Description"), e->Description());
    g->WriteString(QStringLiteral("Task"), e->Task());
    // An amount entry without a task keeps only its unit, description and task. Amount, price, VAT
    // and total are not written for it, so the entry acts as a text line.
    if (e->Task().isEmpty())
      continue;
    g->WriteDouble(QStringLiteral("Amount"), e->Amount());
    g->WriteDouble(QStringLiteral("Price"), e->Price());
    g->WriteDouble(QStringLiteral("VAT"), e->VAT());
    g->WriteDouble(QStringLiteral("Total"), e->Total());
  }

  Node.WriteDouble(QStringLiteral("TotalExclVAT"), Invoice.TotalExclVAT());
  Node.WriteDouble(QStringLiteral("TotalVAT"), Invoice.TotalVAT());
  Node.WriteDouble(QStringLiteral("TotalIncVAT"), Invoice.TotalIncVAT());
  Node.WriteDouble(QStringLiteral("TotalHours"), Invoice.TotalHours());
  Node.WriteDouble(QStringLiteral("TotalEuroHours"), Invoice.TotalEuroHours());
  Node.WriteString(QStringLiteral("Company"), Invoices.Company());
  Node.WriteString(QStringLiteral("Representative"), Invoices.Representative());
  Node.WriteString(QStringLiteral("Address1"), Invoices.Address1());
  Node.WriteString(QStringLiteral("Address2"), Invoices.Address2());
  Node.WriteString(QStringLiteral("TaxID"), Invoices.TaxID());
  Node.WriteString(QStringLiteral("Phone"), Invoices.Phone());
  Node.WriteString(QStringLiteral("LogoFileName"), Invoices.LogoFileName());
  // The due period is fetched once so PaymentInformation and PaymentDue show the same number.
  const int32_t due = Invoice.GetDuePeriod();
  Node.WriteString(QStringLiteral("PaymentInformation"), PaymentText(Invoices.PaymentInformation(), due));
  Node.WriteInteger(QStringLiteral("PaymentDue"), due);
  Node.WriteString(QStringLiteral("PurchaseOrder"), Invoice.PurchaseOrder());
}
