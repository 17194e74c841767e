// The facade's operations against the stand-in service: the blocking synchronisation with every fault, the
// project, task and icon operations, the listings (a failed one changes nothing), project users, messages,
// service calls and the listing job, and the model's interface reporting failures.

#include "cloud/QuillonCloud.h"
#include "support/StandInSuite.h"
#include "support/Wait.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <set>

namespace {

// Login password for the fixture's facade and for the model's cloud settings; it matches the
// seed's first account, so both reach the service as the same user.
const QString Password = QStringLiteral("s3cret!");

const char* const SeedText = R"({
  "accounts": [{"email": "ann@example.com", "name": "Ann", "password": "s3cret!", "role": 15, "userID": 7},
               {"email": "bob@example.com", "name": "Bob", "password": "bobbob", "userID": 8},
               {"email": "eve@example.com", "name": "Eve", "password": "eveeve", "userID": 9, "groupID": 2}],
  "projects": [{"id": 1001, "name": "Shared", "color": 255, "info": "about", "attr": "a;b",
                "users": {"ann@example.com": 1, "bob@example.com": 2},
                "tasks": [{"id": 40, "name": "Design", "price": 80, "tasktype": 0, "isdefault": true, "vat": 0.2}],
                "activities": [
    {"uid": 9001, "username": "Ann", "starttime": 1700000000, "endtime": 1700003600, "description": "one",
     "taskname": "Design", "price": 50, "status": "Open", "statustype": 0, "invoice": "", "tasktype": 0,
     "deleted": false, "active": false}]},
               {"id": 1002, "name": "Second", "users": {"ann@example.com": 1}},
               {"id": 1003, "name": "Foreign", "users": {"bob@example.com": 1}},
               {"id": 1004, "name": "Read only", "users": {"ann@example.com": 3, "bob@example.com": 1}}],
  "tasks": {"ann@example.com": [{"id": 1, "name": "B", "price": 50, "tasktype": 1, "isdefault": true, "vat": 0.21},
                                {"id": 2, "name": "C", "price": 60, "tasktype": 0, "isdefault": false, "vat": 0}]},
  "messages": {"ann@example.com": [{"kind": 1, "id": 5, "time": 1700000000, "text": "Hello"}]}
})";

// Each test gets a freshly seeded service and a temporary cloud data folder. It also gets a
// connected model holding two local projects bound to server ids 1001 and 1002, a recorder for
// errors the model reports, and a facade logged in as the same account.
class CloudOperations : public TStandInSuite<> {
protected:

  // The service is seeded before the cloud is connected to it. Credentials are set before the
  // local projects are added.
  void SetUp() override {
    SeedService(SeedText);
    ConnectCloudToService();
    CloudDataFolder = folder.path();
    FinalizeQuillonUnit();
    q().SetCloudEmail("ann@example.com");
    q().SetCloudPassword(Password);
    q().SetCloudConnectionMode(TQuillonConnectionMode::cmConnected);
    shared = AddShared("Shared", 1001);
    second = AddShared("Second", 1002);
    // Errors are kept as "code text", for example "-105 Access Denied", so tests can compare
    // exactly which failures the model's interface reported, and how many.
    q().OnCloudError = [this](QObject*, int32_t code, const QString& text) { errors << QStringLiteral("%1 %2").arg(code).arg(text); };
    // Registered so it can own the listing job started in TheListingJob; TearDown unregisters it.
    RegisterCloudForm(&requester);
    facade = std::make_unique<TQuillonCloudFacade>("ann@example.com", Password);
  }

  // Runs roughly in reverse of SetUp. The facade goes first, any armed fault is dropped, and the
  // REST, cloud and unit layers are finalised. Clearing the data folder stops the next test from
  // inheriting it.
  void TearDown() override {
    facade.reset();
    UnregisterCloudForm(&requester);
    fServer->Disarm();
    FinalizeQuillonREST();
    FinalizeQuillonCloud();
    FinalizeQuillonUnit();
    CloudDataFolder.clear();
  }

  static TQuillon& q() { return *GetQuillon(); }

  // Creates a local project bound to an existing server id, with no activities or tasks. Tests use
  // it to reach seeded projects beyond the two fixture ones, such as 1003 (no access) and 1004.
  TQuillonProject* AddShared(const QString& name, int32_t id) {
    TQuillonProject* p = q().Projects().Add();
    p->SetName(name);
    p->SetdbID(id);
    return p;
  }

  // Inserts a local activity with no server id yet, so the next synchronisation must send it. Its
  // task name is that of the task seeded in project 1001.
  TQuillonActivity* AddLocal(TQuillonProject* project, const QString& description) {
    TQuillonActivity* a = project->Activities().InsertActivity(description, 45000.25, 1.0 / 24);
    a->SetTaskName("Design");
    return a;
  }

