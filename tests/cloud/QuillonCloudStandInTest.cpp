// The cloud layer against the stand-in service: sign-in, password change and reset, and the synchronisation job
// in every mode, with every fault the stand-in can arm.

#include "cloud/QuillonCloud.h"
#include "support/Listeners.h"
#include "support/StandInSuite.h"
#include "support/Wait.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QJsonDocument>
#include <QTest>
#include <gtest/gtest.h>
#include <map>
#include <set>

namespace {

const QString Password = QStringLiteral("s3cret!");

const char* const SeedText = R"({
  "accounts": [{"email": "ann@example.com", "name": "Ann", "password": "s3cret!", "role": 15, "status": 1,
                "userID": 7},
               {"email": "old@example.com", "name": "Old", "password": "legacy", "kind": "md5"},
               {"email": "bob@example.com", "name": "Bob", "password": "bobpw"}],
  "projects": [{"id": 1001, "name": "Shared", "users": {"ann@example.com": 1, "old@example.com": 2,
                                                        "bob@example.com": 2},
                "activities": [
    {"uid": 9001, "username": "Ann", "starttime": 1700000000, "endtime": 1700003600, "description": "one",
     "taskname": "Work", "price": 50, "status": "Open", "statustype": 0, "invoice": "", "tasktype": 0,
     "deleted": false, "active": false},
    {"uid": 9002, "username": "Ann", "starttime": 1700010000, "endtime": 1700013600, "description": "two",
     "taskname": "Work", "price": 50, "status": "Open", "statustype": 0, "invoice": "", "tasktype": 0,
     "deleted": false, "active": false},
    {"uid": 9003, "username": "Bob", "starttime": 1700020000, "endtime": 1700023600, "description": "three",
     "taskname": "Work", "price": 50, "status": "Open", "statustype": 0, "invoice": "", "tasktype": 0,
     "deleted": false, "active": false}]}],
  "tasks": {"ann@example.com": [{"id": 1, "name": "Work", "price": 50, "tasktype": 0, "isdefault": true,
                                 "vat": 0.21}]}
})";

// The service, the worker and a fresh model for each test; the trace lines are kept.
class CloudStandIn : public TStandInSuite<> {
protected:

  void SetUp() override {
    SeedService(SeedText);
    ConnectCloudToService();
    CloudClientVersion = "0.1.0";
    SetQUILDebugHook([this](QObject*, const QString& line) { trace << line; });
    NewModel();
    RegisterCloudForm(&requester);
  }

  // A model freshly started for an account (Ann's unless told), with the shared project and none of its
  // activities yet: the next run is the start's, before the account's name is known. What the cloud layer tells
  // lands in told.
  void NewModel(const QString& email = "ann@example.com", const QString& password = Password) {
    FinalizeQuillonUnit();
    // The ids this model gives its activities, apart from every other model's.
    q().GenerateUserID();
    q().Tasks().Add("Work");
    shared = q().Projects().Add();
    shared->SetName("Shared");
    shared->SetdbID(1001);
    SignIn(email, password, {});
  }
  void SignIn(const QString& email, const QString& password, const QString& name) {
    if (name.isEmpty())
      ResetSyncState();
    CloudUserName = name;
    q().SetCloudEmail(email);
    q().SetCloudPassword(password);
    told.clear();
    q().OnCloudError = [this](QObject*, int32_t code, const QString& text) { told.push_back({code, text}); };
  }

  // The model as its data file holds it, and a model read back from such a file: each user's program keeps its
  // own between its runs. Known: the account's name as the program learnt it (empty: the program starts anew).
  static QByteArray DataFile() {
    TTreeFilerNode written;
    q().WriteToFiler(written);
    QBuffer file;
    file.open(QIODevice::WriteOnly);
    EXPECT_TRUE(written.SaveToXML(file));
    return file.data();
  }
  void ReadDataFile(QByteArray bytes, const QString& email, const QString& password, const QString& known) {
    FinalizeQuillonUnit();
    QBuffer file(&bytes);
    file.open(QIODevice::ReadOnly);
    TTreeFilerNode tree;
    ASSERT_TRUE(tree.LoadFromXML(file, false));
    q().ReadFromFiler(tree);
    shared = q().Projects().GetByID(1001);
    ASSERT_NE(shared, nullptr);
    SignIn(email, password, known);
  }

