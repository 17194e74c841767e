// The main window's cloud part: the cloud button's colours and pulse, the project's cloud status line, the
// completion of synchronisations, the report of cloud results, the choice of cloud projects, the full refresh
// and the messages the service sends.

#include "quillonMainFormUnit.h"

#include "EventWatcher.h"
#include "QuillonListBox.h"
#include "QuillonSettings.h"
#include "quillonMainFormRules.h"
#include "base/Format.h"
#include "base/SysUtils.h"
#include "cloud/QuillonChangePasswordFormUnit.h"
#include "cloud/QuillonCloud.h"
#include "cloud/QuillonCloudMenu.h"
#include "controls/Dialogs.h"
#include "controls/DropDownFrameUnit.h"
#include "controls/AeroPanel.h"
#include "controls/Indicator.h"
#include "controls/MirelTransparentButton.h"
#include "graphics/MirelFrmUtils.h"
#include "model/QuillonCloudServices.h"
#include "model/QuillonUnit.h"
#include "reports/QuillonReportSelectProjects.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressDialog>
#include <QThread>
#include <QTimer>

namespace {

// Told in the balloon, and kept as the project's last sync info, when a removal message meets a
// project with invoice items.
const QString DraftInvoicesKept =
    QStringLiteral("Project has draft invoices attached, so this project is not removed. Please manually remove project "
                   "or make available offline");
// Added to the balloon when a removal message turns a project with unsent work into an offline
// copy instead.
const QString UnsentChangesKept = QStringLiteral("Project has unsent changes, so it is kept as an offline copy.");

// Changes only the text colour role, leaving the rest of the label's palette as it was.
void SetLabelColor(QLabel* label, TColor color) {
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, ToQColor(color));
  label->setPalette(palette);
}

// A shared project whose removal would lose work that the service has not had: a changed or pending activity,
// a new picture or notes, or the running activity.
bool HasUnsentWork(TQuillonProject* Project) {
  return Project->HasPendingCloudModifications() || GetQuillon()->ActiveProject() == Project;
}

}  // namespace

// Builds the status line: a clickable glyph, a spinner that takes the glyph's place while syncing,
// and the text, which takes the remaining width. It starts hidden; UpdateCloudStatus shows it when
// CloudStatusLine says so.
void TQuillonMainForm::CreateCloudStatus(QWidget* parent) {
  pnlCloudStatus = new QFrame(parent);
  pnlCloudStatus->setObjectName(QStringLiteral("pnlCloudStatus"));
  pnlCloudStatus->setFixedHeight(ScaleForDpi(20));
  pnlCloudStatus->setAutoFillBackground(true);
  QPalette palette = pnlCloudStatus->palette();
  palette.setColor(QPalette::Window, Qt::white);
  pnlCloudStatus->setPalette(palette);
  auto* row = new QHBoxLayout(pnlCloudStatus);
  row->setContentsMargins(ScaleForDpi(12), 0, ScaleForDpi(12), 0);
  row->setSpacing(ScaleForDpi(6));
  lbStatus = new QLabel(pnlCloudStatus);
  lbStatus->setObjectName(QStringLiteral("lbStatus"));
  QFont glyphFont(QStringLiteral("FontAwesome"));
  glyphFont.setPixelSize(13);
  lbStatus->setFont(glyphFont);
  lbStatus->setFixedWidth(ScaleForDpi(16));
  lbStatus->setCursor(Qt::PointingHandCursor);
  lbStatus->setToolTip(QStringLiteral("Synchronize this project now"));
  idSyncing = new TIndicator(pnlCloudStatus);
  idSyncing->setObjectName(QStringLiteral("idSyncing"));
  idSyncing->setFixedSize(16, 16);
  idSyncing->FillBackGround(clWhite);
  idSyncing->SetActive(false);
  idSyncing->hide();
  lbCloudStatus = new QLabel(pnlCloudStatus);
  lbCloudStatus->setObjectName(QStringLiteral("lbCloudStatus"));
  QFont textFont(QStringLiteral("Calibri"));
  textFont.setPixelSize(13);
  lbCloudStatus->setFont(textFont);
  lbCloudStatus->setTextFormat(Qt::PlainText);  // what the service tells
  row->addWidget(lbStatus);
  row->addWidget(idSyncing);
  row->addWidget(lbCloudStatus, 1);
  pnlCloudStatus->hide();
  // A release on the glyph starts a full synchronisation of the selected project; a double click
  // on the text or on Label2 runs a cloud tick at once.
  new TEventWatcher(lbStatus, QEvent::MouseButtonRelease, [this] { lbStatusClick(); });
  new TEventWatcher(lbCloudStatus, QEvent::MouseButtonDblClick, [this] { lbCloudStatusDblClick(); });
  new TEventWatcher(Label2, QEvent::MouseButtonDblClick, [this] { Label2DblClick(); });
  ShowCloudMessages = [this] { ShowServerMessages(); };
}