  // Looks the project up in the service's current state. It returns an empty object when the id is
  // absent, which is how deletion is checked.
  QJsonObject ServerProject(int id) {
    for (const QJsonValue& p : fServer->State()["projects"].toArray())
      if (p["id"].toInt() == id)
        return p.toObject();
    return {};
  }

  // Lists the called method names in order since the last ClearLog, so a test can assert which
  // requests an operation made.
  QStringList Methods() {
    QStringList methods;
    for (const QJsonValue& request : fServer->Log())
      methods << request["method"].toString();
    return methods;
  }

  // The activities of a project by their own id, with their state and description.
  static std::map<qint64, std::pair<TQuillonActivityModified, QString>> Snapshot(const TQuillonProject& project) {
    // Keyed by the local ID, not dbID, so a before/after comparison still matches entries after a
    // synchronisation assigns server ids.
    std::map<qint64, std::pair<TQuillonActivityModified, QString>> result;
    for (qsizetype i = 0; i < project.Activities().Count(); ++i) {
      const TQuillonActivity* a = project.Activities().GetActivity(i);
      result[a->ID()] = {a->Modified(), a->Description()};
    }
    return result;
  }

  QTemporaryDir folder;
  QObject requester;
  QStringList errors;
  TQuillonProject* shared = nullptr;
  TQuillonProject* second = nullptr;
  // The facade is reset first in TearDown, before the form and the service go away.
  TQuillonCloudFacade& Cloud() { return *facade; }
  std::unique_ptr<TQuillonCloudFacade> facade;
};

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// Blocking synchronisation

TEST_F(CloudOperations, BlockingSynchronisationOfOneProject) {
  // The new activity has no server id until a synchronisation sends it.
  TQuillonActivity* made = AddLocal(shared, "made here");
  // Clearing the log makes entry 0 the synchronisation request itself.
  fServer->ClearLog();
  ASSERT_EQ(Cloud().SynchronizeProjects({shared}, TQuillonSyncMode::smChanges), 0);
  const QJsonObject request = fServer->Log().at(0)["body"].toObject();
  // smChanges travels as mode 1, and smPost as mode 2 (see below).
  EXPECT_EQ(request["mode"].toInt(), 1);
  ASSERT_EQ(request["projects"].toArray().size(), 1) << "only the project asked for";
  EXPECT_EQ(request["projects"][0]["ID"].toInt(), 1001);
  // The local activity got a server id and is settled. Together with the seeded server activity,
  // the project now holds 2, and its description comes from the server's info.
  EXPECT_GT(made->dbID(), 0);
  EXPECT_EQ(made->Modified(), TQuillonActivityModified::msUnchanged);
  EXPECT_EQ(shared->Activities().Count(), 2);
  EXPECT_EQ(shared->Description(), "about");
  EXPECT_TRUE(q().CloudPerformance().contains(" - records: ")) << q().CloudPerformance().toStdString();

  // With no projects and a post, every shared project is sent, each with its entry.
  fServer->ClearLog();
  // With an empty project list and smPost, both shared projects are sent, each with its imagehash
  // and attr members. The server afterwards holds the activity added to 1002.
  AddLocal(second, "posted");
  ASSERT_EQ(Cloud().SynchronizeProjects({}, TQuillonSyncMode::smPost), 0);
  const QJsonObject post = fServer->Log().at(0)["body"].toObject();
  EXPECT_EQ(post["mode"].toInt(), 2);
  ASSERT_EQ(post["projects"].toArray().size(), 2);
  EXPECT_TRUE(post["projects"][0].toObject().contains("imagehash"));
  EXPECT_TRUE(post["projects"][0].toObject().contains("attr"));
  EXPECT_EQ(ServerProject(1002)["activities"].toArray().size(), 1);
}

// 1003 does not include the signed-in account. It is only marked through LastSyncInfo, keeping its
// description and id, while 1001 in the same call still receives its one server activity.
TEST_F(CloudOperations, AProjectWithoutAccessIsMarkedAndTheRestApplied) {
  TQuillonProject* foreign = AddShared("Foreign", 1003);
  foreign->SetDescription("kept");
  ASSERT_EQ(Cloud().SynchronizeProjects({foreign, shared}, TQuillonSyncMode::smChanges), 0);
  EXPECT_EQ(foreign->LastSyncInfo(), "Error: Project not found on server or no access");
  EXPECT_EQ(foreign->Description(), "kept");
  EXPECT_EQ(foreign->dbID(), 1003);
  EXPECT_EQ(shared->Activities().Count(), 1);
}

