// The cloud windows offscreen against the stand-in service: the server's messages, the choice of cloud projects,
// a new project in the cloud (with users, and linked), the project menu's users and cloud commands, and the task
// and attribute editors.

#include "MainFormFixture.h"
#include "app/QuillonSettings.h"

#include "app/QuillonNewProjectForm.h"
#include "app/QuillonProjectEdit.h"
#include "app/QuillonProjectMenu.h"
#include "cloud/QuillonAddUser.h"
#include "cloud/QuillonCloud.h"
#include "cloud/QuillonCloudMenu.h"
#include "cloud/QuillonUserManagementFormUnit.h"
#include "controls/Dialogs.h"
#include "controls/DropDownFrameUnit.h"
#include "controls/Indicator.h"
#include "controls/MirelTransparentButton.h"
#include "model/QuillonInvoices.h"
#include "grid/FloatGrid.h"
#include "reports/QuillonReportSelectProjects.h"
#include "reports/QuillonClientsFrameUnit.h"
#include "reports/QuillonInvoicesFrameUnit.h"
#include "reports/QuillonReportFrame.h"
#include "platform/Registry.h"
#include "support/StandInSuite.h"
#include "support/Wait.h"

#include <QApplication>
#include <QComboBox>
#include <QProgressDialog>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMap>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

namespace {

const char* const SeedText = R"({
  "accounts": [{"email": "ann@example.com", "name": "Ann", "password": "pw", "role": 15, "userID": 7},
               {"email": "bob@example.com", "name": "Bob", "password": "pw", "userID": 8},
               {"email": "cy@example.com", "name": "Cy", "password": "pw", "userID": 9}],
  "projects": [{"id": 1001, "name": "Shared", "users": {"ann@example.com": 1, "bob@example.com": 2}},
               {"id": 1002, "name": "Gone", "users": {"ann@example.com": 2}},
               {"id": 1003, "name": "alpha", "users": {"ann@example.com": 1}},
               {"id": 1004, "name": "Empty", "synccode": -1, "users": {"ann@example.com": 1}}]
})";

class CloudWindowsTest : public TStandInSuite<MainFormTest> {
protected:

  void SetUp() override {
    MainFormTest::SetUp();
    SeedService(SeedText);
    ConnectCloudToService();
    SetMessageDlgFunction([this](const QString& Msg, TMsgDlgType, TMsgDlgButtons Buttons) {
      messages << Msg;
      return Buttons.Contains(TMsgDlgBtn::mbYes) ? TModalResult::mrYes : TModalResult::mrOk;
    });
    SetInputQueryFunction([this](const QString& Caption, const QString&, QString& Value) {
      queries << Caption;
      if (answers.isEmpty())
        return false;
      Value = answers.takeFirst();
      return true;
    });
    SetExecuteModalFunction([this](QDialog& Dialog) { return modal ? modal(Dialog) : false; });
    SignedIn(Start());
  }
  // The program started anew on an empty data folder: its first run is a full one.
  TQuillonMainForm& StartEmpty() {
    form.reset();
    FinalizeQuillonUnit();
    QDir(Data()).removeRecursively();
    ResetFolderCache();
    ResetSyncState();
    return Start();
  }
  // The window of a data file connected as Ann. The tests start the synchronisations they look at: the start-up
  // timer is stopped.
  TQuillonMainForm& SignedIn(TQuillonMainForm& f) {
    f.tmStartup->stop();
    q().SetCloudEmail("ann@example.com");
    q().SetCloudPassword("pw");
    q().SetCloudConnectionMode(TQuillonConnectionMode::cmConnected);
    f.OnBalloonHint = [this](const QString& Title, const QString& Text) { balloons << Title + ": " + Text; };
    return f;
  }
  // A fresh window signed in as Ann, her activity 9101 ("Ann's words", Start to Start + 30 min) on the service and,
  // after a run, in the shared project (Shared), which the window shows.
  TQuillonMainForm& SignedInWithHerActivity(qint64 Start, TQuillonProject*& Shared) {
    SeedService(SeedText);
    fServer->SendActivities("ann@example.com", "pw", 1001,
                            {TStandInServer::Activity(9101, "Ann", Start, Start + 1800, "Ann's words")});
    TQuillonMainForm& f = SignedIn(StartEmpty());
    Shared = Local("Shared", 1001);
    f.UpdateButtons(Shared, true);
    f.ProjectSelected();
    TimerSynchronises();
    return f;
  }
  void TearDown() override {
    SetMessageDlgFunction({});
    SetInputQueryFunction({});
    SetExecuteModalFunction({});
    form.reset();
    FinalizeQuillonREST();
    FinalizeQuillonCloud();
    CloudUserRole = 0;
    CloudServerUserID = 0;
    MainFormTest::TearDown();
  }

  // Signs the account in as the cloud menu does and tells the window of the new connection.
  void Connect(const QString& email) {
    ASSERT_EQ(TQuillonCloudFacade::Validate(email, "pw"), 0);
    q().SetCloudEmail(email);
    q().SetCloudUserID(CloudServerUserID);
    q().SetCloudConnectionMode(TQuillonConnectionMode::cmConnected);
    form->CloudConnectionChanged(false);
  }

  // The service seeded anew; the account of that address (if any) has its own task "Design" at 80.
  static void SeedWithDesign(const char* email) {
    QJsonObject seed = QJsonDocument::fromJson(SeedText).object();
    if (email)
      seed["tasks"] = QJsonObject{{email, QJsonArray{QJsonObject{{"id", 1}, {"name", "Design"}, {"price", 80},
                                                                  {"tasktype", 0}, {"isdefault", true},
                                                                  {"vat", 0.2}}}}};
    fServer->Seed(seed);
  }
  // A data file without an account, holding these global tasks with their prices.
  void NotConnected(const std::vector<std::pair<QString, double>>& tasks) {
    q().SetCloudEmail({});
    q().SetCloudPassword({});
    q().SetCloudConnectionMode(TQuillonConnectionMode::cmNoCloud);
    q().Tasks().Clear();
    for (const auto& [name, price] : tasks)
      q().Tasks().Add(name)->SetPrice(price);
  }
  // Signs the account in through the cloud button and its menu; the menu is closed again.
  void ConnectThroughTheMenu(const QString& email) {
    // The cloud button, clicked until it opens its menu: no drop-down opens in the second after another closed.
    TCloudMenuFrame* menu = nullptr;
    ASSERT_TRUE(WaitUntil([&] {
      form->btnCloudClick();
      for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* found = dynamic_cast<TCloudMenuFrame*>(window->findChild<QFrame*>("CloudMenuFrame"));
            found && found->isVisible())
          menu = found;
      return menu != nullptr;
    }));
    menu->edCloudEmail->setText(email);
    menu->edCloudPassword->setText("pw");
    QTest::mouseClick(menu->btnConnect, Qt::LeftButton);
    ASSERT_EQ(q().CloudConnectionMode(), TQuillonConnectionMode::cmConnected);
    EXPECT_EQ(form->CloudTimerTag(), 1000000) << "the next tick synchronises";
    TDropDownFrame::CloseFrame(menu);
  }
  // Adds a global task on the settings page, with its price typed into the page's task table, and leaves the
  // page (which sends the price to the account).
  void AddTaskOnTheSettingsPage(const QString& name, const char* price) {
    TQuillonMainForm& f = *form;
    f.show();
    f.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f, WaitDeadlineMs));
    QTest::mouseClick(f.btnSettings, Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_EQ(f.PageType(), TQUILPageType::qptConfig);
    TQUILSettingsFrame& page = *f.SettingsFrame();
    answers << name;
    QTest::mouseClick(page.btnAddTask, Qt::LeftButton);
    TFloatGrid& grid = *page.pgTasks;
    const int32_t row = grid.RowCount() - 1;
    ASSERT_EQ(grid.GetValueAsString("Name", row), name);
    grid.setFocus();
    grid.FocusCell(grid.GetValueIndex("Price"), row, true);
    for (const char* key = price; *key; ++key)
      QTest::keyClick(QApplication::focusWidget(), *key);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_DOUBLE_EQ(q().Tasks().GetByName(name)->Price(), QString(price).toDouble());
    QTest::mouseClick(f.btnProjects, Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_EQ(f.PageType(), TQUILPageType::qptProject);
  }
  // The cloud timer ticks until it starts a synchronisation (a number of ticks after the last one).
  void TimerStartsSynchronisation() {
    ASSERT_TRUE(WaitUntil([&] {
      form->tmCloudTimer();
      return form->idSyncing->Active();
    }));
  }
  // The same, and the synchronisation runs to its end.
  void TimerSynchronises() {
    TimerStartsSynchronisation();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(WaitUntil([&] { return !form->idSyncing->Active(); }));
  }
  // The account's global tasks in the service: name and price.
  QMap<QString, double> AccountTasks(const QString& email) {
    QMap<QString, double> tasks;
    for (const QJsonValue& t : fServer->State()["tasks"].toObject()[email].toArray())
      tasks.insert(t["name"].toString(), t["price"].toDouble());
    return tasks;
  }
  // The global tasks here: name and price.
  static QMap<QString, double> GlobalTasks() {
    QMap<QString, double> tasks;
    for (qsizetype i = 0; i < q().Tasks().Count(); ++i)
      tasks.insert(q().Tasks().GetTask(i)->Name(), q().Tasks().GetTask(i)->Price());
    return tasks;
  }

  static TQuillon& q() { return *GetQuillon(); }
  TQuillonProject* Local(const QString& name, int32_t id) {
    TQuillonProject* p = q().Projects().Add();
    p->SetName(name);
    p->SetdbID(id);
    return p;
  }
  QJsonObject ServerProject(int id) {
    for (const QJsonValue& p : fServer->State()["projects"].toArray())
      if (p.toObject()["id"].toInt() == id)
        return p.toObject();
    return {};
  }

  QStringList messages, queries, answers, balloons;
  std::function<bool(QDialog&)> modal;
};

