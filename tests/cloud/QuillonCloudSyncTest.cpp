// The synchronisation's request and the application of replies to the model, without a server.

#include "cloud/QuillonCloud.h"
#include "base/DateTime.h"

#include <gtest/gtest.h>
#include <set>

namespace {

// Activities made by Add start here and end 0.01 later. The clock counts days (the 18-hour test
// steps by 19.0 / 24), so each activity lasts 14.4 minutes.
constexpr TDateTime Start = 45000.5;

// An activity object of the protocol as the service sends it.
QString Act(int32_t id, qint64 uid, const QString& description, const QString& user = "Ann", bool active = false,
            bool deleted = false) {
  // The markers are filled in order: id, user and uid one at a time, then description, deleted and
  // active together into the three that remain. Nothing is escaped, so a description or user must
  // hold no quote or backslash for the text to stay JSON.
  return QStringLiteral(R"({"id": %1, "username": "%2", "uid": %3, "project": 1001, "starttime": 1700000000,
      "endtime": 1700003600, "description": "%4", "taskname": "Work", "price": 50, "exprice": 0,
      "status": "Open", "statustype": 0, "invoice": "", "tasktype": 0, "deleted": %5, "active": %6,
      "synccode": null})")
      .arg(id)
      .arg(user)
      .arg(uid)
      .arg(description, deleted ? "true" : "false", active ? "true" : "false");
}

// A project entry of a reply. Activities is a comma-joined list of Act texts, or empty for none.
// Extra is spliced in after attr, so when given it must begin with a comma.
QString Entry(int32_t id, const QString& activities, const QString& extra = {}) {
  // IncrementalMerge reads these values back on the project: color 65280, attr "x;y", info as its
  // description and "Invoicer=1" as its invoicer setting.
  return QStringLiteral(R"({"id": %1, "options": 1, "synccode": 4, "color": 65280, "cloudsettings": "Invoicer=1",
      "info": "Notes", "name": "Shared", "attr": "x;y"%3, "activities": [%2]})")
      .arg(id)
      .arg(activities, extra);
}

// Each test starts from a model with the task Work (price 50, server id 2) and the project Shared
// (server id 1001), signed in as Ann.
class Sync : public ::testing::Test {
protected:
  void SetUp() override {
    // Empties the model; RequestCarriesTheLocalChanges shows that afterwards a request holds
    // nothing but its mode.
    FinalizeQuillonUnit();
    // Empties the sync state, so the next BuildSyncRequest counts as the first since the start;
    // TheFirstRunAfterStartAndEvery18HoursIsFull shows that such a run is raised to full.
    ResetSyncState();
    // Gives activities made by Add the user Ann, which TheActivityObject expects in its JSON.
    CloudUserName = "Ann";
    TQuillonTask* work = q().Tasks().Add("Work");
    work->SetPrice(50);
    // A server id marks Work as a task the account knows, so a full reply whose task list leaves
    // it out removes it.
    work->SetdbID(2);
    shared = q().Projects().Add();
    shared->SetName("Shared");
    // Entry replies use 1001, so their activities land on this project.
    shared->SetdbID(1001);
    // The full run of the start is behind, so that a run asked for as incremental is one.
    TJSON request;
    // The mode is passed by reference because BuildSyncRequest may change it. This request also
    // fills sent, which Run clears before it builds its own.
    TQuillonSyncMode full = TQuillonSyncMode::smFull;
    BuildSyncRequest({}, full, request, sent);
  }
  // Restores the real clock after the 18-hour test and clears the user name, so that no test
  // inherits another's.
  void TearDown() override {
    SetNowFunction({});
    FinalizeQuillonUnit();
    CloudUserName.clear();
  }
  static TQuillon& q() { return *GetQuillon(); }

  // A dbID of 0 is an activity the server has not yet given an id. The state is set directly, so a
  // test can start from unchanged, modified or pending without first building a request.
  TQuillonActivity* Add(TQuillonProject* project, int32_t dbID, TQuillonActivityModified state,
                        const QString& description = {}) {
    TQuillonActivity* a = project->Activities().Add(true);
    a->SetdbID(dbID);
    a->SetStartTime(Start);
    a->SetEndTime(Start + 0.01);
    a->SetTaskName("Work");
    a->SetDescription(description);
    a->SetModifiedState(state);
    return a;
  }

