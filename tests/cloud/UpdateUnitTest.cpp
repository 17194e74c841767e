// The update check against the stand-in's web server: versions and channels, ".php" version files, support
// messages shown once, a server that is down or untrusted, a stopped check, and the setup saved (never run).

#include "cloud/MirelDownload.h"
#include "cloud/QuillonCloud.h"
#include "cloud/UpdateUnit.h"
#include "controls/AeroPanel.h"
#include "controls/Dialogs.h"
#include "platform/Folders.h"
#include "support/StandInServer.h"
#include "support/Wait.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

TEST(VersionToNumber, PartsTimesAThousand) {
  const std::pair<const char*, int64_t> cases[] = {
      {"4.1.0.0", 4001000000},
      {"4.1.2.0", 4001002000},
      {"4.0.9.0", 4000009000},
      {"1.x.3", 1000003},
      {"1.2000", 3000},
      {"", 0},
      {"7", 7},
  };
  for (const auto& [text, number] : cases)
    EXPECT_EQ(VersionToNumber(text), number) << text;
}

// FreeFileName changes the name it is given in place. A free name is kept, an existing file that
// can be deleted is deleted and its name kept, and anything else makes it count up with " (n)"
// before the extension.
TEST(FreeFileName, KeepsOrDeletesElseCountsUp) {
  QTemporaryDir dir;
  const QString setup = dir.filePath("setup.exe");
  QString name = setup;
  EXPECT_TRUE(FreeFileName(name));
  EXPECT_EQ(name, setup);
  // A file that can be deleted is.
  QFile(setup).open(QIODevice::WriteOnly);
  EXPECT_TRUE(FreeFileName(name));
  EXPECT_EQ(name, setup);
  EXPECT_FALSE(QFile::exists(setup));
  // What cannot be deleted (a folder that holds something) is passed by.
  for (const QString& blocked : {setup, dir.filePath("setup (1).exe"), dir.filePath("notes/x")}) {
    QDir().mkpath(blocked + "/inside");
  }
  EXPECT_TRUE(FreeFileName(name));
  EXPECT_EQ(name, dir.filePath("setup (2).exe"));
  QString plain = dir.filePath("notes/x");
  EXPECT_TRUE(FreeFileName(plain));
  // With no extension the counter goes at the very end of the name.
  EXPECT_EQ(plain, dir.filePath("notes/x (1)"));
}

// With PHP download on, a ".xml" ending is swapped for ".php" and any other name gets ".php"
// appended; an empty address stays empty. DownloadLink puts "_x64" before the extension of the
// primary link, or at the end if it has none.
TEST(UpdateAddresses, PhpChannelsAndTheX64Link) {
  TUpdate update;
  update.SetUsePHPDownload(true);
  EXPECT_EQ(update.ChannelURL("https://h.example/pad/main.xml"), "https://h.example/pad/main.php");
  EXPECT_EQ(update.ChannelURL("https://h.example/pad/main"), "https://h.example/pad/main.php");
  EXPECT_EQ(update.ChannelURL(""), "");
  update.SetUsePHPDownload(false);
  EXPECT_EQ(update.ChannelURL("https://h.example/pad/main.xml"), "https://h.example/pad/main.xml");
  const std::pair<const char*, const char*> links[] = {
      {"https://h.example/dl/setup.exe", "https://h.example/dl/setup_x64.exe"},
      {"https://h.example/dl/setup", "https://h.example/dl/setup_x64"},
  };
  for (const auto& [link, expected] : links) {
    // Clearing the tree before each case leaves exactly one Primary_Download_URL to read.
    update.PAD().RemoveChilds();
    update.PAD().AddUnChecked("Web_Info")->AddUnChecked("Download_URLs")->WriteString("Primary_Download_URL", link);
    EXPECT_EQ(update.DownloadLink(), expected);
  }
}