// The settings page's cloud buttons reach the window: "Cloud refresh" once connected, "Clear" signs out.
TEST_F(CloudWindowsTest, SettingsPageRefreshesAndClearsThroughTheWindow) {
  TQuillonMainForm& f = *form;
  TQUILSettingsFrame& settings = *f.SettingsFrame();
  settings.ConfigToGUI();
  f.CloudConnectionChanged(false);
  EXPECT_TRUE(settings.CloudReady());
  ASSERT_TRUE(settings.btnCloudRefresh->isEnabled());
  messages.clear();
  settings.btnCloudRefresh->click();
  EXPECT_EQ(messages, QStringList{"Start updating all cloud projects? This may take a while..."});
  ASSERT_TRUE(WaitUntil([&] { return QApplication::overrideCursor() == nullptr; }));

  settings.btnClearCredentials->click();
  EXPECT_EQ(q().CloudConnectionMode(), TQuillonConnectionMode::cmNoCloud);
  EXPECT_TRUE(q().CloudEmail().isEmpty());
  EXPECT_EQ(f.btnCloud->GlyphFontColor(), 0xFFFFFF) << "the cloud button shows no connection";
  EXPECT_FALSE(f.btnCloud->Animating());
}

}  // namespace

TEST_F(CloudWindowsTest, ServerMessagesAddRemoveOrKeepProjects) {
  TQuillonMainForm& f = *form;
  TQuillonProject* gone = Local("Gone", 1002);
  TQuillonProject* busy = Local("Busy", 1003);
  TQuillonActivity* unsent = busy->Activities().InsertActivity("not sent yet", now - 0.1, 0.05);
  unsent->SetModifiedState(TQuillonActivityModified::msModified);
  const qsizetype before = q().Projects().Count();

  q().CloudMessages().Add(1, 1001, now, "Ann shared Shared with you");
  q().CloudMessages().Add(1, 1001, now, "again");  // a project linked already is not added twice
  q().CloudMessages().Add(3, 1002, now, "Gone was withdrawn");
  q().CloudMessages().Add(3, 1003, now, "Busy was withdrawn");
  q().CloudMessages().Add(10, 0, now, "Users changed");
  f.ShowServerMessages();

  EXPECT_EQ(q().CloudMessages().Count(), 0);
  TQuillonProject* shared = q().Projects().GetByID(1001);
  ASSERT_NE(shared, nullptr) << "kind 1 adds the project";
  EXPECT_EQ(shared->Name(), "Shared") << "and synchronises it";
  EXPECT_LT(q().Projects().IndexOf(gone), 0) << "kind 3 removes a project without local work";
  ASSERT_GE(q().Projects().IndexOf(busy), 0) << "but keeps unsent work";
  EXPECT_EQ(busy->dbID(), 0);
  EXPECT_EQ(busy->Name(), "Busy (offline copy)");
  EXPECT_EQ(busy->Activities().Count(), 1);
  EXPECT_EQ(q().Projects().Count(), before);  // one added, one removed
  EXPECT_EQ(balloons, (QStringList{"Quillon Cloud message: Ann shared Shared with you",
                                   "Quillon Cloud message: again", "Quillon Cloud message: Gone was withdrawn",
                                   "Quillon Cloud message: Busy was withdrawn\r\nProject has unsent changes, so it is "
                                   "kept as an offline copy.",
                                   "Quillon Cloud message: Users changed"}));
}

TEST_F(CloudWindowsTest, MessagesOfASynchronisationShowAfterItAndLaterOnesWaitTheirTurn) {
  TQuillonMainForm& f = *form;
  Local("Gone", 1002);
  QJsonObject seed = QJsonDocument::fromJson(SeedText).object();
  seed["messages"] = QJsonObject{
      {"ann@example.com", QJsonArray{QJsonObject{{"kind", 1}, {"id", 1001}, {"time", 1700000000}, {"text", "hi"}}}}};
  fServer->Seed(seed);
  bool done = false;
  ASSERT_TRUE(StartQuillonSynchronize({}, TQuillonSyncMode::smChanges, &f, [&](const TQuillonSyncResult& r) {
    f.SyncDone(r);
    done = true;
  }));
  ASSERT_TRUE(WaitUntil([&] { return done; }));
  ASSERT_TRUE(WaitUntil([&] { return !balloons.isEmpty(); })) << "three ticks of 150 ms later";
  EXPECT_EQ(balloons.first(), "Quillon Cloud message: hi");
  EXPECT_NE(q().Projects().GetByID(1001), nullptr);
  EXPECT_EQ(f.CloudStatus().Visible, f.GetSelectedProject() && f.GetSelectedProject()->GetCloud());
}

// A data file with its own priced tasks connected through the cloud button and menu, then synchronised and saved:
// an account without tasks takes the file's, an account with tasks brings its own, and after a failed listing
// the synchronisation gives the account the file's tasks.
TEST_F(CloudWindowsTest, ConnectingADataFileKeepsItsTasksUnlessTheAccountHasItsOwn) {
  const struct {
    const char* name;
    const char* email;
    bool accountHasTasks;
    bool listingFails;
    QStringList expected;  // the global tasks after the synchronisation; empty: the file's own
    int accountTasks;      // in the account afterwards
  } cases[] = {
      {"an account without tasks", "cy@example.com", false, false, {}, 20},
      {"an account with tasks", "ann@example.com", true, false, {"Design"}, 1},
      {"a failed listing", "cy@example.com", false, true, {}, 20},
  };
  QStringList own;
  for (int i = 1; i <= 20; ++i)
    own << QStringLiteral("Task %1").arg(i);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SeedWithDesign(c.accountHasTasks ? c.email : nullptr);
    if (c.listingFails)
      fServer->Arm("error", 1, "listTasks", QJsonObject{{"code", -108}});
    // A data file that was never connected, a day after the last full synchronisation of this run.
    now += 1;
    std::vector<std::pair<QString, double>> file;
    for (int i = 0; i < own.size(); ++i)
      file.emplace_back(own[i], 10 + i);
    NotConnected(file);
    TQuillonMainForm& f = *form;
    ConnectThroughTheMenu(c.email);
    ASSERT_FALSE(HasFatalFailure());
    TimerSynchronises();
    ASSERT_FALSE(HasFatalFailure());

    const QStringList expected = c.expected.isEmpty() ? own : c.expected;
    const auto expectTasks = [&](const char* when) {
      ASSERT_EQ(q().Tasks().Count(), expected.size()) << when;
      for (qsizetype i = 0; i < q().Tasks().Count(); ++i) {
        const TQuillonTask* task = q().Tasks().GetTask(i);
        EXPECT_EQ(task->Name(), expected[i]) << when;
        EXPECT_DOUBLE_EQ(task->Price(), c.expected.isEmpty() ? 10 + i : 80) << when;
      }
    };
    expectTasks("after the synchronisation");
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(fServer->State()["tasks"].toObject()[c.email].toArray().size(), c.accountTasks);
    if (c.accountTasks > 0) {
      EXPECT_GT(q().Tasks().GetTask(0)->dbID(), 0) << "the account's own copy";
    }
    // Another full synchronisation brings the same list.
    now += 1;
    TimerSynchronises();
    ASSERT_FALSE(HasFatalFailure());
    expectTasks("after a second synchronisation");
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(f.Save(TQUILSaveMode::qsmSilent));
    Restart().tmStartup->stop();
    expectTasks("after a save and a new start");
    ASSERT_FALSE(HasFatalFailure());
  }
}

