// The main window and the data file: its own keys in the data tree, the questions of loading, and the saves.

#include "quillonMainFormUnit.h"

#include "reports/QuillonInvoicesFrameUnit.h"
#include "QuickHelpIntro.h"

#include "QuillonAlert.h"
#include "QuillonListBox.h"
#include "base/SysUtils.h"
#include "cloud/QuillonCloud.h"
#include "controls/MirelTransparentButton.h"
#include "controls/ProgressWindow.h"
#include "controls/QuickHelpBalloon.h"
#include "grid/FloatGridFormat.h"
#include "model/QuillonCloudServices.h"
#include "model/QuillonUnit.h"
#include "platform/DataFolderLock.h"
#include "treefile/TreeFiler.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QThread>
#include <QWindow>

namespace {

// Shows that the data is being saved at exit: an open menu is closed and what lay under it painted again, and
// a window with a moving bar (no Cancel: the save is never cut short) stays while the save runs.
class TSavingWindow {
public:
  TSavingWindow() {
    while (QWidget* popup = QApplication::activePopupWidget())
      popup->close();
    fDialog = std::make_unique<QProgressDialog>(QStringLiteral("Quillon is saving your data..."), QString(), 0, 0);
    fDialog->setWindowTitle(QStringLiteral("Quillon"));
    fDialog->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    fDialog->setWindowModality(Qt::ApplicationModal);
    fDialog->setCancelButton(nullptr);
    fDialog->setMinimumDuration(0);
    fDialog->setMinimumWidth(320);
    fDialog->show();
    // Painted before the save takes the program's thread: the window is on the screen once it is exposed.
    QElapsedTimer waited;
    waited.start();
    do
      QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
    while (!(fDialog->windowHandle() && fDialog->windowHandle()->isExposed()) && waited.elapsed() < 1000);
    fDialog->repaint();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  }
  TSavingWindow(const TSavingWindow&) = delete;
  TSavingWindow& operator=(const TSavingWindow&) = delete;

private:
  std::unique_ptr<QProgressDialog> fDialog;
};

}  // namespace

bool TQuillonMainForm::FirstRunNow() {
  return IsFirstRun(GetDataFolder(), IncludeTrailingPathDelimiter(GetSettingsFolder()) + QStringLiteral("settings.xml"));
}

void TQuillonMainForm::Load(const QString& FileName, bool FirstRun, bool Locate) {
  fIsVisible = true;
  fLayout = TQUilLayout::qllDefault;
  const bool wasLoading = fLoading;
  fLoading = true;
  fStore.Load(FileName, FirstRun, Locate);
  fLoading = wasLoading;
  if (fTerminating)
    return;
  if (TDesktopAlert* panel = Panel())
    panel->GetProjects().SetLayout(fLayout);
  ApplyState();
  // What the model had to change while reading (damaged values, older keys) is told once.
  const QString problems = GetQuillon()->LoadProblems();
  GetQuillon()->ClearLoadProblems();
  if (!problems.isEmpty())
    fDialogs->ShowWarning(problems);
  TellCloudPasswordExposure();
}

bool TQuillonMainForm::Save(TQUILSaveMode Mode) {
  // Nothing is saved while a load is under way: the model is not the file's yet.
  if (fLoading)
    return false;
  return fStore.Save(Mode);
}

bool TQuillonMainForm::SaveInBackground(TQUILSaveMode Mode, TDataFileStore::TSaveDone Done) {
  if (fLoading) {
    if (Done)
      Done(false);
    return false;
  }
  return fStore.SaveInBackground(Mode, std::move(Done));
}

bool TQuillonMainForm::WriteDataCopy(const QString& FileName, QString& Error) {
  if (fLoading) {
    Error = QStringLiteral("the data is being loaded");
    return false;
  }
  return fStore.WriteCopy(FileName, Error);
}

bool TQuillonMainForm::SaveForClose(bool EndSession) {
  if (fLoading)
    return false;
  bool saved = false;
  {
    const TSavingWindow saving;
    saved = fStore.SaveForClose(EndSession);
  }
  // After the save, so that a service that does not answer holds up no save: what the post does not get to the
  // service stays pending in the saved file and goes with the next start's synchronisation.
  TQuillon* quillon = GetQuillon();
  if (quillon->CloudConnectionMode() == TQuillonConnectionMode::cmConnected &&
      quillon->HasPendingCloudModifications()) {
    QApplication::setOverrideCursor(Qt::BusyCursor);
    TQuillonCloudFacade::PostAtEnd(EndPostSeconds);
    QApplication::restoreOverrideCursor();
  }
  return saved;
}

void TQuillonMainForm::RunSaving(const std::function<void()>& work) {
  RunAnswering(work);
}

