#pragma once

#include "CloudWindowRules.h"
#include "DataFileStore.h"
#include "MainFormDialogs.h"
#include "MainFormTimerRules.h"
#include "MirelUtils.h"
#include "ProjectPageRules.h"
#include "QuillonSettings.h"
#include "quillonMainFormRules.h"
#include "cloud/UpdateServices.h"
#include "controls/PlainTextEdit.h"
#include "grid/FloatGridBase.h"

#include <QImage>

#include <QPointer>
#include <QSystemTrayIcon>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QSplitter;
class QTimer;
class TAeroButton;
class TAeroPanel;
class TColorPickerButton;
class TCustomImageList;
class TFloatGrid;
enum class TGridModifyOption;
enum class TCloudMenuFrameActionType;
class TIndicator;
class TMiTransparentButton;
class TDesktopAlert;
class TCheckedComboBox;
class TProjectData;
class TProjectMenuFrame;
class TQuillonListBox;
class TQuillonProject;
class TQuillonTrayIcon;
class TQUILClientsFrame;
class TReportFrame;
class TQUILInvoicesFrame;
class TSComboBox;
class TSessionEvents;
class TTreeFilerNode;
class TQuickHelpBalloonHint;
class TWebViewFrame;
class QPainter;

// The main window's module initialisation (once; later calls do nothing): the message table's one override,
// the grid-wide drawing style and scale. Runs after every other module's initialisation.
void InitializeQuillonMainFormUnit();

// The program's one main window: the dark header with the page buttons, the pages, the tray icon with its
// menu, the data file, and the orderly end of the program. It is created hidden; closing it only hides it, and
// the program ends through "Close Quillon", a log-off or shut-down, or a termination signal, each saving once.
class TQuillonMainForm : public QWidget, public TDataFileHost {
  Q_OBJECT
public:
  // dialogs: the questions and messages (message boxes when none is given); writer: how the saves write whole
  // files (WriteFileAtomic; tests hold a save back with one of theirs); startEnds: whether the program has been
  // asked to end, asked between the steps of the window's making and its load and between the pieces of the long
  // ones (EndRequested): a true answer ends the start there without a save, the window unfinished (Terminating).
  explicit TQuillonMainForm(std::unique_ptr<TMainFormDialogs> dialogs = nullptr, QWidget* parent = nullptr,
                            TFileWriter writer = WriteFileAtomic, std::function<bool(TStartStep)> startEnds = {});
  ~TQuillonMainForm() override;

  TQUILPageType PageType() const { return fPageType; }
  void SetPageType(TQUILPageType Value);
  int NavigationWidth() const;
  void SetNavigationWidth(int Value);
  int PageWidth() const;

