/*
 * Builds and runs the main window. FormCreate lays out the header, a splitter holding the page
 * area over a hidden debug memo, the page frames stacked in one grid cell, and the tray icon with
 * its menu. It then loads the data file and hooks the model's callbacks to this window. Each
 * resize places the header buttons from the right through HeaderButtonLefts. Closing only hides
 * the window until fTerminating is set. The tray's close, a session end and quitting all go
 * through SaveForCloseOnce, which saves at most once, and then through Terminate. An
 * application-wide event filter catches the session manager's Quit, wheel focus and help hints.
 * The destructor unhooks the model and panel callbacks.
 */
#include "quillonMainFormUnit.h"

#include "EventWatcher.h"
#include "ExceptionDlg.h"
#include "QuickHelpIntro.h"
#include "quillonMainFormHeader.h"
#include "QuillonAlert.h"
#include "QuillonListBox.h"
#include "QuillonTrayIcon.h"
#include "base/SysUtils.h"
#include "base/Format.h"
#include "cloud/QuillonCloud.h"
#include "cloud/QuillonWaiting.h"
#include "controls/PageHelpers.h"
#include "controls/AeroPanel.h"
#include "graphics/ImageList.h"
#include "controls/MirelFrmUtilsWidgets.h"
#include "controls/MirelTransparentButton.h"
#include "controls/PlainText.h"
#include "controls/QuickHelpBalloon.h"
#include "grid/FloatGrid.h"
#include "model/QuillonUnit.h"
#include "treefile/TreeFiler.h"
#include "platform/Registry.h"
#include "platform/SessionEvents.h"
#include "reports/QuillonClientsFrameUnit.h"
#include "reports/QuillonCreateInvoice.h"
#include "reports/QuillonInvoiceReport.h"
#include "reports/QuillonInvoicesFrameUnit.h"
#include "reports/QuillonReportFrame.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSessionManager>
#include <QShortcut>
#include <QSplitter>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {

constexpr int HeaderHeight = 70;
constexpr int PageButtonWidth = 105;
constexpr int SymbolButtonWidth = 40;
constexpr int HeaderButtonHeight = 33;
// Header buttons are 33 pixels high and end 4 pixels above the header's bottom edge, so their top
// is 70 - 33 - 4 = 33.
constexpr int HeaderButtonTop = HeaderHeight - HeaderButtonHeight - 4;
constexpr int NavigationDefaultWidth = 270;
// Height of both bottom bars, under the project list and under the project page; Label3 sits 16
// pixels above its bottom edge.
constexpr int BottomBarHeight = 54;

// Page buttons show text only, through an empty glyph character, and start in the inactive colour.
TMiTransparentButton* CreatePageButton(QWidget* parent, const QString& name, const QString& caption) {
  auto* button = new TMiTransparentButton(parent);
  button->setObjectName(name);
  button->SetCaption(caption);
  button->SetGlyphFontChar(QChar());
  QFont font(QStringLiteral("Segoe UI Light"));
  font.setPixelSize(21);
  button->setFont(font);
  button->SetFontColor(PageButtonColor);
  button->resize(PageButtonWidth, HeaderButtonHeight);
  return button;
}

TMiTransparentButton* CreateSymbolButton(QWidget* parent, const QString& name, char16_t glyph, const QString& hint) {
  auto* button = new TMiTransparentButton(parent);
  button->setObjectName(name);
  QFont font(QStringLiteral("FontAwesome"));
  font.setPixelSize(20);
  button->SetGlyphFont(font);
  button->SetGlyphFontChar(QChar(glyph));
  button->SetGlyphFontColor(PageButtonColor);
  button->setToolTip(PlainHint(hint));
  button->resize(SymbolButtonWidth, HeaderButtonHeight);
  return button;
}

// Whether a control can take the focus; a refusal is not an error.
bool TryFocus(QWidget* control) {
  // Hidden or disabled controls are refused, so a caller such as FindProjects can skip work that
  // only makes sense once the focus has moved.
  if (!control || !control->isVisible() || !control->isEnabled())
    return false;
  control->setFocus(Qt::OtherFocusReason);
  return true;
}

}  // namespace

