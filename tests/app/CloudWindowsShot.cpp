// Writes pictures of the cloud windows against the stand-in service: the main window with a shared project (its
// status line and the cloud button in each of its colours), the project menu of a shared and of a local
// project, the task and attribute editors and the new-project dialog with its cloud choices and users.
// Usage: quillon_cloud_windows_shot DIR   (QT_QPA_PLATFORM=offscreen, or under xvfb-run -a)

#include "app/QuillonNewProjectForm.h"
#include "app/QuillonProjectEdit.h"
#include "app/QuillonProjectMenu.h"
#include "app/QuickHelpIntro.h"
#include "app/quillonMainFormUnit.h"
#include "cloud/QuillonCloudMenu.h"
#include "controls/DropDownFrameUnit.h"
#include "cloud/QuillonCloud.h"
#include "controls/Dialogs.h"
#include "controls/MirelTransparentButton.h"
#include "model/QuillonUnit.h"
#include "platform/Folders.h"
#include "support/StandInServer.h"

#include <QApplication>
#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QRadioButton>
#include <QDir>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>

namespace {

// Ann (userID 7) is Owner of 1001, which is shared with Bob. 1004 shows in the link list as
// "Empty*", the entry picked below. Only 1001 carries an activity.
const char* const SeedText = R"({
  "accounts": [{"email": "ann@example.com", "name": "Ann", "password": "pw", "role": 15, "userID": 7},
               {"email": "bob@example.com", "name": "Bob", "password": "pw", "userID": 8},
               {"email": "cy@example.com", "name": "Cy", "password": "pw", "userID": 9}],
  "projects": [{"id": 1001, "name": "Shared", "color": 3381759, "users": {"ann@example.com": 1, "bob@example.com": 2},
                "activities": [{"uid": 9001, "username": "Bob", "starttime": 1765530000, "endtime": 1765537200,
                                "description": "Planning", "taskname": "Work", "price": 50, "status": "Open",
                                "statustype": 0, "invoice": "", "tasktype": 0, "deleted": false, "active": false}]},
               {"id": 1002, "name": "Garden", "color": 5025616, "users": {"ann@example.com": 1}},
               {"id": 1004, "name": "Empty", "synccode": -1, "users": {"ann@example.com": 1}}]
})";

// The output folder comes from argv[1]; every Save writes into it, so it must be set before the
// first picture.
QString gOut;

// Each written path is printed and flushed at once, so a caller reading stdout sees the pictures
// as they appear; the result of save is not checked.
void Save(const QImage& image, const QString& name) {
  const QString path = gOut + u'/' + name;
  image.save(path);
  std::printf("%s\n", qPrintable(path));
  std::fflush(stdout);
}