  // Show the window on the project page or the report page (Sender: the project to select, or none).
  void FormProperties(TProjectData* Sender);
  void FormReport(TProjectData* Sender);
  // The invoices page with that invoice selected (after an invoice was made).
  void ShowInvoice(const QString& InvoiceNumber);
  // The orderly exit: the save for close (once), then the end of the program.
  void ApplicationOnTerminate();
  // A log-off, shut-down or termination signal: the same save for close, then the end.
  void EndSessionRequested();
  void PowerSuspend();
  void PowerResume();
  // A later start of the program asked this one to show itself.
  void InstanceMessageReceived();
  // The start-up timer's only tick: switches the refresher on and wakes the activity saved as running.
  void tmStartupTimer();
  // The refresher's tick (every 30 s): the tray hint, and a silent save when the last save is more than an hour
  // old.
  void tmRefresherTimer();
  // The root object's change event: the tray hint and icon follow the running project, the panel is refreshed
  // about a second after the last of a burst of changes, and the tray animation runs while a project runs.
  void DataChanged();
  // Immediate: the panel is refreshed now; otherwise about a second after the last request.
  void UpdateGUI(bool Immediate);
  // "Running: <project> (<its total>)\r\n<description>", or "No project is running".
  QString TrayHint() const;
  void UpdateHint();
  bool TrayAnimated() const;
  // One frame of the tray animation (the animation timer's tick, once a second while a project runs): the panel's
  // header icon follows the frame, and the totals on screen follow the running clock.
  void tmTrayAnimateTimer();
  void AttachSessionEvents(TSessionEvents& events);
  // A control that takes the focus when the mouse wheel turns over it on the project page.
  void AddWheelFocusControl(QWidget* control);
  // The project list: refilled now, selecting TargetProject when given (ForceUpdate changes nothing: the list
  // is always refilled).
  void UpdateButtons(TQuillonProject* TargetProject, bool ForceUpdate);
  // Selects the project in the list, opening its closed header when the project passes the filter.
  void SelectProject(TQuillonProject* Project);
  // Copies the filter panel and the find box into the list's filter and refills the list.
  void FillProjects(TQuillonProject* SelectProject);
  // Rebuilds the category, client and attribute filter combos, keeping the checks by text.
  void FillFilterLists();
  // A change of the find box or the filter panel: the list refills on the 4th tick of tmUpdateProjects.
  void edFilterChange();
  void tmUpdateProjectsTimer();
  // The project list's own events: the play button toggles the project's timer; a drop that changed the
  // order refreshes the page, and the desktop panel when it shows.
  void ProjectStartStop(TQuillonListBox* Sender, TQuillonProject* Project);
  void ProjectOrderChanged(TQuillonListBox* Sender);
  // The project list, the panel and the activity table refreshed at once.
  void RefreshProjectPage();
  // The project page's part in the list's commands: the activity table refilled at once, and focused on its last
  // row and first data column (False when it is not visible).
  std::function<void()> RefillActivityTable;
  std::function<bool()> FocusActivityTable;
  // The header, the debug memo, the help tour and the small commands (quillonMainFormHeader.cpp).
  void PaintBox2Paint(QPainter& canvas);
  // The cloud layer's trace line into the debug memo while it shows; from another thread it is posted to the
  // window's thread, in order.
  void AddDebugLine(const QString& Text);
  // The help tour's items of the window and its pages, and the balloon of the application's hints.
  void CreateIntro();
  // The desktop panel's tour items joined to the tour.
  void ConnectPanelTour();
  // The totals panel collapsed to its toggle strip, or shown again.
  void Image1Click();
  bool TotalsCollapsed() const;
  // The web pane of the selected project's links, over the project page; WebViewClosed hides it again.
  void Web1Click();
  void WebViewClosed();
  TWebViewFrame* WebView() const { return fWebView; }

  // The program is ending (the load failed, the user chose to close, or an exit was asked for).
  bool Terminating() const { return fTerminating; }

  void Load(const QString& FileName, bool FirstRun, bool Locate);
  bool Save(TQUILSaveMode Mode);
  // A save that makes its bytes and files on a thread of its own while the window takes input (the hourly save,
  // the saves of page changes, Ctrl+S and the settings page's Save); its failure is told as Mode says, then Done
  // learns whether the data file was written. False when none starts now.
  bool SaveInBackground(TQUILSaveMode Mode = TQUILSaveMode::qsmSilent, TDataFileStore::TSaveDone Done = {});
  bool SavingInBackground() const { return fStore.SavingInBackground(); }
  bool SaveForClose(bool EndSession);
  // The data on screen, as a save writes it, into a file beside the data file; the data file stays as it is.
  bool WriteDataCopy(const QString& FileName, QString& Error);
  bool Backup();
  bool SavedForClose() const { return fStore.SavedForClose(); }
  bool LoadFailTerminated() const { return fStore.LoadFailTerminated(); }
  TDateTime LastSaveTime() const { return fStore.LastSaveTime(); }
  int ArchiveNr() const { return fStore.ArchiveNr(); }
  bool IsVisiblePopup() const { return fIsVisible; }
  TQUilLayout Layout() const { return fLayout; }
  // The window's state record as the controls show it.
  const TMainFormState& State() const { return fState; }

