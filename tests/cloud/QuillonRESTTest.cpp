/*
 * Tests the REST client in three groups. The first covers helpers that need no network: reply
 * classification, tag stripping, integer replies, URL cracking, the performance text and the
 * credential members. The second covers the single worker thread that runs queued items, each with
 * a before-step on the GUI thread, its work on the worker and an after-step. The third runs calls
 * against a local HTTPS test server, seeded per test, whose log keeps each request's verb,
 * headers, method name, compression flag and raw body, and which can be armed with faults.
 * Failures come back as integer JSON replies, which IsQUILError and QUILErrorReason inspect.
 */
#include "cloud/QuillonREST.h"
#include "base/FormatSettings.h"
#include "support/StandInSuite.h"
#include "support/Wait.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QMutex>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <thread>

namespace {

// Runs f and returns the message of an Exception it throws, or an empty string when nothing is
// thrown. Other exception types pass through.
QString ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const Exception& e) {
    return e.Message();
  }
  return {};
}

// A request's body as sent, in member order, with the blank after each name's colon left out.
QString Body(const QJsonObject& request) {
  return request["raw"].toString().replace(QStringLiteral("\": "), QStringLiteral("\":"));
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// Without a server

TEST(RestReply, Classification) {
  struct Case {
    QByteArray reply;
    int32_t code;
  };
  // The status code comes before 2000 blanks and the closing tag, so it must still be found when
  // much padding follows it.
  const QByteArray longPage = "<html><body><h1>404" + QByteArray(2000, ' ') + "</h1></body></html>";
  // An empty reply is -1, and text opening with "Not authorized!" after blanks is -5 (without the
  // '!' it passes). HTML is judged by the status number in its text: 404 gives -4, 500, 503 and
  // 510 give -3, 403 and 511 give -5, and 499, no number or an unclosed tag give -1. A leading
  // byte-order mark is skipped. JSON, a bare number and binary bytes all pass with 0 and are left
  // to the JSON reader.
  const Case cases[] = {
      {"", -1},
      {"Not authorized! go away", -5},
      {"  \r\nNot authorized!", -5},
      {"Not authorized", 0},
      {"<html><body><h1>404 Not Found</h1></body></html>", -4},
      {"<html><body>Page moved</body></html>", -1},
      {"<html><title>503 Service Unavailable</title></html>", -3},
      {"<h1>500</h1>", -3},
      {"<h1>510</h1>", -3},
      {"<h1>511 Network Authentication Required</h1>", -5},
      {"<h1>403 Forbidden</h1>", -5},
      {"<h1>499</h1>", -1},
      {longPage, -4},
      {"<html><body><p" + QByteArray(2000, 'x'), -1},
      {"\xef\xbb\xbf<b>404</b>", -4},
      {"{\"a\": 1}", 0},
      {"-105", 0},
      {"x\x9c\xcb\x48", 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TQUILRestClient::CheckReply(c.reply), c.code) << c.reply.left(60).toStdString();
}

TEST(RestReply, StripTags) {
  // Everything from '<' to the next '>' goes, and a stray '>' outside a tag stays. An unclosed '<'
  // drops the rest of the text. In "<<>>" the first '>' closes the tag opened by the first '<', so
  // one '>' is left.
  EXPECT_EQ(TQUILRestClient::StripTags("<a href='x'>link</a> text"), "link text");
  EXPECT_EQ(TQUILRestClient::StripTags("a > b <i>c"), "a > b c");
  EXPECT_EQ(TQUILRestClient::StripTags("before <unclosed tag"), "before ");
  EXPECT_EQ(TQUILRestClient::StripTags("<<>>"), ">");
}

TEST(RestReply, IntegerReplies) {
  // Only a JSON integer within the signed 32-bit range yields its value ("+7" is accepted as 7).
  // 2147483648 is one above the maximum and gives -1, as do a decimal, a string, null, an object,
  // an array and a boolean.
  const std::pair<const char*, int32_t> cases[] = {
      {"0", 0},   {"42", 42},  {"-109", -109}, {"+7", 7},           {"2147483648", -1}, {"1.0", -1},
      {"\"0\"", -1}, {"null", -1}, {"{}", -1},   {"[0]", -1}, {"true", -1},
  };
  for (const auto& [text, value] : cases)
    EXPECT_EQ(IntegerReply(*TJSON::CreateFromString(text)), value) << text;
}

TEST(RestClient, CracksURLs) {
  // The scheme is lower-cased and the port defaults to 443 for https and 80 for http, while an
  // explicit port wins. Object holds the path with its query, and "/" when there is no path.
  const TQUILCrackedURL upper = TQUILRestClient::CrackURL("HTTPS://Cloud.Example.com/quil104.php");
  EXPECT_EQ(upper.Scheme, "https");
  EXPECT_EQ(upper.Port, 443);
  EXPECT_EQ(upper.Object, "/quil104.php");
  const TQUILCrackedURL explicitPort = TQUILRestClient::CrackURL("https://127.0.0.1:8443/a/b.php?x=1&y");
  EXPECT_EQ(explicitPort.Host, "127.0.0.1");
  EXPECT_EQ(explicitPort.Port, 8443);
  EXPECT_EQ(explicitPort.Object, "/a/b.php?x=1&y");
  EXPECT_EQ(TQUILRestClient::CrackURL("http://host").Port, 80);
  EXPECT_EQ(TQUILRestClient::CrackURL("http://host").Object, "/");
  // An unsupported scheme, a missing scheme, an empty host and a blank in the host each throw,
  // with the URL appended straight after "Invalid URL:".
  for (const char* bad : {"ftp://host/x", "quil104.php", "https://", "http://ho st/"})
    EXPECT_EQ(ErrorOf([&] { TQUILRestClient::CrackURL(bad); }), QStringLiteral("Invalid URL:") + bad);
}

TEST(RestClient, InvalidEndpointsAreMinusOne) {
  // Execute turns the bad address into an error reply of -1 instead of throwing, so each call
  // returns a flagged integer.
  TQUILRestClient client("ftp://127.0.0.1/x", "a@b.c", "h", true);
  EXPECT_EQ(IntegerReply(*client.Execute("getUserName", TJSON::Create().get(), false)), -1);
  EXPECT_TRUE(IsQUILError(client.Execute("getUserName", TJSON::Create().get(), false).get()));
}

TEST(RestClient, PerformanceText) {
  TQUILRestClient client("https://h/x", true);
  // The arguments are milliseconds and bytes, and kb counts 1024 bytes. With zero time no rate is
  // printed. 3072 bytes in 500 ms print as 3.00 kb in 0.50 sec at 3 / 0.5 = 6.00 kb/s.
  client.SetStatistics(0, 2048);
  EXPECT_EQ(client.Performance(), "2.00 kb in 0.00 sec");
  client.SetStatistics(500, 3072);
  const TFormatSettings saved = FormatSettings();
  // Numbers follow the global decimal separator, which is restored afterwards so other tests still
  // see '.'.
  FormatSettings().DecimalSeparator = u',';
  EXPECT_EQ(client.Performance(), "3,00 kb in 0,50 sec (6,00 kb/s)");
  FormatSettings() = saved;
}

TEST(RestClient, HTTPPairIsReplacedOnlyWhole) {
  TQUILRestClient client("https://h/x", "a@b.c", "hash", true);
  auto credentials = TJSON::Create();
  // The email and hash are written first. The version is added only after SetVersion, and writing
  // into the same object a second time replaces the existing members instead of repeating them.
  client.AddCredentials(*credentials);
  EXPECT_EQ(credentials->Text(), R"({"email": "a@b.c","hash": "hash"})");
  client.SetVersion("0.1.0");
  client.AddCredentials(*credentials);
  EXPECT_EQ(credentials->Text(), R"({"email": "a@b.c","hash": "hash","version": "0.1.0"})");
}

// ---------------------------------------------------------------------------------------------------------------
// Queue and worker (no server: the items do their own work)

namespace {

// The steps of the work items, written by the worker and the GUI thread while the test reads them.
class TStepLog {
public:
  // Every access takes the mutex, since the worker thread and the GUI thread append while the test
  // reads.
  TStepLog& operator<<(const QString& step) {
    const QMutexLocker lock(&fMutex);
    fSteps << step;
    return *this;
  }
  // Returns a copy, so callers can scan the steps without holding the lock.
  QStringList Steps() const {
    const QMutexLocker lock(&fMutex);
    return fSteps;
  }
  bool contains(const QString& step) const { return Steps().contains(step); }

private:
  mutable QMutex fMutex;
  QStringList fSteps;
};

// A work item that records its steps and the thread each ran on.
class TRecordingItem : public TQUILRestObj {
public:
  // Both flags are set so the queue runs PerformBefore and PerformAfter around Perform.
  TRecordingItem(TStepLog& log, const QString& name, bool raise = false, int sleepMs = 0)
      : fLog(log), fName(name), fRaise(raise), fSleep(sleepMs) {
    fDoPerformBefore = true;
    fDoPerformAfter = true;
  }
  // Logging on destruction shows when the queue frees an item, including items that never ran.
  ~TRecordingItem() override { fLog << fName + ":freed"; }
  void PerformBefore() override { fLog << fName + ":before" + (OnGui() ? "@gui" : "@other"); }
  // The optional sleep keeps the item busy so that later items are still waiting while it runs.
  // The thrown runtime_error reaches PerformAfter as a failure carrying the message "boom".
  void Perform() override {
    if (fSleep)
      std::this_thread::sleep_for(std::chrono::milliseconds(fSleep));
    fLog << fName + ":perform" + (TQUILRestThread::IsWorkerThread() ? "@worker" : "@other");
    if (fRaise)
      throw std::runtime_error("boom");
  }
  void PerformAfter(bool Failed) override {
    fLog << fName + ":after" + (Failed ? ":failed:" + ExceptionMsg() : QString());
  }

private:
  // Compares with the thread of the application object, so a QCoreApplication must exist while the
  // items run.
  static bool OnGui() { return QThread::currentThread() == QCoreApplication::instance()->thread(); }
  TStepLog& fLog;
  QString fName;
  bool fRaise;
  int fSleep;
};

class RestQueue : public ::testing::Test {
protected:
  void SetUp() override { TQUILRestThread::Start(); }
  // Terminating again after a test has already done so must be harmless, as
  // TerminatingFreesWaitingItemsAndRefusesNewOnes relies on.
  void TearDown() override { TQUILRestThread::SafeTerminate(true, true); }
};

}  // namespace

TEST_F(RestQueue, StepsRunInOrderOnTheirThreads) {
  TStepLog log;
  // Item a sleeps 300 ms, so b and c are still queued when a's before-step appears.
  ASSERT_TRUE(TQUILRestThread::Enqueue(std::make_unique<TRecordingItem>(log, "a", false, 300)));
  ASSERT_TRUE(TQUILRestThread::Enqueue(std::make_unique<TRecordingItem>(log, "b", true)));
  ASSERT_TRUE(TQUILRestThread::Enqueue(std::make_unique<TRecordingItem>(log, "c")));
  // While a runs, b and c wait: the count is of the waiting ones only.
  ASSERT_TRUE(WaitUntil([&] { return log.contains("a:before@gui"); }));
  EXPECT_EQ(TQUILRestThread::QueueCount(), 2);
  // Being freed is the last step of the last item, so once it is logged every other step is in
  // place.
  ASSERT_TRUE(WaitUntil([&] { return log.contains("c:freed"); }));
  // Each item finishes all its steps, freeing included, before the next one starts. b's exception
  // does not stop c, and it is reported to b's own after-step.
  EXPECT_EQ(log.Steps(), QStringList({"a:before@gui", "a:perform@worker", "a:after", "a:freed", "b:before@gui",
                                      "b:perform@worker", "b:after:failed:boom", "b:freed", "c:before@gui",
                                      "c:perform@worker", "c:after", "c:freed"}));
  EXPECT_EQ(TQUILRestThread::QueueCount(), 0);
}

TEST_F(RestQueue, TerminatingFreesWaitingItemsAndRefusesNewOnes) {
  TStepLog log;
  // The 500 ms sleep keeps this item in Perform when SafeTerminate is called.
  TQUILRestThread::Enqueue(std::make_unique<TRecordingItem>(log, "slow", false, 500));
  TQUILRestThread::Enqueue(std::make_unique<TRecordingItem>(log, "waiting"));
  ASSERT_TRUE(WaitUntil([&] { return log.contains("slow:before@gui"); }));
  // SafeTerminate leaves state 0 and an empty queue, frees the waiting item without running it,
  // and skips the cut-off item's after-step. From then on Enqueue refuses items, returns false and
  // frees them at once.
  TQUILRestThread::SafeTerminate(true, true);
  EXPECT_EQ(TQUILRestThread::State(), 0);
  EXPECT_EQ(TQUILRestThread::QueueCount(), 0);
  EXPECT_TRUE(log.contains("waiting:freed"));
  EXPECT_FALSE(log.contains("waiting:before@gui"));
  EXPECT_FALSE(log.contains("slow:after")) << "the after-step of a job cut off by the end is not run";
  EXPECT_FALSE(TQUILRestThread::Enqueue(std::make_unique<TRecordingItem>(log, "late")));
  EXPECT_TRUE(log.contains("late:freed"));
  EXPECT_FALSE(log.contains("late:before@gui"));

  // A blocking call fails at once: it waits no slice, in which it would handle the posted event.
  TQUILRestClient client("https://127.0.0.1:9/x", "a@b.c", "h", false);
  bool waited = false;
  // The timer event is posted only; it runs just if something processes events before
  // processEvents at the end.
  QTimer::singleShot(0, [&] { waited = true; });
  EXPECT_EQ(ErrorOf([&] { client.Call("getUserName", TJSON::Create().get(), false); }),
            "Rest call getUserName failed : the program is ending");
  EXPECT_FALSE(waited);
  // Drains the posted timer while the captured local is still alive.
  QCoreApplication::processEvents();
}

// ---------------------------------------------------------------------------------------------------------------
// Against the stand-in

namespace {

class RestStandIn : public TStandInSuite<> {
protected:
  // Ann has role 20 and user ID 7, and Bob has role 10. Old's account is of kind md5. Project 1001
  // is shared with Ann at option 1 and Bob at option 3, and only Ann has a task.
  void SetUp() override {
    SeedService(R"({
      "accounts": [{"email": "ann@example.com", "name": "Ann", "password": "s3cret!", "role": 20, "userID": 7},
                   {"email": "bob@example.com", "name": "Bob", "password": "bobpass", "role": 10},
                   {"email": "old@example.com", "name": "Old", "password": "legacy", "kind": "md5"}],
      "projects": [{"id": 1001, "name": "Shared", "users": {"ann@example.com": 1, "bob@example.com": 3}}],
      "tasks": {"ann@example.com": [{"id": 1, "name": "Work", "price": 50, "tasktype": 0, "isdefault": true,
                                     "vat": 0.21}]}
    })");
  }
  // Builds a client from the server's own digest of the password and trusts the server's CA file.
  // The second timeout is the stall limit that FailuresBecomeCodes lowers.
  std::unique_ptr<TQUILRestClient> Client(const QString& email = "ann@example.com",
                                          const QString& password = "s3cret!") {
    auto client = std::make_unique<TQUILRestClient>(fServer->URL(), email, fServer->Digest(password), true);
    client->SetCAFile(TStandInServer::CAFile());
    client->SetTimeouts(60, 60);
    return client;
  }
  QJsonObject LastRequest() { return fServer->Log().last().toObject(); }

};

}  // namespace

// A good sign-in returns 0 and fills all four outputs. The body holds only the credentials, and
// the Authorization header reads "Basic " with nothing after it.
TEST_F(RestStandIn, SignsInAndReadsTheAccount) {
  QString name;
  int32_t role = -1, status = -1, userID = -1;
  EXPECT_EQ(Client()->getUserName(name, role, status, userID), 0);
  EXPECT_EQ(name, "Ann");
  EXPECT_EQ(role, 20);
  EXPECT_EQ(userID, 7);
  const QJsonObject request = LastRequest();
  EXPECT_EQ(request["verb"].toString(), "POST");
  EXPECT_EQ(request["agent"].toString(), "QUILREST");
  EXPECT_EQ(request["contenttype"].toString(), "application/json");
  EXPECT_EQ(request["user"].toString(), "Basic ");
  EXPECT_EQ(Body(request), QStringLiteral(R"({"email":"ann@example.com","hash":"%1"})").arg(fServer->Digest("s3cret!")));

  name.clear();
  // A wrong password gives -102, an unknown email -103 and an account of the md5 kind -109. None
  // of these touch the name.
  EXPECT_EQ(Client("ann@example.com", "wrong")->getUserName(name, role, status, userID), -102);
  EXPECT_EQ(Client("nobody@example.com")->getUserName(name, role, status, userID), -103);
  EXPECT_EQ(Client("old@example.com", "legacy")->getUserName(name, role, status, userID), -109);
  EXPECT_EQ(name, "") << "an error leaves the values";
}

TEST_F(RestStandIn, ServerTimeIsAGetWithTheAccount) {
  const int32_t before = static_cast<int32_t>(QDateTime::currentSecsSinceEpoch());
  EXPECT_GE(Client()->ServerTime(), before);
  const QJsonObject request = LastRequest();
  EXPECT_EQ(request["verb"].toString(), "GET");
  EXPECT_EQ(request["contenttype"].toString(), "application/json");
  // A wrong password makes ServerTime return -5, unlike the -102 getUserName returns.
  EXPECT_EQ(Client("ann@example.com", "wrong")->ServerTime(), -5);
}

TEST_F(RestStandIn, EachFunctionSendsItsBody) {
  auto client = Client();
  client->SetVersion("0.1.0");
  const QString cred = QStringLiteral(R"("email":"ann@example.com","hash":"%1","version":"0.1.0")")
                           .arg(fServer->Digest("s3cret!"));
  // A fresh task per call, because addTask and updateTask take over their argument and leave it
  // empty.
  auto task = [] { return TJSON::CreateFromString(R"({"id": 0, "name": "T", "price": 1.5, "isdefault": false,
                                                      "tasktype": 1, "vat": 0.21, "exprice": 0})"); };
  struct Case {
    std::function<void()> call;
    const char* method;
    bool gz;
    QString body;  // members after the credentials
  };
  auto users = TJSON::CreateFromString(R"([{"ID": 2, "cloudSettings": "", "options": 2, "inform": false}])");
  auto usersList = TJSON::CreateFromString(R"([{"email": "bob@example.com", "name": "Bobby"}])");
  auto groups = TJSON::CreateFromString(R"([{"ID": 1, "name": "G", "maxusers": 5, "color": 0}])");
  auto t1 = task(), t2 = task(), tasks = TJSON::CreateFromString(R"([{"id": 0, "name": "P"}])");
  auto echo = TJSON::CreateFromString(R"({"text": "hi"})");
  // Each entry gives the method name the server must log, whether the reply is asked for
  // compressed, and the members that must follow the credentials, in order. AddGroup and Benchmark
  // send lower-case names, and 0x00FF00 goes out as 65280.
  const Case cases[] = {
      {[&] { client->getMessages(); }, "getMessages", false, ""},
      {[&] { client->listProjects(); }, "listProjects", true, ""},
      {[&] { client->listProjectsAndUsers(); }, "listProjectsAndUsers", true, ""},
      {[&] { client->readProject(1001); }, "readProject", false, R"("projectid":1001)"},
      {[&] { client->addProject("New", 255, users.get()); }, "addProject", false,
       R"("projectname":"New","projectcolor":255,"users":[{"ID":2,"cloudSettings":"","options":2,"inform":false}])"},
      {[&] { client->setProjectName(1001, "N"); }, "setProjectName", false, R"("projectid":1001,"projectname":"N")"},
      {[&] { client->setProjectColor(1001, 0x00FF00); }, "setProjectColor", false, R"("projectid":1001,"color":65280)"},
      {[&] { client->setProjectInfo(1001, "i"); }, "setProjectInfo", false, R"("projectid":1001,"info":"i")"},
      {[&] { client->setProjectAttr(1001, "a;b"); }, "setProjectAttr", false, R"("projectid":1001,"attr":"a;b")"},
      {[&] { client->setProjectCloudSettings(1001, "PriceOption=1"); }, "setProjectCloudSettings", false,
       R"("projectid":1001,"cloudsettings":"PriceOption=1")"},
      {[&] { client->uploadProjectIcon(1001, "iVBO\r\n"); }, "uploadProjectIcon", false,
       R"("projectid":1001,"bytes":"iVBO\r\n")"},
      {[&] { client->downloadProjectIcon(1001); }, "downloadProjectIcon", true, R"("projectid":1001)"},
      {[&] { client->listProjectUsers(1001); }, "listProjectUsers", false, R"("projectid":1001)"},
      {[&] { client->addProjectUser(1001, "x@y.z", 2, "Invoicer=1", true); }, "addProjectUser", false,
       R"("projectid":1001,"useremail":"x@y.z","options":2,"cloudsettings":"Invoicer=1","inform":true)"},
      {[&] { client->editProjectUser(1001, "bob@example.com", 3, "", false); }, "editProjectUser", false,
       R"("projectid":1001,"useremail":"bob@example.com","options":3,"cloudsettings":"","inform":false)"},
      {[&] { client->deleteProjectUser(1001, "bob@example.com"); }, "deleteProjectUser", false,
       R"("projectid":1001,"useremail":"bob@example.com")"},
      {[&] { client->validateProjectUser(1001); }, "validateProjectUser", false, R"("projectid":1001)"},
      {[&] { client->validateProjectUserEmail(1001, "q@r.s"); }, "validateProjectUserEmail", false,
       R"("projectid":1001,"useremail":"q@r.s")"},
      {[&] { client->listTasks(0); }, "listTasks", true, R"("projectid":0)"},
      {[&] { client->addTask(*t1); }, "addTask", false,
       R"("task":{"id":0,"name":"T","price":1.5,"isdefault":false,"tasktype":1,"vat":0.21,"exprice":0})"},
      {[&] { client->updateTask(1001, *t2); }, "updateTask", false,
       R"("task":{"id":0,"name":"T","price":1.5,"isdefault":false,"tasktype":1,"vat":0.21,"exprice":0})"},
      {[&] { client->updateTasks(1001, *tasks); }, "updateTasks", false, R"("projectid":1001,"tasks":[{"id":0,"name":"P"}])"},
      {[&] { client->deleteTask(3); }, "deleteTask", false, R"("taskid":3)"},
      {[&] { client->listUsers(); }, "listUsers", false, ""},
      {[&] { client->listUsersEx(); }, "listUsersEx", true, ""},
      {[&] { client->listGroups(); }, "listGroups", true, ""},
      {[&] { client->getUserGroups(); }, "getUserGroups", false, ""},
      {[&] { client->addUser("new@example.com", "New", "", 1, 1, 10); }, "addUser", false,
       R"("useremail":"new@example.com","username":"New","userhash":"","userstatus":1,"userGroupID":1,"userRole":10)"},
      {[&] { client->AddGroup("G2"); }, "addGroup", false, R"("groupname":"G2")"},
      {[&] { client->updateUsers(*usersList); }, "updateUsers", false, R"("users":[{"email":"bob@example.com","name":"Bobby"}])"},
      {[&] { client->updateGroups(*groups); }, "updateGroups", false, R"("groups":[{"ID":1,"name":"G","maxusers":5,"color":0}])"},
      {[&] { client->Benchmark(true); }, "benchmark", true, ""},
      {[&] { client->deleteProject(1001); }, "deleteProject", false, R"("projectid":1001)"},
  };
  // The log is cleared before each call, so exactly one request must appear per call.
  for (const Case& c : cases) {
    fServer->ClearLog();
    c.call();
    const QJsonArray log = fServer->Log();
    ASSERT_EQ(log.size(), 1) << c.method;
    const QJsonObject request = log.first().toObject();
    EXPECT_EQ(request["method"].toString(), c.method);
    EXPECT_EQ(request["gz"].toBool(), c.gz) << c.method;
    EXPECT_EQ(Body(request), "{" + cred + (c.body.isEmpty() ? "" : "," + c.body) + "}") << c.method;
  }
  // Taken-over values are left without members.
  EXPECT_EQ(users->Count(), 0);
  EXPECT_EQ(t1->Count(), 0);

  // These three calls send only their own members, with no credentials.
  const std::pair<std::function<void()>, QString> uncredentialed[] = {
      {[&] { client->updateHash("a@b.c", "h16", "h32"); }, R"({"email":"a@b.c","hash16":"h16","hash32":"h32"})"},
      {[&] { client->ResetPassword("a@b.c"); }, R"({"email":"a@b.c"})"},
      {[&] { client->Echo(*echo); }, R"({"text":"hi"})"},
  };
  for (const auto& [call, body] : uncredentialed) {
    fServer->ClearLog();
    call();
    EXPECT_EQ(Body(LastRequest()), body);
  }
  fServer->ClearLog();
  // getURL sends a null body.
  EXPECT_EQ(client->getURL(), "https://127.0.0.1/quillon");
  EXPECT_EQ(Body(LastRequest()), "null");
}

TEST_F(RestStandIn, RepliesAreRead) {
  auto client = Client();
  // validateProjectUser returns the caller's option on the project: 1 for Ann and 3 for Bob. Bob's
  // option is not enough to rename the project, which gives -105.
  EXPECT_EQ(client->validateProjectUser(1001), 1) << "the caller's role";
  EXPECT_EQ(Client("bob@example.com", "bobpass")->validateProjectUser(1001), 3);
  EXPECT_EQ(Client("bob@example.com", "bobpass")->setProjectName(1001, "x"), -105);
  auto tasks = client->listTasks(0);
  ASSERT_EQ(tasks->Count(), 1);
  EXPECT_EQ(tasks->GetItem(0)->ReadString("name"), "Work");
  // Benchmark without compression still returns 100 items.
  EXPECT_EQ(client->Benchmark(false)->Count(), 100);
  // An error reply for an unknown project yields an empty icon string, not the error code as text.
  EXPECT_EQ(client->downloadProjectIcon(4711), "") << "an error code is no icon";
  EXPECT_EQ(client->Echo(*TJSON::CreateFromString(R"({"text": "\u00e9"})"))->ReadString("return"),
            QStringLiteral("\u00e9"));
  // The refusal comes back as the reply itself, an integer JSON value of -105.
  EXPECT_EQ(Client("bob@example.com", "bobpass")->listUsers()->AsInteger(), -105);
}

// Each failure is a code with the reason the transport or the reply check found (a server's code has the code's
// own text, which its reader gives).
TEST_F(RestStandIn, FailuresBecomeCodes) {
  struct Case {
    const char* fault;
    int32_t code;
    QJsonObject extra;
    const char* reason;
  };
  // html5xx and json5xx come from the transport as -3, and the others as -1 with the given
  // fragment in their reason. An empty fragment matches any reason. "error" is the server's own
  // -108: IsQUILError does not flag it and it has no reason.
  const Case cases[] = {
      {"html5xx", -3, {}, "HTTP status 503"},
      {"json5xx", -3, {}, "HTTP status 500"},
      {"garbage", -1, {}, ""},
      {"cut", -1, {}, "remaining"},
      {"zlib_unasked", -1, {}, ""},
      {"zlib_broken", -1, {}, ""},
      {"drop", -1, {}, "empty reply"},
      {"stall", -1, {{"seconds", 600}}, "no answer from the service for 2 seconds"},
      {"error", -108, {{"code", -108}}, ""},
  };
  auto client = Client();
  for (const Case& c : cases) {
    // A stalled answer is given up after two seconds without progress.
    client->SetTimeouts(60, QLatin1String(c.fault) == QLatin1String("stall") ? 2 : 60);
    // Each fault is tried on an uncompressed and a compressed reply, and armed anew for each
    // attempt.
    for (bool gz : {false, true}) {
      fServer->Arm(c.fault, 1, "listTasks", c.extra);
      auto js = TJSON::Create();
      client->AddCredentials(*js);
      js->WriteInteger("projectid", 0);
      std::unique_ptr<TJSON> reply = client->Execute("listTasks", js.get(), gz);
      EXPECT_EQ(reply->Kind(), TJSONValueKind::vkInteger) << c.fault << (gz ? " gz" : "");
      EXPECT_EQ(reply->AsInteger(), c.code) << c.fault << (gz ? " gz" : "");
      EXPECT_EQ(IsQUILError(reply.get()), c.code != -108) << c.fault;
      const QString reason = QUILErrorReason(reply.get());
      EXPECT_EQ(reason.isEmpty(), c.code == -108) << c.fault;
      EXPECT_TRUE(reason.contains(QLatin1String(c.reason), Qt::CaseInsensitive))
          << c.fault << (gz ? " gz: " : ": ") << reason.toStdString();
    }
  }
  // After all the faults, the same client still completes a normal call.
  EXPECT_EQ(client->listTasks(0)->Count(), 1) << "a clean call afterwards";
}

// A reply padded with blanks stays the same JSON; compressed, 256 MiB of them take 261 KB.
TEST_F(RestStandIn, ACompressedReplyInflatesOnlyWithinItsBound) {
  const struct {
    qsizetype blanks;
    bool read;
  } cases[] = {
      {256 << 20, false},  // about a thousand times its compressed size
      {512 << 10, true},   // the first MiB passes whatever the ratio
  };
  auto client = Client();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.blanks);
    fServer->Arm("zlib_bomb", 1, "listTasks", {{"bytes", c.blanks}});
    std::unique_ptr<TJSON> tasks = client->listTasks(0);
    if (c.read) {
      ASSERT_EQ(tasks->Kind(), TJSONValueKind::vkArray);
      EXPECT_EQ(tasks->GetItem(0)->ReadString("name"), "Work");
    } else {
      EXPECT_TRUE(IsQUILError(tasks.get()));
      EXPECT_EQ(tasks->AsInteger(), -1);
    }
  }
}