// No task is lost to a full synchronisation when the connect could not share the data file's tasks and the user
// then adds one (so that the account holds that one alone): the synchronisation gives the account the tasks it
// never had before its reply is taken, and when that fails too they stay here for the next one. The same when
// the account has a task of one of the file's names, and when the file follows the account already (it knows
// the account's task) and has tasks of its own besides.
TEST_F(CloudWindowsTest, TasksTheAccountNeverHadReachItAtTheNextSynchronisation) {
  const struct {
    const char* name;
    const char* email;
    bool accountHasDesign;  // the account's own task "Design", 80
    int32_t fileDesignID;   // the server id of the file's "Design"
    int listingFailures;    // the connect's listing fails, and then the synchronisation's
  } cases[] = {
      {"a failed share at the connect", "cy@example.com", false, 0, 1},
      {"a failed share at the first synchronisation too", "cy@example.com", false, 0, 2},
      {"an account with a task of the file's name", "ann@example.com", true, 0, 1},
      {"a data file that follows the account", "ann@example.com", true, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SeedWithDesign(c.accountHasDesign ? c.email : nullptr);
    if (c.listingFailures > 0)
      fServer->Arm("error", c.listingFailures, "listTasks", QJsonObject{{"code", -108}});
    // The ticks of this test are its own.
    form->tmCloud->stop();
    form->Timer1->stop();
    now += 1;
    NotConnected({{"Design", 10}, {"Travel", 20}, {"Support", 30}});
    q().Tasks().GetByName("Design")->SetdbID(c.fileDesignID);
    const QMap<QString, double> expected{
        {"Design", c.accountHasDesign ? 80 : 10}, {"Travel", 20}, {"Support", 30}, {"Review", 95}};

    ConnectThroughTheMenu(c.email);
    ASSERT_FALSE(HasFatalFailure());
    AddTaskOnTheSettingsPage("Review", "95");
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(AccountTasks(c.email).value("Review"), 95) << "the new task went to the account";
    TimerSynchronises();
    ASSERT_FALSE(HasFatalFailure());
    if (c.listingFailures == 2) {
      EXPECT_EQ(GlobalTasks().keys(), expected.keys()) << "the tasks not shared stay";
      EXPECT_EQ(AccountTasks(c.email).keys(), QStringList{"Review"});
      now += 1;
      TimerSynchronises();
      ASSERT_FALSE(HasFatalFailure());
    }
    EXPECT_EQ(GlobalTasks(), expected);
    EXPECT_EQ(AccountTasks(c.email), expected);
    for (qsizetype i = 0; i < q().Tasks().Count(); ++i)
      EXPECT_GT(q().Tasks().GetTask(i)->dbID(), 0) << q().Tasks().GetTask(i)->Name().toStdString();
    ASSERT_TRUE(form->Save(TQUILSaveMode::qsmSilent));
    Restart().tmStartup->stop();
    EXPECT_EQ(GlobalTasks(), expected) << "after a save and a new start";
  }
}

// A task that the user deletes while the synchronisation that gives it to the account is on its way stays
// deleted: the reply's copy goes, and so does the account's.
TEST_F(CloudWindowsTest, ATaskDeletedWhileTheSynchronisationSharesItStaysDeleted) {
  TQuillonMainForm& f = *form;
  f.tmCloud->stop();
  f.Timer1->stop();
  q().Tasks().Clear();
  q().Tasks().Add("Work")->SetPrice(50);
  q().Tasks().Add("Draft")->SetPrice(5);
  fServer->Arm("stall", 1, "Retrieve", QJsonObject{{"seconds", 600}});
  now += 1;
  TimerStartsSynchronisation();
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(WaitUntil([&] { return fServer->Received("Retrieve"); }));
  EXPECT_TRUE(AccountTasks("ann@example.com").contains("Draft")) << "shared before the request";

  f.show();
  f.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&f, WaitDeadlineMs));
  QTest::mouseClick(f.btnSettings, Qt::LeftButton, {}, QPoint(5, 5));
  TFloatGrid& grid = *f.SettingsFrame()->pgTasks;
  ASSERT_EQ(grid.GetValueAsString("Name", 2), "Draft");
  QTest::mouseClick(grid.viewport(), Qt::LeftButton, {},
                    grid.CellRect(grid.GetValueIndex("Name"), 2).ToQRect().center());
  ASSERT_EQ(grid.Row(), 2);
  QTest::mouseClick(f.SettingsFrame()->btnDeleteTask, Qt::LeftButton);
  EXPECT_EQ(messages.value(0), "Remove task 'Draft'?");
  ASSERT_EQ(q().Tasks().GetByName("Draft"), nullptr);

  fServer->Release();
  ASSERT_TRUE(WaitUntil([&] { return !f.idSyncing->Active(); }));
  EXPECT_EQ(GlobalTasks(), (QMap<QString, double>{{"Work", 50}}));
  EXPECT_EQ(AccountTasks("ann@example.com"), (QMap<QString, double>{{"Work", 50}}));
}

TEST_F(CloudWindowsTest, ChoosingCloudProjectsAddsTheChosenAndDropsTheRest) {
  TQuillonMainForm& f = *form;
  TQuillonProject* gone = Local("Gone", 1002);
  TQuillonActivity* a = gone->Activities().InsertActivity("to send first", now - 0.1, 0.05);
  a->SetModifiedState(TQuillonActivityModified::msModified);
  QStringList offered;
  modal = [&](QDialog& Dialog) {
    auto* select = dynamic_cast<TQuillonProjectSelect*>(&Dialog);
    if (!select)
      return false;
    for (int i = 0; i < select->lbAvailableProject->count(); ++i)
      offered << select->lbAvailableProject->item(i)->text();
    select->btnDeleteAllClick();
    select->lbAvailableProject->setCurrentRow(0);  // "Shared" comes first... by the list's order
    for (int i = 0; i < select->lbAvailableProject->count(); ++i)
      if (select->lbAvailableProject->item(i)->text().startsWith("Shared")) {
        select->lbAvailableProject->setCurrentRow(i);
        select->btnAddCurrentClick();
        break;
      }
    return true;
  };
  EXPECT_TRUE(f.AddCloudProjects());
  EXPECT_FALSE(offered.isEmpty());
  EXPECT_EQ(q().Projects().GetByID(1002), nullptr) << "dropped after its changes were posted";
  TQuillonProject* shared = q().Projects().GetByID(1001);
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(shared->Name(), "Shared");
  bool posted = false;
  for (const QJsonValue& act : ServerProject(1002)["activities"].toArray())
    posted |= act.toObject()["description"].toString() == "to send first";
  EXPECT_TRUE(posted) << "the pending change reached the service before the project went";

  // Choosing none drops every shared project of this computer.
  modal = [](QDialog& Dialog) {
    auto* select = dynamic_cast<TQuillonProjectSelect*>(&Dialog);
    if (select)
      select->btnDeleteAllClick();
    return select != nullptr;
  };
  EXPECT_FALSE(f.AddCloudProjects());
  for (qsizetype i = 0; i < q().Projects().Count(); ++i)
    EXPECT_FALSE(q().Projects().GetProject(i)->GetCloud());

  // A failed listing changes nothing.
  Local("Gone", 1002);
  fServer->Arm("error", 1, "listProjects", QJsonObject{{"code", -108}});
  modal = nullptr;
  EXPECT_FALSE(f.AddCloudProjects());
  EXPECT_NE(q().Projects().GetByID(1002), nullptr);
}