  // The project page.
  // The project the page shows: the project list's selection.
  TQuillonProject* GetSelectedProject() const;
  // Shows the selected project: header, notes, the controls its role allows and the activity table.
  void ProjectSelected();
  void EnableProjectControls(TQuillonUserType UserType, bool Invoiceable);
  void DisableProjectControls();
  // What the page's controls allow now (the role table and the commands this version has).
  const TProjectControlsState& ProjectControls() const { return fProjectControls; }
  // The generated picture of a project without one: 32 x 32 white, the top and then the left half in Color.
  const QImage& MakeProjectBitmap(TColor Color);
  // Rebuilds the client combo and the activity table's task and status lists.
  void UpdateLookupLists();
  // The settings page's events: the tasks changed; the project list needs refilling.
  void TaskChanged();
  void ProjectListNeedsUpdate();
  // The settings page, and its "data file must be loaded again" (a backup was restored or the data moved).
  TQUILSettingsFrame* SettingsFrame() const { return fSettings; }
  // The data file loaded again; the project selected before is selected again when the data has it.
  void ReloadSettings();
  // The model is about to free its objects (a data file is read into it, or it is emptied): the window, its
  // pages and its menus let go of every project, activity, invoice and client they show or remember.
  void ForgetModelObjects();

  // Project commands.
  void btnAddProjectClick();
  // Sender: the window or the list (they ask first) or nullptr (a choice of cloud projects dropped it).
  void DeleteProject(QObject* Sender, TQuillonProject* Project);
  void btnAddActivityClick();
  void btnDeleteActivitiesClick();
  void btnCloseActivitiesClick();
  void btnCloseAllActivitiesClick();
  void btnHideInactiveClick();
  void Splitproject1Click(bool IsCopy);
  void Mergeprojects1Click();
  void btnExportClick();
  void btnImportyClick();
  void SetProjectImage(TQuillonProject* Project);
  // The project list's menu request: the project menu at a screen position.
  void ProjectPopup(TQuillonProject* Project, const QPoint& GlobalPos);
  // The project context menu's entries act on this project.
  TQuillonProject* PopupProject() const { return fPopupProject; }
  void SetPopupProject(TQuillonProject* Project) { fPopupProject = Project; }
  // The project menu dropped down under Caller for the project.
  void ShowProjectMenu(TQuillonProject* Project, QWidget* Caller);
  // The project menu's OnRequireUpdate: 0 the project's view, 1 its cloud state, 2 its category, 4 its icon.
  void ProjectMenuRequireUpdate(TQuillonProject* Project, int32_t EventType);
  // The project menu last opened while it is open.
  TProjectMenuFrame* ProjectMenu() const;
  void Movetoarchive1Click();
  void Toggletimerinpast1Click();
  void Changeicon1Click();
  void Deleteproject1Click();
  // "Make invoice" over the table's selection (every row without one), and the project menu's "Make Invoice" over
  // the project's open activities.
  void btnAddToInvoiceClick();
  void MakeInvoice1Click();
  // An invoice took activities of Project: its table shows their invoice numbers, and the invoices page opens on the
  // invoice when it is offered.
  void InvoiceMade(TQuillonProject* Project, const QString& Number);
  // The name edit: Enter renames, leaving it without Enter shows the name again.
  void Edit1KeyEnter();
  void Edit1Exit();
  void cbClientChange(int Index);

  // The activity table.
  void InitializeHourTable(TQuillonProject* Project);
  // Raises EQuillonError "Must assign project" for nullptr; Activity (may be nullptr) becomes the current row.
  void FillHourTable(TQuillonProject* Project, TQuillonActivity* Activity);
  void ActivityToGridRow(int Row);
  void RefreshRunningRow(TQuillonActivity* Activity);
  void RefreshHourTable(bool Immediate);
  void UpdateTotals();
  void FillTotals();
  // May the activity be changed (or deleted)? Asks or refuses by the status of its invoice.
  bool CheckInvoicedActivity(TQuillonActivity* Activity, bool Deleting);
  void GridRowToActivity(int Row, int FirstCol, int LastCol);
  // One cell edit the grid accepted (pgHourTableChanged hands over the grid's changed cell).
  void pgHourTableChanged();
  void HourTableCellChanged(int Col, int Row);
  void fgActivityChangedRange(const TGridRect& Range, bool& Handled);
  void pgHourTableModify(TGridModifyOption Option, bool& DefaultAction);
  void pgHourTableButtonClick(int ACol, int ARow, bool Shift);
  void fgActivityColumnSized(int Index);
  void pnlProjectsClientResize();
  // A cell of the activity table is being edited (its text editor, time editor or date picker is open).
  bool HourTableEditing() const;
  // The listed activities: row r shows item r - 1.
  const TQuillonActivityList& HourTableList() const { return *pgHourTableList; }
  const THourTableSums& HourTableSums() const { return fSums; }
  // The rows of the table's selection, or every row when the selection's top or bottom row is 0.
  std::pair<int, int> SelectedRows() const;
  // Adds the activities of those rows, top to bottom.
  void AddSelectedActivities(TQuillonActivityList& Activities) const;

