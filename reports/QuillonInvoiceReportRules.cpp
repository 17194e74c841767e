/*
 * Filters, sort keys, texts and sums for the invoice report, none of which touch any widget.
 * InvoiceReportMatches checks one invoice against a filter. A filter is stored as
 * semicolon-separated name=value text, and ReadInvoiceReportFilter turns that text back into a
 * filter with Clients left unset. InvoiceReportSections fixes the four sections. SectionInvoices
 * keeps the invoices whose status belongs to a section and orders them by keys built from
 * InvoiceAgeDays, and SectionTotals sums such a list. The only shared state is the section table,
 * which is built on the first call.
 */
#include "QuillonInvoiceReportRules.h"

#include "QuillonInvoicesRules.h"

#include "base/Format.h"
#include "base/MathUtils.h"

#include <algorithm>
#include <cmath>

namespace {

// The five low bits, one per status value 0 to 4. Inactive masks with this value, so higher bits
// such as those in the 255 that reading uses by default still count as all statuses.
constexpr int AllStatuses = 31;

int StatusBit(TQuillonInvoiceStatus Status) {
  // Status value n maps to bit n; status 2, for example, gives 4.
  return 1 << static_cast<int>(Status);
}

}  // namespace

bool TInvoiceReportFilter::Inactive() const {
  // True only when every restriction is off; OlderOneYear must also be false, so a filter that
  // hides old invoices counts as active.
  return !Clients && !FromChecked && !ToChecked && Text.isEmpty() && (StatusMask & AllStatuses) == AllStatuses &&
         !OlderOneYear;
}

bool InvoiceReportMatches(const TInvoiceReportFilter& Filter, const TQuillonInvoice& Invoice, TDateTime Now) {
  // Each failing test rejects the invoice at once. With no Clients value the client test is
  // skipped, while an empty list lets no invoice through.
  if (Filter.Clients && !Filter.Clients->contains(Invoice.ClientNumber()))
    return false;
  if (Filter.FromChecked && Invoice.Date() < DateOf(Filter.FromDate))
    return false;
  // The bound is the start of the day after ToDate, so an invoice at any time on the To day
  // passes: ToDate 45000.4 gives a bound of 45001.
  if (Filter.ToChecked && Invoice.Date() > DateOf(Filter.ToDate) + 1)
    return false;
  // Both sides are lower-cased, so the text matches anywhere in the invoice's shown text
  // regardless of case.
  if (!Filter.Text.isEmpty() && !Invoice.GetPrettyText().toLower().contains(Filter.Text.toLower()))
    return false;
  // With Now at 45400.5, invoices dated before 45035.5 are dropped; the cutoff keeps Now's time of
  // day.
  if (Filter.OlderOneYear && Invoice.Date() < Now - 365)
    return false;
  // The status test comes last: the invoice passes only when its status bit is set in the mask.
  return (Filter.StatusMask & StatusBit(Invoice.Status())) != 0;
}

QString InvoiceReportFilterText(const TInvoiceReportFilter& Filter) {
  // An inactive filter is stored as empty text, which reads back with all the defaults.
  if (Filter.Inactive())
    return {};
  QString text = Format(QStringLiteral("Status=%d"), {Filter.StatusMask});
  if (!Filter.Text.isEmpty())
    text += QStringLiteral(";Text=") + QuotedFilterValue(Filter.Text);
  if (Filter.FromChecked)
    text += Format(QStringLiteral(";FormDate=%d"), {static_cast<int>(std::floor(Filter.FromDate))});
  if (Filter.ToChecked)
    text += Format(QStringLiteral(";ToDate=%d"), {static_cast<int>(std::floor(Filter.ToDate))});
  if (Filter.OlderOneYear)
    text += QStringLiteral(";OlderOneYear=1");
  return text;
}

TInvoiceReportFilter ReadInvoiceReportFilter(const QString& Text, TDateTime Today) {
  // Empty parts are skipped, so doubled or trailing separators add nothing.
  TStringList values;
  for (const QString& part : SplitFilterText(Text))
    if (!part.isEmpty())
      values.Add(part);
  // Reads a whole number stored under Name and ignores surrounding spaces; a missing, empty or
  // non-numeric value yields Default.
  const auto integer = [&values](const QString& Name, int Default) {
    bool ok = false;
    const int value = values.Values(Name).trimmed().toInt(&ok);
    return ok ? value : Default;
  };
  TInvoiceReportFilter filter;
  // 255 holds all five status bits, so text without a status reads back as all statuses.
  filter.StatusMask = integer(QStringLiteral("Status"), 255);
  filter.Text = values.Values(QStringLiteral("Text"));
  const int from = integer(QStringLiteral("FormDate"), 0);
  // A day number of 0 or less counts as not set: the box stays unticked and the date falls back to
  // 91 days before Today, so Today 45091 gives 45000.
  filter.FromChecked = from > 0;
  filter.FromDate = from > 0 ? from : DateOf(Today) - 91;
  const int to = integer(QStringLiteral("ToDate"), 0);
  filter.ToChecked = to > 0;
  filter.ToDate = to > 0 ? to : DateOf(Today);
  // Any stored value above 0 turns the year filter on; a missing value reads as off.
  filter.OlderOneYear = integer(QStringLiteral("OlderOneYear"), 0) > 0;
  return filter;
}

