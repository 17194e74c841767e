// The activity table of the project page: columns per project, filling, cell formats and colours, the write-back
// of edited cells with the invoice guard, keyboard insert and delete, header clicks, widths and the totals grid.

#include "quillonMainFormUnit.h"

#include "QuillonTrayIcon.h"
#include "controls/Dialogs.h"
#include "controls/MirelTransparentButton.h"
#include "graphics/MirelFrmUtils.h"
#include "grid/FloatGrid.h"
#include "model/QuillonInvoices.h"
#include "model/QuillonUnit.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <algorithm>

namespace {

// Both grids use this height, scaled for the screen through Scale. InitializeHourTable also passes
// it unscaled to HourTableColumns.
constexpr int HourTableRowHeight = 22;
constexpr TColor TableBackground = 0xFAFAFA;
constexpr TColor TableHeaderColor = 0xA6A6B9;
// The text of cells that cannot be edited (the totals, a read-only member's cells): grey, still readable.
constexpr TColor ReadOnlyTextColor = 0x808080;

// Builds one list entry per column, in column order, from the member that the pointer selects, so
// entry i always describes grid column i. That keeps the value names, formats, headers and hints
// that InitializeHourTable sets in step with each other.
TStringList ToStringList(const std::vector<THourTableColumn>& columns, QString THourTableColumn::*field) {
  TStringList list;
  for (const THourTableColumn& c : columns)
    list.Add(c.*field);
  return list;
}

// A plain function rather than a direct call, so that pnlProjectsClientResize can pass it to
// LayoutHourTable as the scaling function.
int Scale(int value) {
  return ScaleForDpi(value);
}

// A start is edited in two cells, date and time. Either one changing means the start must be
// composed again from both.
bool IsStartColumn(const QString& name) {
  return name == QStringLiteral("StartDate") || name == QStringLiteral("StartTime");
}

bool IsEndColumn(const QString& name) {
  return name == QStringLiteral("EndDate") || name == QStringLiteral("EndTime");
}

}  // namespace

// Row 0 holds the headers and column 0 the running marker that pgHourTableDrawCell paints. Every
// grid event goes to a form method, and Loaded runs last, after all settings and handlers are in
// place.
void TQuillonMainForm::CreateHourTable(QWidget* parent) {
  pgHourTable = new TFloatGrid(parent);
  TFloatGrid* g = pgHourTable;
  g->setObjectName(QStringLiteral("pgHourTable"));
  g->SetFormatType(TFormatType::ftColumn);
  g->SetDefaultRowHeight(Scale(HourTableRowHeight));
  // The column count comes from the layout for a non-cloud project without invoices.
  // InitializeHourTable sets the real columns once a project is shown.
  g->SetColCount(static_cast<int32_t>(HourTableColumns(false, false, QString(), 0).size()));
  g->SetRowCount(1);
  g->SetFixedRows(1);
  g->SetFixedCols(1);
  g->SetOptions({TGridOption::goFixedVertLine, TGridOption::goFixedHorzLine, TGridOption::goVertLine,
                 TGridOption::goHorzLine, TGridOption::goRangeSelect, TGridOption::goColSizing, TGridOption::goTabs,
                 TGridOption::goFixedColClick, TGridOption::goFixedRowClick, TGridOption::goThumbTracking});
  g->SetScrollBars(TScrollStyle::ssVertical);
  g->SetShowHint(true);
  // The grid may not add or remove rows itself. Insert and delete keys reach pgHourTableModify
  // instead, which keeps pgHourTableList and the project's activities in step with the rows.
  g->SetMayAddDelRows(false);
  g->SetMayAddDelCols(false);
  g->SetNextCellOnEnter(true);
  g->SetAutoCompleteChars(QStringLiteral("."));
  g->SetAutoCompleteActivationChars(QStringLiteral(".+-*/"));
  g->SetDefaultDateTimeFormat(QStringLiteral("dd-mm-yy hh:nn:ss"));
  g->SetColor(TableBackground);
  g->SetDrawingStyle(TGridDrawingStyle::gdsGradient);
  g->SetGradientStartColor(TableHeaderColor);
  g->SetGradientEndColor(TableHeaderColor);
  g->SetSelectionLumaOffset(-50);
  g->SetReadOnlyColor(ReadOnlyTextColor);
  g->SetDisableInactiveScrollbars(false);
  g->OnGetCellFormat = [this](TCustomGridEx*, int32_t Col, int32_t Row, QString& Format, TStringList*& Strings,
                              bool& Enabled) { pgHourTableGetCellFormat(Col, Row, Format, Strings, Enabled); };
  g->OnGetCellColor = [this](TCustomGridEx*, int32_t Col, int32_t Row, TColor& Color) {
    pgHourTableGetCellColor(Col, Row, Color);
  };
  g->OnDrawCell = [this](QPainter* Canvas, int32_t Row, int32_t Col, const TRect& Rect, TGridDrawState, bool,
                         bool& DefaultDraw) { pgHourTableDrawCell(Canvas, Row, Col, Rect, DefaultDraw); };
  g->OnChanged = [this](TCustomGridEx*) { pgHourTableChanged(); };
  g->OnChangedRange = [this](TCustomGridEx*, const TGridRect& Range, TFloatGridChangedState, bool& Handled) {
    fgActivityChangedRange(Range, Handled);
  };
  g->OnModify = [this](TCustomGridEx*, int32_t, int32_t, TGridModifyOption Option, bool& DefaultAction) {
    pgHourTableModify(Option, DefaultAction);
  };
  // The Shift state is read from the keyboard when the click arrives, so a Shift-click extends the
  // selection in pgHourTableButtonClick.
  g->OnFixedCellClick = [this](TCustomGridEx*, int32_t ACol, int32_t ARow) {
    pgHourTableButtonClick(ACol, ARow, QApplication::keyboardModifiers().testFlag(Qt::ShiftModifier));
  };
  g->OnColumnSized = [this](TCustomGridEx*, int32_t Index) { fgActivityColumnSized(Index); };
  g->Loaded();
}