  // The clockwork.
  void tmCloudTimer();
  int64_t CloudTimerTag() const { return fCloudTimerTag; }
  // The cloud status and commands.
  // The periodic synchronisation ended.
  void SyncDone(const TQuillonSyncResult& Result);
  // The synchronisation of the start-up timer ended. Only the service's refusal of the account ends the
  // connection (SyncRefusesAccount); any other failure leaves it to the periodic runs, and the first of them that
  // goes well ends the start.
  void StartupSyncDone(const TQuillonSyncResult& Result);
  // The start's last steps after a good run: the new password the service may demand (refused: the connection
  // ends), the settings page's cloud controls, the service's messages.
  void CloudStartDone();
  // The connection ends by an error: red button, status line without cloud access.
  void EndConnectionByError();
  // The cloud button grey, its hint with the last failure's reason.
  void ShowCloudUnreachable();
  bool CloudStartPending() const { return fCloudStartPending; }
  // The root object's OnCloudError: the result reported (and written to the journal), the status line and the
  // cloud button; a project kept as an offline copy (-201, -105) shows in the project lists.
  void CloudError(int32_t Code, const QString& Text);
  // A synchronisation of chosen projects ended.
  void ProjectSyncDone(const TQuillonSyncResult& Result);
  // Every synchronisation's end, good or failed, passes here first: a failure goes to the journal with its code
  // and reason and stays on the status line until a run goes well; runs failing for the user's interval or
  // longer grey the cloud button.
  void TellSyncResult(const TQuillonSyncResult& Result);
  const TSyncFailure& SyncFailure() const { return fSyncFailure; }
  // Once a run: where the Secret Service keeps no cloud password that the data file holds, the journal and a
  // balloon say so and why.
  void TellCloudPasswordExposure();
  // A synchronisation applied Project: the activity table lists it again at once when it is the selected one,
  // since the run may have freed the activities it listed.
  void ProjectSynchronized(TQuillonProject& Project);
  // The cloud status line for the project (nullptr: the selected one).
  void UpdateCloudStatus(TQuillonProject* Project);
  // The choice of the account's cloud projects kept on this computer: True when some are chosen.
  bool AddCloudProjects();
  // The settings page's full refresh of every shared project (asks first).
  void CloudFullRefresh();
  // A change of the connection from the cloud menu (UserChange: another user's projects were removed) or from
  // the settings page.
  void CloudConnectionChanged(bool UserChange);
  void SettingsCloudConnectionChange();
  // The cloud menu under the cloud button, and its actions: another user's projects removed, or the choice of
  // the new user's cloud projects.
  void btnCloudClick();
  void CloudMenuAction(TCloudMenuFrameActionType ActionType);
  // The status glyph's click: the selected project synchronised in full now.
  void lbStatusClick();
  void lbCloudStatusDblClick();
  void Label2DblClick();
  // The messages the service sent with the last synchronisation, taken out of the list and shown.
  void ShowServerMessages();
  const TCloudReportState& CloudReport() const { return fCloudReport; }
  const TCloudStatusLine& CloudStatus() const { return fCloudStatus; }
  void TrayIconClick();
  // Shows a tray balloon whose click does Action.
  void BalloonHint(const QString& Text, const QString& Title, QSystemTrayIcon::MessageIcon Icon, int TimeOut,
                   TBalloonAction Action);
  void BalloonClick();
  // Told of every balloon shown (title and text).
  std::function<void(const QString& Title, const QString& Text)> OnBalloonHint;
  // Told of every message handed to the tray icon, its title and body as the tray gets them.
  std::function<void(const QString& Title, const QString& Body)> OnTrayMessage;
  TBalloonAction BalloonAction() const { return fBalloonAction; }
  // The first idle moment: the update checker is made and checks.
  void ApplicationIdle();
  void UpdateAvailable(const QString& Info, const QString& HintText, bool& OpenDialog);
  void UpdateComplete();
  void CheckForUpdates();
  TUpdateChecker* Update() const { return fUpdate.get(); }
  TDebounce& UpdateTableTimer() { return fUpdateTable; }
  TDebounce& UpdateGUITimer() { return fUpdateGUI; }
  TDebounce& CheckCloudMessagesTimer() { return fCheckCloudMessages; }
  // The cloud messages' display, run on the third tick of tmCheckCloudMessages after a synchronisation.
  std::function<void()> ShowCloudMessages;
  TDateTime LastConnectionReminderTime = 0;
  TDateTime fLastBaloonHint = 0;
  TDateTime LastUpdateCheckTime = 0;
  // The tick count (TickCount64) of the last change of a table cell.
  int64_t fLastEditTickCount = 0;

