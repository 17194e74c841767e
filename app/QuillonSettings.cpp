/*
 * Builds a scrolling settings page of collapsible sections (General, Cloud, Tasks, Status,
 * Backups, Invoices) and keeps its controls in step with the settings object that GetQuillon()
 * returns. ConfigToGUI fills every control while fUpdating is set, so the change handlers wired in
 * the constructor ignore the fill; after that, each control writes its own setting the moment it
 * changes. Cell edits in the task and status grids go straight into their lists, and the UIDs of
 * edited tasks wait in fTasksToUpdate until UpdateCloud sends them. Saving, relocating, restoring
 * and deleting backups go through the Window callbacks and the On… handlers. While the data
 * folder's files are being handled, THeldSaves keeps the window's own saves from starting.
 */
#include "QuillonSettings.h"

#include "QuillonSettingsRules.h"
#include "RelocateFrom.h"
#include "quillonMainFormRules.h"
#include "base/Format.h"
#include "base/StringList.h"
#include "base/SysUtils.h"
#include "controls/ColorPickerButton.h"
#include "controls/Dialogs.h"
#include "controls/PlainTextEdit.h"
#include "controls/ProgressWindow.h"
#include "controls/TarvexRollUp.h"
#include "grid/FloatGrid.h"
#include "grid/FloatGridFormat.h"
#include "graphics/IconLibrary.h"
#include "graphics/MirelFrmUtils.h"
#include "model/QuillonClients.h"
#include "model/QuillonInvoices.h"
#include "model/QuillonUnit.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QPointer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Height of each section's roll-up bar, in unscaled pixels. FitSection makes an open section this
// height plus its content plus 3, and a closed one this height plus 5.
constexpr int BarHeight = 26;

// Turns a list of literals, read as UTF-8, into a TStringList in the same order. It supplies the
// grid titles, value names and column formats below.
TStringList Strings(std::initializer_list<const char*> items) {
  TStringList list;
  for (const char* item : items)
    list.Add(QString::fromUtf8(item));
  return list;
}

// A fixed-list combo holding the choice's captions. Its handler turns the picked index back into a
// value with ChoiceValue on the same choice, so the order of the items is what links index to
// value.
QComboBox* NewChoice(QWidget* parent, const TSettingChoice& choice) {
  auto* box = new QComboBox(parent);
  box->addItems(choice.Items);
  box->setMinimumWidth(ScaleForDpi(200));
  return box;
}

// The user may type text that is not in the list. The handlers therefore read currentText and
// parse it (for example with GridFontSizeFromText or DuePeriodFromText) instead of using an index.
QComboBox* NewEditableCombo(QWidget* parent, const QStringList& items) {
  auto* box = new QComboBox(parent);
  box->setEditable(true);
  box->addItems(items);
  box->setMinimumWidth(ScaleForDpi(200));
  return box;
}

// A grey, word-wrapped label for the explanations placed beside a control.
QLabel* Note(QWidget* parent, const QString& text) {
  auto* label = new QLabel(text, parent);
  label->setWordWrap(true);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, QColor(0x60, 0x60, 0x60));
  label->setPalette(palette);
  return label;
}

// Picks the entry whose value is the given value, through ChoiceIndex on the same choice list that
// filled the box.
void Select(QComboBox* box, const TSettingChoice& choice, int32_t value) {
  box->setCurrentIndex(ChoiceIndex(choice, value));
}

// Builds a grid with one fixed header row and no fixed columns. Titles, value names, formats and
// widths are given one per column, and the column count comes from widths, so every call passes
// lists of the same length. The user cannot add or delete rows or columns; Update*List sets the
// row count. Until then the grid holds only the header row.
TFloatGrid* NewTable(QWidget* parent, const QString& name, const TStringList& titles, const TStringList& names,
                     const TStringList& formats, const std::vector<int>& widths) {
  auto* grid = new TFloatGrid(parent);
  grid->setObjectName(name);
  grid->SetFormatType(TFormatType::ftColumn);
  grid->SetColCount(static_cast<int32_t>(widths.size()));
  grid->SetFixedCols(0);
  grid->SetFixedRows(1);
  grid->SetRowCount(1);
  grid->SetFormats(formats);
  grid->SetValueNames(names);
  grid->SetColumnHeaders(titles);
  for (size_t c = 0; c < widths.size(); ++c)
    grid->SetColWidths(static_cast<int32_t>(c), ScaleForDpi(widths[c]));
  grid->SetDefaultRowHeight(ScaleForDpi(18));
  grid->SetOptions({TGridOption::goFixedVertLine, TGridOption::goFixedHorzLine, TGridOption::goVertLine,
                    TGridOption::goHorzLine, TGridOption::goEditing, TGridOption::goTabs});
  grid->SetScrollBars(TScrollStyle::ssNone);
  grid->SetMayAddDelRows(false);
  grid->SetMayAddDelCols(false);
  grid->SetAutoSizeWidth(true);
  grid->SetAutoSizeHeight(true);
  return grid;
}

// The grid's height for its rows (it has no scroll bars).
void FitTable(TFloatGrid* grid, int maxHeight = 0) {
  // A grid without fixed columns starts at its first column (a single column would be scrolled out of sight).
  grid->SetLeftCol(0);
  // Both sizes start at 2 for the border, and each row or column adds its own size plus 1 for its
  // grid line. Example: a header and two rows, each 18 high, give 2 + 3 × 19 = 59.
  int height = 2;
  int width = 2;
  for (int32_t r = 0; r < grid->RowCount(); ++r)
    height += grid->GetRowHeights(r) + 1;
  for (int32_t c = 0; c < grid->ColCount(); ++c)
    width += grid->GetColWidths(c) + 1;
  // A height above the cap is cut to the cap, a vertical scroll bar is turned on and 18 is added
  // to the width for it. Example: with a cap of 200, twelve rows of 18 (230) become 200 high.
  if (maxHeight > 0 && height > maxHeight) {
    height = maxHeight;
    grid->SetScrollBars(TScrollStyle::ssVertical);
    width += 18;
  }
  grid->setFixedSize(width, height);
}

}  // namespace

