/*
 * Rules of the project page that need no widgets: each function takes model objects or plain
 * values and returns a decision, a layout, a colour or a name. AddToSums adds one activity's
 * figures, ComputeSums applies it across a list, and TotalsRows turns the open sums into the
 * totals grid's three rows. HourTableColumns sets the column order that LayoutHourTable and
 * ActivityCellColor index into, with Description fixed at HourTableDescriptionCol. HeldIdentifiers
 * and OtherEditableProjects read the root object's project list. PrepareImportChild relies on a
 * set built beforehand by HeldIdentifiers.
 */
#include "ProjectPageRules.h"

#include "base/Format.h"
#include "model/QuillonInvoices.h"
#include "treefile/TreeFiler.h"

#include <QDir>
#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace {

// A linear search of the listed types; true when type is among them.
bool OneOf(TQuillonUserType type, std::initializer_list<TQuillonUserType> types) {
  return std::find(types.begin(), types.end(), type) != types.end();
}

using UT = TQuillonUserType;

}  // namespace

// Owner and Moderator get every flag; ReadWrite gets all but the header; Personal only add/delete;
// ReadOnly only hide-inactive. Any type not listed still gets Export, and Invoice always follows
// the caller's flag.
TProjectControlsState ProjectControlsFor(TQuillonUserType UserType, bool Invoiceable) {
  TProjectControlsState s;
  s.ProjectHeader = OneOf(UserType, {UT::utOwner, UT::utModerator});
  s.ActivityCommands = OneOf(UserType, {UT::utOwner, UT::utReadWrite, UT::utModerator});
  s.AddDelete = OneOf(UserType, {UT::utOwner, UT::utReadWrite, UT::utPersonal, UT::utModerator});
  s.HideInactive = OneOf(UserType, {UT::utOwner, UT::utReadWrite, UT::utReadOnly, UT::utModerator});
  s.Export = true;
  s.Invoice = Invoiceable;
  return s;
}

// Every flag keeps its default member initialiser, false.
TProjectControlsState NoProjectControls() {
  return {};
}

// The checks run in order. No project gives the selection text; an invoiceable project gives
// empty. A user who is neither owner nor named invoicer gets the role refusal. Anyone left (owner
// or invoicer, yet not invoiceable) gets the hidden-prices text.
QString MakeInvoiceRefusal(const TQuillonProject* Project) {
  if (!Project)
    return QStringLiteral("Select a project to make an invoice of its activities.~Make invoice");
  if (Project->IsInvoiceable())
    return {};
  if (Project->UserType() != UT::utOwner && !Project->CloudSettings().Invoicer())
    return QStringLiteral("Only the owner of this shared project and the users it names as invoicers can make "
                          "invoices of it.~Make invoice");
  return QStringLiteral("The prices of this shared project are hidden for you, so its activities cannot be "
                        "invoiced.~Make invoice");
}

bool MayToggleTimerInPast(TQuillonUserType UserType) {
  return OneOf(UserType, {UT::utOwner, UT::utReadWrite, UT::utPersonal, UT::utModerator});
}

bool MayChangeIcon(TQuillonUserType UserType) {
  return OneOf(UserType, {UT::utOwner, UT::utModerator});
}