  // Builds the request, then applies the reply text as the job does after a checked reply.
  int32_t Run(TQuillonSyncMode mode, const std::function<QString()>& reply, int32_t* response = nullptr) {
    TJSON request;
    // Only the pairs of this run's request may go to ApplySyncReply together with the reply.
    sent.clear();
    const TQuillonSyncMode asked = mode;
    BuildSyncRequest({}, mode, request, sent);
    // SetUp has already made the start's full run and the clock does not move, so a run asked for
    // as incremental must stay incremental.
    EXPECT_EQ(mode, asked) << "the run is the one asked for";
    lastRequest = request.Text();
    auto js = TJSON::CreateFromString(reply());
    // The text after << is built only when the check fails. A reply lambda with side effects, such
    // as the edit in IncrementalMerge, therefore runs once on a passing check.
    EXPECT_TRUE(CheckSyncReply(*js, mode)) << reply().toStdString();
    int32_t r = 0;
    // The merge's count is returned. The reply's Response value goes to r, which a caller passing
    // response reads, as ANegativeResponseChangesNothing does with -106.
    const int32_t count = ApplySyncReply(*js, mode, sent, r);
    if (response)
      *response = r;
    return count;
  }

  // A multiset, so an activity held twice under one uid appears twice and fails the comparison
  // with the expected ids.
  std::multiset<qint64> UIDs(const TQuillonProject* project) const {
    std::multiset<qint64> uids;
    for (qsizetype i = 0; i < project->Activities().Count(); ++i)
      uids.insert(project->Activities().GetActivity(i)->ID());
    return uids;
  }

  TQuillonProject* shared = nullptr;
  // For each activity a request carried: the project's server id and the activity's uid, in
  // request order.
  std::vector<std::pair<int32_t, int64_t>> sent;
  QString lastRequest;
};

}  // namespace

TEST_F(Sync, RequestCarriesTheLocalChanges) {
  shared->SetImageHash("abc");
  shared->SetAttributes("a;b");
  // Unchanged, so it is not sent.
  Add(shared, 5, TQuillonActivityModified::msUnchanged);
  TQuillonActivity* modified = Add(shared, 6, TQuillonActivityModified::msModified, "m");
  TQuillonActivity* pending = Add(shared, 0, TQuillonActivityModified::msPending, "p");
  TQuillonProject* other = q().Projects().Add();
  other->SetdbID(1002);
  other->SetClientNumber("C7");
  other->SetDescription("changed");
  Add(other, 9, TQuillonActivityModified::msUnchanged);
  // It has server id 0, so neither it nor its modified activity goes into the request.
  Add(q().Projects().Add(), 0, TQuillonActivityModified::msModified);  // a local project

  TJSON request;
  TQuillonSyncMode mode = TQuillonSyncMode::smPost;
  BuildSyncRequest({}, mode, request, sent);
  EXPECT_EQ(mode, TQuillonSyncMode::smPost);
  const TJSON* projects = request.Find("projects");
  // Only the two server projects are sent. The second one goes with its changed client number and
  // description, but without an activities member.
  ASSERT_EQ(projects->Count(), 2);
  const TJSON& first = *projects->GetItem(0);
  EXPECT_EQ(first.ReadInteger("ID"), 1001);
  EXPECT_EQ(first.ReadString("imagehash"), "abc");
  EXPECT_EQ(first.ReadString("attr"), "a;b");
  EXPECT_FALSE(first.HasValue("clientNumber"));
  EXPECT_FALSE(first.HasValue("description"));
  EXPECT_FALSE(first.HasValue("image"));
  // Only the modified and the pending activities of Shared go, in list order.
  ASSERT_EQ(first.Find("activities")->Count(), 2);
  EXPECT_EQ(first.Find("activities")->GetItem(0)->ReadString("description"), "m");
  const TJSON& second = *projects->GetItem(1);
  EXPECT_EQ(second.ReadString("clientNumber"), "C7");
  EXPECT_EQ(second.ReadString("description"), "changed");
  EXPECT_FALSE(second.HasValue("activities"));
  // smPost appears as mode 2.
  EXPECT_EQ(request.ReadInteger("mode"), 2);
  // Building the request makes a modified activity pending until a reply confirms it.
  EXPECT_EQ(modified->Modified(), TQuillonActivityModified::msPending);
  EXPECT_EQ(pending->Modified(), TQuillonActivityModified::msPending);
  EXPECT_EQ(sent, (std::vector<std::pair<int32_t, int64_t>>{{1001, modified->ID()}, {1001, pending->ID()}}));

  // With the model emptied, the request holds only the mode.
  FinalizeQuillonUnit();
  TJSON alone;
  BuildSyncRequest({}, mode, alone, sent);
  EXPECT_EQ(alone.Text(), R"({"mode": 2})");
}