namespace {

// Values for one version file. Only the version is needed, and the empty defaults leave out the
// link and both messages.
struct TPADValues {
  TPADValues(QString v, QString l = {}, QString m = {}, int id = 0, QString forVersion = {}, int forID = 0)
      : version(std::move(v)), link(std::move(l)), message(std::move(m)), messageID(id),
        versionMessageFor(std::move(forVersion)), versionMessageID(forID) {}
  QString version;
  QString link;
  QString message;
  int messageID = 0;
  QString versionMessageFor;  // "Message" + this version
  int versionMessageID = 0;
};

// Builds the XML text of a version file. The product data is fixed and the version, link and
// messages come from the values. MirelChanges is written as one line whose items run together; the
// checks later expect the update window to break it at each "- ".
QString PADText(const TPADValues& values) {
  TTreeFilerNode pad;
  pad.SetName("XML_DIZ_INFO");
  TTreeFilerNode* info = pad.AddUnChecked("Program_Info");
  info->WriteString("Program_Name", "Quillon");
  info->WriteString("Program_Version", values.version);
  info->WriteString("Program_Release_Status", "Minor Update");
  info->WriteString("Program_Change_Info", "Faster reports");
  pad.AddUnChecked("Web_Info")->AddUnChecked("Download_URLs")->WriteString("Primary_Download_URL", values.link);
  pad.AddUnChecked("Company_Info")->WriteString("Company_WebSite_URL", "https://www.quillon.example/");
  pad.WriteString("MirelChanges", "- Reports in PDF- Fewer clicks");
  // A message is a node whose own text is the message, with ID and URL children. It is added only
  // for non-empty text, so a step can leave out either message.
  auto message = [&pad](const QString& name, const QString& text, int id) {
    TTreeFilerNode* m = pad.AddUnChecked(name);
    m->SetAsString(text);
    m->WriteInteger("ID", id);
    m->WriteString("URL", "https://support.quillon.example/");
  };
  if (!values.message.isEmpty())
    message("Message", values.message, values.messageID);
  if (!values.versionMessageFor.isEmpty())
    message("Message" + values.versionMessageFor, "For this version only", values.versionMessageID);
  QStringList lines;
  pad.SaveToXML(lines);
  return lines.join('\n');
}

QJsonObject TextFile(const QString& text) {
  return {{"body", text}, {"type", "text/xml"}};
}

// What the update window held when it would have been shown. The modal hook records it and never
// really opens the window.
struct TShown {
  QString label1, label2, label3, memo, message;
  bool messageShown = false;
  bool detailsOpen = false;
};

// Both servers are started once for the whole suite. Each test seeds them empty again and serves
// its own files.
class UpdateCheck : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    fServer = new TStandInServer;
    // Built with true, this is the plain http server that the checks must never reach.
    fPlain = new TStandInServer(true);
  }
  static void TearDownTestSuite() {
    delete fServer;
    delete fPlain;
    fServer = fPlain = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(fServer->Running()) << fServer->Error().toStdString();
    ASSERT_TRUE(fPlain->Running()) << fPlain->Error().toStdString();
    ASSERT_TRUE(fDir.isValid());
    // Seeding empty drops the files and log left by the previous test.
    fPlain->Seed({});
    // The executable path lies in the temporary folder, and the tests expect the update folder at
    // Data/quillon inside it.
    SetExecutablePath(fDir.filePath("quillon"));
    InitializeMirelDownload();
    fServer->Seed({});
    CloudCAFile = TStandInServer::CAFile();
    // origin must be set before SetSoftwareList, which also reads it for the OTHER entry.
    origin = fServer->Origin();
    SetSoftwareList(origin + "/pad/main.xml", origin + "/pad/beta.xml", origin + "/pad/alpha.xml");
    update = std::make_unique<TUpdate>();
    update->SetSoftwareURL(origin + "/software.xml");
    update->SetSoftwareKey("QUIL1");
    update->SetUsePHPDownload(true);
    update->SetEXEVersion("4.1.0.0");
    update->SetConfigFile(fDir.filePath("Updater.xml"));
    // Records the event and sets OpenDialog to false, so an available update opens no window from
    // here.
    update->OnUpdateAvailable = [this](const QString& Info, const QString& HintText, bool& OpenDialog) {
      events << Info + " | " + HintText;
      OpenDialog = false;
    };
    update->OnComplete = [this] { ++completed; };
    update->OnProgress = [this](int Progress) { progress.push_back(Progress); };
    update->OpenFolder = [this](const QString& Folder) {
      openedFolders << Folder;
      return true;
    };
    // Replaces modal execution for the whole program. Each update window is recorded and answered
    // with false. The reference dynamic_cast throws std::bad_cast if any other dialog type comes
    // through.
    SetExecuteModalFunction([this](QDialog& dialog) {
      auto& form = dynamic_cast<TUpdateForm&>(dialog);
      shown.push_back({form.Label1->text(), form.Label2->text(), form.Label3->text(), form.Memo1->toPlainText(),
                       form.mmMessage->toPlainText(), form.pnlMessage->isVisibleTo(&form), form.DetailsOpen()});
      return false;
    });
    // Message boxes are recorded, not shown, and answered with OK.
    SetMessageDlgFunction([this](const QString& Msg, TMsgDlgType, TMsgDlgButtons) {
      messages << Msg;
      return TModalResult::mrOk;
    });
  }
  // The check is freed first, while the hooks still exist. The global hooks are then cleared,
  // because they capture this fixture, which is destroyed after the test.
  void TearDown() override {
    update.reset();
    SetExecuteModalFunction({});
    SetMessageDlgFunction({});
    CloudCAFile.clear();
    SetExecutablePath({});
  }
  // Writes the software list: an entry under the software key QUIL1 with its three channel
  // addresses, plus an OTHER entry that belongs to another key.
  void SetSoftwareList(const QString& main, const QString& beta, const QString& alpha) {
    TTreeFilerNode list;
    list.SetName("Software");
    TTreeFilerNode* entry = list.AddUnChecked("QUIL1");
    entry->WriteString("MAIN", main);
    entry->WriteString("BETA", beta);
    entry->WriteString("ALPHA", alpha);
    list.AddUnChecked("OTHER")->WriteString("MAIN", origin + "/pad/other.xml");
    QStringList lines;
    list.SaveToXML(lines);
    fServer->Files({{"/software.xml", TextFile(lines.join('\n'))}});
  }
  // The version files as the ".php" script serves them; the ".xml" names hold another version.
  void ServePADs(const TPADValues& main, const QString& beta = {}, const QString& alpha = {}) {
    QJsonObject files{{"/pad/main.php", TextFile(PADText(main))}, {"/pad/main.xml", TextFile(PADText({"9.9.9.9"}))}};
    const QJsonObject missing{{"body", "not here"}, {"status", 404}};
    // A channel without a version is served as a 404 page, so its file is missing rather than
    // empty.
    files["/pad/beta.php"] = beta.isEmpty() ? missing : TextFile(PADText({beta}));
    files["/pad/alpha.php"] = alpha.isEmpty() ? missing : TextFile(PADText({alpha}));
    fServer->Files(files);
  }
  // Execute only starts the check, so this waits until Checking() turns false. An ASSERT here
  // leaves only this helper, not the calling test.
  void Check(TUpdateOptions options) {
    update->Execute(options);
    ASSERT_TRUE(WaitUntil([&] { return !update->Checking(); }));
  }
  // Only events, windows and messages are cleared. progress, completed and openedFolders keep
  // counting across all the cases of one test.
  void ResetRecords() {
    events.clear();
    shown.clear();
    messages.clear();
  }

  static TStandInServer* fServer;
  // A plain http server with the same files: the check must never reach it.
  static TStandInServer* fPlain;
  QTemporaryDir fDir;
  QString origin;
  std::unique_ptr<TUpdate> update;
  QStringList events, messages, openedFolders;
  std::vector<TShown> shown;
  std::vector<int> progress;
  int completed = 0;
};

