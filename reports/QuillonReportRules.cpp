/*
 * Holds the report page's rules that need no controls: check-list state, the activity filter and
 * project list built from a filter state, stored settings written to and read from a tree node,
 * the template columns and their adjustment, the budget verdict, the invoice check and its
 * message, export file names and which navigation parts to collapse. The filter state is the
 * shared record: the page fills it from its controls, and every function here reads or changes
 * only that record or the node it is given. Loading expects the state's lists, users and clients
 * to be filled already, because stored entries are matched against them by text, name or number.
 */
#include "QuillonReportRules.h"

#include "base/Format.h"
#include "base/SysUtils.h"
#include "model/QuillonClients.h"
#include "treefile/TreeFiler.h"

#include <QSet>
#include <algorithm>
#include <cmath>

// An empty list counts as partially checked. Otherwise the select-all state follows the items: for
// example, 2 of 3 checked gives PartiallyChecked, 3 of 3 gives Checked and 0 of 3 gives Unchecked.
void UpdateSelectAllState(TReportCheckList& List) {
  const auto checked = std::count_if(List.Items.begin(), List.Items.end(), [](const auto& i) { return i.Checked; });
  if (List.Items.empty() || (checked > 0 && checked < static_cast<qsizetype>(List.Items.size())))
    List.SelectAll = Qt::PartiallyChecked;
  else
    List.SelectAll = checked > 0 ? Qt::Checked : Qt::Unchecked;
}

void ClickCheck(TReportCheckList& List, int Index) {
  // Row 0 is the select-all row, whose state is already toggled when this runs; a checked or
  // unchecked select-all sets every item to match. A partially checked one falls through to the
  // recount.
  if (Index == 0 && List.SelectAll != Qt::PartiallyChecked) {
    for (TReportCheckItem& item : List.Items)
      item.Checked = List.SelectAll == Qt::Checked;
    return;
  }
  UpdateSelectAllState(List);
}

TQuillonPeriodType TReportFilterState::Period() const {
  return EnumFromInt(PeriodType, TQuillonPeriodType::qlYear, TQuillonPeriodType::qlpNone);
}

QString TReportFilterState::SelectedClientNumber() const {
  // Index 0 stands for "no client", as do an out-of-range index and a null entry; all of them give
  // an empty number.
  if (ClientIndex <= 0 || ClientIndex >= static_cast<int>(Clients.size()) || !Clients[ClientIndex])
    return QString();
  return Clients[ClientIndex]->Number();
}

TQuillonFilter BuildFilter(const TReportFilterState& State) {
  TQuillonFilter filter;
  filter.SetStatusTypes({TQuillonStatusType::qlsOpen, TQuillonStatusType::qlsClosed});
  for (const TReportCheckItem& item : State.Status.Items)
    if (item.Checked && item.Object)
      filter.AddStatus(*static_cast<const TQuillonStatus*>(item.Object));
  // Dates are day counts, so trunc drops the time of day.
  if (State.FromChecked)
    filter.SetStartTime(std::trunc(State.FromDate));
  if (State.ToChecked)
    filter.SetEndTime(std::trunc(State.ToDate) + 1 - OneSecond);
  // A fully checked task list adds no task, which leaves the filter without any task restriction.
  if (State.Tasks.SelectAll != Qt::Checked)
    for (const TReportCheckItem& item : State.Tasks.Items)
      if (item.Checked && item.Object)
        filter.AddTask(*static_cast<const TQuillonTask*>(item.Object));
  // User index 0 means all users.
  if (State.UserIndex > 0 && State.UserIndex < State.Users.size())
    filter.AddUser(State.Users[State.UserIndex]);
  filter.SetIncludeInvoiced(!State.OnlyInvoiceable());
  return filter;
}

std::vector<TQuillonProject*> CountedProjects(const TReportFilterState& State) {
  const QString client = State.SelectedClientNumber();
  std::vector<TQuillonProject*> projects;
  // Project order follows the check list. When a client is picked, projects with any other client
  // number are dropped.
  for (const TReportCheckItem& item : State.Projects.Items) {
    auto* project = static_cast<TQuillonProject*>(item.Object);
    if (!item.Checked || !project)
      continue;
    if (State.OnlyInvoiceable() && !project->IsInvoiceable())
      continue;
    if (!client.isEmpty() && project->ClientNumber() != client)
      continue;
    projects.push_back(project);
  }
  return projects;
}