TEST_F(CloudOperations, ARepliedOrderOtherThanTheRequestsChangesNothing) {
  AddLocal(shared, "waiting");
  AddLocal(second, "waiting too");
  const auto before = Snapshot(*shared);
  // The "reorder" fault answers Retrieve with the projects in a different order than requested.
  // The facade throws rather than match replies by position.
  fServer->Arm("reorder", 1, "Retrieve");
  try {
    Cloud().SynchronizeProjects({shared, second}, TQuillonSyncMode::smChanges);
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Unexpected response");
  }
  // Nothing is applied: 1001 keeps only its local activity, gets no description, and every local
  // description stays as it was.
  EXPECT_EQ(shared->Activities().Count(), 1) << "the server's activity is not taken";
  EXPECT_EQ(shared->Description(), "");
  for (const auto& [uid, state] : Snapshot(*shared))
    EXPECT_EQ(state.second, before.at(uid).second);

  // The model's interface reports it and answers -1.
  fServer->Arm("reorder", 1, "Retrieve");
  // The same fault through the model's interface answers -1 and reports exactly one error.
  EXPECT_EQ(CreateQuillonCloud()->Synchronize({shared, second}, TQuillonSyncMode::smChanges), -1);
  EXPECT_EQ(errors, QStringList({"-1 Unexpected response"}));
}

// Each fault armed during a blocking synchronisation: it fails, reported through OnCloudError, and keeps every
// activity waiting to be sent; a clean run then settles them all.
using TBlockingFault = std::tuple<TQuillonSyncMode, const char*>;
class CloudBlockingFaults : public CloudOperations, public ::testing::WithParamInterface<TBlockingFault> {};

TEST_P(CloudBlockingFaults, KeepEveryActivity) {
  const auto [mode, fault] = GetParam();
  // A full sync first gives 1001 its server activity with a server id, so the changed one below is
  // an existing record rather than a new one.
  ASSERT_EQ(Cloud().SynchronizeProjects({}, TQuillonSyncMode::smFull), 0);
  TQuillonActivity* changed = shared->Activities().GetActivity(0);
  changed->SetDescription("changed here");
  changed->SetModified();
  AddLocal(shared, "new one");
  AddLocal(second, "new two");
  const auto before = Snapshot(*shared);

  // Arms the fault on the Retrieve method only.
  ArmFault(fault, "Retrieve");
  // Any non-zero result counts as failure. The model reports it exactly once.
  EXPECT_NE(CreateQuillonCloud()->Synchronize({}, mode), 0) << fault;
  EXPECT_EQ(errors.size(), 1) << fault;
  const auto after = Snapshot(*shared);
  ASSERT_EQ(after.size(), before.size()) << fault;
  for (const auto& [uid, state] : after) {
    // Every activity of 1001, the changed one and the new one alike, stays msPending, meaning
    // waiting to be sent, with its description untouched.
    EXPECT_EQ(state.first, TQuillonActivityModified::msPending) << fault;
    EXPECT_EQ(state.second, before.at(uid).second) << fault;
  }
  EXPECT_EQ(second->Activities().Count(), 1) << fault;

  DisarmFaults();
  // After disarming, the same mode followed by a full sync settles everything. 1001 then holds the
  // edited server activity plus the new one, both on the server, and all are msUnchanged.
  ASSERT_EQ(CreateQuillonCloud()->Synchronize({}, mode), 0) << fault;
  ASSERT_EQ(CreateQuillonCloud()->Synchronize({}, TQuillonSyncMode::smFull), 0) << fault;
  EXPECT_EQ(shared->Activities().Count(), 2) << fault;
  EXPECT_EQ(second->Activities().Count(), 1) << fault;
  EXPECT_EQ(ServerProject(1001)["activities"].toArray().size(), 2) << fault;
  for (qsizetype i = 0; i < shared->Activities().Count(); ++i)
    EXPECT_EQ(shared->Activities().GetActivity(i)->Modified(), TQuillonActivityModified::msUnchanged) << fault;
}

// Builds names such as "Post_cut". It indexes the mode array by the enum value, so it expects
// smFull, smChanges and smPost to be 0, 1 and 2.
std::string BlockingFaultName(const ::testing::TestParamInfo<TBlockingFault>& info) {
  const char* modes[] = {"Full", "Changes", "Post"};
  return std::string(modes[static_cast<int>(std::get<0>(info.param))]) + "_" + std::get<1>(info.param);
}