  // The shared project's activity of this own id, and the service's copy of it (empty when it has none).
  TQuillonActivity* Local(qint64 uid) const { return ActivityOf(shared, uid); }
  static QJsonObject Served(qint64 uid) {
    const QList<QJsonObject> copies = OnService(uid);
    return copies.isEmpty() ? QJsonObject() : copies.first();
  }

  // Bob's program as the service meets it: an incremental request of his with this activity.
  static void BobSends(qint64 uid, qint64 start, qint64 end, const QString& description, bool active = false,
                       bool deleted = false) {
    const QJsonValue reply = fServer->SendActivities(
        "bob@example.com", "bobpw", 1001,
        {TStandInServer::Activity(uid, "Bob", start, end, description, active, deleted)});
    ASSERT_TRUE(reply.isObject()) << "Bob's request was not answered";
  }

  void TearDown() override {
    UnregisterCloudForm(&requester);
    FinalizeQuillonREST();
    FinalizeQuillonCloud();
    SetQUILDebugHook({});
    FinalizeQuillonUnit();
  }

  static TQuillon& q() { return *GetQuillon(); }

  // Runs a job to its end; the response, or 1 when it did not report within the time.
  int32_t RunJob(TQuillonSyncMode mode) {
    bool done = false;
    int32_t response = 1;
    EXPECT_TRUE(TQuillonCloudSynchronize::Start({}, mode, &requester, [&](const TQuillonSyncResult& r) {
      done = true;
      response = r.Response;
    }));
    EXPECT_TRUE(WaitUntil([&] { return done; }));
    return response;
  }

  TQuillonActivity* AddLocal(const QString& description) {
    TQuillonActivity* a = shared->Activities().InsertActivity(description, 45000.25, 1.0 / 24);
    a->SetTaskName("Work");
    return a;
  }

  // Server and model agree after a full run: the same activities by their own id, once each, with the same
  // server ids and descriptions, and none waiting to be sent.
  void ExpectSettled(const char* context) {
    ASSERT_EQ(RunJob(TQuillonSyncMode::smFull), 0) << context;
    std::map<qint64, std::pair<int, QString>> server;
    for (const QJsonValue& p : fServer->State()["projects"].toArray())
      for (const QJsonValue& a : p.toObject()["activities"].toArray()) {
        const QJsonObject act = a.toObject();
        EXPECT_FALSE(server.count(act["uid"].toInteger())) << context << ": a duplicate on the server";
        server[act["uid"].toInteger()] = {act["id"].toInt(), act["description"].toString()};
      }
    std::map<qint64, std::pair<int, QString>> local;
    for (qsizetype i = 0; i < shared->Activities().Count(); ++i) {
      const TQuillonActivity* a = shared->Activities().GetActivity(i);
      EXPECT_FALSE(local.count(a->ID())) << context << ": a duplicate here";
      EXPECT_EQ(a->Modified(), TQuillonActivityModified::msUnchanged) << context;
      local[a->ID()] = {a->dbID(), a->Description()};
    }
    EXPECT_EQ(local, server) << context;
  }

  // The service's activities of the shared project by their own id, with their descriptions.
  std::map<qint64, QString> ServiceActivities() {
    std::map<qint64, QString> found;
    for (const QJsonValue& p : fServer->State()["projects"].toArray())
      for (const QJsonValue& a : p.toObject()["activities"].toArray())
        found[a.toObject()["uid"].toInteger()] = a.toObject()["description"].toString();
    return found;
  }

  std::set<qint64> LocalIDs(const TQuillonProject* project) const {
    std::set<qint64> ids;
    for (qsizetype i = 0; i < project->Activities().Count(); ++i)
      ids.insert(project->Activities().GetActivity(i)->ID());
    return ids;
  }

