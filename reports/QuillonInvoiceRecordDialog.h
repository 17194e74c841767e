#pragma once

// "Record invoice...": finalises an open invoice. It shows the totals and what becomes of the booked activities
// (a closed status for all of them, deleted from their projects, or left as they are); the invoice keeps its own
// copies of the activities and of the client from then on.

#include "model/QuillonInvoices.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QRadioButton;

class TProjectInvoicesRecordDialog : public QDialog {
  Q_OBJECT
public:
  explicit TProjectInvoicesRecordDialog(QWidget* Parent = nullptr);

  // True when the user confirmed: the invoice then has NewStatus, FinalDate now, its client copy refreshed, and
  // the chosen step done on its activities. Cancel changes nothing.
  bool Execute(TQuillonInvoice* Invoice, TQuillonInvoiceStatus NewStatus);

  QLabel* Label1 = nullptr;
  QLabel* lbTotalExclVAT = nullptr;
  QLabel* lbTotalVAT = nullptr;
  QLabel* lbTotalIncVAT = nullptr;
  QRadioButton* rbSetStatus = nullptr;
  QComboBox* cbTargetStatus = nullptr;
  QRadioButton* rbDeleteActivities = nullptr;
  QRadioButton* rbNoAction = nullptr;
  QPlainTextEdit* Memo = nullptr;
};
