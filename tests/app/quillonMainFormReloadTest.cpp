// The data loaded again while the program runs (a restored backup, a moved data folder): the program goes on with
// the loaded data on every page, the same project selected where the data has it.

#include "MainFormFixture.h"
#include "app/QuillonListBox.h"
#include "app/QuillonProjectButtons.h"
#include "app/QuillonSettings.h"
#include "app/RelocateFrom.h"
#include "controls/Dialogs.h"
#include "controls/MirelTransparentButton.h"
#include "grid/FloatGrid.h"
#include "model/QuillonClients.h"
#include "model/QuillonInvoices.h"
#include "model/QuillonUnit.h"
#include "platform/DataFolderLock.h"
#include "reports/QuillonClientsFrameUnit.h"
#include "reports/QuillonInvoicesFrameUnit.h"
#include "reports/QuillonReportFrame.h"
#include "support/Wait.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Looks the name up in the current model on every call, so it follows a reload instead of holding
// an old pointer.
TQuillonProject* Project(const QString& Name) {
  return GetQuillon()->Projects().GetByName(Name);
}

// False for null and for any project not in the current list, such as one from the data loaded
// before.
bool InModel(const TQuillonProject* Project) {
  return Project && GetQuillon()->Projects().IndexOf(Project) >= 0;
}

// Reuses a project of that name if there is one, else adds one. Each activity lasts 1.0 / 24 of a
// day, an hour, and the i-th starts i + 1 days before Start, so three activities start 1, 2 and 3
// days back.
TQuillonProject* AddProject(const QString& Name, int Activities, TDateTime Start) {
  TQuillonProject* project = Project(Name);
  if (!project) {
    project = GetQuillon()->Projects().Add();
    project->SetUniqueName(Name);
  }
  for (int i = 0; i < Activities; ++i) {
    TQuillonActivity* activity = project->Activities().Add(true);
    activity->SetStartTime(Start - 1 - i);
    activity->SetEndTime(activity->StartTime() + 1.0 / 24);
  }
  return project;
}

// Sorted, so the comparison with ModelProjects ignores the list's grouping order.
QStringList ListedProjects(const TQuillonMainForm& f) {
  QStringList names;
  for (qsizetype i = 0; i < f.lbProjects->Items().Count(); ++i)
    if (const TQuillonProject* project = f.lbProjects->Items().ProjectAt(i))
      names << project->Name();
  names.sort();
  return names;
}

QStringList ModelProjects() {
  QStringList names;
  for (qsizetype i = 0; i < GetQuillon()->Projects().Count(); ++i)
    names << GetQuillon()->Projects().GetProject(i)->Name();
  names.sort();
  return names;
}

// The projects whose boxes are checked on the report page.
QStringList ReportProjects(const TQuillonMainForm& f) {
  QStringList names;
  for (const TReportCheckItem& item : f.ReportFrame->FilterState().Projects.Items)
    if (item.Checked) {
      // Each checked entry must point into the current model, not at a project from the data
      // loaded before.
      EXPECT_TRUE(InModel(static_cast<TQuillonProject*>(item.Object))) << item.Text.toStdString();
      names << item.Text;
    }
  return names;
}

// Every page shows something of the model: the project selected, the report over it and another project, the
// first invoice and the first client; then the settings page.
void VisitEveryPage(TQuillonMainForm& f, const QString& Selected, const QString& Other) {
  f.UpdateButtons(Project(Selected), true);
  ASSERT_EQ(f.GetSelectedProject(), Project(Selected));
  f.SetPageType(TQUILPageType::qptReport);
  const int builds = f.ReportFrame->BuildCount();
  QListWidget* list = f.ReportFrame->clbProjects;
  // Row 0 is left alone; the other project is checked from row 1 on, which starts a new report
  // build.
  for (int r = 1; r < list->count(); ++r)
    if (list->item(r)->text() == Other)
      list->item(r)->setCheckState(Qt::Checked);
  ASSERT_EQ(ReportProjects(f), (QStringList{Selected, Other}));
  // A higher build count and no build in progress mean the report over both projects has finished.
  ASSERT_TRUE(WaitUntil([&] { return f.ReportFrame->BuildCount() > builds && !f.ReportFrame->Building(); }));
  if (!GetQuillon()->Invoices().IsEmpty())
    f.ShowInvoice(GetQuillon()->Invoices().GetInvoice(0)->Number());
  if (GetQuillon()->Clients().Count() > 0)
    f.fClients->SelectClient(GetQuillon()->Clients().GetClient(0)->GetDisplayText());
  f.SetPageType(TQUILPageType::qptClients);
  f.SetPageType(TQUILPageType::qptConfig);
}

