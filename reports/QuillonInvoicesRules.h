#pragma once

// The rules of the invoices page without widgets: the stored filter text and the list's filter, the steps of an
// invoice's status, what the page lets the user edit by status, the client texts of the client box, the due
// period typed into the settings drop-down, the statuses the record dialog offers, and the invoice content tree
// that invoice templates read.

#include "base/DateTime.h"
#include "model/QuillonInvoices.h"

#include <QString>
#include <QStringList>
#include <cstdint>

class TTreeFilerNode;
class TQuillonStatusList;

// ---------------------------------------------------------------------------------------------------------------
// Filter panel

inline constexpr uint32_t AllInvoiceStatuses = 0x1F;

// What the filter panel shows.
struct TInvoiceFilterState {
  uint32_t StatusMask = AllInvoiceStatuses;  // bit i: status entry i ticked (isDraft = bit 0)
  QString Text;                              // the search text as typed
  bool FromChecked = false;
  TDateTime From = 0;
  bool ToChecked = false;
  TDateTime To = 0;
  bool OlderOneYear = false;  // "Hide invoices older than one year"
  bool SameClients = false;   // "Hide invoices from other client"
};

// The parts of a stored filter text between ";" outside quotes; a quoted part loses its quotes, doubled quotes
// inside it stand for one.
QStringList SplitFilterText(const QString& Text);
// A value as a stored filter text holds it: in quotes (inner quotes doubled) when it has ";" or a quote.
QString QuotedFilterValue(const QString& Value);

// The panel from the stored text (";"-separated Name=Value pairs): a missing or bad "Status" ticks every status;
// a date that is no whole day number leaves its box unticked at Today - 91 (From) or Today (To).
TInvoiceFilterState ReadInvoiceFilter(const QString& Settings, TDateTime Today);

// The search split at its first ":": the keyword before it (lower case) and the text after it; without ":"
// no keyword and the whole text. Both lower case.
struct TInvoiceSearch {
  bool HasKeyword = false;
  QString Keyword;
  QString Text;
};
TInvoiceSearch SplitInvoiceSearch(const QString& Text);

// Whether the panel filters anything (the search text counted without its keyword).
bool InvoiceFilterActive(const TInvoiceFilterState& State);
// The stored text: empty when the filter is not active, else "Status=%d" and the pairs that apply.
QString InvoiceFilterText(const TInvoiceFilterState& State);

// The list's test of one invoice.
struct TInvoiceListFilter {
  uint32_t StatusMask = AllInvoiceStatuses;
  TInvoiceSearch Search;
  TDateTime From = 0;        // the first moment listed
  TDateTime ToBefore = 1e6;  // the first moment no longer listed (the To day's end)
  bool OlderOneYear = false;
  TDateTime NotBefore = 0;  // with OlderOneYear: now - 365
  bool SameClients = false;
  QString ReferenceClient;  // the selected invoice's client number, "_" without one
};
TInvoiceListFilter MakeInvoiceListFilter(const TInvoiceFilterState& State, const QString& ReferenceClient,
                                         TDateTime Now);
// Keyword searches ("client:", "number:", "description:", "purchaseorder:") look into that field, ignoring case,
// and an empty text after them matches nothing; another keyword tests no text; without one a non-empty text must
// be in the invoice's PrettyText (ignoring case).
bool InvoiceMatches(const TQuillonInvoice& Invoice, const TInvoiceListFilter& Filter);

// ---------------------------------------------------------------------------------------------------------------
// Status flow

// Approved, paid and rejected: the invoice keeps its own copies of activities and client.
bool IsFinalStatus(TQuillonInvoiceStatus Status);

enum class TInvoiceStatusStep {
  issRecord,  // open to final: the record dialog
  issReopen,  // final to open: the reopening question
  issPlain    // within a group, or the same status
};
TInvoiceStatusStep InvoiceStatusStep(TQuillonInvoiceStatus Old, TQuillonInvoiceStatus New);
// A plain step stamps FinalDate when it goes to another status than draft.
bool PlainStepSetsFinalDate(TQuillonInvoiceStatus Old, TQuillonInvoiceStatus New);

// The reopening question for the counts of missing and changed activity copies; DefaultNo when either is not 0.
struct TReopenQuestion {
  QString Text;
  bool DefaultNo = false;
};
TReopenQuestion ReopenQuestion(int32_t Missing, int32_t Changed);

// What the page lets the user edit for an invoice of a status.
struct TInvoiceEditState {
  bool Header = false;         // number, description, client, date, kind, memo
  bool Items = false;          // the entries grid
  bool EntryButtons = false;   // add and delete entries and activities
  bool DuePeriod = false;      // settings drop-down
  bool PurchaseOrder = false;  // settings drop-down
  bool Grouping = false;       // settings drop-down
  bool GreyTotals = false;     // totals drawn in the grey text colour
};
TInvoiceEditState InvoiceEditState(TQuillonInvoiceStatus Status);

// The number at the start of a due period text ("14 days (two weeks)" gives 14); 0 when there is none.
int32_t ParseDuePeriod(const QString& Text);

// The closed statuses in list order, the default one among them first.
QStringList RecordTargetStatuses(const TQuillonStatusList& Statuses);

// ---------------------------------------------------------------------------------------------------------------
// Client box

// "%s - %s (%s) %s, %s" of number, name, contact, address and city; an empty part is left out with the
// separators around it ("000001 - Acme Corp", "000001 - Acme Corp Main street 1").
QString InvoiceClientText(const TQuillonClient& Client);
// The closed box: the invoice's client, "(No client...)" when its number is empty.
QString InvoiceClientComboText(const TQuillonInvoice& Invoice);
// An entry of the list: "[Add new client...]" for the empty entry, a known client's text, "%s (Unknown)".
QString ClientComboEntryText(const QString& Number, const TQuillonClientList& Clients);
// The entries: an empty one, then the client numbers from the last client to the first.
QStringList ClientComboEntries(const TQuillonClientList& Clients);

// ---------------------------------------------------------------------------------------------------------------
// Invoice content tree

// The composed client values: "P C", "C, S   P", "P S".
QString ClientAddress2(const TQuillonClient& Client);
QString ClientAddress2US(const TQuillonClient& Client);
QString ClientCountry(const TQuillonClient& Client);
// The payment text with every "[due]" (any case) replaced by the due period in days.
QString PaymentText(const QString& PaymentInformation, int32_t DuePeriod);

// The tree an invoice template reads (Node's children replaced): the invoice, its client, activity copies,
// shown time entries ("Summary[k]") and amount entries ("Item[k]"), totals, the invoice settings of Invoices and
// the currency.
void BuildInvoiceData(const TQuillonInvoice& Invoice, const TQuillonInvoiceList& Invoices, const QString& Currency,
                      TTreeFilerNode& Node);
