// The cloud windows offscreen against the stand-in service: the cloud menu (connect, refusal, user switch,
// forced password change, reset, disconnect), the users page as Admin and as PowerAdmin with its saves and
// their faults, and the add-user dialog with "users.ini".

#include "base/DateTime.h"
#include "cloud/QuillonAddUser.h"
#include "cloud/QuillonChangePasswordFormUnit.h"
#include "cloud/QuillonCloud.h"
#include "cloud/QuillonCloudMenu.h"
#include "cloud/QuillonUserManagementFormUnit.h"
#include "controls/ColorPickerButton.h"
#include "controls/Dialogs.h"
#include "grid/FloatGrid.h"
#include "platform/Folders.h"
#include "support/StandInSuite.h"
#include "support/Wait.h"

#include <QCheckBox>
#include <ctime>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <deque>

namespace {

// Two addresses share server user 7, and the same-user switch test relies on that. Status 0 marks
// an inactive account, and status 3 one that must change its password at sign-in. Role 15 is the
// Admin and role 20 the PowerAdmin. The second group's maxUsers of -1 makes it an inactive group.
// Project 1001 is shared by two users, project 1002 by one.
const char* const SeedText = R"({
  "accounts": [{"email": "ann@example.com", "name": "Ann", "password": "s3cret!", "role": 15, "userID": 7,
                "norecords": 3, "datatransfer": 2048},
               {"email": "ann.home@example.com", "name": "Ann at home", "password": "s3cret!", "userID": 7},
               {"email": "bob@example.com", "name": "Bob", "password": "bobbob", "userID": 8,
                "datatransfer": 1024},
               {"email": "cleo@example.com", "name": "Cleo", "password": "cleocleo", "userID": 10, "status": 0},
               {"email": "eve@example.com", "name": "Eve", "password": "eveeve", "role": 20, "userID": 9,
                "groupID": 2},
               {"email": "new@example.com", "name": "New", "password": "temporary", "userID": 11, "status": 3}],
  "groups": [{"ID": 1, "Name": "Default", "color": 255, "maxUsers": 10},
             {"ID": 2, "Name": "Head office", "color": 65280, "maxUsers": -1, "owner": "Eve"}],
  "projects": [{"id": 1001, "name": "Shared", "users": {"ann@example.com": 1, "bob@example.com": 2}},
               {"id": 1002, "name": "Quiet", "users": {"ann@example.com": 1}}]
})";

// Each test gets a freshly seeded local server, a temporary program folder and recorded message
// boxes. The messages list collects each text shown, and the answers queue feeds the replies in
// order.
class CloudWindows : public TStandInSuite<> {
protected:

  void SetUp() override {
    SeedService(SeedText);
    // A portable program in the temporary folder: data, settings and registry stay there.
    QDir().mkpath(folder.filePath("app/Data"));
    SetExecutablePath(folder.filePath("app/quillon"));
    // Cached folder paths are dropped, so they are worked out again from the new executable path.
    ResetFolderCache();
    ConnectCloudToService();
    // The model is reset and the global role, status and server user ID are cleared, so nothing
    // from an earlier test's sign-in remains.
    FinalizeQuillonUnit();
    CloudUserRole = 0;
    CloudUserStatus = 0;
    CloudServerUserID = 0;
    // Each message box is recorded. With an empty answer queue the reply is OK; otherwise the
    // front answer is taken and removed.
    SetMessageDlgFunction([this](const QString& Msg, TMsgDlgType, TMsgDlgButtons) {
      messages << Msg;
      if (answers.empty())
        return TModalResult::mrOk;
      const TModalResult answer = answers.front();
      answers.pop_front();
      return answer;
    });
  }

  // Removes every dialog hook and disarms any fault not yet triggered, then finalizes the units
  // and restores the folders, undoing SetUp.
  void TearDown() override {
    SetMessageDlgFunction({});
    SetExecuteModalFunction({});
    SetInputQueryFunction({});
    SetInputQueriesFunction({});
    fServer->Disarm();
    FinalizeQuillonREST();
    FinalizeQuillonCloud();
    FinalizeQuillonUnit();
    ResetFolderCache();
    SetExecutablePath({});
  }

  static TQuillon& q() { return *GetQuillon(); }

