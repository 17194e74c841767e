/*
 * Edits the model's clients. TQUILClientEditor shows one client's fields, TClientDialog wraps it
 * for adding a client, and TQUILClientsFrame pairs it with a filtered list of clients and the add,
 * delete, import and export buttons. Typing does not write at once: EditChange requests a delayed
 * change through fChange and Flush forces a waiting one, so the steps that switch, delete or
 * replace clients flush first. Filling the editor sets fIsUpdating so that its own setText calls
 * request nothing. List entries hold raw client pointers in their data, and ForgetModelObjects
 * clears the list and the shown client, dropping every such pointer.
 */
#include "QuillonClientsFrameUnit.h"

#include "CSVTable.h"
#include "QuillonClientsRules.h"
#include "base/Exception.h"
#include "base/Format.h"
#include "base/ShownText.h"
#include "base/SysUtils.h"
#include "controls/AeroPanel.h"
#include "controls/Dialogs.h"
#include "controls/MirelFrmUtilsWidgets.h"
#include "controls/MirelTransparentButton.h"
#include "controls/PageHelpers.h"
#include "controls/PlainText.h"
#include "controls/ProgressWindow.h"
#include "controls/RichEditToolbar.h"
#include "controls/RichTextEdit.h"
#include "graphics/MirelDPI.h"
#include "graphics/RichTextStorage.h"
#include "model/QuillonClients.h"
#include "model/QuillonUnit.h"

#include <QApplication>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSaveFile>
#include <QScopeGuard>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <vector>