// The column set depends on the project (one with a dbID above 0 gets the cloud columns), on
// whether invoices are used and on the currency format. Because of this, the column indexes are
// looked up again on each call.
void TQuillonMainForm::InitializeHourTable(TQuillonProject* Project) {
  TQuillon* quillon = GetQuillon();
  const std::vector<THourTableColumn> columns = HourTableColumns(
      Project->dbID() > 0, quillon->Invoices().Use(), quillon->CurrencyGridFormat(), HourTableRowHeight);
  TFloatGrid* g = pgHourTable;
  g->SetColCount(static_cast<int32_t>(columns.size()));
  g->SetValueNames(ToStringList(columns, &THourTableColumn::ValueName));
  g->SetFormats(ToStringList(columns, &THourTableColumn::Format));
  g->SetColumnHeaders(ToStringList(columns, &THourTableColumn::Title));
  g->SetValueHints(ToStringList(columns, &THourTableColumn::Hint));
  for (size_t i = 0; i < columns.size(); ++i) {
    const THourTableColumn& c = columns[i];
    // Column 0 is made as wide as a row is high, giving a square cell for the marker. The
    // description column keeps its default width, because fgActivityColumnSized never stores one
    // for it. Every other column takes the stored width for its value name, or its scaled default
    // when none is stored.
    int width = Scale(c.DefaultWidth);
    if (i > 0 && static_cast<int>(i) != HourTableDescriptionCol)
      width = ColumnWidths.TryGetValue(c.ValueName, width);
    g->SetColWidths(static_cast<int32_t>(i), i == 0 ? g->DefaultRowHeight() : width);
  }
  // These indexes are cached only after SetValueNames, since a column such as Invoice or User
  // shifts the ones after it.
  idxEndDate = g->GetSafeValueIndex(QStringLiteral("EndDate"));
  idxEndTime = g->GetSafeValueIndex(QStringLiteral("EndTime"));
  idxDuration = g->GetSafeValueIndex(QStringLiteral("Duration"));
  pnlProjectsClientResize();
}

// True while the inline editor, the date editor or the date picker is open. ActivityToGridRow then
// leaves the row alone, so the text being typed is not overwritten.
bool TQuillonMainForm::HourTableEditing() const {
  return pgHourTable->EditorMode() || pgHourTable->DateEditor()->isVisible() ||
         pgHourTable->DatePicker()->isVisible();
}

// Row 0 is the header, so grid row r shows list item r - 1. With 3 activities, rows 1 to 3 give an
// activity, and row 0 or row 4 gives nullptr.
TQuillonActivity* TQuillonMainForm::RowActivity(int Row) const {
  return Row >= 1 && Row <= pgHourTableList->Count() ? pgHourTableList->GetActivity(Row - 1) : nullptr;
}

void TQuillonMainForm::WriteGridRow(int Row, TQuillonActivity* Activity) {
  TFloatGrid* g = pgHourTable;
  // The hidden cell IDs carry the row's bookkeeping. Column 0 holds the activity pointer. Column 1
  // holds the active state that pgHourTableDrawCell reads. Column 2 holds the ID hash that
  // FillHourTable uses to find the row again after a refill.
  g->SetCellIDP(0, Row, Activity);
  g->SetCellID(1, Row, static_cast<int32_t>(Activity->ActiveState()));
  g->SetCellID(2, Row, static_cast<int32_t>(Activity->IDHash()));
  const TDateTime start = Activity->StartTime();
  const TDateTime end = Activity->EndTime();
  g->SetValueAsDateTime(QStringLiteral("StartDate"), Row, DateOf(start));
  g->SetValueAsDateTime(QStringLiteral("StartTime"), Row, TimeOf(start));
  g->SetValueAsDateTime(QStringLiteral("EndDate"), Row, DateOf(end));
  g->SetValueAsDateTime(QStringLiteral("EndTime"), Row, TimeOf(end));
  g->SetValueAsDateTime(QStringLiteral("Duration"), Row, Activity->Duration());
  g->SetValueAsString(QStringLiteral("Task"), Row, Activity->TaskName());
  g->SetValueAsString(QStringLiteral("Description"), Row, Activity->Description());
  g->SetValueAsString(QStringLiteral("Status"), Row, Activity->Status());
  g->SetValueAsDouble(QStringLiteral("Price"), Row, Activity->DisplayPrice());
  g->SetValueAsDouble(QStringLiteral("Total"), Row, Activity->DisplayEuro());
  // User and Invoice exist only for some column sets, so they are written only when present.
  if (g->GetValueExists(QStringLiteral("User")))
    g->SetValueAsString(QStringLiteral("User"), Row, Activity->UserName());
  if (g->GetValueExists(QStringLiteral("Invoice")))
    g->SetValueAsString(QStringLiteral("Invoice"), Row, Activity->InvoiceNumber());
}