// What the window shows after the reload is the model's, and every page works on it.
void ExpectRunningOnTheModel(TQuillonMainForm& f, TDesktopAlert& Panel, const QString& Selected) {
  ASSERT_FALSE(f.Terminating());
  EXPECT_EQ(f.PageType(), TQUILPageType::qptProject);
  EXPECT_EQ(ListedProjects(f), ModelProjects());
  TQuillonProject* selected = f.GetSelectedProject();
  ASSERT_TRUE(InModel(selected));
  EXPECT_EQ(selected->Name(), Selected);
  // The hour table holds exactly the selected project's activities, each pointing back to it.
  EXPECT_EQ(f.HourTableList().Count(), selected->Activities().Count());
  for (qsizetype i = 0; i < f.HourTableList().Count(); ++i)
    EXPECT_EQ(f.HourTableList().GetActivity(i)->Project(), selected);
  EXPECT_EQ(f.Edit1->text(), Selected);
  // The panel has one button per project, each carrying a project of the current model.
  TPanelProjectButtons& buttons = Panel.GetProjects();
  EXPECT_EQ(buttons.Count(), GetQuillon()->Projects().Count());
  for (int i = 0; i < buttons.Count(); ++i)
    EXPECT_TRUE(InModel(dynamic_cast<TQuillonProject*>(buttons.GetButton(i)->Data())));

  // Opening the report page again narrows the checks to the selected project alone and must yield
  // a finished report with objects.
  QTest::mouseClick(f.btnReports, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(ReportProjects(f), QStringList{Selected});
  EXPECT_TRUE(WaitUntil([&f] { return !f.ReportFrame->Building() && !f.ReportFrame->Objects().empty(); }));
  QTest::mouseClick(f.btnInvoices, Qt::LeftButton, {}, QPoint(5, 5));
  for (int r = 0; r < f.fInvoices->lbInvoices->count(); ++r)
    EXPECT_GE(GetQuillon()->Invoices().IndexOf(static_cast<TQuillonInvoice*>(
                  f.fInvoices->lbInvoices->item(r)->data(Qt::UserRole).value<void*>())),
              0);
  QTest::mouseClick(f.btnClients, Qt::LeftButton, {}, QPoint(5, 5));
  if (const TQuillonClient* shown = f.fClients->Shown()) {
    const TQuillonClientList& clients = GetQuillon()->Clients();
    bool listed = false;
    for (qsizetype i = 0; i < clients.Count(); ++i)
      listed = listed || clients.GetClient(i) == shown;
    EXPECT_TRUE(listed);
  }
  QTest::mouseClick(f.btnProjects, Qt::LeftButton, {}, QPoint(5, 5));
  // Back on the projects page, the selection is still the same object.
  EXPECT_EQ(f.GetSelectedProject(), selected);
}

}  // namespace