TEST_F(Sync, TheActivityObject) {
  TQuillonActivity* a = Add(shared, 12, TQuillonActivityModified::msModified, "Design \"v2\"");
  // 0x1122334455667788 is 1234605616436508552 in decimal, so the expected text checks that the uid
  // goes out whole as a 64-bit number.
  a->SetID(0x1122334455667788LL);
  a->SetPrice(85.5);
  a->SetInvoiceNumber("INV-1");
  TJSON js;
  ASSERT_TRUE(TQuillonCloudFacade::ActivityToJSON(*a, js));
  // Members come in a fixed order, with exprice 0 and synccode null. The times are the model's
  // converted to cloud time.
  EXPECT_EQ(js.Text(), QStringLiteral(R"({"id": 12,"username": "Ann","uid": 1234605616436508552,"project": 1001,)"
                                      R"("starttime": %1,"endtime": %2,"description": "Design \"v2\"",)"
                                      R"("taskname": "Work","price": 85.5,"exprice": 0,"status": "Open",)"
                                      R"("statustype": 0,"invoice": "INV-1","tasktype": 0,"deleted": false,)"
                                      R"("active": false,"synccode": null})")
                           .arg(DateTimeToCloudTime(Start))
                           .arg(DateTimeToCloudTime(Start + 0.01)));

  TQuillonActivity* b = shared->Activities().Add(false);
  auto back = TJSON::CreateFromString(js.Text());
  ASSERT_TRUE(TQuillonCloudFacade::JSONToActivity(*back, *b));
  EXPECT_EQ(b->ID(), a->ID());
  EXPECT_EQ(b->dbID(), 12);
  EXPECT_EQ(b->Description(), a->Description());
  // Times pass through cloud time, so only a tolerance of 1e-5 day, under one second, is required.
  EXPECT_NEAR(b->StartTime(), Start, 1e-5);
  EXPECT_EQ(b->InvoiceNumber(), "INV-1");
  EXPECT_EQ(b->Modified(), TQuillonActivityModified::msUnchanged);
  // Removing a single member is enough for the conversion to be refused.
  back->Delete("uid");
  EXPECT_FALSE(TQuillonCloudFacade::JSONToActivity(*back, *b)) << "every member is required";
}

TEST_F(Sync, RunningActivities) {
  TQuillonActivity* mine = shared->Activities().Add(false);
  TQuillonActivity* theirs = shared->Activities().Add(false);
  ASSERT_TRUE(TQuillonCloudFacade::JSONToActivity(*TJSON::CreateFromString(Act(20, 1, "x", "aNN", true)), *mine));
  EXPECT_EQ(q().ActiveActivity(), mine) << "the signed-in user in another capitalisation";
  ASSERT_TRUE(TQuillonCloudFacade::JSONToActivity(*TJSON::CreateFromString(Act(21, 2, "y", "Bob", true)), *theirs));
  EXPECT_EQ(q().ActiveActivity(), mine);
  // Bob's running activity is listed among the project's remote ones by its server id 21 and is
  // not made the local active one.
  EXPECT_TRUE(shared->ActiveRemoteActivities().Contains(21));
  EXPECT_EQ(theirs->ActiveState(), TQuillonActiveState::asRemote);
  // The same activity arriving as not active clears the local active activity.
  ASSERT_TRUE(TQuillonCloudFacade::JSONToActivity(*TJSON::CreateFromString(Act(20, 1, "x", "Ann", false)), *mine));
  EXPECT_EQ(q().ActiveActivity(), nullptr) << "stopped elsewhere";
}