bool TQuillonMainForm::Backup() {
  return fStore.Backup();
}

void TQuillonMainForm::PowerSuspend() {
  // The running activity stops at this moment and is saved before the machine may sleep (the handlers of the
  // suspend run while the program holds its delay lock): a battery that runs out asleep loses nothing of it.
  const bool running = GetQuillon()->ActiveActivity() != nullptr;
  GetQuillon()->Sleep();
  if (running)
    Save(TQUILSaveMode::qsmSilent);
}

void TQuillonMainForm::PowerResume() {
  GetQuillon()->WakeUp();
}

QString TQuillonMainForm::ProjectFileName() {
  return TQuillon::GetProjectFileName();
}

bool TQuillonMainForm::GetBinFile(bool reload) {
  return ::GetBinFile(reload);
}

void TQuillonMainForm::SetBinFile(bool value) {
  ::SetBinFile(value);
}

int TQuillonMainForm::BackupInterval() {
  return static_cast<int>(GetQuillon()->BackupInterval());
}

QString TQuillonMainForm::VersionText() {
  return ProgramVersionText();
}

void TQuillonMainForm::WriteModel(TTreeFilerNode& root, TQuillonActivitySnapshot* activities) {
  GetQuillon()->Purge();
  // The open invoices are written with the lines their booked activities give now.
  GetQuillon()->Invoices().UpdateInvoiceItems(nullptr);
  GetQuillon()->WriteToFiler(root, activities);
}

qsizetype TQuillonMainForm::ActivityCount() {
  qsizetype count = 0;
  const TQuillonProjectList& projects = GetQuillon()->Projects();
  for (qsizetype i = 0; i < projects.Count(); ++i)
    count += projects.GetProject(i)->Activities().Count();
  return count;
}

void TQuillonMainForm::WriteWindowKeys(TTreeFilerNode& root, int archiveNr) {
  // The memo as the window shows it: "Cloud debug" on the settings page shows and hides it.
  root.WriteBool(QStringLiteral("Debug"), !mmDebug->isHidden());
  root.WriteInteger(QStringLiteral("Top"), y());
  root.WriteInteger(QStringLiteral("Left"), x());
  root.WriteInteger(QStringLiteral("Width"), width());
  root.WriteInteger(QStringLiteral("Height"), height());
  root.WriteInteger(QStringLiteral("UpdateUser"), static_cast<int32_t>(UpdateUser));
  root.WriteInteger(QStringLiteral("ProjectGrouping"), static_cast<int32_t>(lbProjects->Grouping()));
  root.WriteInteger(QStringLiteral("ArchiveNr"), archiveNr);
  TTreeFilerNode* widths = root.GetNodeByName(QStringLiteral("ColumnWidths"));
  for (int i = 0; i < ColumnWidths.Count(); ++i)
    widths->WriteInteger(ColumnWidths.Names(i), ColumnWidths.GetByIndex(i));
  // While a load is under way (its save at once) the panel is not shown yet: it shows as the file says.
  TDesktopAlert* panel = fLoading ? nullptr : Panel();
  root.WriteBool(QStringLiteral("PopupVisible"), panel ? panel->Showing() : fIsVisible);
  root.WriteInteger(QStringLiteral("Layout"), static_cast<int32_t>(panel ? panel->GetProjects().Layout() : fLayout));
  root.WriteBool(QStringLiteral("HelpEnabled"), btnHelp->Down());
  root.WriteBool(QStringLiteral("IncludeSeconds"), GridIncludeSeconds);
  root.WriteString(QStringLiteral("InvoiceTemplateDLL"), fInvoices->TemplateDLL());
  QuickHelpIntro().WriteToFiler(*root.GetNodeByName(QStringLiteral("IntroHints")));
}

