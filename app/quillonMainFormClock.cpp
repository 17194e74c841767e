// The main window's clockwork: the start-up timer, the 30-second refresher, the cloud synchronisation trigger,
// the debounced refreshes, the tray icon with its hint, animation and balloons, and the update banner.

#include "quillonMainFormUnit.h"

#include "QuillonAlert.h"
#include "QuillonListBox.h"
#include "QuillonTrayIcon.h"
#include "base/Format.h"
#include "base/ShownText.h"
#include "base/SysUtils.h"
#include "cloud/QuillonCloud.h"
#include "controls/AeroPanel.h"
#include "controls/Indicator.h"
#include "controls/MirelTransparentButton.h"
#include "graphics/IconLibrary.h"
#include "grid/FloatGrid.h"
#include "model/QuillonCloudServices.h"
#include "model/QuillonUnit.h"
#include "platform/Folders.h"
#include "platform/IdleTime.h"
#include "platform/TrayMessages.h"

#include <QApplication>
#include <QDir>
#include <QTimer>

// Makes the form's timers, each a child of the form, and connects the tray icon. Only the two
// cloud timers start here: the 30-second refresher waits for tmStartupTimer, and the start-up
// timer is only set up, with 100 ms as a single shot.
void TQuillonMainForm::CreateClockwork() {
  tmStartup = new QTimer(this);
  tmStartup->setInterval(100);
  tmStartup->setSingleShot(true);
  connect(tmStartup, &QTimer::timeout, this, [this] { tmStartupTimer(); });
  tmRefresher = new QTimer(this);
  tmRefresher->setInterval(30000);
  connect(tmRefresher, &QTimer::timeout, this, [this] { tmRefresherTimer(); });
  tmCloud = new QTimer(this);
  tmCloud->setInterval(10000);
  Timer1 = new QTimer(this);
  Timer1->setInterval(60000);
  // The 10-second and the 60-second timer run the same cloud step, so while both run tmCloudTimer
  // is entered seven times a minute (six plus one); CloudTimerTick decides on each tick whether
  // anything happens.
  for (QTimer* timer : {tmCloud, Timer1}) {
    connect(timer, &QTimer::timeout, this, [this] { tmCloudTimer(); });
    timer->start();
  }
  QSystemTrayIcon& tray = fTrayIcon->Tray();
  connect(&tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    // Only a plain activation (a single click) reaches TrayIconClick; double clicks, the context
    // menu and middle clicks do nothing here.
    if (reason == QSystemTrayIcon::Trigger)
      TrayIconClick();
  });
  connect(&tray, &QSystemTrayIcon::messageClicked, this, [this] { BalloonClick(); });
  // A zero-interval shot runs once control is back in the event loop, so the update checker is
  // made after the form is built; ApplicationIdle guards itself against a second run.
  QTimer::singleShot(0, this, [this] { ApplicationIdle(); });
}

// Runs once: stopping the single-shot timer again does no harm, then the refresher starts, the
// start-up synchronisation begins and the model is woken.
void TQuillonMainForm::tmStartupTimer() {
  tmStartup->stop();
  tmRefresher->start();
  tmStartupCloud();
  GetQuillon()->WakeUp();
}

// Every 30 seconds: the model checks its clock, the tray hint and the buttons are refreshed, the
// running row is repainted when the selected project is the running one, and the hourly save and
// update check are weighed.
void TQuillonMainForm::tmRefresherTimer() {
  TQuillon* quillon = GetQuillon();
  quillon->CheckClock();
  UpdateHint();
  UpdateButtons(nullptr, false);
  if (TQuillonProject* selected = GetSelectedProject(); selected && selected == quillon->ActiveProject())
    RefreshRunningRow(quillon->ActiveActivity());
  // The hourly save and the hourly update check go by the time that passed, whatever the wall clock does.
  const TDateTime steady = SteadyNow();
  // TDateTime counts days, so 1.0 / 24 is one hour: a last save 61 minutes of steady time ago runs
  // now, and on a 30-second tick it comes at most one tick late.
  if (steady - fStore.LastSaveSteady() > 1.0 / 24)
    SaveInBackground();
  if (steady - LastUpdateCheckTime > 1.0 / 24) {
    // Stamped before the check runs, so where no checker exists the next attempt still waits a
    // full hour.
    LastUpdateCheckTime = steady;
    if (fUpdate)
      fUpdate->Execute({TUpdateOption::uoInstallSilent});
  }
  RunningReminder();
}