TEST_F(Sync, TheFirstRunAfterStartAndEvery18HoursIsFull) {
  ResetSyncState();
  TDateTime now = 45000;
  SetNowFunction([&] { return now; });
  const auto modeOf = [&](TQuillonSyncMode mode, std::vector<int32_t> projects = {}) {
    TJSON request;
    BuildSyncRequest(projects, mode, request, sent);
    return mode;
  };
  EXPECT_EQ(modeOf(TQuillonSyncMode::smChanges), TQuillonSyncMode::smFull);
  now += 10.0 / 1440;
  // Ten minutes later, an incremental run stays incremental, and a post stays a post.
  EXPECT_EQ(modeOf(TQuillonSyncMode::smChanges), TQuillonSyncMode::smChanges);
  EXPECT_EQ(modeOf(TQuillonSyncMode::smPost), TQuillonSyncMode::smPost);
  // Now 19 hours 10 minutes have passed since the last full run, which is past 18.
  now += 19.0 / 24;
  EXPECT_EQ(modeOf(TQuillonSyncMode::smChanges, {1001}), TQuillonSyncMode::smChanges) << "given projects keep it";
  EXPECT_EQ(modeOf(TQuillonSyncMode::smChanges), TQuillonSyncMode::smFull);
  // The full run restarted the count, so an hour later an incremental run is kept.
  now += 1.0 / 24;
  EXPECT_EQ(modeOf(TQuillonSyncMode::smChanges), TQuillonSyncMode::smChanges);
}

TEST_F(Sync, MalformedRepliesAreRefusedWhole) {
  // A reply that passes the check. Each pair in broken replaces one piece of it to break a single
  // rule.
  const QString good = QStringLiteral(R"({"Response": 0, "time": 5, "projects": [%1, {"id": null}],
      "tasks": [{"id": 1, "name": "Work", "price": 1, "tasktype": 0, "isdefault": true, "vat": 0.2}],
      "messages": [{"kind": 1, "id": 2, "time": 3, "text": "t"}]})")
                           .arg(Entry(1001, Act(5, 77, "d")));
  EXPECT_TRUE(CheckSyncReply(*TJSON::CreateFromString(good), TQuillonSyncMode::smChanges));
  // In order: uid missing, zero or a string; start time an array; description an object; a second
  // description key differing only in case; a project without name; a task without name; a message
  // without kind; attr an array; Response an object.
  const std::pair<QString, QString> broken[] = {
      {R"("uid": 77,)", ""},
      {R"("uid": 77,)", R"("uid": 0,)"},
      {R"("uid": 77,)", R"("uid": "77",)"},
      {R"("starttime": 1700000000,)", R"("starttime": [1],)"},
      {R"("description": "d",)", R"("description": {},)"},
      {R"("description": "d",)", R"("Description": "d", "description": "e",)"},
      {R"("name": "Shared",)", ""},
      {R"("id": 1, "name": "Work",)", R"("id": 1,)"},
      {R"("kind": 1,)", ""},
      {R"("attr": "x;y")", R"("attr": ["x"])"},
      {R"("Response": 0,)", R"("Response": {},)"},
  };
  for (const auto& [from, to] : broken) {
    QString text = good;
    // The replaced piece must exist, or the case would pass the check unchanged and test nothing.
    ASSERT_TRUE(text.contains(from)) << from.toStdString();
    text.replace(from, to);
    EXPECT_FALSE(CheckSyncReply(*TJSON::CreateFromString(text), TQuillonSyncMode::smChanges)) << to.toStdString();
  }
  // The projects member must be an array of objects, and the reply itself must be an object.
  EXPECT_FALSE(CheckSyncReply(*TJSON::CreateFromString(R"({"projects": {}})"), TQuillonSyncMode::smChanges));
  EXPECT_FALSE(CheckSyncReply(*TJSON::CreateFromString(R"({"projects": [3]})"), TQuillonSyncMode::smChanges));
  EXPECT_FALSE(CheckSyncReply(*TJSON::CreateFromString(R"("text")"), TQuillonSyncMode::smChanges));
  const QString noRole = R"({"user": {"name": "Ann", "status": 1, "userID": 3}})";
  // A user object lacking role fails only a full run's check, since only a full run reads the
  // user.
  EXPECT_FALSE(CheckSyncReply(*TJSON::CreateFromString(noRole), TQuillonSyncMode::smFull));
  EXPECT_TRUE(CheckSyncReply(*TJSON::CreateFromString(noRole), TQuillonSyncMode::smChanges)) << "read in full only";
}