// The 50 ms wait lets the shown widget lay out and paint before it is grabbed.
QImage GrabShown(QWidget& w) {
  w.show();
  QTest::qWait(50);
  return w.grab().toImage();
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // The argument check follows QApplication's construction, which takes Qt's own options out of
  // argv first.
  if (argc < 2) {
    std::fprintf(stderr, "usage: quillon_cloud_windows_shot DIR\n");
    return 2;
  }
  gOut = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(gOut);
  // Configuration and the executable path point into a temporary folder that is removed when dir
  // goes, so the run writes no user settings. ResetFolderCache must come after both so the folders
  // are looked up anew.
  QTemporaryDir dir;
  QDir().mkpath(dir.path() + "/program");
  qputenv("XDG_CONFIG_HOME", (dir.path() + "/config").toUtf8());
  SetExecutablePath(dir.path() + "/program/quillon");
  ResetFolderCache();
  TStandInServer server;
  if (!server.Running()) {
    std::fprintf(stderr, "stand-in: %s\n", qPrintable(server.Error()));
    return 1;
  }
  server.Seed(QJsonDocument::fromJson(SeedText).object());
  InitializeQuillonREST();
  InitializeQuillonCloud();
  CloudURL = server.URL();
  CloudCAFile = TStandInServer::CAFile();
  SetMessageDlgFunction([](const QString&, TMsgDlgType, TMsgDlgButtons) { return TModalResult::mrYes; });

  auto form = std::make_unique<TQuillonMainForm>();
  TQuillon* q = GetQuillon();
  q->SetCloudEmail("ann@example.com");
  q->SetCloudPassword("pw");
  q->SetCloudConnectionMode(TQuillonConnectionMode::cmConnected);
  TQuillonProject* shared = q->Projects().Add();
  shared->SetName("Shared");
  shared->SetdbID(1001);
  shared->SetAttributes("Done;prio=1");
  TQuillonProject* local = q->Projects().Add();
  local->SetName("Kitchen");
  local->SetAttributes("a=1;c=;tag");
  // Runs a full synchronisation of the shared project against the seeded service before the window
  // shows it.
  shared->Synchronize(TQuillonSyncMode::smFull);
  form->resize(1100, 560);
  form->UpdateButtons(shared, true);
  form->show();
  QTest::qWait(200);
  form->ProjectSelected();
  // SyncDone with an empty result resets the cloud report as a finished run does before the first
  // picture.
  form->SyncDone({});
  QTest::qWait(600);  // the messages' timer
  Save(form->grab().toImage(), "main_window_connected.png");

  // The cloud button in its states, side by side.
  {
    // Four -3 codes: as CloudResultReport counts them, the fourth network error in a row makes the
    // connection unavailable, which main_window_unavailable.png shows.
    const int32_t codes[] = {-3, -3, -3, -3};
    // Each state is drawn 48 pixels right of the last on a 192 by 48 strip; a button larger than
    // 48 pixels is clipped.
    QImage strip(4 * 48, 48, QImage::Format_ARGB32);
    strip.fill(ToQColor(0x3D3D4D));
    QPainter p(&strip);
    const TColor colors[] = {0xFFB66C, 0x0000FF, 0xFFFFFF, 0xC0C0C0};
    for (int i = 0; i < 4; ++i) {
      // The colours are set straight on the button rather than reached through cloud results, so
      // the strip shows each look in isolation.
      form->btnCloud->SetGlyphFontColor(colors[i]);
      p.drawImage(i * 48, 0, form->btnCloud->grab().toImage());
    }
    p.end();
    Save(strip, "cloud_button_states.png");
    for (int32_t code : codes)
      form->CloudError(code, QString());
    Save(form->grab().toImage(), "main_window_unavailable.png");
    q->SetCloudConnectionMode(TQuillonConnectionMode::cmDisconnectedByError);
    // A 0 result clears the report's error count, so the disconnected picture does not carry the
    // unavailable state.
    form->CloudError(0, QString());
    form->UpdateCloudStatus(nullptr);
    Save(form->grab().toImage(), "main_window_disconnected.png");
    // Connected again with a cleared report, so the later pictures start from the good state.
    q->SetCloudConnectionMode(TQuillonConnectionMode::cmConnected);
    form->CloudError(0, QString());
  }

  // The cloud menu under the cloud button, connected and (after "Disconnect now") signed out.
  {
    // QPointer, because the menu can be freed once it closes; each use checks it first.
    QPointer<TCloudMenuFrame> menu = TCloudMenuFrame::Execute(form->btnCloud, {}, {});
    QTest::qWait(300);
    if (menu)
      Save(menu->window()->grab().toImage(), "cloud_menu_connected.png");
    Save(form->grab().toImage(), "main_window_cloud_menu.png");
    if (menu)
      CloseDropDownFrame(menu.data());
    QTest::qWait(1200);
  }

  for (TQuillonProject* project : {shared, local}) {
    auto* menu = new TProjectMenuFrame;
    menu->SetProject(project);
    menu->Fill();
    // Width from the size hint and height unchanged, so the menu's full line width shows in the
    // picture.
    menu->resize(menu->sizeHint().width(), menu->height());
    Save(GrabShown(*menu), project == shared ? "project_menu_shared.png" : "project_menu_local.png");
    delete menu;
  }

  // Every dialog run through the modal hook is pictured instead, named after its title in lower
  // case with underscores. It returns false, so it counts as cancelled and changes nothing.
  SetExecuteModalFunction([](QDialog& d) {
    d.adjustSize();
    Save(GrabShown(d), d.windowTitle().replace(' ', '_').toLower() + ".png");
    return false;
  });
  {
    TProjectTaskEditDialog tasks;
    // Global tasks are added only if none exist, then copied into the local project so its first
    // task can be marked default.
    if (q->Tasks().Count() == 0) {
      q->Tasks().Add("Work")->SetPrice(59);
      q->Tasks().Add("Travel")->SetPrice(39);
    }
    local->CopyProjectTasks();
    local->ProjectTasks().GetTask(0)->SetIsDefault(true);
    tasks.Execute(local);
    TProjectAttrEditDialog attrs;
    attrs.Execute(local);
  }
  SetExecuteModalFunction([](QDialog& d) {
    // The static_cast holds only because the one dialog run under this hook is the new-project
    // form.
    auto& f = static_cast<TNewProjectForm&>(d);
    // Either the cloud list becomes enabled or Label18 shows; after 20 s the pictures are taken
    // anyway.
    if (!QTest::qWaitFor([&] { return f.cbCloudProjects->isEnabled() || f.Label18->isVisible(); }, 20000))
      qWarning("the cloud projects did not arrive within 20 s");
    QTest::keyClicks(f.edRemoteProjectName, "Kitchen shared");
    f.BitBtn1->click();
    f.adjustSize();
    Save(GrabShown(f), "new_project_cloud.png");
    f.rbLinkCloudProject->click();
    // Project 1004 is listed as "Empty*"; choosing it fills the link choice before the list is
    // opened.
    f.cbCloudProjects->setCurrentIndex(f.cbCloudProjects->findText("Empty*"));
    f.cbCloudProjects->showPopup();
    QTest::qWait(100);
    Save(f.grab().toImage(), "new_project_link.png");
    if (QWidget* popup = f.cbCloudProjects->view()->window())
      Save(popup->grab().toImage(), "new_project_link_list.png");
    f.cbCloudProjects->hidePopup();
    // Returning false cancels the form, so no project is made on the service.
    return false;
  });
  QString name;
  int32_t id = 0;
  ShowNewProjectForm(name, id, true);
  SetExecuteModalFunction({});
  SetMessageDlgFunction({});
  FinalizeQuickHelpIntro();
  // Objects queued with deleteLater are freed before the form goes, and the model is finalised
  // last, after the window and the cloud layers.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  form.reset();
  FinalizeQuillonREST();
  FinalizeQuillonCloud();
  FinalizeQuillonUnit();
  return 0;
}