// The notice always goes to the journal; the balloon only when Tell is set, and a click on it
// opens the panel.
void TQuillonMainForm::ClockNotice(const QString& Text, bool Tell) {
  PrintToJournal(Text);
  if (Tell)
    BalloonHint(Text, QStringLiteral("Quillon"), QSystemTrayIcon::Information, 10000, TBalloonAction::baShowPanel);
}

// The reminder comes at most once per ReminderInterval, as ReminderDue judges from the steady time
// of the last one.
void TQuillonMainForm::RunningReminder() {
  if (!ReminderDue(GetQuillon()->ReminderInterval(), fLastBaloonHint, SteadyNow()))
    return;
  // Stamped before the panel is looked at, so a reminder skipped because the panel is showing
  // counts as given and the next one waits a whole interval.
  fLastBaloonHint = SteadyNow();
  TJvDesktopAlert* panel = GetQuillon()->DA();
  if (panel && panel->Showing())
    return;
  BalloonHint(QStringLiteral("Quillon"), TrayHint(), QSystemTrayIcon::Information, 5000, TBalloonAction::baShowPanel);
}

// The user counts as present while the main window is active or the desktop panel shows;
// tmCloudTimer hands this on as the Attended input.
bool TQuillonMainForm::Attended() const {
  TJvDesktopAlert* panel = GetQuillon()->DA();
  return isActiveWindow() || (panel && panel->Showing());
}

// Gathers the inputs of one cloud tick and lets CloudTimerTick choose the step; fCloudTimerTag and
// LastConnectionReminderTime are handed to it together with the inputs.
void TQuillonMainForm::tmCloudTimer() {
  // Once the form is ending no synchronisation or reminder starts.
  if (fTerminating)
    return;
  TQuillon* quillon = GetQuillon();
  TCloudTimerInputs in;
  in.MinimumSyncInterval = quillon->MinimumSyncInterval();
  in.Mode = quillon->CloudConnectionMode();
  in.Editing = HourTableEditing();
  // Where nothing tells the desktop's idle time, the user counts as present.
  in.IdleMilliseconds = DesktopIdleTimeSource().IdleMilliseconds().value_or(0);
  // Zero marks that no edit was seen yet, which reads as an edit endlessly long ago rather than
  // one at tick zero.
  in.MillisecondsSinceEdit = fLastEditTickCount == 0 ? INT64_MAX : TickCount64() - fLastEditTickCount;
  in.QueueEmpty = QuillonQueueCount() == 0;
  in.Attended = Attended();
  in.Now = SteadyNow();
  const TCloudTimerStep step = CloudTimerTick(fCloudTimerTag, LastConnectionReminderTime, in);
  // Only tmCloud stops for the synchronisation, and SyncDone restarts it; Timer1 keeps ticking
  // meanwhile.
  if (step.StartSync) {
    tmCloud->stop();
    ShowSyncing();
    QApplication::setOverrideCursor(Qt::BusyCursor);
    // When the synchronisation cannot start, the busy cursor and the sync signs are undone at once
    // and tmCloud resumes, since no SyncDone will come.
    if (!StartQuillonSynchronize({}, TQuillonSyncMode::smChanges, this,
                                 [this](const TQuillonSyncResult& Result) { SyncDone(Result); })) {
      QApplication::restoreOverrideCursor();
      StopSyncSigns();
      tmCloud->start();
    }
    return;
  }
  // The signs are stopped only when one of them shows, which spares a status refresh on each quiet
  // tick.
  if (step.StopSyncSigns && (btnCloud->Animating() || idSyncing->Active()))
    StopSyncSigns();
  ConnectionReminder(step.Reminder);
}

// crNotConnected only reminds; crConnectionLost also gives the cloud button the error colour. A
// click on either balloon leads to the connection (baNotConnected).
void TQuillonMainForm::ConnectionReminder(TCloudReminder Reminder) {
  switch (Reminder) {
    case TCloudReminder::crNone:
      break;
    case TCloudReminder::crNotConnected:
      BalloonHint(QStringLiteral("Quillon is not connected to cloud, please connect to synchonize your data."),
                  QStringLiteral("Quillon Cloud"), QSystemTrayIcon::Information, 5000,
                  TBalloonAction::baNotConnected);
      break;
    case TCloudReminder::crConnectionLost:
      btnCloud->SetGlyphFontColor(CloudErrorColor);
      BalloonHint(QStringLiteral("Quillon is not connected to cloud, please check your credentials and restore the "
                                 "connection."),
                  QStringLiteral("Quillon Cloud"), QSystemTrayIcon::Warning, 5000, TBalloonAction::baNotConnected);
      break;
  }
}