TEST_F(RestStandIn, TheServiceHTTPPairIsRequired) {
  auto client = Client();
  // A pair the service does not know gives -5.
  client->Auth("someone", "else");
  EXPECT_EQ(client->listTasks(0)->AsInteger(), -5);
  // Seed replaces the service's data, after which requests must carry the pair "own"/"pair".
  fServer->Seed(QJsonDocument::fromJson(R"({"accounts": [{"email": "ann@example.com", "password": "s3cret!"}],
                                           "auth": ["own", "pair"]})").object());
  // The half pair is ignored, so "someone"/"else" is still sent and refused.
  client->Auth("own", "");
  EXPECT_EQ(client->listTasks(0)->AsInteger(), -5) << "half a pair leaves the pair in place";
  client->Auth("own", "pair");
  EXPECT_EQ(client->listTasks(0)->Kind(), TJSONValueKind::vkArray);
}

TEST_F(RestStandIn, AnUntrustedCertificateSendsNothing) {
  auto client = Client();
  // The server's certificate does not chain to this CA, so the exchange fails before any request
  // is logged, with -1 and "certificate" in the reason.
  client->SetCAFile(TStandInServer::OtherCAFile());
  fServer->ClearLog();
  std::unique_ptr<TJSON> reply = client->Execute("getUserName", TJSON::Create().get(), false);
  EXPECT_TRUE(IsQUILError(reply.get()));
  EXPECT_EQ(reply->AsInteger(), -1);
  EXPECT_TRUE(QUILErrorReason(reply.get()).contains("certificate")) << QUILErrorReason(reply.get()).toStdString();
  EXPECT_TRUE(fServer->Log().isEmpty());
}

