/*
 * Decides which activities an invoice may take, gathers them from projects, summarises them and
 * books them. CollectInvoiceActivities asks CollectedProjects which projects an option covers and
 * fills the list through CollectProjectActivities, which keeps only activities that are not
 * deleted and pass IsCollectedActivity. BuildInvoiceSummary turns a list into invoice items under
 * a kind and a grouping, such as one from BookingGrouping. BookInvoiceActivities writes the
 * invoice number into the activities that BooksTaskType accepts and then rebuilds that invoice's
 * lines.
 */
#include "QuillonCreateInvoiceRules.h"

#include "base/Format.h"

bool IsCollectedActivity(const TQuillonActivity& Activity, const TInvoiceDateRange& Range) {
  if (Activity.StatusType() != TQuillonStatusType::qlsOpen || !Activity.InvoiceNumber().isEmpty())
    return false;
  // A bound of 1 or less is no limit, so the default range {} accepts any open activity without an
  // invoice number.
  const bool hasFrom = Range.From > 1;
  const bool hasTo = Range.To > 1;
  if (!hasFrom && !hasTo)
    return true;
  const TDateTime start = Activity.StartTime();
  const TDateTime end = Activity.EndTime();
  // The To date holds its whole day: the range ends at the first moment of the next day.
  const TDateTime toEnd = Range.To + 1;
  // Example: From 10, To 12 (toEnd 13) and an activity from 9.5 to 10.5. It is left out here
  // because it starts before From. With Partial it is kept because it ends after From and starts
  // before toEnd.
  if (!Range.Partial)
    return (!hasFrom || start >= Range.From) && (!hasTo || end <= toEnd);
  return (!hasFrom || end >= Range.From) && (!hasTo || start < toEnd);
}

void CollectProjectActivities(const TQuillonProject& Project, const TInvoiceDateRange& Range,
                              TQuillonActivityList& List) {
  const TQuillonActivityListOwner& activities = Project.Activities();
  const qsizetype count = activities.Count();
  for (qsizetype i = 0; i < count; ++i) {
    TQuillonActivity* activity = activities.GetActivity(i);
    // IsCollectedActivity does not look at Deleted, so deleted activities are filtered out here.
    if (!activity->Deleted() && IsCollectedActivity(*activity, Range))
      List.Add(activity);
  }
}

std::vector<TQuillonProject*> CollectedProjects(TInvoiceCollectOption Option, const TQuillonProject& Project) {
  std::vector<TQuillonProject*> projects;
  const TQuillonProjectList& all = Project.Quillon()->Projects();
  switch (Option) {
    // Selected activities come from no project; the caller's list stays as it is.
    case TInvoiceCollectOption::icoSelectedActivities: break;
    case TInvoiceCollectOption::icoProject: projects.push_back(const_cast<TQuillonProject*>(&Project)); break;
    case TInvoiceCollectOption::icoClient:
    case TInvoiceCollectOption::icoAllProjects: {
      const bool byClient = Option == TInvoiceCollectOption::icoClient;
      // Without a client number the result is empty, since comparing empty numbers would match
      // every project that has no client.
      if (byClient && Project.ClientNumber().isEmpty())
        break;
      for (qsizetype i = 0; i < all.Count(); ++i) {
        TQuillonProject* project = all.GetProject(i);
        if (project->Archived() || !project->IsInvoiceable())
          continue;
        if (byClient && project->ClientNumber() != Project.ClientNumber())
          continue;
        projects.push_back(project);
      }
      break;
    }
  }
  return projects;
}

void CollectInvoiceActivities(TInvoiceCollectOption Option, const TQuillonProject& Project,
                              const TInvoiceDateRange& Range, TQuillonActivityList& List) {
  // Returns before Clear, so the selection survives.
  if (Option == TInvoiceCollectOption::icoSelectedActivities)
    return;
  // The list is replaced, not appended to. Each project appears once in the vector, so no activity
  // is added twice.
  List.Clear();
  for (TQuillonProject* project : CollectedProjects(Option, Project))
    CollectProjectActivities(*project, Range, List);
}

TQuillonActivity* ProjectInvoiceSeed(const TQuillonProject& Project, QString& Message) {
  Message.clear();
  if (!Project.IsInvoiceable()) {
    Message = QStringLiteral("This project cannot be invoiced");
    return nullptr;
  }
  const TQuillonActivityListOwner& activities = Project.Activities();
  for (qsizetype i = 0; i < activities.Count(); ++i) {
    TQuillonActivity* activity = activities.GetActivity(i);
    if (!activity->Deleted() && IsCollectedActivity(*activity, {}))  // no date range: every open one
      return activity;
  }
  Message = QStringLiteral("There are no activities to invoice in this project.");
  return nullptr;
}

bool HasInvoicedActivity(const TQuillonActivityList& List) {
  for (qsizetype i = 0; i < List.Count(); ++i)
    if (!List.GetActivity(i)->InvoiceNumber().isEmpty())
      return true;
  return false;
}

bool HasBudgetActivity(const TQuillonActivityList& List) {
  for (qsizetype i = 0; i < List.Count(); ++i)
    if (List.GetActivity(i)->TaskType() == TQuillonTaskType::ttBudget)
      return true;
  return false;
}

QString InvoiceClientNumber(const TQuillonActivityList& List) {
  for (qsizetype i = 0; i < List.Count(); ++i) {
    const QString& number = List.GetActivity(i)->Project()->ClientNumber();
    if (!number.isEmpty())
      return number;
  }
  return {};
}