TEST_F(CloudWindowsTest, NewCloudProjectWithUsersAndALinkToAnExistingOne) {
  Local("Shared", 1001);
  TRegistry("\\Software\\Mirel\\Quillon").WriteInteger("AddProject", 1);
  QStringList listed;
  bool remoteFocused = false;
  modal = [&](QDialog& Dialog) {
    auto& form = static_cast<TNewProjectForm&>(Dialog);
    EXPECT_TRUE(WaitUntil([&] { return form.cbCloudProjects->isEnabled(); }));
    for (int i = 0; i < form.cbCloudProjects->count(); ++i)
      listed << form.cbCloudProjects->itemText(i);
    remoteFocused = form.rbNewCloudProject->isChecked();
    EXPECT_FALSE(form.Label18->isVisibleTo(&form));
    // A name the account has already is refused before any request.
    QTest::keyClicks(form.edRemoteProjectName, "Shared");
    form.Button1->click();
    EXPECT_NE(form.result(), QDialog::Accepted);
    form.edRemoteProjectName->clear();
    QTest::keyClicks(form.edRemoteProjectName, "Kitchen");
    EXPECT_EQ(form.edProjectName->text(), "Kitchen") << "typing the remote name fills the project name";
    EXPECT_TRUE(form.BitBtn1->isEnabled());
    form.BitBtn1->click();
    EXPECT_TRUE(form.pnlUsers->isVisibleTo(&form));
    TFloatGrid* g = form.fgUsers;
    int bob = -1;
    for (int r = 1; r < g->RowCount(); ++r)
      if (g->GetValueAsString("Name", r) == "Bob")
        bob = r;
    EXPECT_GT(bob, 0);
    g->SetValueAsBool("Select", bob, true);
    g->SetValueAsInteger("Rights", bob, 4);  // Moderator
    g->SetValueAsInteger("Prices", bob, 2);  // Hide
    g->SetValueAsBool("Invoicer", bob, true);
    form.Button1->click();
    return form.result() == QDialog::Accepted;
  };
  QString name;
  int32_t id = 0;
  ASSERT_EQ(ShowNewProjectForm(name, id, true), TNewProjectResult::nprOK);
  EXPECT_TRUE(remoteFocused) << "the remembered choice";
  EXPECT_EQ(messages, QStringList{"Remote project name already exist"});
  EXPECT_EQ(listed, (QStringList{"Gone", "alpha", "Empty*"})) << "without the project linked here";
  EXPECT_EQ(name, "Kitchen");
  ASSERT_GT(id, 1004);
  const QJsonObject kitchen = ServerProject(id);
  EXPECT_EQ(kitchen["name"].toString(), "Kitchen");
  const QJsonObject bobUser = kitchen["users"].toObject()["bob@example.com"].toObject();
  EXPECT_EQ(bobUser["role"].toInt(), 10);
  EXPECT_EQ(bobUser["cloudsettings"].toString(), "PriceOption=1;PriceUsage=1;Invoicer=1");
  EXPECT_FALSE(kitchen["users"].toObject().contains("cy@example.com"));

  // The link: the project's own name, whatever the entry shows.
  modal = [&](QDialog& Dialog) {
    auto& form = static_cast<TNewProjectForm&>(Dialog);
    EXPECT_TRUE(WaitUntil([&] { return form.cbCloudProjects->isEnabled(); }));
    form.rbLinkCloudProject->click();
    EXPECT_FALSE(form.Button1->isEnabled()) << "no entry chosen yet";
    form.cbCloudProjects->setCurrentIndex(form.cbCloudProjects->findText("Empty*"));
    EXPECT_EQ(form.edProjectName->text(), "Empty");
    form.Button1->click();
    return form.result() == QDialog::Accepted;
  };
  ASSERT_EQ(ShowNewProjectForm(name, id, true), TNewProjectResult::nprOK);
  EXPECT_EQ(name, "Empty");
  EXPECT_EQ(id, 1004);
  EXPECT_EQ(TRegistry("\\Software\\Mirel\\Quillon").ReadInteger("AddProject", -1), 2);

  // A failed listing leaves the local choice and the link label.
  fServer->Arm("error", 1, "listProjectsAndUsers", QJsonObject{{"code", -108}});
  bool cloudChoices = true, label = false;
  modal = [&](QDialog& Dialog) {
    auto& form = static_cast<TNewProjectForm&>(Dialog);
    EXPECT_TRUE(WaitUntil([&] { return form.Label18->isVisibleTo(&form); }));
    cloudChoices = form.rbNewCloudProject->isEnabled() || form.rbLinkCloudProject->isEnabled();
    label = form.Label18->isVisibleTo(&form);
    return false;
  };
  EXPECT_EQ(ShowNewProjectForm(name, id, true), TNewProjectResult::nprCancel);
  EXPECT_FALSE(cloudChoices);
  EXPECT_TRUE(label);
}

TEST_F(CloudWindowsTest, ProjectMenuUsersMakeCloudOfflineAndDelete) {
  TQuillonMainForm& f = *form;
  TQuillonProject* shared = Local("Shared", 1001);
  shared->SetCloudOptions(1);
  {
    TProjectMenuFrame menu(&f);
    menu.SetProject(shared);
    menu.Fill();
    EXPECT_TRUE(menu.pnlCloud->isVisibleTo(&menu));
    EXPECT_FALSE(menu.btnMakeCloudProject->isVisibleTo(&menu));
    EXPECT_EQ(menu.ProjectOption(), 1);
    QStringList lines;
    for (int i = 0; i < menu.JvImageListBox1->count(); ++i)
      lines << menu.JvImageListBox1->item(i)->text();
    lines.sort();
    EXPECT_EQ(lines, (QStringList{"Ann (ann@example.com) - (Owner)", "Bob (bob@example.com) - (Read and write)"}));
    EXPECT_TRUE(menu.btnDeleteProject->isEnabled());
    EXPECT_TRUE(menu.cbPriceOption->isEnabled());
    // The owner's line cannot be deleted; Bob's can.
    for (int i = 0; i < menu.JvImageListBox1->count(); ++i) {
      menu.JvImageListBox1->setCurrentRow(i);
      const bool owner = menu.JvImageListBox1->item(i)->text().contains("Owner");
      EXPECT_EQ(menu.btnDeleteUser->isEnabled(), !owner);
      if (!owner)
        menu.btnDeleteUserClick();
    }
    EXPECT_EQ(messages.last(), "Are you sure to remove user \"Bob\" (bob@example.com) from this project?");
    EXPECT_FALSE(ServerProject(1001)["users"].toObject().contains("bob@example.com"));
    EXPECT_EQ(menu.JvImageListBox1->count(), 1) << "refilled";

    // Two addresses added through the add-user dialog; the second is no account and stops the add with its text.
    modal = [](QDialog& Dialog) {
      auto* add = dynamic_cast<TAddUserForm*>(&Dialog);
      if (!add)
        return false;
      add->edUserEmail->setEditText("cy@example.com;nobody@example.com;bob@example.com");
      add->CheckRole(2);
      return true;
    };
    menu.btnAddUserClick();
    EXPECT_EQ(messages.last(), "User not found");
    QJsonObject users = ServerProject(1001)["users"].toObject();
    EXPECT_EQ(users["cy@example.com"].toObject()["role"].toInt(), 2);
    EXPECT_FALSE(users.contains("bob@example.com")) << "the add stopped at the first failure";
    EXPECT_EQ(menu.JvImageListBox1->count(), 2);
    // Cy made a moderator through the edit dialog.
    for (int i = 0; i < menu.JvImageListBox1->count(); ++i)
      if (menu.JvImageListBox1->item(i)->text().startsWith("Cy"))
        menu.JvImageListBox1->setCurrentRow(i);
    EXPECT_TRUE(menu.btnEditUser->isEnabled());
    modal = [](QDialog& Dialog) {
      auto* edit = dynamic_cast<TAddUserForm*>(&Dialog);
      if (edit)
        edit->CheckRole(10);
      return edit != nullptr;
    };
    menu.btnEditUserClick();
    EXPECT_EQ(ServerProject(1001)["users"].toObject()["cy@example.com"].toObject()["role"].toInt(), 10);
    modal = nullptr;

    // A network failure shows its text in red and keeps the role unknown.
    fServer->Arm("error", 1, "listProjectUsers", QJsonObject{{"code", -105}});
    TProjectMenuFrame denied(&f);
    denied.SetProject(shared);
    denied.Fill();
    EXPECT_TRUE(denied.lbError->isVisibleTo(&denied));
    EXPECT_EQ(denied.lbError->text(), "Access Denied");
    EXPECT_FALSE(denied.cbPriceOption->isEnabled());
  }

  // Make cloud with a name the account has already (any case): asked until a free one.
  TQuillonProject* local = Local("Alpha", 0);
  {
    TProjectMenuFrame menu(&f);
    menu.SetProject(local);
    menu.Fill();
    EXPECT_TRUE(menu.btnMakeCloudProject->isVisibleTo(&menu));
    EXPECT_FALSE(menu.pnlCloud->isVisibleTo(&menu));
    answers = {"Shared", "Alpha 2"};
    int updates = -1;
    menu.OnRequireUpdate = [&](QObject*, int32_t type) { updates = type; };
    menu.btnMakeCloudProjectClick();
    EXPECT_EQ(queries, (QStringList{"Cloud project with name \"Alpha\" already exists",
                                    "Cloud project with name \"Shared\" already exists"}));
    EXPECT_EQ(updates, 1);
  }
  EXPECT_EQ(local->Name(), "Alpha 2");
  ASSERT_GT(local->dbID(), 1004);
  EXPECT_EQ(ServerProject(local->dbID())["name"].toString(), "Alpha 2");
  EXPECT_EQ(messages.last(), "Project \"Alpha 2\" added sucessfully to the cloud ");

  // Cancelled: nothing changes.
  TQuillonProject* other = Local("alpha", 0);
  {
    TProjectMenuFrame menu(&f);
    menu.SetProject(other);
    menu.Fill();
    answers.clear();
    menu.btnMakeCloudProjectClick();
  }
  EXPECT_EQ(other->dbID(), 0);
  EXPECT_EQ(other->Name(), "alpha");

  // Make offline, then delete another from the cloud keeping the local copy.
  {
    TProjectMenuFrame menu(&f);
    menu.SetProject(shared);
    menu.Fill();
    menu.OnRequireUpdate = [](QObject*, int32_t) {};
    menu.btnMakeOfflineClick();
    EXPECT_FALSE(menu.pnlCloud->isVisibleTo(&menu));
  }
  EXPECT_EQ(shared->dbID(), 0);
  EXPECT_EQ(shared->Name(), "Shared (offline copy)");
  const int32_t made = local->dbID();
  {
    TProjectMenuFrame menu(&f);
    menu.SetProject(local);
    menu.Fill();
    menu.btnDeleteProjectClick();
  }
  EXPECT_TRUE(ServerProject(made).isEmpty());
  EXPECT_EQ(local->dbID(), 0);
  EXPECT_EQ(messages.last(),
            "Project \"Alpha 2\" removed sucessfully from the cloud and the local copy project is kept");
}