// Refills the whole table from the project's filtered, sorted activities and totals them as it
// goes. It then picks the row to show. An edit under way comes first, then the given Activity or
// the row that was current, and finally the last row.
void TQuillonMainForm::FillHourTable(TQuillonProject* Project, TQuillonActivity* Activity) {
  if (!Project)
    throw EQuillonError(QStringLiteral("Must assign project"));
  TFloatGrid* g = pgHourTable;
  const int current = g->Row();
  // The current row is kept only when the selected project is the one being filled. Its hash is
  // read now because InitializeHourTable and Clear wipe the rows that follow.
  const bool keepRow = current > 0 && current < g->RowCount() && Project == GetSelectedProject();
  const uint32_t keptHash = keepRow ? static_cast<uint32_t>(g->GetCellID(2, current)) : 0;
  // An edit under way (a synchronisation's reply refills the table) goes on in the row of its activity; a text
  // typed there stays a change, which its end writes into the activity as any edit.
  TFloatGrid::TPendingEdit edit = g->SuspendEdit();
  const uint32_t editHash = edit.Col >= 0 && edit.Row > 0 && edit.Row < g->RowCount() && Project == GetSelectedProject()
                                ? static_cast<uint32_t>(g->GetCellID(2, edit.Row))
                                : 0;
  int editRow = -1;
  InitializeHourTable(Project);
  pgHourTableList->Clear();
  const TQuillonUserType type = Project->UserType();
  TQuillonFilter filter;
  // Personal and restricted users always see only open activities. Other users see only open ones
  // unless fShowInactive is set.
  if (type == TQuillonUserType::utPersonal || type == TQuillonUserType::utRestricted || !fShowInactive)
    filter.SetStatusTypes({TQuillonStatusType::qlsOpen});
  Project->GetFilteredList(&filter, *pgHourTableList);
  pgHourTableList->Sort();
  const int count = static_cast<int>(pgHourTableList->Count());
  // A start that does not go on leaves the table half filled, for the window that is dropped.
  const TStartLook look = StartLook(TStartStep::ssActivityTable);
  // LockCount holds back redraws during the bulk writes. Each exit, including the early return
  // below, must take it back down.
  ++g->LockCount;
  g->SetRowCount(count + 1);
  fSums = {};
  int chosen = 0;
  for (int i = 0; i < count; ++i) {
    // The check also runs at i = 0, so a start that has stopped writes no rows at all. After that
    // it runs once every StartPieceItems rows.
    if (i % StartPieceItems == 0 && !StartGoesOn()) {
      --g->LockCount;
      return;
    }
    TQuillonActivity* activity = pgHourTableList->GetActivity(i);
    const int row = i + 1;
    // Matching by hash rather than by pointer finds the activity again even though the list was
    // rebuilt. Only the first match counts.
    if (editRow < 0 && editHash != 0 && activity->IDHash() == editHash)
      editRow = row;
    // Activity may be null, and then only the kept hash can choose a row.
    if (!chosen && (activity == Activity || (keepRow && activity->IDHash() == keptHash)))
      chosen = row;
    WriteGridRow(row, activity);
    AddToSums(fSums, *activity);
  }
  --g->LockCount;
  // Scrolls so the last activities are in view. With 30 activities and 10 visible rows, the top
  // row is 31 - 10 = 21, which shows rows 21 to 30. max(1, ...) covers a grid with no visible
  // rows.
  if (count + 1 > 2)
    g->SetTopRow(std::max(1, count + 1 - std::max(1, g->VisibleRowCount())));
  if (count > 0)
    g->SetRow(editRow > 0 ? editRow : chosen >= 1 && chosen <= count ? chosen : count);
  Label2->setText(DurationToStr(fSums.TotalHours, false, false));
  FillTotals();
  g->InvalidateGrid();
  // An editRow of -1 means the edited activity was not found again.
  g->ResumeEdit(edit, editRow);
  if (edit.TextEditor && edit.Changed && editHash != 0 && editRow < 0) {
    // The activity left the project (deleted on the service): what was typed is said where it can be copied from.
    const QString text = QStringLiteral("The activity being edited is no longer in the project; what was typed in "
                                        "it is not kept: \"%1\"")
                             .arg(edit.Text);
    PrintToJournal(text);
    BalloonHint(text.left(300), QStringLiteral("Quillon Cloud"), QSystemTrayIcon::Warning, 15000,
                TBalloonAction::baCloudError);
  }
}

// Totals are always recomputed. The row itself is rewritten only when no editor is open, and only
// when the row maps to an activity.
void TQuillonMainForm::ActivityToGridRow(int Row) {
  UpdateTotals();
  if (TQuillonActivity* activity = RowActivity(Row); activity && !HourTableEditing())
    WriteGridRow(Row, activity);
}

void TQuillonMainForm::RefreshRunningRow(TQuillonActivity* Activity) {
  // An activity missing from the list gives an index below 0 and so a row of 0 or less.
  // RowActivity turns that into null, and only the totals change.
  ActivityToGridRow(static_cast<int>(pgHourTableList->IndexOf(Activity)) + 1);
}

// A call that is not immediate hands the refill to fUpdateTable. An immediate one reselects the
// activity in the current row after refilling.
void TQuillonMainForm::RefreshHourTable(bool Immediate) {
  if (!Immediate) {
    fUpdateTable.Request();
    return;
  }
  if (TQuillonProject* project = GetSelectedProject())
    FillHourTable(project, RowActivity(pgHourTable->Row()));
}

// Recomputes the sums from the whole list, where FillHourTable adds them row by row. The header is
// repainted as well.
void TQuillonMainForm::UpdateTotals() {
  fSums = ComputeSums(*pgHourTableList);
  Label2->setText(DurationToStr(fSums.TotalHours, false, false));
  FillTotals();
  pnlHeader->update();
}

// A selection that touches the header row counts as every row. Otherwise it is clamped to the rows
// that hold activities: with 5 activities, rows 3 to 8 become 3 to 5. An empty table gives {1, 0},
// which loops over nothing.
std::pair<int, int> TQuillonMainForm::SelectedRows() const {
  const TGridRect selection = pgHourTable->Selection();
  const int count = static_cast<int>(pgHourTableList->Count());
  if (selection.Top == 0 || selection.Bottom == 0)
    return {1, count};
  return {std::max(1, selection.Top), std::min(count, selection.Bottom)};
}