  // Activity-table column widths by column name.
  TStringIntList ColumnWidths = TStringIntList::CreateSorted();
  // The update channel (utFull, utMinor, utAlpha as 0..2).
  TUpdateUserType UpdateUser = TUpdateUserType::utFull;

  // TDataFileHost.
  QString ProjectFileName() override;
  bool GetBinFile(bool reload) override;
  void SetBinFile(bool value) override;
  int BackupInterval() override;
  QString VersionText() override;
  void WriteModel(TTreeFilerNode& root, TQuillonActivitySnapshot* activities) override;
  qsizetype ActivityCount() override;
  void WriteWindowKeys(TTreeFilerNode& root, int archiveNr) override;
  int ReadWindowKeys(TTreeFilerNode& root) override;
  void ReadModel(TTreeFilerNode& root) override;
  void CreateInitialContent() override;
  TRecoveryAnswer AskLoadRecovery(const QString& text, TRecoveryAnswer preferred) override;
  TUnwritableAnswer AskUnwritableFile(const QString& text, bool canTakeOver) override;
  TMissingAnswer AskMissingFile(const QString& text, const QStringList& copies, int& chosen) override;
  QString LocateFile() override;
  int ChooseCopy(const QString& text, const QStringList& copies) override;
  TExitSaveAnswer AskExitSaveFailed(const QString& text) override;
  QString ChooseFolder() override;
  QStringList EmergencyFolders() override;
  bool HoldsDataFolder() override;
  void RunSaving(const std::function<void()>& work) override;
  void ShowError(const QString& text) override;
  void ShowInformation(const QString& text) override;
  void ReportSilentSaveFailure(const QString& text) override;
  // The settings page, when open, shows the backups as the save left them.
  void SaveEnded() override;
  void WriteToJournal(const QString& text) override;
  void Terminate() override;
  bool EndRequested(TStartStep step) override;
  void ProcessMessages(int milliseconds) override;