void InitializeQuillonMainFormUnit() {
  // The static flag makes later calls return at once, so the globals below are written only once
  // per process.
  static bool initialized = false;
  if (initialized)
    return;
  initialized = true;
  SetLanguageOverrides({QStringLiteral("40626=&OK")});
  ExceptionReportTitle = QStringLiteral("Quillon Error Report");
  ExceptionReportMailAddress = QStringLiteral("bugreport@quillon.example");
  ExceptionDetailReportPage = QuillonDetailReportPage;
  GridDrawingStyleMode = 4;
  // The grid scale is the screen's density measured against 96: at 144 ppi GridScale is 1.5.
  GridScale = static_cast<double>(CurrentPPI) / 96.0;
}

// With no dialogs given, the Qt-based ones are used. FormCreate runs inside the constructor, so on
// return either the data is loaded or fTerminating is set and the wiring after the load was
// skipped.
TQuillonMainForm::TQuillonMainForm(std::unique_ptr<TMainFormDialogs> dialogs, QWidget* parent, TFileWriter writer,
                                   std::function<bool(TStartStep)> startEnds)
    : QWidget(parent), fDialogs(dialogs ? std::move(dialogs) : std::make_unique<TQtMainFormDialogs>()),
      fStartEnds(std::move(startEnds)), fStore(*this, std::move(writer)) {
  FormCreate();
}

TQuillonMainForm::~TQuillonMainForm() {
  DeleteEventWatchers(*this);
  DestroyHeaderParts();
  UnregisterCloudForm(this);
  qApp->removeEventFilter(this);
  // The model may already be gone at program end. Only when it exists are its callbacks into this
  // window cleared, so it cannot call a destroyed form.
  if (!QuillonExists())
    return;
  GetQuillon()->OnChange = nullptr;
  GetQuillon()->OnProjectSynchronized = nullptr;
  GetQuillon()->OnCloudError = nullptr;
  GetQuillon()->OnTrayIconAnimate = nullptr;
  GetQuillon()->OnClockNotice = nullptr;
  GetQuillon()->SetTrayIcon(nullptr);
  GetQuillon()->SetImages24(nullptr);
  if (TDesktopAlert* panel = Panel()) {
    TFormDesktopAlert& window = panel->Form();
    window.OnProperties = nullptr;
    window.OnReport = nullptr;
    window.OnTerminate = nullptr;
    panel->SetPopupMenu(nullptr);
  }
}

// The panel may not exist, and callers check for null.
TDesktopAlert* TQuillonMainForm::Panel() const {
  return DesktopAlert(GetQuillon()->DA());
}

// Without a panel nothing is wired. The panel's property, report and terminate requests go to this
// window, and the panel shares the tray menu as its popup.
void TQuillonMainForm::ConnectPanel() {
  TDesktopAlert* panel = Panel();
  if (!panel)
    return;
  panel->SetMainForm(this);
  TFormDesktopAlert& window = panel->Form();
  window.OnProperties = [this](TProjectData* entry) { FormProperties(entry); };
  window.OnReport = [this](TProjectData* entry) { FormReport(entry); };
  window.OnTerminate = [this] { ApplicationOnTerminate(); };
  panel->SetPopupMenu(pmTrayIcon);
}

void TQuillonMainForm::SetLayout(TQUilLayout Value) {
  fLayout = Value;
  if (TDesktopAlert* panel = Panel())
    panel->GetProjects().SetLayout(Value);
  // ApplyState runs after fLayout is set, so whatever depends on the layout is redone with the new
  // value.
  ApplyState();
}

void TQuillonMainForm::ResetPosition() {
  TDesktopAlert* panel = Panel();
  const TJvDesktopAlertPosition position = GetQuillon()->PopupPosition();
  // A custom position has no preset to return to, so it is left where the user placed it.
  if (!panel || position == TJvDesktopAlertPosition::dapCustom)
    return;
  panel->Location().SetPosition(position);
  panel->UpdatePosition();
}