TStandInServer* UpdateCheck::fServer = nullptr;
TStandInServer* UpdateCheck::fPlain = nullptr;

// Background installs silently. FromMenu always shows the window with its details open. FromBanner
// downloads the setup.
const TUpdateOptions Background{TUpdateOption::uoInstallSilent};
const TUpdateOptions FromMenu{TUpdateOption::uoShowAlways, TUpdateOption::uoShowDetails,
                              TUpdateOption::uoInstallSilent};
const TUpdateOptions FromBanner{TUpdateOption::uoDownload, TUpdateOption::uoInstallSilent};

}  // namespace

TEST_F(UpdateCheck, VersionsAndChannels) {
  struct Case {
    TUpdateUserType channel;
    const char *main, *beta, *alpha;
    TUpdateOptions options;
    TUpdateResult result;
    const char* padVersion;
    const char* shownHeading;  // empty: no window
    bool event;
  };
  using enum TUpdateUserType;
  using enum TUpdateResult;
  const Case cases[] = {
      {utFull, "4.1.2.0", "", "", Background, urNewVersionAvailable, "4.1.2.0", "", true},
      {utFull, "4.1.0.0", "", "", Background, urNone, "4.1.0.0", "", false},
      {utFull, "4.1.0.0", "", "", FromMenu, urNone, "4.1.0.0", "Your version is already up to date...", false},
      {utFull, "4.0.9.0", "", "", FromMenu, urExeIsNewer, "4.0.9.0", "Your version is already up to date...", false},
      {utFull, "4.1.2.0", "", "", FromMenu, urNewVersionAvailable, "4.1.2.0",
       "An update to Quillon version 4.1.2.0 is available.", false},
      {utFull, "4.1.0.0", "4.1.3.0", "4.2.0.0", Background, urNone, "4.1.0.0", "", false},
      {utMinor, "4.1.0.0", "4.1.3.0", "4.2.0.0", Background, urNewVersionAvailable, "4.1.3.0", "", true},
      {utAlpha, "4.1.0.0", "4.1.3.0", "4.2.0.0", Background, urNewVersionAvailable, "4.2.0.0", "", true},
      // A lower beta does not replace the main version; a missing alpha file is passed by.
      {utAlpha, "4.1.2.0", "4.1.1.0", "", Background, urNewVersionAvailable, "4.1.2.0", "", true},
  };
  for (const Case& c : cases) {
    ResetRecords();
    ServePADs({c.main}, c.beta, c.alpha);
    update->SetUserType(c.channel);
    Check(c.options);
    // Names the case in failure output by its three versions and the channel's number.
    const std::string name = std::string(c.main) + "/" + c.beta + "/" + c.alpha + " channel " +
                             std::to_string(static_cast<int>(c.channel));
    EXPECT_EQ(update->UpdateResult(), c.result) << name;
    EXPECT_EQ(update->PADVersion(), c.padVersion) << name;
    // An empty heading means the case expects no window at all.
    if (QByteArray(c.shownHeading).isEmpty()) {
      EXPECT_TRUE(shown.empty()) << name;
    } else {
      ASSERT_EQ(shown.size(), 1u) << name;
      EXPECT_EQ(shown[0].label1, c.shownHeading);
      EXPECT_TRUE(shown[0].detailsOpen);
      // The memo lists the current and latest version with the release status, then the change
      // info. It ends with the changes, split so that each "- " item starts a line.
      EXPECT_TRUE(shown[0].memo.startsWith("Current application version:4.1.0.0\nLatest version:" +
                                           QString(c.padVersion) + " - Minor Update\n\nFaster reports\n\n"))
          << shown[0].memo.toStdString();
      // Each change item starts a line.
      EXPECT_TRUE(shown[0].memo.endsWith("\n- Reports in PDF\n- Fewer clicks")) << shown[0].memo.toStdString();
    }
    if (c.event) {
      ASSERT_EQ(events.size(), 1) << name;
      // The event gets the heading and the changes as served, not split into lines.
      EXPECT_EQ(events[0], QString("An update to Quillon version %1 is available. | - Reports in PDF- Fewer clicks")
                               .arg(c.padVersion));
    } else {
      EXPECT_TRUE(events.isEmpty()) << name;
    }
  }
  // The ".php" names were fetched, never the ".xml" version files.
  for (const QJsonValue& entry : fServer->Log())
    EXPECT_NE(entry["file"].toString(), "/pad/main.xml");
  // The main address read from the software list is used in its ".php" form.
  EXPECT_EQ(update->MainPADURL(), origin + "/pad/main.php");
  ResetRecords();
  // The plain channel with equal versions fills the two lower labels of the window.
  update->SetUserType(TUpdateUserType::utFull);
  ServePADs({"4.1.0.0"});
  Check(FromMenu);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].label2, "Current version is 4.1.0.0, latest version on server is 4.1.0.0");
  EXPECT_EQ(shown[0].label3, "It is recommended to leave the current installation intact");
}

