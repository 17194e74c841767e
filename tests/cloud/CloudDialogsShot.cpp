// Writes pictures of the cloud windows against the stand-in service into a folder (not a test: look at the
// PNGs): the cloud menu signed out and connected, the password dialog, the add-user dialog after a group check
// and the users page of an Admin and of a PowerAdmin. Usage: quillon_cloud_dialogs_shot <folder>

#include "cloud/QuillonAddUser.h"
#include "cloud/QuillonChangePasswordFormUnit.h"
#include "cloud/QuillonCloud.h"
#include "cloud/QuillonCloudMenu.h"
#include "cloud/QuillonUserManagementFormUnit.h"
#include "controls/Dialogs.h"
#include "platform/Folders.h"
#include "support/StandInServer.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QLineEdit>
#include <QTemporaryDir>
#include <cstdio>

namespace {

// Seed for the local test server: accounts with different roles, an inactive and a revoked one,
// two groups and one shared project, so that each pictured window has rows to show.
const char* const SeedText = R"({
  "accounts": [{"email": "ann@example.com", "name": "Ann Admin", "password": "pw", "role": 15, "userID": 7,
                "lastlogin": "2026-12-01T09:30:00", "norecords": 120, "notransactions": 40, "datatransfer": 5242880},
               {"email": "bob@example.com", "name": "Bob Builder", "password": "pw", "userID": 8, "norecords": 30,
                "datatransfer": 1048576},
               {"email": "cleo@example.com", "name": "Cleo Inactive", "password": "pw", "userID": 10, "status": 0},
               {"email": "rex@example.com", "name": "Rex Revoked", "password": "pw", "userID": 12, "revoked": 1},
               {"email": "eve@example.com", "name": "Eve Power", "password": "pw", "role": 20, "userID": 9,
                "groupID": 2},
               {"email": "dan@example.com", "name": "Dan", "password": "pw", "userID": 13, "groupID": 0}],
  "groups": [{"ID": 1, "Name": "Default", "color": 16744576, "maxUsers": 10},
             {"ID": 2, "Name": "Head office", "color": 8454016, "maxUsers": 5, "owner": "Eve"}],
  "projects": [{"id": 1001, "name": "Shared", "users": {"ann@example.com": 1, "bob@example.com": 2}}]
})";

// Shows the widget and runs pending events so it is laid out and painted before the grab, prints
// the outcome, and returns whether the PNG was written, which main folds into its exit code.
bool Save(QWidget& w, const QString& file) {
  w.show();
  QApplication::processEvents();
  const bool ok = w.grab().save(file, "PNG");
  std::printf("%s %s\n", ok ? "wrote" : "could not write", qPrintable(file));
  return ok;
}

// Signs the model in as the given seeded account the way the cloud menu leaves it; the user ID is
// read from CloudServerUserID after Validate, so it comes from this sign-in.
void SignIn(const QString& email) {
  TQuillonCloudFacade::Validate(email, "pw");
  TQuillon& q = *GetQuillon();
  q.SetCloudEmail(email);
  q.SetCloudPassword("pw");
  q.SetCloudUserID(CloudServerUserID);
  q.SetCloudConnectionMode(TQuillonConnectionMode::cmConnected);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // Exit code 2 for wrong usage, 1 for a server that did not start or a picture that could not be
  // written, 0 otherwise.
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  const QDir out(QString::fromLocal8Bit(argv[1]));
  // Creates the output folder if needed; if that fails, it shows up later as failed saves.
  QDir().mkpath(out.path());
  TStandInServer server;
  if (!server.Running()) {
    std::fprintf(stderr, "%s\n", qPrintable(server.Error()));
    return 1;
  }
  server.Seed(QJsonDocument::fromJson(SeedText).object());
  // The executable path is placed in a temporary folder that has its own Data folder, so data and
  // settings written by the windows stay there and go away with it.
  QTemporaryDir data;
  QDir().mkpath(data.filePath("app/Data"));
  SetExecutablePath(data.filePath("app/quillon"));
  InitializeQuillonREST();
  InitializeQuillonCloud();
  // Points the cloud code at the local server and at the certificate file it trusts.
  CloudURL = server.URL();
  CloudCAFile = TStandInServer::CAFile();
  bool ok = true;

  {
    // Each window lives in its own block, so it is destroyed before the next one is built. The
    // first picture shows the filled sign-in form. The connect click then signs in the Admin
    // account, and the admin users page further down relies on that sign-in.
    TCloudMenuFrame menu;
    menu.Fill();
    menu.edCloudEmail->setText("ann@example.com");
    menu.edCloudPassword->setText("pw");
    ok &= Save(menu, out.filePath("cloud_menu.png"));
    menu.btnConnectClick();
    ok &= Save(menu, out.filePath("cloud_menu_connected.png"));
  }
  {
    // Both new-password fields hold the same text, so the picture shows the dialog ready to change
    // the password.
    TQuillonChangePassword dialog;
    dialog.edOldPassword->setText("pw");
    dialog.edNewPassword->setText("a new password");
    dialog.edRepeatPassword->setText("a new password");
    ok &= Save(dialog, out.filePath("password_dialog.png"));
  }
  {
    // users.ini goes into the data folder, where the add-user dialog reads its groups of
    // addresses.
    QFile ini(QDir(GetDataFolder()).filePath("users.ini"));
    if (ini.open(QIODevice::WriteOnly))
      ini.write("[Team]\r\nbob@example.com\r\ncleo@example.com\r\neve@example.com\r\n");
    ini.close();
    // The modal run is replaced: the hook picks the group, validates it and takes the picture. It
    // then returns false, so the dialog ends cancelled and nothing is added.
    SetExecuteModalFunction([&](QDialog& dialog) {
      auto& form = dynamic_cast<TAddUserForm&>(dialog);
      form.edUserEmail->setEditText("[Team]");
      form.SpeedButton1Click();
      ok &= Save(form, out.filePath("add_user_dialog.png"));
      return false;
    });
    QString email, settings;
    int32_t level = 0;
    ShowAddUserForm("Shared", 1001, email, level, settings);
    // Clears the hook so later dialogs run normally.
    SetExecuteModalFunction({});
  }
  {
    // Uses the sign-in left by the menu's connect click, with hiding of inactive users left at its
    // default.
    TQUILUsersFrame page;
    page.resize(1100, 420);
    page.Initialize();
    ok &= Save(page, out.filePath("users_page_admin.png"));
  }
  {
    // Signing in as the role 20 account gives the PowerAdmin view with its groups panel; inactive
    // users are shown to fill the larger page.
    SignIn("eve@example.com");
    TQUILUsersFrame page;
    page.resize(1200, 560);
    page.cbHideInactive->setChecked(false);
    page.Initialize();
    ok &= Save(page, out.filePath("users_page_poweradmin.png"));
  }
  // Tears down in reverse order of setup, then clears the executable path so no later code sees
  // the temporary folder.
  FinalizeQuillonREST();
  FinalizeQuillonCloud();
  SetExecutablePath({});
  return ok ? 0 : 1;
}