// Without Immediate the refresh is only requested, so several changes in a row end in one refresh;
// with it the model updates now and the project list repaints.
void TQuillonMainForm::UpdateGUI(bool Immediate) {
  if (!Immediate) {
    fUpdateGUI.Request();
    return;
  }
  GetQuillon()->UpdateGUI(true);
  lbProjects->viewport()->update();
}

// Gives "No project is running" when nothing runs, else "Running:" with the project's name and
// total time on the first line and the description's shown lines below.
QString TQuillonMainForm::TrayHint() const {
  const TQuillonActivity* running = GetQuillon()->ActiveActivity();
  if (!running)
    return QStringLiteral("No project is running");
  const TQuillonProject* project = running->Project();
  // A tray hint is a small window: the project's name on its first line, the description's first lines below, as far
  // as such a window shows them.
  return Format(QStringLiteral("Running: %s (%s)\r\n%s"),
                {ShownName(project->Name()), DurationToStr(project->TotalTime(), false, true),
                 ShownLines(running->Description(), 10, 256)});
}

void TQuillonMainForm::UpdateHint() {
  fTrayIcon->SetHint(TrayHint());
}

bool TQuillonMainForm::TrayAnimated() const {
  return fTrayIcon->Animated();
}

void TQuillonMainForm::tmTrayAnimateTimer() {
  fTrayIcon->Animate();
}

// Called on each animation frame: the hour table is repainted only while its page shows and no
// cell is being edited, so an open editor is not disturbed; the header always repaints.
void TQuillonMainForm::TrayIconAnimate() {
  if (isVisible() && fPageType == TQUILPageType::qptProject && !HourTableEditing())
    pgHourTable->viewport()->update();
  pnlHeader->update();
}

// With a running project the icon animates in that project's colour, without one it stands still
// on the first icon, for the tray and for the panel alike.
void TQuillonMainForm::DataChanged() {
  UpdateHint();
  RefreshHourTable(false);
  UpdateGUI(false);
  TQuillon* quillon = GetQuillon();
  if (const TQuillonProject* running = quillon->ActiveProject()) {
    // Icons are rebuilt only when the colour differs from fTrayColor; the animation is stopped
    // while that happens and switched on again after.
    if (fTrayColor != running->GetColor()) {
      fTrayIcon->SetAnimated(false);
      UpdateTrayIcons(running->GetColor());
    }
    fTrayIcon->SetAnimated(true);
    return;
  }
  fTrayIcon->SetAnimated(false);
  // The inactive colour is applied only when the model says it was reset.
  if (quillon->ResetInactiveTimerColor())
    UpdateTrayIcons(quillon->InactiveTimerColor());
  fTrayIcon->SetIconIndex(0);
  if (TDesktopAlert* panel = Panel())
    panel->Form().SetIconImageIndex(0);
}

// A click while the panel shows acts as the panel's minimize button; otherwise the model's Execute
// runs.
void TQuillonMainForm::TrayIconClick() {
  TDesktopAlert* panel = Panel();
  if (panel && panel->Showing()) {
    TJvDesktopAlertButton* minimize = panel->Form().MinimizeButton();
    // A minimize button without a handler makes the click do nothing.
    if (minimize->OnClick)
      minimize->OnClick(minimize);
    return;
  }
  GetQuillon()->Execute();
}

// The action is stored before the message shows, so a click on an older balloon still runs what
// the latest balloon asked for.
void TQuillonMainForm::BalloonHint(const QString& Text, const QString& Title, QSystemTrayIcon::MessageIcon Icon,
                                   int TimeOut, TBalloonAction Action) {
  fBalloonAction = Action;
  // OnBalloonHint, and OnTrayMessage below, see each message before it shows, where they are set.
  if (OnBalloonHint)
    OnBalloonHint(Title, Text);
  ShowTrayMessage(Title, Text, Icon, TimeOut);
}