TEST_F(UpdateCheck, ASupportMessageIsShownOnceAndAloneInTheWindow) {
  struct Step {
    TPADValues pad;
    const char* shownMessage;  // empty: nothing shown
  };
  const Step steps[] = {
      {{"4.1.0.0", "", "Please renew\\nyour licence", 7}, "Please renew\nyour licence"},
      {{"4.1.0.0", "", "Please renew\\nyour licence", 7}, ""},
      {{"4.1.0.0", "", "An older note", 5}, ""},
      // The message for this version, with its own counter.
      {{"4.1.0.0", "", "An older note", 5, "4.1.0.0", 3}, "For this version only"},
      {{"4.1.0.0", "", "", 0, "4.1.0.0", 3}, ""},
      {{"4.1.0.0", "", "", 0, "4.0.0.0", 9}, ""},
  };
  // Every step is a background check, so a window opens only for a message to show.
  for (const Step& s : steps) {
    ResetRecords();
    ServePADs(s.pad);
    Check(Background);
    EXPECT_TRUE(events.isEmpty()) << "a message is not an update";
    if (QByteArray(s.shownMessage).isEmpty()) {
      EXPECT_TRUE(shown.empty()) << s.pad.message.toStdString();
      continue;
    }
    ASSERT_EQ(shown.size(), 1u) << s.shownMessage;
    EXPECT_TRUE(shown[0].messageShown);
    EXPECT_EQ(shown[0].message, s.shownMessage);
    // The version is current, so the message comes with the up-to-date heading.
    EXPECT_EQ(shown[0].label1, "Your version is already up to date...");
  }
  // Both counters end at the highest IDs shown: 7 for the general message and 3 for the version
  // message.
  TTreeFilerNode config;
  ASSERT_TRUE(config.LoadFromXML(fDir.filePath("Updater.xml"), false));
  EXPECT_EQ(config.ReadInteger("LastMessageID", 0), 7);
  EXPECT_EQ(config.ReadInteger("LastExeMessageID", 0), 3);
}