void TQuillonMainForm::AddSelectedActivities(TQuillonActivityList& Activities) const {
  const auto [top, bottom] = SelectedRows();
  for (int row = top; row <= bottom; ++row)
    if (TQuillonActivity* activity = RowActivity(row))
      Activities.Add(activity);
}

// ---------------------------------------------------------------------------------------------------------------
// Cell formats, colours and drawing

void TQuillonMainForm::pgHourTableGetCellFormat(int Col, int Row, QString& Format, TStringList*& Strings,
                                                 bool& Enabled) {
  if (Row < 1 || Col < 1)
    return;
  TQuillonProject* project = GetSelectedProject();
  if (!project) {
    Format = QStringLiteral("_n.a.");
    Enabled = false;
    return;
  }
  const QString name = pgHourTable->GetSafeValueName(Col);
  const bool status = name == QStringLiteral("Status");
  const bool task = name == QStringLiteral("Task");
  switch (project->UserType()) {
    // A read-only member can edit no cell. Its Status and Task cells get the "$" format in place
    // of their pick lists' formats.
    case TQuillonUserType::utReadOnly:
      Enabled = false;
      if (status || task)
        Format = QStringLiteral("$");
      break;
    case TQuillonUserType::utPersonal:
    case TQuillonUserType::utRestricted:
      if (status) {
        Format = QStringLiteral("$");
        Enabled = false;
      }
      break;
    default:
      break;
  }
  const TQuillonCloudSettings& settings = project->CloudSettings();
  const bool price = name == QStringLiteral("Price");
  if (price && settings.PriceUsage() == TQuillonPriceUsage::puReadonly)
    Enabled = false;
  // The task type is looked up from the Task cell of the same row, so a duration takes this format
  // only when its row's task is a budget task.
  if (name == QStringLiteral("Duration") &&
      project->Tasks().GetTaskType(pgHourTable->GetValueAsString(QStringLiteral("Task"), Row)) ==
          TQuillonTaskType::ttBudget)
    Format = QStringLiteral("&h:0.0h");
  if (task) {
    // The task list is cached by project name and rebuilt only when the selected project's name
    // differs from the one it was built for.
    if (project->Name() != fProjectTaskListName) {
      fProjectTaskList.Clear();
      project->GetTaskList(fProjectTaskList);
      fProjectTaskListName = project->Name();
    }
    Strings = &fProjectTaskList;
  }
  if ((price || name == QStringLiteral("Total")) && settings.PriceOption() == TQuillonPriceOption::poNone)
    Format = QStringLiteral("_n.a.");
  if (status)
    Strings = &fStatusList;
}

// Rows without an activity, the header among them, keep the grid's colour. The list index Row - 1
// and the current time go to ActivityCellColor.
void TQuillonMainForm::pgHourTableGetCellColor(int Col, int Row, TColor& CellColor) {
  if (const TQuillonActivity* activity = RowActivity(Row))
    CellColor = ActivityCellColor(*activity, Row - 1, Col, Now());
}

void TQuillonMainForm::pgHourTableDrawCell(QPainter* Canvas, int Row, int Col, const TRect& Rect, bool& DefaultDraw) {
  // Only the marker cell of a running row is drawn by hand. Whether the row is running comes from
  // cell ID 1, which WriteGridRow and HourTableCellChanged keep current.
  if (Col != 0 || Row < 1 ||
      pgHourTable->GetCellID(1, Row) != static_cast<int32_t>(TQuillonActiveState::asActive))
    return;
  DefaultDraw = false;
  Canvas->fillRect(Rect.ToQRect(), ToQColor(RunningHereColor));
  const int frame = fTrayIcon->IconIndex();
  // The row shows the tray icon's current animation frame. A frame outside fIcons leaves just the
  // coloured fill.
  if (frame < fIcons->Count())
    Canvas->drawImage(QPoint(Rect.Left + 1, Rect.Top + 1), fIcons->Image(frame));
}

// ---------------------------------------------------------------------------------------------------------------
// Edits

bool TQuillonMainForm::CheckInvoicedActivity(TQuillonActivity* Activity, bool Deleting) {
  // InvoiceGuardFor decides the outcome. Allow passes silently, Refuse shows its text and blocks,
  // and Ask leaves the choice to the user below.
  const TInvoiceGuard guard = InvoiceGuardFor(*Activity, Deleting);
  switch (guard.Step) {
    case TInvoiceGuardStep::igAllow:
      return true;
    case TInvoiceGuardStep::igRefuse:
      ShowMessage(guard.Text, this);
      return false;
    case TInvoiceGuardStep::igAsk:
      break;
  }
  // Closing the question without Yes or No counts as No.
  return MessageDlg(guard.Text, TMsgDlgType::mtWarning, {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}, this) ==
         TModalResult::mrYes;
}

void TQuillonMainForm::pgHourTableChanged() {
  HourTableCellChanged(pgHourTable->ChangedCol(), pgHourTable->ChangedRow());
}

