/*
 * Tests how addresses are opened in a browser. It covers escaping of the user information, the
 * per-browser argument lists, and which schemes are opened and how. It also covers finding the
 * default browser's program from its desktop entry. The fixture installs a launcher that only
 * records what it is asked to start. It also points XDG_DATA_HOME at a temporary folder, where
 * AddBrowser writes executable files and desktop entries.
 */
#include "cloud/MirelBrowseURL.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct TLaunch {
  // "start" means a program was started directly; "open" means the address was handed to the
  // desktop's opener.
  QString how;  // "start" or "open"
  QString program;
  QStringList arguments;
};

// A launcher that records what it is asked to start; the default browser is the desktop entry named by entry,
// looked up in a temporary XDG data folder.
class BrowseURLTest : public ::testing::Test {
protected:
  // XDG_DATA_HOME is set before any lookup so that desktop entries are searched in the temporary
  // folder's applications directory.
  void SetUp() override {
    ASSERT_TRUE(fDir.isValid());
    fOldDataHome = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", fDir.path().toLocal8Bit());
    QDir().mkpath(fDir.filePath("applications"));
    TBrowseLauncher launcher;
    // The default browser entry is read from the field at each call, so a test can change entry
    // after SetUp.
    launcher.DefaultBrowserEntry = [this] { return entry; };
    launcher.StartDetached = [this](const QString& program, const QStringList& arguments) {
      launches.push_back({"start", program, arguments});
      return true;
    };
    launcher.OpenUrl = [this](const QUrl& url) {
      launches.push_back({"open", {}, {url.toString()}});
      return true;
    };
    SetBrowseLauncher(launcher);
  }
  void TearDown() override {
    // An empty launcher is installed so that no later test keeps lambdas that point at this
    // fixture after it is destroyed.
    SetBrowseLauncher({});
    qputenv("XDG_DATA_HOME", fOldDataHome);
  }
  // An executable file named program and a desktop entry name.desktop whose Exec line is exec (with "%1" standing
  // for the program's path).
  QString AddBrowser(const QString& name, const QString& program, const QString& exec) {
    const QString path = fDir.filePath(program);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n");
    file.close();
    // The program must be executable so that desktop-entry resolution accepts it.
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile desktop(fDir.filePath("applications/" + name + ".desktop"));
    EXPECT_TRUE(desktop.open(QIODevice::WriteOnly));
    QString line = exec;
    line.replace(QLatin1String("%1"), path);
    // The action group comes first with its own Exec line, so a lookup that took the first Exec in
    // the file would get /bin/false instead of the browser.
    desktop.write(("[Desktop Action new]\nExec=/bin/false\n[Desktop Entry]\nName=" + name + "\nExec=" + line + "\n")
                      .toUtf8());
    return path;
  }

  QTemporaryDir fDir;
  QByteArray fOldDataHome;
  QString entry;
  std::vector<TLaunch> launches;
};

}  // namespace

TEST(EscapeUserInfo, EscapesTheTenCharactersOnly) {
  // Each of the ten characters becomes "%" plus two uppercase hex digits.
  EXPECT_EQ(EscapeUserInfo("*#%<> []-!"), "%2A%23%25%3C%3E%20%5B%5D%2D%21");
  // Letters, digits, ".", "_", ":", "@", "~" and non-ASCII characters pass through unchanged.
  EXPECT_EQ(EscapeUserInfo(QStringLiteral("jan.de.vries_1:\u00e9@~")), QStringLiteral("jan.de.vries_1:\u00e9@~"));
  EXPECT_EQ(EscapeUserInfo(""), "");
}

TEST(BrowserArguments, FlagsAndUserNameByBrowserFamily) {
  struct Case {
    const char* browser;
    const char* url;
    const char* userInfo;
    bool newWindow;
    QStringList expected;
  };
  const Case cases[] = {
      {"/usr/bin/google-chrome", "https://h.example/p", "", false, {"https://h.example/p"}},
      {"/usr/bin/google-chrome", "https://h.example/p", "jan de:geheim wachtwoord", true,
       {"--new-window", "https://jan%20de@h.example/p"}},
      {"/usr/bin/chromium", "http://h.example/a//b", "a-b!:pw", false, {"http://a%2Db%21@h.example/a//b"}},
      // A user information without ":" is not put in.
      {"/usr/bin/google-chrome", "https://h.example/", "jan", false, {"https://h.example/"}},
      // Only the Chrome family takes the user's name in the address.
      {"/usr/bin/firefox", "https://h.example/", "jan:pw", true, {"-new-instance", "https://h.example/"}},
      {"/opt/microsoft/msedge/msedge", "https://h.example/", "jan:pw", true, {"--new-window", "https://h.example/"}},
      {"/usr/bin/microsoft-edge", "https://h.example/", "", true, {"--new-window", "https://h.example/"}},
      {"/usr/bin/epiphany", "https://h.example/", "jan:pw", true, {"https://h.example/"}},
      // The family tests are case-sensitive.
      {"/usr/local/bin/FIREFOX", "https://h.example/", "", true, {"https://h.example/"}},
      // An address with blanks or a leading option stays one argument.
      {"/usr/bin/firefox", "https://h.example/a b --kiosk", "", false, {"https://h.example/a b --kiosk"}},
  };
  // For every browser, the user information never shows its password part in the arguments. Only
  // the Chrome family gets the escaped name before "@" in the address.
  for (const Case& c : cases) {
    const QStringList arguments = BrowserArguments(c.browser, c.url, c.userInfo, c.newWindow);
    EXPECT_EQ(arguments, c.expected) << c.browser << " " << c.url << " " << c.userInfo;
    EXPECT_FALSE(arguments.join(u' ').contains(QLatin1String("pw"))) << "a password on the command line";
    EXPECT_FALSE(arguments.join(u' ').contains(QLatin1String("geheim")));
  }
}