TEST_F(CloudWindowsTest, ProjectMenuAttributesKeepWhatTheMenuDoesNotUncheck) {
  TQuillonProject* p = Local("Tagged", 0);
  p->SetAttributes("Done;prio=1");
  Local("Other", 0)->SetAttributes("done;urgent");
  TProjectMenuFrame menu(form.get());
  menu.SetProject(p);
  menu.Fill();
  QStringList captions;
  for (QAction* item : menu.AttributeItems())
    captions << item->text() + (item->isChecked() ? "+" : "");
  EXPECT_EQ(captions.filter("one", Qt::CaseInsensitive).size(), 1) << "each attribute once";
  EXPECT_TRUE(captions.contains("Done+") || captions.contains("done+")) << captions.join(",").toStdString();
  for (QAction* item : menu.AttributeItems())
    if (item->text() == "urgent")
      item->trigger();
  EXPECT_EQ(p->Attributes(), "Done;prio=1;urgent");
  // "Add new tag..." asks and adds the tag last.
  modal = [](QDialog& Dialog) {
    Dialog.findChild<QLineEdit*>("edValue")->setText("new");
    return true;
  };
  menu.Addnewtag1Click();
  EXPECT_EQ(p->Attributes(), "Done;prio=1;urgent;new");
}

TEST_F(CloudWindowsTest, TaskEditorCustomListDefaultsAndUniqueNames) {
  TQuillonProject* p = Local("Tasks", 0);
  TProjectTaskEditDialog dialog;
  modal = [&](QDialog&) {
    EXPECT_TRUE(dialog.rbGlobalTaskList->isChecked());
    EXPECT_FALSE(dialog.pgTasks->isEnabled()) << "the global tasks are shown, not edited";
    TColor color = 0;
    dialog.pgTasks->OnGetCellColor(dialog.pgTasks, 0, 1, color);
    EXPECT_EQ(color, 0xEAEAEA);
    dialog.rbProjectlTaskList->click();
    EXPECT_TRUE(p->HasProjectTasks()) << "a copy at once";
    EXPECT_TRUE(dialog.btnOK->isEnabled());
    TFloatGrid* g = dialog.pgTasks;
    dialog.btnAddTaskClick();
    const int32_t last = g->RowCount() - 1;
    g->SetValueAsString("Name", last, g->GetValueAsString("Name", 1));
    g->SetValueAsBool("Default", last, true);
    bool handled = false;
    g->OnChangedRange(g, TGridRect{g->GetValueIndex("Default"), last, g->GetValueIndex("Default"), last},
                      TFloatGridChangedState::csUser, handled);
    for (int32_t r = 1; r < last; ++r)
      EXPECT_FALSE(g->GetValueAsBool("Default", r)) << "one default row";
    return true;
  };
  ASSERT_TRUE(dialog.Execute(p));
  const TQuillonTaskList& tasks = p->ProjectTasks();
  ASSERT_GE(tasks.Count(), 2);
  const QString first = tasks.GetTask(0)->Name();
  EXPECT_EQ(tasks.GetTask(tasks.Count() - 1)->Name(), first + " (1)");
  EXPECT_TRUE(tasks.GetTask(tasks.Count() - 1)->IsDefault());
  for (qsizetype i = 0; i + 1 < tasks.Count(); ++i)
    EXPECT_FALSE(tasks.GetTask(i)->IsDefault());

  // Back to the global list after the question; Cancel keeps what the radio button did.
  TProjectTaskEditDialog again;
  modal = [&](QDialog&) {
    again.rbGlobalTaskList->click();
    return false;
  };
  EXPECT_FALSE(again.Execute(p));
  EXPECT_FALSE(p->HasProjectTasks());
  EXPECT_EQ(messages.last(), "This will clear the project task list, continue?");
}

TEST_F(CloudWindowsTest, AttributeEditorRowsTagsAndImport) {
  TQuillonProject* p = Local("Attrs", 0);
  p->SetAttributes("a=1;c=;tag");
  Local("Source", 0)->SetAttributes("x=9");
  {
    TProjectAttrEditDialog dialog;
    QStringList rows;
    modal = [&](QDialog&) {
      for (int32_t r = 1; r < dialog.fgAttr->RowCount(); ++r)
        rows << dialog.fgAttr->GetValueAsString("Name", r) + "|" + dialog.fgAttr->GetValueAsString("Value", r);
      EXPECT_FALSE(dialog.btnOK->isEnabled()) << "nothing changed yet";
      return true;
    };
    ASSERT_TRUE(dialog.Execute(p));
    EXPECT_EQ(rows, (QStringList{"a|1", "c|", "tag|"}));
    EXPECT_EQ(p->Attributes(), "a=1;c=;tag") << "the tag stays a tag";
  }
  {
    // Import fills the table; Cancel leaves the project as it was.
    TProjectAttrEditDialog dialog;
    modal = [&](QDialog& Dialog) {
      if (&Dialog != &dialog)
        return true;  // the "Select Project" dialog: its first entry
      dialog.btnImportClick();
      EXPECT_EQ(dialog.GetAttributesText(), "x=9");
      return false;
    };
    EXPECT_FALSE(dialog.Execute(p));
    EXPECT_EQ(p->Attributes(), "a=1;c=;tag");
  }
  {
    // Every row deleted: the empty text.
    TProjectAttrEditDialog dialog;
    modal = [&](QDialog&) {
      TFloatGrid* g = dialog.fgAttr;
      g->SetSelection(TGridRect{0, 1, 1, g->RowCount() - 1});
      dialog.btnDeleteAttrClick();
      return true;
    };
    ASSERT_TRUE(dialog.Execute(p));
    EXPECT_EQ(p->Attributes(), "");
  }
}

TEST_F(CloudWindowsTest, CloudButtonFollowsResultsAndTheStartUpAsksForANewPassword) {
  TQuillonMainForm& f = *form;
  TQuillonProject* shared = Local("Shared", 1001);
  f.UpdateButtons(shared, true);
  f.ProjectSelected();
  EXPECT_TRUE(f.CloudStatus().Visible);
  for (int i = 0; i < 3; ++i) {
    f.CloudError(-3, {});
    EXPECT_EQ(f.btnCloud->GlyphFontColor(), 0xFFB66C) << i;
  }
  f.CloudError(-3, {});
  EXPECT_EQ(f.btnCloud->GlyphFontColor(), 0xC0C0C0) << "the fourth network error in a row";
  EXPECT_EQ(f.btnCloud->toolTip(), "Quillon Cloud connection unavailable");
  EXPECT_TRUE(balloons.isEmpty());
  f.CloudError(-201, "Shared");
  EXPECT_EQ(balloons, QStringList{"Quillon: Project is no longer available in the cloud Shared"});
  EXPECT_EQ(f.CloudStatus().Text, "Connection: Project is no longer available in the cloud - ");
  f.SyncDone({});
  EXPECT_EQ(f.btnCloud->GlyphFontColor(), 0xFFB66C);
  EXPECT_EQ(f.CloudReport().LastCode, 0);

  // The service demands a new password; the dialog is cancelled: the connection ends.
  CloudUserStatus = 2;
  bool asked = false;
  modal = [&](QDialog&) {
    asked = true;
    return false;
  };
  f.StartupSyncDone({});
  CloudUserStatus = 0;
  EXPECT_TRUE(asked);
  EXPECT_EQ(q().CloudConnectionMode(), TQuillonConnectionMode::cmDisconnectedByError);
  EXPECT_EQ(f.btnCloud->GlyphFontColor(), 0x0000FF);
  EXPECT_EQ(f.CloudStatus().Text, "No cloud access...");
}

