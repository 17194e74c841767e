/*
 * Builds the two project editor dialogs and the small dialog both use to pick a source project.
 * The task dialog fills its grid from the project's task list with LoadTasks, and while fLoading
 * is set its change handlers ignore the grid. Switching the radio buttons or importing changes the
 * project's own task list at once. Edited rows reach that list only through StoreTasks on OK,
 * followed by the cloud upload. The attribute dialog splits the project's attribute text into
 * name/value rows and joins the table back into text only on OK, so an import there touches only
 * the table. SetUpTable configures both grids, and FitToTable resizes each dialog to its table.
 */
#include "QuillonProjectEdit.h"

#include "QuillonMerge.h"
#include "controls/Dialogs.h"
#include "graphics/MirelFrmUtils.h"
#include "grid/FloatGrid.h"
#include "model/QuillonUnit.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// Upper limit, in unscaled pixels, for the grid's height. SizeTable scales it for the screen's
// DPI, and rows beyond it are reached with the grid's vertical scroll bar.
constexpr int MaxTableHeight = 500;
// Background of the task rows while the project has no tasks of its own, so rows shown from the
// global list look different from rows that can be edited.
constexpr TColor GlobalTaskColor = 0xEAEAEA;

// Creates a push button owned by the parent and appends it to the layout, so callers keep only the
// returned pointer.
QPushButton* Button(const QString& caption, QWidget* parent, QLayout* layout) {
  auto* button = new QPushButton(caption, parent);
  layout->addWidget(button);
  return button;
}

// Prepares a column-format grid with one fixed header row and one empty data row. The four lists
// pair up by position: the value names are the keys later given to SetValueAs and GetValueAs, each
// format sets how its column shows and edits a value, and the widths are scaled for DPI and
// assigned from column 0 on. Loaded is called last, once every setting is in place.
void SetUpTable(TFloatGrid* grid, std::initializer_list<const char*> names, std::initializer_list<const char*> formats,
                std::initializer_list<const char*> titles, std::initializer_list<int> widths) {
  grid->SetFormatType(TFormatType::ftColumn);
  grid->SetColCount(static_cast<int32_t>(names.size()));
  grid->SetRowCount(2);
  grid->SetFixedRows(1);
  grid->SetFixedCols(0);
  grid->SetDefaultRowHeight(ScaleForDpi(18));
  TStringList n, f, t;
  for (const char* s : names)
    n.Add(QString::fromUtf8(s));
  for (const char* s : formats)
    f.Add(QString::fromUtf8(s));
  for (const char* s : titles)
    t.Add(QString::fromUtf8(s));
  grid->SetValueNames(n);
  grid->SetFormats(f);
  grid->SetColumnHeaders(t);
  int col = 0;
  for (int w : widths)
    grid->SetColWidths(col++, ScaleForDpi(w));
  grid->SetMayEdit(true);
  grid->SetMayAddDelRows(true);
  grid->SetScrollBars(TScrollStyle::ssVertical);
  grid->Loaded();
}

// The table as high as its rows, at most MaxTableHeight, and as wide as its columns.
void SizeTable(TFloatGrid* grid) {
  // Starts from 2 pixels and adds each row's height plus 1. With rows of 18 pixels, a header and
  // three rows give 2 + 4 × 19 = 78, well under the cap.
  int height = 2;
  for (int32_t r = 0; r < grid->RowCount(); ++r)
    height += grid->GetRowHeights(r) + 1;
  // 24 pixels beyond the columns, each column adding its width plus 1. The task table's unscaled
  // widths 170+78+50+92+64 give 454 + 5 + 24 = 483.
  int width = 4 + 20;
  for (int32_t c = 0; c < grid->ColCount(); ++c)
    width += grid->GetColWidths(c) + 1;
  // The width is fixed as computed; only the height is capped.
  grid->setFixedSize(width, std::min(height, ScaleForDpi(MaxTableHeight)));
}

}  // namespace

// Offers Names in a combo box in their given order, so the returned index matches the caller's
// parallel list of projects. With an empty list the combo's index is -1, which the callers' range
// check treats like Cancel.
int32_t SelectSourceProject(const QString& Prompt, const QStringList& Names, QWidget* Parent) {
  QDialog dialog(Parent);
  dialog.setWindowTitle(QStringLiteral("Select Project"));
  dialog.setWindowFlag(Qt::WindowStaysOnTopHint);
  auto* column = new QVBoxLayout(&dialog);
  column->addWidget(new QLabel(Prompt, &dialog));
  auto* combo = new QComboBox(&dialog);
  combo->addItems(Names);
  column->addWidget(combo);
  auto* row = new QHBoxLayout();
  row->addStretch();
  QPushButton* ok = Button(QStringLiteral("OK"), &dialog, row);
  QPushButton* cancel = Button(QStringLiteral("Cancel"), &dialog, row);
  ok->setDefault(true);
  column->addLayout(row);
  QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
  QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
  dialog.resize(ScaleForDpi(243), ScaleForDpi(103));
  CentreOnActiveWindow(dialog);
  if (!ExecuteModal(dialog))
    return -1;
  return combo->currentIndex();
}

