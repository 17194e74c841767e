#pragma once

// The invoice report's rules without widgets: the filter and its stored text, the sections with their order, the
// days texts and the section totals.

#include "base/DateTime.h"
#include "model/QuillonInvoices.h"

#include <QString>
#include <QStringList>
#include <array>
#include <optional>
#include <vector>

// The filter of the invoice report. Clients: the client numbers let through (empty text for invoices without a
// client); no value means no client filter. A date's day counts whole: From from its first moment, To up to the
// first moment of the next day.
struct TInvoiceReportFilter {
  std::optional<QStringList> Clients;
  int StatusMask = 31;  // bit i: status i (draft .. rejected)
  QString Text;
  bool FromChecked = false;
  TDateTime FromDate = 0;
  bool ToChecked = false;
  TDateTime ToDate = 0;
  bool OlderOneYear = true;

  // Nothing restricts: no client filter, no dates, no text, all five statuses, old invoices shown.
  bool Inactive() const;
};
bool InvoiceReportMatches(const TInvoiceReportFilter& Filter, const TQuillonInvoice& Invoice, TDateTime Now);

// The stored text of a filter: empty for an inactive one, else "Status=%d", then as they apply ";Text=%s" (quoted
// with doubled quotes when it holds ";" or a quote), ";FormDate=%d", ";ToDate=%d" (day numbers) and
// ";OlderOneYear=1". Reading takes a missing status as all, a missing From as Today - 91 unticked, a missing To as
// Today unticked, OlderOneYear only for a value above 0; the clients are left alone.
QString InvoiceReportFilterText(const TInvoiceReportFilter& Filter);
TInvoiceReportFilter ReadInvoiceReportFilter(const QString& Text, TDateTime Today);

// Whole days from an invoice's date to now, rounded (negative for a future date).
int InvoiceAgeDays(TDateTime Date, TDateTime Now);
// The sort key of an invoice in its section: keys sorted as text list the oldest first by days, today's and
// future-dated last, invoices of one day by number.
QString InvoiceReportSortKey(int Days, const QString& Number);
// The "Days" text: "%d days ago" (draft; submitted or approved within their due period), "%d days overdue" (days
// past the due period), "payed on %s" and "Rejected on %s" with the final date's short date.
QString InvoiceDaysText(const TQuillonInvoice& Invoice, int Days);

// The report's four sections in their order: caption and the statuses each takes.
struct TInvoiceReportSection {
  QString Caption;
  std::vector<TQuillonInvoiceStatus> Statuses;
};
const std::array<TInvoiceReportSection, 4>& InvoiceReportSections();
// The invoices of a section in the order of their keys.
std::vector<TQuillonInvoice*> SectionInvoices(const std::vector<TQuillonInvoice*>& Invoices,
                                              const TInvoiceReportSection& Section, TDateTime Now);
// The sums of a section's rows: totals excluding VAT, VAT and including VAT.
struct TInvoiceReportTotals {
  double ExclVAT = 0;
  double VAT = 0;
  double IncVAT = 0;
};
TInvoiceReportTotals SectionTotals(const std::vector<TQuillonInvoice*>& Invoices);