// An outer layout with zero margins holds a scroll area. The scroll area's host widget carries the
// vertical column fColumn, to which AddSection appends each section. Because the scroll area
// resizes its widget, the host follows the viewport's width.
TQUILSettingsFrame::TQUILSettingsFrame(QWidget* Parent) : QFrame(Parent) {
  setObjectName(QStringLiteral("fSettings"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  fScroll = new QScrollArea(this);
  fScroll->setWidgetResizable(true);
  fScroll->setFrameShape(QFrame::NoFrame);
  outer->addWidget(fScroll);
  auto* host = new QWidget(fScroll);
  host->setObjectName(QStringLiteral("pnlHost"));
  fColumn = new QVBoxLayout(host);
  const int border = ScaleForDpi(10);
  fColumn->setContentsMargins(border, border, border, border);
  fColumn->setSpacing(ScaleForDpi(6));
  fScroll->setWidget(host);

  // SaveEnded starts this 2-second timer. The timer is not single-shot, so its handler stops it
  // first, then puts the button back to "Save" and enables it again. "Saved" or "Failed" therefore
  // stays visible for two seconds.
  tmSaveEnable.setInterval(2000);
  tmSaveEnable.setSingleShot(false);
  connect(&tmSaveEnable, &QTimer::timeout, this, [this] {
    tmSaveEnable.stop();
    btnSave->setText(QStringLiteral("Save"));
    btnSave->setEnabled(true);
  });

  // General.
  QWidget* general = AddSection(QStringLiteral("General"), true);
  auto* g = new QGridLayout(general);
  int row = 0;
  // Puts the caption in column 0 (no label when the caption is empty), the control in column 1 and
  // the optional extra in column 2, then advances row. row is captured by reference and shared by
  // every grid, so it is set back to 0 before each new section's rows.
  auto addRow = [&](QGridLayout* grid, const QString& caption, QWidget* control, QWidget* extra = nullptr) {
    if (!caption.isEmpty())
      grid->addWidget(new QLabel(caption, grid->parentWidget()), row, 0);
    grid->addWidget(control, row, 1);
    if (extra)
      grid->addWidget(extra, row, 2);
    ++row;
  };
  edDataFile = new QLineEdit(general);
  edDataFile->setReadOnly(true);
  auto* dataRow = new QWidget(general);
  auto* dataLayout = new QHBoxLayout(dataRow);
  dataLayout->setContentsMargins(0, 0, 0, 0);
  btnRelocate = new QPushButton(QStringLiteral("Relocate"), dataRow);
  btnSave = new QPushButton(QStringLiteral("Save"), dataRow);
  lbSaveStatus = new QLabel(dataRow);
  dataLayout->addWidget(btnRelocate);
  dataLayout->addWidget(btnSave);
  dataLayout->addWidget(lbSaveStatus, 1);
  // The data file edit and the button row below it span columns 1 and 2, so they are placed by
  // hand instead of through addRow, which fills a single cell per column.
  g->addWidget(new QLabel(QStringLiteral("Data file:"), general), row, 0);
  g->addWidget(edDataFile, row, 1, 1, 2);
  ++row;
  g->addWidget(dataRow, row++, 1, 1, 2);
  cbReminder = NewChoice(general, ReminderIntervalChoice());
  addRow(g, QStringLiteral("Reminder interval:"), cbReminder);
  cbPopupPosition = NewChoice(general, PopupPositionChoice());
  addRow(g, QStringLiteral("Popup position"), cbPopupPosition);
  cbReportPeriod = NewChoice(general, ReportPeriodChoice());
  addRow(g, QStringLiteral("Popup tracking period"), cbReportPeriod);
  cbDefaultDuration = NewChoice(general, DefaultDurationChoice());
  addRow(g, QStringLiteral("Default activity duration:"), cbDefaultDuration);
  cbMinimumDuration = NewChoice(general, MinimumDurationChoice());
  addRow(g, QStringLiteral("Minimum activity length:"), cbMinimumDuration);
  cpInactiveColor = new TColorPickerButton(general);
  cpInactiveColor->SetCustomText(QStringLiteral("Custom"));
  cpInactiveColor->SetDefaultText(QStringLiteral("Standard"));
  cpInactiveColor->SetFlat(true);
  cpInactiveColor->SetPopupSpacing(8);
  cpInactiveColor->SetShowSystemColors(true);
  cpInactiveColor->setFixedSize(ScaleForDpi(60), ScaleForDpi(22));
  cpInactiveColor->setToolTip(QStringLiteral("Sets the color of the tray icon when no timer is active. This color is "
                                             "used when the Quillon starts up."));
  chkResetColor = new QCheckBox(QStringLiteral("Reset color after activity"), general);
  addRow(g, QStringLiteral("Inactive timer color:"), cpInactiveColor, chkResetColor);
  cbCurrency = NewEditableCombo(general, CurrencyItems);
  addRow(g, QStringLiteral("Currency:"), cbCurrency);
  chkIntroHints = new QCheckBox(QStringLiteral("Show introduction hints"), general);
  btnResetHints = new QPushButton(QStringLiteral("Reset hints"), general);
  btnResetHints->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  addRow(g, QString(), chkIntroHints, btnResetHints);
  cbUpdateUser = NewChoice(general, UpdateUserChoice());
  addRow(g, QStringLiteral("Update version:"), cbUpdateUser);
  chkSeconds = new QCheckBox(QStringLiteral("Show seconds in GUI"), general);
  addRow(g, QString(), chkSeconds);
  chkShowPrices = new QCheckBox(QStringLiteral("Show totals in GUI"), general);
  chkShowPrices->setToolTip(QStringLiteral("Shows the financial totals in the popup GUI."));
  addRow(g, QString(), chkShowPrices);
  chkProjectPrices = new QCheckBox(general);
  addRow(g, QStringLiteral("Show project totals:"), chkProjectPrices);
  chkKeepDuration = new QCheckBox(QStringLiteral("Keep duration on edit"), general);
  addRow(g, QString(), chkKeepDuration,
         Note(general, QStringLiteral("(This options keeps the duration unchanged when editing the in-time)")));
  cbDecimals = NewChoice(general, DecimalResolutionChoice());
  addRow(g, QStringLiteral("Decimal time resolution"), cbDecimals,
         Note(general, QStringLiteral("(This sets the decimal resolution in the reports when selecting decimal times)")));
  cbGrouping = NewChoice(general, GroupingChoice());
  addRow(g, QStringLiteral("Project grouping:"), cbGrouping);
  cbSortMode = NewChoice(general, SortModeChoice());
  addRow(g, QStringLiteral("Project sort mode:"), cbSortMode);
  cbClientDisplay = NewChoice(general, ClientDisplayModeChoice());
  addRow(g, QStringLiteral("Client display mode:"), cbClientDisplay);
  cbIdleTimeOut = NewChoice(general, IdleReminderTimeOutChoice());
  addRow(g, QStringLiteral("Idle reminder time out:"), cbIdleTimeOut);
  cbGridFontSize = NewEditableCombo(general, GridFontSizeItems);
  lbDefaultFontSize = Note(general, QString());
  addRow(g, QStringLiteral("Grid font size:"), cbGridFontSize, lbDefaultFontSize);
  cbGridFontName = NewEditableCombo(general, GridFontNameItems);
  addRow(g, QStringLiteral("Grid font name:"), cbGridFontName);
  // Only column 2 stretches, so captions and controls keep their natural width and the notes take
  // the rest of the row.
  g->setColumnStretch(2, 1);
  // Called after all rows are added, so the content's size hint covers every row.
  FitSection(general);

  // Cloud.
  QWidget* cloud = AddSection(QStringLiteral("Cloud"), false);
  auto* c = new QGridLayout(cloud);
  row = 0;
  btnCloudRefresh = new QPushButton(QStringLiteral("Cloud refresh"), cloud);
  lbCloudRefresh = Note(cloud, QStringLiteral("(This full refresh option rereads all project data from the cloud. "
                                              "This may take some time.)"));
  // After a refresh the label shows the text returned by CloudPerformance(). Plain format shows
  // that text exactly as it is, with no rich-text rendering.
  lbCloudRefresh->setTextFormat(Qt::PlainText);  // then what the service tells
  addRow(c, QStringLiteral("Cloud full refresh:"), btnCloudRefresh, lbCloudRefresh);
  cbSyncInterval = NewChoice(cloud, MinimumSyncIntervalChoice());
  addRow(c, QStringLiteral("Minimum sync interval:"), cbSyncInterval);
  chkCloudDebug = new QCheckBox(QStringLiteral("Cloud debug"), cloud);
  addRow(c, QString(), chkCloudDebug);
  btnClearCredentials = new QPushButton(QStringLiteral("Clear"), cloud);
  addRow(c, QStringLiteral("Remove cloud credentials"), btnClearCredentials,
         Note(cloud, QStringLiteral("(This disconnects you from the cloud and removes your username and password).")));
  c->setColumnStretch(2, 1);
  FitSection(cloud);

  // Tasks.
  QWidget* tasks = AddSection(QStringLiteral("Tasks"), true);
  auto* t = new QVBoxLayout(tasks);
  auto* taskButtons = new QHBoxLayout;
  btnAddTask = new QPushButton(QStringLiteral("Add"), tasks);
  btnDeleteTask = new QPushButton(QStringLiteral("Delete"), tasks);
  btnUpdatePrice = new QPushButton(QStringLiteral("Update project price"), tasks);
  btnUpdateAllPrices = new QPushButton(QStringLiteral("Update all project prices"), tasks);
  for (QPushButton* b : {btnAddTask, btnDeleteTask, btnUpdatePrice, btnUpdateAllPrices})
    taskButtons->addWidget(b);
  taskButtons->addStretch();
  t->addLayout(taskButtons);
  // The value names are the keys that UpdateTaskList and TaskCellChanged use to read and write
  // each column. Widths follow the same column order.
  pgTasks = NewTable(tasks, QStringLiteral("pgTasks"), Strings({"Name", "Price", "Default", "Task type", "VAT"}),
                     Strings({"Name", "Price", "Default", "TaskType", "VAT"}),
                     Strings({"$", "\xe2\x82\xac 0.00", "b", "[Standard,Fix Price,Budget]", "0.0%"}),
                     {170, 78, 50, 92, 64});
  t->addWidget(pgTasks);
  chkStartDefaultTask = new QCheckBox(QStringLiteral("Start by default task"), tasks);
  t->addWidget(chkStartDefaultTask);
  t->addWidget(Note(tasks, QStringLiteral("(Always starts a new timer activity with the 'standard' default task)")));
  FitSection(tasks);

  // Status.
  QWidget* status = AddSection(QStringLiteral("Status"), true);
  auto* s = new QVBoxLayout(status);
  auto* statusButtons = new QHBoxLayout;
  btnAddStatus = new QPushButton(QStringLiteral("Add"), status);
  btnDeleteStatus = new QPushButton(QStringLiteral("Delete"), status);
  statusButtons->addWidget(btnAddStatus);
  statusButtons->addWidget(btnDeleteStatus);
  statusButtons->addStretch();
  s->addLayout(statusButtons);
  // The status grid's columns are keyed by "Name", "Default" and "Type". UpdateStatusList,
  // StatusCellChanged and the cell-format callback below all use these keys.
  fgStatus = NewTable(status, QStringLiteral("fgStatus"), Strings({"Name", "Default", "Type"}),
                      Strings({"Name", "Default", "Type"}), Strings({"$", "b", "[Open,Closed]"}), {301, 63, 99});
  s->addWidget(fgStatus);
  FitSection(status);

  // Backups.
  QWidget* backups = AddSection(QStringLiteral("Backups"), true);
  auto* b = new QGridLayout(backups);
  row = 0;
  cbBackupInterval = NewChoice(backups, BackupIntervalChoice());
  addRow(b, QStringLiteral("Backup interval"), cbBackupInterval);
  auto* backupButtons = new QWidget(backups);
  auto* backupLayout = new QHBoxLayout(backupButtons);
  backupLayout->setContentsMargins(0, 0, 0, 0);
  btnRestore = new QPushButton(QStringLiteral("Restore"), backupButtons);
  btnDeleteBackup = new QPushButton(QStringLiteral("Delete"), backupButtons);
  backupLayout->addWidget(btnRestore);
  backupLayout->addWidget(btnDeleteBackup);
  backupLayout->addStretch();
  addRow(b, QStringLiteral("Backups:"), backupButtons);
  // The options are replaced here without editing or tabs and with whole-row selection, and
  // editing is turned off. Rows can only be selected, and the selected row is what restore and
  // delete act on.
  fgBackups = NewTable(backups, QStringLiteral("fgBackups"), Strings({"Backup filename"}), Strings({"Filename"}),
                       Strings({"$"}), {463});
  fgBackups->SetOptions({TGridOption::goFixedVertLine, TGridOption::goFixedHorzLine, TGridOption::goVertLine,
                         TGridOption::goHorzLine, TGridOption::goRowSelect});
  fgBackups->SetMayEdit(false);
  // Goes in the row below the backup buttons (addRow has already advanced row) and spans columns 1
  // and 2.
  b->addWidget(fgBackups, row++, 1, 1, 2);
  b->setColumnStretch(2, 1);
  FitSection(backups);

  // Invoices.
  QWidget* invoices = AddSection(QStringLiteral("Invoices"), true);
  auto* v = new QGridLayout(invoices);
  row = 0;
  chkUseInvoices = new QCheckBox(QStringLiteral("Use Invoices"), invoices);
  chkUseInvoices->setToolTip(QStringLiteral("Allows the use of invoices from quillon activities on a single click."));
  addRow(v, QString(), chkUseInvoices);
  // Makes one invoice line edit with a placeholder and connects its textChanged to
  // InvoiceFieldChanged. That method writes all the invoice fields together, not only the one that
  // changed.
  auto edit = [&](const QString& caption, const QString& cue) {
    auto* e = new QLineEdit(invoices);
    e->setPlaceholderText(cue);
    addRow(v, caption, e);
    connect(e, &QLineEdit::textChanged, this, [this] { InvoiceFieldChanged(); });
    return e;
  };
  edCompany = edit(QStringLiteral("Company name:"), QStringLiteral("Enter company name here"));
  edRepresentative = edit(QStringLiteral("Representative name:"), QStringLiteral("Enter representative name here"));
  edAddress1 = edit(QStringLiteral("Address line 1:"), QStringLiteral("Enter address line 1"));
  edAddress2 = edit(QStringLiteral("Address line 2:"), QStringLiteral("Enter address line 2"));
  edTaxID = edit(QStringLiteral("Tax ID:"), QStringLiteral("Enter Tax ID"));
  edPhone = edit(QStringLiteral("Telephone:"), QStringLiteral("Enter telephone here"));
  cbDuePeriod = NewEditableCombo(invoices, DuePeriodItems);
  addRow(v, QStringLiteral("Default Invoice due period:"), cbDuePeriod);
  connect(cbDuePeriod, &QComboBox::currentTextChanged, this, [this] { InvoiceFieldChanged(); });
  auto* logoRow = new QWidget(invoices);
  auto* logoLayout = new QHBoxLayout(logoRow);
  logoLayout->setContentsMargins(0, 0, 0, 0);
  edLogo = new QLineEdit(logoRow);
  btnLogo = new QPushButton(QStringLiteral("..."), logoRow);
  btnLogo->setFixedWidth(ScaleForDpi(30));
  logoLayout->addWidget(edLogo, 1);
  logoLayout->addWidget(btnLogo);
  addRow(v, QStringLiteral("Company logo filename:"), logoRow);
  connect(edLogo, &QLineEdit::textChanged, this, [this] { InvoiceFieldChanged(); });
  mmPayment = new TPlainTextEdit(invoices);
  ShowRefusedPastes(*mmPayment, *this);
  mmPayment->setFixedHeight(ScaleForDpi(70));
  addRow(v, QStringLiteral("Payment information:"), mmPayment,
         Note(invoices, QStringLiteral("You can use the following tags: [due] for days due.")));
  connect(mmPayment, &QPlainTextEdit::textChanged, this, [this] { InvoiceFieldChanged(); });
  edFileNameFormat = edit(QStringLiteral("Invoice Filename format:"),
                          QStringLiteral("Enter invoice filename format here..."));
  v->addWidget(Note(invoices, QStringLiteral("Use following tags: [number], [description], [client], "
                                             "[clientnumber], [contact], [date]")),
               row++, 1, 1, 2);
  chkUnderscore = new QCheckBox(QStringLiteral("Use '_' for spaces"), invoices);
  addRow(v, QString(), chkUnderscore);
  connect(chkUnderscore, &QCheckBox::toggled, this, [this] { InvoiceFieldChanged(); });
  v->setColumnStretch(2, 1);
  FitSection(invoices);
  // The trailing stretch keeps the sections packed at the top when the viewport is taller than its
  // content.
  fColumn->addStretch();

  // Every control writes its setting at once (never while the page fills itself).
  TQuillon* q = GetQuillon();
  // Wraps a setter so that it runs only when fUpdating is false. The handler receives the new
  // index and turns it into a stored value itself.
  auto onIndex = [this](QComboBox* box, std::function<void(int)> apply) {
    connect(box, &QComboBox::currentIndexChanged, this, [this, apply](int index) {
      if (!fUpdating)
        apply(index);
    });
  };
  auto onCheck = [this](QCheckBox* box, std::function<void(bool)> apply) {
    connect(box, &QCheckBox::toggled, this, [this, apply](bool on) {
      if (!fUpdating)
        apply(on);
    });
  };
  // Each index is turned back into a value with the same choice list that filled the box. Enum
  // settings cast that value to their type.
  onIndex(cbReminder, [q](int i) { q->SetReminderInterval(ChoiceValue(ReminderIntervalChoice(), i)); });
  onIndex(cbPopupPosition,
          [q](int i) { q->SetPopupPosition(static_cast<TJvDesktopAlertPosition>(ChoiceValue(PopupPositionChoice(), i))); });
  onIndex(cbReportPeriod,
          [q](int i) { q->SetReportPeriod(static_cast<TQuillonPeriodType>(ChoiceValue(ReportPeriodChoice(), i))); });
  onIndex(cbDefaultDuration, [q](int i) { q->SetDefaultDuration(ChoiceValue(DefaultDurationChoice(), i)); });
  onIndex(cbMinimumDuration, [q](int i) { q->SetMinimumDuration(ChoiceValue(MinimumDurationChoice(), i)); });
  // The colour picker reports changes through an OnChange callback instead of a Qt signal, so the
  // fUpdating guard is written out here.
  cpInactiveColor->OnChange = [this, q](TColorPickerButton*) {
    if (!fUpdating)
      q->SetInactiveTimerColor(cpInactiveColor->SelectionColor());
  };
  onCheck(chkResetColor, [q](bool on) { q->SetResetInactiveTimerColor(on); });
  // The currency is stored as typed or picked, whatever the text is.
  connect(cbCurrency, &QComboBox::currentTextChanged, this, [this, q](const QString& text) {
    if (!fUpdating)
      q->SetCurrency(text);
  });
  // Both hint callbacks are optional. ConfigToGUI disables this box and the reset button unless
  // IntroHintsEnabled, SetIntroHintsEnabled and ResetIntroHints are all set.
  onCheck(chkIntroHints, [this](bool on) {
    if (SetIntroHintsEnabled)
      SetIntroHintsEnabled(on);
  });
  // After the hints are reset, the box is ticked. If it was unticked, the toggled signal then
  // calls SetIntroHintsEnabled(true) through the handler above.
  connect(btnResetHints, &QPushButton::clicked, this, [this] {
    if (ResetIntroHints)
      ResetIntroHints();
    chkIntroHints->setChecked(true);
  });
  onIndex(cbUpdateUser, [this](int i) {
    if (Window.SetUpdateUser)
      Window.SetUpdateUser(ChoiceValue(UpdateUserChoice(), i));
  });
  // Writes the global GridIncludeSeconds directly instead of a setting on the settings object.
  onCheck(chkSeconds, [](bool on) { GridIncludeSeconds = on; });
  onCheck(chkShowPrices, [q](bool on) { q->SetShowPrices(on); });
  onCheck(chkProjectPrices, [q](bool on) { q->SetShowProjectPrices(on); });
  onCheck(chkKeepDuration, [q](bool on) { q->SetKeepDuration(on); });
  onIndex(cbDecimals, [q](int i) { q->SetDecimalResolution(ChoiceValue(DecimalResolutionChoice(), i)); });
  // After the grouping is stored, OnProjectListNeedsUpdate asks for the project list to be rebuilt
  // with it.
  onIndex(cbGrouping, [this](int i) {
    if (Window.SetGrouping)
      Window.SetGrouping(static_cast<TQuillonListBoxGrouping>(ChoiceValue(GroupingChoice(), i)));
    if (OnProjectListNeedsUpdate)
      OnProjectListNeedsUpdate();
  });
  onIndex(cbSortMode, [q](int i) { q->SetSortMode(static_cast<TQuillonSortMode>(ChoiceValue(SortModeChoice(), i))); });
  onIndex(cbClientDisplay, [q](int i) {
    q->Clients().SetDisplayMode(static_cast<TQuillonClientDisplayMode>(ChoiceValue(ClientDisplayModeChoice(), i)));
  });
  onIndex(cbIdleTimeOut, [q](int i) { q->SetIdleReminderTimeOut(ChoiceValue(IdleReminderTimeOutChoice(), i)); });
  connect(cbGridFontSize, &QComboBox::currentTextChanged, this, [this, q](const QString& text) {
    if (!fUpdating)
      q->SetGridFontSize(GridFontSizeFromText(text));
  });
  connect(cbGridFontName, &QComboBox::currentTextChanged, this, [this, q](const QString& text) {
    if (!fUpdating)
      q->SetGridFontName(GridFontNameFromText(text));
  });
  onIndex(cbSyncInterval, [q](int i) { q->SetMinimumSyncInterval(ChoiceValue(MinimumSyncIntervalChoice(), i)); });
  // The debug box acts while the page fills itself too: it only shows or hides the memo.
  connect(chkCloudDebug, &QCheckBox::toggled, this, [this](bool on) {
    if (Window.SetDebugVisible)
      Window.SetDebugVisible(on);
  });
  onCheck(chkStartDefaultTask, [q](bool on) { q->SetStartDefaultTask(on); });
  onIndex(cbBackupInterval, [q](int i) {
    q->SetBackupInterval(static_cast<TQuillonBackupInterval>(ChoiceValue(BackupIntervalChoice(), i)));
  });
  // The flag is stored in the invoice list first, then the window is told of the new state.
  onCheck(chkUseInvoices, [this, q](bool on) {
    q->Invoices().SetUse(on);
    if (Window.UseInvoicesChanged)
      Window.UseInvoicesChanged(on);
  });

  connect(btnSave, &QPushButton::clicked, this, [this] { btnSaveClick(); });
  connect(btnRelocate, &QPushButton::clicked, this, [this] { btnRelocateClick(); });
  // After OnCloudRefresh returns, the explanatory note is replaced by the CloudPerformance() text.
  connect(btnCloudRefresh, &QPushButton::clicked, this, [this] {
    if (OnCloudRefresh)
      OnCloudRefresh();
    lbCloudRefresh->setText(GetQuillon()->CloudPerformance());
  });
  connect(btnClearCredentials, &QPushButton::clicked, this, [this] { btnClearCredentialsClick(); });
  connect(btnAddTask, &QPushButton::clicked, this, [this] { btnAddTaskClick(); });
  connect(btnDeleteTask, &QPushButton::clicked, this, [this] { btnDeleteTaskClick(); });
  // Row 0 is the header, so only rows from 1 to the last count. The task's name is read from the
  // row's Name cell.
  connect(btnUpdatePrice, &QPushButton::clicked, this, [this] {
    const int32_t r = pgTasks->Row();
    if (QueryPriceChange && r >= 1 && r < pgTasks->RowCount())
      QueryPriceChange(pgTasks->GetValueAsString(QStringLiteral("Name"), r));
  });
  // An empty name is passed to QueryPriceChange when all project prices are to be updated.
  connect(btnUpdateAllPrices, &QPushButton::clicked, this, [this] {
    if (QueryPriceChange)
      QueryPriceChange(QString());
  });
  connect(btnAddStatus, &QPushButton::clicked, this, [this] { btnAddStatusClick(); });
  connect(btnDeleteStatus, &QPushButton::clicked, this, [this] { btnDeleteStatusClick(); });
  connect(btnRestore, &QPushButton::clicked, this, [this] { btnRestoreClick(); });
  connect(btnDeleteBackup, &QPushButton::clicked, this, [this] { btnDeleteBackupClick(); });
  // The dialog starts from the edit's current text. An accepted name replaces the text, whose
  // textChanged then stores it through InvoiceFieldChanged.
  connect(btnLogo, &QPushButton::clicked, this, [this] {
    TFileDialogRequest request{QStringLiteral("Company logo filename"),
                               {QStringLiteral("png files (*.png)"), QStringLiteral("All files (*)")},
                               false};
    QString name = edLogo->text();
    int filter = 0;
    if (ExecuteFileDialog(request, name, filter, this))
      edLogo->setText(name);
  });
  // The grid reports which cell changed, and the matching *CellChanged method writes that cell
  // back to its list.
  pgTasks->OnChanged = [this](TCustomGridEx*) { TaskCellChanged(pgTasks->ChangedCol(), pgTasks->ChangedRow()); };
  fgStatus->OnChanged = [this](TCustomGridEx*) { StatusCellChanged(fgStatus->ChangedCol(), fgStatus->ChangedRow()); };
  // Disables the Type cell of any row whose Default is ticked. This matches StatusCellChanged,
  // which puts back any type edit made on a default status.
  fgStatus->OnGetCellFormat = [this](TCustomGridEx*, int32_t Col, int32_t Row, QString&, TStringList*&,
                                     bool& Enabled) {
    if (Row >= 1 && fgStatus->GetSafeValueName(Col) == QLatin1String("Type") &&
        fgStatus->GetValueAsBool(QStringLiteral("Default"), Row))
      Enabled = false;
  };
}

TQUILSettingsFrame::~TQUILSettingsFrame() = default;

// A section is a plain widget holding a roll-up bar and a content widget. The content is moved
// below the bar by hand, with no layout, so FitSection must set the section's height. Bars are
// added to Sections in creation order. The caller lays out the returned content widget.
QWidget* TQUILSettingsFrame::AddSection(const QString& Caption, bool WithImages) {
  auto* section = new QWidget(fScroll->widget());
  section->setObjectName(QStringLiteral("pnl") + Caption);
  auto* bar = new TTarvexRollUp(section);
  bar->setObjectName(QStringLiteral("ru") + Caption);
  bar->SetCaption(Caption);
  QFont font(QStringLiteral("Segoe UI Light"));
  font.setPixelSize(16);
  bar->setFont(font);
  bar->setFixedHeight(ScaleForDpi(BarHeight));
  bar->SetAlignment(TAlignment::taLeftJustify);
  bar->SetCollapseMargin(5);
  bar->SetRollUpEnabled(true);
  if (WithImages) {
    TIconListLibrary& icons = GetIconListLibrary();
    bar->SetImages(&icons.SmallImageList());
    bar->SetOpenImageIndex(icons.OpenImageIndex());
    bar->SetCloseImageIndex(icons.CloseImageIndex());
  }
  Sections.push_back(bar);
  auto* content = new QWidget(section);
  content->setObjectName(QStringLiteral("content") + Caption);
  content->move(0, bar->height());
  fColumn->addWidget(section);
  return content;
}

// Finds the section's own bar among its direct children and gives it and the content a width of at
// least ScaleForDpi(700). The content's height is fixed to its size hint. An open section ends up
// bar + content + 3 high, a closed one bar + 5. Example: bar 26, content 300 gives 329 open and 31
// closed.
void TQUILSettingsFrame::FitSection(QWidget* Content) {
  QWidget* section = Content->parentWidget();
  auto* bar = section->findChild<TTarvexRollUp*>(QString(), Qt::FindDirectChildrenOnly);
  const int width = std::max(section->width(), ScaleForDpi(700));
  bar->resize(width, bar->height());
  Content->setFixedWidth(width);
  Content->setFixedHeight(Content->sizeHint().height());
  if (bar->IsOpen() || section->height() <= bar->height() + 5 + 1)
    section->setFixedHeight(bar->height() + Content->height() + 3);
  if (!bar->IsOpen())
    section->setFixedHeight(bar->height() + 5);
  section->setMinimumWidth(width);
}

// Shows the path with the platform's separators. It stays empty when the window gives no
// DataFileName callback.
void TQUILSettingsFrame::ShowDataFile() {
  edDataFile->setText(Window.DataFileName ? QDir::toNativeSeparators(Window.DataFileName()) : QString());
}

// Sets fUpdating for the whole fill, and TReset sets it back to false however the method exits,
// exceptions included. Every guarded handler skips these changes. The cloud debug box is the
// exception and still shows or hides the memo. The three grids take their font from GridFont, with
// the task grid's current font as the base.
void TQUILSettingsFrame::ConfigToGUI() {
  fUpdating = true;
  struct TReset {
    bool& flag;
    ~TReset() { flag = false; }
  } reset{fUpdating};
  TQuillon* q = GetQuillon();
  const QFont tableFont = q->GridFont(pgTasks->font());
  for (TFloatGrid* grid : {pgTasks, fgStatus, fgBackups})
    grid->setFont(tableFont);
  // Puts the save button back to its resting state, in case a "Saved" or "Failed" from an earlier
  // save is still showing. 0 is passed to LastSavedText when the window gives no LastSaveTime.
  btnSave->setText(QStringLiteral("Save"));
  btnSave->setEnabled(true);
  lbSaveStatus->setText(LastSavedText(Window.LastSaveTime ? Window.LastSaveTime() : 0));
  cbUpdateUser->setEnabled(true);
  ShowDataFile();
  // The data file edit is disabled in portable mode.
  edDataFile->setEnabled(!q->PortableMode());
  Select(cbReminder, ReminderIntervalChoice(), q->ReminderInterval());
  Select(cbPopupPosition, PopupPositionChoice(), static_cast<int32_t>(q->PopupPosition()));
  Select(cbReportPeriod, ReportPeriodChoice(), static_cast<int32_t>(q->ReportPeriod()));
  Select(cbDefaultDuration, DefaultDurationChoice(), q->DefaultDuration());
  Select(cbMinimumDuration, MinimumDurationChoice(), q->MinimumDuration());
  cpInactiveColor->SetSelectionColor(q->InactiveTimerColor());
  chkResetColor->setChecked(q->ResetInactiveTimerColor());
  cbCurrency->setCurrentText(q->Currency());
  // Hints can be used only when all three hint callbacks are present. Otherwise the box is
  // disabled and unticked.
  const bool tour = IntroHintsEnabled && SetIntroHintsEnabled && ResetIntroHints;
  chkIntroHints->setEnabled(tour);
  btnResetHints->setEnabled(tour);
  chkIntroHints->setChecked(tour && IntroHintsEnabled());
  Select(cbUpdateUser, UpdateUserChoice(), Window.UpdateUser ? Window.UpdateUser() : 0);
  chkSeconds->setChecked(GridIncludeSeconds);
  chkShowPrices->setChecked(q->ShowPrices());
  chkProjectPrices->setChecked(q->ShowProjectPrices());
  chkKeepDuration->setChecked(q->KeepDuration());
  Select(cbDecimals, DecimalResolutionChoice(), q->DecimalResolution());
  Select(cbGrouping, GroupingChoice(), static_cast<int32_t>(Window.Grouping ? Window.Grouping()
                                                                            : TQuillonListBoxGrouping::lbgNone));
  Select(cbSortMode, SortModeChoice(), static_cast<int32_t>(q->SortMode()));
  Select(cbClientDisplay, ClientDisplayModeChoice(), static_cast<int32_t>(q->Clients().DisplayMode()));
  Select(cbIdleTimeOut, IdleReminderTimeOutChoice(), q->IdleReminderTimeOut());
  cbGridFontSize->setCurrentText(GridFontSizeText(q->GridFontSize()));
  lbDefaultFontSize->setText(Format(QStringLiteral("(Default font size is %d pt)"), {DefaultGridFontSize}));
  // An empty font name shows the first entry of GridFontNameItems.
  cbGridFontName->setCurrentText(q->GridFontName().isEmpty() ? GridFontNameItems.first() : q->GridFontName());
  Select(cbSyncInterval, MinimumSyncIntervalChoice(), q->MinimumSyncInterval());
  chkCloudDebug->setChecked(Window.DebugVisible && Window.DebugVisible());
  chkStartDefaultTask->setChecked(q->StartDefaultTask());
  Select(cbBackupInterval, BackupIntervalChoice(), static_cast<int32_t>(q->BackupInterval()));
  const TQuillonInvoiceList& invoices = q->Invoices();
  chkUseInvoices->setChecked(invoices.Use());
  edCompany->setText(invoices.Company());
  edRepresentative->setText(invoices.Representative());
  edAddress1->setText(invoices.Address1());
  edAddress2->setText(invoices.Address2());
  edTaxID->setText(invoices.TaxID());
  edPhone->setText(invoices.Phone());
  // The due period shows as a number followed by "Days", for example 14 becomes "14 Days".
  // InvoiceFieldChanged parses it back with DuePeriodFromText.
  cbDuePeriod->setCurrentText(Format(QStringLiteral("%d Days"), {invoices.DefaultDuePeriod()}));
  edLogo->setText(invoices.LogoFileName());
  mmPayment->ShowEdited(invoices.PaymentInformation());
  edFileNameFormat->setText(invoices.FileNameFormat());
  chkUnderscore->setChecked(invoices.FileNameUseUnderscore());
  // Reapplies the stored flag, because whether a cloud connection is allowed and whether
  // OnCloudRefresh is set may have changed since it was last applied.
  SetCloudReady(fCloudReady);
  // Both price buttons work only through QueryPriceChange, so they are enabled only when it is
  // set.
  btnUpdatePrice->setEnabled(static_cast<bool>(QueryPriceChange));
  btnUpdateAllPrices->setEnabled(static_cast<bool>(QueryPriceChange));
  // The lists are filled last. Each of them also refits its table and section.
  UpdateTaskList();
  UpdateStatusList();
  UpdateBackupList();
}

// Refresh is enabled only when the cloud is marked ready, a cloud connection is allowed and an
// OnCloudRefresh handler exists.
void TQUILSettingsFrame::SetCloudReady(bool Value) {
  fCloudReady = Value;
  btnCloudRefresh->setEnabled(Value && GetQuillon()->CloudConnectionAllowed() && OnCloudRefresh);
}

// On any change it writes every invoice field from the controls, so a single keystroke stores the
// whole set. Payment information is stored with CRLF line breaks, and it is left unwritten while
// the memo's HoldsPart() is true.
void TQUILSettingsFrame::InvoiceFieldChanged() {
  if (fUpdating)
    return;
  TQuillonInvoiceList& invoices = GetQuillon()->Invoices();
  invoices.SetCompany(edCompany->text());
  invoices.SetRepresentative(edRepresentative->text());
  invoices.SetAddress1(edAddress1->text());
  invoices.SetAddress2(edAddress2->text());
  invoices.SetTaxID(edTaxID->text());
  invoices.SetPhone(edPhone->text());
  invoices.SetDefaultDuePeriod(DuePeriodFromText(cbDuePeriod->currentText()));
  invoices.SetLogoFileName(edLogo->text());
  if (!mmPayment->HoldsPart())
    invoices.SetPaymentInformation(CRLFLineBreaks(mmPayment->toPlainText()));
  invoices.SetFileNameFormat(edFileNameFormat->text());
  invoices.SetFileNameUseUnderscore(chkUnderscore->isChecked());
}

// Row r shows task r - 1, and row 0 is the header. VAT is stored as a fraction and shown as a
// percentage, so 0.19 shows as 19. The caller's fUpdating is saved and put back, so the grid's
// change callbacks ignore the fill whether or not ConfigToGUI is running. Afterwards the table and
// section are resized and OnUpdateTaskList is called.
void TQUILSettingsFrame::UpdateTaskList() {
  const TQuillonTaskList& tasks = GetQuillon()->Tasks();
  const bool updating = fUpdating;
  fUpdating = true;
  pgTasks->SetRowCount(static_cast<int32_t>(tasks.Count()) + 1);
  for (qsizetype i = 0; i < tasks.Count(); ++i) {
    const TQuillonTask* task = tasks.GetTask(i);
    const auto r = static_cast<int32_t>(i + 1);
    pgTasks->SetValueAsString(QStringLiteral("Name"), r, task->Name());
    pgTasks->SetValueAsDouble(QStringLiteral("Price"), r, task->Price());
    pgTasks->SetValueAsBool(QStringLiteral("Default"), r, task->IsDefault());
    pgTasks->SetValueAsInteger(QStringLiteral("TaskType"), r, static_cast<int32_t>(task->TaskType()));
    pgTasks->SetValueAsDouble(QStringLiteral("VAT"), r, task->VAT() * 100);
  }
  fUpdating = updating;
  FitTable(pgTasks);
  FitSection(pgTasks->parentWidget());
  if (OnUpdateTaskList)
    OnUpdateTaskList();
}

// Fills the status grid the same way as the task grid, with row r showing status r - 1, then
// resizes the table and section. The same OnUpdateTaskList callback is called.
void TQUILSettingsFrame::UpdateStatusList() {
  const TQuillonStatusList& statuses = GetQuillon()->Statuses();
  const bool updating = fUpdating;
  fUpdating = true;
  fgStatus->SetRowCount(static_cast<int32_t>(statuses.Count()) + 1);
  for (qsizetype i = 0; i < statuses.Count(); ++i) {
    const TQuillonStatus* status = statuses.GetStatus(i);
    const auto r = static_cast<int32_t>(i + 1);
    fgStatus->SetValueAsString(QStringLiteral("Name"), r, status->Name());
    fgStatus->SetValueAsBool(QStringLiteral("Default"), r, status->IsDefault());
    fgStatus->SetValueAsInteger(QStringLiteral("Type"), r, static_cast<int32_t>(status->StatusType()));
  }
  fUpdating = updating;
  FitTable(fgStatus);
  FitSection(fgStatus->parentWidget());
  if (OnUpdateTaskList)
    OnUpdateTaskList();
}

// The selected backup's display name is noted before fBackups is rebuilt. The rebuild lists
// backups for the data file and for the emergency folders of its folder, and gives an empty list
// when there is no data file. The table is capped at ScaleForDpi(200) high.
void TQUILSettingsFrame::UpdateBackupList() {
  const int32_t r = fgBackups->Row();
  const QString selected = r >= 1 && r <= static_cast<int32_t>(fBackups.size())
                               ? ListedDisplayName(fBackups[static_cast<size_t>(r - 1)])
                               : QString();
  const QString dataFile = Window.DataFileName ? Window.DataFileName() : QString();
  fBackups = dataFile.isEmpty() ? std::vector<TListedBackup>()
                                : ListBackups(dataFile, EmergencyFoldersFor(QFileInfo(dataFile).absolutePath()));
  fgBackups->SetRowCount(static_cast<int32_t>(fBackups.size()) + 1);
  // Each row whose name equals the noted name becomes the selected row, so with duplicate names
  // the last match wins.
  for (size_t i = 0; i < fBackups.size(); ++i) {
    const auto row = static_cast<int32_t>(i + 1);
    fgBackups->SetValueAsString(QStringLiteral("Filename"), row, ListedDisplayName(fBackups[i]));
    // The selected row stays on its backup's name where the list still holds it.
    if (ListedDisplayName(fBackups[i]) == selected)
      fgBackups->SetRow(row);
  }
  FitTable(fgBackups, ScaleForDpi(200));
  FitSection(fgBackups->parentWidget());
}

// Adds each task's UID once, in the order the tasks were first edited, for UpdateCloud to send.
void TQUILSettingsFrame::RememberTask(const TQuillonTask* Task) {
  if (std::find(fTasksToUpdate.begin(), fTasksToUpdate.end(), Task->UID()) == fTasksToUpdate.end())
    fTasksToUpdate.push_back(Task->UID());
}

// Grid row r maps to task r - 1, and rows outside 1..Count are ignored. fUpdating is set while
// values are written back, so the grid's own change callbacks are ignored. The edited task is
// always remembered for the cloud and OnTaskChanged is called, even when a rename was put back.
void TQUILSettingsFrame::TaskCellChanged(int Col, int Row) {
  if (fUpdating)
    return;
  TQuillonTaskList& tasks = GetQuillon()->Tasks();
  if (Row < 1 || Row > tasks.Count())
    return;
  TQuillonTask* task = tasks.GetTask(Row - 1);
  const QString name = pgTasks->GetSafeValueName(Col);
  fUpdating = true;
  if (name == QLatin1String("Name")) {
    const QString newName = pgTasks->GetValueAsString(name, Row);
    QStringList others;
    for (qsizetype i = 0; i < tasks.Count(); ++i)
      if (tasks.GetTask(i) != task)
        others << tasks.GetTask(i)->Name();
    // The old name is put back when the name is unchanged, when NameAccepted rejects it against
    // the other tasks' names, or when ChangeTaskName fails.
    if (newName == task->Name() || !NameAccepted(newName, others) ||
        !GetQuillon()->ChangeTaskName(task->Name(), newName))
      pgTasks->SetValueAsString(name, Row, task->Name());
  } else if (name == QLatin1String("Price")) {
    task->SetPrice(pgTasks->GetValueAsDouble(name, Row));
  } else if (name == QLatin1String("Default")) {
    const bool on = pgTasks->GetValueAsBool(name, Row);
    task->SetIsDefault(on);
    // Ticking Default on a task clears it on every other task and its row, so at most one task is
    // the default. Unticking only clears it, which can leave no default task.
    if (on)
      for (qsizetype i = 0; i < tasks.Count(); ++i)
        if (tasks.GetTask(i) != task) {
          tasks.GetTask(i)->SetIsDefault(false);
          pgTasks->SetValueAsBool(name, static_cast<int32_t>(i + 1), false);
        }
  } else if (name == QLatin1String("TaskType")) {
    task->SetTaskType(static_cast<TQuillonTaskType>(pgTasks->GetValueAsInteger(name, Row)));
  } else if (name == QLatin1String("VAT")) {
    // The grid shows a percentage and the task stores a fraction, so 7.5 becomes 0.075.
    task->SetVAT(pgTasks->GetValueAsDouble(name, Row) / 100);
  }
  fUpdating = false;
  RememberTask(task);
  if (OnTaskChanged)
    OnTaskChanged();
}

void TQUILSettingsFrame::StatusCellChanged(int Col, int Row) {
  if (fUpdating)
    return;
  TQuillonStatusList& statuses = GetQuillon()->Statuses();
  if (Row < 1 || Row > statuses.Count())
    return;
  TQuillonStatus* status = statuses.GetStatus(Row - 1);
  const QString name = fgStatus->GetSafeValueName(Col);
  fUpdating = true;
  if (name == QLatin1String("Name")) {
    const QString newName = fgStatus->GetValueAsString(name, Row);
    QStringList others;
    for (qsizetype i = 0; i < statuses.Count(); ++i)
      if (statuses.GetStatus(i) != status)
        others << statuses.GetStatus(i)->Name();
    if (newName == status->Name() || !NameAccepted(newName, others) ||
        !GetQuillon()->ChangeStatusName(status->Name(), newName))
      fgStatus->SetValueAsString(name, Row, status->Name());
  } else if (name == QLatin1String("Default")) {
    // Defaults are kept per status type. Ticking B clears the default only on other statuses of
    // B's type; a default of another type stays. Unticking is put back, so a default moves only
    // when another status of the same type is ticked.
    if (fgStatus->GetValueAsBool(name, Row)) {
      status->SetIsDefault(true);
      for (qsizetype i = 0; i < statuses.Count(); ++i) {
        TQuillonStatus* other = statuses.GetStatus(i);
        if (other != status && other->StatusType() == status->StatusType()) {
          other->SetIsDefault(false);
          fgStatus->SetValueAsBool(name, static_cast<int32_t>(i + 1), false);
        }
      }
    } else {
      fgStatus->SetValueAsBool(name, Row, status->IsDefault());
    }
  } else if (name == QLatin1String("Type")) {
    // A default status keeps its type: the grid value is put back. Otherwise the new type is
    // stored.
    if (status->IsDefault())
      fgStatus->SetValueAsInteger(name, Row, static_cast<int32_t>(status->StatusType()));
    else
      status->SetStatusType(static_cast<TQuillonStatusType>(fgStatus->GetValueAsInteger(name, Row)));
  }
  fUpdating = false;
  if (OnTaskChanged)
    OnTaskChanged();
  fgStatus->update();
}

// Does nothing without OnSaveInBackground. The button shows "Saving" and is disabled, and the busy
// cursor is set. The completion callback always restores the cursor, and reports the result and
// elapsed milliseconds only if the frame still exists; the QPointer is null once the frame is
// destroyed.
void TQUILSettingsFrame::btnSaveClick() {
  if (!OnSaveInBackground)
    return;
  btnSave->setText(QStringLiteral("Saving"));
  btnSave->setEnabled(false);
  QApplication::setOverrideCursor(Qt::BusyCursor);
  QElapsedTimer timer;
  timer.start();
  const QPointer<TQUILSettingsFrame> self(this);
  try {
    OnSaveInBackground([self, timer](bool saved) {
      QApplication::restoreOverrideCursor();
      if (self)
        self->SaveEnded(saved, timer.elapsed());
    });
  } catch (...) {
    // The save did not start, and nothing will tell its end.
    QApplication::restoreOverrideCursor();
    throw;
  }
}

// The elapsed time is shown in whole seconds, so 2345 ms shows "Duration: 2 seconds". A failure
// leaves the status label unchanged. Either way the timer puts the button back after two seconds.
void TQUILSettingsFrame::SaveEnded(bool Saved, int64_t ElapsedMs) {
  if (Saved) {
    btnSave->setText(QStringLiteral("Saved"));
    lbSaveStatus->setText(Format(QStringLiteral("Duration: %.0f seconds"), {static_cast<double>(ElapsedMs) / 1000.0}));
  } else {
    btnSave->setText(QStringLiteral("Failed"));
  }
  tmSaveEnable.start();
}

namespace {

// No save of the window's own starts while the page works on the data folder's files.
class THeldSaves {
public:
  // Calls HoldSaves(true) on construction and HoldSaves(false) on destruction, each only if the
  // callback exists. It cannot be copied, so the release happens once. It keeps a reference to
  // Window, so it is used only as a local inside the frame's methods.
  explicit THeldSaves(const TSettingsWindow& Window) : fWindow(Window) {
    if (fWindow.HoldSaves)
      fWindow.HoldSaves(true);
  }
  ~THeldSaves() {
    if (fWindow.HoldSaves)
      fWindow.HoldSaves(false);
  }
  THeldSaves(const THeldSaves&) = delete;
  THeldSaves& operator=(const THeldSaves&) = delete;

private:
  const TSettingsWindow& fWindow;
};

}  // namespace

// Saves stay held while the dialog runs. Settings are saved through OnSaveSettings before anything
// moves. The relocation is performed only when that save reports success, and only then are the
// settings reloaded and the new path shown. A cancel, a failed save or a failed relocation returns
// without reloading.
void TQUILSettingsFrame::btnRelocateClick() {
  const THeldSaves held(Window);
  TRelocateFrom dialog(this, RestoreWriter);
  dialog.SetCurrentLocation(GetDataFolder());
  if (!dialog.Execute())
    return;
  bool saved = false;
  if (OnSaveSettings)
    OnSaveSettings(saved);
  if (!saved || !dialog.PerformRelocation())
    return;
  if (OnLoadSettings)
    OnLoadSettings();
  ShowDataFile();
}

// The name is checked with NameAccepted against all existing task names. When it is rejected, a
// blank or whitespace-only name gets the "needs a name" message and any other name the "exists
// already" message. An accepted name is added through AddNewToCloud, then the grid is refilled.
void TQUILSettingsFrame::btnAddTaskClick() {
  QString name;
  if (!InputQuery(QStringLiteral("Add task..."), QStringLiteral("New task name:"), name, this))
    return;
  TQuillonTaskList& tasks = GetQuillon()->Tasks();
  QStringList names;
  for (qsizetype i = 0; i < tasks.Count(); ++i)
    names << tasks.GetTask(i)->Name();
  if (!NameAccepted(name, names)) {
    ShowMessage(name.trimmed().isEmpty() ? QStringLiteral("A task needs a name.")
                                         : Format(QStringLiteral("A task named '%s' exists already."), {name}),
                this);
    return;
  }
  tasks.AddNewToCloud(name);
  UpdateTaskList();
}

// Needs a selected task row and at least two tasks, so the last task cannot be deleted. The task's
// UID leaves the pending cloud list. A task with a non-zero dbID must be deleted from the cloud
// first; if that fails, it stays in the local list.
void TQUILSettingsFrame::btnDeleteTaskClick() {
  TQuillonTaskList& tasks = GetQuillon()->Tasks();
  const int32_t r = pgTasks->Row();
  if (r < 1 || r > tasks.Count() || tasks.Count() < 2)
    return;
  TQuillonTask* task = tasks.GetTask(r - 1);
  const QString name = task->Name();
  if (MessageDlg(Format(QStringLiteral("Remove task '%s'?"), {name}), TMsgDlgType::mtConfirmation,
                 {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}, this) != TModalResult::mrYes)
    return;
  std::erase(fTasksToUpdate, task->UID());
  if (task->dbID() != 0 && !tasks.DeleteFromCloud(*task))
    return;
  tasks.Delete(name);
  UpdateTaskList();
}

// Checks the name the same way as a new task, but adds the status with Add and sends nothing to
// the cloud.
void TQUILSettingsFrame::btnAddStatusClick() {
  QString name;
  if (!InputQuery(QStringLiteral("Add status..."), QStringLiteral("New status name:"), name, this))
    return;
  TQuillonStatusList& statuses = GetQuillon()->Statuses();
  QStringList names;
  for (qsizetype i = 0; i < statuses.Count(); ++i)
    names << statuses.GetStatus(i)->Name();
  if (!NameAccepted(name, names)) {
    ShowMessage(name.trimmed().isEmpty() ? QStringLiteral("A status needs a name.")
                                         : Format(QStringLiteral("A status named '%s' exists already."), {name}),
                this);
    return;
  }
  statuses.Add(name);
  UpdateStatusList();
}

// Whether the status is a default is read from the grid's Default cell, and a default status is
// never removed.
void TQUILSettingsFrame::btnDeleteStatusClick() {
  TQuillonStatusList& statuses = GetQuillon()->Statuses();
  const int32_t r = fgStatus->Row();
  if (r < 1 || r > statuses.Count())
    return;
  if (fgStatus->GetValueAsBool(QStringLiteral("Default"), r)) {
    ShowMessage(QStringLiteral("Cannot remove a default status"), this);
    return;
  }
  const QString name = statuses.GetStatus(r - 1)->Name();
  if (MessageDlg(Format(QStringLiteral("Remove status '%s'?"), {name}), TMsgDlgType::mtConfirmation,
                 {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}, this) != TModalResult::mrYes)
    return;
  statuses.Delete(name);
  UpdateStatusList();
}

// What is on screen is kept first (it may hold work done since the last save), then the backup takes the data
// file's place and the window loads it. No save runs from the click on: a save under way ends first, and the backup
// restored is the file the list showed, read from the file opened then, however its name is used meanwhile. Until
// the data file is replaced the user may cancel; a cancel or a failure changes nothing (the kept copy goes again).
void TQUILSettingsFrame::btnRestoreClick() {
  // Needs a selected backup row and both the DataFileName and WriteDataCopy callbacks. The listed
  // entry is copied before anything else runs, because UpdateBackupList replaces fBackups.
  const int32_t r = fgBackups->Row();
  if (r < 1 || r > static_cast<int32_t>(fBackups.size()) || !Window.DataFileName || !Window.WriteDataCopy)
    return;
  const TListedBackup listed = fBackups[static_cast<size_t>(r - 1)];
  const QString name = ListedDisplayName(listed);
  const THeldSaves held(Window);
  const QString dataFile = Window.DataFileName();
  const QString notRestored = QStringLiteral("Could not restore \"%s\": %s\nNothing was changed.");
  QFile backup;
  QString error;
  // The backup is opened before the question is asked, so the file read later is the one opened
  // here. On failure the list is refreshed to show what is there now.
  if (!OpenListedBackup(ListedFolder(listed, dataFile), listed, backup, error)) {
    UpdateBackupList();
    ShowMessage(Format(notRestored, {name, error}), this);
    return;
  }
  // The kept copy's name comes from the data file and the current time. It is shown to the user as
  // a backup display name.
  const QString kept = RestoreKeptName(dataFile, Now());
  const QString keptName = BackupDisplayName(ExtractFileName(kept));
  if (MessageDlg(Format(QStringLiteral("Would you like to restore \"%s\"?"), {name}) +
                     Format(QStringLiteral("\nYour current data is kept as \"%s\"."), {keptName}),
                 TMsgDlgType::mtConfirmation, {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}, this) != TModalResult::mrYes)
    return;
  // A three-step progress window. Step returns false when the user cancels. A cancel at step 1 has
  // written nothing yet.
  auto progress = std::make_unique<TProgressWindow>(this, QStringLiteral("Restore backup"), 3);
  QByteArray bytes;
  // The whole backup is read into memory and the file is closed before the data file is touched.
  // Each failure path destroys the progress window before its message is shown.
  if (!ReadBackup(backup, listed.Version, bytes, error)) {
    progress.reset();
    UpdateBackupList();
    ShowMessage(Format(notRestored, {name, error}), this);
    return;
  }
  backup.close();
  if (!progress->Step(1, QStringLiteral("Keeping your current data")))
    return;
  if (!Window.WriteDataCopy(kept, error)) {
    progress.reset();
    ShowMessage(Format(QStringLiteral("Your current data could not be kept as \"%s\": %s\nNothing was restored."),
                       {keptName, error}),
                this);
    return;
  }
  // From here on the kept copy already exists, so a cancel or a failed write removes it again and
  // the data file is left as it was.
  if (!progress->Step(2, Format(QStringLiteral("Restoring \"%s\""), {name}))) {
    QFile::remove(kept);
    return;
  }
  if (!RestoreWriter(dataFile, bytes, error)) {
    QFile::remove(kept);
    progress.reset();
    ShowMessage(Format(notRestored, {name, error}), this);
    return;
  }
  progress.reset();
  // The tasks pending for the cloud are dropped because OnLoadSettings reloads the data from the
  // restored file.
  fTasksToUpdate.clear();
  if (OnLoadSettings)
    OnLoadSettings();
}

// No save runs from the click on (a save under way ends first), and the file removed is the one the list showed:
// a backup that a save or another program replaced or removed since, checked before the question and again after
// it, is not removed. The user is told why, as when the system refuses the removal, and the list shows the backups
// as they are.
void TQUILSettingsFrame::btnDeleteBackupClick() {
  const int32_t r = fgBackups->Row();
  if (r < 1 || r > static_cast<int32_t>(fBackups.size()) || !Window.DataFileName)
    return;
  // The entry is copied before UpdateBackupList replaces fBackups. The folder is resolved from the
  // entry and the current data file.
  const TListedBackup listed = fBackups[static_cast<size_t>(r - 1)];
  const QString name = ListedDisplayName(listed);
  const THeldSaves held(Window);
  const QString folder = ListedFolder(listed, Window.DataFileName());
  const QString notDeleted = QStringLiteral("Could not delete \"%s\": %s");
  QString error;
  if (!IsListedBackup(folder, listed, error)) {
    UpdateBackupList();
    ShowMessage(Format(notDeleted, {name, error}), this);
    return;
  }
  if (MessageDlg(Format(QStringLiteral("Would you like to delete \"%s\"?"), {name}), TMsgDlgType::mtConfirmation,
                 {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}, this) != TModalResult::mrYes)
    return;
  // The list is refreshed whether or not the removal worked, and only a failure shows a message.
  const bool removed = RemoveListedBackup(folder, listed, error);
  UpdateBackupList();
  if (!removed)
    ShowMessage(Format(notDeleted, {name, error}), this);
}

// Empties the stored password and email and switches the connection mode to no cloud, then tells
// the window through OnCloudConnectionChange.
void TQUILSettingsFrame::btnClearCredentialsClick() {
  TQuillon* q = GetQuillon();
  q->SetCloudPassword(QString());
  q->SetCloudEmail(QString());
  q->SetCloudConnectionMode(TQuillonConnectionMode::cmNoCloud);
  if (OnCloudConnectionChange)
    OnCloudConnectionChange();
}

// Sends the remembered task edits. When a cloud connection is not allowed, the pending UIDs are
// dropped without sending. Tasks with a non-zero dbID are updated, and the others are added to the
// cloud.
void TQUILSettingsFrame::UpdateCloud() {
  TQuillon* q = GetQuillon();
  if (!q->CloudConnectionAllowed()) {
    fTasksToUpdate.clear();
    return;
  }
  if (fTasksToUpdate.empty())
    return;
  QApplication::setOverrideCursor(Qt::BusyCursor);
  // The pending list is moved into a local vector and then cleared, because a moved-from vector is
  // left in a valid but unspecified state. Edits made during the cloud calls therefore start a new
  // list instead of being lost in the loop.
  const std::vector<int64_t> uids = std::move(fTasksToUpdate);
  fTasksToUpdate.clear();
  try {
    TQuillonTaskList& tasks = q->Tasks();
    for (const int64_t uid : uids) {
      // A task deleted or reloaded since its edit is not there any more.
      TQuillonTask* task = tasks.GetByUID(uid);
      if (!task)
        continue;
      if (task->dbID() != 0)
        tasks.UpdateCloud(*task);
      else
        tasks.AddToCloud(*task);
    }
  } catch (...) {
    // The busy cursor is restored before the exception is passed on, as it is after a normal
    // finish.
    QApplication::restoreOverrideCursor();
    throw;
  }
  QApplication::restoreOverrideCursor();
}