// Every failed periodic run tells its reason on the status line, with the time of the last good run, and in one
// journal line with its code; a good run clears both.
TEST_F(CloudWindowsTest, EveryFailedSynchronisationIsToldWithItsReason) {
  TQuillonMainForm& f = *form;
  TQuillonProject* shared = Local("Shared", 1001);
  f.UpdateButtons(shared, true);
  f.ProjectSelected();
  TimerSynchronises();
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_EQ(f.SyncFailure().Code, 0);
  const QString lastSync = " (last sync: " + LastSyncTimeText(shared->LastSyncTime()) + ")";
  const QString url = CloudURL;
  struct Case {
    const char* name;
    std::function<void()> arm;
    int32_t code;
    const char* reason;
  };
  const Case cases[] = {
      {"maintenance", [] { fServer->Arm("error", 1, "Retrieve", {{"code", -108}}); }, -108,
       "Cloud server in maintenance, please try later..."},
      {"refused password", [] { q().SetCloudPassword("wrong"); }, -102, "Invalid password"},
      {"untrusted certificate", [] { CloudCAFile = TStandInServer::OtherCAFile(); }, -1, "certificate"},
      {"a page of the service", [] { fServer->Arm("html5xx", 1, "Retrieve"); }, -3, "HTTP status 503"},
      {"stall", [] { ArmFault("stall", "Retrieve"); }, -1, "no answer from the service for 2 seconds"},
      {"refused connection", [] { CloudURL = "https://127.0.0.1:1/quil104.php"; }, -1, "connect"},
      {"plain HTTP", [&] { CloudURL = QString(url).replace("https://", "http://"); }, -4, "https://"},
  };
  for (const Case& c : cases) {
    c.arm();
    testing::internal::CaptureStderr();
    TimerSynchronises();
    const QString journal = QString::fromStdString(testing::internal::GetCapturedStderr());
    DisarmFaults();
    CloudURL = url;
    CloudCAFile = TStandInServer::CAFile();
    q().SetCloudPassword("pw");
    ASSERT_FALSE(HasFatalFailure()) << c.name;
    EXPECT_EQ(f.SyncFailure().Code, c.code) << c.name;
    const QString line = f.CloudStatus().Text;
    EXPECT_TRUE(line.startsWith("Synchronization failed: ") && line.contains(c.reason) && line.endsWith(lastSync))
        << c.name << ": " << line.toStdString();
    EXPECT_EQ(f.CloudStatus().TextColor, 0x0000FF) << c.name;
    const QString told = QStringLiteral("Quillon: the cloud synchronisation failed with code %1: ").arg(c.code);
    EXPECT_EQ(journal.count(told), 1) << c.name << ": " << journal.toStdString();
    EXPECT_TRUE(journal.section(told, 1).section('\n', 0, 0).contains(c.reason)) << c.name;
  }
  TimerSynchronises();
  EXPECT_EQ(f.SyncFailure().Code, 0);
  EXPECT_TRUE(f.CloudStatus().Text.startsWith("No changes (last sync: ")) << f.CloudStatus().Text.toStdString();
}

// A start-up run that misses the service (no network yet, a reply cut short or dropped, maintenance, an error page)
// keeps the connection: the failure is told as a periodic run's is, and the timer's next run, once the service
// answers, sends what was recorded, without a step of the user's and without doubling it. Only the service's
// refusal of the account ends the connection.
TEST_F(CloudWindowsTest, AStartUpRunThatMissesTheServiceCatchesUpByItself) {
  const QString url = CloudURL;
  struct Case {
    const char* name;
    std::function<void()> arm;
    int32_t code;
    bool kept;
  };
  const Case cases[] = {
      {"refused connection", [] { CloudURL = "https://127.0.0.1:1/quil104.php"; }, -1, true},
      {"reply cut short", [] { fServer->Arm("cut", 1, "Retrieve"); }, -1, true},
      {"dropped connection", [] { fServer->Arm("drop", 1, "Retrieve"); }, -1, true},
      {"maintenance", [] { fServer->Arm("error", 1, "Retrieve", {{"code", -108}}); }, -108, true},
      {"error page", [] { fServer->Arm("html5xx", 1, "Retrieve"); }, -3, true},
      {"refused password", [] { q().SetCloudPassword("wrong"); }, -102, false},
  };
  for (const Case& c : cases) {
    SeedService(SeedText);
    TQuillonMainForm& f = SignedIn(StartEmpty());
    TQuillonProject* shared = Local("Shared", 1001);
    f.UpdateButtons(shared, true);
    f.ProjectSelected();
    const qint64 id = shared->Activities().InsertActivity("recorded before the network", now - 0.1, 0.05)->ID();
    c.arm();
    f.tmStartupTimer();
    ASSERT_TRUE(WaitUntil([&] { return f.SyncFailure().Code != 0; })) << c.name;
    DisarmFaults();
    CloudURL = url;
    q().SetCloudPassword("pw");
    EXPECT_EQ(f.SyncFailure().Code, c.code) << c.name;
    if (!c.kept) {
      EXPECT_EQ(q().CloudConnectionMode(), TQuillonConnectionMode::cmDisconnectedByError) << c.name;
      EXPECT_EQ(f.btnCloud->GlyphFontColor(), CloudErrorColor) << c.name;
      continue;
    }
    EXPECT_EQ(q().CloudConnectionMode(), TQuillonConnectionMode::cmConnected) << c.name;
    EXPECT_EQ(f.btnCloud->GlyphFontColor(), CloudUnavailableColor) << c.name;
    EXPECT_TRUE(f.CloudStatus().Text.startsWith("Synchronization failed: ")) << c.name;
    EXPECT_TRUE(f.CloudStartPending()) << c.name;
    TimerSynchronises();
    ASSERT_FALSE(HasFatalFailure()) << c.name;
    EXPECT_EQ(f.SyncFailure().Code, 0) << c.name;
    EXPECT_EQ(OnService(id).size(), 1) << c.name;
    int here = 0;
    for (qsizetype i = 0; i < shared->Activities().Count(); ++i)
      here += shared->Activities().GetActivity(i)->ID() == id ? 1 : 0;
    EXPECT_EQ(here, 1) << c.name;
    EXPECT_EQ(f.btnCloud->GlyphFontColor(), CloudGoodColor) << c.name;
    EXPECT_FALSE(f.CloudStartPending()) << c.name;
  }
}