  // Controls (owned by the window through Qt's parent chain).
  QFrame* pnlHeader = nullptr;
  TMiTransparentButton* btnProjects = nullptr;
  TMiTransparentButton* btnReports = nullptr;
  TMiTransparentButton* btnInvoices = nullptr;
  TMiTransparentButton* btnClients = nullptr;
  TMiTransparentButton* btnSettings = nullptr;
  TMiTransparentButton* btnCloud = nullptr;
  TMiTransparentButton* btnUsers = nullptr;
  TMiTransparentButton* btnHelp = nullptr;
  TMiTransparentButton* btnBugReport = nullptr;
  TMiTransparentButton* btnWebView = nullptr;
  TAeroPanel* pnlUpdate = nullptr;  // the update banner
  QSplitter* spDebug = nullptr;
  QFrame* pnlPage = nullptr;
  QFrame* shColorBar = nullptr;
  QFrame* pnlProjectNavigation = nullptr;
  QLineEdit* edFindProjects = nullptr;
  QLabel* Label14 = nullptr;
  TQuillonListBox* lbProjects = nullptr;
  QFrame* pnlFilter = nullptr;
  QFrame* pnlFilterHeader = nullptr;
  TMiTransparentButton* btnFilterToggle = nullptr;
  QLabel* Label8 = nullptr;
  QFrame* pnlFilterBody = nullptr;
  QLineEdit* edFilter = nullptr;
  TCheckedComboBox* cbFilterOptions = nullptr;
  TCheckedComboBox* cbFilterCategory = nullptr;
  TCheckedComboBox* cbFilterClient = nullptr;
  TCheckedComboBox* cbFilterAttributes = nullptr;
  QTimer* tmUpdateProjects = nullptr;
  TAeroPanel* AeroPanel2 = nullptr;
  QFrame* pnlProjects = nullptr;
  TAeroPanel* AeroPanel1 = nullptr;
  QLabel* Label3 = nullptr;
  QPlainTextEdit* mmDebug = nullptr;
  TQUILSettingsFrame* fSettings = nullptr;
  TQUILInvoicesFrame* fInvoices = nullptr;
  TQUILClientsFrame* fClients = nullptr;
  QFrame* fUsers = nullptr;
  TReportFrame* ReportFrame = nullptr;
  QMenu* pmTrayIcon = nullptr;
  QTimer* tmStartup = nullptr;
  QTimer* tmRefresher = nullptr;
  QAction* AddProject1 = nullptr;
  QAction* Administer1 = nullptr;
  QAction* ResetPosition1 = nullptr;
  QAction* DefaultLayout1 = nullptr;
  QAction* CompactLayout1 = nullptr;
  QAction* CheckUpdates1 = nullptr;
  QAction* CloseQuillon1 = nullptr;
  // The project page.
  QFrame* pnlProjectHeader = nullptr;
  QLabel* ImgProject = nullptr;
  QLabel* Label1 = nullptr;
  QLineEdit* Edit1 = nullptr;
  QLabel* Label2 = nullptr;
  QLabel* Label10 = nullptr;
  TSComboBox* cbClient = nullptr;
  TColorPickerButton* ColorPickerButton1 = nullptr;
  TMiTransparentButton* btnProjectMenu = nullptr;
  QFrame* pnlActivityBar = nullptr;
  TMiTransparentButton* btnAddActivity = nullptr;
  TMiTransparentButton* btnDeleteActivity = nullptr;
  TMiTransparentButton* btnCloseActivities = nullptr;
  TMiTransparentButton* btnCloseAllActivities = nullptr;
  TMiTransparentButton* btnHideInactive = nullptr;
  TMiTransparentButton* btnAddToInvoice = nullptr;
  TMiTransparentButton* btnActions = nullptr;
  QMenu* pmActions = nullptr;
  QAction* CopyActivities1 = nullptr;
  QAction* MoveActivities1 = nullptr;
  QAction* MergeProjects1 = nullptr;
  QAction* Export1 = nullptr;
  QAction* Import1 = nullptr;
  TFloatGrid* pgHourTable = nullptr;
  QFrame* pnlTotals = nullptr;
  TPlainTextEdit* mmProject = nullptr;
  TFloatGrid* fgTotals = nullptr;
  TMiTransparentButton* btnAddProject = nullptr;
  TMiTransparentButton* btnDeleteProject = nullptr;
  QMenu* pmProjects = nullptr;
  QAction* CreateReport1 = nullptr;
  QAction* MakeInvoice1 = nullptr;
  QAction* Movetoarchive1 = nullptr;
  QAction* Toggletimerinpast1 = nullptr;
  QAction* ProjectSettings1 = nullptr;
  QAction* Changeicon1 = nullptr;
  QAction* Deleteproject1 = nullptr;
  TAeroButton* btnInstallUpdate = nullptr;
  TAeroButton* btnUpdateInfo = nullptr;
  TMiTransparentButton* BtnClose = nullptr;
  QTimer* tmCloud = nullptr;
  QTimer* Timer1 = nullptr;
  QFrame* pnlCloudStatus = nullptr;
  QLabel* lbCloudStatus = nullptr;
  QLabel* lbStatus = nullptr;
  TIndicator* idSyncing = nullptr;
  TMiTransparentButton* MiTransparentButton2 = nullptr;  // the choice of cloud projects
  QWidget* PaintBox2 = nullptr;  // paints the header
  QWidget* PaintBox1 = nullptr;  // the click area over the logo and the title
  QLabel* Label4 = nullptr;      // the web site's link in the project page's bottom bar
  QFrame* Panel2 = nullptr;      // the totals panel's toggle strip
  QWidget* Image1 = nullptr;     // its arrow

signals:
  // The program has begun to end, before its save for close: from now on it takes no later start's message, and
  // such a start waits for this one to end.
  void Ending();

protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void FormCreate();
  void CreateHeaderParts();
  void DestroyHeaderParts();
  void ShowTotalsArrow(const QString& name);
  void CreateHeader();
  void CreatePage();
  void CreateSettingsPage();
  void CreateTrayIcon();
  // The project list, the find box and the filter panel in pnlProjectNavigation.
  void CreateProjectList();
  QFrame* CreateFilterPanel();
  void btnFilterToggleClick();
  void Label8Click();
  void Label8DblClick();
  void Label14Click();
  // True when the key was taken.
  bool edFindProjectsKeyDown(int Key, Qt::KeyboardModifiers Modifiers);
  void SetFilterPanelState();
  void FormShow();
  void FormResize();
  void OnPageChange(TMiTransparentButton* sender);
  void SaveWithFeedback();
  void FindProjects();
  void HandleMouseWheel(const QPoint& globalPos);
  // The save for close, once whatever asks for it.
  void SaveForCloseOnce(bool EndSession);
  // The look of a step of the start over its pieces (StartGoesOn): EndRequested at that step.
  TStartLook StartLook(TStartStep step);
  TMainFormInputs StateInputs() const;
  void ApplyState();
  void AddPageFrame(QFrame* frame);
  bool TrayShowsMessages() const;
  // The desktop timer panel, nullptr while the program runs without one.
  TDesktopAlert* Panel() const;
  void ConnectPanel();
  void SetLayout(TQUilLayout Value);
  void ResetPosition();
  void TrayMessage(const QString& text);
  // Hands a message to the tray icon: its body escaped where a notification server takes it as markup.
  void ShowTrayMessage(const QString& Title, const QString& Text, QSystemTrayIcon::MessageIcon Icon, int TimeOut);
  bool FirstRunNow();
  void UpdateTrayIcons(TColor Color);
  void TrayIconAnimate();
  // The project page's controls, menus and handlers (in the page's own sources).
  void CreateProjectPage();
  void CreateProjectHeader(QWidget* parent);
  void CreateActivityBar(QWidget* parent);
  void CreateHourTable(QWidget* parent);
  void CreateTotals(QWidget* parent);
  void CreateProjectMenus();
  // The project list's events that show, pop up or delete a project, and the page's part in its commands.
  void ConnectProjectList();
  void CreateUpdateBanner();
  void CreateClockwork();
  void CreateTotalsGrid();
  void ApplyProjectControls();
  void ShowProjectPicture(TQuillonProject* Project);
  void FillClientCombo();
  void SelectClientEntry(TQuillonProject* Project);
  void Edit1Change();
  void ColorPickerButton1Change();
  void ShowNotes(const QString& Notes);
  void mmProjectChange();
  void mmProjectEnter();
  void mmProjectExit();
  // The activity table's parts.
  void WriteGridRow(int Row, TQuillonActivity* Activity);
  TQuillonActivity* RowActivity(int Row) const;
  void pgHourTableGetCellFormat(int Col, int Row, QString& Format, TStringList*& Strings, bool& Enabled);
  void pgHourTableGetCellColor(int Col, int Row, TColor& CellColor);
  void pgHourTableDrawCell(QPainter* Canvas, int Row, int Col, const TRect& Rect, bool& DefaultDraw);
  void fgTotalsGetCellFormat(int Col, int Row, QString& Format);
  void fgTotalsTopLeftChanged();
  // Writes the edited cell of one column back (one cell changed).
  void WriteEditedCell(TQuillonActivity* Activity, int Row, const QString& Name);
  void tmStartupCloud();
  void CreateCloudStatus(QWidget* parent);
  // The project navigation's button for the choice of cloud projects.
  void CreateCloudProjectsButton();
  void ConnectCloud();
  // The cloud result report: the countdown of network errors, the grey button, the balloon of a new code.
  void ReportCloudResult(int32_t Code, const QString& Text);
  // A synchronisation runs: the busy indicator spins in place of the status glyph and the cloud button pulses.
  void ShowSyncing();
  // The busy indicator and the button's pulse stop; the status line shows again.
  void StopSyncSigns();
  void ShowCloudGlyph(TColor Color);
  bool Attended() const;
  void ConnectionReminder(TCloudReminder Reminder);
  void RunningReminder();
  // What the clocks made the model do: to the journal, and shown where the user is to be told.
  void ClockNotice(const QString& Text, bool Tell);