// ---------------------------------------------------------------------------------------------------------------
// Stored settings

namespace {

// A pointer to member lets the same loop store, load and recount each of the three check lists.
struct ListKey {
  const char* name;
  TReportCheckList TReportFilterState::*list;
};
constexpr ListKey ListKeys[] = {{"Projects", &TReportFilterState::Projects},
                                {"Tasks", &TReportFilterState::Tasks},
                                {"Status", &TReportFilterState::Status}};

// These are matched to State.Options by position, so Options must not hold more than these four
// entries.
constexpr const char* OptionKeys[] = {"OptionTimeColumns", "OptionPrices", "OptionArchived", "OptionDecimal"};

struct OptionalKey {
  const char* name;
  std::optional<bool> TReportFilterState::*option;
};
// Each key is written only when the state holds a value, and it is read back only into a state
// that already holds one.
constexpr OptionalKey OptionalKeys[] = {{"OptionShowUsers", &TReportFilterState::ShowUsers},
                                        {"OptionShowInvoiceable", &TReportFilterState::ShowInvoiceable},
                                        {"ShowBudgets", &TReportFilterState::ShowBudgets}};

QString Key(const char* prefix, const char* name) {
  return QString::fromLatin1(prefix) + QString::fromLatin1(name);
}

// A fully checked list is stored as the "All" flag alone. Otherwise the checked items' texts are
// written as Item0, Item1 and so on, so that loading can match them by text rather than by
// position.
void StoreList(const TReportCheckList& List, const char* Name, TTreeFilerNode& Data) {
  const bool all = List.SelectAll == Qt::Checked;
  Data.WriteBool(Key("All", Name), all);
  if (all)
    return;
  TTreeFilerNode* node = Data.GetNodeByName(Key("List", Name));
  int counter = 0;
  for (const TReportCheckItem& item : List.Items)
    if (item.Checked)
      node->WriteString(QStringLiteral("Item%1").arg(counter++), item.Text);
}

void LoadList(TReportCheckList& List, const char* Name, TTreeFilerNode& Data) {
  // Three stored forms are tried in turn. First is the "All" flag, whose default is the list's
  // current select-all state. Next is the list of texts. Last is a node named by the list alone
  // that holds one bool per item text. When none of them is found, every item ends up unchecked.
  if (Data.ReadBool(Key("All", Name), List.SelectAll == Qt::Checked)) {
    List.SelectAll = Qt::Checked;
    for (TReportCheckItem& item : List.Items)
      item.Checked = true;
    return;
  }
  const QString listKey = Key("List", Name);
  if (Data.GetNodeExists(listKey)) {
    TTreeFilerNode* node = Data.GetNodeByName(listKey);
    // Items whose text is not stored are unchecked, and every item that shares a stored text is
    // checked. SelectAll is left alone here and is recounted at the end of LoadReportSettings.
    QSet<QString> texts;
    for (int i = 0; i < node->NodeCount(); ++i) {
      const TTreeFilerNode* child = node->GetNodeByIndex(i);
      if (child->HasValue())
        texts.insert(child->AsString());
    }
    for (TReportCheckItem& item : List.Items)
      item.Checked = texts.contains(item.Text);
    return;
  }
  const QString legacyKey = QString::fromLatin1(Name);
  if (!Data.GetNodeExists(legacyKey)) {
    for (TReportCheckItem& item : List.Items)
      item.Checked = false;
    return;
  }
  TTreeFilerNode* legacy = Data.GetNodeByName(legacyKey);
  for (TReportCheckItem& item : List.Items)
    item.Checked = legacy->ReadBool(item.Text, false);
}

}  // namespace