// A restore while every page shows something: the backup's data on every page, the same project selected, and the
// timers start and stop from the list and the panel.
TEST_F(MainFormPanelTest, ARestoreKeepsTheProgramRunningOnTheBackupWithTheSameProjectSelected) {
  TQuillonMainForm& f = Start();
  // The backup is taken after these three projects, a client and two invoices, INV-1 billed to the
  // client, are saved.
  AddProject("Alpha", 2, now);
  AddProject("Beta", 3, now);
  AddProject("Gamma", 1, now);
  TQuillonClient* acme = GetQuillon()->Clients().AddNew();
  acme->SetName("Acme");
  GetQuillon()->Invoices().AddNew("INV-1")->SetClientNumber(acme->Number());
  GetQuillon()->Invoices().AddNew("INV-2");
  ASSERT_TRUE(f.Save(TQUILSaveMode::qmsMessageOnError));
  ASSERT_TRUE(QFile::copy(f.ProjectFileName(), Data("QuillonData-before.bak")));
  // Work after the backup, which the restore takes back: a project listed first and more activities.
  AddProject("Beta", 2, now - 30);
  AddProject("Delta", 4, now);
  // Delta, moved to the front, and Beta's two extra activities exist only after the backup.
  GetQuillon()->Projects().Move(GetQuillon()->Projects().Count() - 1, 0);
  GetQuillon()->Invoices().AddNew("INV-3");
  ASSERT_TRUE(f.Save(TQUILSaveMode::qmsMessageOnError));
  VisitEveryPage(f, "Beta", "Gamma");
  ASSERT_EQ(f.fInvoices->Active()->Number(), "INV-1");

  TQUILSettingsFrame* page = f.SettingsFrame();
  QStringList listed;
  for (int r = 1; r < page->fgBackups->RowCount(); ++r)
    listed << page->fgBackups->GetValueAsString("Filename", r);
  ASSERT_TRUE(listed.contains("QuillonData-before"));
  // Row 0 is not a backup, so grid rows start at 1, hence the list index plus one.
  page->fgBackups->SetRow(static_cast<int>(listed.indexOf("QuillonData-before")) + 1);
  // Every question the restore asks is answered yes; the default is put back right after the
  // click.
  SetMessageDlgFunction([](const QString&, TMsgDlgType, TMsgDlgButtons) { return TModalResult::mrYes; });
  page->btnRestore->click();
  SetMessageDlgFunction({});

  ExpectRunningOnTheModel(f, Panel(), "Beta");
  EXPECT_FALSE(ModelProjects().contains("Delta"));
  // Beta has the backup's 3 activities, not the 5 it had before the restore.
  EXPECT_EQ(f.HourTableList().Count(), 3);
  EXPECT_EQ(f.fInvoices->Active()->Number(), "INV-1") << "the invoice shown before, not the last one";
  EXPECT_EQ(f.fClients->Shown(), GetQuillon()->Clients().GetClient(0));

  TQuillonProject* beta = f.GetSelectedProject();
  f.ProjectStartStop(f.lbProjects, beta);
  ASSERT_EQ(GetQuillon()->ActiveProject(), beta);
  // Ten minutes pass on the fixture's clock, then the panel's pause button on Beta stops the timer
  // the list started, leaving a fourth activity.
  now += 10 * OneMinute;
  Panel().GetProjects().PausePlayClick(Panel().GetProjects().GetButtonByData(beta));
  EXPECT_EQ(GetQuillon()->ActiveActivity(), nullptr);
  EXPECT_EQ(beta->Activities().Count(), 4);
  ASSERT_TRUE(f.Save(TQUILSaveMode::qmsMessageOnError));
  QFile file(f.ProjectFileName());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // The saved file holds the backup's projects: Gamma, and no Delta.
  const QByteArray saved = file.readAll();
  EXPECT_TRUE(saved.contains("Gamma"));
  EXPECT_FALSE(saved.contains("Delta"));
}

namespace {

struct TRelocation {
  const char* Name;
  TRelocateMode Mode;
  bool FolderHasData;  // the new folder holds the data of another file ("Beta" and "Zeta")
  // What AskExistingData returns when the new folder already holds a data file.
  TExistingDataAnswer Answer;
  QStringList Projects;  // after the reload
  QString Selected;
  bool TimerRunsOn;  // the timer that ran on "Beta" when the data was saved
};

// Lets gtest print a parameter as its Name.
void PrintTo(const TRelocation& Case, std::ostream* os) {
  *os << Case.Name;
}

class MainFormRelocation : public MainFormPanelTest, public ::testing::WithParamInterface<TRelocation> {};

}  // namespace