int TQuillonMainForm::ReadWindowKeys(TTreeFilerNode& root) {
  int top = root.ReadInteger(QStringLiteral("Top"), y());
  int left = root.ReadInteger(QStringLiteral("Left"), x());
  int w = root.ReadInteger(QStringLiteral("Width"), width());
  int h = root.ReadInteger(QStringLiteral("Height"), height());
  KeepOnDesktop(left, top, w, h, DesktopRect());
  move(left, top);
  resize(w, h);
  mmDebug->setVisible(root.ReadBool(QStringLiteral("Debug"), false));
  if (root.GetNodeExists(QStringLiteral("ColumnWidths"))) {
    TTreeFilerNode* widths = root.GetNodeByName(QStringLiteral("ColumnWidths"));
    for (int i = 0; i < widths->NodeCount(); ++i) {
      const TTreeFilerNode* column = widths->GetNodeByIndex(i);
      ColumnWidths.SetByName(column->Name(), column->AsInteger());
    }
  }
  UpdateUser = EnumFromInt(root.ReadInteger(QStringLiteral("UpdateUser"), static_cast<int32_t>(UpdateUser)),
                           TUpdateUserType::utAlpha, TUpdateUserType::utFull);
  lbProjects->SetGrouping(EnumFromInt(root.ReadInteger(QStringLiteral("ProjectGrouping"),
                                                      static_cast<int32_t>(lbProjects->Grouping())),
                                      TQuillonListBoxGrouping::lbgCategory, lbProjects->Grouping()));
  int archiveNr = root.ReadInteger(QStringLiteral("ArchiveNr"), fStore.ArchiveNr());
  if (archiveNr < 0 || archiveNr > 2)
    archiveNr = 0;
  btnHelp->SetDown(root.ReadBool(QStringLiteral("HelpEnabled"), false));
  ShowAllHints = btnHelp->Down();
  fIsVisible = root.ReadBool(QStringLiteral("PopupVisible"), true);
  fLayout = EnumFromInt(root.ReadInteger(QStringLiteral("Layout"), 0), TQUilLayout::qllCompact,
                        TQUilLayout::qllDefault);
  return archiveNr;
}

void TQuillonMainForm::ReadModel(TTreeFilerNode& root) {
  ForgetModelObjects();
  GetQuillon()->ReadFromFiler(root);
  QuickHelpIntro().CancelHints();
  if (root.GetNodeExists(QStringLiteral("IntroHints")))
    QuickHelpIntro().ReadFromFiler(*root.GetNodeByName(QStringLiteral("IntroHints")));
  GridIncludeSeconds = root.ReadBool(QStringLiteral("IncludeSeconds"), GridIncludeSeconds);
  fInvoices->SetTemplateDLL(root.ReadString(QStringLiteral("InvoiceTemplateDLL"), fInvoices->TemplateDLL()));
}

void TQuillonMainForm::CreateInitialContent() {
  // The data of another file may be on screen (a reload that continues with an empty configuration): the first-run
  // content goes into a model emptied as a data file without content empties it.
  TTreeFilerNode empty;
  ReadModel(empty);
  GetQuillon()->CreateInitialProjects();
  const QList<QScreen*> screens = QGuiApplication::screens();
  if (screens.isEmpty())
    return;
  const QRect monitor = screens.first()->geometry();
  move(monitor.x() + (monitor.width() - width()) / 2, monitor.y() + (monitor.height() - height()) / 2);
}

TDataFileHost::TRecoveryAnswer TQuillonMainForm::AskLoadRecovery(const QString& text, TRecoveryAnswer preferred) {
  return fDialogs->AskLoadRecovery(text, preferred);
}

TDataFileHost::TUnwritableAnswer TQuillonMainForm::AskUnwritableFile(const QString& text, bool canTakeOver) {
  return fDialogs->AskUnwritableFile(text, canTakeOver);
}

TDataFileHost::TMissingAnswer TQuillonMainForm::AskMissingFile(const QString& text, const QStringList& copies,
                                                              int& chosen) {
  return fDialogs->AskMissingFile(text, copies, chosen);
}

QString TQuillonMainForm::LocateFile() {
  return fDialogs->LocateFile();
}

int TQuillonMainForm::ChooseCopy(const QString& text, const QStringList& copies) {
  return fDialogs->ChooseCopy(text, copies);
}

TDataFileHost::TExitSaveAnswer TQuillonMainForm::AskExitSaveFailed(const QString& text) {
  return fDialogs->AskExitSaveFailed(text);
}

QString TQuillonMainForm::ChooseFolder() {
  return fDialogs->ChooseFolder();
}

QStringList TQuillonMainForm::EmergencyFolders() {
  return EmergencyFoldersFor(GetDataFolder());
}

bool TQuillonMainForm::HoldsDataFolder() {
  const TDataFolderLock* lock = HeldDataFolderLock();
  return lock && lock->Locked() &&
         QDir::cleanPath(lock->Folder()) == QDir::cleanPath(QFileInfo(ProjectFileName()).absolutePath());
}

void TQuillonMainForm::ShowError(const QString& text) {
  fDialogs->ShowError(text);
}

void TQuillonMainForm::ShowInformation(const QString& text) {
  fDialogs->ShowInformation(text);
}

void TQuillonMainForm::ReportSilentSaveFailure(const QString& text) {
  if (TrayShowsMessages())
    TrayMessage(text);
  else
    fDialogs->ShowError(text);
}

void TQuillonMainForm::WriteToJournal(const QString& text) {
  PrintToJournal(text);
}