void StoreReportSettings(const TReportFilterState& State, TTreeFilerNode& Data) {
  // Clearing the node first matters because loading treats the mere presence of FromDate and
  // ToDate as their check boxes. Without the clear, a date that was once stored would stay checked
  // after being unchecked.
  Data.RemoveChilds();
  Data.WriteBool(QStringLiteral("ReportTypeOverviews"), State.Overviews);
  Data.WriteBool(QStringLiteral("ReportTypeDetails"), State.Details);
  Data.WriteBool(QStringLiteral("ReportTypeTimeline"), State.Timeline);
  for (const ListKey& key : ListKeys)
    StoreList(State.*key.list, key.name, Data);
  Data.WriteInteger(QStringLiteral("PeriodType"), State.PeriodType);
  if (State.FromChecked)
    Data.WriteDouble(QStringLiteral("FromDate"), State.FromDate);
  if (State.ToChecked)
    Data.WriteDouble(QStringLiteral("ToDate"), State.ToDate);
  // The user is stored by name and the client by number, not by index, so loading can map them
  // onto lists whose order may have changed.
  if (State.UserIndex > 0 && State.UserIndex < State.Users.size())
    Data.WriteString(QStringLiteral("User"), State.Users[State.UserIndex]);
  const QString client = State.SelectedClientNumber();
  if (!client.isEmpty())
    Data.WriteString(QStringLiteral("Client"), client);
  for (size_t i = 0; i < State.Options.size(); ++i)
    Data.WriteBool(QString::fromLatin1(OptionKeys[i]), State.Options[i]);
  for (const OptionalKey& key : OptionalKeys)
    if ((State.*key.option).has_value())
      Data.WriteBool(QString::fromLatin1(key.name), *(State.*key.option));
}

void LoadReportSettings(TTreeFilerNode& Data, TReportFilterState& State) {
  // Every read defaults to the state's current value, so a missing key leaves that part of the
  // filters as it was.
  State.Overviews = Data.ReadBool(QStringLiteral("ReportTypeOverviews"), State.Overviews);
  State.Details = Data.ReadBool(QStringLiteral("ReportTypeDetails"), State.Details);
  State.Timeline = Data.ReadBool(QStringLiteral("ReportTypeTimeline"), State.Timeline);
  for (const ListKey& key : ListKeys)
    LoadList(State.*key.list, key.name, Data);
  // The period is clamped to the range 0 through qlYear.
  State.PeriodType = std::clamp(Data.ReadInteger(QStringLiteral("PeriodType"), State.PeriodType), 0,
                                static_cast<int>(TQuillonPeriodType::qlYear));
  State.FromChecked = Data.GetNodeExists(QStringLiteral("FromDate"));
  if (State.FromChecked)
    State.FromDate = Data.ReadDouble(QStringLiteral("FromDate"), State.FromDate);
  State.ToChecked = Data.GetNodeExists(QStringLiteral("ToDate"));
  if (State.ToChecked)
    State.ToDate = Data.ReadDouble(QStringLiteral("ToDate"), State.ToDate);
  const QString user = Data.ReadString(QStringLiteral("User"), QString());
  const qsizetype userIndex = user.isEmpty() ? -1 : State.Users.indexOf(user);
  // indexOf gives -1 for an unknown name, and an empty name gives -1 as well; both fall back to 0,
  // meaning all users.
  State.UserIndex = userIndex > 0 ? static_cast<int>(userIndex) : 0;
  const QString client = Data.ReadString(QStringLiteral("Client"), QString());
  State.ClientIndex = 0;
  // The search starts at 1 because index 0 means no client. An unknown number leaves the index at
  // 0.
  for (size_t i = 1; i < State.Clients.size() && !client.isEmpty(); ++i)
    if (State.Clients[i] && State.Clients[i]->Number() == client) {
      State.ClientIndex = static_cast<int>(i);
      break;
    }
  for (size_t i = 0; i < State.Options.size(); ++i)
    State.Options[i] = Data.ReadBool(QString::fromLatin1(OptionKeys[i]), State.Options[i]);
  for (const OptionalKey& key : OptionalKeys)
    if ((State.*key.option).has_value())
      State.*key.option = Data.ReadBool(QString::fromLatin1(key.name), *(State.*key.option));
  // The text-matching path leaves SelectAll stale, so the select-all state of all three lists is
  // recounted here.
  for (const ListKey& key : ListKeys)
    UpdateSelectAllState(State.*key.list);
}

