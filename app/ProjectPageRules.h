#pragma once

// The project page's rules without widgets: which controls a role may use, the activity table's columns and
// their widths, the colours of its cells, its sums and totals rows, the invoice guard's decision, how an edited
// start moves the end, the proposed export file name and the identifiers an import keeps.

#include "base/DateTime.h"
#include "graphics/Colors.h"
#include "model/QuillonUnit.h"

#include <QString>
#include <array>
#include <cstdint>
#include <unordered_set>
#include <vector>

class TTreeFilerNode;

// What the selected project's role lets the user do on the page.
struct TProjectControlsState {
  bool ProjectHeader = false;     // Edit1, Label1, Label2, ColorPickerButton1, ImgProject
  bool ActivityCommands = false;  // "Import", "Merge projects", "Move activities", "Copy activities", "Close",
                                  // "Close all", the notes memo
  bool AddDelete = false;         // btnAddActivity, btnDeleteActivity, editing in the activity table
  bool HideInactive = false;      // btnHideInactive
  bool Export = false;            // "Export"
  bool Invoice = false;           // btnAddToInvoice

  bool operator==(const TProjectControlsState&) const = default;
};

// The role table; every control off for no project.
TProjectControlsState ProjectControlsFor(TQuillonUserType UserType, bool Invoiceable);
TProjectControlsState NoProjectControls();

// Why "Make invoice" is disabled for the selected project (none: nullptr), as the button's hint; empty while the
// project is invoiceable.
QString MakeInvoiceRefusal(const TQuillonProject* Project);

// "Toggle timer in past" and "Change icon" of the project context menu.
bool MayToggleTimerInPast(TQuillonUserType UserType);
bool MayChangeIcon(TQuillonUserType UserType);

// One column of the activity table.
struct THourTableColumn {
  QString ValueName;  // empty for the fixed column 0
  QString Title;
  QString Format;
  QString Hint;
  int DefaultWidth = 0;  // at 96 dots per inch
};

// The columns for a project: User only for a shared project, Invoice only while invoices are in use.
std::vector<THourTableColumn> HourTableColumns(bool Shared, bool UseInvoices, const QString& CurrencyGridFormat,
                                               int RowHeight);

inline constexpr int HourTableDescriptionCol = 6;

// The layout of the column widths on a resize: what it decides, from the widths and the table's width.
struct THourTableLayout {
  std::vector<int> Widths;  // every column, the Description column taking the free width
  bool BothScrollBars = false;
  int TotalsFourthColumn = 0;  // width of the totals grid's fourth column
  int TotalsWidth = 0;         // width of the totals grid
};
// Widths: the current widths (Description's is ignored); EndDateCol, InvoiceCol, UserCol: -1 when absent;
// TotalsWidths: the first three columns of the totals grid. Lengths are scaled already; Scale turns the rule's
// constants (100, 25, 200, 75) into screen lengths.
THourTableLayout LayoutHourTable(std::vector<int> Widths, int TableWidth, int ScrollBarWidth, int EndDateCol,
                                 int InvoiceCol, int UserCol, const std::array<int, 3>& TotalsWidths,
                                 int (*Scale)(int));

// The colours of the activity table.
inline constexpr TColor RunningHereColor = 0x42E2EC;
inline constexpr TColor RunningElsewhereColor = 0xA2F0F5;
inline constexpr TColor WarningColor = 0xA0A0FF;
// The background of a cell of an activity in list position Index (row - 1) and column Col.
TColor ActivityCellColor(const TQuillonActivity& Activity, int Index, int Col, TDateTime NowValue);

// The sums of the listed activities, by the table's one rule: an activity with a standard or fixed-price task
// adds its duration and displayed amount to the totals, a budget activity to the budget sums, and to the open
// sums as well while its status type is open. Deleted activities count nothing.
struct THourTableSums {
  TDateTime TotalHours = 0, TotalHoursOpen = 0, BudgetHours = 0, BudgetHoursOpen = 0;
  double TotalEuro = 0, TotalEuroOpen = 0, BudgetEuro = 0, BudgetEuroOpen = 0;
};
void AddToSums(THourTableSums& Sums, const TQuillonActivity& Activity);
THourTableSums ComputeSums(const TQuillonActivityList& List);

// One row of the totals grid; an absent value leaves its cell empty.
struct TTotalsRow {
  QString Caption;
  bool HasDuration = false;
  TDateTime Duration = 0;
  bool HasTotal = false;
  double Total = 0;
};
// "Budget", "Spend" and "Underspend" or "Overspend", from the open sums.
std::array<TTotalsRow, 3> TotalsRows(const THourTableSums& Sums);

// What the invoice guard does before an activity booked on an invoice is changed (or deleted).
enum class TInvoiceGuardStep { igAllow, igAsk, igRefuse };
struct TInvoiceGuard {
  TInvoiceGuardStep Step = TInvoiceGuardStep::igAllow;
  QString Text;  // the question or the refusal
};
TInvoiceGuard InvoiceGuardFor(const TQuillonActivity& Activity, bool Deleting);

// Whether an edited start keeps the activity's duration (the end moves with the start). StartTimeColumn: the
// edit was in "In time" (kept only while the activity runs nowhere, and a duration of 0 counts as the default),
// else in "In date" (kept unless it runs here).
bool StartEditKeepsDuration(bool KeepDuration, TQuillonActiveState State, TDateTime Duration,
                            TDateTime DefaultDuration, bool StartTimeColumn);

// The export's proposed file: Folder, the project name with the characters a file name cannot hold replaced
// by "_", the time as " dd-mm-yyyy hhnn", and ".quil".
QString ExportFileName(const QString& Folder, const QString& ProjectName, TDateTime Time);

// The identifiers of the activities of every project but Target: an imported activity with one of them gets a
// new identifier.
std::unordered_set<int64_t> HeldIdentifiers(const TQuillonProject* Target);
// Prepares a child of an import tree: its "Running" value is dropped (an import never starts a timer); true when
// its identifier is one of Held, so that the activity read from it needs a new one.
bool PrepareImportChild(TTreeFilerNode& Child, const std::unordered_set<int64_t>& Held);

// The projects that may receive another's activities: every project but Source that the user may edit, in the
// root object's order.
std::vector<TQuillonProject*> OtherEditableProjects(const TQuillonProject* Source);