// 3 modes times 11 faults gives 33 instances.
INSTANTIATE_TEST_SUITE_P(
    AllFaults, CloudBlockingFaults,
    ::testing::Combine(::testing::Values(TQuillonSyncMode::smFull, TQuillonSyncMode::smChanges, TQuillonSyncMode::smPost),
                       ::testing::Values("stall", "html5xx", "json5xx", "garbage", "cut", "zlib_unasked",
                                         "zlib_broken", "error", "negative_response", "missing_members", "drop")),
    BlockingFaultName);

// ---------------------------------------------------------------------------------------------------------------
// Projects, tasks and icons

TEST_F(CloudOperations, ProjectValuesReachTheService) {
  // The Store calls change only the local project. Each facade Set call then sends one value, and
  // the assertions read it back from the service's state.
  shared->StoreColor(0x123456);
  shared->StoreDescription("new info");
  shared->StoreAttributes("x;y");
  shared->SetCloudSettings(TQuillonCloudSettings::CreateAs("PriceOption=1;PriceUsage=1;Invoicer=0"));
  EXPECT_EQ(Cloud().SetProjectName(1001, "Renamed"), 0);
  EXPECT_EQ(Cloud().SetProjectColor(*shared), 0);
  EXPECT_EQ(Cloud().SetProjectCloudAttr(*shared), 0);
  EXPECT_EQ(Cloud().SetProjectCloudInfo(*shared), 0);
  EXPECT_EQ(Cloud().SetProjectCloudSettings(*shared), 0);
  const QJsonObject p = ServerProject(1001);
  EXPECT_EQ(p["name"].toString(), "Renamed");
  EXPECT_EQ(p["color"].toInt(), 0x123456);
  EXPECT_EQ(p["attr"].toString(), "x;y");
  EXPECT_EQ(p["info"].toString(), "new info");
  EXPECT_EQ(p["cloudsettings"].toString(), "PriceOption=1;PriceUsage=1;Invoicer=0");
  EXPECT_TRUE(errors.isEmpty());

  // A refused change of the model's interface is told; the other operations leave that to their caller.
  EXPECT_EQ(CreateQuillonCloud()->SetProjectName(1003, "Not mine"), -105);
  EXPECT_EQ(Cloud().SetProjectCloudInfo(*AddShared("Foreign", 1003)), -105);
  EXPECT_EQ(errors, QStringList({"-105 Access Denied"}));
  EXPECT_EQ(ServerProject(1003)["name"].toString(), "Foreign");
}

TEST_F(CloudOperations, AddAndDeleteProjects) {
  // Members for the new project travel as an array of objects. Here one entry for account 8 gives
  // "options" 10, which the service stores as that user's role.
  auto users = TJSON::CreateAs(TJSONValueKind::vkArray);
  TJSON& bob = *users->Add();
  bob.WriteInteger("ID", 8);
  bob.WriteString("cloudSettings", "PriceOption=1");
  bob.WriteInteger("options", 10);
  bob.WriteBoolean("inform", false);
  int32_t id = 0;
  // The out parameter receives the new id, which lies above the highest seeded one (1004).
  ASSERT_EQ(Cloud().AddProject("New one", 0xFF00, users.get(), id), 0);
  EXPECT_GT(id, 1004);
  const QJsonObject made = ServerProject(id);
  EXPECT_EQ(made["name"].toString(), "New one");
  EXPECT_EQ(made["users"]["bob@example.com"]["role"].toInt(), 10);

  // An empty name is refused with -106, and an unreadable reply gives -1. Either way the out
  // parameter is overwritten with -1, even though it held a valid id before.
  EXPECT_EQ(Cloud().AddProject("", 0, nullptr, id), -106);
  EXPECT_EQ(id, -1);
  fServer->Arm("garbage", 1, "addProject");
  EXPECT_EQ(Cloud().AddProject("Lost", 0, nullptr, id), -1);
  EXPECT_EQ(id, -1);

  // The signed-in account is not a member of 1003, so deletion there is refused with -105;
  // deleting 1002 removes it from the service.
  EXPECT_EQ(Cloud().DeleteProject(1003), -105) << "only the owner deletes";
  EXPECT_EQ(Cloud().DeleteProject(1002), 0);
  EXPECT_TRUE(ServerProject(1002).isEmpty());
}