void TQuillonMainForm::FormCreate() {
  CloudDataFolder = GetDataFolder();
  RegisterCloudForm(this);
  SetApplicationMainWindow(this);
  setWindowTitle(QStringLiteral("Quillon"));
  resize(1271, 730);
  setMinimumSize(1024, 600);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  CreateHeader();
  layout->addWidget(pnlHeader);
  CreateUpdateBanner();
  layout->addWidget(pnlUpdate);
  spDebug = new QSplitter(Qt::Vertical, this);
  spDebug->setObjectName(QStringLiteral("spDebug"));
  spDebug->setChildrenCollapsible(false);
  layout->addWidget(spDebug, 1);
  CreatePage();
  CreateProjectList();
  CreateProjectPage();
  spDebug->addWidget(pnlPage);
  mmDebug = new QPlainTextEdit(spDebug);
  mmDebug->setObjectName(QStringLiteral("mmDebug"));
  mmDebug->setReadOnly(true);
  mmDebug->setFrameShape(QFrame::NoFrame);
  QFont memoFont(QStringLiteral("Calibri"));
  memoFont.setPixelSize(11);
  mmDebug->setFont(memoFont);
  QPalette memoPalette = mmDebug->palette();
  memoPalette.setColor(QPalette::Base, ToQColor(0x515166));
  memoPalette.setColor(QPalette::Text, ToQColor(0xC8C8C8));
  mmDebug->setPalette(memoPalette);
  spDebug->addWidget(mmDebug);
  spDebug->setStretchFactor(0, 1);
  // The memo gets 89 pixels and the page the rest of the default height: 730 - 70 - 89 = 571.
  spDebug->setSizes({730 - HeaderHeight - 89, 89});
  // The debug memo starts hidden; the settings page shows or hides it through SetDebugVisible.
  mmDebug->hide();

  // This is read before ScaleFormForDpi and TableFontForDpi below touch the table's font, so it
  // holds the size the table was created with.
  DefaultGridFontSize = pgHourTable->font().pointSize();
  btnHelp->SetGlyphDownColor(ActivePageButtonColor);
  UpdateUser = TUpdateUserType::utFull;
  // The first idle moment checks for updates: the refresher's hourly check counts from the start.
  LastUpdateCheckTime = SteadyNow();

  CreateSettingsPage();
  fInvoices = new TQUILInvoicesFrame(pnlPage);
  AddPageFrame(fInvoices);
  fInvoices->OnInvoiceChanged = [this](TQUILInvoicesFrame*) { fInvoiceChanged = true; };
  // A new client yields its number, and a dialog that gives no client yields an empty string.
  fInvoices->OnNewClient = [](QWidget* Parent) {
    const TQuillonClient* client = TClientDialog::NewClient(Parent);
    return client ? client->Number() : QString();
  };
  fClients = new TQUILClientsFrame(pnlPage);
  AddPageFrame(fClients);

  TRegistry registry(QStringLiteral("\\Software\\Mirel"));
  // When the registry has no QuillonWebView value, fWebViewEnabled keeps its default.
  if (registry.ValueExists(QStringLiteral("QuillonWebView")))
    fWebViewEnabled = registry.ReadBool(QStringLiteral("QuillonWebView"));

  QFont balloonFont(QStringLiteral("Segoe UI Light"), 11);
  balloonFont.setStyleStrategy(QFont::PreferQuality);
  BalloonMessageFont().Font = balloonFont;
  // QFont is a value type, so raising it to 18 points after the assignment changes only the header
  // font.
  balloonFont.setPointSize(18);
  BalloonHeaderFont().Font = balloonFont;
  BalloonHintMaxWidth = ScaleForDpi(300);

  ReportFrame = new TReportFrame(pnlPage);
  SetReportInvoiceDialogFactory([](QWidget* Owner) { return std::make_unique<TProjectInvoicesDialog>(Owner); });
  SetInvoiceReportHooks({[](QWidget* Parent) -> QWidget* { return new TInvoiceReportFrame(Parent); },
                         [](QWidget* Report) { static_cast<TInvoiceReportFrame*>(Report)->Initialize(); }});
  AddPageFrame(ReportFrame);
  CreateHeaderParts();
  CreateIntro();
  ConnectPanelTour();

  auto* save = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_S), this);
  connect(save, &QShortcut::activated, this, [this] { SaveWithFeedback(); });
  auto* find = new QShortcut(QKeySequence(Qt::Key_F3), this);
  connect(find, &QShortcut::activated, this, [this] { FindProjects(); });
  // Every event of the application passes eventFilter from here on; the destructor removes the
  // filter.
  qApp->installEventFilter(this);
  // The session manager asks for the data at a save of the session as at its end: it is saved, and the manager
  // learns whether it was (not while the end's own save waits for the user's answer). The program goes on until the
  // manager ends it (below, in eventFilter).
  connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager& manager) {
    if (fSavingForClose || !Save(TQUILSaveMode::qsmSilent))
      manager.cancel();
  });
  // Quitting without a way out of the program's own is the session's doing: nobody may be there to answer.
  connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { SaveForCloseOnce(true); });

  CreateTrayIcon();
  // TableFontForDpi runs after ScaleFormForDpi, on the fonts that scaling leaves.
  ScaleFormForDpi(this);
  for (QWidget* table : {static_cast<QWidget*>(pgHourTable), static_cast<QWidget*>(fgTotals)})
    table->setFont(TableFontForDpi(table->font(), CurrentPPI));

  CreateClockwork();
  // What the clocks make the model do reaches the journal from the load on; a change the user is to hear of shows.
  GetQuillon()->OnClockNotice = [this](const QString& Text, bool Tell) { ClockNotice(Text, Tell); };

  fLoading = true;
  Load(ProjectFileName(), FirstRunNow(), false);
  fLoading = false;
  // Load can end the program. When it does, nothing below is wired and the constructor returns.
  if (fTerminating)
    return;

  ConnectPanel();
  UpdateTrayIcons(GetQuillon()->InactiveTimerColor());
  GetQuillon()->SetTrayIcon(fTrayIcon.get());
  GetQuillon()->SetImages24(fIcons24.get());
  GetQuillon()->OnTrayIconAnimate = [this](TQuillon*) { TrayIconAnimate(); };
  GetQuillon()->OnChange = [this](TQuillon*) { DataChanged(); };
  GetQuillon()->OnProjectSynchronized = [this](TQuillonProject& Project) { ProjectSynchronized(Project); };
  ConnectCloud();
  // With no target and no selection, UpdateButtons selects the first project, if there is one.
  UpdateButtons(nullptr, false);
  UpdateLookupLists();
  // The project list and the activity table of a large data file take their while: a signal to end that comes
  // meanwhile stops them between two of their pieces (StartLook), and ends the start here.
  if (fStore.EndsLoad())
    return;
  DataChanged();
  SetPageType(TQUILPageType::qptProject);
  if (fIsVisible)
    GetQuillon()->Execute();
  CloudClientVersion = ProgramVersionText();
  Label3->setText(ProgramVersionText() + CloudEndpointCaption() + QStringLiteral(" (x64)"));
  FillFilterLists();
  if (fStore.EndsLoad())
    return;
  // Clearing fStartEnds makes EndRequested return false from here on, so later steps no longer ask
  // whether the start should end.
  fStartEnds = {};
  // The startup timer starts only after a start that was not ended.
  tmStartup->start();
}