TEST_F(BrowseURLTest, OpensOnlyHttpHttpsAndMailto) {
  // AddBrowser returns the program's path, which the started program is checked against.
  const QString chrome = AddBrowser("chrome", "google-chrome", "%1 %U");
  entry = "chrome.desktop";
  struct Case {
    const char* url;
    bool expected;
    const char* how;
  };
  const Case cases[] = {
      {"https://h.example/x", true, "start"},
      {"HTTP://h.example/x", true, "start"},
      {"mailto:support@h.example?subject=Report", true, "open"},
      {"MAILTO:support@h.example", true, "open"},
      {"ftp://h.example/x", false, ""},
      {"file:///etc/passwd", false, ""},
      {"javascript:alert(1)", false, ""},
      {"--kiosk https://h.example", false, ""},
      {"h.example/x", false, ""},
      {"", false, ""},
  };
  for (const Case& c : cases) {
    launches.clear();
    // The scheme is matched without regard to case. A text that is not an absolute http, https or
    // mailto address starts nothing and returns false.
    EXPECT_EQ(BrowseURL(c.url, "jan:pw", true), c.expected) << c.url;
    if (!c.expected) {
      EXPECT_TRUE(launches.empty()) << c.url;
      continue;
    }
    ASSERT_EQ(launches.size(), 1u) << c.url;
    EXPECT_EQ(launches[0].how, c.how) << c.url;
    if (launches[0].how == QLatin1String("start")) {
      EXPECT_EQ(launches[0].program, chrome);
      // http and https go to the default browser's program with the new-window flag. The last
      // argument holds only the user name "jan", never the password.
      EXPECT_EQ(launches[0].arguments.first(), "--new-window");
      EXPECT_TRUE(launches[0].arguments.last().contains(QLatin1String("//jan@h.example"))) << c.url;
    }
  }
}

TEST_F(BrowseURLTest, WithoutADefaultBrowserTheDesktopOpensTheAddress) {
  // An empty entry, an entry with no file, and a name that reaches out of the applications folder
  // all fall back to the desktop opener.
  for (const char* name : {"", "missing.desktop", "../escape.desktop"}) {
    launches.clear();
    entry = name;
    EXPECT_TRUE(BrowseURL("https://h.example/", "jan:pw", true)) << name;
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_EQ(launches[0].how, "open");
    // The fallback gets the address as given, with no user information added.
    EXPECT_EQ(launches[0].arguments, QStringList{"https://h.example/"});
  }
}

TEST_F(BrowseURLTest, TheDefaultBrowserIsTheProgramOfItsDesktopEntry) {
  // The quoted Exec path contains a blank and is still taken as one program.
  const QString quoted = AddBrowser("quoted", "my browser", "\"%1\" --private %u");
  const QString plain = AddBrowser("plain", "firefox", "%1 %u");
  AddBrowser("gone", "gone", "/nonexistent/browser %u");
  AddBrowser("onpath", "unused", "sh %u");
  EXPECT_EQ(DesktopEntryProgram("quoted.desktop"), quoted);
  EXPECT_EQ(DesktopEntryProgram("plain.desktop"), plain);
  // An Exec program that does not exist gives an empty result.
  EXPECT_EQ(DesktopEntryProgram("gone.desktop"), "");
  // A bare program name is looked up on the PATH, so only the end of the full path is checked.
  EXPECT_TRUE(DesktopEntryProgram("onpath.desktop").endsWith("/sh"));
  EXPECT_EQ(DesktopEntryProgram("absent.desktop"), "");
  entry = "plain.desktop";
  // FindDefaultBrowser asks the launcher for the entry name and resolves it through
  // DesktopEntryProgram.
  EXPECT_EQ(FindDefaultBrowser(), plain);
}