QString ProjectSettingName(const QString& ProjectName) {
  // IsProjectSettingName checks only the "PROJ:" prefix, so any stored name that starts with it
  // counts as a project's own setting.
  return Format(QStringLiteral("PROJ:[%s]"), {ProjectName});
}

bool IsProjectSettingName(const QString& Name) {
  return Name.startsWith(QStringLiteral("PROJ:"));
}

// ---------------------------------------------------------------------------------------------------------------
// Columns

TReportColumns TemplateReportColumns(const QString& CurrencyGridFormat) {
  // AdjustReportColumns finds columns by the second field, the value name. The start-time column
  // has to stay first, because it is the one renamed to a date column.
  return {{QStringLiteral("In time"), QStringLiteral("StartTime"), QStringLiteral("&DateTime"), 130},
          {QStringLiteral("Out time"), QStringLiteral("EndTime"), QStringLiteral("&DateTime"), 130},
          {QStringLiteral("Task"), QStringLiteral("Task"), QStringLiteral("$"), 110},
          {QStringLiteral("Description"), QStringLiteral("Description"), QStringLiteral("$"), 270},
          {QStringLiteral("Status"), QStringLiteral("Status"), QStringLiteral("$"), 85},
          {QStringLiteral("User"), QStringLiteral("User"), QStringLiteral("$"), 85},
          {QStringLiteral("Hours"), QStringLiteral("Duration"), QStringLiteral("&Duration"), 75},
          {QStringLiteral("Price"), QStringLiteral("Price"), CurrencyGridFormat, 75},
          {QStringLiteral("Total"), QStringLiteral("Total"), CurrencyGridFormat, 75}};
}

QString DecimalHoursFormat(int32_t Resolution) {
  // The resolution is clamped to 0 to 4 decimals. For example, 2 gives "0.00", 0 gives "0" and 7
  // gives "0.0000".
  const int32_t decimals = std::clamp(Resolution, 0, 4);
  return decimals == 0 ? QStringLiteral("0") : QStringLiteral("0.") + QString(decimals, u'0');
}

void AdjustReportColumns(TReportColumns& Columns, bool TimeColumns, bool Users, bool Prices, bool Decimal,
                         int32_t Resolution) {
  const auto drop = [&Columns](const QString& name) {
    // Every column with the name is removed; a name that is not present changes nothing.
    std::erase_if(Columns, [&name](const TReportColumn& c) { return c.ValueName == name; });
  };
  if (!TimeColumns) {
    drop(QStringLiteral("EndTime"));
    // Once EndTime is gone, the first column, normally StartTime, is the only time column left, so
    // it is shown as a date.
    if (!Columns.empty()) {
      Columns.front().Title = QStringLiteral("Date");
      Columns.front().Format = QStringLiteral("&Date");
    }
  }
  if (!Users)
    drop(QStringLiteral("User"));
  if (!Prices) {
    drop(QStringLiteral("Price"));
    drop(QStringLiteral("Total"));
  }
  for (TReportColumn& column : Columns)
    if (column.ValueName == QLatin1String("Duration"))
      column.Format = Decimal ? DecimalHoursFormat(Resolution) : QStringLiteral("&Duration");
}

// ---------------------------------------------------------------------------------------------------------------
// Budget, invoice, export, navigation

TBudgetVerdict ComputeBudgetVerdict(double BudgetHours, double BudgetAmount, double SpentHours, double SpentAmount) {
  // Budgets below 1e-9 count as absent. Without an amount the verdict uses hours, and with neither
  // budget this same branch runs. An amount without hours uses the amount. With both budgets, the
  // amount alone picks the word. For example, a budget of 10 h and 1000 with 8 h and 900 spent
  // gives Underspend, an amount of 100 and 2 hours. A spend equal to the budget counts as
  // Overspend by 0.
  constexpr double none = 1e-9;
  const bool hasAmount = BudgetAmount >= none;
  const bool hasHours = BudgetHours >= none;
  TBudgetVerdict verdict;
  if (!hasAmount) {
    const bool under = BudgetHours > SpentHours;
    verdict.Word = under ? QStringLiteral("Underspend") : QStringLiteral("Overspend");
    verdict.Hours = under ? BudgetHours - SpentHours : SpentHours - BudgetHours;
  } else if (!hasHours) {
    const bool under = BudgetAmount > SpentAmount;
    verdict.Word = under ? QStringLiteral("Underspend") : QStringLiteral("Overspend");
    verdict.Amount = under ? BudgetAmount - SpentAmount : SpentAmount - BudgetAmount;
  } else {
    const bool under = BudgetAmount > SpentAmount;
    verdict.Word = under ? QStringLiteral("Underspend") : QStringLiteral("Overspend");
    verdict.Amount = under ? BudgetAmount - SpentAmount : SpentAmount - BudgetAmount;
    verdict.Hours = under ? BudgetHours - SpentHours : SpentHours - BudgetHours;
  }
  return verdict;
}