  QObject requester;
  QStringList trace;
  TQuillonProject* shared = nullptr;
  std::vector<std::pair<int32_t, QString>> told;
};

}  // namespace

TEST_F(CloudStandIn, SignInUpgradesTheOlderDigestOnce) {
  EXPECT_EQ(TQuillonCloudFacade::Validate("ann@example.com", "wrong"), -102);
  EXPECT_EQ(CloudUserName, "") << "a refused sign-in leaves the account values";
  EXPECT_EQ(TQuillonCloudFacade::Validate("ann@example.com", Password), 0);
  EXPECT_EQ(CloudUserName, "Ann");
  EXPECT_EQ(CloudUserRole, 15);
  EXPECT_EQ(CloudServerUserID, 7);

  fServer->ClearLog();
  EXPECT_EQ(TQuillonCloudFacade::Validate("old@example.com", "legacy"), 0);
  EXPECT_EQ(CloudUserName, "Old");
  QStringList methods;
  for (const QJsonValue& request : fServer->Log())
    methods << request["method"].toString();
  EXPECT_EQ(methods, QStringList({"getUserName", "updateHash", "getUserName"}));
  const QJsonObject upgrade = fServer->Log().at(1).toObject()["body"].toObject();
  EXPECT_EQ(upgrade["hash16"].toString(), fServer->Digest("legacy", true));
  EXPECT_EQ(upgrade["hash32"].toString(), fServer->Digest("legacy"));
  EXPECT_EQ(TQuillonCloudFacade::Validate("old@example.com", "legacy"), 0) << "upgraded for good";
}

TEST_F(CloudStandIn, PasswordChangeAndReset) {
  EXPECT_EQ(TQuillonCloudFacade::ChangePassword("ann@example.com", "wrong", "new password 1"), -102);
  fServer->Arm("garbage", 1, "getUserName");
  EXPECT_EQ(TQuillonCloudFacade::ChangePassword("ann@example.com", Password, "new password 1"), -1)
      << "a failed exchange is not a wrong password";
  EXPECT_EQ(TQuillonCloudFacade::ChangePassword("ann@example.com", Password, "new password 1"), 0);
  EXPECT_EQ(TQuillonCloudFacade::Validate("ann@example.com", "new password 1"), 0);
  EXPECT_EQ(TQuillonCloudFacade::Validate("ann@example.com", Password), -102);
  EXPECT_EQ(TQuillonCloudFacade::ChangePassword("old@example.com", "legacy", "fresh one"), 0);
  EXPECT_EQ(TQuillonCloudFacade::ResetPassword("ann@example.com"), 0);
  EXPECT_EQ(TQuillonCloudFacade::ResetPassword("nobody@example.com"), -103);
}

TEST_F(CloudStandIn, SynchronisationInEveryMode) {
  ASSERT_EQ(RunJob(TQuillonSyncMode::smChanges), 0) << "the first run is full";
  EXPECT_EQ(shared->Activities().Count(), 3);
  EXPECT_EQ(CloudUserName, "Ann");
  EXPECT_EQ(q().CloudUserID(), 7);
  EXPECT_TRUE(q().CloudPerformance().contains(" - records: ")) << q().CloudPerformance().toStdString();
  TQuillonActivity* created = AddLocal("made here");
  ASSERT_EQ(RunJob(TQuillonSyncMode::smChanges), 0);
  EXPECT_GT(created->dbID(), 0);
  EXPECT_EQ(created->Modified(), TQuillonActivityModified::msUnchanged);
  const qint64 posted = AddLocal("posted")->ID();
  ASSERT_EQ(RunJob(TQuillonSyncMode::smPost), 0);
  // A post's bare 0 brings nothing back: the activity waits until a reply carries it with its server id.
  ASSERT_TRUE(LocalIDs(shared).count(posted));
  EXPECT_EQ(shared->Activities().GetActivity(shared->Activities().Count() - 1)->Modified(),
            TQuillonActivityModified::msPending);
  ExpectSettled("after a post");
  EXPECT_EQ(shared->Activities().Count(), 5);
  EXPECT_EQ(trace.first(), "Start Synchronization.");
  EXPECT_TRUE(trace.contains("Synchronization  completed."));
}