  // The model signed in as the given account, as the cloud menu leaves it.
  void SignIn(const QString& email, const QString& password) {
    // Validate must succeed; the user ID is then read from CloudServerUserID, after the call.
    ASSERT_EQ(TQuillonCloudFacade::Validate(email, password), 0);
    q().SetCloudEmail(email);
    q().SetCloudPassword(password);
    q().SetCloudUserID(CloudServerUserID);
    q().SetCloudConnectionMode(TQuillonConnectionMode::cmConnected);
  }

  // Adds a local project linked to a server project through its dbID, as a shared project is.
  TQuillonProject* AddShared(const QString& name, int32_t id) {
    TQuillonProject* p = q().Projects().Add();
    p->SetName(name);
    p->SetdbID(id);
    return p;
  }

  // Finds the account in the server's current state by address. An empty object comes back when
  // there is none, so field reads then give defaults.
  QJsonObject Account(const QString& email) {
    for (const QJsonValue& a : fServer->State()["accounts"].toArray())
      if (a["email"].toString() == email)
        return a.toObject();
    return {};
  }

  QTemporaryDir folder;
  QStringList messages;
  std::deque<TModalResult> answers;
};

// The menu with its events recorded.
struct TMenu {
  TCloudMenuFrame frame;
  QStringList events;
  TMenu() {
    frame.Fill();
    // The connection event tells a plain change from one caused by a user switch; the action event
    // is logged as remove or select.
    frame.OnCloudConnectionChanged = [this](QObject*, bool UserChange) {
      events << (UserChange ? "changed by user switch" : "changed");
    };
    frame.OnCloudAction = [this](QObject*, TCloudMenuFrameActionType type) {
      events << (type == TCloudMenuFrameActionType::catRemoveCloudProjects ? "remove" : "select");
    };
  }
  void Connect(const QString& email, const QString& password) {
    frame.edCloudEmail->setText(email);
    frame.edCloudPassword->setText(password);
    frame.btnConnectClick();
  }
};

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// Cloud menu

TEST_F(CloudWindows, ConnectRefuseAndDisconnect) {
  TMenu menu;
  // The connected panel stays hidden until a sign-in succeeds.
  EXPECT_FALSE(menu.frame.Panel1->isVisibleTo(&menu.frame));
  menu.Connect("ann@example.com", "wrong");
  EXPECT_EQ(q().CloudConnectionMode(), TQuillonConnectionMode::cmDisconnectedByError);
  EXPECT_EQ(messages, QStringList({"Invalid password"}));
  EXPECT_EQ(q().CloudEmail(), "") << "a refused sign-in stores nothing";

  messages.clear();
  menu.events.clear();
  // Spaces around address and password are trimmed before signing in and before storing them.
  menu.Connect("  ann@example.com ", " s3cret! ");
  EXPECT_TRUE(messages.isEmpty()) << "the first account asks nothing";
  EXPECT_EQ(q().CloudEmail(), "ann@example.com");
  EXPECT_EQ(q().CloudPassword(), "s3cret!");
  EXPECT_EQ(q().CloudUserID(), 7);
  EXPECT_EQ(q().CloudConnectionMode(), TQuillonConnectionMode::cmConnected);
  EXPECT_EQ(menu.events, QStringList({"changed"}));
  EXPECT_TRUE(menu.frame.Panel1->isVisibleTo(&menu.frame));
  EXPECT_EQ(menu.frame.Label1->text(), "You are connected to Quillon Cloud as \"ann@example.com\"");

  menu.events.clear();
  // Disconnecting keeps the address and password, so a new menu shows them filled in but not
  // connected.
  menu.frame.btnDisconnectClick();
  EXPECT_EQ(q().CloudConnectionMode(), TQuillonConnectionMode::cmDisconnected);
  EXPECT_EQ(menu.events, QStringList({"changed"}));
  TMenu reopened;
  EXPECT_FALSE(reopened.frame.Panel1->isVisibleTo(&reopened.frame));
  EXPECT_EQ(reopened.frame.edCloudEmail->text(), "ann@example.com");
  EXPECT_EQ(reopened.frame.edCloudPassword->text(), "s3cret!");

  // The same address again asks nothing and removes nothing.
  AddShared("Shared", 1001);
  // Reconnecting as the same account keeps the shared project and fires only the change event.
  reopened.Connect("ann@example.com", "s3cret!");
  EXPECT_EQ(q().Projects().Count(), 1);
  EXPECT_EQ(reopened.events, QStringList({"changed"}));
}