// Each case is a check from the menu, which would normally show a window. A failure must still
// show nothing, send no event and raise no message box. Every case is a network failure except a
// software list that does not parse, which gives urError.
TEST_F(UpdateCheck, AFailedCheckShowsNothing) {
  struct Case {
    const char* name;
    QString softwareURL;
    QString mainURL;
    bool untrusted;
    TUpdateResult result;
  };
  const Case cases[] = {
      {"server down", "https://127.0.0.1:1/software.xml", "", false, TUpdateResult::urErrorNoInternet},
      {"software list over http", fPlain->Origin() + "/software.xml", "", false, TUpdateResult::urErrorNoInternet},
      {"untrusted certificate", "", "", true, TUpdateResult::urErrorNoInternet},
      {"no main version file", "", origin + "/pad/none.xml", false, TUpdateResult::urErrorNoInternet},
      {"main version file over http", "", fPlain->Origin() + "/pad/main.php", false,
       TUpdateResult::urErrorNoInternet},
      {"a software list that is no XML", origin + "/broken.xml", "", false, TUpdateResult::urError},
  };
  // broken.xml is served beside the other files, ready for the last case.
  fServer->Files({{"/broken.xml", TextFile("<<< not a tree")}});
  ServePADs({"4.2.0.0"});
  fPlain->Files({{"/software.xml", TextFile("<Software/>")}, {"/pad/main.php", TextFile(PADText({"4.2.0.0"}))}});
  for (const Case& c : cases) {
    ResetRecords();
    // An empty address in the table stands for the working software list or main file.
    update->SetSoftwareURL(c.softwareURL.isEmpty() ? origin + "/software.xml" : c.softwareURL);
    // Each case writes the list again with empty beta and alpha, so only the main address is
    // looked up.
    SetSoftwareList(c.mainURL.isEmpty() ? origin + "/pad/main.xml" : c.mainURL, "", "");
    // Set again for every case, so the untrusted CA does not carry into the next one.
    CloudCAFile = c.untrusted ? TStandInServer::OtherCAFile() : TStandInServer::CAFile();
    Check(FromMenu);
    EXPECT_EQ(update->UpdateResult(), c.result) << c.name;
    EXPECT_TRUE(shown.empty()) << c.name;
    EXPECT_TRUE(events.isEmpty()) << c.name;
    EXPECT_TRUE(messages.isEmpty()) << c.name;
  }
  // Neither the http software list nor the http main file was even requested.
  EXPECT_TRUE(fPlain->Log().isEmpty());
}