TEST_F(Sync, IncrementalMerge) {
  // Four cases: new with no server id, sent with changes, edited while the request travels, and
  // untouched.
  TQuillonActivity* created = Add(shared, 0, TQuillonActivityModified::msModified, "new here");
  TQuillonActivity* changed = Add(shared, 5, TQuillonActivityModified::msModified, "changed here");
  TQuillonActivity* edited = Add(shared, 6, TQuillonActivityModified::msUnchanged, "edited meanwhile");
  TQuillonActivity* plain = Add(shared, 8, TQuillonActivityModified::msUnchanged, "old");
  const int32_t count = Run(TQuillonSyncMode::smChanges, [&] {
    // An edit while the request is on its way.
    edited->SetModified();
    return QStringLiteral(R"({"Response": 0, "time": 1700000100, "projects": [%1]})")
        .arg(Entry(1001, Act(7, created->ID(), "new here") + "," + Act(5, changed->ID(), "changed there") + "," +
                             Act(6, edited->ID(), "server's") + "," + Act(8, plain->ID(), "new server text") + "," +
                             Act(9, 555, "from Bob", "Bob", true)));
  });
  EXPECT_EQ(count, 6);
  EXPECT_EQ(UIDs(shared), (std::multiset<qint64>{created->ID(), changed->ID(), edited->ID(), plain->ID(), 555}));
  // Matched by uid, the new activity takes server id 7 from the echo and leaves the pending state.
  EXPECT_EQ(created->dbID(), 7) << "the new activity became the server's copy";
  EXPECT_EQ(created->Modified(), TQuillonActivityModified::msUnchanged);
  EXPECT_EQ(changed->Description(), "changed there");
  // The local edit made while the request was on its way wins over the server's text and stays
  // modified for the next run.
  EXPECT_EQ(edited->Description(), "edited meanwhile");
  EXPECT_EQ(edited->Modified(), TQuillonActivityModified::msModified);
  // An activity without local changes takes the server's text.
  EXPECT_EQ(plain->Description(), "new server text");
  // Bob's running activity from the reply is tracked as remote by its server id 9.
  EXPECT_TRUE(shared->ActiveRemoteActivities().Contains(9));
  EXPECT_EQ(shared->LastSyncInfo(), "5 changes synchronized");
  EXPECT_EQ(shared->Color(), 65280);
  EXPECT_EQ(shared->Attributes(), "x;y");
  EXPECT_EQ(shared->Description(), "Notes");
  EXPECT_EQ(shared->LastSyncTime(), 1700000100);
  EXPECT_TRUE(shared->CloudSettings().Invoicer());
}