TEST_F(CloudWindows, AUserSwitchSendsThePreviousUsersChangesFirst) {
  SignIn("ann@example.com", "s3cret!");
  TQuillonProject* shared = AddShared("Shared", 1001);
  AddShared("Quiet", 1002);
  TQuillonProject* local = q().Projects().Add();
  local->SetName("Local");
  // An unsent activity in the first user's shared project must reach the server before the switch
  // removes that project.
  shared->Activities().InsertActivity("made by Ann", 45000.25, 1.0 / 24);
  TMenu menu;

  // A No to the switch question leaves the user and all three projects as they were.
  answers = {TModalResult::mrNo};
  menu.Connect("bob@example.com", "bobbob");
  EXPECT_EQ(messages.size(), 1);
  EXPECT_EQ(q().CloudEmail(), "ann@example.com") << "no switch without a yes";
  EXPECT_EQ(q().Projects().Count(), 3);

  messages.clear();
  answers = {TModalResult::mrYes};
  menu.Connect("bob@example.com", "bobbob");
  EXPECT_EQ(messages, QStringList({"You are changing from user \"ann@example.com\" to user \"bob@example.com\". The "
                                   "cloud projects of the current user will be removed from your local project list. "
                                   "Continue?"}));
  ASSERT_EQ(fServer->State()["projects"][0]["activities"].toArray().size(), 1) << "posted before the switch";
  EXPECT_EQ(fServer->State()["projects"][0]["activities"][0]["description"].toString(), "made by Ann");
  // Both shared projects are gone and only the local one remains.
  ASSERT_EQ(q().Projects().Count(), 1);
  EXPECT_EQ(q().Projects().GetProject(0)->Name(), "Local");
  EXPECT_EQ(q().CloudEmail(), "bob@example.com");
  EXPECT_EQ(q().CloudUserID(), 8);
  // The event order expected during a switch: a removal, the switch itself, another removal, then
  // the select action.
  EXPECT_EQ(menu.events, QStringList({"remove", "changed by user switch", "remove", "select"}));
}

TEST_F(CloudWindows, UnsentChangesStayAsAnOfflineCopyWhenTheyCannotBeSent) {
  SignIn("ann@example.com", "s3cret!");
  TQuillonProject* shared = AddShared("Shared", 1001);
  AddShared("Quiet", 1002);
  shared->Activities().InsertActivity("only here", 45000.25, 1.0 / 24);
  TMenu menu;
  // Arms one server-error reply for the Retrieve request, so the first user's changes cannot be
  // sent.
  fServer->Arm("html5xx", 1, "Retrieve");
  answers = {TModalResult::mrYes};
  menu.Connect("bob@example.com", "bobbob");
  ASSERT_EQ(q().Projects().Count(), 1);
  const TQuillonProject* kept = q().Projects().GetProject(0);
  // The project with unsent work is kept, renamed as an offline copy and unlinked from the server
  // with dbID 0, while the other shared project is removed.
  EXPECT_EQ(kept->Name(), "Shared (offline copy)");
  EXPECT_EQ(kept->dbID(), 0);
  ASSERT_EQ(kept->Activities().Count(), 1);
  EXPECT_EQ(kept->Activities().GetActivity(0)->Description(), "only here");
  EXPECT_EQ(q().CloudEmail(), "bob@example.com");
}

TEST_F(CloudWindows, AnotherAddressOfTheSameServerUserRemovesNothing) {
  SignIn("ann@example.com", "s3cret!");
  AddShared("Shared", 1001);
  TMenu menu;
  answers = {TModalResult::mrYes};
  // Same server user 7 under another address: the question is asked, but no project is removed and
  // no remove event fires.
  menu.Connect("ann.home@example.com", "s3cret!");
  EXPECT_EQ(messages.size(), 1) << "asked, as the address differs";
  EXPECT_EQ(q().Projects().Count(), 1);
  EXPECT_EQ(menu.events, QStringList({"changed"}));
  EXPECT_EQ(q().CloudEmail(), "ann.home@example.com");
}

