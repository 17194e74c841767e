// The download component: which transport it takes and remembers, and the transfers themselves against the
// stand-in's web server (TLS verified, redirects, unknown length, a cut body, abort).

#include "cloud/MirelDownload.h"
#include "cloud/QuillonCloud.h"
#include "platform/Folders.h"
#include "platform/Registry.h"
#include "support/StandInServer.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The registry of a portable program in a temporary folder.
class PortableRegistry : public ::testing::Test {
protected:
  // The registry of the portable program is tied to the executable's path, so each test gets its
  // own settings in fDir.
  void SetUp() override {
    ASSERT_TRUE(fDir.isValid());
    SetExecutablePath(fDir.filePath("quillon"));
    QDir().mkpath(fDir.filePath("Data"));
  }
  void TearDown() override {
    // Resetting the transports to empty keeps the fakes, which hold references to test locals,
    // from outliving the test.
    SetDownloadTransports({}, {});
    SetExecutablePath({});
  }
  void Remember(int method) {
    TRegistry registry("Software\\Mirel");
    // A negative method writes nothing, so the value from an earlier write stays unless it is
    // deleted.
    if (method >= 0)
      registry.WriteInteger("Alternative", method);
    registry.Sync();
  }
  int Remembered() {
    TRegistry registry("Software\\Mirel");
    // -1 marks a value that is absent.
    return registry.ReadInteger("Alternative", -1);
  }
  QTemporaryDir fDir;
};

using TransportChoice = PortableRegistry;

}  // namespace

TEST_F(TransportChoice, RememberedMethodGetsOneChanceAndAFoundMethodStays) {
  struct Transfer {
    bool fileWorks;
    bool memoryWorks;
    const char* calls;  // the transports tried, in order
    bool result;
  };
  struct Case {
    const char* name;
    int registry;  // -1: no value
    std::vector<Transfer> transfers;
    int method;  // after the transfers, and written back
  };
  const Case cases[] = {
      {"undecided, file transport works", -1, {{true, true, "1", true}}, 1},
      {"undecided, only memory works", -1, {{false, true, "13", true}}, 3},
      {"remembered 3 fails, file works", 3, {{true, false, "31", true}}, 1},
      {"remembered 3 works", 3, {{false, true, "3", true}}, 3},
      {"value 2 counts as undecided", 2, {{true, true, "1", true}}, 1},
      {"remembered 1, nothing works", 1, {{false, false, "113", false}}, 0},
      {"found this run and failing later stays", -1, {{true, true, "1", true}, {false, true, "1", false}}, 1},
      {"remembered method that failed once is forgotten", 3,
       {{true, false, "31", true}, {false, true, "1", false}}, 1},
  };
  for (const Case& c : cases) {
    Remember(c.registry);
    // Remember(-1) writes nothing, so the value left by the previous case has to be deleted.
    if (c.registry < 0)
      TRegistry("Software\\Mirel").DeleteValue("Alternative");
    // The remembered method is read when the component is initialized, so it has to come after the
    // registry is written.
    InitializeMirelDownload();
    for (const Transfer& t : c.transfers) {
      QString calls;
      auto fake = [&](char id, bool works) {
        return [&calls, id, works](const QString&, const QString&, QByteArray& Data, const TMirelDownloadOnProgress&,
                                   bool&) {
          calls += QLatin1Char(id);
          if (works)
            Data = "payload";
          return works;
        };
      };
      // Transport 1 stands for the file transport and 3 for the memory transport. Each fake
      // records its id in calls and, when it works, fills Data.
      SetDownloadTransports(fake('1', t.fileWorks), fake('3', t.memoryWorks));
      QByteArray data;
      EXPECT_EQ(TMirelDownload::Download("https://h.example/x", data), t.result) << c.name;
      EXPECT_EQ(data, t.result ? QByteArray("payload") : QByteArray()) << c.name;
      // In the case "remembered 1, nothing works", the remembered 1 gets its one try and then the
      // undecided order 1, 3 follows, giving "113" and method 0.
      EXPECT_EQ(calls, t.calls) << c.name;
    }
    EXPECT_EQ(DownloadMethod(), c.method) << c.name;
    FinalizeMirelDownload();
    // Finalizing writes the method back, including 0 when nothing worked.
    EXPECT_EQ(Remembered(), c.method) << c.name;
  }
}

