// The main window's pages: which one shows, the header's page buttons and the commands that open the window.

#include "quillonMainFormUnit.h"
#include "QuickHelpIntro.h"

#include "QuillonListBox.h"
#include "cloud/QuillonCloud.h"
#include "cloud/QuillonUserManagementFormUnit.h"
#include "controls/MirelTransparentButton.h"
#include "graphics/MirelFrmUtils.h"
#include "grid/FloatGrid.h"
#include "model/QuillonInvoices.h"
#include "model/QuillonUnit.h"
#include "reports/QuillonInvoicesFrameUnit.h"
#include "reports/QuillonClientsFrameUnit.h"
#include "reports/QuillonReportFrame.h"

#include <QAction>
#include <QFrame>
#include <QGridLayout>
#include <QLineEdit>

// Setting a different page first saves a pending invoice change in the background and refills the
// lookup lists. Setting the same page again skips both steps, but the page's initialisation below
// still runs.
void TQuillonMainForm::SetPageType(TQUILPageType Value) {
  if (Value != fPageType) {
    if (fInvoiceChanged) {
      fInvoiceChanged = false;
      SaveInBackground();
    }
    UpdateLookupLists();
  }
  // These two checks compare with fPageType before it is overwritten at the assignment below. The
  // page being left gets its finishing step: the report frame finalises and the settings frame
  // pushes its cloud settings.
  if (fPageType == TQUILPageType::qptReport && Value != TQUILPageType::qptReport)
    ReportFrame->Finalize();
  if (fPageType == TQUILPageType::qptConfig && Value != TQUILPageType::qptConfig)
    fSettings->UpdateCloud();
  if (Value == TQUILPageType::qptConfig)
    fSettings->ConfigToGUI();
  fPageType = Value;
  // The users frame is made on the first visit only and joins the page frames. From then on
  // ApplyState shows or hides it together with the others.
  if (Value == TQUILPageType::qptUsers && !fUsers) {
    fUsers = new TQUILUsersFrame(pnlPage);
    AddPageFrame(fUsers);
  }
  if (Value == TQUILPageType::qptProject && isVisible())
    QuickHelpIntro().Execute(QStringLiteral("Project"), 1000);
  if (Value == TQUILPageType::qptReport) {
    // A project handed over by FormReport wins over the list's selection. It is cleared
    // afterwards, so a later visit to the report page falls back to the selected project.
    ReportFrame->Initialize(fReportProject ? fReportProject : lbProjects->Selected());
    ReportFrame->SetNavigationWidth(NavigationWidth());
    fReportProject = nullptr;
  }
  if (Value == TQUILPageType::qptInvoices)
    fInvoices->Initialize();
  ApplyState();
  // Runs after ApplyState, so by then the users frame has been made visible.
  if (Value == TQUILPageType::qptUsers)
    static_cast<TQUILUsersFrame*>(fUsers)->Initialize();
  if (Value == TQUILPageType::qptClients)
    fClients->Initialize();
  if (Value == TQUILPageType::qptProject) {
    fProjectTaskListName.clear();
    ProjectSelected();
    TQuillon* quillon = GetQuillon();
    // A set size replaces the table's own; the table's own is one pixel smaller on a dense screen already.
    const QFont font = quillon->GridFont(pgHourTable->font());
    pgHourTable->setFont(quillon->GetGridFontSize() > 0 ? TableFontForDpi(font, CurrentPPI) : font);
  }
}

TMainFormInputs TQuillonMainForm::StateInputs() const {
  TMainFormInputs in;
  in.page = fPageType;
  in.useInvoices = GetQuillon()->Invoices().Use();
  in.userManagementAllowed = CloudUserManagementAllowed();
  in.webViewEnabled = fWebViewEnabled;
  in.layout = fLayout;
  in.hasPanel = Panel() != nullptr;
  in.updateChecker = fUpdate != nullptr;
  return in;
}

