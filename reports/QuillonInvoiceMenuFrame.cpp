/*
 * A panel that edits an invoice's due period, purchase order and item grouping. Fill copies the
 * invoice into the controls and enables each one according to InvoiceEditState. Meanwhile the
 * fFilling flag silences the change handlers, so filling never writes back. User edits go straight
 * to fInvoice. A grouping change first asks for confirmation, then recomputes the invoice entries
 * and calls OnRequireUpdate.
 */
#include "QuillonInvoiceMenuFrame.h"

#include "QuillonInvoicesRules.h"
#include "controls/Dialogs.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QVBoxLayout>

TInvoiceMenuFrame::TInvoiceMenuFrame(QWidget* aOwner) : QFrame(aOwner) {
  setObjectName(QStringLiteral("TInvoiceMenuFrame"));
  setFrameShape(QFrame::Box);
  setAutoFillBackground(true);
  auto* column = new QVBoxLayout(this);
  auto* header = new QLabel(QStringLiteral("Invoice options"), this);
  QFont font(QStringLiteral("Segoe UI Light"));
  font.setPixelSize(18);
  header->setFont(font);
  column->addWidget(header);
  column->addWidget(new QLabel(QStringLiteral("Invoice due period:"), this));
  cbInvoiceDuePeriod = new QComboBox(this);
  cbInvoiceDuePeriod->setObjectName(QStringLiteral("cbInvoiceDuePeriod"));
  // The box is editable so any number of days can be typed; the preset entries are only
  // suggestions.
  cbInvoiceDuePeriod->setEditable(true);
  cbInvoiceDuePeriod->addItems({QStringLiteral("7 days (one week)"), QStringLiteral("14 days (two weeks)"),
                                QStringLiteral("21 days (three weeks)"), QStringLiteral("28 days (four weeks)")});
  column->addWidget(cbInvoiceDuePeriod);
  column->addWidget(new QLabel(QStringLiteral("Purchase Order"), this));
  edPurchaseOrder = new QLineEdit(this);
  edPurchaseOrder->setObjectName(QStringLiteral("edPurchaseOrder"));
  edPurchaseOrder->setPlaceholderText(QStringLiteral("Enter purchase order number here..."));
  column->addWidget(edPurchaseOrder);
  auto* note = new QLabel(QStringLiteral("Purchase order are used for PDF exports"), this);
  note->setStyleSheet(QStringLiteral("color: #808080;"));
  column->addWidget(note);
  column->addWidget(new QLabel(QStringLiteral("Invoice items grouping type:"), this));
  cbGrouping = new QComboBox(this);
  cbGrouping->setObjectName(QStringLiteral("cbGrouping"));
  // The items must stay in the order of TQuillonInvoiceGrouping, because Fill and cbGroupingChange
  // cast directly between the combo index and the grouping value.
  cbGrouping->addItems({QStringLiteral("Group invoice items on project, task and price (default)"),
                        QStringLiteral("Group invoice items on project and price"),
                        QStringLiteral("Group invoice items on price only")});
  column->addWidget(cbGrouping);
  // Each handler ignores signals while fFilling is set, so text set by Fill is not taken as a user
  // edit.
  connect(cbInvoiceDuePeriod, &QComboBox::currentTextChanged, this, [this] {
    if (!fFilling)
      cbInvoiceDuePeriodChange();
  });
  connect(edPurchaseOrder, &QLineEdit::textChanged, this, [this] {
    if (!fFilling)
      edPurchaseOrderChange();
  });
  // activated fires only for a user's choice, not for setCurrentIndex.
  connect(cbGrouping, &QComboBox::activated, this, [this] {
    if (!fFilling)
      cbGroupingChange();
  });
}

void TInvoiceMenuFrame::Fill() {
  if (!fInvoice)
    return;
  const TInvoiceEditState state = InvoiceEditState(fInvoice->Status());
  fFilling = true;
  // Example: a due period of 14 shows as "14 days".
  cbInvoiceDuePeriod->setEditText(QStringLiteral("%1 days").arg(fInvoice->GetDuePeriod()));
  cbInvoiceDuePeriod->setEnabled(state.DuePeriod);
  edPurchaseOrder->setText(fInvoice->PurchaseOrder());
  edPurchaseOrder->setEnabled(state.PurchaseOrder);
  cbGrouping->setCurrentIndex(static_cast<int>(fInvoice->Grouping()));
  cbGrouping->setEnabled(state.Grouping);
  fFilling = false;
}

void TInvoiceMenuFrame::cbInvoiceDuePeriodChange() {
  const int32_t days = ParseDuePeriod(cbInvoiceDuePeriod->currentText());
  // A text that parses to 0 days or fewer leaves the invoice unchanged.
  if (fInvoice && days > 0)
    fInvoice->SetDuePeriod(days);
}

void TInvoiceMenuFrame::edPurchaseOrderChange() {
  if (fInvoice)
    fInvoice->SetPurchaseOrder(edPurchaseOrder->text());
}

void TInvoiceMenuFrame::cbGroupingChange() {
  if (!fInvoice)
    return;
  // Regrouping rebuilds the items from activities and discards manual changes, so the user is
  // asked first.
  if (MessageDlg(QStringLiteral("This will update your invoice items from activities and loose your modifications, "
                                "continue?"),
                 TMsgDlgType::mtWarning, {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}, this) != TModalResult::mrYes) {
    fFilling = true;
    // Declining puts the combo back to the invoice's current grouping.
    cbGrouping->setCurrentIndex(static_cast<int>(fInvoice->Grouping()));
    fFilling = false;
    return;
  }
  fInvoice->SetGrouping(static_cast<TQuillonInvoiceGrouping>(cbGrouping->currentIndex()));
  // The items are recomputed for the new grouping before OnRequireUpdate, if set, is called with
  // this frame.
  fInvoice->ComputeInvoiceEntries(true);
  if (OnRequireUpdate)
    OnRequireUpdate(this);
}
