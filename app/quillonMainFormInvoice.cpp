// The project page's "Make invoice" commands: the invoice dialogs over the selected rows or over the project, then
// the invoices page on the new invoice.

#include "quillonMainFormUnit.h"

#include "controls/Dialogs.h"
#include "reports/QuillonCreateInvoice.h"

void TQuillonMainForm::btnAddToInvoiceClick() {
  TQuillonProject* project = GetSelectedProject();
  if (!project)
    return;
  TQuillonActivityList activities;
  AddSelectedActivities(activities);
  QString number;
  if (MakeInvoice(activities, true, this, number))
    InvoiceMade(project, number);
}

void TQuillonMainForm::MakeInvoice1Click() {
  TQuillonProject* project = fPopupProject;
  if (!project)
    return;
  QString message;
  TQuillonActivity* seed = ProjectInvoiceSeed(*project, message);
  if (!seed) {
    ShowMessage(message, this);
    return;
  }
  TQuillonActivityList activities;
  activities.Add(seed);
  QString number;
  if (MakeInvoice(activities, false, this, number))
    InvoiceMade(project, number);
}

void TQuillonMainForm::InvoiceMade(TQuillonProject* Project, const QString& Number) {
  // Leaving the page saves the new invoice.
  fInvoiceChanged = true;
  if (Project == GetSelectedProject())
    FillHourTable(Project, nullptr);
  if (fState.invoicesEnabled)
    ShowInvoice(Number);
}