// Column 0 is the fixed column, as tall as the row height. The eleven base columns occupy indices
// 0 to 10, and Description sits at 6, matching HourTableDescriptionCol.
std::vector<THourTableColumn> HourTableColumns(bool Shared, bool UseInvoices, const QString& CurrencyGridFormat,
                                               int RowHeight) {
  std::vector<THourTableColumn> columns = {
      {QString(), QString(), QString(), QString(), RowHeight},
      {QStringLiteral("StartDate"), QStringLiteral("In date"), QStringLiteral("&Date"), QString(), 75},
      {QStringLiteral("StartTime"), QStringLiteral("In time"), QStringLiteral("&Time"),
       QStringLiteral("Sets the start time of the activity. When the start time is changed, the end time is changed "
                      "accordingly.~StartTime"),
       60},
      {QStringLiteral("EndDate"), QStringLiteral("Out date"), QStringLiteral("&Date"), QString(), 75},
      {QStringLiteral("EndTime"), QStringLiteral("Out time"), QStringLiteral("&Time"),
       QStringLiteral("Sets the end time of the activity. When the end time is changed, the duration is changed "
                      "accordingly; a running activity stops.~EndTime"),
       60},
      {QStringLiteral("Duration"), QStringLiteral("Duration"), QStringLiteral("&Duration"),
       QStringLiteral("Sets the duration of the activity. When the duration is changed, the end time is changed "
                      "accordingly.~Duration"),
       75},
      {QStringLiteral("Description"), QStringLiteral("Description"), QStringLiteral("$"),
       QStringLiteral("Describes the activity. The description shows on the desktop panel while the activity runs "
                      "and in reports and invoices.~Description"),
       100},
      {QStringLiteral("Status"), QStringLiteral("Status"), QStringLiteral("lookuplist string"),
       QStringLiteral("Sets the activity status. When a status is closed, the acticity will be hidden. You can add "
                      "extra status types in the configuration~Status"),
       75},
      {QStringLiteral("Task"), QStringLiteral("Task"), QStringLiteral("lookuplist string"),
       QStringLiteral("Sets the activity task. This activity task defines the price and can also be used for "
                      "filtering in reports. You can add extra tasks in the configuration~Activity"),
       75},
      {QStringLiteral("Price"), QStringLiteral("Price"), CurrencyGridFormat,
       QStringLiteral("Sets the price per hour. The price is also used for consequent activities with the same "
                      "activity task. You can define a default activity price in the configuration.~Price"),
       75},
      {QStringLiteral("Total"), QStringLiteral("Total"), QStringLiteral("r") + CurrencyGridFormat,
       QStringLiteral("Returns the total price of this activity, which is the result of the duraction x "
                      "price.~Total"),
       75},
  };
  // User is appended before Invoice, so Invoice lands at index 12 for a shared project and at 11
  // otherwise.
  if (Shared)
    columns.push_back({QStringLiteral("User"), QStringLiteral("User"), QStringLiteral("r$"), QString(), 75});
  if (UseInvoices)
    columns.push_back({QStringLiteral("Invoice"), QStringLiteral("Invoice"), QStringLiteral("r$"), QString(), 100});
  return columns;
}

// The Description column absorbs the free width. When the free width is short, Invoice is narrowed
// first and End date is hidden next. Only after that is the shortfall recorded as a need for both
// scroll bars.
THourTableLayout LayoutHourTable(std::vector<int> Widths, int TableWidth, int ScrollBarWidth, int EndDateCol,
                                 int InvoiceCol, int UserCol, const std::array<int, 3>& TotalsWidths,
                                 int (*Scale)(int)) {
  THourTableLayout layout;
  // Free width is the table minus the scroll bar, minus each other column plus one each. Example:
  // 800 − 17 − (600 + 10) for ten other columns leaves 173.
  int free = TableWidth - ScrollBarWidth;
  for (size_t i = 0; i < Widths.size(); ++i)
    if (static_cast<int>(i) != HourTableDescriptionCol)
      free -= Widths[i] + 1;
  const int minimum = Scale(100);
  // Invoice gives up at most the shortfall and never drops below Scale(25). Example with an
  // identity Scale: free 60 and invoice 100 give max(60, 25) = 60, so free becomes 100.
  if (free < minimum && InvoiceCol >= 0) {
    int& invoice = Widths[static_cast<size_t>(InvoiceCol)];
    const int narrowed = std::max(invoice - (minimum - free), Scale(25));
    if (narrowed < invoice) {
      free += invoice - narrowed;
      invoice = narrowed;
    }
  }
  // End date is hidden only below the minimum and reshown at Scale(75) only above Scale(200). A
  // free width between the two leaves it as it is.
  if (EndDateCol >= 0) {
    int& endDate = Widths[static_cast<size_t>(EndDateCol)];
    if (free < minimum && endDate > 0) {
      free += endDate;
      endDate = 0;
    } else if (free > Scale(200) && endDate <= 0) {
      endDate = Scale(75);
      free -= endDate;
    }
  }
  // The flag records the shortfall before the clamp, so Description is never narrower than the
  // minimum, even when the table then scrolls.
  layout.BothScrollBars = free < minimum;
  if (free < minimum)
    free = minimum;
  // This guards a width list shorter than the column layout.
  if (static_cast<size_t>(HourTableDescriptionCol) < Widths.size())
    Widths[HourTableDescriptionCol] = free;
  // The totals grid's fourth column spans Invoice and User, each counted with one extra, and is 0
  // when both are absent.
  int fourth = 0;
  if (InvoiceCol >= 0)
    fourth += Widths[static_cast<size_t>(InvoiceCol)] + 1;
  if (UserCol >= 0)
    fourth += Widths[static_cast<size_t>(UserCol)] + 1;
  layout.TotalsFourthColumn = fourth;
  layout.TotalsWidth = TotalsWidths[0] + TotalsWidths[1] + TotalsWidths[2] + fourth + 3;
  layout.Widths = std::move(Widths);
  return layout;
}