void TQuillonMainForm::HourTableCellChanged(int Col, int Row) {
  // The time of the last edit is recorded before any early return, so it counts even for a refused
  // edit.
  fLastEditTickCount = TickCount64();
  TFloatGrid* g = pgHourTable;
  const int row = Row;
  TQuillonActivity* activity = RowActivity(row);
  if (!activity)
    return;
  const QString name = g->GetSafeValueName(Col);
  // Status changes skip the invoice guard. A refused change is undone by writing the row back from
  // the activity.
  if (name != QStringLiteral("Status") && !CheckInvoicedActivity(activity, false)) {
    ActivityToGridRow(row);
    return;
  }
  activity->SetModified();
  TQuillon* quillon = GetQuillon();
  const bool wasRunning = activity->ActiveState() == TQuillonActiveState::asActive;
  WriteEditedCell(activity, row, name);
  // An edit that stopped the running activity changes more than this row. The whole table is
  // refilled and the GUI updated instead of patching the row.
  if (wasRunning && activity->ActiveState() != TQuillonActiveState::asActive) {
    quillon->UpdateGUI(true);
    RefreshHourTable(true);
    g->ClearUpdate();
    return;
  }
  UpdateTotals();
  // The GUI needs a full update only when a running activity's start, task or description changed.
  quillon->UpdateGUI(wasRunning && (IsStartColumn(name) || name == QStringLiteral("Task") ||
                                    name == QStringLiteral("Description")));
  // The state, hash and total are refreshed because the edit may have changed them, and the next
  // refill and the marker drawing rely on them.
  g->SetCellID(1, row, static_cast<int32_t>(activity->ActiveState()));
  g->SetCellID(2, row, static_cast<int32_t>(activity->IDHash()));
  g->SetValueAsDouble(QStringLiteral("Total"), row, activity->DisplayEuro());
  g->InvalidateGrid();
  g->ClearUpdate();
}

// Moves the edited cell's value into the activity and writes back the values the activity derived
// from it. End, duration and price cells are rewritten this way, so the grid shows what the
// activity really holds.
void TQuillonMainForm::WriteEditedCell(TQuillonActivity* Activity, int Row, const QString& Name) {
  TFloatGrid* g = pgHourTable;
  TQuillon* quillon = GetQuillon();
  const auto writeTimes = [&] {
    g->SetValueAsDateTime(QStringLiteral("EndDate"), Row, DateOf(Activity->EndTime()));
    g->SetValueAsDateTime(QStringLiteral("EndTime"), Row, TimeOf(Activity->EndTime()));
    g->SetValueAsDateTime(QStringLiteral("Duration"), Row, Activity->Duration());
  };
  const auto stopIfRunning = [&] {
    if (Activity->ActiveState() == TQuillonActiveState::asActive)
      quillon->SetActiveActivity(nullptr);
  };
  if (IsStartColumn(Name)) {
    // The duration is read before SetStartTime, since the new start may change it. When
    // StartEditKeepsDuration says so, it is set back afterwards.
    const TDateTime duration = Activity->Duration();
    const bool keep = StartEditKeepsDuration(quillon->KeepDuration(), Activity->ActiveState(), duration,
                                             quillon->DefaultDuration() * OneMinute,
                                             Name == QStringLiteral("StartTime"));
    // The start is composed from both cells, because only one of them was edited.
    const TDateTime start = ComposeDateTime(g->GetValueAsDateTime(QStringLiteral("StartDate"), Row),
                                            g->GetValueAsDateTime(QStringLiteral("StartTime"), Row));
    Activity->SetStartTime(start);
    if (keep)
      Activity->SetDuration(duration);
    writeTimes();
  } else if (IsEndColumn(Name)) {
    const TDateTime end = ComposeDateTime(g->GetValueAsDateTime(QStringLiteral("EndDate"), Row),
                                          g->GetValueAsDateTime(QStringLiteral("EndTime"), Row));
    // The activity is taken off the clock before its end is set.
    stopIfRunning();
    Activity->SetEndTime(end);
    writeTimes();
  } else if (Name == QStringLiteral("Duration")) {
    const TDateTime duration = g->GetValueAsDateTime(QStringLiteral("Duration"), Row);
    stopIfRunning();
    Activity->SetDuration(duration);
    writeTimes();
  } else if (Name == QStringLiteral("Task")) {
    Activity->SetTaskName(g->GetValueAsString(QStringLiteral("Task"), Row));
    // Only an open activity is repriced when its task changes. Closed ones keep their price.
    if (Activity->StatusType() == TQuillonStatusType::qlsOpen) {
      Activity->Project()->FindPrice(Activity->TaskName(), Activity, true, false);
      g->SetValueAsDouble(QStringLiteral("Price"), Row, Activity->DisplayPrice());
    }
    g->SetValueAsString(QStringLiteral("Task"), Row, Activity->TaskName());
  } else if (Name == QStringLiteral("Description")) {
    Activity->SetDescription(g->GetValueAsString(QStringLiteral("Description"), Row));
    g->SetValueAsString(QStringLiteral("Description"), Row, Activity->Description());
  } else if (Name == QStringLiteral("Status")) {
    // A status the activity refuses is replaced in the cell by its current status.
    if (!Activity->TrySetStatus(g->GetValueAsString(QStringLiteral("Status"), Row)))
      g->SetValueAsString(QStringLiteral("Status"), Row, Activity->Status());
  } else if (Name == QStringLiteral("Price")) {
    // A cleared price is the task's price again.
    if (g->GetValueAsString(QStringLiteral("Price"), Row).isEmpty())
      Activity->Project()->FindPrice(Activity->TaskName(), Activity, true, true);
    else
      Activity->SetDisplayPrice(g->GetValueAsDouble(QStringLiteral("Price"), Row));
    g->SetValueAsDouble(QStringLiteral("Price"), Row, Activity->DisplayPrice());
  }
}

// Handles a range changed at once, such as a paste. Each row is written back, then the totals and
// GUI are updated once. Handled tells the grid the change is done.
void TQuillonMainForm::fgActivityChangedRange(const TGridRect& Range, bool& Handled) {
  fLastEditTickCount = TickCount64();
  for (int row = Range.Top; row <= Range.Bottom; ++row)
    GridRowToActivity(row, Range.Left, Range.Right);
  UpdateTotals();
  GetQuillon()->UpdateGUI(false);
  pgHourTable->InvalidateGrid();
  pgHourTable->ClearUpdate();
  Handled = true;
}