// The button that chooses the cloud projects kept here; a click does nothing while the model
// allows no cloud connection, and UpdateCloudStatus also enables it only then.
void TQuillonMainForm::CreateCloudProjectsButton() {
  MiTransparentButton2 = new TMiTransparentButton(AeroPanel2);
  MiTransparentButton2->setObjectName(QStringLiteral("MiTransparentButton2"));
  QFont cloudFont(QStringLiteral("FontAwesome"));
  cloudFont.setPixelSize(14);
  MiTransparentButton2->SetGlyphFont(cloudFont);
  MiTransparentButton2->SetGlyphFontChar(QChar(0xF0C2));
  MiTransparentButton2->SetGlyphFontColor(clWhite);
  MiTransparentButton2->SetHotTrack(true);
  MiTransparentButton2->SetHotTrackFontColor(0xE2863E);
  MiTransparentButton2->resize(28, 28);
  MiTransparentButton2->setFixedSize(28, 28);
  MiTransparentButton2->setToolTip(QStringLiteral("Choose the cloud projects kept on this computer"));
  // Added to the bar only when the panel's layout is a horizontal box.
  if (auto* bar = qobject_cast<QHBoxLayout*>(AeroPanel2->layout()))
    bar->addWidget(MiTransparentButton2);
  MiTransparentButton2->OnClick = [this](TMiTransparentButton*) {
    if (GetQuillon()->CloudConnectionAllowed())
      AddCloudProjects();
  };
}

void TQuillonMainForm::ConnectCloud() {
  GetQuillon()->OnCloudError = [this](QObject*, int32_t Code, const QString& Text) { CloudError(Code, Text); };
  btnCloud->OnClick = [this](TMiTransparentButton*) { btnCloudClick(); };
}

void TQuillonMainForm::ShowCloudGlyph(TColor Color) {
  btnCloud->SetGlyphFontColor(Color);
  btnCloud->update();
}

// Glyph and spinner share one place: the glyph hides while the spinner turns, and
// UpdateCloudStatus shows it again only while the spinner is inactive.
void TQuillonMainForm::ShowSyncing() {
  lbStatus->hide();
  idSyncing->show();
  idSyncing->SetActive(true);
  btnCloud->Animate();
}

// Undoes ShowSyncing; the closing status refresh is what brings the glyph back.
void TQuillonMainForm::StopSyncSigns() {
  idSyncing->SetActive(false);
  idSyncing->hide();
  btnCloud->StopAnimate();
  UpdateCloudStatus(nullptr);
}

// ---------------------------------------------------------------------------------------------------------------
// Completion of synchronisations

void TQuillonMainForm::tmStartupCloud() {
  // Only a connected mode synchronises at start; a mode ended by an error shows the error colour,
  // every other mode the idle colour. A start that cannot begin undoes the cursor and the pulse
  // here, since StartupSyncDone will not come.
  switch (GetQuillon()->CloudConnectionMode()) {
    case TQuillonConnectionMode::cmConnected:
      QApplication::setOverrideCursor(Qt::BusyCursor);
      btnCloud->Animate();
      if (!StartQuillonSynchronize({}, TQuillonSyncMode::smChanges, this,
                                   [this](const TQuillonSyncResult& Result) { StartupSyncDone(Result); })) {
        QApplication::restoreOverrideCursor();
        btnCloud->StopAnimate();
      }
      break;
    case TQuillonConnectionMode::cmDisconnectedByError:
      btnCloud->StopAnimate();
      ShowCloudGlyph(CloudErrorColor);
      break;
    default:
      ShowCloudGlyph(CloudIdleColor);
      break;
  }
}