TEST_F(CloudStandIn, TheOlderDigestIsUpgradedBySynchronisation) {
  q().SetCloudEmail("old@example.com");
  q().SetCloudPassword("legacy");
  fServer->ClearLog();
  ASSERT_EQ(RunJob(TQuillonSyncMode::smFull), 0);
  QStringList methods;
  for (const QJsonValue& request : fServer->Log())
    methods << request["method"].toString();
  // The global task that the account never had goes to it with the upgraded digest, before the request.
  EXPECT_EQ(methods, QStringList({"listTasks", "Retrieve", "updateHash", "listTasks", "addTask", "Retrieve"}));
  EXPECT_EQ(shared->Activities().Count(), 3);
  EXPECT_GT(q().Tasks().GetTask(0)->dbID(), 0);
}

TEST_F(CloudStandIn, ATracedSynchronisationHoldsNoSecret) {
  AddLocal("secret-free");
  fServer->Arm("garbage", 1, "Retrieve");
  EXPECT_LT(RunJob(TQuillonSyncMode::smChanges), 0);
  EXPECT_EQ(RunJob(TQuillonSyncMode::smChanges), 0);
  EXPECT_EQ(TQuillonCloudFacade::Validate("ann@example.com", Password), 0);
  ASSERT_FALSE(trace.isEmpty());
  const QString secrets[] = {Password, fServer->Digest(Password), fServer->Digest(Password, true),
                             fServer->Digest(Password, true).toUpper(), QUILDefaultAuthP};
  for (const QString& line : trace)
    for (const QString& secret : secrets)
      EXPECT_FALSE(line.contains(secret)) << line.toStdString();
  EXPECT_TRUE(trace.contains("Synchronization failed."));
}

TEST_F(CloudStandIn, AGoneRequesterHearsNothingAndNothingChanges) {
  TQuillonActivity* created = AddLocal("waiting");
  bool heard = false;
  ASSERT_TRUE(TQuillonCloudSynchronize::Start({}, TQuillonSyncMode::smFull, &requester,
                                              [&](const TQuillonSyncResult&) { heard = true; }));
  UnregisterCloudForm(&requester);
  // The worker is idle again only after the job's after-step.
  ASSERT_TRUE(WaitUntil([] { return TQUILRestThread::State() == 1 && TQUILRestThread::QueueCount() == 0; }));
  EXPECT_FALSE(heard);
  EXPECT_EQ(shared->Activities().Count(), 1);
  EXPECT_EQ(created->Modified(), TQuillonActivityModified::msPending);
}

TEST_F(CloudStandIn, ABlockingCallInsideAJobsStepCompletes) {
  int32_t inner = 1;
  bool done = false;
  ASSERT_TRUE(TQuillonCloudSynchronize::Start({}, TQuillonSyncMode::smFull, &requester, [&](const TQuillonSyncResult&) {
    // As the main window's handler of the start-up synchronisation may open the password change.
    inner = TQuillonCloudFacade::Validate("ann@example.com", Password);
    done = true;
  }));
  ASSERT_TRUE(WaitUntil([&] { return done; }));
  EXPECT_EQ(inner, 0);
}

TEST_F(CloudStandIn, ShutdownAbortsTheExchangeInFlight) {
  // The answer would come only after the ten seconds that the end waits for the worker.
  fServer->Arm("stall", 1, "Retrieve", {{"seconds", 600}});
  fServer->ClearLog();
  bool heard = false;
  ASSERT_TRUE(TQuillonCloudSynchronize::Start({}, TQuillonSyncMode::smFull, &requester,
                                              [&](const TQuillonSyncResult&) { heard = true; }));
  ASSERT_TRUE(WaitUntil([&] { return fServer->Received("Retrieve"); }));
  TQUILRestThread::SafeTerminate(true, true);
  EXPECT_EQ(TQUILRestThread::State(), 0) << "the worker ended within the wait: the exchange was cut off";
  // Whatever the worker had posted to the GUI thread is delivered now.
  QCoreApplication::processEvents();
  EXPECT_FALSE(heard);
  fServer->Disarm();
}