void TQuillonMainForm::CreateHeader() {
  pnlHeader = new QFrame(this);
  pnlHeader->setObjectName(QStringLiteral("pnlHeader"));
  pnlHeader->setFixedHeight(HeaderHeight);
  SetWindowColor(pnlHeader, HeaderColor);
  btnProjects = CreatePageButton(pnlHeader, QStringLiteral("btnProjects"), QStringLiteral("Projects"));
  btnReports = CreatePageButton(pnlHeader, QStringLiteral("btnReports"), QStringLiteral("Reports"));
  btnInvoices = CreatePageButton(pnlHeader, QStringLiteral("btnInvoices"), QStringLiteral("Invoices"));
  btnClients = CreatePageButton(pnlHeader, QStringLiteral("btnClients"), QStringLiteral("Clients"));
  btnSettings = CreateSymbolButton(pnlHeader, QStringLiteral("btnSettings"), 0xF013, QString());
  btnCloud = CreateSymbolButton(pnlHeader, QStringLiteral("btnCloud"), 0xF0C2,
                                QStringLiteral("Connection to Quillon Cloud"));
  btnUsers = CreateSymbolButton(pnlHeader, QStringLiteral("btnUsers"), 0xF0C0, QString());
  btnHelp = CreateSymbolButton(pnlHeader, QStringLiteral("btnHelp"), 0xF128, QString());
  btnHelp->SetAllowAllUp(true);
  btnBugReport = CreateSymbolButton(pnlHeader, QStringLiteral("btnBugReport"), 0xF188, QString());
  btnWebView = CreateSymbolButton(pnlHeader, QStringLiteral("btnWebView"), 0xF0AC, QString());
  // Only these six buttons switch pages; help, bug report, cloud and web view are not routed to
  // OnPageChange.
  for (TMiTransparentButton* b : {btnProjects, btnReports, btnInvoices, btnClients, btnSettings, btnUsers})
    b->OnClick = [this](TMiTransparentButton* sender) { OnPageChange(sender); };
}