void TQuillonMainForm::GridRowToActivity(int Row, int FirstCol, int LastCol) {
  TQuillonActivity* activity = RowActivity(Row);
  if (!activity)
    return;
  TFloatGrid* g = pgHourTable;
  // True when the named column lies inside the changed column range.
  const auto covers = [&](const QString& name) {
    const int col = g->GetSafeValueIndex(name);
    return col >= FirstCol && col <= LastCol;
  };
  const int statusCol = g->GetSafeValueIndex(QStringLiteral("Status"));
  // A change limited to the Status column skips the invoice guard, as single Status edits do.
  const bool statusOnly = FirstCol == statusCol && LastCol == statusCol;
  if (!statusOnly && !CheckInvoicedActivity(activity, false)) {
    WriteGridRow(Row, activity);
    return;
  }
  activity->SetModified();
  // Pasting into the end or duration cells of the running activity stops it first.
  if (activity->ActiveState() == TQuillonActiveState::asActive &&
      (covers(QStringLiteral("EndDate")) || covers(QStringLiteral("EndTime")) || covers(QStringLiteral("Duration"))))
    GetQuillon()->SetActiveActivity(nullptr);
  // A cleared time or status cell keeps the activity's value.
  const auto cellOr = [&](const QString& name, TDateTime value) {
    return g->GetValueAsString(name, Row).isEmpty() ? value : g->GetValueAsDateTime(name, Row);
  };
  // Each half of the start falls back to the activity's own start when its cell is empty.
  TDateTime start = ComposeDateTime(cellOr(QStringLiteral("StartDate"), activity->StartTime()),
                                    cellOr(QStringLiteral("StartTime"), activity->StartTime()));
  // 0 is no start; a date before 1899-12-30 is one.
  if (std::abs(start) < 1e-9)
    start = Today();
  const TDateTime oldEnd = activity->EndTime();
  // When neither end cell holds a value, the old end is kept.
  TDateTime end = ComposeDateTime(cellOr(QStringLiteral("EndDate"), oldEnd), cellOr(QStringLiteral("EndTime"), oldEnd));
  // A pasted duration sets the end when the end cells were not pasted with it.
  if (covers(QStringLiteral("Duration")) && !covers(QStringLiteral("EndDate")) && !covers(QStringLiteral("EndTime")) &&
      !g->GetValueAsString(QStringLiteral("Duration"), Row).isEmpty())
    end = AddRealMSecs(start, std::llround(g->GetValueAsDateTime(QStringLiteral("Duration"), Row) * MSecsPerDay));
  // An end of zero falls back to the start, which makes the duration zero.
  if (std::abs(end) < 1e-9)
    end = start;
  activity->SetStartTime(start);
  activity->SetEndTime(end);
  // Task and description are always taken from the cells, even when they lie outside the changed
  // range.
  activity->SetTaskName(g->GetValueAsString(QStringLiteral("Task"), Row));
  activity->SetDescription(g->GetValueAsString(QStringLiteral("Description"), Row));
  if (const QString status = g->GetValueAsString(QStringLiteral("Status"), Row); !status.isEmpty())
    activity->TrySetStatus(status);
  TQuillonProject* project = activity->Project();
  const QString price = g->GetValueAsString(QStringLiteral("Price"), Row);
  // Under the task-price setting, the task's price always wins. Otherwise a pasted price is used,
  // and an empty one resets to the task's price.
  if (project->CloudSettings().UseTaskPrice())
    project->FindPrice(activity->TaskName(), activity, true, false);
  else if (!price.isEmpty())
    activity->SetDisplayPrice(g->GetValueAsDouble(QStringLiteral("Price"), Row));
  else
    project->FindPrice(activity->TaskName(), activity, true, true);
  WriteGridRow(Row, activity);
}

// Read-only and restricted members can neither add nor delete rows. For everyone else, insert and
// delete go through the add and delete commands, so the activities change along with the rows.
void TQuillonMainForm::pgHourTableModify(TGridModifyOption Option, bool& DefaultAction) {
  TQuillonProject* project = GetSelectedProject();
  if (project && (project->UserType() == TQuillonUserType::utReadOnly ||
                  project->UserType() == TQuillonUserType::utRestricted)) {
    DefaultAction = false;
    return;
  }
  switch (Option) {
    case TGridModifyOption::gmoInsert:
    case TGridModifyOption::gmoInsertRow:
      DefaultAction = false;
      btnAddActivityClick();
      break;
    case TGridModifyOption::gmoDeleteRow:
      DefaultAction = false;
      btnDeleteActivitiesClick();
      break;
    case TGridModifyOption::gmoDelete: {
      const TGridRect selection = pgHourTable->Selection();
      // The Delete key removes activities only when whole rows are selected, meaning columns 1 to
      // the last. A narrower selection is left to the grid.
      if (selection.Left == 1 && selection.Right == pgHourTable->ColCount() - 1) {
        DefaultAction = false;
        btnDeleteActivitiesClick();
      }
      break;
    }
  }
}

// Clicks on the header row select whole columns, and clicks on column 0 select whole rows. With
// Shift, the current selection is extended. With columns 2 to 3 selected, a Shift-click on column
// 5 selects 2 to 5.
void TQuillonMainForm::pgHourTableButtonClick(int ACol, int ARow, bool Shift) {
  TFloatGrid* g = pgHourTable;
  const int lastRow = g->RowCount() - 1;
  const int lastCol = g->ColCount() - 1;
  // A table with no activities or no data columns has nothing to select.
  if (lastRow < 1 || lastCol < 1)
    return;
  const TGridRect current = g->Selection();
  TGridRect selection;
  if (ACol == 0 && ARow == 0) {
    // The top-left corner cell selects every activity cell.
    selection = {1, 1, lastCol, lastRow};
  } else if (ARow == 0) {
    selection = {ACol, 1, ACol, lastRow};
    if (Shift) {
      selection.Left = std::min(current.Left, ACol);
      selection.Right = std::max(current.Right, ACol);
    }
  } else if (ACol == 0) {
    selection = {1, ARow, lastCol, ARow};
    if (Shift) {
      selection.Top = std::min(current.Top, ARow);
      selection.Bottom = std::max(current.Bottom, ARow);
    }
  } else {
    return;
  }
  // The fixed row and column are never part of the selection.
  selection.Left = std::max(1, selection.Left);
  selection.Top = std::max(1, selection.Top);
  g->SetSelection(selection);
  g->InvalidateGrid();
}