// Three outcomes: a good result finishes the cloud start, a result that refuses the account ends
// the connection as an error, and any other failure leaves the start pending.
void TQuillonMainForm::StartupSyncDone(const TQuillonSyncResult& Result) {
  QApplication::restoreOverrideCursor();
  TellSyncResult(Result);
  ReportCloudResult(Result.Response, Result.Reason);
  StopSyncSigns();
  if (Result.Response == 0) {
    CloudStartDone();
    return;
  }
  if (SyncRefusesAccount(Result.Response)) {
    EndConnectionByError();
    return;
  }
  // No network yet, a reply cut short, the service down: the connection stays and the periodic runs try again;
  // the first that goes well ends the start.
  fCloudStartPending = true;
  // SyncDone and ProjectSyncDone look at the pending flag and call CloudStartDone after their
  // first good result.
  ShowCloudUnreachable();
  ApplyState();
}

// Finishes a cloud start: the pending flag is cleared first, then the password the service asks
// for, the good colour, the settings' flag, the request to check the service's messages and the
// status line.
void TQuillonMainForm::CloudStartDone() {
  fCloudStartPending = false;
  TQuillon* quillon = GetQuillon();
  // The service asks for a new password: without one the connection ends.
  if (CloudUserStatus & 2) {
    QString password;
    // A change dialog that returns false leaves the rest undone: no good colour, no settings flag,
    // no message check.
    if (!TQuillonChangePassword::ChangePassWord(quillon->CloudEmail(), password)) {
      EndConnectionByError();
      return;
    }
    quillon->SetCloudPassword(password);
    // Told here after the new password is stored; fToldPasswordExposure keeps it to one balloon
    // per run.
    TellCloudPasswordExposure();
  }
  ShowCloudGlyph(CloudGoodColor);
  if (fSettings)
    fSettings->SetCloudReady(true);
  ApplyState();
  fCheckCloudMessages.Request();
  UpdateCloudStatus(nullptr);
}

// The pending start is cleared as well, so a later good synchronisation does not run
// CloudStartDone after the connection ended by error.
void TQuillonMainForm::EndConnectionByError() {
  fCloudStartPending = false;
  StopSyncSigns();
  ShowCloudGlyph(CloudErrorColor);
  GetQuillon()->SetCloudConnectionMode(TQuillonConnectionMode::cmDisconnectedByError);
  UpdateCloudStatus(nullptr);
}

// The result is noted before it is reported; the selection's refill, the model's refresh and the
// message check come only with a good result, while the cursor, the signs, the state and tmCloud,
// stopped when tmCloudTimer began this synchronisation, are restored on every outcome.
void TQuillonMainForm::SyncDone(const TQuillonSyncResult& Result) {
  const int32_t Response = Result.Response;
  TellSyncResult(Result);
  if (Response == 0) {
    ProjectSelected();
    GetQuillon()->UpdateGUI(true);
    fCheckCloudMessages.Request();
  }
  ReportCloudResult(Response, Result.Reason);
  QApplication::restoreOverrideCursor();
  StopSyncSigns();
  ApplyState();
  if (Response == 0)
    ShowCloudGlyph(CloudGoodColor);
  tmCloud->start();
  // A start that failed earlier finishes on the first good periodic synchronisation.
  if (Response == 0 && fCloudStartPending)
    CloudStartDone();
}

void TQuillonMainForm::CloudError(int32_t Code, const QString& Text) {
  // The journal line is the code's text alone when Text is empty or the same as it, else both as
  // "code: text".
  const QString codeText = TQuillonCloudFacade::CodeStr(Code);
  PrintToJournal(QStringLiteral("cloud: ") +
                 (Text.isEmpty() || Text == codeText ? codeText : codeText + QStringLiteral(": ") + Text));
  ReportCloudResult(Code, Text);
  // For these two codes the buttons and the project list are rebuilt.
  if (Code == ProjectGoneCode || Code == AccessDeniedCode) {
    // A project may have become an offline copy.
    GetQuillon()->ReSyncButtons();
    UpdateButtons(nullptr, true);
    UpdateGUI(true);
  }
  StopSyncSigns();
  ShowCloudGlyph(CloudModeColor(GetQuillon()->CloudConnectionMode()));
  // Greyed by repeated network errors, the button stays grey until a good result.
  if (fCloudReport.Counter == 0)
    ShowCloudGlyph(CloudUnavailableColor);
}