// Work the service no longer takes from Ann (she was removed from the project, the project was deleted, she was
// made read only) stays on her computer: the project becomes an offline copy with every activity, and she is
// told which and how many, whether a job or a blocking synchronisation learns it.
TEST_F(CloudStandIn, AProjectTheServiceNoLongerTakesStaysAsAnOfflineCopy) {
  struct Case {
    const char* name;
    const char* from;
    const char* to;
    int32_t code;
  };
  const Case cases[] = {
      {"removed", R"("ann@example.com": 1, )", "", ProjectGoneCode},
      {"deleted", R"("projects": [{"id": 1001)", R"("projects": [{"id": 1002)", ProjectGoneCode},
      {"read only", R"("ann@example.com": 1, )", R"("ann@example.com": 3, )", AccessDeniedCode},
  };
  for (const Case& c : cases)
    for (const bool job : {true, false}) {
      const std::string context = std::string(c.name) + (job ? ", job" : ", blocking");
      SeedService(SeedText);
      NewModel();
      ASSERT_EQ(RunJob(TQuillonSyncMode::smFull), 0) << context;
      for (const char* description : {"one here", "two here", "three here"})
        AddLocal(description);
      const std::set<qint64> before = LocalIDs(shared);
      ASSERT_EQ(before.size(), 6u);
      SeedService(QByteArray(SeedText).replace(c.from, c.to));
      const int32_t result = job ? RunJob(TQuillonSyncMode::smChanges)
                                 : TQuillonCloudFacade().Synchronize({shared}, TQuillonSyncMode::smChanges);
      EXPECT_EQ(result, 0) << context;
      EXPECT_EQ(shared->dbID(), 0) << context;
      EXPECT_EQ(shared->Name(), "Shared (offline copy)") << context;
      EXPECT_EQ(LocalIDs(shared), before) << context;
      ASSERT_EQ(told.size(), 1u) << context;
      EXPECT_EQ(told[0].first, c.code) << context;
      EXPECT_TRUE(told[0].second.contains("\"Shared\"") && told[0].second.contains("6 activities"))
          << context << ": " << told[0].second.toStdString();
    }
}

// A run whose reply is lost or not applied whole has had its changes counted as delivered by the service: the
// next run is a full one and brings what another user put on the service before it.
TEST_F(CloudStandIn, AfterALostReplyTheNextRunBringsTheOtherUsersChange) {
  for (const char* fault : {"cut", "drop", "missing_members"}) {
    SeedService(SeedText);
    NewModel();
    ASSERT_EQ(RunJob(TQuillonSyncMode::smFull), 0) << fault;
    ASSERT_EQ(RunJob(TQuillonSyncMode::smChanges), 0) << fault;
    // Bob's work reaches the service through his own client.
    BobSends(7007, 1700030000, 1700039000, "Bob's 2.5 hours");
    ASSERT_FALSE(HasFatalFailure()) << fault;

    ArmFault(fault, "Retrieve");
    EXPECT_LT(RunJob(TQuillonSyncMode::smChanges), 0) << fault;
    EXPECT_FALSE(LocalIDs(shared).count(7007)) << fault;
    DisarmFaults();
    ASSERT_EQ(RunJob(TQuillonSyncMode::smChanges), 0) << fault;
    EXPECT_TRUE(LocalIDs(shared).count(7007)) << fault;
  }
}

