/*
 * Runs the two dialogs that turn a list of activities into an invoice. TCreateInvoiceOptionsDialog
 * asks which activities to take (the selection, the project, the client or all projects) and in
 * what date range, and CollectInvoiceActivities then works on the list. TProjectInvoicesDialog
 * chooses a new invoice or an existing draft and, for budget activities, the kind of invoice, and
 * shows the summary of items before booking. TQuillonActivityKeys are taken before each modal run
 * and looked up afterwards, so activities that a synchronisation freed leave the list. The invoice
 * kind chosen for budget activities is kept in the registry and offered again next time.
 * MakeInvoice chains both dialogs.
 */
#include "QuillonCreateInvoice.h"

#include "base/Format.h"
#include "controls/Dialogs.h"
#include "controls/MirelFrmUtilsWidgets.h"
#include "controls/PageHelpers.h"
#include "graphics/MirelFrmUtils.h"
#include "grid/FloatGrid.h"
#include "model/QuillonClients.h"
#include "platform/Registry.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// Marking Ok as default makes Enter accept the dialog.
QHBoxLayout* OkCancelRow(QPushButton* Ok, QPushButton* Cancel) {
  auto* row = new QHBoxLayout();
  row->addStretch(1);
  row->addWidget(Ok);
  row->addWidget(Cancel);
  Ok->setDefault(true);
  return row;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// Create invoice

TCreateInvoiceOptionsDialog::TCreateInvoiceOptionsDialog(QWidget* Parent)
    : QDialog(Parent),
      rbSelectedActivities(new QRadioButton(QStringLiteral("Selected activities"), this)),
      rbAllProjectActivities(new QRadioButton(QStringLiteral("This project"), this)),
      rbAllClientActivities(new QRadioButton(QStringLiteral("This client"), this)),
      rbAllActivities(new QRadioButton(QStringLiteral("All projects"), this)),
      cbFromDate(new QCheckBox(QStringLiteral("Start date:"), this)),
      dtFrom(new QDateEdit(this)),
      cbToDate(new QCheckBox(QStringLiteral("End date:"), this)),
      dtToDate(new QDateEdit(this)),
      cbIncludePartial(new QCheckBox(QStringLiteral("Include partial items overlapping the date range"), this)),
      btnOK(new QPushButton(QStringLiteral("OK"), this)),
      btnCancel(new QPushButton(QStringLiteral("Cancel"), this)) {
  setObjectName(QStringLiteral("CreateInvoiceOptionsDialog"));
  setWindowTitle(QStringLiteral("Create invoice"));
  rbSelectedActivities->setObjectName(QStringLiteral("rbSelectedActivities"));
  rbAllProjectActivities->setObjectName(QStringLiteral("rbAllProjectActivities"));
  rbAllClientActivities->setObjectName(QStringLiteral("rbAllClientActivities"));
  rbAllActivities->setObjectName(QStringLiteral("rbAllActivities"));
  // The default scope; Prepare changes it to the selection or to the project.
  rbAllActivities->setChecked(true);
  // Both dates start at today and stay disabled until their checkbox is ticked; Range reads a date
  // only when its box is ticked.
  for (QDateEdit* edit : {dtFrom, dtToDate}) {
    edit->setCalendarPopup(true);
    edit->setDisplayFormat(QStringLiteral("dd-MM-yyyy"));
    SetEditDate(edit, Now());
    edit->setEnabled(false);
  }
  connect(cbFromDate, &QCheckBox::toggled, dtFrom, &QWidget::setEnabled);
  connect(cbToDate, &QCheckBox::toggled, dtToDate, &QWidget::setEnabled);

  auto* column = new QVBoxLayout(this);
  auto* caption = new QLabel(QStringLiteral("Create invoice for:"), this);
  QFont bold = caption->font();
  bold.setBold(true);
  caption->setFont(bold);
  column->addWidget(caption);
  for (QRadioButton* radio : {rbSelectedActivities, rbAllProjectActivities, rbAllClientActivities, rbAllActivities})
    column->addWidget(radio);
  auto* range = new QGroupBox(QStringLiteral("Limit date range:"), this);
  auto* grid = new QGridLayout(range);
  grid->addWidget(cbFromDate, 0, 0);
  grid->addWidget(dtFrom, 0, 1);
  grid->addWidget(cbToDate, 1, 0);
  grid->addWidget(dtToDate, 1, 1);
  grid->addWidget(cbIncludePartial, 2, 0, 1, 2);
  column->addWidget(range);
  column->addLayout(OkCancelRow(btnOK, btnCancel));
  connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  setMinimumWidth(ScaleForDpi(380));
  ScaleFormForDpi(this);
}

// Requires a non-empty List: the labels come from the first activity's project. Execute checks
// this before calling.
void TCreateInvoiceOptionsDialog::Prepare(const TQuillonActivityList& List, bool AllowSelectedActivities) {
  const TQuillonProject* project = List.GetActivity(0)->Project();
  rbAllProjectActivities->setText(QStringLiteral("This project: ") + project->Name());
  // Without a client number the client scope cannot be chosen, so its button is disabled.
  if (!project->ClientNumber().isEmpty()) {
    // A number that names no client is shown as it is.
    const TQuillonClient* client = project->GetClient();
    rbAllClientActivities->setText(QStringLiteral("This client: ") +
                                   (client ? client->GetDisplayText() : project->ClientNumber()));
    rbAllClientActivities->setEnabled(true);
  } else {
    rbAllClientActivities->setText(QStringLiteral("This client"));
    rbAllClientActivities->setEnabled(false);
  }
  // When the selection may be invoiced it is checked, with its count; otherwise the project scope
  // is checked so a disabled button is never the choice.
  if (AllowSelectedActivities) {
    rbSelectedActivities->setText(Format(QStringLiteral("Selected activities (%d activities)"),
                                         {static_cast<int>(List.Count())}));
    rbSelectedActivities->setEnabled(true);
    rbSelectedActivities->setChecked(true);
  } else {
    rbSelectedActivities->setEnabled(false);
    rbAllProjectActivities->setChecked(true);
  }
}

// Tests the buttons in order and falls back to all projects.
TInvoiceCollectOption TCreateInvoiceOptionsDialog::Option() const {
  if (rbSelectedActivities->isChecked())
    return TInvoiceCollectOption::icoSelectedActivities;
  if (rbAllProjectActivities->isChecked())
    return TInvoiceCollectOption::icoProject;
  if (rbAllClientActivities->isChecked())
    return TInvoiceCollectOption::icoClient;
  return TInvoiceCollectOption::icoAllProjects;
}

// An unticked bound is returned as 0.
TInvoiceDateRange TCreateInvoiceOptionsDialog::Range() const {
  TInvoiceDateRange range;
  range.From = cbFromDate->isChecked() ? DateOfEdit(dtFrom) : 0;
  range.To = cbToDate->isChecked() ? DateOfEdit(dtToDate) : 0;
  range.Partial = cbIncludePartial->isChecked();
  return range;
}

// Returns false without showing the dialog for an empty list, and returns false on cancel.
bool TCreateInvoiceOptionsDialog::Execute(TQuillonActivityList& List, bool AllowSelectedActivities,
                                          QWidget* Parent) {
  if (List.IsEmpty())
    return false;
  TCreateInvoiceOptionsDialog dialog(Parent);
  dialog.Prepare(List, AllowSelectedActivities);
  // Taken before the modal run, so LookUp afterwards can find activities freed while the dialog
  // was open.
  TQuillonActivityKeys keys(List);
  if (!ExecuteModal(dialog))
    return false;
  // A synchronisation while the dialog was open may have freed activities of the list.
  if (keys.LookUp(List) > 0) {
    ShowMessage(GoneText, Parent);
    if (List.IsEmpty())
      return false;
  }
  // Read after LookUp, so the project comes from an activity that is still there.
  const TQuillonProject* project = List.GetActivity(0)->Project();
  CollectInvoiceActivities(dialog.Option(), *project, dialog.Range(), List);
  return true;
}

// ---------------------------------------------------------------------------------------------------------------
// Add Invoice...

TProjectInvoicesDialog::TProjectInvoicesDialog(QWidget* Parent)
    : QDialog(Parent),
      Label1(new QLabel(QStringLiteral("An invoice will be created based on the selected activities."), this)),
      rbCreateNewInvoice(new QRadioButton(QStringLiteral("Create new invoice"), this)),
      Edit1(new QLineEdit(this)),
      rbAddToExistingInvoice(new QRadioButton(QStringLiteral("Add to existing invoice:"), this)),
      cbInvoices(new QComboBox(this)),
      Panel1(new QWidget(this)),
      rbInvoiceActivities(new QRadioButton(QStringLiteral("Invoice activities (default)"), Panel1)),
      rbInvoiceBudget(new QRadioButton(QStringLiteral("Invoice budget"), Panel1)),
      rbInvoiceOverspend(new QRadioButton(QStringLiteral("Invoice overspend"), Panel1)),
      cbBudgetIncludeSelectedActivities(new QCheckBox(QStringLiteral("Include selected activities"), Panel1)),
      lblSummary(new QLabel(QStringLiteral("Invoice item summary:"), this)),
      fgInvoiceItems(new TFloatGrid(this)),
      lblTotalExclVAT(new QLabel(this)),
      lblTotalVAT(new QLabel(this)),
      lblTotalIncVAT(new QLabel(this)),
      btnOK(new QPushButton(QStringLiteral("OK"), this)),
      btnCancel(new QPushButton(QStringLiteral("Cancel"), this)),
      fInvoiceItems(std::make_unique<TQuillonInvoiceItemList>()) {
  setObjectName(QStringLiteral("ProjectInvoicesDialog"));
  setWindowTitle(QStringLiteral("Add Invoice..."));
  // The checkbox is only enabled for the budget kind; InvoiceKindChanged switches it.
  rbCreateNewInvoice->setChecked(true);
  rbInvoiceActivities->setChecked(true);
  cbBudgetIncludeSelectedActivities->setEnabled(false);
  Edit1->setObjectName(QStringLiteral("Edit1"));
  cbInvoices->setObjectName(QStringLiteral("cbInvoices"));

  auto* column = new QVBoxLayout(this);
  column->addWidget(Label1);
  auto* numbers = new QGridLayout();
  numbers->addWidget(rbCreateNewInvoice, 0, 0, 1, 2);
  numbers->addWidget(new QLabel(QStringLiteral("Invoice number:"), this), 1, 0);
  numbers->addWidget(Edit1, 1, 1);
  numbers->addWidget(rbAddToExistingInvoice, 2, 0);
  numbers->addWidget(cbInvoices, 2, 1);
  numbers->setColumnStretch(1, 1);
  numbers->setColumnMinimumWidth(0, ScaleForDpi(24));
  column->addLayout(numbers);

  auto* kinds = new QVBoxLayout(Panel1);
  kinds->setContentsMargins(0, ScaleForDpi(6), 0, 0);
  kinds->addWidget(new QLabel(QStringLiteral("What kind of invoice would you like to create:"), Panel1));
  auto* kindRow = new QHBoxLayout();
  kindRow->addWidget(rbInvoiceActivities);
  kindRow->addWidget(rbInvoiceBudget);
  kindRow->addWidget(rbInvoiceOverspend);
  kindRow->addStretch(1);
  kinds->addLayout(kindRow);
  kinds->addWidget(cbBudgetIncludeSelectedActivities);
  column->addWidget(Panel1);

  column->addWidget(lblSummary);
  fgInvoiceItems->setObjectName(QStringLiteral("fgInvoiceItems"));
  fgInvoiceItems->SetFormatType(TFormatType::ftColumn);
  // Seven columns with one fixed header row; two rows leave one blank data row until FillItemsGrid
  // runs.
  fgInvoiceItems->SetColCount(7);
  fgInvoiceItems->SetFixedCols(0);
  fgInvoiceItems->SetFixedRows(1);
  fgInvoiceItems->SetRowCount(2);
  const QString currency = GetQuillon()->CurrencyGridFormat();
  // Formats, value names and headers are given in the same column order; FillItemsGrid addresses
  // cells by these value names.
  fgInvoiceItems->SetFormats(TStringList({QStringLiteral("$"), QStringLiteral("$"), QStringLiteral("0.00"),
                                          QStringLiteral("$"), currency, QStringLiteral("0.0%"), currency}));
  fgInvoiceItems->SetValueNames(TStringList({QStringLiteral("Task"), QStringLiteral("Description"),
                                             QStringLiteral("Amount"), QStringLiteral("ItemUnit"),
                                             QStringLiteral("Price"), QStringLiteral("VAT"),
                                             QStringLiteral("Total")}));
  fgInvoiceItems->SetColumnHeaders(TStringList({QStringLiteral("Task"), QStringLiteral("Description"),
                                                QStringLiteral("Amount"), QStringLiteral("Unit"),
                                                QStringLiteral("Price"), QStringLiteral("VAT"),
                                                QStringLiteral("Total")}));
  // Widths at the base DPI, scaled per column; FitMoneyColumns later widens Price and Total.
  const int widths[] = {90, 200, 60, 50, 70, 50, 80};
  for (int c = 0; c < 7; ++c)
    fgInvoiceItems->SetColWidths(c, ScaleForDpi(widths[c]));
  fgInvoiceItems->SetMayEdit(false);
  fgInvoiceItems->SetMayAddDelRows(false);
  fgInvoiceItems->SetMayAddDelCols(false);
  fgInvoiceItems->setMinimumHeight(ScaleForDpi(120));
  QPalette palette = fgInvoiceItems->palette();
  palette.setColor(QPalette::Text, QColor(0x0A, 0x0A, 0x0A));
  fgInvoiceItems->setPalette(palette);
  column->addWidget(fgInvoiceItems, 1);

  auto* totals = new QGridLayout();
  // Captions go in column 1 and right-aligned values in column 2; the stretching column 0 pushes
  // both to the right.
  const std::pair<const char*, QLabel*> rows[] = {
      {"Total excl. VAT", lblTotalExclVAT}, {"VAT", lblTotalVAT}, {"Total incl. VAT", lblTotalIncVAT}};
  int r = 0;
  for (auto [caption, value] : rows) {
    totals->addWidget(new QLabel(QString::fromLatin1(caption), this), r, 1);
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    totals->addWidget(value, r++, 2);
  }
  totals->setColumnStretch(0, 1);
  totals->setColumnMinimumWidth(2, ScaleForDpi(100));
  column->addLayout(totals);
  column->addLayout(OkCancelRow(btnOK, btnCancel));

  // Uses clicked rather than toggled, so the setChecked calls in ReadStoredKind do not fire it;
  // ReadStoredKind calls InvoiceKindChanged itself.
  for (QRadioButton* radio : {rbInvoiceActivities, rbInvoiceBudget, rbInvoiceOverspend})
    connect(radio, &QRadioButton::clicked, this, [this, radio] { InvoiceKindChanged(radio); });
  connect(cbBudgetIncludeSelectedActivities, &QCheckBox::clicked, this,
          [this] { InvoiceKindChanged(cbBudgetIncludeSelectedActivities); });
  // The invoice chosen gathers the summary's lines by its grouping.
  for (QRadioButton* radio : {rbCreateNewInvoice, rbAddToExistingInvoice})
    connect(radio, &QRadioButton::toggled, this, [this] { InvoiceChoiceChanged(); });
  // Also fires while Prepare clears and fills the list; fUpdating keeps those changes from
  // rebuilding the summary.
  connect(cbInvoices, &QComboBox::currentIndexChanged, this, [this] { InvoiceChoiceChanged(); });
  connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  resize(ScaleForDpi(640), ScaleForDpi(420));
  ScaleFormForDpi(this);
}

TProjectInvoicesDialog::~TProjectInvoicesDialog() = default;

void TProjectInvoicesDialog::UpdateOKButton() {
  // Example: adding to an existing invoice with no drafts leaves index -1, so OK is disabled.
  btnOK->setEnabled(!rbAddToExistingInvoice->isChecked() || cbInvoices->currentIndex() >= 0);
}

void TProjectInvoicesDialog::InvoiceChoiceChanged() {
  // The button is updated even while fUpdating is set; only the rebuild waits.
  UpdateOKButton();
  if (fUpdating)
    return;
  BuildItems();
  FillItemsGrid();
}

void TProjectInvoicesDialog::Prepare() {
  // Set while the controls are filled so their signals skip BuildItems; cleared before the summary
  // is built.
  fUpdating = true;
  TQuillonInvoiceList& invoices = GetQuillon()->Invoices();
  fHasBudget = HasBudgetActivity(fActivities);
  Panel1->setVisible(fHasBudget);
  fClientNumber = InvoiceClientNumber(fActivities);
  Edit1->setText(invoices.ComputeNewInvoiceNumber());
  cbInvoices->clear();
  for (TQuillonInvoice* invoice : DraftInvoices(invoices))
    cbInvoices->addItem(DraftInvoiceText(*invoice), QVariant::fromValue(static_cast<void*>(invoice)));
  // Selects the last draft, or index -1 when there is none.
  cbInvoices->setCurrentIndex(cbInvoices->count() - 1);
  fUpdating = false;
  // The summary is built once: for the stored kind when there is one, else for the activities.
  if (!fHasBudget || !ReadStoredKind()) {
    BuildItems();
    FillItemsGrid();
  }
  UpdateOKButton();
}

bool TProjectInvoicesDialog::ReadStoredKind() {
  const TRegistry registry(InvoiceRegistryKey);
  // False when no kind was ever stored, which makes Prepare build the summary for activities.
  if (!registry.ValueExists(InvoiceTypeValueName))
    return false;
  // Kinds other than budget and overspend fall back to activities.
  switch (InvoiceKindOfType(registry.ReadInteger(InvoiceTypeValueName))) {
    case TQuillonInvoiceKind::qlikBudget:
      rbInvoiceBudget->setChecked(true);
      if (registry.ValueExists(InvoiceBudgetSelectionValueName) &&
          registry.ReadBool(InvoiceBudgetSelectionValueName))
        cbBudgetIncludeSelectedActivities->setChecked(true);
      InvoiceKindChanged(rbInvoiceBudget);
      break;
    case TQuillonInvoiceKind::qlikOverspend:
      rbInvoiceOverspend->setChecked(true);
      InvoiceKindChanged(rbInvoiceOverspend);
      break;
    default:
      rbInvoiceActivities->setChecked(true);
      InvoiceKindChanged(rbInvoiceActivities);
      break;
  }
  return true;
}

void TProjectInvoicesDialog::StoreKind() {
  TRegistry registry(InvoiceRegistryKey);
  registry.WriteInteger(InvoiceTypeValueName, InvoiceTypeValue(fInvoicesKind));
  // The include-selected choice is written only for the budget kind, and ReadStoredKind reads it
  // only for that kind.
  if (rbInvoiceBudget->isChecked())
    registry.WriteBool(InvoiceBudgetSelectionValueName, cbBudgetIncludeSelectedActivities->isChecked());
  registry.Sync();
}

// The checkbox as Sender leaves the kind unchanged but rebuilds the summary with its new state.
void TProjectInvoicesDialog::InvoiceKindChanged(QWidget* Sender) {
  if (fUpdating)
    return;
  if (Sender == rbInvoiceActivities)
    fInvoicesKind = TQuillonInvoiceKind::qlikActivities;
  else if (Sender == rbInvoiceBudget)
    fInvoicesKind = TQuillonInvoiceKind::qlikBudget;
  else if (Sender == rbInvoiceOverspend)
    fInvoicesKind = TQuillonInvoiceKind::qlikOverspend;
  BuildItems();
  FillItemsGrid();
  cbBudgetIncludeSelectedActivities->setEnabled(rbInvoiceBudget->isChecked());
}

void TProjectInvoicesDialog::BuildItems() {
  // Drops freed activities before the summary is built from them.
  fKeys.LookUp(fActivities);
  BuildInvoiceSummary(fActivities, fInvoicesKind, cbBudgetIncludeSelectedActivities->isChecked(),
                      BookingGrouping(GetQuillon()->Invoices(), Choice()), *fInvoiceItems);
}

namespace {

// Price and Total grow to their widest text (a longer currency, four-digit totals); Description gives the room.
void FitMoneyColumns(TFloatGrid& Grid) {
  // Each widening returns the width it added. Example: Price grows by 20 and Total by 10, so
  // Description goes from 200 to 170, but never below 100 at base DPI.
  const int32_t padding = ScaleForDpi(12);
  const int32_t taken = Grid.WidenColToTexts(4, padding) + Grid.WidenColToTexts(6, padding);
  if (taken > 0)
    Grid.SetColWidths(1, std::max(ScaleForDpi(100), Grid.GetColWidths(1) - taken));
}

}  // namespace

void TProjectInvoicesDialog::FillItemsGrid() {
  TFloatGrid& grid = *fgInvoiceItems;
  const int32_t rows = static_cast<int32_t>(fInvoiceItems->Count());
  // At least one data row, so an empty summary still shows a blank line under the header.
  grid.SetRowCount(std::max(rows, 1) + 1);
  // Row 1 is cleared first because it is not rewritten when there are no items.
  for (int32_t c = 0; c < grid.ColCount(); ++c)
    grid.SetCells(c, 1, QString());
  for (int32_t i = 0; i < rows; ++i) {
    const TQuillonInvoiceItem* item = fInvoiceItems->GetInvoiceItem(i);
    const int32_t row = i + 1;
    grid.SetValueAsString(QStringLiteral("Task"), row, item->Task());
    grid.SetValueAsString(QStringLiteral("Description"), row, item->Description());
    grid.SetValueAsDouble(QStringLiteral("Amount"), row, item->Amount());
    grid.SetValueAsString(QStringLiteral("ItemUnit"), row, item->ItemUnit());
    grid.SetValueAsDouble(QStringLiteral("Price"), row, item->Price());
    // VAT is a fraction in the item and a percentage in the grid: 0.21 is written as 21.
    grid.SetValueAsDouble(QStringLiteral("VAT"), row, item->VAT() * 100);
    grid.SetValueAsDouble(QStringLiteral("Total"), row, item->Total());
  }
  FitMoneyColumns(grid);
  const QString format = GetQuillon()->CurrencyFormat();
  lblTotalExclVAT->setText(Format(format, {fInvoiceItems->TotalExclVAT()}));
  lblTotalVAT->setText(Format(format, {fInvoiceItems->TotalVAT()}));
  lblTotalIncVAT->setText(Format(format, {fInvoiceItems->TotalIncVAT()}));
}

TInvoiceBookingChoice TProjectInvoicesDialog::Choice() const {
  TInvoiceBookingChoice choice;
  choice.CreateNew = rbCreateNewInvoice->isChecked();
  choice.NewNumber = Edit1->text();
  choice.ClientNumber = fClientNumber;
  // Existing is set only when adding to a draft that is selected; the pointer is the item data
  // stored by Prepare.
  if (!choice.CreateNew && cbInvoices->currentIndex() >= 0)
    choice.Existing = static_cast<TQuillonInvoice*>(cbInvoices->currentData().value<void*>());
  choice.Kind = fInvoicesKind;
  choice.IncludeSelected = cbBudgetIncludeSelectedActivities->isChecked();
  return choice;
}

bool TProjectInvoicesDialog::Execute() {
  // Any activity already invoiced refuses the whole list before the dialog opens.
  if (HasInvoicedActivity(fActivities)) {
    ShowMessage(AlreadyInvoicedText, parentWidget());
    return false;
  }
  // The keys are taken before Prepare, so BuildItems can look them up from the first summary on.
  fKeys = TQuillonActivityKeys(fActivities);
  Prepare();
  while (ExecuteModal(*this)) {
    // Activities that a synchronisation freed meanwhile leave the summary, which the user sees before booking.
    if (fKeys.LookUp(fActivities) > 0) {
      ShowMessage(GoneText, this);
      BuildItems();
      FillItemsGrid();
      if (fActivities.IsEmpty())
        return false;
      continue;
    }
    QString error;
    const TQuillonInvoice* invoice = BookInvoiceActivities(GetQuillon()->Invoices(), Choice(), fActivities, error);
    // A failed booking shows its error and opens the dialog again with the choices kept.
    if (!invoice) {
      MessageDlg(error, TMsgDlgType::mtWarning, {TMsgDlgBtn::mbOK}, this);
      continue;
    }
    fInvoiceNumber = invoice->Number();
    // The kind is stored only when the kind panel was shown, which only happens for budget
    // activities.
    if (fHasBudget)
      StoreKind();
    return true;
  }
  return false;
}

// The options dialog may change List before its activities are handed on; InvoiceNumber is set
// only when an invoice was booked.
bool MakeInvoice(TQuillonActivityList& List, bool AllowSelectedActivities, QWidget* Parent, QString& InvoiceNumber) {
  if (!TCreateInvoiceOptionsDialog::Execute(List, AllowSelectedActivities, Parent))
    return false;
  TProjectInvoicesDialog dialog(Parent);
  for (qsizetype i = 0; i < List.Count(); ++i)
    dialog.AddActivity(List.GetActivity(i));
  if (!dialog.Execute())
    return false;
  InvoiceNumber = dialog.InvoiceNumber();
  return true;
}
