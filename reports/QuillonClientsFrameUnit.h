#pragma once

// The clients page: a filtered list of the client register, the client editor beside it and the commands to add,
// delete, import and export clients; the editor again in the dialog that adds a client on the spot.

#include "controls/Debounce.h"

#include <QDialog>
#include <QFrame>
#include <QString>
#include <functional>

class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QTextEdit;
class QTimer;
class TAeroPanel;
class TMiTransparentButton;
class TQuillonClient;
class TRichEditToolbar;

// The fields of one client. Typing is written into the client 250 ms after the last change (the number through
// ChangeClientNumber); a change still waiting is written into the client it was typed for before the editor
// shows another one, and whenever Flush is called.
class TQUILClientEditor : public QFrame {
  Q_OBJECT
public:
  explicit TQUILClientEditor(QWidget* aOwner = nullptr);

  // The client the editor writes into itself, or nullptr (then OnChanged alone reports a change).
  TQuillonClient* Client() const { return fClient; }
  void SetClient(TQuillonClient* Value);
  // Fills the controls from a client (nullptr empties them) without writing anything back.
  void Fill(const TQuillonClient* Value);
  // Writes a change that is still waiting now.
  void Flush();
  bool ChangePending() const;
  // The last number change was accepted.
  bool Valid() const { return fValid; }
  bool IsUpdating() const { return fIsUpdating; }
  void SetIsUpdating(bool Value) { fIsUpdating = Value; }
  // Copies the controls into a client: the number through ChangeClientNumber (its result), then the other fields.
  bool WriteTo(TQuillonClient& Target) const;
  TRichEditToolbar* Toolbar() const { return fToolbar; }

  std::function<void()> OnChanged;

  QLabel* lblClient;
  QLineEdit* edName;
  QLineEdit* edClientNumber;
  QLineEdit* edContact;
  QLineEdit* edAddress;
  QLineEdit* edPostal;
  QLineEdit* EdCity;
  QLineEdit* edCountry;
  QLineEdit* edEmail;
  QLineEdit* edTelephone1;
  QLineEdit* edTelephone2;
  QLineEdit* edTaxNumber;
  QLabel* lblInformation;
  QTextEdit* mmInformation;
  QTimer* Timer1;

private:
  void EditChange();
  // Writes the edits to the client and reports the change.
  void ChangeSettled();
  // Shows a client's information (a storage text) to edit: whole where the box edits its text whole, else its
  // beginning, read-only, with the sentence that says so (EditedText, base/ShownText.h).
  void ShowInformation(const QString& Stored);

  TRichEditToolbar* fToolbar;
  TQuillonClient* fClient = nullptr;
  bool fValid = false;
  bool fIsUpdating = false;
  // The information box shows the beginning of a longer information, which the client keeps as it is.
  bool fInformationPart = false;
  // The edits are written to the client 250 ms after the last change.
  TDebounce fChange{this, [this] { ChangeSettled(); }, 50, 5};
};

class TClientDialog : public QDialog {
  Q_OBJECT
public:
  explicit TClientDialog(QWidget* aOwner = nullptr);

  TQuillonClient* Client() const;
  void SetClient(TQuillonClient* Value);
  // Adds a client to the register and lets the user fill it in: the client on "Ok", nullptr (and the register
  // as it was) otherwise.
  static TQuillonClient* NewClient(QWidget* Parent = nullptr);

  TQUILClientEditor* Editor;
  TAeroPanel* pnlButtons;
  QPushButton* btnOK;
  QPushButton* btnCancel;

private:
  void btnOKClick();
};

class TQUILClientsFrame : public QFrame {
  Q_OBJECT
public:
  explicit TQUILClientsFrame(QWidget* aOwner = nullptr);

  // The page is shown: the list is refreshed.
  void Initialize();
  // The model is about to free its objects: the list and the client shown go; the next Initialize selects the
  // entry of the same text again when there is one.
  void ForgetModelObjects();
  void UpdateClientList();
  // Shows a client in the editor (nullptr hides it); ItemsOnly changes nothing.
  void ClientToGUI(TQuillonClient* aClient, bool ItemsOnly = false);
  // Selects the entry with that text and shows its client.
  void SelectClient(const QString& aClientName);
  // The client of the selected entry, nullptr when none.
  TQuillonClient* Active() const;
  // The client the editor shows.
  TQuillonClient* Shown() const { return fShown; }

  void ClientChanged();
  void lbClientsClick();
  void edFilterTextChange();
  void btnAddClick();
  void btnDeleteClick();
  void btnImportClick();
  void btnExportClick();

  QLabel* lblClients;
  QLineEdit* edFilterText;
  QListWidget* lbClients;
  QTimer* tmFilter;
  TQUILClientEditor* Editor;
  TAeroPanel* pnlButtons;
  TMiTransparentButton* btnAdd;
  TMiTransparentButton* btnDelete;
  TMiTransparentButton* btnImport;
  TMiTransparentButton* btnExport;

protected:
  void hideEvent(QHideEvent* event) override;

private:
  QListWidgetItem* AddEntry(TQuillonClient* Client);
  QListWidgetItem* EntryOf(const TQuillonClient* Client) const;

  TQuillonClient* fShown = nullptr;
  // The entry text the next list fill selects when the list has no entry selected.
  QString fSelectText;
  TDebounce fFilter{this, [this] { UpdateClientList(); }, 100, 3};
};