// Ann edits one of her activities in the table, its description or its end, while a run's reply is applied: a
// periodic run that was on its way, or the run of a click on the status glyph, which replaces the project's
// activities. Meanwhile Bob changed that activity (description and end) and added an earlier one, so her row moves
// down. The editor goes on in her activity's row with what she typed; Return makes it her change, and the next run
// sends it.
TEST_F(CloudWindowsTest, AnEditUnderWayOutlivesASynchronisation) {
  TourOff();
  const qint64 start = DateTimeToCloudTime(now) - 7200;  // 07:30
  struct Edit {
    const char* column;
    const char* typed;  // after the editor's text, or over its first digits
    const char* shown;  // the editor's text once the reply is applied
    std::function<bool(const TQuillonActivity&)> kept;
    std::function<bool(const QJsonObject&)> sent;
  };
  const Edit edits[] = {
      {"Description", ", typed by Ann", "Ann's words, typed by Ann",
       [](const TQuillonActivity& a) { return a.Description() == "Ann's words, typed by Ann"; },
       [](const QJsonObject& a) { return a["description"].toString() == "Ann's words, typed by Ann"; }},
      {"EndTime", "0845", "08:45",
       [this](const TQuillonActivity& a) { return std::abs(a.EndTime() - (DateOf(now) + 8.75 / 24)) < 1.0 / 86400; },
       [&](const QJsonObject& a) { return a["endtime"].toInteger() == start + 4500; }},
  };
  for (const Edit& edit : edits)
    for (const bool glyph : {false, true}) {
      const std::string context = std::string(edit.column) + (glyph ? ", the status glyph's run" : ", a periodic run");
      TQuillonProject* shared = nullptr;
      TQuillonMainForm& f = SignedInWithHerActivity(start, shared);
      ASSERT_FALSE(HasFatalFailure()) << context;
      ASSERT_NO_FATAL_FAILURE(ShowActive(f));
      TFloatGrid& grid = *f.pgHourTable;
      ASSERT_EQ(grid.RowCount(), 2) << context;
      ASSERT_EQ(grid.GetValueAsString("Description", 1), "Ann's words") << context;

      fServer->SendActivities("bob@example.com", "pw", 1001,
                              {TStandInServer::Activity(9101, "Ann", start, start + 2400, "Bob's words"),
                               TStandInServer::Activity(9102, "Bob", start - 3600, start - 1800, "earlier")});
      if (!glyph) {
        // The run is on its way before the edit begins: its reply waits.
        fServer->Arm("stall", 1, "Retrieve", {{"seconds", 600}});
        fServer->ClearLog();
        TimerStartsSynchronisation();
        ASSERT_FALSE(HasFatalFailure()) << context;
        ASSERT_TRUE(WaitUntil([&] { return fServer->Received("Retrieve"); })) << context;
      }
      grid.setFocus();
      grid.FocusCell(grid.GetValueIndex(edit.column), 1, true);
      QTest::keyClick(&grid, Qt::Key_F2);
      const auto editor = [&]() -> QLineEdit* {
        if (grid.InplaceEditor() && grid.InplaceEditor()->isVisible())
          return grid.InplaceEditor();
        return grid.DateEditor()->isVisible() ? grid.DateEditor() : nullptr;
      };
      ASSERT_TRUE(WaitUntil([&] { return editor() != nullptr; })) << context;
      if (editor() == grid.InplaceEditor())
        QTest::keyClick(editor(), Qt::Key_End);
      QTest::keyClicks(editor(), edit.typed);
      if (glyph)
        f.lbStatusClick();
      else
        fServer->Release();
      ASSERT_TRUE(WaitUntil([&] { return !f.idSyncing->Active() && ActivityOf(shared, 9102) != nullptr; }))
          << context << ": syncing " << f.idSyncing->Active() << ", Bob's arrived "
          << (ActivityOf(shared, 9102) != nullptr)
          << ", service log " << QJsonDocument(fServer->Log()).toJson(QJsonDocument::Compact).toStdString();

      ASSERT_NE(editor(), nullptr) << context;
      EXPECT_EQ(editor()->text(), edit.shown) << context;
      EXPECT_EQ(grid.Row(), 2) << context << ": her activity's row";
      EXPECT_EQ(grid.GetValueAsString("Description", 1), "earlier") << context;
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
      const TQuillonActivity* edited = ActivityOf(shared, 9101);
      ASSERT_NE(edited, nullptr) << context;
      EXPECT_TRUE(edit.kept(*edited)) << context << ": " << edited->Description().toStdString();
      EXPECT_EQ(edited->Modified(), TQuillonActivityModified::msModified) << context;
      const TQuillonActivity* other = ActivityOf(shared, 9102);
      EXPECT_EQ(other->Description(), "earlier") << context << ": the other row untouched";
      EXPECT_EQ(other->Modified(), TQuillonActivityModified::msUnchanged) << context;

      f.fLastEditTickCount = 0;
      TimerSynchronises();
      ASSERT_FALSE(HasFatalFailure()) << context;
      const QList<QJsonObject> sent = OnService(9101);
      ASSERT_EQ(sent.size(), 1) << context;
      EXPECT_TRUE(edit.sent(sent.first())) << context << ": " << QJsonDocument(sent.first()).toJson().toStdString();
    }
}

// Bob deletes the activity Ann is editing: the run's reply closes her editor, and the journal says what she typed.
TEST_F(CloudWindowsTest, AnEditOfAnActivityDeletedMeanwhileSaysWhatWasTyped) {
  TourOff();
  const qint64 start = DateTimeToCloudTime(now) - 7200;
  TQuillonProject* shared = nullptr;
  TQuillonMainForm& f = SignedInWithHerActivity(start, shared);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_NO_FATAL_FAILURE(ShowActive(f));
  TFloatGrid& grid = *f.pgHourTable;
  ASSERT_EQ(grid.RowCount(), 2);
  fServer->SendActivities("bob@example.com", "pw", 1001,
                          {TStandInServer::Activity(9101, "Ann", start, start + 1800, "Ann's words", false, true)});
  grid.setFocus();
  grid.FocusCell(grid.GetValueIndex("Description"), 1, true);
  QTest::keyClick(&grid, Qt::Key_F2);
  ASSERT_TRUE(WaitUntil([&] { return grid.InplaceEditor() && grid.InplaceEditor()->isVisible(); }));
  QTest::keyClick(grid.InplaceEditor(), Qt::Key_End);
  QTest::keyClicks(grid.InplaceEditor(), ", typed by Ann");
  testing::internal::CaptureStderr();
  f.lbStatusClick();
  ASSERT_TRUE(WaitUntil([&] { return !f.idSyncing->Active() && ActivityOf(shared, 9101) == nullptr; }));
  const QString journal = QString::fromStdString(testing::internal::GetCapturedStderr());
  EXPECT_FALSE(grid.InplaceEditor() && grid.InplaceEditor()->isVisible());
  EXPECT_TRUE(journal.contains("The activity being edited is no longer in the project; what was typed in it is not "
                               "kept: \"Ann's words, typed by Ann\""))
      << journal.toStdString();
}

// Runs that fail for the interval between runs grey the cloud button, with the reason in its hint; a good run
// makes it light blue again.
TEST_F(CloudWindowsTest, RunsFailingForTheIntervalGreyTheCloudButton) {
  TQuillonMainForm& f = *form;
  Local("Shared", 1001);
  TimerSynchronises();
  ASSERT_FALSE(HasFatalFailure());
  fServer->Arm("error", 2, "Retrieve", {{"code", -108}});
  TimerSynchronises();
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(f.btnCloud->GlyphFontColor(), CloudGoodColor) << "one failed run";
  now += q().MinimumSyncInterval() / 1440.0;
  TimerSynchronises();
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(f.btnCloud->GlyphFontColor(), CloudUnavailableColor);
  EXPECT_TRUE(f.btnCloud->toolTip().contains("maintenance")) << f.btnCloud->toolTip().toStdString();
  now += q().MinimumSyncInterval() / 1440.0;
  TimerSynchronises();
  EXPECT_EQ(f.btnCloud->GlyphFontColor(), CloudGoodColor);
}

// The end while a synchronisation waits on a stalled service: the data file is saved first, the post that
// follows does not wait for the stall, and the activity recorded last stays in the file, waiting to be sent.
TEST_F(CloudWindowsTest, TheEndDuringAStallSavesFirstAndDoesNotWaitForTheService) {
  TQuillonMainForm& f = *form;
  TQuillonProject* shared = Local("Shared", 1001);
  TimerSynchronises();
  ASSERT_FALSE(HasFatalFailure());
  TQuillonActivity* last = shared->Activities().InsertActivity("recorded last", now - 0.1, 0.05);
  const qint64 id = last->ID();
  fServer->Arm("stall", 1, "Retrieve", {{"seconds", 600}});
  fServer->ClearLog();
  TimerStartsSynchronisation();
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(WaitUntil([&] { return fServer->Received("Retrieve"); }));
  f.EndSessionRequested();
  EXPECT_TRUE(f.SavedForClose());
  int posts = 0;
  for (const QJsonValue& request : fServer->Log())
    posts += request["method"].toString() == "Retrieve" && request["body"]["mode"].toInt() == 2 ? 1 : 0;
  EXPECT_EQ(posts, 1) << "the post went to the service beside the stalled run";
  fServer->Disarm();
  // The abandoned run's busy cursor, which the program's end takes along.
  while (QApplication::overrideCursor())
    QApplication::restoreOverrideCursor();
  Restart().tmStartup->stop();
  TQuillonProject* saved = q().Projects().GetByID(1001);
  ASSERT_NE(saved, nullptr);
  const TQuillonActivity* kept = nullptr;
  for (qsizetype i = 0; i < saved->Activities().Count(); ++i)
    if (saved->Activities().GetActivity(i)->ID() == id)
      kept = saved->Activities().GetActivity(i);
  ASSERT_NE(kept, nullptr);
  EXPECT_NE(kept->Modified(), TQuillonActivityModified::msUnchanged) << "it goes with the next synchronisation";
}