void TQuillonMainForm::ShowTrayMessage(const QString& Title, const QString& Text, QSystemTrayIcon::MessageIcon Icon,
                                       int TimeOut) {
  // The title goes as it is: Qt's own balloon draws it in a label of plain text, every notification server takes it
  // as plain text, and a status notifier item shows it as its hint's title while the message asks for attention
  // (the reminder's title is the tray's hint). The body is markup to some servers, and the text is the user's or the
  // cloud's (a project's name and description, a message of the service).
  const QString title = LFLineBreaks(Title);
  QString body = LFLineBreaks(Text);
  // Escaping only where the server reads markup keeps a name such as "A & B" from being read as
  // markup there ("A &amp; B"), and from showing as an entity where the body is plain text.
  if (TrayMessageBodyIsMarkup())
    body = body.toHtmlEscaped();
  if (OnTrayMessage)
    OnTrayMessage(title, body);
  fTrayIcon->Tray().showMessage(title, body, Icon, TimeOut);
}

// The action is taken and reset to baShowPanel before it runs, so a second click on the same
// balloon opens the panel.
void TQuillonMainForm::BalloonClick() {
  const TBalloonAction action = fBalloonAction;
  fBalloonAction = TBalloonAction::baShowPanel;
  switch (action) {
    case TBalloonAction::baShowPanel:
      GetQuillon()->Execute();
      break;
    case TBalloonAction::baUpdateDetails:
      if (fUpdate)
        fUpdate->Execute({TUpdateOption::uoShowAlways, TUpdateOption::uoShowDetails, TUpdateOption::uoInstallSilent});
      break;
    // A click on a cloud error or a service message does nothing.
    case TBalloonAction::baCloudError:
    case TBalloonAction::baCloudMessage:
      break;
    case TBalloonAction::baNotConnected:
      // Shows the project page in front and opens the cloud menu as the button's own click would,
      // where the button is enabled and has a handler.
      SetPageType(TQUILPageType::qptProject);
      show();
      BringToFront(this);
      if (btnCloud->isEnabled() && btnCloud->OnClick)
        btnCloud->OnClick(btnCloud);
      break;
  }
}

// Runs once and not while ending. The checker is made and set up only the first time; where
// CreateUpdateChecker gives none, fIdleSeen still stays set, so no second attempt follows.
void TQuillonMainForm::ApplicationIdle() {
  if (fIdleSeen || fTerminating)
    return;
  fIdleSeen = true;
  if (!fUpdate) {
    fUpdate = CreateUpdateChecker();
    if (!fUpdate)
      return;
    fUpdate->SetConfigFile(IncludeTrailingPathDelimiter(GetSettingsFolder()) + QStringLiteral("Updater.xml"));
    fUpdate->SetUserType(UpdateUser);
    fUpdate->SetUsePHPDownload(true);
    fUpdate->OnComplete = [this] { UpdateComplete(); };
    fUpdate->OnUpdateAvailable = [this](const QString& Info, const QString& HintText, bool& OpenDialog) {
      UpdateAvailable(Info, HintText, OpenDialog);
    };
    fUpdate->SetSoftwareKey(QStringLiteral("QUIL1"));
    ApplyState();
  }
  // The silent check of the start, with the same option as the hourly one in tmRefresherTimer.
  fUpdate->Execute({TUpdateOption::uoInstallSilent});
}

// The banner stays hidden until UpdateAvailable fills it and lays its buttons out by hand,
// relative to the caption's right end.
void TQuillonMainForm::CreateUpdateBanner() {
  pnlUpdate = new TAeroPanel(this);
  pnlUpdate->setObjectName(QStringLiteral("pnlUpdate"));
  pnlUpdate->SetAeroStyle(TAeroStyle::asNone);
  // The caption runs from the image, and the buttons follow it (CaptionRight).
  pnlUpdate->SetAlignment(TAlignment::taLeftJustify);
  pnlUpdate->setFixedHeight(25);
  pnlUpdate->hide();
  TIconListLibrary& icons = GetIconListLibrary();
  btnInstallUpdate = new TAeroButton(pnlUpdate);
  btnInstallUpdate->setObjectName(QStringLiteral("btnInstallUpdate"));
  btnInstallUpdate->SetImages(&icons.SmallImageList());
  // The banner shows download progress only from the first click on, then the download runs.
  btnInstallUpdate->OnClick = [this](TAeroButton*) {
    fUpdate->OnProgress = [this](int Progress) { pnlUpdate->SetProgress(Progress); };
    fUpdate->Execute({TUpdateOption::uoDownload, TUpdateOption::uoInstallSilent});
  };
  btnUpdateInfo = new TAeroButton(pnlUpdate);
  btnUpdateInfo->setObjectName(QStringLiteral("btnUpdateInfo"));
  btnUpdateInfo->OnClick = [this](TAeroButton*) { CheckForUpdates(); };
  BtnClose = new TMiTransparentButton(pnlUpdate);
  BtnClose->setObjectName(QStringLiteral("BtnClose"));
  BtnClose->SetImages(&icons.SmallImageList());
  BtnClose->SetImageIndex(icons.CloseWindowImageIndex());
  BtnClose->resize(21, 21);
  BtnClose->OnClick = [this](TMiTransparentButton*) { pnlUpdate->hide(); };
}