// The first slow check is left running while a second check runs to its end. The slow check must
// then drop its result rather than report it.
TEST_F(UpdateCheck, AStoppedCheckReportsNothing) {
  ServePADs({"4.2.0.0"});
  // An hour of body, a byte every three seconds: a check that waited for it would outlast the wait for its end, and
  // a check freed while waiting for it would hold the test beyond ctest's limit.
  const QString body = "<Software>" + QString(1179, u' ') + "</Software>";
  fServer->Files({{"/slow.xml", QJsonObject{{"body", body}, {"slow", QJsonArray{body.size(), 3}}}}});
  // True once the server has logged a request for slow.xml.
  const auto slowAsked = [&] {
    for (const QJsonValue& entry : fServer->Log())
      if (entry["file"].toString() == "/slow.xml")
        return true;
    return false;
  };
  update->SetSoftwareURL(origin + "/slow.xml");
  update->Execute(FromMenu);
  // Waiting for the request makes sure the slow check is inside its download before the next step.
  ASSERT_TRUE(WaitUntil(slowAsked));
  ASSERT_TRUE(update->Checking());
  // A new check stops the slow one at its next progress report; only the new one is heard of.
  update->SetSoftwareURL(origin + "/software.xml");
  // Only the second check's window is seen, with the new version.
  Check(FromMenu);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].label1, "An update to Quillon version 4.2.0.0 is available.");
  // A check after these two is not taken for either of them when their ends are handled.
  fServer->ClearLog();
  update->SetSoftwareURL(origin + "/slow.xml");
  update->Execute(FromMenu);
  ASSERT_TRUE(WaitUntil(slowAsked));
  EXPECT_TRUE(update->Checking());
  // Freed while checking: it waits only for the next progress report.
  update.reset();
  QCoreApplication::processEvents();
  EXPECT_EQ(shown.size(), 1u);
}