TInvoiceCheck CheckInvoiceActivities(const std::vector<TQuillonProject*>& Projects, const TQuillonFilter& Filter) {
  TInvoiceCheck check;
  for (TQuillonProject* project : Projects) {
    // A cloud project that the user does not own and cannot invoice is only named in the list; its
    // activities are still counted below.
    if (project->GetCloud() && project->UserType() != TQuillonUserType::utOwner &&
        !project->CloudSettings().Invoicer())
      check.NotInvoiceable << project->Name();
    TQuillonActivityList activities;
    project->GetFilteredList(&Filter, activities);
    // Every activity that passes the filter is counted. Invoiced ones only raise a count, while
    // the rest are kept as pointers into the project's activities for the invoice.
    for (qsizetype i = 0; i < activities.Count(); ++i) {
      TQuillonActivity* activity = activities.GetActivity(i);
      ++check.Activities;
      if (!activity->InvoiceNumber().isEmpty())
        ++check.Invoiced;
      else
        check.Open.push_back(activity);
    }
  }
  return check;
}

QString InvoiceCheckMessage(const TInvoiceCheck& Check) {
  // The checks come in a fixed order: uninvoiceable projects, then an empty report, then invoiced
  // activities. An empty string means an invoice can be made, and "\r" serves as the line break.
  if (!Check.NotInvoiceable.isEmpty())
    return QStringLiteral("The following projects cannot be invoiced:\r") +
           Check.NotInvoiceable.join(QStringLiteral(", ")) + QStringLiteral(". ") +
           QStringLiteral("\rPlease use the \"Only Invoiceable\" option to exclude them in the report");
  if (Check.Activities == 0)
    return QStringLiteral("There are no activities in the report. Cannot make an invoice.");
  if (Check.Invoiced > 0)
    return Format(QStringLiteral("The report contains %d activities that have already been invoiced.\rPlease use the "
                                 "\"Only Invoiceable\" option to exclude them in the report"),
                  {Check.Invoiced});
  return QString();
}

QString ExportFileName(const QString& FileName, int FilterIndex) {
  static const char* const extensions[] = {".csv", ".txt", ".html", ".xml", ".csv"};
  // The index is 1-based and maps onto the extension table. Indexes 1 to 4 add their extension
  // only when the name has none, so "report" with index 3 becomes "report.html" while "a.txt" with
  // index 1 stays "a.txt". Index 5 always replaces the extension, so "a.txt" becomes "a.csv". Any
  // other index returns the name unchanged.
  if (FilterIndex < 1 || FilterIndex > 5)
    return FileName;
  const QString extension = QString::fromLatin1(extensions[FilterIndex - 1]);
  if (FilterIndex == 5)
    return ChangeFileExt(FileName, extension);
  return ExtractFileExt(FileName).isEmpty() ? FileName + extension : FileName;
}

std::vector<bool> CollapsedNavigationParts(int Remaining, int MinimumHeight,
                                           const std::vector<std::optional<int>>& Parts) {
  std::vector<bool> hidden(Parts.size(), false);
  // Parts are hidden in order, and each hidden part adds its height until the remaining height
  // reaches the minimum; parts without a height cannot be hidden. For example, with a remaining
  // height of 50, a minimum of 120 and parts {40, none, 60, 30}, parts 0 and 2 are hidden,
  // bringing the height to 150.
  for (size_t i = 0; i < Parts.size() && Remaining < MinimumHeight; ++i) {
    if (!Parts[i])
      continue;
    hidden[i] = true;
    Remaining += *Parts[i];
  }
  return hidden;
}