// The start's synchronisation is a full one: it frees the selected project's activities that the service does not
// hold, and the end of the start's run lists no project again. The activity table lists the project anew as the
// run applies it, and never draws the activities it listed before.
TEST_F(CloudWindowsTest, TheActivityTableFollowsTheStartsSynchronisation) {
  TQuillonMainForm& f = *form;
  TQuillonProject* shared = Local("Shared", 1001);
  for (int i = 0; i < 2; ++i) {
    TQuillonActivity* a = shared->Activities().InsertActivity("not in the service", now - 1 + i * 0.1, 0.05);
    a->SetdbID(900 + i);
    a->SetModifiedState(TQuillonActivityModified::msUnchanged);
  }
  f.UpdateButtons(shared, true);
  f.ProjectSelected();
  ASSERT_EQ(f.HourTableList().Count(), 2);
  ResetSyncState();
  bool done = false;
  ASSERT_TRUE(StartQuillonSynchronize({}, TQuillonSyncMode::smChanges, &f, [&](const TQuillonSyncResult& Result) {
    f.StartupSyncDone(Result);
    done = true;
  }));
  ASSERT_TRUE(WaitUntil([&] { return done; }));
  EXPECT_EQ(shared->Activities().Count(), 0);
  EXPECT_EQ(f.HourTableList().Count(), 0);
  f.grab();
}

TEST_F(CloudWindowsTest, AWithdrawnProjectWithADraftInvoiceStaysAndSaysWhy) {
  TQuillonMainForm& f = *form;
  TQuillonProject* billed = Local("Billed", 1002);
  TQuillonInvoice* draft = q().Invoices().AddNew("7");
  TQuillonActivity* a = billed->Activities().InsertActivity("billed work", now - 1, 0.1);
  a->SetInvoiceNumber(draft->Number());
  a->SetModifiedState(TQuillonActivityModified::msUnchanged);
  ASSERT_TRUE(billed->HasInvoiceItems());
  q().CloudMessages().Add(3, 1002, now, "Billed was withdrawn");
  q().CloudMessages().Add(3, 4711, now, "Unknown was withdrawn");
  f.ShowServerMessages();
  ASSERT_GE(q().Projects().IndexOf(billed), 0);
  EXPECT_EQ(billed->dbID(), 1002);
  EXPECT_TRUE(billed->LastSyncInfo().startsWith("Project has draft invoices attached"));
  ASSERT_EQ(balloons.size(), 2);
  EXPECT_TRUE(balloons[0].endsWith("\r\nProject has draft invoices attached, so this project is not removed. Please "
                                   "manually remove project or make available offline"));
  EXPECT_EQ(balloons[1], "Quillon Cloud message: Unknown was withdrawn") << "the sentence only in its own balloon";
}

TEST_F(CloudWindowsTest, TheStatusGlyphAndTheFullRefreshSynchroniseNow) {
  TQuillonMainForm& f = *form;
  TQuillonProject* shared = Local("Shared", 1001);
  f.UpdateButtons(shared, true);
  f.ProjectSelected();
  ASSERT_EQ(f.GetSelectedProject(), shared);
  EXPECT_EQ(shared->Activities().Count(), 0);
  f.lbStatusClick();
  EXPECT_TRUE(f.idSyncing->Active());
  EXPECT_EQ(f.lbCloudStatus->text(), "Synchronizing");
  ASSERT_TRUE(WaitUntil([&] { return !f.idSyncing->Active(); }));
  EXPECT_GE(shared->LastError(), 0);
  EXPECT_TRUE(f.lbCloudStatus->text().contains("(last sync: ")) << f.lbCloudStatus->text().toStdString();
  EXPECT_TRUE(f.lbStatus->isVisibleTo(&f));
  EXPECT_EQ(f.btnCloud->GlyphFontColor(), 0xFFB66C);
  EXPECT_FALSE(f.btnCloud->Animating());

  // The full refresh asks first.
  messages.clear();
  f.CloudFullRefresh();
  EXPECT_EQ(messages, QStringList{"Start updating all cloud projects? This may take a while..."});
  ASSERT_TRUE(WaitUntil([&] { return QApplication::overrideCursor() == nullptr; }));
  EXPECT_GE(shared->LastError(), 0);
  EXPECT_EQ(f.findChildren<QProgressDialog*>().size(), 0) << "the progress dialog goes with the refresh";
}

TEST_F(CloudWindowsTest, AMenuFreedDuringABlockingCallIsNotTouchedAgain) {
  TQuillonProject* local = Local("Solo", 0);
  QPointer<TProjectMenuFrame> menu = new TProjectMenuFrame;
  menu->SetProject(local);
  menu->Fill();
  int updates = 0;
  menu->OnRequireUpdate = [&](QObject*, int32_t) { ++updates; };
  // Once the request has reached the service, the menu is freed while the service holds the answer back.
  fServer->Arm("stall", 1, "addProject", QJsonObject{{"seconds", 600}});
  QTimer poll;
  poll.setInterval(20);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (menu && fServer->Received("addProject")) {
      menu->deleteLater();
    } else if (!menu) {
      poll.stop();
      fServer->Release();
    }
  });
  poll.start();
  menu->btnMakeCloudProjectClick();
  EXPECT_TRUE(menu.isNull()) << "freed while the service answered";
  EXPECT_GT(local->dbID(), 0) << "the project is made all the same";
  EXPECT_EQ(updates, 0);
}

TEST_F(CloudWindowsTest, ConnectionChangesOfTheCloudMenu) {
  TQuillonMainForm& f = *form;
  CloudUserRole = 15;
  const TDateTime saved = f.LastSaveTime();
  now += 1.0 / 24;
  f.CloudConnectionChanged(true);
  EXPECT_GT(f.LastSaveTime(), saved) << "another user's projects went: saved at once";
  EXPECT_EQ(f.CloudTimerTag(), 1000000) << "the next tick synchronises";
  EXPECT_TRUE(f.btnCloud->Animating());
  EXPECT_TRUE(f.btnUsers->isVisibleTo(&f)) << "an Admin manages users";

  q().SetCloudConnectionMode(TQuillonConnectionMode::cmDisconnectedByError);
  f.CloudConnectionChanged(false);
  EXPECT_FALSE(f.btnCloud->Animating());
  EXPECT_EQ(f.btnCloud->GlyphFontColor(), 0x0000FF);
  EXPECT_FALSE(f.btnUsers->isVisibleTo(&f));
  q().SetCloudConnectionMode(TQuillonConnectionMode::cmDisconnected);
  f.SettingsCloudConnectionChange();
  EXPECT_EQ(f.btnCloud->GlyphFontColor(), 0xFFFFFF);
  EXPECT_FALSE(f.MiTransparentButton2->isEnabled()) << "no choice of cloud projects without a connection";
  CloudUserRole = 0;
}

TEST_F(CloudWindowsTest, EveryPageButtonShowsItsPageTheUsersButtonForAnAdmin) {
  TQuillonMainForm& f = *form;
  q().Invoices().SetUse(true);
  f.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&f, WaitDeadlineMs));

  // Below Admin the connection leaves the page as it was, without a users button.
  Connect("bob@example.com");
  EXPECT_EQ(f.PageType(), TQUILPageType::qptProject);
  EXPECT_FALSE(f.btnUsers->isVisible());
  // An Admin lands on the users page, read for the account.
  Connect("ann@example.com");
  ASSERT_TRUE(f.btnUsers->isVisible());
  EXPECT_EQ(f.PageType(), TQUILPageType::qptUsers);
  auto* users = dynamic_cast<TQUILUsersFrame*>(f.fUsers);
  ASSERT_NE(users, nullptr);
  EXPECT_TRUE(users->fgUsers->isEnabled());
  EXPECT_EQ(users->fgUsers->RowCount(), 4) << "the header and the three accounts";

  struct Case {
    TMiTransparentButton* button;
    TQUILPageType page;
    QWidget* shown;
  };
  const Case cases[] = {{f.btnProjects, TQUILPageType::qptProject, f.pnlProjects},
                        {f.btnReports, TQUILPageType::qptReport, f.ReportFrame},
                        {f.btnInvoices, TQUILPageType::qptInvoices, f.fInvoices},
                        {f.btnClients, TQUILPageType::qptClients, f.fClients},
                        {f.btnSettings, TQUILPageType::qptConfig, f.fSettings},
                        {f.btnUsers, TQUILPageType::qptUsers, f.fUsers},
                        {f.btnProjects, TQUILPageType::qptProject, f.pnlProjects}};
  for (const Case& c : cases) {
    const std::string name = c.button->objectName().toStdString();
    ASSERT_TRUE(c.button->isVisible()) << name;
    QTest::mouseClick(c.button, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(f.PageType(), c.page) << name;
    for (const Case& other : cases)
      EXPECT_EQ(other.shown->isVisible(), other.shown == c.shown)
          << name << " shows " << other.shown->objectName().toStdString();
    const TColor colour = c.button == f.btnSettings || c.button == f.btnUsers ? c.button->GlyphFontColor()
                                                                             : c.button->FontColor();
    EXPECT_EQ(colour, 0x00FFFF) << name << " is the highlighted button";
  }
}