void TQuillonMainForm::AddPageFrame(QFrame* frame) {
  // Every page frame goes into row 1, the same grid cell as the project area, and starts hidden,
  // so the page shows whichever of them is made visible.
  static_cast<QGridLayout*>(pnlPage->layout())->addWidget(frame, 1, 0);
  frame->hide();
}

void TQuillonMainForm::CreatePage() {
  pnlPage = new QFrame(this);
  pnlPage->setObjectName(QStringLiteral("pnlPage"));
  auto* grid = new QGridLayout(pnlPage);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(0);
  // Row 0 holds the 16-pixel colour bar, and row 1 takes all the remaining height.
  grid->setRowStretch(1, 1);

  shColorBar = new QFrame(pnlPage);
  shColorBar->setObjectName(QStringLiteral("shColorBar"));
  shColorBar->setFixedHeight(16);
  SetWindowColor(shColorBar, clWhite);
  grid->addWidget(shColorBar, 0, 0);

  auto* projectArea = new QWidget(pnlPage);
  auto* row = new QHBoxLayout(projectArea);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  grid->addWidget(projectArea, 1, 0);

  pnlProjectNavigation = new QFrame(projectArea);
  pnlProjectNavigation->setObjectName(QStringLiteral("pnlProjectNavigation"));
  pnlProjectNavigation->setFixedWidth(NavigationDefaultWidth);
  SetWindowColor(pnlProjectNavigation, ListBoxColor);
  auto* navigation = new QVBoxLayout(pnlProjectNavigation);
  navigation->setContentsMargins(0, 0, 0, 0);
  navigation->setSpacing(0);
  AeroPanel2 = new TAeroPanel(pnlProjectNavigation);
  AeroPanel2->setObjectName(QStringLiteral("AeroPanel2"));
  AeroPanel2->SetAeroStyle(TAeroStyle::asNone);
  AeroPanel2->SetColor(AeroPanel2Color);
  AeroPanel2->setFixedHeight(BottomBarHeight);
  navigation->addWidget(AeroPanel2);
  row->addWidget(pnlProjectNavigation);

  pnlProjects = new QFrame(projectArea);
  pnlProjects->setObjectName(QStringLiteral("pnlProjects"));
  SetWindowColor(pnlProjects, clWhite);
  auto* projects = new QVBoxLayout(pnlProjects);
  projects->setContentsMargins(0, 0, 0, 0);
  projects->setSpacing(0);
  AeroPanel1 = new TAeroPanel(pnlProjects);
  AeroPanel1->setObjectName(QStringLiteral("AeroPanel1"));
  AeroPanel1->SetAeroStyle(TAeroStyle::asNone);
  AeroPanel1->SetColor(AeroPanel1Color);
  AeroPanel1->setFixedHeight(BottomBarHeight);
  projects->addWidget(AeroPanel1);
  Label3 = new QLabel(AeroPanel1);
  Label3->setObjectName(QStringLiteral("Label3"));
  QFont versionFont = Label3->font();
  versionFont.setPixelSize(9);
  Label3->setFont(versionFont);
  QPalette versionPalette = Label3->palette();
  versionPalette.setColor(QPalette::WindowText, ToQColor(clSilver));
  Label3->setPalette(versionPalette);
  Label3->move(8, BottomBarHeight - 16);
  row->addWidget(pnlProjects, 1);
}