// OpenDialog is always cleared, so the checker opens no dialog of its own: the banner and a
// balloon stand in for it. The same text twice shows nothing new, so the hourly check does not
// bring back a banner the user closed.
void TQuillonMainForm::UpdateAvailable(const QString& Info, const QString& /*HintText*/, bool& OpenDialog) {
  OpenDialog = false;
  if (Info == fLastUpdateInfoText)
    return;
  fLastUpdateInfoText = Info;
  TIconListLibrary& icons = GetIconListLibrary();
  pnlUpdate->SetImages(&icons.SmallImageList());
  pnlUpdate->SetImageIndex(icons.GetImageListIndex(QStringLiteral("Web-update")));
  pnlUpdate->SetImageLeft(3);
  pnlUpdate->SetCaption(Info + QStringLiteral(" Download the setup of the new version?"));
  pnlUpdate->show();
  QFont font = btnInstallUpdate->font();
  font.setFamily(QApplication::font().family());
  btnInstallUpdate->setFont(font);
  btnInstallUpdate->SetCaption(QStringLiteral("Download setup and show its folder"));
  btnInstallUpdate->SetImageIndex(icons.GetImageListIndex(QStringLiteral("Selfextract")));
  // Each button is as wide as its caption wants and as high as the banner; the install button
  // starts 5 pixels past the caption, the info button 5 pixels after it.
  btnInstallUpdate->resize(btnInstallUpdate->GetDesiredSize().width(), pnlUpdate->height());
  btnInstallUpdate->move(pnlUpdate->CaptionRight() + 5, 0);
  btnUpdateInfo->SetCaption(QStringLiteral("More information..."));
  btnUpdateInfo->resize(btnUpdateInfo->GetDesiredSize().width(), pnlUpdate->height());
  btnUpdateInfo->move(btnInstallUpdate->x() + btnInstallUpdate->width() + 5, 0);
  // Two pixels from the right edge and centred: with a banner of 25 and a button of 21 that is (25
  // - 21) / 2 = 2 pixels from the top.
  BtnClose->move(pnlUpdate->width() - BtnClose->width() - 2, (pnlUpdate->height() - BtnClose->height()) / 2);
  // The balloon's body is the update's text and its title the prompt; a click opens the details
  // (baUpdateDetails).
  BalloonHint(Info, QStringLiteral("Click here for the details of the update..."), QSystemTrayIcon::Information,
              5000, TBalloonAction::baUpdateDetails);
}

void TQuillonMainForm::UpdateComplete() {
  // The setup was saved and its folder shown; the user installs it after closing the program, which goes on
  // running until then with its data saved.
  if (fUpdate && fUpdate->UpdateResult() == TUpdateResult::urNewVersionInstall) {
    // Only urNewVersionInstall saves and hides the banner; any other completion leaves both as
    // they are.
    SaveInBackground();
    pnlUpdate->hide();
  }
}

// Without an update server the user is told where UpdateURL goes and no check runs.
void TQuillonMainForm::CheckForUpdates() {
  if (!fUpdate)
    return;
  if (UpdateURL.isEmpty()) {
    ShowInformation(Format(QStringLiteral("No update server is set, so Quillon cannot look for a new version.\r\n"
                                          "The address of the update server's software list goes into UpdateURL "
                                          "of site.xml in %s or of settings.xml in %s."),
                           {QDir::toNativeSeparators(ProgramFilesFolder()),
                            QDir::toNativeSeparators(GetSettingsFolder())}));
    return;
  }
  // Set again before each manual check, so a change of UpdateUser since the first set-up counts;
  // unlike the silent checks this one asks to be shown with its details.
  fUpdate->SetUserType(UpdateUser);
  fUpdate->Execute({TUpdateOption::uoShowAlways, TUpdateOption::uoShowDetails, TUpdateOption::uoInstallSilent});
}