// Priority runs as follows. A status that is not open gives grey and overrides everything,
// warnings included. Otherwise the running state sets the colour, budget tasks replace it with red
// shades, and warnings replace all of that. An odd Index picks the alternate shade.
TColor ActivityCellColor(const TQuillonActivity& Activity, int Index, int Col, TDateTime NowValue) {
  const bool odd = Index % 2 != 0;
  if (Activity.StatusType() != TQuillonStatusType::qlsOpen)
    return odd ? 0xDFDFDF : 0xD4D4D4;
  const bool budget = Activity.TaskType() == TQuillonTaskType::ttBudget;
  TColor color;
  switch (Activity.ActiveState()) {
    case TQuillonActiveState::asActive: color = RunningHereColor; break;
    case TQuillonActiveState::asRemote: color = RunningElsewhereColor; break;
    default: color = odd ? 0xF4F4F4 : 0xFFFFFF; break;
  }
  if (budget)
    color = odd ? 0xFFDADA : 0xFFD0D0;
  const TDateTime start = Activity.StartTime();
  const TDateTime end = Activity.EndTime();
  // Warnings: a Duration cell (col 5) over 1 for a non-budget activity, an EndTime cell (col 4)
  // whose start lies after its end, or a StartDate cell (col 1) whose start is more than 730
  // before NowValue.
  if ((Col == 5 && !budget && end - start > 1) || (Col == 4 && start > end) || (Col == 1 && NowValue - start > 730))
    color = WarningColor;
  return color;
}

// Task types outside the switch add nothing, the same as deleted activities.
void AddToSums(THourTableSums& Sums, const TQuillonActivity& Activity) {
  if (Activity.Deleted())
    return;
  const bool open = Activity.StatusType() == TQuillonStatusType::qlsOpen;
  const TDateTime duration = Activity.Duration();
  const double amount = Activity.DisplayEuro();
  switch (Activity.TaskType()) {
    case TQuillonTaskType::ttStandard:
    case TQuillonTaskType::ttFixPrice:
      Sums.TotalHours += duration;
      Sums.TotalEuro += amount;
      if (open) {
        Sums.TotalHoursOpen += duration;
        Sums.TotalEuroOpen += amount;
      }
      break;
    case TQuillonTaskType::ttBudget:
      Sums.BudgetHours += duration;
      Sums.BudgetEuro += amount;
      if (open) {
        Sums.BudgetHoursOpen += duration;
        Sums.BudgetEuroOpen += amount;
      }
      break;
  }
}