void TQuillonMainForm::CreateTrayIcon() {
  fIcons = std::make_unique<TCustomImageList>(16, 16);
  fIcons24 = std::make_unique<TCustomImageList>(24, 24);
  fTrayIcon = std::make_unique<TQuillonTrayIcon>(fIcons.get(), fIcons24.get(), this);

  pmTrayIcon = new QMenu(this);
  AddProject1 = pmTrayIcon->addAction(QStringLiteral("Add project..."));
  connect(AddProject1, &QAction::triggered, this, [this] { btnAddProjectClick(); });
  Administer1 = pmTrayIcon->addAction(QStringLiteral("Administer..."));
  connect(Administer1, &QAction::triggered, this, [this] { FormProperties(nullptr); });
  pmTrayIcon->addSeparator();
  ResetPosition1 = pmTrayIcon->addAction(QStringLiteral("Reset position"));
  connect(ResetPosition1, &QAction::triggered, this, [this] { ResetPosition(); });
  pmTrayIcon->addSeparator();
  // The group makes the two layout items exclusive, so checking one unchecks the other.
  auto* layouts = new QActionGroup(pmTrayIcon);
  DefaultLayout1 = pmTrayIcon->addAction(QStringLiteral("Default layout"));
  CompactLayout1 = pmTrayIcon->addAction(QStringLiteral("Compact layout"));
  for (QAction* a : {DefaultLayout1, CompactLayout1}) {
    a->setCheckable(true);
    layouts->addAction(a);
  }
  DefaultLayout1->setChecked(true);
  connect(DefaultLayout1, &QAction::triggered, this, [this] { SetLayout(TQUilLayout::qllDefault); });
  connect(CompactLayout1, &QAction::triggered, this, [this] { SetLayout(TQUilLayout::qllCompact); });
  pmTrayIcon->addSeparator();
  CheckUpdates1 = pmTrayIcon->addAction(QStringLiteral("Check updates"));
  connect(CheckUpdates1, &QAction::triggered, this, [this] { CheckForUpdates(); });
  pmTrayIcon->addSeparator();
  CloseQuillon1 = pmTrayIcon->addAction(QStringLiteral("Close Quillon"));
  connect(CloseQuillon1, &QAction::triggered, this, [this] { ApplicationOnTerminate(); });

  UpdateTrayIcons(GetQuillon()->InactiveTimerColor());
  fTrayIcon->Tray().setContextMenu(pmTrayIcon);
  fTrayIcon->Tray().show();
}

void TQuillonMainForm::UpdateTrayIcons(TColor Color) {
  fTrayColor = Color;
  fIcons->Clear();
  fIcons24->Clear();
  // Four animation frames are drawn in both sizes in the given colour. Setting the current index
  // again makes the tray take up the new images, and the window icon follows the tray's.
  for (int frame = 0; frame < 4; ++frame) {
    fIcons->Add(TrayIconFrame(16, frame, Color));
    fIcons24->Add(TrayIconFrame(24, frame, Color));
  }
  fTrayIcon->SetIconIndex(fTrayIcon->IconIndex());
  setWindowIcon(fTrayIcon->Tray().icon());
}

void TQuillonMainForm::TrayMessage(const QString& text) {
  // The warning is shown for 15000 ms, 15 seconds.
  ShowTrayMessage(QStringLiteral("Quillon"), text, QSystemTrayIcon::Warning, 15000);
}

bool TQuillonMainForm::TrayShowsMessages() const {
  // Messages need the icon shown, a notification area and message support; if any one is missing
  // the result is false.
  return fTrayIcon->Tray().isVisible() && QSystemTrayIcon::isSystemTrayAvailable() &&
         QSystemTrayIcon::supportsMessages();
}

void TQuillonMainForm::hideEvent(QHideEvent* event) {
  // Hints are cancelled whenever the window hides, so none stays on screen without the window.
  QuickHelpIntro().CancelHints();
  QWidget::hideEvent(event);
}

void TQuillonMainForm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Each show on the project page asks for the project intro; FormShow runs only on the first
  // show, guarded by fShown.
  if (fPageType == TQUILPageType::qptProject)
    QuickHelpIntro().Execute(QStringLiteral("Project"), 1000);
  if (!fShown) {
    fShown = true;
    FormShow();
  }
}

void TQuillonMainForm::FormShow() {
  const TQUilFontType type = GetQuillon()->FontType();
  // The default font type needs no font change.
  if (type == TQUilFontType::ftSegoe)
    return;
  const QString heading = FontNames[static_cast<size_t>(type)];
  const QString light = LightFontNames[static_cast<size_t>(type)];
  for (QWidget* w : {static_cast<QWidget*>(this), static_cast<QWidget*>(ReportFrame), static_cast<QWidget*>(fSettings)}) {
    ReplaceControlFonts(w, QStringLiteral("Segoe UI"), heading, TFontStyles{TFontStyle::fsBold},
                        TFontStyles{TFontStyle::fsBold});
    ReplaceControlFonts(w, QStringLiteral("Segoe UI Light"), light, TFontStyles{}, TFontStyles{});
  }
  // The page buttons get the light family set directly, keeping their pixel size.
  for (TMiTransparentButton* b : {btnProjects, btnReports, btnInvoices, btnClients}) {
    QFont font = b->font();
    font.setFamily(light);
    b->setFont(font);
  }
}