// CloudResultReport decides from fCloudReport and the code: nothing (a zero code brings back the
// plain tooltip), the grey unavailable state with its tooltip, or a balloon whose click does
// nothing (baCloudError).
void TQuillonMainForm::ReportCloudResult(int32_t Code, const QString& Text) {
  switch (CloudResultReport(fCloudReport, Code)) {
    case TCloudReportAction::craNone:
      if (Code == 0)
        btnCloud->setToolTip(QStringLiteral("Connection to Quillon Cloud"));
      break;
    case TCloudReportAction::craUnavailable:
      btnCloud->StopAnimate();
      ShowCloudGlyph(CloudUnavailableColor);
      btnCloud->setToolTip(QStringLiteral("Quillon Cloud connection unavailable"));
      btnCloud->repaint();
      break;
    case TCloudReportAction::craBalloon: {
      const QString codeText = TQuillonCloudFacade::CodeStr(Code);
      // Text equal to the code's text shows once; otherwise code and text are joined by a space.
      BalloonHint(Text == codeText ? codeText : codeText + u' ' + Text, QStringLiteral("Quillon"),
                  QSystemTrayIcon::Information, 5000, TBalloonAction::baCloudError);
      break;
    }
  }
}

// NoteSyncResult updates fSyncFailure and gives a journal line, empty when there is nothing to
// log; SyncUnreachable then judges from fSyncFailure, the minimum sync interval and the time
// whether the button greys.
void TQuillonMainForm::TellSyncResult(const TQuillonSyncResult& Result) {
  const QString line = NoteSyncResult(fSyncFailure, Result, Now());
  if (!line.isEmpty())
    PrintToJournal(line);
  if (SyncUnreachable(fSyncFailure, GetQuillon()->MinimumSyncInterval(), Now()))
    ShowCloudUnreachable();
  UpdateCloudStatus(nullptr);
}

void TQuillonMainForm::ShowCloudUnreachable() {
  btnCloud->StopAnimate();
  ShowCloudGlyph(CloudUnavailableColor);
  // The tooltip carries the reason of the last failure.
  btnCloud->setToolTip(QStringLiteral("Quillon Cloud connection unavailable: ") + fSyncFailure.Reason);
}

// Told at most once per run, and only when the model gives a reason; the balloon stays 15 seconds
// and its click does nothing.
void TQuillonMainForm::TellCloudPasswordExposure() {
  const QString why = GetQuillon()->CloudPasswordExposure();
  if (why.isEmpty() || fToldPasswordExposure)
    return;
  fToldPasswordExposure = true;
  const QString text = QStringLiteral("No Secret Service keeps the cloud password (%1): the data file holds it, "
                                      "only obfuscated.").arg(why);
  PrintToJournal(text);
  BalloonHint(text, QStringLiteral("Quillon Cloud"), QSystemTrayIcon::Warning, 15000, TBalloonAction::baCloudError);
}

void TQuillonMainForm::ProjectSynchronized(TQuillonProject& Project) {
  // Only the selected project's hour table is refilled.
  if (&Project == GetSelectedProject())
    FillHourTable(&Project, nullptr);
}

// Ends the synchronisation of single or newly added projects: a failure keeps the button's current
// colour, a good result also finishes a pending cloud start.
void TQuillonMainForm::ProjectSyncDone(const TQuillonSyncResult& Result) {
  TellSyncResult(Result);
  const int32_t Response = Result.Response;
  StopSyncSigns();
  ShowCloudGlyph(Response == 0 ? CloudGoodColor : btnCloud->GlyphFontColor());
  UpdateCloudStatus(nullptr);
  ProjectSelected();
  GetQuillon()->UpdateGUI(true);
  if (Response == 0 && fCloudStartPending)
    CloudStartDone();
}

// ---------------------------------------------------------------------------------------------------------------
// The status line