// ---------------------------------------------------------------------------------------------------------------
// Tasks

TProjectTaskEditDialog::TProjectTaskEditDialog(QWidget* Parent)
    : QDialog(Parent),
      rbGlobalTaskList(new QRadioButton(QStringLiteral("Use my task list for this project (default)"), this)),
      rbProjectlTaskList(new QRadioButton(QStringLiteral("Use custom task list for this project"), this)),
      pgTasks(new TFloatGrid(this)) {
  setWindowTitle(QStringLiteral("Edit project tasks"));
  setWindowFlag(Qt::WindowStaysOnTopHint);
  auto* column = new QVBoxLayout(this);
  // With a fixed size constraint the dialog always takes its layout's size hint. This is how
  // adjustSize in FitToTable follows the table after rows are added or removed.
  column->setSizeConstraint(QLayout::SetFixedSize);
  auto explanation = [&](const QString& text) {
    auto* label = new QLabel(text, this);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: #808080"));
    column->addWidget(label);
  };
  column->addWidget(rbGlobalTaskList);
  explanation(QStringLiteral("By using this option, the project uses your tasks as defined in the quillon settings."));
  column->addWidget(rbProjectlTaskList);
  explanation(QStringLiteral("By using this option, you can define a different task set. By default a copy of your "
                             "default tasks is used. Modifications or deletions will not alter your local task list"));
  auto* tools = new QHBoxLayout();
  btnAddTask = Button(QStringLiteral("Add"), this, tools);
  btnDeleteTask = Button(QStringLiteral("Delete"), this, tools);
  btnImport = Button(QStringLiteral("Import..."), this, tools);
  tools->addStretch();
  column->addLayout(tools);
  column->addWidget(pgTasks);
  auto* bottom = new QHBoxLayout();
  bottom->addStretch();
  btnOK = Button(QStringLiteral("OK"), this, bottom);
  btnCancel = Button(QStringLiteral("Cancel"), this, bottom);
  column->addLayout(bottom);
  // Starts on the global list with Import, the grid and OK disabled. LoadTasks sets the real
  // state, and any change enables OK.
  rbGlobalTaskList->setChecked(true);
  btnImport->setEnabled(false);
  btnOK->setDefault(true);
  btnOK->setEnabled(false);

  // TaskType is stored as the index into the bracketed list, 0 for Standard to 2 for Budget. The
  // VAT column receives the task's VAT multiplied by 100 in LoadTasks.
  SetUpTable(pgTasks, {"Name", "Price", "Default", "TaskType", "VAT"},
             {"$", "\u20AC 0.00", "b", "[Standard,Fix Price,Budget]", "0.0%"},
             {"Name", "Price", "Default", "Task type", "VAT"}, {170, 78, 50, 92, 64});
  // Stays disabled until LoadTasks finds that the project has tasks of its own.
  pgTasks->setEnabled(false);
  // Only data rows are greyed; the header row 0 keeps its colour. The colour is asked for when the
  // grid paints, so LoadTasks repaints the viewport after a switch.
  pgTasks->OnGetCellColor = [this](TCustomGridEx*, int32_t, int32_t Row, TColor& Color) {
    if (Row > 0 && fProject && !fProject->HasProjectTasks())
      Color = GlobalTaskColor;
  };
  // A change over several cells is judged by its top-left cell alone.
  pgTasks->OnChangedRange = [this](TCustomGridEx*, const TGridRect& Range, TFloatGridChangedState, bool&) {
    pgTasksChanged(Range.Left, Range.Top);
  };

  connect(rbProjectlTaskList, &QRadioButton::clicked, this, [this] { rbProjectlTaskListClick(); });
  connect(rbGlobalTaskList, &QRadioButton::clicked, this, [this] { rbGlobalTaskListClick(); });
  connect(btnAddTask, &QPushButton::clicked, this, [this] { btnAddTaskClick(); });
  connect(btnDeleteTask, &QPushButton::clicked, this, [this] { btnDeleteTaskClick(); });
  connect(btnImport, &QPushButton::clicked, this, [this] { btnImportClick(); });
  connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// fProject must be set before LoadTasks reads it. Cancel returns false without StoreTasks, but a
// switch of the task list or an import made in the dialog has already changed the project. On OK
// the table is stored first, and only then sent with SaveTasksToCloud.
bool TProjectTaskEditDialog::Execute(TQuillonProject* aProject) {
  fProject = aProject;
  LoadTasks();
  CentreOnActiveWindow(*this);
  if (!ExecuteModal(*this))
    return false;
  StoreTasks();
  fProject->SaveTasksToCloud();
  return true;
}

// fLoading stays set while the grid is filled, so the change handlers neither enforce the single
// default nor enable OK for values the dialog wrote itself.
void TProjectTaskEditDialog::LoadTasks() {
  fLoading = true;
  const bool own = fProject->HasProjectTasks();
  (own ? rbProjectlTaskList : rbGlobalTaskList)->setChecked(true);
  for (QWidget* w : {static_cast<QWidget*>(btnAddTask), static_cast<QWidget*>(btnDeleteTask),
                     static_cast<QWidget*>(btnImport), static_cast<QWidget*>(pgTasks)})
    w->setEnabled(own);
  const TQuillonTaskList& tasks = fProject->Tasks();
  // One extra row for the header; a project with no tasks shows the header alone.
  pgTasks->SetRowCount(static_cast<int32_t>(tasks.Count()) + 1);
  for (qsizetype i = 0; i < tasks.Count(); ++i) {
    const TQuillonTask* task = tasks.GetTask(i);
    const auto row = static_cast<int32_t>(i + 1);
    pgTasks->SetValueAsString(QStringLiteral("Name"), row, task->Name());
    pgTasks->SetValueAsDouble(QStringLiteral("Price"), row, task->Price());
    pgTasks->SetValueAsBool(QStringLiteral("Default"), row, task->IsDefault());
    pgTasks->SetValueAsInteger(QStringLiteral("TaskType"), row, static_cast<int32_t>(task->TaskType()));
    // Multiplied by 100 for the VAT column, so a VAT of 0.19 goes in as 19.
    pgTasks->SetValueAsDouble(QStringLiteral("VAT"), row, task->VAT() * 100);
  }
  FitToTable();
  pgTasks->viewport()->update();
  fLoading = false;
}

// Reads every data row from row 1 on, skipping the header, with TaskType as its integer index and
// VAT as the percentage the column holds.
std::vector<TTaskRow> TProjectTaskEditDialog::TaskRows() {
  std::vector<TTaskRow> rows;
  for (int32_t r = 1; r < pgTasks->RowCount(); ++r)
    rows.push_back({pgTasks->GetValueAsString(QStringLiteral("Name"), r),
                    pgTasks->GetValueAsDouble(QStringLiteral("Price"), r),
                    pgTasks->GetValueAsBool(QStringLiteral("Default"), r),
                    pgTasks->GetValueAsInteger(QStringLiteral("TaskType"), r),
                    pgTasks->GetValueAsDouble(QStringLiteral("VAT"), r)});
  return rows;
}

// Nothing is stored while the project uses the global list. After StoreTaskRows the table is
// reloaded from the project's list, so it shows what was actually kept.
void TProjectTaskEditDialog::StoreTasks() {
  if (!fProject->HasProjectTasks())
    return;
  StoreTaskRows(fProject->ProjectTasks(), TaskRows());
  LoadTasks();
}

// Choosing the custom list copies the tasks into the project at once, not only on OK, and reloads
// the table from that copy.
void TProjectTaskEditDialog::rbProjectlTaskListClick() {
  if (fLoading)
    return;
  fProject->CopyProjectTasks();
  btnOK->setEnabled(true);
  LoadTasks();
}

// Nothing happens when the project already uses the global list. On No, LoadTasks puts the radio
// buttons back on the custom list; on Yes the project's own tasks are cleared at once.
void TProjectTaskEditDialog::rbGlobalTaskListClick() {
  if (fLoading || !fProject->HasProjectTasks())
    return;
  if (MessageDlg(QStringLiteral("This will clear the project task list, continue?"), TMsgDlgType::mtConfirmation,
                 {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}, this) != TModalResult::mrYes) {
    LoadTasks();
    return;
  }
  fProject->ClearProjectTasks();
  LoadTasks();
  btnOK->setEnabled(true);
}

// Add and Delete only act on the project's own list. The new or removed row reaches the project
// through StoreTasks on OK.
void TProjectTaskEditDialog::btnAddTaskClick() {
  if (!fProject->HasProjectTasks())
    return;
  pgTasks->AddRow();
  FitToTable();
  btnOK->setEnabled(true);
}

void TProjectTaskEditDialog::btnDeleteTaskClick() {
  if (!fProject->HasProjectTasks())
    return;
  pgTasks->RemoveSelectedRows();
  FitToTable();
  btnOK->setEnabled(true);
}

// Keeps at most one task marked Default: checking the box in one row clears it in every other data
// row, while unchecking changes nothing else. Checking row 3 of 4 clears rows 1, 2 and 4. If those
// writes reach this handler again, they carry false and stop at the check.
void TProjectTaskEditDialog::pgTasksChanged(int32_t Col, int32_t Row) {
  if (fLoading || !fProject->HasProjectTasks())
    return;
  const int32_t defaultCol = pgTasks->GetValueIndex(QStringLiteral("Default"));
  if (Col == defaultCol && pgTasks->GetValueAsBool(QStringLiteral("Default"), Row))
    for (int32_t r = 1; r < pgTasks->RowCount(); ++r)
      if (r != Row)
        pgTasks->SetValueAsBool(QStringLiteral("Default"), r, false);
  btnOK->setEnabled(true);
}

// Offers only the other projects that have their own tasks. The chosen project's tasks replace
// this project's own list at once, copied field by field, before OK. The table is reloaded and OK
// enabled even after Cancel.
void TProjectTaskEditDialog::btnImportClick() {
  QStringList names;
  std::vector<TQuillonProject*> sources;
  const TQuillonProjectList& projects = GetQuillon()->Projects();
  for (qsizetype i = 0; i < projects.Count(); ++i) {
    TQuillonProject* p = projects.GetProject(i);
    if (p != fProject && p->HasProjectTasks()) {
      names << p->Name();
      sources.push_back(p);
    }
  }
  const int32_t chosen =
      SelectSourceProject(QStringLiteral("Select source project to copy tasks from:"), names, this);
  if (chosen >= 0 && chosen < static_cast<int32_t>(sources.size())) {
    TQuillonTaskList& own = fProject->ProjectTasks();
    own.Clear();
    const TQuillonTaskList& from = sources[static_cast<size_t>(chosen)]->ProjectTasks();
    for (qsizetype i = 0; i < from.Count(); ++i) {
      const TQuillonTask* t = from.GetTask(i);
      TQuillonTask* task = own.Add(t->Name());
      task->SetPrice(t->Price());
      task->SetIsDefault(t->IsDefault());
      task->SetTaskType(t->TaskType());
      task->SetVAT(t->VAT());
    }
  }
  LoadTasks();
  btnOK->setEnabled(true);
}

// Sizes the grid to its rows, then lets the dialog take its layout's new size hint.
void TProjectTaskEditDialog::FitToTable() {
  SizeTable(pgTasks);
  adjustSize();
}

// ---------------------------------------------------------------------------------------------------------------
// Attributes

TProjectAttrEditDialog::TProjectAttrEditDialog(QWidget* Parent) : QDialog(Parent), fgAttr(new TFloatGrid(this)) {
  setWindowTitle(QStringLiteral("Edit project attributes"));
  setWindowFlag(Qt::WindowStaysOnTopHint);
  auto* column = new QVBoxLayout(this);
  column->setSizeConstraint(QLayout::SetFixedSize);
  auto* tools = new QHBoxLayout();
  btnAddAttr = Button(QStringLiteral("Add"), this, tools);
  btnDeleteAttr = Button(QStringLiteral("Delete"), this, tools);
  btnImport = Button(QStringLiteral("Import..."), this, tools);
  tools->addStretch();
  column->addLayout(tools);
  column->addWidget(fgAttr);
  auto* bottom = new QHBoxLayout();
  bottom->addStretch();
  btnOK = Button(QStringLiteral("OK"), this, bottom);
  btnCancel = Button(QStringLiteral("Cancel"), this, bottom);
  column->addLayout(bottom);
  btnImport->setEnabled(false);
  btnOK->setDefault(true);
  btnOK->setEnabled(false);
  // Two plain string columns for name and value.
  SetUpTable(fgAttr, {"Name", "Value"}, {"$", "$"}, {"Attribute", "Value"}, {150, 150});
  // Any edit enables OK, except the writes done while loading.
  fgAttr->OnChangedRange = [this](TCustomGridEx*, const TGridRect&, TFloatGridChangedState, bool&) {
    if (!fLoading)
      btnOK->setEnabled(true);
  };
  connect(btnAddAttr, &QPushButton::clicked, this, [this] { btnAddAttrClick(); });
  connect(btnDeleteAttr, &QPushButton::clicked, this, [this] { btnDeleteAttrClick(); });
  connect(btnImport, &QPushButton::clicked, this, [this] { btnImportClick(); });
  connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// The project changes only here, on OK, with the table joined back into text. Cancel leaves its
// attributes as they were, even after an import.
bool TProjectAttrEditDialog::Execute(TQuillonProject* aProject) {
  fProject = aProject;
  LoadAttributes();
  CentreOnActiveWindow(*this);
  if (!ExecuteModal(*this))
    return false;
  fProject->SetAttributes(GetAttributesText());
  return true;
}

void TProjectAttrEditDialog::LoadAttributes() {
  LoadAttributesFrom(fProject->Attributes());
}

// Used both for the project's own text and for an import. The table keeps at least one data row,
// so an empty text shows one blank row. Every data row is blanked first, so values from an earlier
// load do not remain.
void TProjectAttrEditDialog::LoadAttributesFrom(const QString& Text) {
  fLoading = true;
  btnAddAttr->setEnabled(true);
  btnImport->setEnabled(true);
  fgAttr->setEnabled(true);
  const std::vector<TAttributeRow> rows = SplitAttributes(Text);
  // Rebuilt from the loaded rows, so after an import it holds the source project's tags.
  fPlainNames.clear();
  fgAttr->SetRowCount(static_cast<int32_t>(std::max<size_t>(rows.size(), 1)) + 1);
  for (int32_t r = 1; r < fgAttr->RowCount(); ++r) {
    fgAttr->SetValueAsString(QStringLiteral("Name"), r, QString());
    fgAttr->SetValueAsString(QStringLiteral("Value"), r, QString());
  }
  for (size_t i = 0; i < rows.size(); ++i) {
    const auto row = static_cast<int32_t>(i + 1);
    fgAttr->SetValueAsString(QStringLiteral("Name"), row, rows[i].Name);
    fgAttr->SetValueAsString(QStringLiteral("Value"), row, rows[i].Value);
    if (rows[i].Plain)
      fPlainNames << rows[i].Name;
  }
  // After a load this is always true, since the table keeps at least one data row.
  btnDeleteAttr->setEnabled(fgAttr->RowCount() > 1);
  FitToTable();
  fgAttr->viewport()->update();
  fLoading = false;
}

// Each data row goes back as a row, blank ones included. A row counts as plain only when its
// non-empty name was among those loaded as plain, so a tag renamed in the table loses that mark.
QString TProjectAttrEditDialog::GetAttributesText() {
  std::vector<TAttributeRow> rows;
  for (int32_t r = 1; r < fgAttr->RowCount(); ++r) {
    const QString name = fgAttr->GetValueAsString(QStringLiteral("Name"), r);
    rows.push_back({name, fgAttr->GetValueAsString(QStringLiteral("Value"), r),
                    !name.isEmpty() && fPlainNames.contains(name)});
  }
  return JoinAttributes(rows);
}

void TProjectAttrEditDialog::btnAddAttrClick() {
  fgAttr->AddRow();
  btnDeleteAttr->setEnabled(true);
  FitToTable();
  btnOK->setEnabled(true);
}

// Row 0 is the header, so with only the header left there is nothing to delete.
void TProjectAttrEditDialog::btnDeleteAttrClick() {
  if (fgAttr->RowCount() <= 1)
    return;
  fgAttr->RemoveSelectedRows();
  btnDeleteAttr->setEnabled(fgAttr->RowCount() > 1);
  FitToTable();
  btnOK->setEnabled(true);
}

// Offers only the other projects with a non-empty attribute text.
void TProjectAttrEditDialog::btnImportClick() {
  QStringList names;
  std::vector<TQuillonProject*> sources;
  const TQuillonProjectList& projects = GetQuillon()->Projects();
  for (qsizetype i = 0; i < projects.Count(); ++i) {
    TQuillonProject* p = projects.GetProject(i);
    if (p != fProject && !p->Attributes().isEmpty()) {
      names << p->Name();
      sources.push_back(p);
    }
  }
  const int32_t chosen =
      SelectSourceProject(QStringLiteral("Select source project to copy attributes from:"), names, this);
  // The copy goes into the table: OK gives it to the project (and to the cloud), Cancel leaves the project as it
  // was.
  if (chosen >= 0 && chosen < static_cast<int32_t>(sources.size()))
    LoadAttributesFrom(sources[static_cast<size_t>(chosen)]->Attributes());
  // OK is enabled even when the choice was cancelled.
  btnOK->setEnabled(true);
}

void TProjectAttrEditDialog::FitToTable() {
  SizeTable(fgAttr);
  adjustSize();
}