TEST_F(CloudWindows, ANewPasswordIsDemandedAtSignIn) {
  TMenu menu;
  // A dialog that returns false stands for a cancelled password change.
  SetExecuteModalFunction([](QDialog&) { return false; });
  menu.Connect("new@example.com", "temporary");
  EXPECT_EQ(q().CloudEmail(), "") << "a cancelled change stores nothing";
  // After the cancel the model is left with no cloud at all, not disconnected by error, and no
  // event fires.
  EXPECT_EQ(q().CloudConnectionMode(), TQuillonConnectionMode::cmNoCloud);
  EXPECT_TRUE(menu.events.isEmpty());

  bool enabledAt9 = true, enabledAt10 = false;
  // Nine characters after trimming keep the change button disabled; twelve enable it.
  SetExecuteModalFunction([&](QDialog& dialog) {
    auto& form = dynamic_cast<TQuillonChangePassword&>(dialog);
    EXPECT_EQ(form.windowTitle(), "Quillon");
    form.edOldPassword->setText("temporary");
    form.edNewPassword->setText(" brand new ");
    form.edRepeatPassword->setText(" brand new ");
    enabledAt9 = form.btnChange->isEnabled();
    form.edNewPassword->setText(" brand new pw ");
    form.edRepeatPassword->setText(" brand new pw ");
    enabledAt10 = form.btnChange->isEnabled();
    return true;
  });
  menu.Connect("new@example.com", "temporary");
  EXPECT_FALSE(enabledAt9);
  EXPECT_TRUE(enabledAt10);
  EXPECT_EQ(q().CloudConnectionMode(), TQuillonConnectionMode::cmConnected);
  EXPECT_EQ(q().CloudPassword(), "brand new pw") << "trimmed, as sign-in trims it";
  EXPECT_EQ(menu.frame.edCloudPassword->text(), "brand new pw");
  // The server stores the digest of the trimmed password, and signing in with that password now
  // succeeds.
  EXPECT_EQ(Account("new@example.com")["digest"].toString(), fServer->Digest("brand new pw"));
  EXPECT_EQ(TQuillonCloudFacade::Validate("new@example.com", "brand new pw"), 0);
}

TEST_F(CloudWindows, LostPassword) {
  TMenu menu;
  menu.frame.edCloudEmail->setText("bob@example.com");
  answers = {TModalResult::mrYes};
  // With a Yes, two messages are expected: the question, then the notice that the mail was sent.
  menu.frame.ResetPasswordClick();
  ASSERT_EQ(messages.size(), 2);
  EXPECT_EQ(messages[0], "Would you like to reset the password for cloud account with email-address "
                         "\"bob@example.com\"?");
  EXPECT_TRUE(messages[1].startsWith("An email with a temporary password is send to \"bob@example.com\". This "
                                     "temporary password is only valid for 1 hour."));

  messages.clear();
  menu.frame.edCloudEmail->setText("nobody@example.com");
  answers = {TModalResult::mrYes};
  menu.frame.ResetPasswordClick();
  EXPECT_EQ(messages.value(1), "User not found") << "a failed request is told as such";
  EXPECT_EQ(messages.size(), 2);
}

// ---------------------------------------------------------------------------------------------------------------
// Users page