void TQuillonMainForm::UpdateCloudStatus(TQuillonProject* Project) {
  // Does nothing until CreateCloudStatus has made the labels.
  if (!lbCloudStatus)
    return;
  if (MiTransparentButton2)
    MiTransparentButton2->setEnabled(GetQuillon()->CloudConnectionAllowed());
  // A null project means the selected one, which may be null too; then HasProject is false and the
  // project fields keep their defaults.
  if (!Project)
    Project = GetSelectedProject();
  TQuillon* quillon = GetQuillon();
  TCloudStatusInputs in;
  in.HasProject = Project != nullptr;
  in.Mode = quillon->CloudConnectionMode();
  in.SyncFailureCode = fSyncFailure.Code;
  in.SyncFailureReason = fSyncFailure.Reason;
  in.LastCloudErrorCode = fCloudReport.LastCode;
  in.Performance = quillon->CloudPerformance();
  if (Project) {
    in.dbID = Project->dbID();
    in.ProjectLastError = Project->LastError();
    in.LastSyncInfo = Project->LastSyncInfo();
    in.LastSyncTime = Project->LastSyncTime();
  }
  // The whole line, its texts, glyph, colours and visibility, comes from CloudStatusLine and is
  // kept in fCloudStatus.
  fCloudStatus = CloudStatusLine(in);
  pnlCloudStatus->setVisible(fCloudStatus.Visible);
  if (!fCloudStatus.Visible)
    return;
  lbCloudStatus->setText(fCloudStatus.Text);
  SetLabelColor(lbCloudStatus, fCloudStatus.TextColor);
  lbStatus->setText(QString(fCloudStatus.Glyph));
  SetLabelColor(lbStatus, fCloudStatus.GlyphColor);
  // The glyph stays hidden while the spinner runs, keeping ShowSyncing's swap.
  lbStatus->setVisible(!idSyncing->Active());
}

// Only for a selected project in connected mode; fCloudTimerTag, which CloudTimerTick reads, is
// set to 0.
void TQuillonMainForm::lbStatusClick() {
  TQuillonProject* project = GetSelectedProject();
  if (!project || GetQuillon()->CloudConnectionMode() != TQuillonConnectionMode::cmConnected)
    return;
  fCloudTimerTag = 0;
  ShowSyncing();
  pnlProjectHeader->repaint();
  lbCloudStatus->setText(QStringLiteral("Synchronizing"));
  SetLabelColor(lbCloudStatus, 0x808080);
  // 101 turns of the event loop with a 1 ms sleep each, at least about a tenth of a second, so the
  // spinner and the "Synchronizing" text are painted before the synchronisation begins.
  for (int i = 0; i < 101; ++i) {
    QCoreApplication::processEvents();
    QThread::msleep(1);
  }
  // The project may have gone while the window handled its events.
  project = GetSelectedProject();
  // A project without a cloud side, or a synchronisation that cannot start, ends the signs at
  // once.
  if (!project || !project->GetCloud() ||
      !StartQuillonSynchronize({project}, TQuillonSyncMode::smFull, this,
                               [this](const TQuillonSyncResult& Result) { ProjectSyncDone(Result); }))
    StopSyncSigns();
}

void TQuillonMainForm::lbCloudStatusDblClick() {
  // Sets the tag to six minimum sync intervals before running a tick at once: with an interval of
  // 10 the tag becomes 60.
  fCloudTimerTag = 6 * static_cast<int64_t>(GetQuillon()->MinimumSyncInterval());
  tmCloudTimer();
}

void TQuillonMainForm::Label2DblClick() {
  // Runs a cloud tick at once with the tag left as it is.
  tmCloudTimer();
}

// ---------------------------------------------------------------------------------------------------------------
// Connection changes and commands

void TQuillonMainForm::CloudConnectionChanged(bool UserChange) {
  // Only a change the user made saves at once.
  if (UserChange)
    SaveInBackground();
  TellCloudPasswordExposure();
  SettingsCloudConnectionChange();
  if (GetQuillon()->CloudConnectionMode() == TQuillonConnectionMode::cmConnected) {
    if (fSettings)
      fSettings->SetCloudReady(true);
    btnCloud->Animate();
    fCloudTimerTag = 1000000;
    // An account that manages users lands on the users page; any other keeps its page (the users page would
    // show nothing for it, without a header button to point at). A users page already shown is read again.
    if (CloudUserManagementAllowed() || fPageType == TQUILPageType::qptUsers)
      SetPageType(TQUILPageType::qptUsers);
  }
}