// Bob corrects Ann's activities, one that came with the service's seed and one she added: they stay Ann's on the
// service and in both data files, whether Bob's program sends the change signed in or with its start-up run, before
// it knows his name. What Bob adds is his.
TEST_F(CloudStandIn, AnActivityKeepsItsUserWhoeverChangesIt) {
  for (const bool atStart : {false, true}) {
    const char* context = atStart ? "sent at Bob's start" : "sent signed in";
    SeedService(SeedText);
    NewModel();
    ASSERT_EQ(RunJob(TQuillonSyncMode::smChanges), 0) << context;
    const qint64 added = AddLocal("Ann's own")->ID();
    ASSERT_EQ(RunJob(TQuillonSyncMode::smChanges), 0) << context;
    const QByteArray annsFile = DataFile();

    NewModel("bob@example.com", "bobpw");
    ASSERT_EQ(RunJob(TQuillonSyncMode::smChanges), 0) << context;
    std::map<qint64, qint64> ends;
    for (const qint64 uid : {qint64(9001), added}) {
      TQuillonActivity* a = Local(uid);
      ASSERT_NE(a, nullptr) << context;
      EXPECT_EQ(a->UserName(), "Ann") << context;
      a->SetDescription("corrected by Bob");
      a->SetEndTime(a->EndTime() + 1.0 / 48);
      a->SetModified();
      ends[uid] = DateTimeToCloudTime(a->EndTime());
    }
    const qint64 bobs = AddLocal("Bob's own")->ID();
    if (atStart) {
      ASSERT_NO_FATAL_FAILURE(ReadDataFile(DataFile(), "bob@example.com", "bobpw", {}));
    }
    ASSERT_EQ(RunJob(TQuillonSyncMode::smChanges), 0) << context;
    for (const qint64 uid : {qint64(9001), added}) {
      const QJsonObject there = Served(uid);
      EXPECT_EQ(there["username"].toString(), "Ann") << context << " " << uid;
      EXPECT_EQ(there["description"].toString(), "corrected by Bob") << context;
      EXPECT_EQ(there["endtime"].toInteger(), ends[uid]) << context;
      ASSERT_NE(Local(uid), nullptr) << context;
      EXPECT_EQ(Local(uid)->UserName(), "Ann") << context << ": Bob's file";
    }
    EXPECT_EQ(Served(bobs)["username"].toString(), "Bob") << context;
    ASSERT_NE(Local(bobs), nullptr) << context;
    EXPECT_EQ(Local(bobs)->UserName(), "Bob") << context;

    ASSERT_NO_FATAL_FAILURE(ReadDataFile(annsFile, "ann@example.com", Password, "Ann"));
    ASSERT_EQ(RunJob(TQuillonSyncMode::smChanges), 0) << context;
    for (const qint64 uid : {qint64(9001), added}) {
      const TQuillonActivity* a = Local(uid);
      ASSERT_NE(a, nullptr) << context;
      EXPECT_EQ(a->UserName(), "Ann") << context << ": Ann's file";
      EXPECT_EQ(a->Description(), "corrected by Bob") << context;
      EXPECT_EQ(DateTimeToCloudTime(a->EndTime()), ends[uid]) << context;
    }
    ASSERT_NE(Local(bobs), nullptr) << context;
    EXPECT_EQ(Local(bobs)->UserName(), "Bob") << context;
  }
}

// Bob's timer runs on the service. Ann's runs after the first bring only what changed since her last one, and
// nothing of it changes: it runs here all the same, its end now, until a reply carries it stopped (with the end the
// service has) or deleted.
TEST_F(CloudStandIn, AColleaguesRunningTimerRunsHereUntilItStops) {
  for (const bool deleted : {false, true}) {
    const char* context = deleted ? "deleted" : "stopped";
    SeedService(SeedText);
    NewModel();
    const qint64 started = DateTimeToCloudTime(Now()) - 600;
    BobSends(7010, started, started + 54, "Bob's timer", true);
    ASSERT_FALSE(HasFatalFailure()) << context;
    for (int run = 0; run < 3; ++run) {
      ASSERT_EQ(RunJob(TQuillonSyncMode::smChanges), 0) << context << " " << run;
      const TQuillonActivity* timer = Local(7010);
      ASSERT_NE(timer, nullptr) << context << " " << run;
      EXPECT_EQ(timer->ActiveState(), TQuillonActiveState::asRemote) << context << " " << run;
      EXPECT_NEAR(timer->EndTime(), Now(), 90.0 / 86400) << context << " " << run;
    }
    BobSends(7010, started, started + 1800, "Bob's timer", false, deleted);
    ASSERT_FALSE(HasFatalFailure()) << context;
    ASSERT_EQ(RunJob(TQuillonSyncMode::smChanges), 0) << context;
    EXPECT_EQ(shared->ActiveRemoteActivities().Count(), 0) << context;
    const TQuillonActivity* timer = Local(7010);
    if (deleted) {
      EXPECT_EQ(timer, nullptr) << context;
      continue;
    }
    ASSERT_NE(timer, nullptr) << context;
    EXPECT_EQ(timer->ActiveState(), TQuillonActiveState::asInactive) << context;
    EXPECT_EQ(DateTimeToCloudTime(timer->EndTime()), started + 1800) << context;
  }
}