  std::unique_ptr<TMainFormDialogs> fDialogs;
  std::function<bool(TStartStep)> fStartEnds;  // empty once the window is made
  TDataFileStore fStore;
  TQUILPageType fPageType = TQUILPageType::qptProject;
  TQuillonProject* fReportProject = nullptr;  // the project the report page opens on next
  TMainFormState fState;
  bool fTerminating = false;
  bool fLoading = false;
  bool fSavingForClose = false;  // the save for close is under way (an end of the session may ask again)
  int fSavesShown = 0;           // saves of Ctrl+S under way, shown in the caption
  QString fCaptionBeforeSave;
  bool fShown = false;
  bool fIsVisible = true;
  bool fWebViewEnabled = false;
  TQUilLayout fLayout = TQUilLayout::qllDefault;
  bool fInvoiceChanged = false;  // an invoice changed since a page was last left; leaving a page then saves
  TQuickHelpBalloonHint* fBalloonHint = nullptr;  // the application's hints
  TWebViewFrame* fWebView = nullptr;
  std::unique_ptr<TCustomImageList> fIcons;
  std::unique_ptr<TCustomImageList> fIcons24;
  std::unique_ptr<TQuillonTrayIcon> fTrayIcon;
  TColor fTrayColor = clNone;
  std::vector<QPointer<QWidget>> fWheelFocusControls;
  TDebounce fUpdateGUI{this, [this] { UpdateGUI(true); }};
  TDebounce fUpdateTable{this, [this] { RefreshHourTable(true); }};
  TDebounce fUpdateProjects{this, [this] { FillProjects(nullptr); }};
  TDebounce fCheckCloudMessages{this, [this] {
                                  if (ShowCloudMessages)
                                    ShowCloudMessages();
                                },
                                150, 3};