void TQuillonMainForm::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  FormResize();
}

void TQuillonMainForm::changeEvent(QEvent* event) {
  // The window repaints when it becomes active, and hints are cancelled when it is minimised.
  if (event->type() == QEvent::ActivationChange && isActiveWindow())
    update();
  if (event->type() == QEvent::WindowStateChange && isMinimized())
    QuickHelpIntro().CancelHints();
  QWidget::changeEvent(event);
}

void TQuillonMainForm::FormResize() {
  // Buttons are listed right to left, matching HeaderButtonLefts: at width 1271, btnSettings goes
  // to 1223 and a visible btnHelp to 1183. Hidden buttons are not moved.
  const std::vector<TMiTransparentButton*> order = {btnSettings, btnHelp,    btnBugReport, btnWebView, btnUsers,
                                                    btnCloud,    btnClients, btnInvoices,  btnReports, btnProjects};
  std::vector<THeaderButtonSlot> places;
  for (TMiTransparentButton* b : order)
    places.push_back({b->width(), !b->isHidden()});
  const std::vector<int> lefts = HeaderButtonLefts(width(), places);
  for (size_t i = 0; i < order.size(); ++i)
    if (places[i].visible)
      order[i]->move(lefts[i], HeaderButtonTop);
}

void TQuillonMainForm::OnPageChange(TMiTransparentButton* sender) {
  if (sender == btnProjects)
    SetPageType(TQUILPageType::qptProject);
  else if (sender == btnSettings)
    SetPageType(TQUILPageType::qptConfig);
  else if (sender == btnReports) {
    // A report project set elsewhere does not carry over into the reports page opened from the
    // header.
    fReportProject = nullptr;
    SetPageType(TQUILPageType::qptReport);
  }
  else if (sender == btnInvoices)
    SetPageType(TQUILPageType::qptInvoices);
  else if (sender == btnClients)
    SetPageType(TQUILPageType::qptClients);
  else if (sender == btnUsers)
    SetPageType(TQUILPageType::qptUsers);
}

// The caption and the cursor say that the data is being saved until the last save asked for here has ended; the
// window takes input meanwhile.
void TQuillonMainForm::SaveWithFeedback() {
  // fSavesShown counts the saves under way, and only the first one stores the caption and sets the
  // busy cursor. Two quick Ctrl+S presses count 1, then 2. The first save's end brings the count
  // to 1 and returns; the second's brings it to 0 and restores the caption and cursor.
  if (fSavesShown++ == 0) {
    fCaptionBeforeSave = windowTitle();
    setWindowTitle(fCaptionBeforeSave + QStringLiteral(" - Saving..."));
    QApplication::setOverrideCursor(Qt::BusyCursor);
  }
  SaveInBackground(TQUILSaveMode::qmsMessageOnError, [this](bool) {
    if (--fSavesShown > 0)
      return;
    QApplication::restoreOverrideCursor();
    setWindowTitle(fCaptionBeforeSave);
  });
}

void TQuillonMainForm::FindProjects() {
  if (TryFocus(edFindProjects))
    edFindProjects->selectAll();
}

void TQuillonMainForm::AddWheelFocusControl(QWidget* control) {
  // Controls are held by QPointer, so one destroyed later reads as null and HandleMouseWheel skips
  // it.
  fWheelFocusControls.emplace_back(control);
}

bool TQuillonMainForm::eventFilter(QObject* watched, QEvent* event) {
  // The session manager ends the program (XSMP's Die) by a Quit event to the application; the program itself ends
  // through Terminate, which sends none.
  if (watched == qApp && event->type() == QEvent::Quit) {
    NoteSessionManagersEnd();
    EndSessionRequested();
    return true;
  }
  // A click in the hour table's viewport asks for the project grid hint.
  if (event->type() == QEvent::MouseButtonPress && pgHourTable && watched == pgHourTable->viewport())
    QuickHelpIntro().Execute(QStringLiteral("ProjectGrid"), 100);
  // Wheel events are handled only while this window is active. On the project page the focus moves
  // but the event goes on. The report and invoices pages swallow the event when their handler used
  // it.
  if (event->type() == QEvent::Wheel && isActiveWindow()) {
    const auto* wheel = static_cast<QWheelEvent*>(event);
    if (fPageType == TQUILPageType::qptProject)
      HandleMouseWheel(wheel->globalPosition().toPoint());
    else if (fPageType == TQUILPageType::qptReport &&
             ReportFrame->HandleMouseWheel(wheel->globalPosition().toPoint(), wheel->angleDelta().y()))
      return true;
    else if (fPageType == TQUILPageType::qptInvoices &&
             fInvoices->HandleMouseWheel(wheel->globalPosition().toPoint(), wheel->angleDelta().y()))
      return true;
  }
  return QWidget::eventFilter(watched, event);
}