// Ann corrects the description of Bob's running timer: her change reaches the service without stopping it, and
// so without stopping it on Bob's screen.
TEST_F(CloudStandIn, AChangeToAColleaguesRunningTimerLeavesItRunning) {
  const qint64 started = DateTimeToCloudTime(Now()) - 600;
  BobSends(7011, started, started + 54, "Bob's timer", true);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_EQ(RunJob(TQuillonSyncMode::smChanges), 0);
  TQuillonActivity* timer = Local(7011);
  ASSERT_NE(timer, nullptr);
  timer->SetDescription("Bob's timer, named by Ann");
  timer->SetModified();
  ASSERT_EQ(RunJob(TQuillonSyncMode::smChanges), 0);
  const QJsonObject there = Served(7011);
  EXPECT_EQ(there["description"].toString(), "Bob's timer, named by Ann");
  EXPECT_TRUE(there["active"].toBool());
  EXPECT_EQ(there["username"].toString(), "Bob");
  ASSERT_NE(Local(7011), nullptr);
  EXPECT_EQ(Local(7011)->ActiveState(), TQuillonActiveState::asRemote);
}

// The end's post gives up a stalled exchange of the worker and, within its time, one of its own: what did not
// reach the service stays pending.
TEST_F(CloudStandIn, ThePostAtTheEndAbandonsAStalledExchange) {
  for (const int stalls : {1, 2}) {
    SeedService(SeedText);
    InitializeQuillonREST();  // the worker the last post stopped
    NewModel();
    ASSERT_EQ(RunJob(TQuillonSyncMode::smFull), 0);
    TQuillonActivity* added = AddLocal("recorded last");
    const qint64 id = added->ID();
    fServer->Arm("stall", stalls, "Retrieve", {{"seconds", 600}});
    fServer->ClearLog();
    bool heard = false;
    ASSERT_TRUE(TQuillonCloudSynchronize::Start({}, TQuillonSyncMode::smChanges, &requester,
                                                [&](const TQuillonSyncResult&) { heard = true; }));
    ASSERT_TRUE(WaitUntil([&] { return fServer->Received("Retrieve"); }));
    const int32_t posted = TQuillonCloudFacade::PostAtEnd(3);
    // The stalls still hold: the post returned on its own time.
    EXPECT_EQ(posted == 0, stalls == 1) << stalls;
    EXPECT_EQ(ServiceActivities().count(id), stalls == 1 ? 1u : 0u) << stalls;
    EXPECT_FALSE(heard);
    ASSERT_TRUE(LocalIDs(shared).count(id));
    EXPECT_EQ(added->Modified(), TQuillonActivityModified::msPending) << "until a reply brings it back";
    fServer->Disarm();
  }
}

