#pragma once

// "Add activities to invoice": books open, not yet invoiced activities of one project on an invoice.
//
// The dialog keeps no pointer to a project or an activity while it is open, since a synchronisation may change or
// free them meanwhile: a project entry carries the project's server id (a local project, which only the user
// renames, its name), a row the activity's identifier and the values it shows. When a synchronisation applies the
// chosen project, the list is made again; ticked activities that left it are named in lbGone.

#include "model/QuillonInvoices.h"

#include <QDialog>
#include <QStringList>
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
  // The ticked activities that a synchronisation took from the list (hidden while there are none).
  QLabel* lbGone = nullptr;

private:
  // The project of cbProject's entry, looked up; nullptr for the first entry or a project no longer there.
  TQuillonProject* ChosenProject() const;
  // Lists the chosen project's open activities without an invoice number. With KeepTicks the activities ticked
  // before stay ticked, and the rows of those no longer listed are returned.
  QStringList ListActivities(bool KeepTicks);
  // The ticked activities as the model has them now; those it no longer has are left out.
  std::vector<TQuillonActivity*> TickedActivities() const;
  void ProjectSynchronized(TQuillonProject& Project);

  QStringList fGone;
};