// Starts from zeroed sums and adds each listed activity, deleted ones included in the walk but
// counting nothing.
THourTableSums ComputeSums(const TQuillonActivityList& List) {
  THourTableSums sums;
  for (qsizetype i = 0; i < List.Count(); ++i)
    AddToSums(sums, *List.GetActivity(i));
  return sums;
}

// The Budget row leaves each cell empty while its open budget value is 0. The Spend row always
// shows both cells.
std::array<TTotalsRow, 3> TotalsRows(const THourTableSums& s) {
  std::array<TTotalsRow, 3> rows;
  rows[0] = {QStringLiteral("Budget"), s.BudgetHoursOpen > 0, s.BudgetHoursOpen, s.BudgetEuroOpen > 0,
             s.BudgetEuroOpen};
  rows[1] = {QStringLiteral("Spend"), true, s.TotalHoursOpen, true, s.TotalEuroOpen};
  // With no budget amount, hours decide; otherwise only amounts decide. Example: budget 500 and
  // spent 600 is not under, so the sign is −1, the row reads Overspend 100, and its hours get the
  // same sign.
  const bool under = (s.BudgetEuroOpen < 1e-9 && s.BudgetHoursOpen > s.TotalHoursOpen) ||
                     s.BudgetEuroOpen > s.TotalEuroOpen;
  const double sign = under ? 1 : -1;
  rows[2] = {under ? QStringLiteral("Underspend") : QStringLiteral("Overspend"), s.BudgetHoursOpen > 0,
             sign * (s.BudgetHoursOpen - s.TotalHoursOpen), s.BudgetEuroOpen > 0,
             sign * (s.BudgetEuroOpen - s.TotalEuroOpen)};
  return rows;
}

// An activity booked on no invoice is allowed. The activity must belong to a project, whose
// pointer is used without a check.
TInvoiceGuard InvoiceGuardFor(const TQuillonActivity& Activity, bool Deleting) {
  if (Activity.InvoiceNumber().isEmpty())
    return {};
  const TQuillonProject* project = Activity.Project();
  const TQuillonInvoice* invoice = project->Quillon()->Invoices().GetByName(Activity.InvoiceNumber());
  // If the invoice is missing, a local project (dbID 0) asks, and in a shared one an owner or
  // moderator asks while anyone else is refused.
  if (!invoice) {
    if (project->dbID() == 0)
      return {TInvoiceGuardStep::igAsk,
              QStringLiteral("The associated invoice cannot be found. Are you sure to continue editing?")};
    const TQuillonUserType type = project->UserType();
    if (type == UT::utOwner || type == UT::utModerator)
      return {TInvoiceGuardStep::igAsk,
              QStringLiteral("The associated invoice is not available. Changing this activity might change a remote "
                             "invoice. Are you sure to continue?")};
    return {TInvoiceGuardStep::igRefuse, QStringLiteral("You cannot change activity.")};
  }
  // A submitted invoice asks for edits and deletes alike. A closed invoice asks before a delete
  // but refuses an edit. A draft asks only before a delete.
  switch (invoice->Status()) {
    case TQuillonInvoiceStatus::isSubmitted:
      return {TInvoiceGuardStep::igAsk,
              QStringLiteral("The associated invoice is submitted and changing this activity will change the "
                             "submitted invoice. Are you sure?")};
    case TQuillonInvoiceStatus::isApproved:
    case TQuillonInvoiceStatus::isPaid:
    case TQuillonInvoiceStatus::isRejected:
      if (Deleting)
        return {TInvoiceGuardStep::igAsk,
                QStringLiteral("The associated invoice is closed. This means when you delete the corresponding "
                               "activities, you cann't set the invoice back to an editable draft. Are you sure?")};
      return {TInvoiceGuardStep::igRefuse, QStringLiteral("The associated invoice is closed. Cannot change activity.")};
    case TQuillonInvoiceStatus::isDraft:
      if (Deleting)
        return {TInvoiceGuardStep::igAsk,
                QStringLiteral("Changing this activity will change the associated draft invoice. Are you sure?")};
      return {};
  }
  return {};
}