TEST_F(CloudWindows, TheUsersPageOfAnAdministrator) {
  TQUILUsersFrame page;
  page.Initialize();
  EXPECT_FALSE(page.fgUsers->isEnabled()) << "not connected: nothing read, the page disabled";

  SignIn("ann@example.com", "s3cret!");
  page.Initialize();
  EXPECT_TRUE(page.fgUsers->isEnabled());
  EXPECT_FALSE(page.PowerAdmin());
  EXPECT_FALSE(page.pnGroups->isVisibleTo(&page));
  // An Admin's grid has ten columns, while a PowerAdmin's has eleven, with Group. For an Admin the
  // group summary line takes the place of the groups panel.
  EXPECT_EQ(page.fgUsers->ColCount(), 10) << "no Group column";
  EXPECT_TRUE(page.lbGroupTotal->isVisibleTo(&page));
  // The default group holds four active accounts (the status 0 one is not active), a maxUsers of
  // 10, and 2048 + 1024 = 3072 bytes of transfer, shown as 3.0 kb.
  EXPECT_EQ(page.lbGroupTotal->text(), "Default: Number of active users: 4; Total users: 10; Total transfer: 3.0 kb");
  EXPECT_EQ(page.lbCloudStatus->text(), "Users retrieved successfully...");
  // Hide Inactive is checked at first: Cleo is not listed.
  ASSERT_EQ(page.fgUsers->RowCount(), 5);
  EXPECT_EQ(page.fgUsers->GetCells(2, 1), "Ann");
  // Row 1's role cell is picked from a list of four: the Admin's choices, without PowerAdmin.
  EXPECT_EQ(page.fgUsers->GetCellDisplay(5, 1), "Admin");
  ASSERT_NE(page.fgUsers->GetCellStrings(5, 1), nullptr);
  EXPECT_EQ(page.fgUsers->GetCellStrings(5, 1)->Count(), 4) << "no PowerAdmin to hand out";
  // Column 0 holds the running number, 3 on the third listed row.
  EXPECT_EQ(page.fgUsers->GetCells(0, 3), "3");

  // A changed name goes to the service.
  int32_t bobRow = -1;
  for (int32_t row = 1; row < page.fgUsers->RowCount(); ++row)
    if (page.fgUsers->GetCells(1, row) == "bob@example.com")
      bobRow = row;
  ASSERT_GT(bobRow, 0);
  // An edited cell, then a save: the server account takes the new name and no message box is
  // shown.
  page.fgUsers->SetCellText(2, bobRow, "Robert", true);
  page.btnSaveUsersClick();
  EXPECT_EQ(Account("bob@example.com")["name"].toString(), "Robert");
  EXPECT_EQ(page.lbCloudStatus->text(), "Users updated correctly");
  EXPECT_TRUE(messages.isEmpty());

  // A refused save changes nothing on the server and is told in the status line and a message.
  for (int32_t row = 1; row < page.fgUsers->RowCount(); ++row)
    if (page.fgUsers->GetCells(1, row) == "bob@example.com")
      page.fgUsers->SetCellText(2, row, "Bobby", true);
  // One error reply for updateUsers: the server keeps the name saved before.
  fServer->Arm("error", 1, "updateUsers", {{"code", -105}});
  page.btnSaveUsersClick();
  EXPECT_EQ(Account("bob@example.com")["name"].toString(), "Robert");
  EXPECT_EQ(messages, QStringList({"Cannot update users: Access Denied"}));
  EXPECT_EQ(page.lbCloudStatus->text(), "Cannot update users: Access Denied");

  // A failed reading leaves the page without panel and says nothing.
  messages.clear();
  // An unreadable reply for listGroups makes LoadUsers hide the users panel without any message.
  fServer->Arm("garbage", 1, "listGroups");
  page.LoadUsers();
  EXPECT_TRUE(messages.isEmpty());
  EXPECT_FALSE(page.pnUsers->isVisibleTo(&page));
}