namespace {

// Each list entry keeps its client as a void pointer under this role, written by SetClientOf and
// read by ClientOf.
constexpr int ClientRole = Qt::UserRole;
constexpr TColor BarColor = 0x3D3D4D;
constexpr TColor ListColor = 0xF5F5F5;
constexpr int BarHeight = 54;
const QString ImportCaption = QStringLiteral("Import clients");
// Each part of a progress bar counts this many steps; reading a file uses two parts, so its window
// runs to 2000.
constexpr int64_t ProgressScale = 1000;

// Sizes are set in pixels, not points.
QFont PageFont(int PixelSize, bool Light = false) {
  QFont font(Light ? QStringLiteral("Segoe UI Light") : QStringLiteral("Segoe UI"));
  font.setPixelSize(PixelSize);
  return font;
}

// A null item, as when the list has no current row, gives nullptr.
TQuillonClient* ClientOf(const QListWidgetItem* Item) {
  return Item ? static_cast<TQuillonClient*>(Item->data(ClientRole).value<void*>()) : nullptr;
}

void SetClientOf(QListWidgetItem* Item, TQuillonClient* Client) {
  Item->setData(ClientRole, QVariant::fromValue(static_cast<void*>(Client)));
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// The editor

TQUILClientEditor::TQUILClientEditor(QWidget* aOwner) : QFrame(aOwner) {
  setObjectName(QStringLiteral("TQUILClientEditor"));
  SetBackground(this, clWhite);
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(ScaleForDpi(16), ScaleForDpi(10), ScaleForDpi(16), ScaleForDpi(10));
  grid->setHorizontalSpacing(ScaleForDpi(8));
  grid->setVerticalSpacing(ScaleForDpi(6));

  lblClient = new QLabel(QStringLiteral("Client:"), this);
  lblClient->setFont(PageFont(20, true));
  grid->addWidget(lblClient, 0, 0, 1, 2);

  // Every line edit reports its typing to EditChange; Fill's setText calls reach it too and are
  // dropped there while fIsUpdating is set.
  const auto edit = [this](const QString& name, const QString& hint) {
    auto* e = new QLineEdit(this);
    e->setObjectName(name);
    e->setPlaceholderText(hint);
    e->setToolTip(PlainHint(hint));
    e->setFont(PageFont(13));
    connect(e, &QLineEdit::textChanged, this, [this] { EditChange(); });
    return e;
  };
  edName = edit(QStringLiteral("edName"), QStringLiteral("Name..."));
  edClientNumber = edit(QStringLiteral("edClientNumber"), QStringLiteral("Client number..."));
  edContact = edit(QStringLiteral("edContact"), QStringLiteral("Contact..."));
  edAddress = edit(QStringLiteral("edAddress"), QStringLiteral("Address..."));
  edPostal = edit(QStringLiteral("edPostal"), QStringLiteral("Postal code"));
  EdCity = edit(QStringLiteral("EdCity"), QStringLiteral("City"));
  edCountry = edit(QStringLiteral("edCountry"), QStringLiteral("State/country..."));
  edEmail = edit(QStringLiteral("edEmail"), QStringLiteral("Email address"));
  edTelephone1 = edit(QStringLiteral("edTelephone1"), QStringLiteral("Telephone 1"));
  edTelephone2 = edit(QStringLiteral("edTelephone2"), QStringLiteral("Telephone 2"));
  edTaxNumber = edit(QStringLiteral("edTaxNumber"), QStringLiteral("Client Tax or VAT Number"));
  edName->setFont(PageFont(16));

  // row advances after each filled row: name and number on row 1, contact 2, address 3, postal
  // code and city 4, country 5, email 6, the telephones 7 and the tax number 8. The info label
  // therefore lands on 9, the toolbar on 10 and the editor on 11, the one row that stretches.
  int row = 1;
  grid->addWidget(edName, row, 0);
  grid->addWidget(edClientNumber, row++, 1);
  grid->addWidget(edContact, row++, 0, 1, 2);
  grid->addWidget(edAddress, row++, 0, 1, 2);
  grid->addWidget(edPostal, row, 0);
  grid->addWidget(EdCity, row++, 1);
  grid->addWidget(edCountry, row++, 0, 1, 2);
  grid->addWidget(edEmail, row++, 0, 1, 2);
  grid->addWidget(edTelephone1, row, 0);
  grid->addWidget(edTelephone2, row++, 1);
  grid->addWidget(edTaxNumber, row++, 0, 1, 2);
  grid->setColumnStretch(0, 3);
  grid->setColumnStretch(1, 2);

  lblInformation = new QLabel(QStringLiteral("Info:"), this);
  lblInformation->setFont(PageFont(13));
  grid->addWidget(lblInformation, row++, 0, 1, 2);
  // Pasted rich text keeps its formatting; the editor reads no file its images name. The client keeps no image, nor
  // tables or levels of lists: what goes in is what the client keeps, so that what shows is what is kept. A paste the
  // editor refuses is told.
  auto* information = new TRichTextEdit(this);
  information->SetKeepsImages(false);
  information->SetKeptForm([](QTextDocument& Document) { SetCompressedString(Document, CompressedString(Document)); });
  ShowRefusedPastes(*information, *this);
  mmInformation = information;
  mmInformation->setObjectName(QStringLiteral("mmInformation"));
  mmInformation->setAcceptRichText(true);
  fToolbar = new TRichEditToolbar(this);
  fToolbar->setObjectName(QStringLiteral("Toolbar"));
  fToolbar->SetColor(clWhite);
  fToolbar->SetEditor(mmInformation);
  grid->addWidget(fToolbar, row++, 0, 1, 2);
  grid->addWidget(mmInformation, row, 0, 1, 2);
  grid->setRowStretch(row, 1);
  // The document reports changes of its content and of its formatting (the toolbar's too); filling the editor
  // happens while it is updating.
  connect(mmInformation, &QTextEdit::textChanged, this, [this] { EditChange(); });

  // The delay timer belongs to fChange; exposed as Timer1, it tells ChangePending whether a change
  // waits and lets Fill and NewClient drop one.
  Timer1 = fChange.Timer();
  Timer1->setObjectName(QStringLiteral("Timer1"));
  ScaleControlForDpi(this);
}

void TQUILClientEditor::EditChange() {
  // Changes made while the editor fills itself, or while ClientChanged writes back a refused
  // number, are not requested.
  if (fIsUpdating)
    return;
  fChange.Request();
}

bool TQUILClientEditor::ChangePending() const {
  return Timer1->isActive();
}

// Writes the fields into the client given by SetClient, if there is one, and keeps in fValid
// whether its client number was accepted; OnChanged is called even without a client.
void TQUILClientEditor::ChangeSettled() {
  if (fClient)
    fValid = WriteTo(*fClient);
  if (OnChanged)
    OnChanged();
}

void TQUILClientEditor::Flush() {
  fChange.Flush();
}

// Tries the client number first and returns only that result; the other fields are written even
// when the number is refused. Information is written only when the editor holds the whole stored
// text, so a shortened, read-only part never replaces it.
bool TQUILClientEditor::WriteTo(TQuillonClient& Target) const {
  const bool accepted = Target.ChangeClientNumber(edClientNumber->text());
  Target.SetName(edName->text());
  Target.SetContact(edContact->text());
  Target.SetAddress(edAddress->text());
  Target.SetPostal(edPostal->text());
  Target.SetCity(EdCity->text());
  Target.SetState(edCountry->text());
  Target.SetEmail(edEmail->text());
  Target.SetTelephone1(edTelephone1->text());
  Target.SetTelephone2(edTelephone2->text());
  if (!fInformationPart)
    Target.SetInformation(fToolbar->GetCompressedString());
  Target.SetTaxNumber(edTaxNumber->text());
  return accepted;
}

void TQUILClientEditor::SetClient(TQuillonClient* Value) {
  // Flushes before switching, so a change typed for the previous client goes to that client and
  // not to the new one.
  Flush();
  fClient = Value;
  Fill(Value);
}

void TQUILClientEditor::Fill(const TQuillonClient* Value) {
  // A change still waiting for the previous content is dropped, not written; SetClient and
  // ClientToGUI flush before they fill.
  Timer1->stop();
  // fIsUpdating is restored to its value on entry rather than cleared, so a Fill inside an outer
  // update leaves that update on.
  const bool updating = fIsUpdating;
  fIsUpdating = true;
  const auto done = qScopeGuard([this, updating] { fIsUpdating = updating; });
  // Reads a field through a member function pointer; a null client gives empty text in every
  // field.
  const auto text = [Value](const QString& (TQuillonClient::*field)() const) {
    return Value ? (Value->*field)() : QString();
  };
  edName->setText(text(&TQuillonClient::Name));
  edClientNumber->setText(text(&TQuillonClient::Number));
  edContact->setText(text(&TQuillonClient::Contact));
  edAddress->setText(text(&TQuillonClient::Address));
  edPostal->setText(text(&TQuillonClient::Postal));
  EdCity->setText(text(&TQuillonClient::City));
  edCountry->setText(text(&TQuillonClient::State));
  edEmail->setText(text(&TQuillonClient::Email));
  edTelephone1->setText(text(&TQuillonClient::Telephone1));
  edTelephone2->setText(text(&TQuillonClient::Telephone2));
  edTaxNumber->setText(text(&TQuillonClient::TaxNumber));
  ShowInformation(text(&TQuillonClient::Information));
}

// The stored text may or may not be in rich text form; either way, its plain text decides through
// EditedText whether the whole fits. When it does not, only the shown part appears, as plain
// read-only text; otherwise rich text goes into the document, and any other stored form goes in
// through the toolbar.
void TQUILClientEditor::ShowInformation(const QString& Stored) {
  const std::optional<TRichText> rich = StoredRichText(Stored);
  const TEditedText edited = EditedText(rich ? PlainText(*rich) : Stored);
  fInformationPart = !edited.Whole;
  mmInformation->setReadOnly(fInformationPart);
  if (fInformationPart)
    mmInformation->setPlainText(edited.Shown);
  else if (rich)
    SetRichText(*mmInformation->document(), *rich);
  else
    fToolbar->SetCompressedString(Stored);
}

// ---------------------------------------------------------------------------------------------------------------
// The new-client dialog

TClientDialog::TClientDialog(QWidget* aOwner) : QDialog(aOwner) {
  setObjectName(QStringLiteral("TClientDialog"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  Editor = new TQUILClientEditor(this);
  column->addWidget(Editor, 1);
  pnlButtons = new TAeroPanel(this);
  pnlButtons->setObjectName(QStringLiteral("pnlButtons"));
  pnlButtons->SetAeroStyle(TAeroStyle::asNone);
  pnlButtons->SetColor(BarColor);
  pnlButtons->setFixedHeight(ScaleForDpi(48));
  auto* bar = new QHBoxLayout(pnlButtons);
  bar->setContentsMargins(ScaleForDpi(12), 0, ScaleForDpi(12), 0);
  bar->addStretch(1);
  btnOK = new QPushButton(QStringLiteral("Ok"), pnlButtons);
  btnOK->setObjectName(QStringLiteral("btnOK"));
  btnOK->setDefault(true);
  btnCancel = new QPushButton(QStringLiteral("Cancel"), pnlButtons);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  bar->addWidget(btnOK);
  bar->addWidget(btnCancel);
  column->addWidget(pnlButtons);
  connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  resize(ScaleForDpi(600), ScaleForDpi(560));
}

TQuillonClient* TClientDialog::Client() const {
  return Editor->Client();
}

void TClientDialog::SetClient(TQuillonClient* Value) {
  Editor->SetClient(Value);
}

// A change typed just before "Ok" is written first; a number it refuses keeps the dialog open.
void TClientDialog::btnOKClick() {
  Editor->Flush();
  if (!btnOK->isEnabled())
    return;
  accept();
}

// Adds the client to the model before the dialog opens, so the editor writes straight into it as
// the user types; OnChanged enables Ok according to the editor's Valid.
TQuillonClient* TClientDialog::NewClient(QWidget* Parent) {
  TClientDialog dialog(Parent ? Parent : QApplication::activeWindow());
  dialog.setWindowTitle(QStringLiteral("Add new client"));
  dialog.Editor->OnChanged = [&dialog] { dialog.btnOK->setEnabled(dialog.Editor->Valid()); };
  TQuillonClientList& clients = GetQuillon()->Clients();
  TQuillonClient* client = clients.AddNew();
  dialog.SetClient(client);
  if (ExecuteModal(dialog)) {
    // A change typed just before closing is written before the client is returned.
    dialog.Editor->Flush();
    return client;
  }
  // On cancel the waiting change is stopped and the editor lets go of the client; only then is the
  // client removed from the model, so the editor no longer holds it.
  dialog.Editor->Timer1->stop();
  dialog.Editor->SetClient(nullptr);
  clients.Remove(client);
  return nullptr;
}

// ---------------------------------------------------------------------------------------------------------------
// The clients page

TQUILClientsFrame::TQUILClientsFrame(QWidget* aOwner) : QFrame(aOwner) {
  setObjectName(QStringLiteral("fClients"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* body = new QHBoxLayout();
  body->setSpacing(0);
  column->addLayout(body, 1);

  auto* pnlList = new QFrame(this);
  pnlList->setObjectName(QStringLiteral("pnlList"));
  pnlList->setFixedWidth(ScaleForDpi(271));
  SetBackground(pnlList, ListColor);
  auto* left = new QVBoxLayout(pnlList);
  left->setContentsMargins(ScaleForDpi(8), ScaleForDpi(8), ScaleForDpi(8), ScaleForDpi(8));
  left->setSpacing(ScaleForDpi(6));
  lblClients = new QLabel(QStringLiteral("Clients"), pnlList);
  lblClients->setFont(PageFont(20, true));
  left->addWidget(lblClients);
  edFilterText = new QLineEdit(pnlList);
  edFilterText->setObjectName(QStringLiteral("edFilterText"));
  edFilterText->setPlaceholderText(QStringLiteral("Enter search text..."));
  edFilterText->setToolTip(QStringLiteral("Filter on text"));
  edFilterText->setClearButtonEnabled(true);
  edFilterText->setFont(PageFont(13));
  left->addWidget(edFilterText);
  lbClients = new QListWidget(pnlList);
  lbClients->setObjectName(QStringLiteral("lbClients"));
  lbClients->setFont(PageFont(13));
  lbClients->setFrameShape(QFrame::NoFrame);
  lbClients->setUniformItemSizes(true);
  SetBackground(lbClients, ListColor);
  left->addWidget(lbClients, 1);
  body->addWidget(pnlList);

  Editor = new TQUILClientEditor(this);
  body->addWidget(Editor, 1);

  pnlButtons = new TAeroPanel(this);
  pnlButtons->setObjectName(QStringLiteral("pnlButtons"));
  pnlButtons->SetAeroStyle(TAeroStyle::asNone);
  pnlButtons->SetColor(BarColor);
  pnlButtons->setFixedHeight(BarHeight);
  auto* bar = new QHBoxLayout(pnlButtons);
  bar->setContentsMargins(ScaleForDpi(8), 0, ScaleForDpi(8), 0);
  const auto button = [this](const QString& name, const QString& caption) {
    return NewBarButton(pnlButtons, name, caption, 100);
  };
  btnAdd = button(QStringLiteral("btnAdd"), QStringLiteral("Add"));
  btnDelete = button(QStringLiteral("btnDelete"), QStringLiteral("Delete"));
  btnImport = button(QStringLiteral("btnImport"), QStringLiteral("Import"));
  btnExport = button(QStringLiteral("btnExport"), QStringLiteral("Export"));
  for (TMiTransparentButton* b : {btnAdd, btnDelete, btnImport, btnExport})
    bar->addWidget(b);
  bar->addStretch(1);
  column->addWidget(pnlButtons);

  tmFilter = fFilter.Timer();
  tmFilter->setObjectName(QStringLiteral("tmFilter"));
  connect(edFilterText, &QLineEdit::textChanged, this, [this] { edFilterTextChange(); });
  connect(lbClients, &QListWidget::currentRowChanged, this, [this] { lbClientsClick(); });
  // The frame never gives the editor a client through SetClient; ClientChanged writes the fields
  // to fShown instead.
  Editor->OnChanged = [this] { ClientChanged(); };
  btnAdd->OnClick = [this](TMiTransparentButton*) { Guarded(this, [this] { btnAddClick(); }); };
  btnDelete->OnClick = [this](TMiTransparentButton*) { Guarded(this, [this] { btnDeleteClick(); }); };
  btnImport->OnClick = [this](TMiTransparentButton*) { Guarded(this, [this] { btnImportClick(); }); };
  btnExport->OnClick = [this](TMiTransparentButton*) { Guarded(this, [this] { btnExportClick(); }); };
  ScaleControlForDpi(this);
  // Starts with the editor hidden and Delete disabled until a client is shown.
  ClientToGUI(nullptr);
}

void TQUILClientsFrame::Initialize() {
  UpdateClientList();
}

// Flushes a waiting change into the shown client while it still exists and keeps the selected
// entry's text for UpdateClientList to select again. The list is emptied with its signals blocked,
// so no selection change reaches lbClientsClick.
void TQUILClientsFrame::ForgetModelObjects() {
  ClientToGUI(nullptr);
  if (lbClients->currentItem())
    fSelectText = lbClients->currentItem()->text();
  fFilter.Stop();
  const QSignalBlocker block(lbClients);
  lbClients->clear();
}

TQuillonClient* TQUILClientsFrame::Active() const {
  return ClientOf(lbClients->currentItem());
}

// Appends at the end of the list, whatever the filter.
QListWidgetItem* TQUILClientsFrame::AddEntry(TQuillonClient* Client) {
  auto* item = new QListWidgetItem(Client->GetDisplayText(), lbClients);
  SetClientOf(item, Client);
  return item;
}

// A linear search by pointer; a null client, or one without an entry, gives nullptr.
QListWidgetItem* TQUILClientsFrame::EntryOf(const TQuillonClient* Client) const {
  for (int r = 0; Client && r < lbClients->count(); ++r)
    if (ClientOf(lbClients->item(r)) == Client)
      return lbClients->item(r);
  return nullptr;
}

void TQUILClientsFrame::UpdateClientList() {
  // Flushes first because the rebuild changes the selection. The entry to select again is the
  // current entry's text or, after ForgetModelObjects, the kept text, which is used only once.
  Editor->Flush();
  const QString remembered = lbClients->currentItem() ? lbClients->currentItem()->text() : fSelectText;
  fSelectText.clear();
  // The search text is lower-cased once here and handed to ClientMatchesSearch for each client.
  const QString search = edFilterText->text().toLower();
  const TQuillonClientList& clients = GetQuillon()->Clients();
  {
    const QSignalBlocker block(lbClients);
    lbClients->setUpdatesEnabled(false);
    lbClients->clear();
    QStringList texts;
    std::vector<TQuillonClient*> entries;
    for (qsizetype i = 0; i < clients.Count(); ++i)
      if (ClientMatchesSearch(*clients.GetClient(i), search)) {
        texts << clients.GetClient(i)->GetDisplayText();
        entries.push_back(clients.GetClient(i));
      }
    // All entries in one insertion: one by one, the list lays out its rows again for every entry.
    lbClients->addItems(texts);
    // addItems creates the rows in the order of texts, so row r belongs to entries[r].
    for (int r = 0; r < lbClients->count(); ++r)
      SetClientOf(lbClients->item(r), entries[static_cast<size_t>(r)]);
    // Without a match the last row is selected; on an empty list that is row -1, meaning no
    // current row, and lbClientsClick then hides the editor. Among equal texts the first is taken.
    int row = lbClients->count() - 1;
    if (!remembered.isEmpty())
      for (int r = 0; r < lbClients->count(); ++r)
        if (lbClients->item(r)->text() == remembered) {
          row = r;
          break;
        }
    lbClients->setCurrentRow(row);
    lbClients->setUpdatesEnabled(true);
  }
  // The selection changed with signals blocked, so the editor is updated here.
  lbClientsClick();
}

void TQUILClientsFrame::ClientToGUI(TQuillonClient* aClient, bool ItemsOnly) {
  Q_UNUSED(ItemsOnly);
  // A change typed for the client shown so far goes to that client.
  Editor->Flush();
  fShown = aClient;
  Editor->setVisible(aClient != nullptr);
  btnDelete->setEnabled(aClient != nullptr);
  if (aClient)
    Editor->Fill(aClient);
}

void TQUILClientsFrame::lbClientsClick() {
  // Row changes that happen while the editor is updating do not refill it.
  if (Editor->IsUpdating())
    return;
  ClientToGUI(Active());
}

// Selects the first entry whose text matches exactly; without a match, the selection and the
// editor stay as they were.
void TQUILClientsFrame::SelectClient(const QString& aClientName) {
  for (int r = 0; r < lbClients->count(); ++r)
    if (lbClients->item(r)->text() == aClientName) {
      lbClients->setCurrentRow(r);
      ClientToGUI(Active());
      return;
    }
}

void TQUILClientsFrame::ClientChanged() {
  // Writes the editor into the shown client with the update flag set, so the corrections below
  // request no further change. A refused client number is replaced in its box by the client's
  // current number, and the client's entry takes its new display text.
  TQuillonClient* client = fShown;
  if (Editor->IsUpdating() || !client)
    return;
  Editor->SetIsUpdating(true);
  // Clears the flag on every way out rather than restoring an earlier value.
  const auto done = qScopeGuard([this] { Editor->SetIsUpdating(false); });
  if (!Editor->WriteTo(*client))
    Editor->edClientNumber->setText(client->Number());
  if (QListWidgetItem* entry = EntryOf(client))
    entry->setText(client->GetDisplayText());
}

void TQUILClientsFrame::edFilterTextChange() {
  fFilter.Request();
}

void TQUILClientsFrame::btnAddClick() {
  if (!AskYes(QStringLiteral("Start a new client?"), this))
    return;
  Editor->Flush();
  // The new client is appended and selected even when the filter text would not match it; with the
  // list's signals blocked, ClientToGUI shows it exactly once.
  TQuillonClient* client = GetQuillon()->Clients().AddNew();
  QListWidgetItem* entry = AddEntry(client);
  {
    const QSignalBlocker block(lbClients);
    lbClients->setCurrentItem(entry);
  }
  ClientToGUI(client);
}

void TQUILClientsFrame::btnDeleteClick() {
  Editor->Flush();
  TQuillonClient* client = Active();
  if (!client)
    return;
  if (!AskYes(Format(QStringLiteral("Delete client %s?"), {client->Name()}), this))
    return;
  // DeleteClient refuses a client that invoices still use, and the list then stays as it was.
  if (!GetQuillon()->Clients().DeleteClient(client)) {
    ShowMessage(QStringLiteral("Cannot delete client. The client is used in invoices"), this);
    return;
  }
  // fShown is cleared first because ClientToGUI below flushes the editor; ClientChanged then
  // returns early instead of writing to the deleted client.
  fShown = nullptr;
  const int row = lbClients->currentRow();
  {
    const QSignalBlocker block(lbClients);
    delete lbClients->takeItem(row);
    // Selects the row that followed the deleted one, or the new last row. Deleting row 4 of 5
    // selects row 3; deleting the only row leaves row -1 and hides the editor.
    lbClients->setCurrentRow(std::min(row, lbClients->count() - 1));
  }
  ClientToGUI(Active());
}

void TQUILClientsFrame::btnExportClick() {
  Editor->Flush();
  const TFileDialogRequest request{QStringLiteral("Export..."),
                                   {QStringLiteral("Comma separated values (*.csv)"),
                                    QStringLiteral("Detailed csv file (*.csv)")},
                                   true};
  QString fileName;
  int filterIndex = 0;
  if (!ExecuteFileDialog(request, fileName, filterIndex, this))
    return;
  // The file always gets the .csv extension; the second filter, index 1, asks for the detailed
  // file.
  fileName = ChangeFileExt(fileName, QStringLiteral(".csv"));
  // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed write
  // leaves any existing file as it was; every failure is thrown with the file's error text.
  QSaveFile file(fileName);
  if (!file.open(QIODevice::WriteOnly) || file.write(ClientCSVFile(GetQuillon()->Clients(), filterIndex == 1)) < 0 ||
      !file.commit())
    throw EInOutError(QStringLiteral("Cannot write the file \"%1\": %2").arg(fileName, file.errorString()));
}

void TQUILClientsFrame::btnImportClick() {
  Editor->Flush();
  const TFileDialogRequest request{QStringLiteral("Import clients from file"),
                                   {QStringLiteral("Comma Separated Values (*.csv)")}, false};
  QString fileName;
  int filterIndex = 0;
  if (!ExecuteFileDialog(request, fileName, filterIndex, this))
    return;
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly))
    throw EInOutError(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, file.errorString()));
  // The bar runs over the reading twice, first through the file's text, then through its rows; a second bar
  // over the rows imported.
  const auto partOf = [](TProgressWindow& Progress, const QString& Text, int64_t From) {
    // Maps a step's Done out of Total onto ProgressScale steps starting at From: Done 250 of 1000
    // in the second part gives 1000 + 250 = 1250 of 2000. A Total of 0 stays at From.
    return [&Progress, Text, From](qsizetype Done, qsizetype Total) {
      return Progress.Step(From + (Total > 0 ? ProgressScale * Done / Total : 0), Text);
    };
  };
  // Declared outside the block so the result outlives the progress window, which closes before any
  // message or question.
  TClientImport import;
  {
    TProgressWindow progress(this, ImportCaption, 2 * ProgressScale);
    const QString text = QStringLiteral("Reading clients...");
    TCSVTable table;
    std::vector<int> lines;
    // LoadClientCSV also records lines, which ReadClientImport receives along with the table; a
    // false result ends the import before anything is applied.
    if (!LoadClientCSV(table, file.readAll(), partOf(progress, text, 0), &lines))
      return;
    import = ReadClientImport(table, partOf(progress, text, ProgressScale), lines);
    if (progress.Cancelled())
      return;
  }
  // An import that is not valid shows its own refusal text, or the general one when it gives none,
  // and applies nothing.
  if (!import.Valid) {
    ShowMessage(LFLineBreaks(import.Refused.isEmpty() ? ClientCSVNotValidText : import.Refused), this);
    return;
  }
  if (!AskYes(ClientImportQuestion(import), this))
    return;
  {
    // The second window counts only the rows applied, from 0 to ProgressScale.
    TProgressWindow progress(this, ImportCaption, ProgressScale);
    ApplyClientImport(GetQuillon()->Clients(), import, partOf(progress, QStringLiteral("Importing clients..."), 0));
    if (progress.Cancelled())
      return;
  }
  // A client the import changed shows its new fields; the list keeps the selected client when it can.
  fShown = nullptr;
  UpdateClientList();
}

void TQUILClientsFrame::hideEvent(QHideEvent* event) {
  // A change still waiting when the page is hidden is written at once.
  Editor->Flush();
  QFrame::hideEvent(event);
}