TEST_F(CloudOperations, TheAccountsTasksMergeIntoTheGlobalList) {
  // "A" carries a server id the service does not have, and "B" has no id but matches the account's
  // server task by name.
  q().Tasks().Add("A")->SetdbID(99);
  q().Tasks().Add("B");
  // The error fault's code comes back unchanged, and the global list is left as it was, including
  // A's id 99.
  fServer->Arm("error", 1, "listTasks", {{"code", -108}});
  EXPECT_EQ(Cloud().ListTasks(), -108);
  EXPECT_EQ(q().Tasks().Count(), 2);
  EXPECT_EQ(q().Tasks().GetTask(0)->dbID(), 99) << "a failed listing changes no task";

  // B takes every server value, server-only C is appended, and A is created on the server. A
  // therefore gets a fresh id instead of 99 and is added after B and C in the service's list.
  ASSERT_EQ(Cloud().ListTasks(), 1);
  ASSERT_EQ(q().Tasks().Count(), 3);
  const TQuillonTask* b = q().Tasks().ObtainByName("B");
  EXPECT_EQ(b->dbID(), 1);
  EXPECT_EQ(b->Price(), 50);
  EXPECT_EQ(b->TaskType(), TQuillonTaskType::ttFixPrice);
  EXPECT_TRUE(b->IsDefault());
  EXPECT_DOUBLE_EQ(b->VAT(), 0.21);
  EXPECT_EQ(q().Tasks().GetTask(2)->Name(), "C");
  const TQuillonTask* a = q().Tasks().ObtainByName("A");
  EXPECT_GT(a->dbID(), 2) << "A is created on the server with a new id";
  QStringList names;
  for (const QJsonValue& t : fServer->State()["tasks"].toObject()["ann@example.com"].toArray())
    names << t["name"].toString();
  EXPECT_EQ(names, QStringList({"B", "C", "A"}));
}

TEST_F(CloudOperations, TaskOperations) {
  // AddTask both returns the new server id and writes it into the task.
  TQuillonTask* made = q().Tasks().Add("Made");
  made->SetPrice(12.5);
  const int32_t id = Cloud().AddTask(*made);
  EXPECT_GT(id, 0);
  EXPECT_EQ(made->dbID(), id);
  made->SetPrice(13);
  EXPECT_EQ(Cloud().UpdateTask(1001, *made), 0);
  EXPECT_EQ(Cloud().DeleteTask(id), 0);
  // Deleting the same id a second time is refused with -106.
  EXPECT_EQ(Cloud().DeleteTask(id), -106);

  fServer->ClearLog();
  TQuillonTaskList empty;
  // An empty list is sent as null and clears the project's tasks on the server. Sending the global
  // list afterwards stores "Made" with its updated price.
  EXPECT_EQ(Cloud().UpdateTasks(1001, empty), 0);
  EXPECT_TRUE(fServer->Log().at(0)["body"]["tasks"].isNull()) << "an empty list travels as null";
  EXPECT_TRUE(ServerProject(1001)["tasks"].toArray().isEmpty());
  EXPECT_EQ(Cloud().UpdateTasks(1001, q().Tasks()), 0);
  EXPECT_EQ(ServerProject(1001)["tasks"][0]["name"].toString(), "Made");
  EXPECT_EQ(ServerProject(1001)["tasks"][0]["price"].toDouble(), 13);
}

TEST_F(CloudOperations, ProjectIcons) {
  // An 8×8 red PNG in the temporary folder serves as the icon, so the downloaded copy can be
  // checked pixel by pixel.
  QImage image(8, 8, QImage::Format_ARGB32);
  image.fill(Qt::red);
  const QString png = folder.filePath("icon.png");
  ASSERT_TRUE(image.save(png));
  shared->SetImageName(png);
  ASSERT_NE(shared->Image(), nullptr);
  // A successful upload clears the hash.
  shared->SetImageHash("new");
  ASSERT_EQ(Cloud().UploadProjectIcon(*shared), 0);
  EXPECT_EQ(shared->ImageHash(), "");
  TQuillonProject* readOnly = AddShared("Read only", 1004);
  // Setting only the image name leaves the hash reading "local". The refused upload to 1004, where
  // the account's value is 3, keeps it so.
  readOnly->SetImageName(png);
  EXPECT_EQ(Cloud().UploadProjectIcon(*readOnly), -105);
  EXPECT_EQ(readOnly->ImageHash(), "local");

  // A project without an icon on the server gives -1. An error reply gives its own code, and
  // neither writes a cache file.
  second->SetName("Second copy");
  EXPECT_EQ(Cloud().DownloadProjectIcon(*second), -1) << "no icon on the server";
  EXPECT_EQ(Cloud().DownloadProjectIcon(*AddShared("Foreign", 1003)), -105) << "an error reply is its code";
  EXPECT_FALSE(QFileInfo::exists(folder.filePath("Cache_Foreign.png")));

  // The cache file is named from the project name with spaces turned into underscores: "My shared
  // one" becomes Cache_My_shared_one.png in the data folder. The project then points at it and
  // takes the server's hash.
  shared->SetName("My shared one");
  ASSERT_EQ(Cloud().DownloadProjectIcon(*shared), 0);
  const QString cached = folder.filePath("Cache_My_shared_one.png");
  EXPECT_EQ(QFileInfo(shared->ImageName()).absoluteFilePath(), QFileInfo(cached).absoluteFilePath());
  EXPECT_EQ(QImage(cached).pixelColor(3, 3), QColor(Qt::red));
  EXPECT_EQ(shared->ImageHash(), ServerProject(1001)["imagehash"].toString());

  // Without a data folder there is nowhere to cache the icon, and the download throws.
  CloudDataFolder.clear();
  EXPECT_THROW(Cloud().DownloadProjectIcon(*shared), Exception);
}