TEST_F(CloudWindows, TheUsersPageOfAPowerAdmin) {
  SignIn("eve@example.com", "eveeve");
  TQUILUsersFrame page;
  page.cbHideInactive->setChecked(false);
  // Inactive users are shown, so the grid holds a header plus all six accounts.
  page.Initialize();
  EXPECT_TRUE(page.PowerAdmin());
  EXPECT_TRUE(page.pnGroups->isVisibleTo(&page));
  EXPECT_FALSE(page.lbGroupTotal->isVisibleTo(&page));
  EXPECT_EQ(page.fgUsers->ColCount(), 11);
  // A header plus two groups; the group without an owner shows "(unknown)" in column 8.
  ASSERT_EQ(page.fgGroups->RowCount(), 3);
  EXPECT_EQ(page.fgGroups->GetCells(1, 2), "Head office");
  EXPECT_EQ(page.fgGroups->GetCells(8, 1), "(unknown)");
  EXPECT_EQ(page.fgUsers->RowCount(), 7);
  page.cbHideInactiveGroups->setChecked(true);
  EXPECT_EQ(page.fgGroups->RowCount(), 2) << "a group with a negative size is inactive";
  page.cbHideInactiveGroups->setChecked(false);

  // Two group filters: the new user gets no group.
  page.fgGroups->SetCellAsBool(0, 1, true);
  // With both groups checked as filters, all six accounts still show. Because more than one group
  // is chosen, the added user is expected to get group 0.
  page.fgGroups->SetCellAsBool(0, 2, true);
  page.FilterUsers();
  EXPECT_EQ(page.fgUsers->RowCount(), 7);
  // The new-user prompt asks for address and name, unmasked.
  SetInputQueriesFunction([](const QString& Caption, const QStringList& Prompts, QStringList& Values, bool Masked) {
    EXPECT_EQ(Caption, "New user...");
    EXPECT_EQ(Prompts, QStringList({"Email address:", "User Name:"}));
    EXPECT_FALSE(Masked);
    Values = QStringList({"fred@example.com", "Fred"});
    return true;
  });
  page.btnAddUserClick();
  EXPECT_EQ(page.lbCloudStatus->text(), "User added successfully");
  // Group 0 and role 10 are the values the server records for the new account.
  EXPECT_EQ(Account("fred@example.com")["groupID"].toInt(), 0);
  EXPECT_EQ(Account("fred@example.com")["role"].toInt(), 10);
  // Adding the same address again is refused and told in a message box.
  page.btnAddUserClick();
  EXPECT_EQ(messages, QStringList({"Cannot add user: User already exists"}));

  // A group, renamed and saved.
  SetInputQueryFunction([](const QString&, const QString&, QString& Value) {
    Value = "Branch";
    return true;
  });
  // The named group is added as a fourth grid row, then renamed and given a maximum of 4.
  page.btnAddGroupClick();
  EXPECT_EQ(page.lbCloudStatus->text(), "User group successfully");
  ASSERT_EQ(page.fgGroups->RowCount(), 4);
  page.fgGroups->SetCellText(1, 3, "Branch office", true);
  page.fgGroups->SetCellText(2, 3, "4", true);
  page.btnSaveGroupsClick();
  EXPECT_EQ(page.lbCloudStatus->text(), "Groups updated correctly");
  const QJsonArray groups = fServer->State()["groups"].toArray();
  EXPECT_EQ(groups.last()["Name"].toString(), "Branch office");
  EXPECT_EQ(groups.last()["maxUsers"].toInt(), 4);
  EXPECT_EQ(groups.first()["Name"].toString(), "Default") << "only changed rows are sent";

  // A colour picked for a group's cell is saved with its row.
  page.fgGroups->OnButtonClick(page.fgGroups, 4, 2);
  EXPECT_TRUE(page.ColorPicker->DroppedDown());
  EXPECT_FALSE(page.btnSaveGroups->isEnabled()) << "showing the cell's colour is no change";
  // Picking a colour and closing the picker writes it into the cell and enables save. The request
  // then carries only that one group, and the server's second group takes the colour.
  page.ColorPicker->SetSelectionColor(0x00FFFF);
  page.ColorPicker->SetDroppedDown(false);
  EXPECT_FALSE(page.ColorPicker->isVisibleTo(&page));
  EXPECT_TRUE(page.btnSaveGroups->isEnabled());
  fServer->ClearLog();
  page.btnSaveGroupsClick();
  ASSERT_EQ(fServer->Log().at(0)["body"]["groups"].toArray().size(), 1);
  EXPECT_EQ(fServer->State()["groups"][1]["color"].toInt(), 0x00FFFF);

  messages.clear();
  page.fgGroups->SetCellText(1, 1, "Renamed", true);
  // An error reply for updateGroups shows its message, and the server keeps the first group's old
  // name.
  fServer->Arm("error", 1, "updateGroups", {{"code", -106}});
  page.btnSaveGroupsClick();
  EXPECT_EQ(messages, QStringList({"Cannot update group: Invalid operation"}));
  EXPECT_EQ(fServer->State()["groups"][0]["Name"].toString(), "Default");

  // A password reset asks without echo; a cancelled one still marks the row.
  int32_t bobRow = -1;
  for (int32_t row = 1; row < page.fgUsers->RowCount(); ++row)
    if (page.fgUsers->GetCells(1, row) == "bob@example.com")
      bobRow = row;
  ASSERT_GT(bobRow, 0);
  bool masked = false;
  // The reset prompt must be masked, and the entered password is sent trimmed, as the digest check
  // below shows.
  SetInputQueriesFunction([&](const QString& Caption, const QStringList&, QStringList& Values, bool Masked) {
    EXPECT_EQ(Caption, "Reset Password");
    masked = Masked;
    Values = QStringList({" fresh password "});
    return true;
  });
  page.ResetPassword(bobRow);
  EXPECT_TRUE(masked);
  EXPECT_TRUE(page.btnSaveUsers->isEnabled());
  int32_t cleoRow = -1;
  for (int32_t row = 1; row < page.fgUsers->RowCount(); ++row)
    if (page.fgUsers->GetCells(1, row) == "cleo@example.com")
      cleoRow = row;
  ASSERT_GT(cleoRow, 0);
  // A cancelled reset prompt for the inactive account still marks its row for saving.
  SetInputQueriesFunction([](const QString&, const QStringList&, QStringList&, bool) { return false; });
  page.ResetPassword(cleoRow);
  fServer->ClearLog();
  page.btnSaveUsersClick();
  EXPECT_EQ(Account("bob@example.com")["digest"].toString(), fServer->Digest("fresh password"));
  const QJsonArray sent = fServer->Log().at(0)["body"]["users"].toArray();
  ASSERT_EQ(sent.size(), 2) << "a cancelled reset still sends its row";
  // Only the row with the cancelled reset goes without a hash.
  for (const QJsonValue& user : sent)
    EXPECT_EQ(user["hash"].toString().isEmpty(), user["email"].toString() == "cleo@example.com");
}