TEST_F(UpdateCheck, TheBannerSavesTheSetupAndRunsNothing) {
  // A shell script that would create "ran" if it were run, padded with 200000 '#'.
  const QByteArray setup = QByteArray("#!/bin/sh\ntouch ") + fDir.filePath("ran").toUtf8() + "\n" +
                           QByteArray(200000, '#');
  // Served under the "_x64" name that DownloadLink makes from the link in the version file.
  fServer->Files({{"/dl/setup_x64.exe", QJsonObject{{"base64", QString::fromLatin1(setup.toBase64())}}}});
  ServePADs({"4.2.0.0", origin + "/dl/setup.exe"});
  const QString folder = fDir.filePath("Data/quillon");
  // A name that cannot be freed is passed by.
  QDir().mkpath(folder + "/setup.exe/locked");
  Check(FromBanner);
  EXPECT_TRUE(shown.empty()) << "the banner's download shows no window";
  EXPECT_EQ(update->UpdateResult(), TUpdateResult::urNewVersionInstall);
  EXPECT_EQ(update->UpdateFileName(), folder + "/setup (1).exe");
  QFile saved(update->UpdateFileName());
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  EXPECT_EQ(saved.readAll(), setup);
  // The saved file has no execute bit for anyone.
  EXPECT_FALSE(saved.permissions() & (QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther));
  // The update folder is private to its owner.
  EXPECT_EQ(QFile::permissions(folder), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                      QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
  // The folder is opened once and the user is told where the setup was saved.
  EXPECT_EQ(openedFolders, QStringList{folder});
  ASSERT_EQ(messages.size(), 1);
  EXPECT_TRUE(messages[0].contains(folder + "/setup (1).exe")) << messages[0].toStdString();
  EXPECT_EQ(completed, 1);
  ASSERT_FALSE(progress.empty());
  // Progress ends at 1000 for a finished download.
  EXPECT_EQ(progress.back(), 1000);
  // Nothing started the saved file, which could not be run as a program anyway.
  EXPECT_FALSE(QFile::exists(fDir.filePath("ran")));
}

// Five downloads that fail in different ways. Each ends with one message box and the result
// urNewVersionAvailable. None calls OnComplete, and none leaves a setup file, hidden or not, in
// the update folder.
TEST_F(UpdateCheck, AFailedOrAbortedDownloadSaysSoAndKeepsNothing) {
  const QByteArray setup(300000, 's');
  const QString data = QString::fromLatin1(setup.toBase64());
  // cut is served cut short, slow is delivered slowly, and moved redirects to the plain http
  // server.
  fServer->Files({{"/dl/cut_x64.exe", QJsonObject{{"base64", data}, {"cut", true}}},
                  {"/dl/slow_x64.exe", QJsonObject{{"base64", data}, {"slow", QJsonArray{30, 0.1}}}},
                  {"/dl/moved_x64.exe", QJsonObject{{"redirect", fPlain->Origin() + "/dl/plain_x64.exe"}}}});
  fPlain->Files({{"/dl/plain_x64.exe", QJsonObject{{"base64", data}}}});
  struct Case {
    QString link;
    bool abort;
    const char* message;
  };
  const Case cases[] = {
      {origin + "/dl/cut.exe", false, "Update cannot be downloaded..."},
      {fPlain->Origin() + "/dl/plain.exe", false, "Update cannot be downloaded..."},
      {origin + "/dl/missing.exe", false, "Update cannot be downloaded..."},
      {origin + "/dl/moved.exe", false, "Update cannot be downloaded..."},
      {origin + "/dl/slow.exe", true, "Download of update is aborted..."},
  };
  for (const Case& c : cases) {
    ResetRecords();
    ServePADs({"4.2.0.0", c.link});
    // On each progress report the abort case marks any open update window as aborted. The lambda
    // holds c by reference, which stays valid during the check of that case.
    update->OnProgress = [&c](int) {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* form = qobject_cast<TUpdateForm*>(w); form && c.abort)
          form->Aborted = true;
    };
    Check(FromBanner);
    ASSERT_EQ(messages.size(), 1) << c.link.toStdString();
    EXPECT_EQ(messages[0], c.message);
    EXPECT_EQ(update->UpdateResult(), TUpdateResult::urNewVersionAvailable);
    // completed is never reset, so 0 here means that no case in the whole loop completed.
    EXPECT_EQ(completed, 0);
    EXPECT_EQ(QDir(fDir.filePath("Data/quillon")).entryList({"setup*"}, QDir::Files | QDir::Hidden), QStringList{});
  }
  // Neither the plain link nor the redirect's target was fetched.
  EXPECT_TRUE(fPlain->Log().isEmpty());
}

