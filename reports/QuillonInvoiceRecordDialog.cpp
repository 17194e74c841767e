/*
 * Lays out the record-invoice dialog and runs it. The constructor builds the title, a totals form,
 * three radio choices for the invoiced activities with a status combo beside the first, a
 * read-only warning memo and OK/Cancel. Execute fills the labels from the invoice and resets the
 * choices on every call, then runs the dialog modally. Only after OK does it write the new status,
 * the final date and the client copy, and then act on the activities.
 */
#include "QuillonInvoiceRecordDialog.h"

#include "QuillonInvoicesRules.h"
#include "base/Format.h"
#include "controls/Dialogs.h"
#include "model/QuillonUnit.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TProjectInvoicesRecordDialog::TProjectInvoicesRecordDialog(QWidget* Parent) : QDialog(Parent) {
  setObjectName(QStringLiteral("TProjectInvoicesRecordDialog"));
  setWindowTitle(QStringLiteral("Record invoice..."));
  auto* column = new QVBoxLayout(this);
  Label1 = new QLabel(this);
  // Plain text keeps characters such as '<' in an invoice number from being read as rich text.
  Label1->setTextFormat(Qt::PlainText);  // it names the invoice
  QFont font = Label1->font();
  font.setPointSize(font.pointSize() + 4);
  Label1->setFont(font);
  column->addWidget(Label1);
  auto* totals = new QFormLayout();
  lbTotalExclVAT = new QLabel(this);
  lbTotalVAT = new QLabel(this);
  lbTotalIncVAT = new QLabel(this);
  totals->addRow(QStringLiteral("Total excl. VAT"), lbTotalExclVAT);
  totals->addRow(QStringLiteral("VAT"), lbTotalVAT);
  totals->addRow(QStringLiteral("Total incl. VAT"), lbTotalIncVAT);
  column->addLayout(totals);
  rbSetStatus = new QRadioButton(QStringLiteral("Set invoiced activities to status:"), this);
  cbTargetStatus = new QComboBox(this);
  cbTargetStatus->setObjectName(QStringLiteral("cbTargetStatus"));
  rbDeleteActivities = new QRadioButton(QStringLiteral("Delete activities from project"), this);
  rbNoAction = new QRadioButton(QStringLiteral("Don't update activity status"), this);
  auto* statusRow = new QHBoxLayout();
  statusRow->addWidget(rbSetStatus);
  statusRow->addWidget(cbTargetStatus, 1);
  column->addLayout(statusRow);
  column->addWidget(rbDeleteActivities);
  column->addWidget(rbNoAction);
  Memo = new QPlainTextEdit(this);
  Memo->setReadOnly(true);
  Memo->setPlainText(QStringLiteral("Important: The invoiced activities will be stored in the invoice. \n"
                                    "This means that the project activities are no longer 'connected' \n"
                                    "to the invoice. This process cannot be undone..."));
  Memo->setLineWrapMode(QPlainTextEdit::NoWrap);
  Memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Wrapping is off and there is no horizontal scroll bar, so the height is set to exactly the
  // memo's three lines plus room for the frame.
  Memo->setFixedHeight(Memo->fontMetrics().lineSpacing() * 3 + 16);
  // The width is measured from the longest of the three lines so the unwrapped text fits without
  // being cut off.
  Memo->setMinimumWidth(Memo->fontMetrics().horizontalAdvance(
                            QStringLiteral("This means that the project activities are no longer 'connected' ")) +
                        24);
  column->addWidget(Memo);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
  buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancel"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  column->addWidget(buttons);
}

bool TProjectInvoicesRecordDialog::Execute(TQuillonInvoice* Invoice, TQuillonInvoiceStatus NewStatus) {
  TQuillon* quillon = GetQuillon();
  Label1->setText(Format(QStringLiteral("Record invoice \"%s\""), {Invoice->Number()}));
  const QString currency = quillon->CurrencyFormat();
  lbTotalExclVAT->setText(Format(currency, {Invoice->TotalExclVAT()}));
  lbTotalVAT->setText(Format(currency, {Invoice->TotalVAT()}));
  lbTotalIncVAT->setText(Format(currency, {Invoice->TotalIncVAT()}));
  // Each call starts on "set status", whatever an earlier run of the dialog chose.
  rbSetStatus->setChecked(true);
  cbTargetStatus->clear();
  // The list is rebuilt from the current statuses on every call and its first entry is
  // preselected. With no entries the combo stays empty, and the set-status branch below then does
  // nothing.
  cbTargetStatus->addItems(RecordTargetStatuses(quillon->Statuses()));
  if (cbTargetStatus->count() > 0)
    cbTargetStatus->setCurrentIndex(0);
  // Cancel returns before anything is written, so the invoice is left exactly as it was.
  if (!ExecuteModal(*this))
    return false;
  // Status, final date and client copy are written before the activity step, so they are stored
  // for every choice. "Don't update activity status" falls through both branches below.
  Invoice->SetStatus(NewStatus);
  Invoice->SetFinalDate(Now());
  Invoice->UpdatePersistentClient();
  // Without a closed status there is no status to give: the activities keep theirs.
  if (rbSetStatus->isChecked() && !cbTargetStatus->currentText().isEmpty())
    Invoice->SetActivityStatus(cbTargetStatus->currentText());
  else if (rbDeleteActivities->isChecked())
    Invoice->DeleteProjectActivities();
  return true;
}