// ---------------------------------------------------------------------------------------------------------------
// Activity commands

void TQuillonMainForm::btnAddActivityClick() {
  TQuillonProject* project = GetSelectedProject();
  if (!project)
    return;
  // The new activity is appended as the last row and is not sorted in until the next refill.
  TQuillonActivity* activity = project->Activities().InsertActivity(QStringLiteral("New..."), -1, -1);
  pgHourTableList->Add(activity);
  TFloatGrid* g = pgHourTable;
  const int row = static_cast<int>(pgHourTableList->Count());
  g->SetRowCount(row + 1);
  WriteGridRow(row, activity);
  g->SetRow(row);
  // Scrolls the new last row into view, following the same rule as FillHourTable.
  if (row + 1 >= 3)
    g->SetTopRow(std::max(1, row + 1 - std::max(1, g->VisibleRowCount())));
  UpdateTotals();
  UpdateGUI(false);
}

void TQuillonMainForm::btnDeleteActivitiesClick() {
  TQuillonProject* project = GetSelectedProject();
  const TGridRect selection = pgHourTable->Selection();
  // A selection starting at the header row, or an inverted one, deletes nothing.
  if (!project || selection.Top < 1 || selection.Bottom < selection.Top)
    return;
  // Every row is checked before anything is deleted. One refusal, or one row without an activity,
  // cancels the whole deletion.
  for (int row = selection.Bottom; row >= selection.Top; --row) {
    TQuillonActivity* activity = RowActivity(row);
    if (!activity || !CheckInvoicedActivity(activity, true))
      return;
  }
  // Rows are removed from the bottom up, so removing one does not shift the rows still to go. Rows
  // 2 to 4 are removed as 4, then 3, then 2.
  for (int row = selection.Bottom; row >= selection.Top; --row) {
    // The pointer is taken before the list entry goes, and the activity is deleted only after its
    // row is removed.
    TQuillonActivity* activity = RowActivity(row);
    pgHourTableList->Delete(row - 1);
    pgHourTable->RemoveRow(row);
    activity->Delete();
  }
  UpdateTotals();
  UpdateGUI(false);
}

void TQuillonMainForm::btnCloseActivitiesClick() {
  if (!GetSelectedProject() || pgHourTableList->IsEmpty())
    return;
  const auto [top, bottom] = SelectedRows();
  // Rows that are already closed are skipped. The refill afterwards drops newly closed rows when
  // only open activities are shown.
  for (int row = bottom; row >= top; --row) {
    TQuillonActivity* activity = RowActivity(row);
    if (!activity || activity->StatusType() == TQuillonStatusType::qlsClosed)
      continue;
    activity->SetStatusType(TQuillonStatusType::qlsClosed);
    activity->SetModified();
  }
  RefreshHourTable(true);
}

void TQuillonMainForm::btnCloseAllActivitiesClick() {
  TQuillonProject* project = GetSelectedProject();
  if (!project)
    return;
  project->CloseActivities();
  RefreshHourTable(true);
}

// The caption names the action the next click will take.
void TQuillonMainForm::btnHideInactiveClick() {
  fShowInactive = !fShowInactive;
  btnHideInactive->SetCaption(fShowInactive ? QStringLiteral("Hide inactive") : QStringLiteral("Show inactive"));
  RefreshHourTable(true);
}

// ---------------------------------------------------------------------------------------------------------------
// Widths and the totals grid

void TQuillonMainForm::fgActivityColumnSized(int Index) {
  const QString name = pgHourTable->GetSafeValueName(Index);
  if (!name.isEmpty() && name != QStringLiteral("Description"))
    ColumnWidths.SetByName(name, pgHourTable->GetColWidths(Index));
  pnlProjectsClientResize();
}

void TQuillonMainForm::pnlProjectsClientResize() {
  // InitializeHourTable can run before the totals grid exists, and then there is nothing to line
  // up.
  if (!fgTotals)
    return;
  TFloatGrid* g = pgHourTable;
  std::vector<int> widths;
  for (int i = 0; i < g->ColCount(); ++i)
    widths.push_back(g->GetColWidths(i));
  const int scrollBar = g->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  // LayoutHourTable works from the current widths, the grid width, the scroll bar and the totals
  // grid's first three columns. It returns new table widths, the scroll-bar choice and the totals
  // grid's size.
  const THourTableLayout layout = LayoutHourTable(
      widths, g->width(), scrollBar, g->GetSafeValueIndex(QStringLiteral("EndDate")),
      g->GetSafeValueIndex(QStringLiteral("Invoice")), g->GetSafeValueIndex(QStringLiteral("User")),
      {fgTotals->GetColWidths(0), fgTotals->GetColWidths(1), fgTotals->GetColWidths(2)}, Scale);
  // Only widths that differ are set.
  for (size_t i = 0; i < layout.Widths.size(); ++i)
    if (layout.Widths[i] != widths[i])
      g->SetColWidths(static_cast<int32_t>(i), layout.Widths[i]);
  g->SetScrollBars(layout.BothScrollBars ? TScrollStyle::ssBoth : TScrollStyle::ssVertical);
  // The right margin matches the scroll bar's width, so the totals stay aligned with the table's
  // columns rather than running under the scroll bar.
  pnlTotals->layout()->setContentsMargins(0, 4, scrollBar, 4);
  fgTotals->SetColWidths(3, layout.TotalsFourthColumn);
  fgTotals->setFixedWidth(layout.TotalsWidth);
}