void TQuillonMainForm::HandleMouseWheel(const QPoint& globalPos) {
  // Each visible registered control under the cursor takes the focus in turn, so the last match in
  // the list keeps it.
  for (const QPointer<QWidget>& control : fWheelFocusControls)
    if (control && control->isVisible() && control->rect().contains(control->mapFromGlobal(globalPos)))
      TryFocus(control);
}

void TQuillonMainForm::closeEvent(QCloseEvent* event) {
  // Only a terminating program lets the window close, after the close save; otherwise closing just
  // hides it and the program goes on.
  if (fTerminating) {
    SaveForCloseOnce(false);
    event->accept();
    return;
  }
  event->ignore();
  hide();
}

void TQuillonMainForm::SaveForCloseOnce(bool EndSession) {
  // Ending is emitted on every call, even when the save is already done or under way.
  emit Ending();
  if (fStore.SavedForClose())
    return;
  if (fSavingForClose) {
    // The save for close under way may wait for the user's answer: at a session end it asks nothing more and ends
    // as the session's, now when it waits.
    if (EndSession)
      fStore.EndSession();
    return;
  }
  // fSavingForClose marks the save as under way, so a nested call does not save again. The store
  // then records that the close save is done, and later calls return at once.
  fSavingForClose = true;
  SaveForClose(EndSession);
  fSavingForClose = false;
  fStore.SetSavedForClose(true);
}

void TQuillonMainForm::ApplicationOnTerminate() {
  // The tray menu's close item and the panel's terminate request both end here: save once, then
  // quit.
  SaveForCloseOnce(false);
  Terminate();
}

void TQuillonMainForm::EndSessionRequested() {
  // Nobody may be there to answer: the questions open now end unanswered, and the program goes on to its end.
  CloseOpenQuestions();
  SaveForCloseOnce(true);
  Terminate();
}

void TQuillonMainForm::AttachSessionEvents(TSessionEvents& events) {
  connect(&events, &TSessionEvents::Suspending, this, [this] { PowerSuspend(); });
  connect(&events, &TSessionEvents::Resumed, this, [this] { PowerResume(); });
  // A system shutdown takes the same path as the session manager's end.
  connect(&events, &TSessionEvents::ShutdownRequested, this, [this] { EndSessionRequested(); });
}

void TQuillonMainForm::InstanceMessageReceived() {
  QSystemTrayIcon& tray = fTrayIcon->Tray();
  // The tray icon is hidden and shown again, and the model's Execute runs unless the panel exists
  // and is already showing.
  tray.hide();
  tray.show();
  TJvDesktopAlert* panel = GetQuillon()->DA();
  if (!panel || !panel->Showing())
    GetQuillon()->Execute();
  // Without a notification area and without a panel nothing else of the program can be reached.
  if (!panel && !QSystemTrayIcon::isSystemTrayAvailable())
    FormProperties(nullptr);
}

void TQuillonMainForm::Terminate() {
  // fTerminating lets closeEvent accept the close, and exit(0) ends the application's event loop.
  fTerminating = true;
  emit Ending();
  QCoreApplication::exit(0);
}

bool TQuillonMainForm::EndRequested(TStartStep step) {
  // Returns false when no callback is set, which includes every call after FormCreate has cleared
  // it.
  return fStartEnds && fStartEnds(step);
}

TStartLook TQuillonMainForm::StartLook(TStartStep step) {
  // The look goes on as long as no end is requested for this step.
  return TStartLook([this, step] { return !EndRequested(step); });
}

void TQuillonMainForm::ProcessMessages(int milliseconds) {
  // A nested event loop runs for the given time. Events, timers and input are handled meanwhile,
  // so the code around the call must allow re-entry.
  QEventLoop loop;
  QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
  loop.exec();
}