// ---------------------------------------------------------------------------------------------------------------
// Add-user dialog

TEST_F(CloudWindows, AddingUsersFromAGroupOfUsersIni) {
  SignIn("ann@example.com", "s3cret!");
  // users.ini is written into the data folder with a group of three addresses and a group of one.
  QFile ini(QDir(GetDataFolder()).filePath("users.ini"));
  ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
  ini.write("[Team]\r\nbob@example.com\r\ncleo@example.com\r\neve@example.com\r\n[Solo]\r\nnobody@example.com\r\n");
  ini.close();

  QString email, settings;
  int32_t level = -1;
  SetExecuteModalFunction([&](QDialog& dialog) {
    auto& form = dynamic_cast<TAddUserForm&>(dialog);
    EXPECT_EQ(form.edProjectName->text(), "Shared");
    EXPECT_EQ(form.edUserEmail->count(), 6) << "groups first, then the addresses";
    EXPECT_EQ(form.edUserEmail->itemText(1), "[Solo]");
    EXPECT_FALSE(form.btnOK->isEnabled());
    EXPECT_FALSE(form.cbInvoicer->isEnabled()) << "read only cannot invoice";
    // Validating the group skips the address already in the project and offers the other two,
    // joined by a semicolon, one of them inactive.
    form.edUserEmail->setEditText("[Team]");
    EXPECT_TRUE(form.SpeedButton1->isEnabled());
    form.SpeedButton1Click();
    EXPECT_EQ(form.Label4->text(), "2 user in group can be added to the project, 1 users skipped");
    EXPECT_TRUE(form.btnOK->isEnabled());
    EXPECT_EQ(form.edUserEmail->currentText(), "cleo@example.com;eve@example.com");
    form.edUserEmail->setEditText("bob@example.com");
    EXPECT_FALSE(form.btnOK->isEnabled()) << "a new text must be validated again";
    form.SpeedButton1Click();
    EXPECT_EQ(form.Label4->text(), "User is already part of project");
    form.edUserEmail->setEditText("ann@example.com");
    form.SpeedButton1Click();
    EXPECT_EQ(form.Label4->text(), "User is the project owner");
    // One server-error reply for the validation call: the label reports a network error rather
    // than an owner or member result.
    fServer->Arm("html5xx", 1, "validateProjectUserEmail");
    form.SpeedButton1Click();
    EXPECT_EQ(form.Label4->text(), "Unknown network error") << "a network -3 is no owner";
    form.edUserEmail->setEditText("eve@example.com");
    form.SpeedButton1Click();
    EXPECT_EQ(form.Label4->text(), "User exists and can be added to the project");
    // Moderator rights enable the invoicer option. The dialog then returns level 10 and a settings
    // text of key=value pairs joined by semicolons.
    form.rbModerator->setChecked(true);
    EXPECT_TRUE(form.cbInvoicer->isEnabled());
    form.cbInvoicer->setChecked(true);
    form.cbPriceOption->setCurrentIndex(1);
    return true;
  });
  ASSERT_TRUE(ShowAddUserForm("Shared", 1001, email, level, settings));
  EXPECT_EQ(email, "eve@example.com");
  EXPECT_EQ(level, 10);
  EXPECT_EQ(settings, "PriceOption=1;PriceUsage=0;Invoicer=1");

  // The choices come back, and an edit keeps the settings' other lines.
  QString edited = "Color=5;PriceOption=0;Invoicer=0";
  // Level 2 shows as read-write rights, with the address field disabled.
  int32_t editLevel = 2;
  SetExecuteModalFunction([&](QDialog& dialog) {
    auto& form = dynamic_cast<TAddUserForm&>(dialog);
    EXPECT_FALSE(form.edUserEmail->isEnabled());
    EXPECT_TRUE(form.rbReadWrite->isChecked());
    EXPECT_TRUE(form.btnOK->isEnabled());
    form.cbInvoicer->setChecked(true);
    return true;
  });
  ASSERT_TRUE(ShowEditUserForm("Shared", 1001, "bob@example.com", editLevel, edited));
  EXPECT_EQ(editLevel, 2);
  // Existing keys are updated in place and keep their order, unknown keys such as Color stay, and
  // missing keys are appended.
  EXPECT_EQ(edited, "Color=5;PriceOption=0;Invoicer=1;PriceUsage=0");

  // A cancelled dialog returns false and clears address and settings. It opens with the rights
  // last chosen, read-write from the edit above, and price option 0.
  SetExecuteModalFunction([&](QDialog& dialog) {
    auto& form = dynamic_cast<TAddUserForm&>(dialog);
    EXPECT_TRUE(form.rbReadWrite->isChecked()) << "the last rights chosen";
    EXPECT_EQ(form.cbPriceOption->currentIndex(), 0);
    return false;
  });
  EXPECT_FALSE(ShowAddUserForm("Shared", 1001, email, level, settings));
  EXPECT_EQ(email, "");
  EXPECT_EQ(settings, "");
}