// ---------------------------------------------------------------------------------------------------------------
// Listings

TEST_F(CloudOperations, ProjectListings) {
  // The account sees 1001, 1002 and 1004, so two calls into the same list give 6 entries. Index 3
  // starts the second copy.
  TQuillonCloudNameList names;
  ASSERT_EQ(Cloud().ListProjectNames(names), 0);
  ASSERT_EQ(Cloud().ListProjectNames(names), 0);
  ASSERT_EQ(names.size(), 6u) << "appended, not replaced";
  EXPECT_EQ(names[0].Name, "Shared");
  EXPECT_EQ(names[0].ID, 1001);
  EXPECT_EQ(names[3].Name, "Shared");

  // SyncCode equals the account's value in 1001's users map (1). Lastactivity is the end time of
  // that project's only activity.
  const std::unique_ptr<TQuillonProjectInfoList> info = Cloud().ListProjectInfo();
  ASSERT_NE(info, nullptr);
  ASSERT_EQ(info->Count(), 3);
  EXPECT_EQ(info->Items(0)->Name, "Shared");
  EXPECT_EQ(info->Items(0)->Color, 255);
  EXPECT_EQ(info->Items(0)->SyncCode, 1);
  EXPECT_EQ(info->Items(0)->Lastactivity, 1700003600);
}

TEST_F(CloudOperations, CloudProjectsAreRefreshedWithoutSendingBack) {
  // Refreshing reads the project list and then one task listing per local shared project. It sends
  // nothing back, and the local task "Old" is replaced by the server's task with its id 40.
  shared->ProjectTasks().Add("Old");
  fServer->ClearLog();
  ASSERT_EQ(Cloud().UpdateCloudProjects(), 0);
  EXPECT_EQ(Methods(), QStringList({"listProjects", "listTasks", "listTasks"}));
  EXPECT_EQ(shared->Color(), 255);
  EXPECT_EQ(shared->Description(), "about");
  EXPECT_EQ(shared->Attributes(), "a;b");
  EXPECT_EQ(shared->CloudOptions(), 1);
  // The seed has no cloud settings for 1001, so the project gets this default string.
  EXPECT_EQ(shared->CloudSettings().CloudSettings(), "PriceOption=0;PriceUsage=0;Invoicer=0");
  ASSERT_EQ(shared->ProjectTasks().Count(), 1);
  EXPECT_EQ(shared->ProjectTasks().GetTask(0)->Name(), "Design");
  EXPECT_EQ(shared->ProjectTasks().GetTask(0)->dbID(), 40);

  // An empty task list on the server is a failure: the project keeps its tasks.
  second->ProjectTasks().Add("Mine");
  // 1002 has no tasks on the server, and that counts as failure, so the local task stays.
  EXPECT_EQ(Cloud().ReadProjectTasks(*second), -1);
  EXPECT_EQ(second->ProjectTasks().Count(), 1);
  EXPECT_EQ(Cloud().ReadProjectTasks(*AddShared("Foreign", 1003)), -105);
}

// A fault on each listing gives its code (listUsers and ListProjectInfo know only failure) and changes nothing
// of the model or of the caller's list.
struct TListingCase {
  const char* method;
  bool codeKept;
  std::function<int32_t(TQuillonCloudFacade&, TQuillonProject&)> call;
};