int InvoiceAgeDays(TDateTime Date, TDateTime Now) {
  // Both values count days, so their difference is an age in days: 2.6 rounds to 3, and a future
  // date gives a negative age.
  return static_cast<int>(Round(Now - Date));
}

QString InvoiceReportSortKey(int Days, const QString& Number) {
  // Older invoices have more days: the key counts down from a bound that no age reaches, so that the text order is
  // the order of days, oldest first; a future date gives fewer days than today and comes after it.
  constexpr int Bound = 5000000;
  // With Days = 30 the rank is 4999970 and the key is "4999970|A12". Today gives 5000000 and two
  // days ahead gives 5000002, so both sort after every past invoice. The clamp holds rank within 0
  // to 9999999, where 7-digit padding keeps text order equal to number order.
  const int rank = std::clamp(Bound - Days, 0, 2 * Bound - 1);
  return Format(QStringLiteral("%.7d|%s"), {rank, Number});
}

QString InvoiceDaysText(const TQuillonInvoice& Invoice, int Days) {
  const QString finalDate = FormatDateTime(FormatSettings().ShortDateFormat, Invoice.FinalDate());
  switch (Invoice.Status()) {
    case TQuillonInvoiceStatus::isSubmitted:
    case TQuillonInvoiceStatus::isApproved:
      // Past the due period only the extra days are counted: a due period of 30 with 45 days gives
      // "15 days overdue", while at exactly 30 days the text is still "30 days ago".
      if (Invoice.GetDuePeriod() < Days)
        return Format(QStringLiteral("%d days overdue"), {Days - Invoice.GetDuePeriod()});
      return Format(QStringLiteral("%d days ago"), {Days});
    case TQuillonInvoiceStatus::isPaid: return Format(QStringLiteral("payed on %s"), {finalDate});
    case TQuillonInvoiceStatus::isRejected: return Format(QStringLiteral("Rejected on %s"), {finalDate});
    case TQuillonInvoiceStatus::isDraft: break;
  }
  // Drafts, and any status value not listed in the switch, get the plain age text.
  return Format(QStringLiteral("%d days ago"), {Days});
}

const std::array<TInvoiceReportSection, 4>& InvoiceReportSections() {
  using S = TQuillonInvoiceStatus;
  // Built on the first call and shared afterwards; the array's order is the order in which the
  // sections are returned.
  static const std::array<TInvoiceReportSection, 4> sections{
      TInvoiceReportSection{QStringLiteral("Open invoices"), {S::isSubmitted, S::isApproved}},
      TInvoiceReportSection{QStringLiteral("Draft invoices"), {S::isDraft}},
      TInvoiceReportSection{QStringLiteral("Paid invoices"), {S::isPaid}},
      TInvoiceReportSection{QStringLiteral("Rejected invoices"), {S::isRejected}}};
  return sections;
}

std::vector<TQuillonInvoice*> SectionInvoices(const std::vector<TQuillonInvoice*>& Invoices,
                                              const TInvoiceReportSection& Section, TDateTime Now) {
  std::vector<std::pair<QString, TQuillonInvoice*>> keyed;
  // An invoice is taken when its status is one of the section's statuses; the four sections in the
  // table take distinct statuses, so no invoice lands in two of them.
  for (TQuillonInvoice* invoice : Invoices)
    if (std::find(Section.Statuses.begin(), Section.Statuses.end(), invoice->Status()) != Section.Statuses.end())
      keyed.emplace_back(InvoiceReportSortKey(InvoiceAgeDays(invoice->Date(), Now), invoice->Number()), invoice);
  // Keys compare case-insensitively, and the stable sort keeps the input order of invoices whose
  // keys are equal.
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first.compare(b.first, Qt::CaseInsensitive) < 0; });
  std::vector<TQuillonInvoice*> sorted;
  sorted.reserve(keyed.size());
  for (const auto& entry : keyed)
    sorted.push_back(entry.second);
  return sorted;
}

TInvoiceReportTotals SectionTotals(const std::vector<TQuillonInvoice*>& Invoices) {
  // Each invoice's figures are whole cents: summed as such, the section's totals add up as its rows do.
  int64_t excl = 0, vat = 0, inc = 0;
  for (const TQuillonInvoice* invoice : Invoices) {
    excl += AmountCents(invoice->TotalExclVAT());
    vat += AmountCents(invoice->TotalVAT());
    inc += AmountCents(invoice->TotalIncVAT());
  }
  // The cent sums are turned back into money only once, after every row has been added.
  return {CentsToMoney(excl), CentsToMoney(vat), CentsToMoney(inc)};
}