// Typed keys need real focus, hence show, activate and a wait until the search field has it.
TEST_F(CloudWindows, TheUsersSearchWaitsForAPauseInTyping) {
  SignIn("ann@example.com", "s3cret!");
  TQUILUsersFrame page;
  page.resize(900, 400);
  page.Initialize();
  page.show();
  page.activateWindow();
  page.edSearch->setFocus();
  ASSERT_TRUE(WaitUntil([&] { return page.edSearch->hasFocus(); }));
  ASSERT_EQ(page.fgUsers->RowCount(), 5);
  QTest::keyClicks(page.edSearch, "bob");
  EXPECT_EQ(page.fgUsers->RowCount(), 5) << "not at every keystroke";
  // After a pause the list is filtered again, down to a header plus one row, numbered from 1.
  EXPECT_TRUE(WaitUntil([&] { return page.fgUsers->RowCount() == 2; }));
  EXPECT_EQ(page.fgUsers->GetCells(1, 1), "bob@example.com");
  EXPECT_EQ(page.fgUsers->GetCells(0, 1), "1");
}

TEST_F(CloudWindows, BelowAdminTheUsersPageStaysClosed) {
  // An account with the default role: the service refuses the listing, so the page stays disabled
  // and its panel hidden.
  SignIn("bob@example.com", "bobbob");
  TQUILUsersFrame page;
  page.Initialize();
  EXPECT_FALSE(page.fgUsers->isEnabled());
  EXPECT_FALSE(page.pnUsers->isVisibleTo(&page)) << "the service refuses the listing";
  EXPECT_FALSE(CloudUserManagementAllowed());
  // User management is allowed for a connected Admin, and no longer once the model is
  // disconnected.
  SignIn("ann@example.com", "s3cret!");
  EXPECT_TRUE(CloudUserManagementAllowed());
  q().SetCloudConnectionMode(TQuillonConnectionMode::cmDisconnected);
  EXPECT_FALSE(CloudUserManagementAllowed());
}

// The last login reads as the date and time it says, in summer as in winter, wherever the program runs.
TEST(UserManagementRules, LastLoginReadsAsWritten) {
  // TZ is set to a zone with summer time, and tzset makes the C library read it. The old value is
  // restored at the end, or removed if there was none.
  const QByteArray zone = qgetenv("TZ");
  qputenv("TZ", "Europe/Amsterdam");
  tzset();
  const struct {
    const char* text;
    TDateTime expected;
  } cases[] = {
      {"2026-07-01T09:30:00", EncodeDateTime(2026, 7, 1, 9, 30, 0, 0)},
      {"2026-01-15 17:05:09", EncodeDateTime(2026, 1, 15, 17, 5, 9, 0)},
      {"2026-07-01T09:30:00Z", EncodeDateTime(2026, 7, 1, 9, 30, 0, 0)},
      {"", 0},
      {"never", 0},
  };
  // Text with a T or a space, even with a Z suffix, reads as the clock time written; empty or
  // unreadable text gives 0.
  for (const auto& c : cases)
    EXPECT_NEAR(LastLoginTime(QString::fromLatin1(c.text)), c.expected, 1e-9) << c.text;
  if (zone.isNull())
    qunsetenv("TZ");
  else
    qputenv("TZ", zone);
  tzset();
}
