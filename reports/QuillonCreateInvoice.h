#pragma once

// The dialogs that make an invoice: "Create invoice" chooses which activities go into it, "Add Invoice..." shows
// the entries they give and books them on a new invoice or an open draft. GUI thread only.

#include "QuillonCreateInvoiceRules.h"
#include "QuillonReportFrame.h"
#include "model/QuillonActivityKeys.h"

#include <QDialog>
#include <memory>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QWidget;
class TFloatGrid;

class TCreateInvoiceOptionsDialog : public QDialog {
public:
  explicit TCreateInvoiceOptionsDialog(QWidget* Parent = nullptr);

  // List holds the selection, or one activity that names the project (AllowSelectedActivities false). False at
  // once for an empty list and on Cancel; on OK List holds the activities to invoice.
  static bool Execute(TQuillonActivityList& List, bool AllowSelectedActivities, QWidget* Parent = nullptr);

  // Fills the captions for the project of the list's first activity.
  void Prepare(const TQuillonActivityList& List, bool AllowSelectedActivities);
  TInvoiceCollectOption Option() const;
  TInvoiceDateRange Range() const;

  QRadioButton* rbSelectedActivities;
  QRadioButton* rbAllProjectActivities;
  QRadioButton* rbAllClientActivities;
  QRadioButton* rbAllActivities;
  QCheckBox* cbFromDate;
  QDateEdit* dtFrom;
  QCheckBox* cbToDate;
  QDateEdit* dtToDate;
  QCheckBox* cbIncludePartial;
  QPushButton* btnOK;
  QPushButton* btnCancel;
};

// Also the dialog the report page's "Make invoice" hands its open activities to.
class TProjectInvoicesDialog : public QDialog, public TReportInvoiceDialog {
public:
  explicit TProjectInvoicesDialog(QWidget* Parent = nullptr);
  ~TProjectInvoicesDialog() override;

  // The activities to book (a view; the caller adds them before Execute).
  TQuillonActivityList& Activities() { return fActivities; }
  // The entry summary shown.
  TQuillonInvoiceItemList& InvoiceItems() { return *fInvoiceItems; }
  // The invoice that took the activities, after a successful Execute.
  const QString& InvoiceNumber() const { return fInvoiceNumber; }

  void AddActivity(TQuillonActivity* Activity) override { fActivities.Add(Activity); }
  // True when the activities were booked. An invoiced activity in the selection is told and ends it; OK with a
  // number in use is told and the dialog stays.
  bool Execute() override;

  // Shows the dialog's state for the activities (Execute does it before showing itself).
  void Prepare();
  // A click on a kind radio or the box "Include selected activities".
  void InvoiceKindChanged(QWidget* Sender);
  void BuildItems();
  void FillItemsGrid();
  TQuillonInvoiceKind InvoicesKind() const { return fInvoicesKind; }
  // What OK would book now.
  TInvoiceBookingChoice Choice() const;

  QLabel* Label1;
  QRadioButton* rbCreateNewInvoice;
  QLineEdit* Edit1;
  QRadioButton* rbAddToExistingInvoice;
  QComboBox* cbInvoices;
  QWidget* Panel1;
  QRadioButton* rbInvoiceActivities;
  QRadioButton* rbInvoiceBudget;
  QRadioButton* rbInvoiceOverspend;
  QCheckBox* cbBudgetIncludeSelectedActivities;
  QLabel* lblSummary;
  TFloatGrid* fgInvoiceItems;
  QLabel* lblTotalExclVAT;
  QLabel* lblTotalVAT;
  QLabel* lblTotalIncVAT;
  QPushButton* btnOK;
  QPushButton* btnCancel;

private:
  void UpdateOKButton();
  // A new invoice or another draft chosen: the summary is gathered again by that invoice's grouping.
  void InvoiceChoiceChanged();
  // Reads the kind stored by the last budget invoice and builds the summary for it; false when none is stored.
  bool ReadStoredKind();
  void StoreKind();

  TQuillonActivityList fActivities;
  // fActivities by their identifiers, taken when the dialog opens: a synchronisation may free them meanwhile.
  TQuillonActivityKeys fKeys;
  std::unique_ptr<TQuillonInvoiceItemList> fInvoiceItems;
  QString fInvoiceNumber;
  QString fClientNumber;
  TQuillonInvoiceKind fInvoicesKind = TQuillonInvoiceKind::qlikActivities;
  bool fHasBudget = false;
  bool fUpdating = false;
};

// The registry key and values of the last budget invoice's kind.
inline const QString InvoiceRegistryKey = QStringLiteral("\\Software\\Mirel\\Quillon");
inline const QString InvoiceTypeValueName = QStringLiteral("InvoiceType");
inline const QString InvoiceBudgetSelectionValueName = QStringLiteral("InvoiceBudgetSelection");

// "Create invoice" over List (the selection, or one activity naming the project without AllowSelectedActivities),
// then "Add Invoice..." over the activities it leaves; true with InvoiceNumber naming the invoice that took them.
bool MakeInvoice(TQuillonActivityList& List, bool AllowSelectedActivities, QWidget* Parent, QString& InvoiceNumber);
