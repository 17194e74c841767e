// The main window's settings page: what the page reads and changes of the window, its backup list renewed when a
// save ends, and the reload after a restored backup or a moved data folder.

#include "quillonMainFormUnit.h"

#include "QuillonAlert.h"
#include "QuickHelpIntro.h"
#include "QuillonListBox.h"
#include "QuillonProjectMenu.h"
#include "model/QuillonUnit.h"
#include "reports/QuillonClientsFrameUnit.h"
#include "reports/QuillonInvoicesFrameUnit.h"
#include "reports/QuillonPriceChange.h"
#include "reports/QuillonReportFrame.h"

#include <QPlainTextEdit>

void TQuillonMainForm::CreateSettingsPage() {
  fSettings = new TQUILSettingsFrame(pnlPage);
  AddPageFrame(fSettings);
  TSettingsWindow& window = fSettings->Window;
  window.DataFileName = [this] { return ProjectFileName(); };
  window.WriteDataCopy = [this](const QString& FileName, QString& Error) { return WriteDataCopy(FileName, Error); };
  window.HoldSaves = [this](bool Hold) { fStore.HoldSaves(Hold); };
  window.LastSaveTime = [this] { return LastSaveTime(); };
  window.UpdateUser = [this] { return static_cast<int32_t>(UpdateUser); };
  window.SetUpdateUser = [this](int32_t Value) {
    UpdateUser = EnumFromInt(Value, TUpdateUserType::utAlpha, TUpdateUserType::utFull);
  };
  window.Grouping = [this] { return lbProjects->Grouping(); };
  window.SetGrouping = [this](TQuillonListBoxGrouping Value) { lbProjects->SetGrouping(Value); };
  window.DebugVisible = [this] { return !mmDebug->isHidden(); };
  window.SetDebugVisible = [this](bool Value) { mmDebug->setVisible(Value); };
  window.UseInvoicesChanged = [this](bool) { ApplyState(); };
  fSettings->OnTaskChanged = [this] { TaskChanged(); };
  fSettings->OnUpdateTaskList = [this] { UpdateLookupLists(); };
  fSettings->OnLoadSettings = [this] { ReloadSettings(); };
  fSettings->OnSaveSettings = [this](bool& SaveResult) { SaveResult = Save(TQUILSaveMode::qmsMessageOnError); };
  fSettings->OnSaveInBackground = [this](TDataFileStore::TSaveDone Done) {
    SaveInBackground(TQUILSaveMode::qmsMessageOnError, std::move(Done));
  };
  fSettings->OnProjectListNeedsUpdate = [this] { ProjectListNeedsUpdate(); };
  fSettings->QueryPriceChange = [this](const QString& TaskName) {
    TQueryPriceChangeDialog dialog(this);
    dialog.SetTaskName(TaskName);
    if (dialog.Execute())
      RefreshProjectPage();
  };
  fSettings->IntroHintsEnabled = [] { return QuickHelpIntro().Enabled(); };
  fSettings->SetIntroHintsEnabled = [](bool Value) { QuickHelpIntro().SetEnabled(Value); };
  fSettings->ResetIntroHints = [] { QuickHelpIntro().Reset(); };
  fSettings->OnCloudConnectionChange = [this] { SettingsCloudConnectionChange(); };
  fSettings->OnCloudRefresh = [this] { CloudFullRefresh(); };
}

void TQuillonMainForm::SaveEnded() {
  if (fSettings && fPageType == TQUILPageType::qptConfig)
    fSettings->UpdateBackupList();
}

void TQuillonMainForm::ReloadSettings() {
  const TQuillonProject* shown = GetSelectedProject();
  const QString selected = shown ? shown->Name() : QString();
  if (TDesktopAlert* panel = Panel()) {
    panel->Close(true);
    panel->GetProjects().Clear();
  }
  Load(ProjectFileName(), false, false);
  if (fTerminating)
    return;
  UpdateButtons(selected.isEmpty() ? nullptr : GetQuillon()->Projects().GetByName(selected), true);
  UpdateLookupLists();
  DataChanged();
  SetPageType(TQUILPageType::qptProject);
  if (fIsVisible)
    GetQuillon()->Execute();
  // A timer that ran when the file was saved runs on (or asks, after a long break), as at a start.
  GetQuillon()->WakeUp();
}

void TQuillonMainForm::ForgetModelObjects() {
  fPopupProject = nullptr;
  fReportProject = nullptr;
  if (TProjectMenuFrame* menu = ProjectMenu()) {
    menu->SetProject(nullptr);
    menu->CloseDropDown();
  }
  lbProjects->ForgetProjects();
  // The page shows no project: the activity table and its list are emptied, the web pane closes.
  ProjectSelected();
  ReportFrame->ForgetModelObjects();
  fInvoices->ForgetModelObjects();
  fClients->ForgetModelObjects();
}