// Re-reads what the mode touches: state, buttons and layout. The pulse stops unless connected, and
// a mode ended by an error paints its colour at once.
void TQuillonMainForm::SettingsCloudConnectionChange() {
  ApplyState();
  UpdateButtons(nullptr, true);
  FormResize();
  const TQuillonConnectionMode mode = GetQuillon()->CloudConnectionMode();
  if (mode != TQuillonConnectionMode::cmConnected)
    btnCloud->StopAnimate();
  ShowCloudGlyph(CloudModeColor(mode));
  if (mode == TQuillonConnectionMode::cmDisconnectedByError)
    btnCloud->repaint();
  UpdateCloudStatus(nullptr);
}

void TQuillonMainForm::btnCloudClick() {
  // The menu opens only when TDropDownFrame allows a click on the button.
  if (!TDropDownFrame::CanClick(btnCloud))
    return;
  TCloudMenuFrame::Execute(
      btnCloud, [this](QObject*, bool UserChange) { CloudConnectionChanged(UserChange); },
      [this](QObject*, TCloudMenuFrameActionType ActionType) { CloudMenuAction(ActionType); });
}

void TQuillonMainForm::CloudMenuAction(TCloudMenuFrameActionType ActionType) {
  switch (ActionType) {
    case TCloudMenuFrameActionType::catRemoveCloudProjects:
      // The popup's project is forgotten before the buttons are rebuilt, as it may have been among
      // the removed projects.
      fPopupProject = nullptr;
      UpdateButtons(nullptr, true);
      GetQuillon()->ReSyncButtons();
      break;
    case TCloudMenuFrameActionType::catSelectCloudProjects:
      AddCloudProjects();
      break;
  }
}

// Posts the changes, fetches the service's project list, lets the user choose, then brings the
// local list in line. Gives false when no list came or the dialog was left, else whether the list
// holds any entry.
bool TQuillonMainForm::AddCloudProjects() {
  std::unique_ptr<TQuillonProjectInfoList> list;
  {
    // The facade goes out of scope before the dialog opens; only the list it gave is kept.
    TQuillonCloudFacade cloud;
    cloud.Synchronize({}, TQuillonSyncMode::smPost);
    list = cloud.ListProjectInfo();
  }
  if (!list)
    return false;
  TQuillonProjectSelect dialog(this);
  if (!dialog.ExecuteList(*list))
    return false;
  TQuillon* quillon = GetQuillon();
  TQuillonProjectList& projects = quillon->Projects();
  // Collected first and deleted after, so deletions do not shift the indexes of the loop over the
  // projects.
  std::vector<TQuillonProject*> dropped;
  for (qsizetype i = 0; i < projects.Count(); ++i) {
    TQuillonProject* project = projects.GetProject(i);
    // Projects with a dbID of zero or less are never dropped here.
    if (project->dbID() > 0 && list->IndexOfID(project->dbID()) < 0)
      dropped.push_back(project);
  }
  // Each through the project deletion, which asks and keeps a project whose changes could not be sent.
  for (TQuillonProject* project : dropped)
    DeleteProject(this, project);
  std::vector<TQuillonProject*> added;
  for (qsizetype i = 0; i < list->Count(); ++i) {
    const TQuillonProjectInfo* info = list->Items(i);
    // A project already present by ID is kept as it is, with its name and colour.
    if (projects.GetByID(info->dbID))
      continue;
    TQuillonProject* project = projects.Add();
    project->SetUniqueName(info->Name);
    project->SetdbID(info->dbID);
    project->StoreColor(info->Color);
    added.push_back(project);
  }
  quillon->ReSyncButtons();
  UpdateButtons(nullptr, true);
  UpdateGUI(true);
  if (!added.empty()) {
    ShowSyncing();
    if (!StartQuillonSynchronize(added, TQuillonSyncMode::smFull, this,
                                 [this](const TQuillonSyncResult& Result) { ProjectSyncDone(Result); }))
      StopSyncSigns();
  }
  // The count of the whole list after the dialog, not of the added projects: a list of known
  // projects alone still gives true.
  return list->Count() > 0;
}