// Recomputes fState from StateInputs and pushes it into the widgets. InvoiceMade,
// ApplyProjectControls and ProjectPopup read fState, so this has to run again whenever the page,
// the invoice use or the layout changes.
void TQuillonMainForm::ApplyState() {
  fState = ComputeMainFormState(StateInputs());
  const TMainFormState& s = fState;

  pnlProjects->setVisible(s.projectPageVisible);
  pnlProjectNavigation->setVisible(s.projectPageVisible);
  const std::pair<QFrame*, TQUILPageType> frames[] = {{ReportFrame, TQUILPageType::qptReport},
                                                      {fSettings, TQUILPageType::qptConfig},
                                                      {fInvoices, TQUILPageType::qptInvoices},
                                                      {fClients, TQUILPageType::qptClients},
                                                      {fUsers, TQUILPageType::qptUsers}};
  // Frames not yet made, such as fUsers before its first visit, are skipped. Of the frames that
  // exist, only the one matching fPageType is shown; the project page is shown through pnlProjects
  // instead.
  for (auto [frame, page] : frames)
    if (frame)
      frame->setVisible(page == fPageType);

  btnInvoices->setVisible(s.invoicesVisible);
  btnClients->setVisible(s.clientsVisible);
  btnUsers->setVisible(s.usersVisible);
  btnWebView->setVisible(s.webViewVisible);
  btnCloud->setEnabled(s.cloudEnabled);
  btnHelp->setEnabled(s.helpEnabled);
  btnBugReport->setEnabled(s.bugReportEnabled);
  btnWebView->setEnabled(s.webViewEnabled);
  const std::pair<TMiTransparentButton*, bool> pageButtons[] = {{btnReports, s.reportsEnabled},
                                                                {btnInvoices, s.invoicesEnabled},
                                                                {btnClients, s.clientsEnabled},
                                                                {btnSettings, s.settingsEnabled}};
  // A disabled page button explains itself with PageNotAvailableHint, and an enabled one gets its
  // tooltip cleared.
  for (auto [button, enabled] : pageButtons) {
    button->setEnabled(enabled);
    button->setToolTip(enabled ? QString() : PageNotAvailableHint);
  }
  btnProjects->SetFontColor(s.PageButtonColor(TQUILPageType::qptProject));
  btnReports->SetFontColor(s.PageButtonColor(TQUILPageType::qptReport));
  btnInvoices->SetFontColor(s.PageButtonColor(TQUILPageType::qptInvoices));
  btnClients->SetFontColor(s.PageButtonColor(TQUILPageType::qptClients));
  btnSettings->SetGlyphFontColor(s.PageButtonColor(TQUILPageType::qptConfig));
  btnUsers->SetGlyphFontColor(s.PageButtonColor(TQUILPageType::qptUsers));

  AddProject1->setEnabled(s.addProjectEnabled);
  ResetPosition1->setEnabled(s.resetPositionEnabled);
  DefaultLayout1->setEnabled(s.layoutEnabled);
  CompactLayout1->setEnabled(s.layoutEnabled);
  DefaultLayout1->setChecked(s.defaultLayoutChecked);
  CompactLayout1->setChecked(s.compactLayoutChecked);
  CheckUpdates1->setEnabled(s.checkUpdatesEnabled);
  // ApplyProjectControls reads fState.makeInvoiceEnabled and fState.projectMenuEnabled, so it is
  // reapplied after fState is recomputed.
  ApplyProjectControls();

  FormResize();
  pnlHeader->update();
}

int TQuillonMainForm::NavigationWidth() const {
  return pnlProjectNavigation->width();
}

void TQuillonMainForm::SetNavigationWidth(int Value) {
  pnlProjectNavigation->setFixedWidth(Value);
}

int TQuillonMainForm::PageWidth() const {
  // For example, a window 1000 pixels wide with a 250-pixel navigation panel gives a page width of
  // 750.
  return width() - NavigationWidth();
}

// When Sender is not a TQuillonProject, the cast gives null and SetPageType falls back to the
// list's selection.
void TQuillonMainForm::FormReport(TProjectData* Sender) {
  fReportProject = dynamic_cast<TQuillonProject*>(Sender);
  SelectProject(fReportProject);
  SetPageType(TQUILPageType::qptReport);
  show();
  BringToFront(this);
}

void TQuillonMainForm::ShowInvoice(const QString& InvoiceNumber) {
  fInvoices->SelectInvoice(InvoiceNumber);
  SetPageType(TQUILPageType::qptInvoices);
  show();
  BringToFront(this);
}

void TQuillonMainForm::FormProperties(TProjectData* Sender) {
  SetPageType(TQUILPageType::qptProject);
  SelectProject(dynamic_cast<TQuillonProject*>(Sender));
  show();
  BringToFront(this);
  // KeepOnDesktop adjusts the rectangle it is given. The window is moved and resized only when the
  // call returns true.
  int left = x(), top = y(), w = width(), h = height();
  if (KeepOnDesktop(left, top, w, h, DesktopRect())) {
    move(left, top);
    resize(w, h);
  }
  pgHourTable->setFocus();
}