// Every request carries the account's digest or the service's HTTP pair: over plain HTTP none is sent.
TEST_F(RestStandIn, AnAddressThatIsNotHttpsSendsNothing) {
  TStandInServer plain(true);
  ASSERT_TRUE(plain.Running()) << plain.Error().toStdString();
  for (const bool withBody : {true, false}) {
    TQUILRestClient client(plain.URL(), "ann@example.com", fServer->Digest("s3cret!"), true);
    std::unique_ptr<TJSON> reply = client.Execute("getUserName", withBody ? TJSON::Create().get() : nullptr, false);
    EXPECT_EQ(reply->AsInteger(), -4) << withBody;
    EXPECT_TRUE(QUILErrorReason(reply.get()).contains("https://")) << QUILErrorReason(reply.get()).toStdString();
  }
  EXPECT_TRUE(plain.Log().isEmpty());
}

TEST_F(RestStandIn, OneExchangeAtATime) {
  fServer->Arm("stall", 1, "listTasks", {{"seconds", 600}});
  auto slow = Client();
  // The stalled call runs on its own thread and keeps the exchange held while the test goes on.
  std::thread worker([&] { slow->listTasks(0); });
  // The slow call holds the exchange from before its request until its answer, which the stall holds back.
  EXPECT_TRUE(WaitUntil([&] { return fServer->Received("listTasks"); }));
  QString name;
  int32_t role = 0, status = 0, id = 0;
  // A second client object is refused too, so the hold covers every client and not just one
  // instance.
  EXPECT_EQ(ErrorOf([&] { Client()->getUserName(name, role, status, id); }), "Cannot call simultaniously");
  // Releasing the stall lets the first call return, so the thread can be joined.
  fServer->Release();
  worker.join();
}