bool BooksTaskType(TQuillonTaskType TaskType, TQuillonInvoiceKind Kind, bool IncludeSelected) {
  // Example: budget kind without the box gives true for a budget activity and false for others.
  // Activities kind gives the reverse. Overspend and the ticked box book everything.
  if (IncludeSelected || Kind == TQuillonInvoiceKind::qlikOverspend)
    return true;
  const bool budget = TaskType == TQuillonTaskType::ttBudget;
  return Kind == TQuillonInvoiceKind::qlikBudget ? budget : !budget;
}

bool SummarisesTaskType(TQuillonTaskType TaskType, TQuillonInvoiceKind Kind, bool IncludeSelected) {
  // Only the budget kind hides lines, and only non-budget ones while the box is unticked.
  return Kind != TQuillonInvoiceKind::qlikBudget || IncludeSelected || TaskType == TQuillonTaskType::ttBudget;
}

void BuildInvoiceSummary(const TQuillonActivityList& Activities, TQuillonInvoiceKind Kind, bool IncludeSelected,
                         TQuillonInvoiceGrouping Grouping, TQuillonInvoiceItemList& Items) {
  Items.Clear();
  TQuillonInvoiceActivityList copies;
  for (qsizetype i = 0; i < Activities.Count(); ++i) {
    const TQuillonActivity* activity = Activities.GetActivity(i);
    if (!activity->Deleted() && SummarisesTaskType(activity->TaskType(), Kind, IncludeSelected))
      copies.AddActivity(*activity);
  }
  Items.ComputeTimeLines(copies, Grouping, true);
  // The kind is set on each item after ComputeTimeLines has built the lines.
  for (qsizetype i = 0; i < Items.Count(); ++i)
    Items.GetInvoiceItem(i)->SetInvoiceKind(Kind);
}

TQuillonInvoiceGrouping BookingGrouping(const TQuillonInvoiceList& Invoices, const TInvoiceBookingChoice& Choice) {
  // A chosen draft lends its own grouping; a choice with no draft falls back to iaTask.
  if (!Choice.CreateNew)
    return Choice.Existing ? Choice.Existing->Grouping() : TQuillonInvoiceGrouping::iaTask;
  // A new invoice takes the grouping of the last invoice in the list, or iaTask when the list is
  // empty.
  return Invoices.IsEmpty() ? TQuillonInvoiceGrouping::iaTask : Invoices.GetInvoice(Invoices.Count() - 1)->Grouping();
}

std::vector<TQuillonInvoice*> DraftInvoices(const TQuillonInvoiceList& Invoices) {
  std::vector<TQuillonInvoice*> drafts;
  for (qsizetype i = 0; i < Invoices.Count(); ++i)
    if (Invoices.GetInvoice(i)->Status() == TQuillonInvoiceStatus::isDraft)
      drafts.push_back(Invoices.GetInvoice(i));
  return drafts;
}

QString DraftInvoiceText(const TQuillonInvoice& Invoice) {
  return Format(QStringLiteral("%s %s (%s)"),
                {Invoice.Number(), FormatDateTime(FormatSettings().ShortDateFormat, Invoice.Date()),
                 Invoice.ClientNumber()});
}

int InvoiceTypeValue(TQuillonInvoiceKind Kind) {
  switch (Kind) {
    case TQuillonInvoiceKind::qlikBudget: return 1;
    case TQuillonInvoiceKind::qlikOverspend: return 2;
    default: return 0;
  }
}

// The inverse of InvoiceTypeValue for 0, 1 and 2; any other stored value reads as activities.
TQuillonInvoiceKind InvoiceKindOfType(int Value) {
  switch (Value) {
    case 1: return TQuillonInvoiceKind::qlikBudget;
    case 2: return TQuillonInvoiceKind::qlikOverspend;
    default: return TQuillonInvoiceKind::qlikActivities;
  }
}

QString NumberInUseText(const QString& Number) {
  return Format(QStringLiteral("The invoice number \"%s\" is already in use. Please enter another number."),
                {Number});
}

TQuillonInvoice* BookInvoiceActivities(TQuillonInvoiceList& Invoices, const TInvoiceBookingChoice& Choice,
                                       const TQuillonActivityList& Activities, QString& Error) {
  Error.clear();
  // Checked before any invoice is added, so a refused selection leaves the list unchanged.
  if (HasInvoicedActivity(Activities)) {
    Error = AlreadyInvoicedText;
    return nullptr;
  }
  TQuillonInvoice* invoice = nullptr;
  if (Choice.CreateNew) {
    const QString number = Choice.NewNumber.trimmed();
    invoice = Invoices.AddNew(number);
    // A null from AddNew is reported as the trimmed number already being in use.
    if (!invoice) {
      Error = NumberInUseText(number);
      return nullptr;
    }
    invoice->SetClientNumber(Choice.ClientNumber);
  } else {
    invoice = Choice.Existing;
    // The chosen draft is checked against the current list and its status. A pointer no longer
    // listed or no longer a draft books nothing.
    if (!invoice || Invoices.IndexOf(invoice) < 0 || invoice->Status() != TQuillonInvoiceStatus::isDraft) {
      Error = NoDraftText;
      return nullptr;
    }
  }
  // The kind is set whenever booking goes ahead, even if the loop below skips every activity.
  invoice->SetInvoiceKind(Choice.Kind);
  for (qsizetype i = 0; i < Activities.Count(); ++i) {
    TQuillonActivity* activity = Activities.GetActivity(i);
    // Skipped activities keep an empty invoice number and stay open to a later invoice.
    if (!BooksTaskType(activity->TaskType(), Choice.Kind, Choice.IncludeSelected))
      continue;
    activity->SetInvoiceNumber(invoice->Number());
    activity->SetModified();
  }
  // Lines are rebuilt once, after every accepted activity carries the number.
  Invoices.UpdateInvoiceItems(invoice);
  return invoice;
}
