#pragma once

// The rules of making an invoice, without widgets: which activities a choice of the "Create invoice" dialog
// collects, what the "Add Invoice..." dialog summarises and books under each kind of invoice, and the booking
// itself.

#include "base/DateTime.h"
#include "model/QuillonActivityKeys.h"
#include "model/QuillonInvoices.h"
#include "model/QuillonUnit.h"

#include <QString>
#include <QStringList>

// The choices of "Create invoice for:".
enum class TInvoiceCollectOption { icoSelectedActivities, icoProject, icoClient, icoAllProjects };

// The date range of a collection: From and To are dates (a value of 1 or less is no limit); To takes its whole day.
// Without Partial an activity must lie inside the range, with it overlap the range.
struct TInvoiceDateRange {
  TDateTime From = 0;
  TDateTime To = 0;
  bool Partial = false;
};

// An activity may be invoiced: open status type, no invoice number, within the range (a running activity ends
// now).
bool IsCollectedActivity(const TQuillonActivity& Activity, const TInvoiceDateRange& Range);
// Appends the project's collected activities in their order.
void CollectProjectActivities(const TQuillonProject& Project, const TInvoiceDateRange& Range,
                              TQuillonActivityList& List);
// The projects an option collects from: the project alone; every project that is not archived, is invoiceable and
// has the project's client number (none without a client number); every project that is not archived and is
// invoiceable. Selected activities collect from no project.
std::vector<TQuillonProject*> CollectedProjects(TInvoiceCollectOption Option, const TQuillonProject& Project);
// The list after OK: as it is for the selected activities, else replaced by the collected activities of the
// option's projects in project-list order (each project's activities walked once).
void CollectInvoiceActivities(TInvoiceCollectOption Option, const TQuillonProject& Project,
                              const TInvoiceDateRange& Range, TQuillonActivityList& List);

// The project menu's "Make Invoice": the project's first open activity without invoice number, which names the
// project to the "Create invoice" dialog; nullptr with Message set when the project cannot be invoiced or has
// nothing to invoice.
TQuillonActivity* ProjectInvoiceSeed(const TQuillonProject& Project, QString& Message);

// What the list holds: an activity booked already; a budget activity.
bool HasInvoicedActivity(const TQuillonActivityList& List);
bool HasBudgetActivity(const TQuillonActivityList& List);
// The client number of the first activity (in list order) whose project has one; empty when none has.
QString InvoiceClientNumber(const TQuillonActivityList& List);

// Whether an activity of the task type is booked under the kind: on an activities invoice a budget activity only
// with "Include selected activities"; on a budget invoice the other activities only with it; on an overspend
// invoice every activity, so that it bills the work less the budget, as its summary shows.
bool BooksTaskType(TQuillonTaskType TaskType, TQuillonInvoiceKind Kind, bool IncludeSelected);
// Whether a summary line of the task type is shown: on a budget invoice only budget lines unless "Include
// selected activities" is ticked.
bool SummarisesTaskType(TQuillonTaskType TaskType, TQuillonInvoiceKind Kind, bool IncludeSelected);
// The entry summary: the lines the invoice makes of the activities (of task types SummarisesTaskType shows),
// gathered by Grouping as the invoice gathers them, each with its hours, price, its task's VAT and the kind; so
// the summary's lines and totals are those the invoice bills.
void BuildInvoiceSummary(const TQuillonActivityList& Activities, TQuillonInvoiceKind Kind, bool IncludeSelected,
                         TQuillonInvoiceGrouping Grouping, TQuillonInvoiceItemList& Items);

// The draft invoices "Add to existing invoice" offers, in list order, and the text of each: "%s %s (%s)" of
// number, short date and client number.
std::vector<TQuillonInvoice*> DraftInvoices(const TQuillonInvoiceList& Invoices);
QString DraftInvoiceText(const TQuillonInvoice& Invoice);

// The stored value InvoiceType of a kind (0 activities, 1 budget, 2 overspend) and back (activities for any other
// value).
int InvoiceTypeValue(TQuillonInvoiceKind Kind);
TQuillonInvoiceKind InvoiceKindOfType(int Value);

// What OK of "Add Invoice..." books: a new invoice numbered NewNumber (the next number when empty) with the client
// number ClientNumber, or the draft Existing; the kind and the box "Include selected activities".
struct TInvoiceBookingChoice {
  bool CreateNew = true;
  QString NewNumber;
  QString ClientNumber;
  TQuillonInvoice* Existing = nullptr;
  TQuillonInvoiceKind Kind = TQuillonInvoiceKind::qlikActivities;
  bool IncludeSelected = false;
};
// The grouping of the invoice the choice books on: the draft's, or for a new invoice the last invoice's (which a
// new one takes), the default without one.
TQuillonInvoiceGrouping BookingGrouping(const TQuillonInvoiceList& Invoices, const TInvoiceBookingChoice& Choice);
// Books the activities the kind takes on the invoice (each gets its number and is marked modified), gives the
// invoice the kind and makes its lines from them; returns the invoice. Books nothing and returns nullptr with Error set when the new number is in
// use, when no draft is chosen, or when an activity is booked already.
TQuillonInvoice* BookInvoiceActivities(TQuillonInvoiceList& Invoices, const TInvoiceBookingChoice& Choice,
                                       const TQuillonActivityList& Activities, QString& Error);

// The texts the dialogs show.
inline const QString AlreadyInvoicedText =
    QStringLiteral("Your selection contains activities that are already invoiced.");
QString NumberInUseText(const QString& Number);
inline const QString NoDraftText = QStringLiteral("Please choose a draft invoice to add the activities to.");
inline const QString GoneText = SelectionGoneText(QStringLiteral("the invoice leaves them out"));
