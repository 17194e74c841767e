#pragma once

// "Add activities to invoice": books open, not yet invoiced activities of one project on an invoice.

#include "model/QuillonInvoices.h"

#include <QDialog>
#include <vector>

class QComboBox;
class QLabel;
class QListWidget;

class TAddInvoiceActivitiesForm : public QDialog {
  Q_OBJECT
public:
  explicit TAddInvoiceActivitiesForm(QWidget* Parent = nullptr);

  // True when at least one activity was booked; the invoice's activity copies are refreshed after OK either way.
  bool Execute(TQuillonInvoice* Invoice);
  // The list of the project chosen in cbProject.
  void cbProjectChange();
  // The three totals of the ticked activities.
  void UpdateTotals();

  QComboBox* cbProject = nullptr;
  QListWidget* clbActivities = nullptr;
  QLabel* lbTotalExclVAT = nullptr;
  QLabel* lbTotalVAT = nullptr;
  QLabel* lbTotalIncVAT = nullptr;

private:
  std::vector<TQuillonActivity*> TickedActivities() const;
};
