#pragma once

// The invoice options shown in a drop-down under the page's settings button: due period, purchase order and the
// grouping of the time entries, each editable as the invoice's status allows.

#include "model/QuillonInvoices.h"

#include <QFrame>
#include <functional>

class QComboBox;
class QLineEdit;

class TInvoiceMenuFrame : public QFrame {
  Q_OBJECT
public:
  explicit TInvoiceMenuFrame(QWidget* aOwner = nullptr);

  TQuillonInvoice* Invoice() const { return fInvoice; }
  void SetInvoice(TQuillonInvoice* Value) { fInvoice = Value; }
  // Shows the invoice's options.
  void Fill();
  void cbInvoiceDuePeriodChange();
  void edPurchaseOrderChange();
  void cbGroupingChange();
  // After the entries were regrouped.
  std::function<void(TInvoiceMenuFrame* Sender)> OnRequireUpdate;

  QComboBox* cbInvoiceDuePeriod = nullptr;
  QLineEdit* edPurchaseOrder = nullptr;
  QComboBox* cbGrouping = nullptr;

private:
  TQuillonInvoice* fInvoice = nullptr;
  bool fFilling = false;
};