// The service may send a description at the limit with lone LF breaks: the model holds it as the data file gives
// it back, cut once, and a save in either form and a read into a new root object give that text back.
TEST_F(CloudStandIn, ADescriptionWithLoneBreaksAtTheLimitComesBackWholeAfterARestart) {
  SeedService(QByteArray(SeedText).replace(R"("description": "one")",
                                           R"("description": ")" + QByteArray("line\\n").repeated(819) + R"(x")"));
  ASSERT_EQ(RunJob(TQuillonSyncMode::smFull), 0);
  const QString held = QString("line\r\n").repeated(682) + "line";
  const auto description = [] {
    const TQuillonProject* project = q().Projects().GetProject(0);
    for (qsizetype i = 0; i < project->Activities().Count(); ++i)
      if (project->Activities().GetActivity(i)->ID() == 9001)
        return project->Activities().GetActivity(i)->Description();
    return QStringLiteral("(none)");
  };
  ASSERT_EQ(description(), held);
  for (const bool binary : {false, true}) {
    TTreeFilerNode written;
    q().WriteToFiler(written);
    QBuffer file;
    file.open(QIODevice::WriteOnly);
    ASSERT_TRUE(binary ? written.SaveToBinary(file) : written.SaveToXML(file));
    file.close();
    FinalizeQuillonUnit();
    TTreeFilerNode tree;
    file.open(QIODevice::ReadOnly);
    ASSERT_TRUE(binary ? tree.LoadFromBinary(file) : tree.LoadFromXML(file, false));
    q().ReadFromFiler(tree);
    EXPECT_EQ(description(), held) << (binary ? "binary" : "XML");
  }
}

// Each fault of the service in each mode: the run fails and keeps every activity as it was, waiting to be sent;
// a clean run afterwards settles them all, without duplicates here or on the server.
using TFaultCase = std::tuple<TQuillonSyncMode, const char*>;

class CloudFaults : public CloudStandIn, public ::testing::WithParamInterface<TFaultCase> {};

std::string FaultCaseName(const ::testing::TestParamInfo<TFaultCase>& info) {
  const char* modes[] = {"Full", "Changes", "Post"};
  return std::string(modes[static_cast<int>(std::get<0>(info.param))]) + "_" + std::get<1>(info.param);
}

TEST_P(CloudFaults, KeepEveryActivity) {
  const auto [mode, fault] = GetParam();
  ASSERT_EQ(RunJob(TQuillonSyncMode::smFull), 0);
  TQuillonActivity* changed = shared->Activities().GetActivity(0);
  changed->SetDescription("changed here");
  changed->SetModified();
  const qint64 first = AddLocal("new one")->ID();
  const qint64 second = AddLocal("new two")->ID();
  std::set<qint64> before;
  for (qsizetype i = 0; i < shared->Activities().Count(); ++i)
    before.insert(shared->Activities().GetActivity(i)->ID());

  ArmFault(fault, "Retrieve");
  EXPECT_LT(RunJob(mode), 0) << fault;

  std::set<qint64> after;
  for (qsizetype i = 0; i < shared->Activities().Count(); ++i) {
    const TQuillonActivity* a = shared->Activities().GetActivity(i);
    after.insert(a->ID());
    if (a->ID() == first || a->ID() == second || a == changed) {
      EXPECT_EQ(a->Modified(), TQuillonActivityModified::msPending) << fault;
    }
  }
  EXPECT_EQ(after, before) << fault;
  EXPECT_EQ(shared->Activities().Count(), 5) << fault;
  EXPECT_EQ(changed->Description(), "changed here");

  DisarmFaults();
  ASSERT_EQ(RunJob(mode), 0) << fault;
  ExpectSettled(fault);
  EXPECT_EQ(shared->Activities().Count(), 5) << fault;
}

INSTANTIATE_TEST_SUITE_P(
    AllFaults, CloudFaults,
    ::testing::Combine(::testing::Values(TQuillonSyncMode::smFull, TQuillonSyncMode::smChanges, TQuillonSyncMode::smPost),
                       ::testing::Values("stall", "html5xx", "json5xx", "garbage", "cut", "zlib_unasked",
                                         "zlib_broken", "error", "negative_response", "missing_members", "drop")),
    FaultCaseName);

// The stand-in listens at the address it gives and nowhere else: no port on another interface, nor another port.
TEST(StandInServer, ListensAtTheAddressItGivesAlone) {
  for (const bool plain : {false, true}) {
    SCOPED_TRACE(plain ? "plain HTTP" : "HTTPS");
    const TStandInServer server(plain);
    ASSERT_TRUE(server.Running()) << server.Error().toStdString();
    EXPECT_EQ(TcpListenersOf(server.Pid()), QStringList{QStringLiteral("127.0.0.1:%1").arg(server.Port())});
  }
}