// If the caller does not want the duration kept, the answer is false. In the start-time column,
// only an inactive activity with a non-zero duration qualifies. In the date column, only an
// activity running here is excluded.
bool StartEditKeepsDuration(bool KeepDuration, TQuillonActiveState State, TDateTime Duration,
                            TDateTime DefaultDuration, bool StartTimeColumn) {
  if (!KeepDuration)
    return false;
  if (StartTimeColumn) {
    if (State != TQuillonActiveState::asInactive || Duration == 0)
      return false;
  } else if (State == TQuillonActiveState::asActive) {
    return false;
  }
  // A duration equal to the default, within 1e-9, is not kept. For example, with KeepDuration set
  // and an inactive activity, 2 against a default of 1 is kept but 1 is not.
  return std::abs(Duration - DefaultDuration) >= 1e-9;
}

// Each character a file name cannot hold, and each control character, becomes '_'. The folder is
// joined with QDir, so Folder needs no trailing separator.
QString ExportFileName(const QString& Folder, const QString& ProjectName, TDateTime Time) {
  QString name = ProjectName;
  for (QChar& c : name)
    if (c == u'/' || c == u'\\' || c == u':' || c == u'*' || c == u'?' || c == u'"' || c == u'<' || c == u'>' ||
        c == u'|' || c.unicode() < 32)
      c = u'_';
  // A name of dots alone would leave the folder.
  if (!name.isEmpty() && name.count(u'.') == name.size())
    name.fill(u'_');
  return QDir(Folder).filePath(name + FormatDateTime(QStringLiteral(" dd-mm-yyyy hhnn"), Time) +
                               QStringLiteral(".quil"));
}

// Skips only the Target pointer; a null Target skips none and collects the identifiers of every
// project.
std::unordered_set<int64_t> HeldIdentifiers(const TQuillonProject* Target) {
  std::unordered_set<int64_t> held;
  const TQuillonProjectList& projects = GetQuillon()->Projects();
  for (qsizetype p = 0; p < projects.Count(); ++p) {
    const TQuillonProject* project = projects.GetProject(p);
    if (project == Target)
      continue;
    for (qsizetype a = 0; a < project->Activities().Count(); ++a)
      held.insert(project->Activities().GetActivity(a)->ID());
  }
  return held;
}

// Deletes every child named "Running", matched case-insensitively, walking backwards so the
// indices still to visit stay valid. The existence check skips the walk when there is none.
bool PrepareImportChild(TTreeFilerNode& Child, const std::unordered_set<int64_t>& Held) {
  const QString running = QStringLiteral("Running");
  for (int k = Child.GetNodeExists(running) ? Child.NodeCount() - 1 : -1; k >= 0; --k)
    if (Child.GetNodeByIndex(k)->Name().compare(running, Qt::CaseInsensitive) == 0)
      Child.DeleteNode(k);
  // A child without an ID, or with one that does not parse, reports false. Only a parsed ID found
  // in Held reports true.
  if (!Child.GetNodeExists(QStringLiteral("ID")))
    return false;
  uint64_t id = 0;
  return TryIdentifierFromText(Child.ReadString(QStringLiteral("ID"), QString()), id) &&
         Held.count(static_cast<int64_t>(id)) > 0;
}

// Every project except Source is kept when IsProjectEditor is true, in the root list's order; a
// null Source excludes nothing.
std::vector<TQuillonProject*> OtherEditableProjects(const TQuillonProject* Source) {
  std::vector<TQuillonProject*> projects;
  const TQuillonProjectList& all = GetQuillon()->Projects();
  for (qsizetype i = 0; i < all.Count(); ++i) {
    TQuillonProject* project = all.GetProject(i);
    if (project != Source && project->IsProjectEditor())
      projects.push_back(project);
  }
  return projects;
}
