#pragma once

#include "DataFileStore.h"
#include "MainFormDialogs.h"
#include "MirelUtils.h"
#include "quillonMainFormRules.h"

#include <QPointer>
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
class QSystemTrayIcon;
class QTimer;
class TAeroPanel;
class TCustomImageList;
class TMiTransparentButton;
class TDesktopAlert;
class TCheckedComboBox;
class TProjectData;
class TQuillonListBox;
class TQuillonProject;
class TQuillonTrayIcon;
class TSessionEvents;
class TTreeFilerNode;

// The main window's module initialisation (once; later calls do nothing): the message table's one override,
// the grid-wide drawing style and scale. Runs after every other module's initialisation.
void InitializeQuillonMainFormUnit();

// The program's one main window: the dark header with the page buttons, the pages, the tray icon with its
// menu, the data file, and the orderly end of the program. It is created hidden; closing it only hides it, and
// the program ends through "Close Quillon", a log-off or shut-down, or a termination signal, each saving once.
class TQuillonMainForm : public QWidget, public TDataFileHost {
  Q_OBJECT
public:
  // dialogs: the questions and messages (message boxes when none is given).
  explicit TQuillonMainForm(std::unique_ptr<TMainFormDialogs> dialogs = nullptr, QWidget* parent = nullptr);
  ~TQuillonMainForm() override;

  TQUILPageType PageType() const { return fPageType; }
  void SetPageType(TQUILPageType Value);
  int NavigationWidth() const;
  void SetNavigationWidth(int Value);
  int PageWidth() const;

  // Show the window on the project page or the report page (Sender: the project to select, or none).
  void FormProperties(TProjectData* Sender);
  void FormReport(TProjectData* Sender);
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
  // The program is ending (the load failed, the user chose to close, or an exit was asked for).
  bool Terminating() const { return fTerminating; }

  void Load(const QString& FileName, bool FirstRun, bool Locate);
  bool Save(TQUILSaveMode Mode);
  bool SaveForClose(bool EndSession);
  bool Backup();
  bool SavedForClose() const { return fStore.SavedForClose(); }
  bool LoadFailTerminated() const { return fStore.LoadFailTerminated(); }
  TDateTime LastSaveTime() const { return fStore.LastSaveTime(); }
  int ArchiveNr() const { return fStore.ArchiveNr(); }
  bool IsVisiblePopup() const { return fIsVisible; }
  TQUilLayout Layout() const { return fLayout; }
  // The window's state record as the controls show it.
  const TMainFormState& State() const { return fState; }

  // Activity-table column widths by column name.
  TStringIntList ColumnWidths = TStringIntList::CreateSorted();
  // The update channel (utFull, utMinor, utAlpha as 0..2).
  int32_t UpdateUser = 0;

  // TDataFileHost.
  QString ProjectFileName() override;
  bool GetBinFile(bool reload) override;
  void SetBinFile(bool value) override;
  int BackupInterval() override;
  QString VersionText() override;
  void WriteModel(TTreeFilerNode& root) override;
  void WriteWindowKeys(TTreeFilerNode& root, int archiveNr) override;
  int ReadWindowKeys(TTreeFilerNode& root) override;
  void ReadModel(TTreeFilerNode& root) override;
  void CreateInitialContent() override;
  TRecoveryAnswer AskLoadRecovery(const QString& text) override;
  TMissingAnswer AskMissingFile(const QString& text) override;
  QString LocateFile() override;
  int ChooseCopy(const QString& text, const QStringList& copies) override;
  TExitSaveAnswer AskExitSaveFailed(const QString& text) override;
  QString ChooseFolder() override;
  QStringList EmergencyFolders() override;
  void ShowError(const QString& text) override;
  void ShowInformation(const QString& text) override;
  void ReportSilentSaveFailure(const QString& text) override;
  void Terminate() override;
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
  QFrame* pnlUpdate = nullptr;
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
  QFrame* fSettings = nullptr;
  QFrame* fInvoices = nullptr;
  QFrame* fClients = nullptr;
  QFrame* fUsers = nullptr;
  QFrame* ReportFrame = nullptr;
  QMenu* pmTrayIcon = nullptr;
  QTimer* tmStartup = nullptr;
  QTimer* tmRefresher = nullptr;
  QTimer* tmUpdateGUI = nullptr;
  QAction* AddProject1 = nullptr;
  QAction* Administer1 = nullptr;
  QAction* ResetPosition1 = nullptr;
  QAction* DefaultLayout1 = nullptr;
  QAction* CompactLayout1 = nullptr;
  QAction* CheckUpdates1 = nullptr;
  QAction* CloseQuillon1 = nullptr;

protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void FormCreate();
  void CreateHeader();
  void CreatePage();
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
  TMainFormInputs StateInputs() const;
  void ApplyState();
  QFrame* CreatePageFrame(const QString& name);
  bool TrayShowsMessages() const;
  // The desktop timer panel, nullptr while the program runs without one.
  TDesktopAlert* Panel() const;
  void ConnectPanel();
  void SetLayout(TQUilLayout Value);
  void ResetPosition();
  void TrayMessage(const QString& text);
  bool FirstRunNow();
  void UpdateTrayIcons(TColor Color);
  void tmUpdateGUITimer();
  void TrayIconAnimate();

  std::unique_ptr<TMainFormDialogs> fDialogs;
  TDataFileStore fStore{*this};
  TQUILPageType fPageType = TQUILPageType::qptProject;
  TMainFormState fState;
  bool fTerminating = false;
  bool fLoading = false;
  bool fShown = false;
  bool fDebug = false;
  bool fIsVisible = true;
  bool fWebViewEnabled = false;
  TQUilLayout fLayout = TQUilLayout::qllDefault;
  QString fInvoiceTemplateDLL;
  std::unique_ptr<TTreeFilerNode> fIntroHints;  // kept as read until the help tour writes it
  std::unique_ptr<TCustomImageList> fIcons;
  std::unique_ptr<TCustomImageList> fIcons24;
  std::unique_ptr<TQuillonTrayIcon> fTrayIcon;
  TColor fTrayColor = clNone;
  int fUpdateGUITag = 0;  // ticks of tmUpdateGUI since the last request
  int fUpdateProjectsTag = 0;  // ticks of tmUpdateProjects since the last request
  std::vector<QPointer<QWidget>> fWheelFocusControls;
};