TEST_F(Sync, UnconfirmedActivitiesStayPending) {
  TQuillonActivity* lost = Add(shared, 0, TQuillonActivityModified::msModified, "not echoed");
  TQuillonActivity* gone = Add(shared, 4, TQuillonActivityModified::msModified, "deleted here");
  gone->SetDeleted(true);
  TQuillonActivity* kept = Add(shared, 3, TQuillonActivityModified::msModified, "echoed");
  Run(TQuillonSyncMode::smChanges, [&] {
    // Only kept is echoed. Lost and gone were sent but come back in no entry.
    return QStringLiteral(R"({"projects": [%1]})").arg(Entry(1001, Act(3, kept->ID(), "echoed")));
  });
  EXPECT_EQ(UIDs(shared), (std::multiset<qint64>{lost->ID(), gone->ID(), kept->ID()}));
  EXPECT_EQ(lost->Modified(), TQuillonActivityModified::msPending);
  EXPECT_EQ(gone->Modified(), TQuillonActivityModified::msPending) << "a deletion not confirmed goes again";
  EXPECT_EQ(kept->Modified(), TQuillonActivityModified::msUnchanged);

  // A project missing from the reply confirms nothing either.
  Run(TQuillonSyncMode::smChanges, [&] { return QStringLiteral(R"({"projects": []})"); });
  EXPECT_EQ(lost->Modified(), TQuillonActivityModified::msPending);
  // Both are echoed now. Lost takes server id 10, and gone, echoed with deleted true, is removed
  // from the model.
  Run(TQuillonSyncMode::smChanges, [&] {
    return QStringLiteral(R"({"projects": [%1]})")
        .arg(Entry(1001, Act(10, lost->ID(), "not echoed") + "," + Act(4, gone->ID(), "deleted here", "Ann", false, true)));
  });
  EXPECT_EQ(UIDs(shared), (std::multiset<qint64>{lost->ID(), kept->ID()})) << "the deletion is confirmed and purged";
  EXPECT_EQ(lost->dbID(), 10);
}

TEST_F(Sync, FullRunReplacesWhatHasNoLocalChange) {
  TQuillonActivity* confirmed = Add(shared, 0, TQuillonActivityModified::msModified, "sent");
  TQuillonActivity* unconfirmed = Add(shared, 0, TQuillonActivityModified::msModified, "sent, not echoed");
  // Unchanged and absent from the full reply, so the full run removes it.
  Add(shared, 5, TQuillonActivityModified::msUnchanged, "dropped by the server");
  TQuillonActivity* edited = Add(shared, 0, TQuillonActivityModified::msModified, "edited meanwhile");
  const qint64 confirmedUID = confirmed->ID();
  Run(TQuillonSyncMode::smFull, [&] {
    edited->SetModified();
    return QStringLiteral(R"({"user": {"name": "Ann", "role": 15, "status": 2, "userID": 42}, "globattr": "g1;g2",
                             "tasks": [{"id": 3, "name": "Travel", "price": 9, "tasktype": 1, "isdefault": true,
                                        "vat": 0.07}],
                             "projects": [%1]})")
        .arg(Entry(1001, Act(11, confirmedUID, "sent") + "," + Act(12, edited->ID(), "server's") + "," +
                             Act(13, 900, "server only")));
  });
  // The one dropped by the server is gone, the unconfirmed one stays, and 900 arrives from the
  // server.
  EXPECT_EQ(UIDs(shared), (std::multiset<qint64>{confirmedUID, unconfirmed->ID(), edited->ID(), 900}));
  EXPECT_EQ(unconfirmed->Modified(), TQuillonActivityModified::msPending);
  EXPECT_EQ(edited->Description(), "edited meanwhile");
  // The edited activity keeps its own text but takes the server id of the echo.
  EXPECT_EQ(edited->dbID(), 12) << "the edited activity knows its server id now";
  EXPECT_EQ(CloudUserName, "Ann");
  EXPECT_EQ(CloudUserRole, 15);
  EXPECT_EQ(CloudUserStatus, 2);
  EXPECT_EQ(q().CloudUserID(), 42);
  // The reply's globattr becomes the account attributes.
  EXPECT_EQ(CloudAccountAttributes, "g1;g2");
  // The reply's list replaces the tasks, so Work, with server id 2, is gone.
  ASSERT_EQ(q().Tasks().Count(), 1);
  EXPECT_EQ(q().Tasks().GetTask(0)->Name(), "Travel");
  EXPECT_DOUBLE_EQ(q().Tasks().GetTask(0)->VAT(), 0.07) << "the model's value, unchanged";
}