TEST_F(TransportChoice, AnAbortedTransferTriesNoOtherTransport) {
  TRegistry("Software\\Mirel").DeleteValue("Alternative");
  InitializeMirelDownload();
  QString calls;
  auto aborting = [&](char id) {
    return [&calls, id](const QString&, const QString&, QByteArray&, const TMirelDownloadOnProgress& OnProgress,
                        bool& Aborted) {
      calls += QLatin1Char(id);
      // The progress callback sets Aborted, and the transport then reports failure as an aborted
      // transfer would.
      OnProgress(0, QString(), Aborted);
      return false;
    };
  };
  SetDownloadTransports(aborting('1'), aborting('3'));
  EXPECT_FALSE(TMirelDownload::DownloadToFile("https://h.example/x", fDir.filePath("x"),
                                              [](int, const QString&, bool& Aborted) { Aborted = true; }));
  // An abort stops the search, so transport 3 is never tried and no method is found.
  EXPECT_EQ(calls, "1");
  EXPECT_EQ(DownloadMethod(), 0);
}

namespace {

// The stand-in's web server with a few files; each test starts with the transport given by the registry.
class DownloadStandIn : public PortableRegistry {
protected:
  static void SetUpTestSuite() {
    // The servers are shared by all tests of the suite and are created once. The second one, built
    // with true, is the target of the /tohttp.exe redirect.
    fServer = new TStandInServer;
    fPlain = new TStandInServer(true);
  }
  static void TearDownTestSuite() {
    delete fServer;
    delete fPlain;
  }
  void SetUp() override {
    PortableRegistry::SetUp();
    ASSERT_TRUE(fServer->Running()) << fServer->Error().toStdString();
    ASSERT_TRUE(fPlain->Running()) << fPlain->Error().toStdString();
    // Seeding with nothing clears what an earlier test left on the shared servers.
    fServer->Seed({});
    fPlain->Seed({});
    CloudCAFile = TStandInServer::CAFile();
    // 100003 bytes with a distinct end, so a body that was cut or padded does not compare equal.
    body = QByteArray(100000, 'q') + "end";
    const QJsonObject file{{"base64", QString::fromLatin1(body.toBase64())}};
    // The same body is served with a length, without a length, cut short, and behind a redirect on
    // the same server. /tohttp.exe redirects to the other server, and /missing.exe answers 404.
    fServer->Files({{"/setup.exe", file},
                    {"/nolength.exe", QJsonObject{{"base64", file["base64"]}, {"nolength", true}}},
                    {"/cut.exe", QJsonObject{{"base64", file["base64"]}, {"cut", true}}},
                    {"/moved.exe", QJsonObject{{"redirect", fServer->Origin() + "/setup.exe"}}},
                    {"/tohttp.exe", QJsonObject{{"redirect", fPlain->Origin() + "/setup.exe"}}},
                    {"/missing.exe", QJsonObject{{"body", "not here"}, {"status", 404}}}});
    fPlain->Files({{"/setup.exe", file}});
  }
  void TearDown() override {
    CloudCAFile.clear();
    PortableRegistry::TearDown();
  }
  void UseMethod(int method) {
    // The method is written first and read on initialization, so each transfer starts from that
    // transport.
    Remember(method);
    InitializeMirelDownload();
  }
  QByteArray Read(const QString& name) {
    QFile f(fDir.filePath(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
  }
  // Hidden files are listed too, so a temporary file left behind by a transfer would show up.
  QStringList Leftovers() { return QDir(fDir.path()).entryList(QDir::Files | QDir::Hidden); }

  static TStandInServer* fServer;
  static TStandInServer* fPlain;
  QByteArray body;
};

TStandInServer* DownloadStandIn::fServer = nullptr;
TStandInServer* DownloadStandIn::fPlain = nullptr;

}  // namespace

TEST_F(DownloadStandIn, BothTransportsSaveTheFileWithProgress) {
  for (const int method : {1, 3}) {
    for (const char* path : {"/setup.exe", "/nolength.exe", "/moved.exe"}) {
      UseMethod(method);
      fServer->ClearLog();
      std::vector<int> progress;
      QStringList status;
      ASSERT_TRUE(TMirelDownload::DownloadToFile(fServer->Origin() + path, fDir.filePath("setup.exe"),
                                                 [&](int p, const QString& s, bool&) {
                                                   progress.push_back(p);
                                                   status << s;
                                                 }))
          << method << path;
      EXPECT_EQ(Read("setup.exe"), body) << method << path;
      EXPECT_EQ(DownloadMethod(), method);
      ASSERT_FALSE(progress.empty());
      const bool known = QByteArray(path) != "/nolength.exe";
      // The progress scale runs to 1000 when the size is known.
      if (method == 1) {
        // The file transport reports the transport's status; the size stays unknown without a length.
        EXPECT_EQ(progress.back(), known ? 1000 : -1) << path;
        EXPECT_TRUE(status.last().startsWith("Downloading: ")) << status.last().toStdString();
      } else {
        EXPECT_EQ(progress.back(), 1000) << path;
        EXPECT_EQ(status.join(""), "");
      }
      // Only the file transport asks the caches on the way for a fresh copy.
      const QJsonArray log = fServer->Log();
      ASSERT_FALSE(log.isEmpty());
      // The request log shows a "no-cache" request header only for transport 1.
      EXPECT_EQ(log.last()["cachecontrol"].toString(), method == 1 ? "no-cache" : "") << method;
      EXPECT_EQ(Leftovers(), QStringList{"setup.exe"});
      // The file is removed so the next iteration cannot pass on a file saved earlier.
      QFile::remove(fDir.filePath("setup.exe"));
    }
  }
}

TEST_F(DownloadStandIn, IntoMemory) {
  for (const int method : {1, 3}) {
    UseMethod(method);
    QByteArray data;
    EXPECT_TRUE(TMirelDownload::Download(fServer->Origin() + "/moved.exe", data)) << method;
    EXPECT_EQ(data, body);
    // The failed download leaves data empty even though it held the body from the previous call.
    EXPECT_FALSE(TMirelDownload::Download(fServer->Origin() + "/missing.exe", data)) << method;
    EXPECT_TRUE(data.isEmpty());
  }
}

// Every failure leaves the file that was there as it was, and no partial file beside it.
TEST_F(DownloadStandIn, FailuresLeaveTheTargetAlone) {
  struct Case {
    const char* name;
    const char* path;
    bool untrusted;
    bool abort;
  };
  const Case cases[] = {
      {"a certificate of another CA", "/setup.exe", true, false},
      {"a redirect from https to http", "/tohttp.exe", false, false},
      {"a body cut short", "/cut.exe", false, false},
      {"not found", "/missing.exe", false, false},
      {"aborted at the first report", "/setup.exe", false, true},
      {"an address that is not http", "", false, false},
  };
  for (const int method : {1, 3}) {
    for (const Case& c : cases) {
      UseMethod(method);
      fPlain->ClearLog();
      CloudCAFile = c.untrusted ? TStandInServer::OtherCAFile() : TStandInServer::CAFile();
      QFile old(fDir.filePath("setup.exe"));
      ASSERT_TRUE(old.open(QIODevice::WriteOnly));
      // A known previous content shows whether a failed transfer touched the target.
      old.write("previous");
      old.close();
      // An empty path stands for a file address, which is not http and must be refused.
      const QString url = QByteArray(c.path).isEmpty() ? QStringLiteral("file:///etc/hostname")
                                                       : fServer->Origin() + c.path;
      int reports = 0;
      EXPECT_FALSE(TMirelDownload::DownloadToFile(url, fDir.filePath("setup.exe"),
                                                  [&](int, const QString&, bool& Aborted) {
                                                    ++reports;
                                                    Aborted = c.abort;
                                                  }))
          << method << " " << c.name;
      EXPECT_EQ(Read("setup.exe"), "previous") << method << " " << c.name;
      EXPECT_EQ(Leftovers(), QStringList{"setup.exe"}) << method << " " << c.name;
      if (c.abort) {
        // The abort set at the first report stops the transfer, so no second report comes.
        EXPECT_EQ(reports, 1) << method;
      }
      // No case may reach the other server, so the redirect from https to http must not be
      // followed.
      EXPECT_TRUE(fPlain->Log().isEmpty()) << "the plain server was reached: " << c.name;
    }
  }
}
