#pragma once

// The report page's rules without widgets: the state of its filters as a plain record, the select-all logic of
// its check lists, the activity filter and the projects a report counts, the stored settings, the table columns
// the options leave, the budget verdict, the checks before an invoice is made, the export file names and the
// collapsing of the filter column.

#include "base/DateTime.h"
#include "model/QuillonUnit.h"

#include <QString>
#include <QStringList>
#include <array>
#include <optional>
#include <vector>

class TQuillonClient;
class TTreeFilerNode;

// One item of a check list after its "[Select all]" item; Object is the project, task or status it stands for.
struct TReportCheckItem {
  QString Text;
  bool Checked = false;
  void* Object = nullptr;
};

// A check list: item 0 is "[Select all]" (checked, unchecked or grayed), Items are the items after it.
struct TReportCheckList {
  Qt::CheckState SelectAll = Qt::Unchecked;
  std::vector<TReportCheckItem> Items;
};

// Item 0 becomes checked when every other item is, unchecked when none is, grayed when they differ or when there
// is no other item.
void UpdateSelectAllState(TReportCheckList& List);
// After a click that left item Index in its new state: a checked or unchecked "[Select all]" passes its state to
// every item; any other click sets "[Select all]" by UpdateSelectAllState.
void ClickCheck(TReportCheckList& List, int Index);

// The options of the list "Report options" by position, and the texts of the optional ones.
enum TReportOption { roTimeColumns, roPrices, roArchived, roDecimal };
inline const QString ShowUsersText = QStringLiteral("Show user names");
inline const QString ShowInvoiceableText = QStringLiteral("Show only invoiceable activities");
inline const QString ShowBudgetsText = QStringLiteral("Show budgets");

// The filters and options of the report page.
struct TReportFilterState {
  bool Overviews = true;
  bool Details = true;
  bool Timeline = false;
  TReportCheckList Projects;  // objects: TQuillonProject
  TReportCheckList Tasks;     // objects: TQuillonTask
  TReportCheckList Status;    // objects: TQuillonStatus
  int PeriodType = 0;         // TQuillonPeriodType as the combo box's index
  bool FromChecked = false;
  TDateTime FromDate = 0;
  bool ToChecked = false;
  TDateTime ToDate = 0;
  QStringList Users;  // the items of the user box, "(None)" first
  int UserIndex = 0;
  std::vector<TQuillonClient*> Clients;  // the objects of the client box, nullptr for "(None)" first
  int ClientIndex = 0;
  std::array<bool, 4> Options{true, true, false, false};  // by TReportOption
  // The optional options: absent when the page does not offer them.
  std::optional<bool> ShowUsers;
  std::optional<bool> ShowInvoiceable;
  std::optional<bool> ShowBudgets;

  bool Option(TReportOption Which) const { return Options[Which]; }
  bool DisplayUsers() const { return ShowUsers.value_or(false); }
  bool OnlyInvoiceable() const { return ShowInvoiceable.value_or(false); }
  bool ShowsBudgets() const { return ShowBudgets.value_or(false); }
  TQuillonPeriodType Period() const;
  // The chosen client's number, empty without one.
  QString SelectedClientNumber() const;
};

// Both status types with every checked status; a checked from date from its midnight; a checked to date up to the
// last second of its day; the checked tasks when "[Select all]" of the tasks is not checked; the chosen user;
// invoiced activities unless only invoiceable ones are asked for. Lists left empty do not restrict.
TQuillonFilter BuildFilter(const TReportFilterState& State);
// The checked projects in list order; with only invoiceable activities asked for, the invoiceable ones; with a
// client chosen, that client's.
std::vector<TQuillonProject*> CountedProjects(const TReportFilterState& State);

// The stored settings: StoreReportSettings writes the keys of State into Data (children replaced);
// LoadReportSettings reads them into State with State's values as the defaults and ends with the select-all
// state of the three lists.
void StoreReportSettings(const TReportFilterState& State, TTreeFilerNode& Data);
void LoadReportSettings(TTreeFilerNode& Data, TReportFilterState& State);
// The name of a project's own setting, and whether a name is one (such names stay out of the menu).
QString ProjectSettingName(const QString& ProjectName);
bool IsProjectSettingName(const QString& Name);

// The columns of a report table.
struct TReportColumn {
  QString Title;
  QString ValueName;
  QString Format;
  int32_t Width = 0;
};
using TReportColumns = std::vector<TReportColumn>;
// The template table's nine columns (widths at 96 dots per inch), prices in CurrencyGridFormat.
TReportColumns TemplateReportColumns(const QString& CurrencyGridFormat);
// The options applied to a table's columns: without in and out times the first column shows the date and the
// out-time column goes; without user names the user column goes; without prices the price and total columns go;
// with decimal times the duration has Resolution decimals. A column keeps its width.
void AdjustReportColumns(TReportColumns& Columns, bool TimeColumns, bool Users, bool Prices, bool Decimal,
                         int32_t Resolution);
// "0", "0.0" ... "0.0000" for 0 to 4 decimals.
QString DecimalHoursFormat(int32_t Resolution);

// Row 4 of a budget summary: the verdict word and the differences it shows (none where the budget has no hours or
// no amount). Amounts and hours below 1e-9 count as none.
struct TBudgetVerdict {
  QString Word;  // "Underspend" or "Overspend"
  std::optional<double> Hours;
  std::optional<double> Amount;
};
TBudgetVerdict ComputeBudgetVerdict(double BudgetHours, double BudgetAmount, double SpentHours, double SpentAmount);

// What "Make invoice" finds in the counted projects: the shared projects the user may not invoice, the number of
// activities, how many of them are invoiced already, and the ones that are not.
struct TInvoiceCheck {
  QStringList NotInvoiceable;
  int Activities = 0;
  int Invoiced = 0;
  std::vector<TQuillonActivity*> Open;
};
TInvoiceCheck CheckInvoiceActivities(const std::vector<TQuillonProject*>& Projects, const TQuillonFilter& Filter);
// The message that stops the invoice, empty when the dialog may open.
QString InvoiceCheckMessage(const TInvoiceCheck& Check);

// The export's file name for the filter chosen (1 CSV, 2 tab text, 3 HTML, 4 XML, 5 detailed CSV): the first four
// add their extension to a name without one, the last always takes ".csv".
QString ExportFileName(const QString& FileName, int FilterIndex);

// The parts of the filter column that give their height back, in the order they go: for each its height, or
// nothing when it is not shown at all. Returns which of them go while less than MinimumHeight remains.
std::vector<bool> CollapsedNavigationParts(int Remaining, int MinimumHeight,
                                           const std::vector<std::optional<int>>& Parts);