  // The project page's state.
  TQuillonProject* fPopupProject = nullptr;
  QPointer<QWidget> fProjectMenu;
  TProjectControlsState fProjectControls;
  bool fUpdating = false;  // the page is filling its controls: their change handlers do nothing
  bool fShowInactive = false;  // btnHideInactive's Tag: closed activities are listed
  QImage aProjectImage;
  QPoint fTimeWindowPosition{-1, -1};  // where the time dialog of "Toggle timer in past" stood
  std::unique_ptr<TQuillonActivityList> pgHourTableList = std::make_unique<TQuillonActivityList>();
  THourTableSums fSums;
  int idxEndDate = -1, idxEndTime = -1, idxDuration = -1;
  TStringList fTaskList, fStatusList, fProjectTaskList;
  QString fProjectTaskListName;
  // The clockwork's state.
  int64_t fCloudTimerTag = 0;
  TBalloonAction fBalloonAction = TBalloonAction::baShowPanel;
  std::unique_ptr<TUpdateChecker> fUpdate;
  TCloudReportState fCloudReport;
  TSyncFailure fSyncFailure;
  // The start-up run failed without the account being refused: the first good periodic run ends the start.
  bool fCloudStartPending = false;
  bool fToldPasswordExposure = false;
  TCloudStatusLine fCloudStatus;
  QString fLastUpdateInfoText;
  bool fIdleSeen = false;
};