// The update folder is made only by a check that fetches something, private to the user. What stands at its name is
// never reached through a link: a link (to a folder, or to nothing) and what is not a folder are refused with the
// reason, told to a check or a download that the user asked for, and left as they are with what a link leads to. A
// folder of the user's own is made private, and what the user put in it stays.
TEST_F(UpdateCheck, TheUpdateFolderIsMadeForAFetchAndNeverThroughALink) {
  // elsewhere is where the links point.
  const QString folder = fDir.filePath("Data/quillon"), elsewhere = fDir.filePath("Downloads");
  // Mode 755 and mode 700. QFile has Owner and User flags, and both are set.
  const QFile::Permissions open755 = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser |
                                     QFile::WriteUser | QFile::ExeUser | QFile::ReadGroup | QFile::ExeGroup |
                                     QFile::ReadOther | QFile::ExeOther;
  const QFile::Permissions private700 =
      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser | QFile::WriteUser | QFile::ExeUser;
  // Writes the 10-byte text "the user's" and reports whether all of it was written.
  auto writeFile = [](const QString& name) {
    QFile file(name);
    return file.open(QIODevice::WriteOnly) && file.write("the user's") == 10;
  };
  struct Case {
    const char* what;
    std::function<bool()> make;  // what stands at the folder's name before the check
    const char* refusal;         // the reason told; empty where the folder is used
  } const cases[] = {
      {"nothing", [] { return true; }, ""},
      {"a link to a folder of mode 755",
       [&] {
         return QDir().mkpath(elsewhere) && QFile::setPermissions(elsewhere, open755) &&
                writeFile(elsewhere + "/kept.txt") && QFile::link(elsewhere, folder);
       },
       "is a symbolic link, which Quillon leaves as it is"},
      {"a link to nothing", [&] { return QFile::link(elsewhere, folder); }, "is a symbolic link"},
      {"a file", [&] { return writeFile(folder); }, "is not a folder"},
      {"a folder of the user's of mode 755 with a file, a folder and a link in it",
       [&] {
         // A folder of the user's own holding a subfolder, a file named like a fetched one and a
         // link, opened to 755.
         return QDir().mkpath(folder + "/mine") && writeFile(folder + "/$$$9.xml") &&
                QFile::link(folder + "/mine", folder + "/link") && QFile::setPermissions(folder, open755);
       },
       ""},
  };
  // What is at a path, with its rights and what it holds.
  auto seen = [](const QString& path) {
    // The permission value in base 8 and the sorted entries make a fingerprint, compared before
    // and after the checks.
    const QFileInfo info(path);
    return QStringList{info.exists() ? QString::number(info.permissions(), 8) : QStringLiteral("nothing")} +
           QDir(path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
  };
  ServePADs({"4.2.0.0", origin + "/dl/setup.exe"});
  fServer->Files({{"/dl/setup_x64.exe", QJsonObject{{"body", "setup"}}}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetRecords();
    // Data and elsewhere start fresh in every case; Qt's removeRecursively also succeeds when the
    // folder is not there.
    ASSERT_TRUE(QDir(fDir.filePath("Data")).removeRecursively() && QDir(elsewhere).removeRecursively());
    ASSERT_TRUE(QDir().mkpath(fDir.filePath("Data")));
    ASSERT_TRUE(c.make());
    const QStringList before = seen(elsewhere);
    // Without a software address the check fetches nothing. It must then raise no message, and in
    // the empty case it must leave the folder unmade.
    update->SetSoftwareURL({});
    Check(FromMenu);
    EXPECT_TRUE(messages.isEmpty()) << "a check with nothing to fetch looks at no folder";
    if (QByteArray(c.what) == "nothing") {
      EXPECT_FALSE(QFileInfo(folder).exists()) << "made by a check that fetches nothing";
    }
    update->SetSoftwareURL(origin + "/software.xml");
    Check(FromMenu);
    // A non-empty reason in the table marks a case that must be refused.
    const bool refused = QByteArray(c.refusal).size() > 0;
    if (!refused) {
      EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
      EXPECT_EQ(shown.size(), 1u);
      // A folder that was used ends at 700, even when it was the user's own at 755.
      EXPECT_EQ(QFile::permissions(folder), private700);
      // "$$$0.xml" is where the software list was fetched.
      EXPECT_TRUE(QFileInfo(folder + "/$$$0.xml").isFile()) << "the software list is fetched into it";
      ASSERT_TRUE(update->DownloadSetup([](int, const QString&, bool&) {}));
      EXPECT_EQ(update->UpdateFileName(), folder + "/setup.exe");
      EXPECT_TRUE(update->FolderRefusal().isEmpty());
      // What the user put there stays.
      for (const char* name : {"mine", "link", "$$$9.xml"})
        if (QByteArray(c.what) != "nothing") {
          EXPECT_TRUE(QFileInfo(folder + '/' + name).exists()) << name;
        }
      continue;
    }
    ASSERT_EQ(messages.size(), 1);
    // The refusal names the folder first and then gives the reason.
    EXPECT_TRUE(messages[0].startsWith("Quillon cannot keep updates in its update folder: " + folder + ' '))
        << messages[0].toStdString();
    EXPECT_TRUE(messages[0].contains(c.refusal)) << messages[0].toStdString();
    EXPECT_TRUE(shown.empty());
    // A refused folder also stops a later download, which keeps the same reason in FolderRefusal.
    EXPECT_FALSE(update->DownloadSetup([](int, const QString&, bool&) {}));
    EXPECT_TRUE(update->FolderRefusal().contains(c.refusal)) << update->FolderRefusal().toStdString();
    // The fingerprint of the link's target shows the check changed nothing there.
    EXPECT_EQ(seen(elsewhere), before) << "what the link leads to is as it was";
  }
}