TEST_F(CloudOperations, AFailedListingChangesNothing) {
  // Each call returns 1 when the caller's list changed wrongly, a value that never equals an
  // expected code. The names case passes only if its single entry survives, while the
  // project-user, account-user and message cases pass only if the list ends empty.
  const std::vector<TListingCase> cases = {
      {"listProjects", true, [](TQuillonCloudFacade& c, TQuillonProject&) { return c.UpdateCloudProjects(); }},
      {"listProjects", true,
       [](TQuillonCloudFacade& c, TQuillonProject&) {
         TQuillonCloudNameList list{{"kept", 1}};
         const int32_t r = c.ListProjectNames(list);
         return list.size() == 1 ? r : 1;
       }},
      {"listProjects", false, [](TQuillonCloudFacade& c, TQuillonProject&) { return c.ListProjectInfo() ? 1 : -1; }},
      {"listTasks", true, [](TQuillonCloudFacade& c, TQuillonProject& p) { return c.ReadProjectTasks(p); }},
      {"listTasks", true, [](TQuillonCloudFacade& c, TQuillonProject&) { return c.ListTasks(); }},
      {"listProjectUsers", true,
       [](TQuillonCloudFacade& c, TQuillonProject&) {
         TQuillonProjectUserList users;
         users.Add()->SetName("kept");
         const int32_t r = c.ListProjectUser(1001, users);
         return users.Count() == 0 ? r : 1;
       }},
      {"listUsers", false,
       [](TQuillonCloudFacade& c, TQuillonProject&) {
         TQuillonProjectUserList users;
         const int32_t r = c.listUsers(users);
         return users.Count() == 0 ? r : 1;
       }},
      {"getMessages", true,
       [](TQuillonCloudFacade& c, TQuillonProject&) {
         TQuillonMessageList messages;
         const int32_t r = c.GetMessages(messages);
         return messages.Count() == 0 ? r : 1;
       }},
      {"listGroups", true, [](TQuillonCloudFacade& c, TQuillonProject&) { return c.ListGroups()->AsInteger(); }},
  };
  // A local project task, a global task with no server id and the current colour: any listing that
  // wrongly applied data would alter one of them.
  shared->ProjectTasks().Add("Own");
  q().Tasks().Add("Global");
  const TColor color = shared->Color();
  // Each fault and the code it should produce: the error fault answers -108, an unreadable body
  // -1, and an HTML server error -3.
  for (const auto& [fault, code] : {std::pair{"error", -108}, std::pair{"garbage", -1}, std::pair{"html5xx", -3}}) {
    for (const TListingCase& c : cases) {
      // The code argument matters only to the error fault. Each fault fires once and is disarmed
      // after its case.
      fServer->Arm(fault, 1, c.method, {{"code", -108}});
      EXPECT_EQ(c.call(Cloud(), *shared), c.codeKept ? code : -1) << c.method << " " << fault;
      EXPECT_EQ(shared->Description(), "") << c.method;
      EXPECT_EQ(shared->Color(), color) << c.method;
      ASSERT_EQ(shared->ProjectTasks().Count(), 1) << c.method;
      EXPECT_EQ(shared->ProjectTasks().GetTask(0)->Name(), "Own") << c.method;
      ASSERT_EQ(q().Tasks().Count(), 1) << c.method;
      // The global task still has id 0, so a failed ListTasks created nothing on the server.
      EXPECT_EQ(q().Tasks().GetTask(0)->dbID(), 0) << c.method;
      fServer->Disarm();
    }
  }
}

TEST_F(CloudOperations, ProjectUsers) {
  TQuillonProjectUserList users;
  // Bob's entry carries options 2, his seeded value in 1001.
  ASSERT_EQ(Cloud().ListProjectUser(1001, users), 0);
  ASSERT_EQ(users.Count(), 2);
  EXPECT_EQ(users.GetUser(1)->Email(), "bob@example.com");
  EXPECT_EQ(users.GetUser(1)->Name(), "Bob");
  EXPECT_EQ(users.GetUser(1)->Options(), 2);

  // 0 for an existing non-member, -3 for the caller's own address, the member's value for a
  // member, and -2 for an unknown address.
  EXPECT_EQ(Cloud().ValidateUserEmail(1001, "eve@example.com"), 0);
  EXPECT_EQ(Cloud().ValidateUserEmail(1001, "ann@example.com"), -3);
  EXPECT_EQ(Cloud().ValidateUserEmail(1001, "bob@example.com"), 2);
  EXPECT_EQ(Cloud().ValidateUserEmail(1001, "nobody@example.com"), -2);
  // ValidateUser returns the caller's own value in the project: 1 in 1001, 3 in 1004.
  EXPECT_EQ(Cloud().ValidateUser(1001), 1) << "the caller's role";
  EXPECT_EQ(Cloud().ValidateUser(1004), 3);

  // A second add of the same member is refused with -106. The edit replaces both options and
  // settings, and a second delete gives -103.
  EXPECT_EQ(Cloud().AddProjectUser(1001, "eve@example.com", 10, "PriceOption=1", true), 0);
  EXPECT_EQ(Cloud().AddProjectUser(1001, "eve@example.com", 10, "", false), -106) << "already a member";
  EXPECT_EQ(Cloud().EditProjectUser(1001, "eve@example.com", 5, "Invoicer=1", false), 0);
  ASSERT_EQ(Cloud().ListProjectUser(1001, users), 0);
  ASSERT_EQ(users.Count(), 3);
  EXPECT_EQ(users.GetUser(2)->Options(), 5);
  EXPECT_EQ(users.GetUser(2)->CloudSettings(), "Invoicer=1");
  EXPECT_EQ(Cloud().DeleteProjectUser(1001, "eve@example.com"), 0);
  EXPECT_EQ(Cloud().DeleteProjectUser(1001, "eve@example.com"), -103);

  TQuillonProjectUserList account;
  // Only two accounts are returned, since the third has a groupID of its own.
  ASSERT_EQ(Cloud().listUsers(account), 0);
  EXPECT_EQ(account.Count(), 2) << "the users of the administrator's group";
}