void TQuillonMainForm::CreateTotalsGrid() {
  TFloatGrid* t = fgTotals;
  t->SetFormatType(TFormatType::ftColumn);
  // Row 0 holds the headers. Rows 1, 2 and 4 hold the totals, and row 3 is a 3-pixel divider whose
  // height is not scaled. Column 3 starts at width 0, and pnlProjectsClientResize sizes it.
  t->SetColCount(4);
  t->SetRowCount(5);
  t->SetFixedRows(1);
  t->SetFixedCols(0);
  t->SetDefaultRowHeight(Scale(HourTableRowHeight));
  t->SetRowHeights(3, 3);
  TStringList names, formats, headers;
  for (const char* n : {"Description", "Duration", "Total", ""})
    names.Add(QString::fromLatin1(n));
  // The currency format here is replaced with the current one in fgTotalsGetCellFormat, so a
  // change of currency shows without rebuilding the grid.
  for (const char* f : {"$", "&duration", "r\u20AC 0.00", "_"})
    formats.Add(QString::fromUtf8(f));
  for (const char* h : {"", "Duration", "Total", ""})
    headers.Add(QString::fromLatin1(h));
  t->SetValueNames(names);
  t->SetFormats(formats);
  t->SetColumnHeaders(headers);
  t->SetColWidths(0, Scale(100));
  t->SetColWidths(1, Scale(75));
  t->SetColWidths(2, Scale(75));
  t->SetColWidths(3, 0);
  t->SetScrollBars(TScrollStyle::ssNone);
  t->SetMayEdit(false);
  t->SetReadOnlyColor(ReadOnlyTextColor);
  t->SetSelectionLumaOffset(0);
  t->SetDrawingStyle(TGridDrawingStyle::gdsGradient);
  t->SetGradientStartColor(0xF4F4F4);
  t->SetGradientEndColor(0xF4F4F4);
  // The height allows for four full rows (the header and rows 1, 2 and 4), plus the 3-pixel
  // divider, plus 6.
  t->setFixedHeight(4 * Scale(HourTableRowHeight) + 3 + 6);
  t->OnGetCellFormat = [this](TCustomGridEx*, int32_t Col, int32_t Row, QString& Format, TStringList*&, bool&) {
    fgTotalsGetCellFormat(Col, Row, Format);
  };
  // Gives the divider row the header colour and sets the total rows apart by background.
  t->OnGetCellColor = [](TCustomGridEx*, int32_t, int32_t Row, TColor& Color) {
    if (Row == 1 || Row == 4)
      Color = clWhite;
    else if (Row == 2)
      Color = 0xF4F4F4;
    else if (Row == 3)
      Color = TableHeaderColor;
  };
  t->OnTopLeftChanged = [this](TCustomGridEx*) { fgTotalsTopLeftChanged(); };
  t->Loaded();
}

void TQuillonMainForm::FillTotals() {
  TFloatGrid* t = fgTotals;
  const std::array<TTotalsRow, 3> rows = TotalsRows(fSums);
  // The three total rows skip row 3, which is the divider.
  const int gridRows[3] = {1, 2, 4};
  for (size_t i = 0; i < rows.size(); ++i) {
    const TTotalsRow& r = rows[i];
    const int row = gridRows[i];
    t->SetValueAsString(QStringLiteral("Description"), row, r.Caption);
    // A missing duration or total is written as an empty cell. For Total, fgTotalsGetCellFormat
    // then shows nothing.
    if (r.HasDuration)
      t->SetValueAsDateTime(QStringLiteral("Duration"), row, r.Duration);
    else
      t->SetValueAsString(QStringLiteral("Duration"), row, QString());
    if (r.HasTotal)
      t->SetValueAsDouble(QStringLiteral("Total"), row, r.Total);
    else
      t->SetValueAsString(QStringLiteral("Total"), row, QString());
  }
  // When a total's text no longer fits, the column is widened, and the table and totals are laid
  // out again to match.
  if (t->WidenColToTexts(t->GetSafeValueIndex(QStringLiteral("Total")), Scale(10)) > 0)
    pnlProjectsClientResize();
  t->InvalidateGrid();
}

void TQuillonMainForm::fgTotalsGetCellFormat(int Col, int Row, QString& Format) {
  // Formats are applied in order and a later one wins. The currency is substituted first, then
  // "_n.a." is set for projects without prices. Finally the divider row, column 3 and empty totals
  // are blanked, which overrides "_n.a." for an empty total.
  if (Format.startsWith(QStringLiteral("r\u20AC")))
    Format = QStringLiteral("r") + GetQuillon()->CurrencyGridFormat();
  const TQuillonProject* project = GetSelectedProject();
  if (Row >= 1 && Col == 2 && project && project->CloudSettings().PriceOption() == TQuillonPriceOption::poNone)
    Format = QStringLiteral("_n.a.");
  if (Row == 3 || Col == 3)
    Format = QStringLiteral("_");
  else if (Row >= 1 && Col == 2 && fgTotals->GetCells(Col, Row).isEmpty())
    Format = QStringLiteral("_");
}

// Keeps the totals grid scrolled to its origin. The handler is detached while moving back, so the
// move does not call it again.
void TQuillonMainForm::fgTotalsTopLeftChanged() {
  TFloatGrid* t = fgTotals;
  if (t->LeftCol() <= t->FixedCols() && t->TopRow() <= t->FixedRows())
    return;
  const TNotifyEvent handler = t->OnTopLeftChanged;
  t->OnTopLeftChanged = nullptr;
  t->MoveTopLeft(t->FixedCols(), t->FixedRows());
  t->OnTopLeftChanged = handler;
  t->InvalidateGrid();
}
