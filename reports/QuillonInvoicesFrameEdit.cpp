// The invoices page's edits and commands: the header fields and the entries grid, the status steps, adding and
// deleting invoices, entries and activities, the options drop-down, the report and the print preview.

#include "QuillonAddInvoiceActivities.h"
#include "QuillonInvoiceMenuFrame.h"
#include "QuillonInvoiceRecordDialog.h"
#include "QuillonInvoicesFrameUnit.h"
#include "QuillonPrint.h"

#include "base/Format.h"
#include "base/SysUtils.h"
#include "controls/AeroPanel.h"
#include "controls/Dialogs.h"
#include "controls/PlainTextEdit.h"
#include "controls/DropDownFrameUnit.h"
#include "controls/MirelTransparentButton.h"
#include "grid/FloatGrid.h"
#include "model/QuillonUnit.h"
#include "treefile/TreeFiler.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <cmath>

namespace {

// Each list entry stores its invoice as an untyped pointer under this role, and Active reads the
// pointer back from the same role.
constexpr int ObjectRole = Qt::UserRole;

// The selected rows of a grid within its data rows, top to bottom.
std::pair<int, int> SelectedRows(const TFloatGrid* Grid) {
  const TGridRect s = Grid->Selection();
  // Row 0 is the header, so the selection is clipped to rows 1 through RowCount - 1. A selection
  // on the header alone gives {1, 0}, and the delete loops then do nothing.
  return {std::max(1, s.Top), std::min(Grid->RowCount() - 1, s.Bottom)};
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// Edits

void TQUILInvoicesFrame::ItemsChanged(int Row, int Col, bool& PricesChanged) {
  // Grid row r shows item r - 1; the header row, or a row past the last item, gives null and
  // nothing changes.
  TQuillonInvoiceItem* item = RowItem(Row);
  if (!item)
    return;
  TFloatGrid* g = fgInvoiceItems;
  const QString name = g->GetSafeValueName(Col);
  if (name == QLatin1String("Task")) {
    QString task = g->GetValueAsString(name, Row);
    // "(none)" heads the task lookup list; picking it stores an empty task.
    if (task == QLatin1String("(none)"))
      task.clear();
    item->SetTask(task);
    const TQuillonTaskList& tasks = GetQuillon()->Tasks();
    if (const TQuillonTask* global = task.isEmpty() ? nullptr : tasks.GetByName(task)) {
      // Defaults come only from a task the register knows. Its price is copied only while both the
      // item and the cell still hold 0, so a price already typed is kept.
      if (item->Price() == 0 && g->GetValueAsDouble(QStringLiteral("Price"), Row) == 0) {
        item->SetPrice(global->Price());
        g->SetValueAsDouble(QStringLiteral("Price"), Row, global->Price());
      }
      if (item->VAT() == 0 && g->GetValueAsDouble(QStringLiteral("VAT"), Row) == 0) {
        item->SetVAT(global->VAT());
        // The grid shows VAT as a percentage while the item keeps a fraction: 0.21 is shown as 21,
        // and an edit to 21 is stored as 0.21.
        g->SetValueAsDouble(QStringLiteral("VAT"), Row, global->VAT() * 100);
      }
    }
    g->SetValueAsString(name, Row, task);
  } else if (name == QLatin1String("Visible")) {
    item->SetVisible(g->GetValueAsBool(name, Row));
  } else if (name == QLatin1String("Amount")) {
    item->SetAmount(g->GetValueAsDouble(name, Row));
  } else if (name == QLatin1String("Description")) {
    item->SetDescription(g->GetValueAsString(name, Row));
  } else if (name == QLatin1String("ItemUnit")) {
    item->SetItemUnit(g->GetValueAsString(name, Row));
  } else if (name == QLatin1String("VAT")) {
    item->SetVAT(g->GetValueAsDouble(name, Row) / 100);
    // A VAT or price edit marks the activities for a price recomputation after the edit.
    PricesChanged = true;
  } else if (name == QLatin1String("Price")) {
    item->SetPrice(g->GetValueAsDouble(name, Row));
    PricesChanged = true;
  }
  // The row's total is rewritten from the item after a change in any column.
  g->SetValueAsDouble(QStringLiteral("Total"), Row, item->Total());
}

void TQUILInvoicesFrame::InvoiceChanged(QObject* Sender, int Row, int Col) {
  TQuillonInvoice* invoice = Active();
  // fUpdating is set while the frame fills controls itself; returning here keeps those
  // programmatic changes from being written back into the invoice.
  if (fUpdating || !invoice)
    return;
  fUpdating = true;
  bool pricesChanged = false;
  if (Sender == fgInvoiceItems) {
    // A grid edit touches one item. Any other sender rewrites every header field from its control,
    // whichever control changed.
    ItemsChanged(Row, Col, pricesChanged);
  } else {
    const QString number = edNumber->text();
    // A number the invoice refuses is put back into the edit.
    if (number != invoice->Number() && !invoice->ChangeInvoiceNumber(number))
      edNumber->setText(invoice->Number());
    invoice->SetDescription(edDescription->text());
    invoice->SetClientNumber(cbClient->currentText());
    // UpdatePersistentClient is called for drafts only.
    if (invoice->IsDraft())
      invoice->UpdatePersistentClient();
    const QDate picked = dtDate->date();
    const TDateTime day = EncodeDate(picked.year(), picked.month(), picked.day());
    // The picker holds a day: the time of day stays while the day is the same.
    if (DateOf(invoice->Date()) != day)
      invoice->SetDate(day);
    QListWidgetItem* entry = lbInvoices->currentItem();
    if (entry && entry->text() != invoice->GetPrettyText()) {
      // The list entry is retitled with repaints held off and then re-selected, so the current row
      // stays on this invoice.
      lbInvoices->setUpdatesEnabled(false);
      entry->setText(invoice->GetPrettyText());
      lbInvoices->setCurrentItem(entry);
      lbInvoices->setUpdatesEnabled(true);
    }
  }
  if (pricesChanged) {
    // Prices of the activities depend on the entries' price and VAT, so they are recomputed and
    // the activities grid is refilled before the totals are shown.
    invoice->UpdateActivityPrices();
    FillActivities(invoice);
  }
  ShowTotals(invoice);
  fgInvoiceItems->InvalidateGrid();
  // fUpdating is cleared before OnInvoiceChanged runs, so a call back into this frame from that
  // handler is not ignored.
  fUpdating = false;
  if (OnInvoiceChanged)
    OnInvoiceChanged(this);
}

void TQUILInvoicesFrame::mmExtraChange() {
  TQuillonInvoice* invoice = Active();
  // Nothing is written while the memo box HoldsPart or while the frame is filling it.
  if (fUpdating || !invoice || mmExtra->HoldsPart())
    return;
  fUpdating = true;
  // The memo is stored with CR LF line breaks, the same form InvoiceToGUI compares against.
  invoice->SetMemo(CRLFLineBreaks(mmExtra->toPlainText()));
  fUpdating = false;
}

void TQUILInvoicesFrame::cbInvoiceKindChange() {
  TQuillonInvoice* invoice = Active();
  if (fUpdating || !invoice)
    return;
  // An empty box gives index -1, which is read as kind 0; the box's items follow the order of the
  // kind values. InvoiceToGUI then recomputes and redraws the entries for the new kind.
  invoice->SetInvoiceKind(static_cast<TQuillonInvoiceKind>(std::max(0, cbInvoiceKind->currentIndex())));
  InvoiceToGUI(invoice, true);
}

void TQUILInvoicesFrame::cbClientChange() {
  TQuillonInvoice* invoice = Active();
  if (fUpdating || !invoice)
    return;
  // Entry 0 is the add-new-client entry. OnNewClient returns the new client's number, or empty
  // when it is cancelled or when no handler is set.
  if (cbClient->currentIndex() == 0) {
    const QString number = OnNewClient ? OnNewClient(this) : QString();
    fUpdating = true;
    // The lookups are refilled only when a client was made, so the new number is in the box before
    // it is selected.
    if (!number.isEmpty())
      FillLookups();
    // A cancelled new client leaves the invoice's client as it was.
    SelectClientEntry(number.isEmpty() ? invoice->ClientNumber() : number);
    fUpdating = false;
  }
  ApplyEditState(invoice);
  // InvoiceChanged copies the box's client number into the invoice together with the other header
  // fields.
  InvoiceChanged(cbClient);
  cbClient->update();
}

void TQUILInvoicesFrame::cbStatusChange() {
  TQuillonInvoice* invoice = Active();
  if (fUpdating || !invoice)
    return;
  const TQuillonInvoiceStatus oldStatus = invoice->Status();
  // The status box lists statuses in enum order, so its index is the new status; -1 is read as
  // status 0.
  const auto newStatus = static_cast<TQuillonInvoiceStatus>(std::max(0, cbStatus->currentIndex()));
  // fUpdating stays set through the dialogs and box resets, so nothing reacts to them until the
  // step is done.
  fUpdating = true;
  // InvoiceStatusStep decides whether the move needs the record dialog, the reopen question or
  // just a status change.
  switch (InvoiceStatusStep(oldStatus, newStatus)) {
    case TInvoiceStatusStep::issRecord: {
      TProjectInvoicesRecordDialog dialog(this);
      if (!dialog.Execute(invoice, newStatus))
        cbStatus->setCurrentIndex(static_cast<int>(oldStatus));
      break;
    }
    case TInvoiceStatusStep::issReopen: {
      int32_t missing = 0, changed = 0;
      // Counts the activities that are gone or differ from their originals. The counts choose the
      // question text and whether No is the default, in which case a warning icon is shown.
      invoice->Activities().CheckOriginalActivities(missing, changed);
      const TReopenQuestion question = ReopenQuestion(missing, changed);
      if (MessageDlg(question.Text, question.DefaultNo ? TMsgDlgType::mtWarning : TMsgDlgType::mtConfirmation,
                     {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}, this) == TModalResult::mrYes) {
        invoice->SetStatus(newStatus);
        invoice->SetFinalDate(Now());
        // After reopening, the final date becomes now and the entries are recomputed, followed by
        // a full refresh of the controls.
        invoice->ComputeInvoiceEntries(false);
        InvoiceToGUI(invoice, true);
      } else {
        cbStatus->setCurrentIndex(static_cast<int>(oldStatus));
      }
      break;
    }
    case TInvoiceStatusStep::issPlain:
      // Some plain steps also stamp the final date, which is set before the status.
      if (PlainStepSetsFinalDate(oldStatus, newStatus))
        invoice->SetFinalDate(Now());
      invoice->SetStatus(newStatus);
      break;
  }
  fUpdating = false;
  // The edit state follows the resulting status, so fields lock or unlock. InvoiceChanged then
  // stores the header and refreshes the totals.
  ApplyEditState(invoice);
  InvoiceChanged(cbStatus);
}

// ---------------------------------------------------------------------------------------------------------------
// Commands

void TQUILInvoicesFrame::btnAddInvoiceClick() {
  if (!AskYes(QStringLiteral("Start a new invoice?"), this))
    return;
  // A null result means nothing was added, and the list stays as it is.
  TQuillonInvoice* invoice = GetQuillon()->Invoices().AddNew(QString());
  if (!invoice)
    return;
  fUpdating = true;
  // The entry is added under fUpdating so the row-change handler does not react; ShowInvoiceAt
  // then selects the entry and shows its invoice.
  auto* item = new QListWidgetItem(invoice->GetPrettyText(), lbInvoices);
  item->setData(ObjectRole, QVariant::fromValue(static_cast<void*>(invoice)));
  fUpdating = false;
  ShowInvoiceAt(lbInvoices->row(item));
}

void TQUILInvoicesFrame::btnDeleteInvoiceClick() {
  TQuillonInvoice* invoice = Active();
  if (!invoice)
    return;
  // Invoices in a final status cannot be deleted.
  if (IsFinalStatus(invoice->Status())) {
    MessageDlg(QStringLiteral("Cannot delete finalized invoices"), TMsgDlgType::mtError, {TMsgDlgBtn::mbOK}, this);
    return;
  }
  if (!AskYes(Format(QStringLiteral("Delete invoice %s?"), {invoice->Number()}), this))
    return;
  const int row = lbInvoices->currentRow();
  // fShown is cleared before deletion, so grid callbacks and the client box stop reading the
  // invoice being removed.
  fShown = nullptr;
  if (!GetQuillon()->Invoices().DeleteInvoice(invoice))
    return;
  fUpdating = true;
  delete lbInvoices->takeItem(row);
  fUpdating = false;
  // Shows the entry that moved into the deleted row, or the new last one. With the list empty the
  // index is -1 and the page is hidden.
  ShowInvoiceAt(std::min(row, lbInvoices->count() - 1));
}

void TQUILInvoicesFrame::btnAddEntryClick() {
  TQuillonInvoice* invoice = Active();
  if (!invoice)
    return;
  TQuillonInvoiceItem* item = invoice->Items().Add();
  item->SetItemType(TQuillonInvoiceItemType::iiuAmount);
  InvoiceToGUI(invoice, true);
}

void TQUILInvoicesFrame::btnDeleteEntryClick() {
  TQuillonInvoice* invoice = Active();
  // A row count of 1 means the grid holds only its header.
  if (!invoice || fgInvoiceItems->RowCount() <= 1 || invoice->Items().Count() == 0)
    return;
  if (!AskYes(QStringLiteral("Delete selected invoice entries?"), this))
    return;
  const auto [top, bottom] = SelectedRows(fgInvoiceItems);
  // Deleting from the bottom up keeps the indexes of the rows still to go valid: rows 2 to 4
  // delete items 3, 2 and 1 in that order.
  for (int row = bottom; row >= top; --row)
    if (row - 1 < invoice->Items().Count())
      invoice->Items().Delete(row - 1);
  InvoiceToGUI(invoice, true);
}

void TQUILInvoicesFrame::btnAddActivitiesClick() {
  TQuillonInvoice* invoice = Active();
  if (!invoice)
    return;
  TAddInvoiceActivitiesForm form(this);
  if (form.Execute(invoice))
    InvoiceToGUI(invoice, true);
}

void TQUILInvoicesFrame::btnDeleteActivitiesClick() {
  TQuillonInvoice* invoice = Active();
  if (!invoice || invoice->Activities().Count() == 0)
    return;
  if (!AskYes(QStringLiteral("Delete selected activities from invoice?"), this))
    return;
  const auto [top, bottom] = SelectedRows(fgActivities);
  TQuillonInvoiceActivityList& list = invoice->Activities();
  for (int row = bottom; row >= top; --row)
    if (row - 1 < list.Count())
      list.RemoveActivity(list.GetInvoiceItem(row - 1));
  // ItemsOnly false also reloads the header fields.
  InvoiceToGUI(invoice, false);
}

void TQUILInvoicesFrame::btnProjectMenuClick() {
  TQuillonInvoice* invoice = Active();
  if (!invoice || !TDropDownFrame::CanClick(btnProjectMenu))
    return;
  // A new menu is made on each click. Its OnRequireUpdate refreshes the entries of whichever
  // invoice is current at that moment.
  auto* menu = new TInvoiceMenuFrame(this);
  menu->SetInvoice(invoice);
  menu->OnRequireUpdate = [this](TInvoiceMenuFrame*) { InvoiceToGUI(Active(), true); };
  menu->Fill();
  TDropDownFrame::Execute(btnProjectMenu, nullptr, menu, true, true, true);
}

void TQUILInvoicesFrame::btnReportClick() {
  // Without a Create hook there is no report, and the click does nothing.
  const TInvoiceReportHooks& hooks = InvoiceReportHooks();
  if (!hooks.Create)
    return;
  // The report widget is made on first use and kept until ForgetModelObjects or a double click on
  // the bottom bar drops it.
  if (!fInvoiceReport) {
    fInvoiceReport = hooks.Create(this);
    fInvoiceReport->hide();
  }
  // A click while the report is visible hides it.
  if (fInvoiceReport->isVisible()) {
    fInvoiceReport->hide();
    return;
  }
  // Initialize runs on every show, before the report is laid over the whole frame and raised above
  // the page.
  if (hooks.Initialize)
    hooks.Initialize(fInvoiceReport);
  fInvoiceReport->setGeometry(rect());
  fInvoiceReport->show();
  fInvoiceReport->raise();
}

void TQUILInvoicesFrame::BuildInvoiceData(TQuillonInvoice* aInvoice, TTreeFilerNode& Node) {
  ::BuildInvoiceData(*aInvoice, GetQuillon()->Invoices(), GetQuillon()->Currency(), Node);
}

void TQUILInvoicesFrame::RefreshPreview() {
  TQuillonInvoice* invoice = Active();
  fPrintPreview->cbOpenPDF->setChecked(GetQuillon()->Invoices().OpenPDF());
  // Expects a current invoice, since there is no null check. The render data is rebuilt before the
  // file name and fields are set, and the preview is drawn last with the remembered template.
  BuildInvoiceData(invoice, fPrintPreview->RenderData());
  fPrintPreview->SetFileName(invoice->ComputeFileName());
  fPrintPreview->SetFieldsText(invoice->PreviewFields());
  fPrintPreview->UpdatePreview(fTemplateDLL);
}

void TQUILInvoicesFrame::btnPreviewClick() {
  TQuillonInvoice* invoice = Active();
  if (!invoice) {
    ShowMessage(QStringLiteral("Please select an invoice first"), this);
    return;
  }
  // The button toggles, so a visible preview is hidden.
  if (fPrintPreview && fPrintPreview->isVisible()) {
    fPrintPreview->hide();
    return;
  }
  if (!fPrintPreview) {
    // Made once inside the page and reused on later clicks.
    fPrintPreview = new TPrintPreviewFrame(pnlClient);
    fPrintPreview->SetRendererType(TQuillonTemplateType::rtInvoice);
    fPrintPreview->OnFieldChanged = [this] { PreviewFieldChanged(); };
  }
  // The preview covers the page but leaves the bottom bar, with this button, visible.
  fPrintPreview->setGeometry(0, 0, pnlClient->width(), pnlClient->height() - AeroPanel1->height());
  fPrintPreview->show();
  fPrintPreview->raise();
  RefreshPreview();
}

void TQUILInvoicesFrame::PreviewFieldChanged() {
  TQuillonInvoice* invoice = Active();
  if (!fPrintPreview || !invoice)
    return;
  // Field text edited in the preview is kept on the invoice, and the TemplateDLL field is
  // remembered for the next UpdatePreview.
  invoice->SetPreviewFields(fPrintPreview->FieldsText());
  fTemplateDLL = fPrintPreview->Fields().Values(QStringLiteral("TemplateDLL"));
  const QString pdf = fPrintPreview->PDFFileName();
  // A written PDF becomes the invoice's link; the layout is redone because the link label takes
  // space in the header.
  if (!pdf.isEmpty()) {
    invoice->SetLastPDFFileName(pdf);
    ShowPDFLink(invoice);
    LayoutPass();
  }
  // The open-PDF choice is stored on the invoice list as a whole, not on one invoice.
  GetQuillon()->Invoices().SetOpenPDF(fPrintPreview->cbOpenPDF->isChecked());
}

void TQUILInvoicesFrame::lbPDFFileNameClick() {
  TQuillonInvoice* invoice = Active();
  // The last PDF is opened only while the file exists and an OpenUrl handler is set.
  if (invoice && QFile::exists(invoice->LastPDFFileName()) && OpenUrl)
    OpenUrl(QUrl::fromLocalFile(invoice->LastPDFFileName()));
}