// Each way of moving the data folder, with a project selected, a timer running and the report page holding a
// project list: the program goes on with the data of the new folder.
TEST_P(MainFormRelocation, TheProgramGoesOnWithTheNewFoldersData) {
  const TRelocation& c = GetParam();
  const QString folder = dir.path() + "/moved";
  // The lock release runs in a destructor, so it also happens when an ASSERT ends the test early.
  struct TRelease {
    ~TRelease() { ReleaseDataFolderLock(); }
  } release;
  TQuillonMainForm& f = Start();
  // The missing-file question is answered Ignore, which the empty-folder case relies on.
  dialogs->missing = TDataFileHost::TMissingAnswer::maIgnore;
  // For a folder with data, a save of Beta and Zeta is copied there, then Zeta is removed from the
  // running model, so Zeta exists only in the new folder.
  if (c.FolderHasData) {
    AddProject("Beta", 1, now);
    AddProject("Zeta", 2, now);
    ASSERT_TRUE(f.Save(TQUILSaveMode::qmsMessageOnError));
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QFile::copy(f.ProjectFileName(), folder + "/QuillonData.xml"));
    GetQuillon()->Projects().RemoveProject(Project("Zeta"), true);
  } else if (c.Mode == TRelocateMode::rmUse) {
    // Working from a folder needs the folder to exist, even when it is empty.
    ASSERT_TRUE(QDir().mkpath(folder));
  }
  AddProject("Alpha", 2, now);
  // Beta gets three activities starting 11, 12 and 13 days back, since Start is ten days before
  // now.
  AddProject("Beta", 3, now - 10);
  AddProject("Gamma", 1, now);
  VisitEveryPage(f, "Beta", "Gamma");
  // Starting Beta's timer creates the active activity whose start time is compared after the
  // reload.
  Project("Beta")->SetActive(true);
  const TDateTime started = GetQuillon()->ActiveActivity()->StartTime();
  now += OneMinute;

  // The hook handles only the relocate dialog. It types the folder into the copy or the use field
  // by Mode, answers the existing-data question with Answer, and confirms only if Button1 is
  // enabled.
  SetExecuteModalFunction([&](QDialog& Dialog) {
    auto* relocate = qobject_cast<TRelocateFrom*>(&Dialog);
    if (!relocate)
      return false;
    (c.Mode == TRelocateMode::rmCopy ? relocate->deCopyNewLocation : relocate->deUseNewLocation)->setText(folder);
    relocate->AskExistingData = [&c](const QString&, bool) { return c.Answer; };
    return relocate->Button1->isEnabled();
  });
  // Older data in the working folder is taken as asked.
  SetMessageDlgFunction([](const QString&, TMsgDlgType, TMsgDlgButtons) { return TModalResult::mrYes; });
  f.SettingsFrame()->btnRelocate->click();
  SetExecuteModalFunction({});
  SetMessageDlgFunction({});

  // cleanPath strips any trailing separator or doubled slash before comparing.
  EXPECT_EQ(QDir::cleanPath(GetDataFolder()), folder);
  ExpectRunningOnTheModel(f, Panel(), c.Selected);
  EXPECT_EQ(ModelProjects(), c.Projects);
  QStringList tasks;
  for (qsizetype i = 0; i < GetQuillon()->Tasks().Count(); ++i)
    tasks << GetQuillon()->Tasks().GetTask(i)->Name();
  EXPECT_EQ(tasks, (QStringList{"Work", "Travel", "Budget"}));
  // The timer goes on where the running data is kept, with its start within a second of the
  // original; where the folder's own data is used, nothing runs.
  if (c.TimerRunsOn) {
    ASSERT_NE(GetQuillon()->ActiveActivity(), nullptr);
    EXPECT_EQ(GetQuillon()->ActiveProject(), Project("Beta"));
    EXPECT_NEAR(GetQuillon()->ActiveActivity()->StartTime(), started, OneSecond);
  } else {
    EXPECT_EQ(GetQuillon()->ActiveActivity(), nullptr);
  }
  ASSERT_TRUE(f.Save(TQUILSaveMode::qmsMessageOnError));
  EXPECT_EQ(f.ProjectFileName(), folder + "/QuillonData.xml");
}

// Replacing overwrites Zeta's folder with the running data, so Zeta is gone and Beta's timer goes
// on. Using the folder's data brings Zeta back and drops Alpha, Gamma and the timer. The generator
// names each case by its Name.
INSTANTIATE_TEST_SUITE_P(
    Ways, MainFormRelocation,
    ::testing::Values(
        TRelocation{"CopyToANewFolder", TRelocateMode::rmCopy, false, TExistingDataAnswer::edCancel,
                    {"Alpha", "Beta", "Demo Project", "Gamma"}, "Beta", true},
        TRelocation{"CopyOverDataReplacingIt", TRelocateMode::rmCopy, true, TExistingDataAnswer::edReplace,
                    {"Alpha", "Beta", "Demo Project", "Gamma"}, "Beta", true},
        TRelocation{"CopyOverDataUsingIt", TRelocateMode::rmCopy, true, TExistingDataAnswer::edUse,
                    {"Beta", "Demo Project", "Zeta"}, "Beta", false},
        TRelocation{"WorkFromAFolderWithData", TRelocateMode::rmUse, true, TExistingDataAnswer::edCancel,
                    {"Beta", "Demo Project", "Zeta"}, "Beta", false},
        // The missing file's question answered "Ignore": the first-run content alone, nothing of the data before.
        TRelocation{"WorkFromAnEmptyFolder", TRelocateMode::rmUse, false, TExistingDataAnswer::edCancel,
                    {"Demo Project"}, "Demo Project", false}),
    [](const ::testing::TestParamInfo<TRelocation>& Info) { return std::string(Info.param.Name); });