TEST_F(CloudOperations, MessagesAndServiceCalls) {
  TQuillonMessageList messages;
  // The preloaded entry is replaced by the server's single message. A second call finds none and
  // leaves the list empty.
  messages.Add(0, 0, 0, "old");
  ASSERT_EQ(Cloud().GetMessages(messages), 0);
  ASSERT_EQ(messages.Count(), 1);
  EXPECT_EQ(messages.GetItem(0)->Text, "Hello");
  EXPECT_EQ(messages.GetItem(0)->Kind, 1);
  EXPECT_EQ(messages.GetItem(0)->Time, CloudTimeToDateTime(1700000000));
  ASSERT_EQ(Cloud().GetMessages(messages), 0);
  EXPECT_EQ(messages.Count(), 0);

  // Now() goes through cloud time and back, so both sides have the cloud time's resolution before
  // the 1.0 tolerance is applied.
  EXPECT_NEAR(Cloud().ServerTime(), CloudTimeToDateTime(DateTimeToCloudTime(Now())), 1.0);
  EXPECT_EQ(Cloud().GetURL(), "https://127.0.0.1/quillon");
  EXPECT_EQ(Cloud().Echo("Ping ü"), "Ping ü");
  QString name;
  // A refused read leaves the out parameter holding the name from the previous call.
  EXPECT_EQ(Cloud().ReadProject(1001, name), 0);
  EXPECT_EQ(name, "Shared");
  EXPECT_EQ(Cloud().ReadProject(1003, name), -105);
  EXPECT_EQ(name, "Shared");
  // Benchmark(true) writes its result into the same performance text the synchronisation uses,
  // ending with the record count 100.
  Cloud().Benchmark(true);
  EXPECT_TRUE(q().CloudPerformance().endsWith(" - records: 100")) << q().CloudPerformance().toStdString();

  // An account the service does not know gets 0 instead of a time.
  TQuillonCloudFacade stranger("nobody@example.com", "x");
  EXPECT_EQ(stranger.ServerTime(), 0);
}

TEST_F(CloudOperations, TheListingJob) {
  // Starts the job, waits for its callback, and returns what it saw. value_or(1) keeps a timeout
  // from passing for success or for an error code.
  const auto run = [this] {
    std::optional<int32_t> response;
    std::vector<QString> projects, users;
    EXPECT_TRUE(TQuillonCloudListProjectsAndUsers::Start(&requester, [&](TQuillonCloudListProjectsAndUsers& job) {
      response = job.Response();
      const std::unique_ptr<TQuillonProjectInfoList> list = job.ExtractProjects();
      for (qsizetype i = 0; list && i < list->Count(); ++i)
        projects.push_back(list->Items(i)->Name);
      for (const TQuillonCloudName& user : job.Users())
        users.push_back(user.Name);
    }));
    EXPECT_TRUE(WaitUntil([&] { return response.has_value(); }));
    return std::make_tuple(response.value_or(1), projects, users);
  };
  const auto [response, projects, users] = run();
  EXPECT_EQ(response, 0);
  // The projects are the three the account can see, and the users are the members sharing them.
  EXPECT_EQ(projects, std::vector<QString>({"Shared", "Second", "Read only"}));
  EXPECT_EQ(users, std::vector<QString>({"Ann", "Bob"}));

  // An error reply gives its code to the callback, and the job yields no projects and no users.
  fServer->Arm("error", 1, "listProjectsAndUsers", {{"code", -105}});
  const auto [refused, none, nobody] = run();
  EXPECT_EQ(refused, -105);
  EXPECT_TRUE(none.empty());
  EXPECT_TRUE(nobody.empty());

  // An unreadable reply gives -1.
  fServer->Arm("garbage", 1, "listProjectsAndUsers");
  EXPECT_EQ(std::get<0>(run()), -1);
}