void TQuillonMainForm::CloudFullRefresh() {
  TQuillon* quillon = GetQuillon();
  if (quillon->CloudConnectionMode() != TQuillonConnectionMode::cmConnected)
    return;
  // The number of projects with a cloud side, which becomes the progress dialog's maximum.
  int count = 0;
  for (qsizetype i = 0; i < quillon->Projects().Count(); ++i)
    if (quillon->Projects().GetProject(i)->GetCloud())
      ++count;
  if (MessageDlg(QStringLiteral("Start updating all cloud projects? This may take a while..."),
                 TMsgDlgType::mtConfirmation, {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}, this) != TModalResult::mrYes)
    return;
  // A null cancel text gives the dialog no cancel button.
  auto* progress = new QProgressDialog(QStringLiteral("Starting..."), QString(), 0, count, this);
  progress->setWindowTitle(QStringLiteral("Cloud full refresh in progress"));
  progress->setMinimumDuration(0);
  progress->setValue(0);
  progress->show();
  QApplication::setOverrideCursor(Qt::BusyCursor);
  // The QPointer lets the completion skip the delete when the dialog has already gone with its
  // parent.
  const QPointer<QProgressDialog> guard(progress);
  const auto done = [this, guard](const TQuillonSyncResult& Result) {
    TellSyncResult(Result);
    if (guard)
      guard->deleteLater();
    QApplication::restoreOverrideCursor();
    RefreshHourTable(true);
    UpdateCloudStatus(nullptr);
  };
  // When the synchronisation cannot start, the completion runs at once with an empty result, so
  // the dialog and the busy cursor are still undone.
  if (!StartQuillonSynchronize({}, TQuillonSyncMode::smFull, this, done))
    done({});
}

// ---------------------------------------------------------------------------------------------------------------
// Messages of the service

void TQuillonMainForm::ShowServerMessages() {
  TQuillon* quillon = GetQuillon();
  // Taken out first: a synchronisation finishing while a message is handled adds its own for the next turn.
  TQuillonMessageList messages;
  messages.AddItems(quillon->CloudMessages());
  // Each message ends in a balloon, with any note a removal added; kinds not handled below only
  // show their text.
  for (qsizetype m = 0; m < messages.Count(); ++m) {
    const TQuillonMessage message = *messages.GetItem(m);
    QString extra;
    TQuillonProjectList& projects = quillon->Projects();
    switch (message.Kind) {
      case 1:
        // A project with the message's ID that is not here yet is added and fully synchronised; a
        // known ID changes nothing but the balloon.
        if (!projects.GetByID(message.ID)) {
          TQuillonProject* project = projects.Add();
          project->SetdbID(message.ID);
          project->Synchronize(TQuillonSyncMode::smFull);
          quillon->ReSyncButtons();
          UpdateButtons(nullptr, true);
          UpdateGUI(true);
        }
        break;
      case 3: {
        // Runs backwards so a removal does not skip the next project. Each project with the
        // message's ID is weighed in order: invoice items keep it with a note, unsent work turns
        // it into an offline copy, and only otherwise is it removed.
        for (qsizetype i = projects.Count() - 1; i >= 0; --i) {
          TQuillonProject* project = projects.GetProject(i);
          if (project->dbID() != message.ID)
            continue;
          if (project->HasInvoiceItems()) {
            project->SetLastSyncInfo(DraftInvoicesKept);
            extra += QStringLiteral("\r\n") + DraftInvoicesKept;
          } else if (HasUnsentWork(project)) {
            project->MakeOffline();
            extra += QStringLiteral("\r\n") + UnsentChangesKept;
          } else {
            // The popup's pointer is cleared first so it does not keep pointing at the removed
            // project.
            if (fPopupProject == project)
              fPopupProject = nullptr;
            projects.RemoveProject(project, true);
          }
        }
        quillon->ReSyncButtons();
        UpdateButtons(nullptr, true);
        UpdateGUI(true);
        break;
      }
      case 10:
      case 11:
        // The users page is read again, but only while it is the page shown.
        if (fPageType == TQUILPageType::qptUsers)
          SetPageType(TQUILPageType::qptUsers);
        break;
      default:
        break;
    }
    // Shown for 15 seconds; a click does nothing (baCloudMessage).
    BalloonHint(message.Text + extra, QStringLiteral("Quillon Cloud message"), QSystemTrayIcon::Information, 15000,
                TBalloonAction::baCloudMessage);
  }
}