// The account's list takes the place of the global tasks, but a task the account has never had (no server id)
// is not lost to it: it stays, the same object, after the account's tasks; a task the account knew and left out
// goes, and an unshared task whose name the account has becomes the account's task.
TEST_F(Sync, TheAccountsTaskListKeepsTheTasksItNeverHad) {
  // Travel has the server id of the reply's first task and is updated from it.
  TQuillonTask* known = q().Tasks().Add("Travel");
  known->SetdbID(3);
  // Mine has no server id and no name in the reply, so it stays.
  TQuillonTask* mine = q().Tasks().Add("Mine");
  mine->SetPrice(12);
  // Design has no server id, but the reply has a task of that name.
  TQuillonTask* named = q().Tasks().Add("Design");
  named->SetPrice(10);
  Run(TQuillonSyncMode::smFull, [] {
    return QStringLiteral(R"({"tasks": [{"id": 3, "name": "Travel", "price": 9, "tasktype": 1, "isdefault": true,
                                         "vat": 0.07},
                                        {"id": 5, "name": "Design", "price": 80, "tasktype": 0, "isdefault": false,
                                         "vat": 0.2}]})");
  });
  const TQuillonTaskList& tasks = q().Tasks();
  // The account's tasks come in reply order, followed by the tasks it never had.
  ASSERT_EQ(tasks.Count(), 3);
  EXPECT_EQ(tasks.GetTask(0)->Name(), "Travel");
  EXPECT_DOUBLE_EQ(tasks.GetTask(0)->Price(), 9);
  EXPECT_EQ(tasks.GetTask(1), named) << "the same object, now the account's task";
  EXPECT_EQ(named->dbID(), 5);
  EXPECT_DOUBLE_EQ(named->Price(), 80);
  EXPECT_EQ(tasks.GetTask(2), mine);
  EXPECT_EQ(mine->dbID(), 0);
  EXPECT_DOUBLE_EQ(mine->Price(), 12);
  EXPECT_EQ(tasks.GetByName("Work"), nullptr) << "known to the account, left out of its list";
}

TEST_F(Sync, ANegativeResponseChangesNothing) {
  TQuillonActivity* created = Add(shared, 0, TQuillonActivityModified::msModified, "new");
  int32_t response = 0;
  Run(TQuillonSyncMode::smChanges,
      [&] {
        // The entry for Shared carries attr "x;y" and the task list is empty, yet neither is
        // applied under a negative Response.
        return QStringLiteral(R"({"Response": -106, "tasks": [], "projects": [%1]})").arg(Entry(1001, ""));
      },
      &response);
  EXPECT_EQ(response, -106);
  // The new activity was sent but is not confirmed, so it stays pending.
  EXPECT_EQ(created->Modified(), TQuillonActivityModified::msPending);
  EXPECT_EQ(q().Tasks().Count(), 1);
  EXPECT_EQ(shared->Attributes(), "");
}

TEST_F(Sync, RepliesWithoutProjects) {
  shared->SetAttributes("mine");
  Run(TQuillonSyncMode::smChanges, [&] {
    // 4711 matches no local project, so the entry changes none.
    return QStringLiteral(R"({"projects": [%1], "tasks": [], "messages": [{"kind": 1, "id": 2,
        "time": 1700000000, "text": "Hello"}]})")
        .arg(Entry(4711, ""));
  });
  EXPECT_EQ(shared->Attributes(), "mine");
  ASSERT_EQ(q().Tasks().Count(), 1) << "an account without tasks leaves the global ones";
  EXPECT_DOUBLE_EQ(q().Tasks().GetTask(0)->Price(), 50);
  // The reply's message is stored in the model's cloud messages.
  ASSERT_EQ(q().CloudMessages().Count(), 1);
  EXPECT_EQ(q().CloudMessages().GetItem(0)->Text, "Hello");
}
