/*
 * Checks the cloud facade's fixed behaviour: salted password digests, error-code texts, conversion
 * between date-time values and cloud seconds, how endpoint settings are read, the list of windows
 * that receive cloud errors, and how project icons are stored and encoded. Several tests change
 * process-wide state (the endpoint globals, CloudDataFolder, the model behind GetQuillon()) and
 * put it back before they end, so the order in which tests run does not matter.
 */
#include "cloud/QuillonCloud.h"
#include "base/Base64.h"
#include "base/DateTime.h"
#include "treefile/TreeFiler.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Saves the pairs as string values of one tree node in XML; a failed ASSERT in a void function
// returns only from this helper, and the calling test carries on.
void WriteSettings(const QString& path, const std::vector<std::pair<QString, QString>>& values) {
  TTreeFilerNode node;
  for (const auto& [key, value] : values)
    node.WriteString(key, value);
  ASSERT_TRUE(node.SaveToXML(path, false));
}

// The endpoint values back at their defaults after a test.
class Endpoint : public ::testing::Test {
protected:
  // Both paths name folders that are never created, so no settings file is found and the endpoint
  // values fall back to their defaults.
  void TearDown() override { ReadCloudEndpoint(fDir.filePath("none"), fDir.filePath("none")); }
  // Creates the sub-folder if needed and returns its path, so each test can keep its program and
  // settings folders apart.
  QString Dir(const QString& name) {
    QDir().mkpath(fDir.filePath(name));
    return fDir.filePath(name);
  }
  QTemporaryDir fDir;
};

}  // namespace

// Each password is digested in both modes, mode 1 giving 64 hex digits and mode 0 giving 32. The
// cases cover the empty password, plain ASCII, letters inside Windows-1252, Cyrillic letters
// outside it, and one character that Qt holds as a surrogate pair.
TEST(CloudHash, SaltedDigestsOfWindows1252Bytes) {
  struct Case {
    QString password;
    const char* sha;
    const char* md5;
  };
  const Case cases[] = {
      {"", "e0cd79eac8e9b134f69bc2d934481b0c799d344ebdf92393f86a5a5dd166a40a", "a5a521d2d6da529bc7d2fb1686ba310d"},
      {"secret", "7d16cf160a90b9bd0a9003074d66afb153ddcd979ad73896e47e2f4846611796", "b6094ab0abb62bfba143ff7ce875255c"},
      {QStringLiteral("p\u00e4ssw\u00f6rd\u20ac"), "0ebf7db55e5bb9bba26cfae62a9fe214a007b200ef68bd154c3f2b9d09df5502",
       "98d1c0f4a5d624afd11dec18e512c44c"},
      // What the code page lacks is "?": the account digests of existing accounts.
      {QStringLiteral("\u043f\u0430\u0440\u043e\u043b\u044c"),
       "6903680bdfb6fc08219db0557f374a73c90520c94d81a674c5dee03fc2407f51", "9d4add5c3f5e3a2ce836209d06d4c82b"},
      {QStringLiteral("\U0001F600"), "fbed262187dc44274329b412ef1e6f74fe8f0066b729cb4fcce92621daefce62",
       "29438fb4d52a33305222ecd86d2a161a"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TQuillonCloudFacade::Hash(c.password, 1), c.sha) << c.password.toStdString();
    EXPECT_EQ(TQuillonCloudFacade::Hash(c.password, 0), c.md5) << c.password.toStdString();
  }
}

// Known codes map to their own text, and -1000 gets the "Server error" form. Codes near known ones
// (-109, -999) and the positive 3 fall to "Invalid error code: N", so no code is taken as valid
// only because it sits near one.
TEST(CloudCodes, Texts) {
  const std::pair<int32_t, const char*> cases[] = {
      {0, "Ok"},
      {-1, "Unknown error, please try again later..."},
      {-4, "Cloud URL is not valid. This might be due to maintenance, please try again later."},
      {-5, "Connection Denied error"},
      {-105, "Access Denied"},
      {-107, "This client is no longer supported by the cloud. Make sure that you are using the latest client."},
      {-109, "Invalid error code: -109"},
      {-201, "Project is no longer available in the cloud"},
      {-1000, "Server error: -1000"},
      {-999, "Invalid error code: -999"},
      {3, "Invalid error code: 3"},
  };
  for (const auto& [code, text] : cases)
    EXPECT_EQ(TQuillonCloudFacade::CodeStr(code), text) << code;
}

// Cloud time counts whole seconds from the epoch, whose day value is 25569. A day before it clamps
// to 0, and fractions round half to even: 0.4 s gives 0, while 1.5 s and 2.5 s both give 2.
TEST(CloudTime, SecondsOnTheLocalClock) {
  EXPECT_EQ(DateTimeToCloudTime(EncodeDate(1969, 12, 31)), 0);
  EXPECT_EQ(DateTimeToCloudTime(25569 + 0.4 / 86400), 0);
  EXPECT_EQ(DateTimeToCloudTime(25569 + 1.5 / 86400), 2);
  EXPECT_EQ(DateTimeToCloudTime(25569 + 2.5 / 86400), 2);
  // A midday local time gives the count that moment would have in UTC, so no time-zone shift is
  // applied.
  EXPECT_EQ(DateTimeToCloudTime(EncodeDateTime(2024, 3, 1, 12, 0, 0, 0)), 1709294400);
  EXPECT_DOUBLE_EQ(CloudTimeToDateTime(0), EncodeDate(1970, 1, 1));
  // Beyond 2038.
  EXPECT_EQ(DateTimeToCloudTime(CloudTimeToDateTime(4102444800LL)), 4102444800LL);
}

// Only one file is read: site.xml in the program folder when it exists, otherwise settings.xml in
// the settings folder. Once site.xml appears, every value from settings.xml is gone, and keys a
// file omits, such as the connect timeout, keep their defaults.
TEST_F(Endpoint, OneFileIsRead) {
  const QString program = Dir("program");
  const QString settings = Dir("settings");
  WriteSettings(settings + "/settings.xml", {{"CloudURL", "https://other.example/x.php"},
                                             {"CloudAuthU", "user"},
                                             {"CloudCAFile", "/etc/ca.pem"},
                                             {"CloudStallTimeout", "5"},
                                             {"CloudName", "Own"},
                                             {"UpdateURL", "https://updates.example/software.xml"}});
  ReadCloudEndpoint(program, settings);
  EXPECT_EQ(CloudURL, "https://other.example/x.php");
  EXPECT_EQ(UpdateURL, "https://updates.example/software.xml");
  EXPECT_TRUE(CloudURLChanged);
  EXPECT_EQ(CloudName, "Own");
  EXPECT_EQ(CloudCAFile, "/etc/ca.pem");
  EXPECT_EQ(CloudStallTimeout, 5);
  // The caption is " - " followed by the name when a name is set, " (URL)" when only the URL
  // differs from the default, and empty otherwise.
  EXPECT_EQ(CloudEndpointCaption(), " - Own");
  EXPECT_EQ(CloudConnectTimeout, 60);
  // A user without a password keeps the built-in pair.
  EXPECT_EQ(CloudAuthU, QUILDefaultAuthU);
  EXPECT_EQ(CloudAuthP, QUILDefaultAuthP);

  WriteSettings(program + "/site.xml", {{"CloudAuthU", "u"}, {"CloudAuthP", "p"}});
  ReadCloudEndpoint(program, settings);
  EXPECT_EQ(CloudURL, DefaultCloudURL) << "site.xml is the one file read";
  EXPECT_FALSE(CloudURLChanged);
  EXPECT_EQ(CloudEndpointCaption(), "");
  EXPECT_EQ(CloudName, "");
  EXPECT_EQ(CloudAuthU, "u");
  EXPECT_EQ(CloudAuthP, "p");

  WriteSettings(program + "/site.xml", {{"CloudURL", "https://own.example/q.php"}});
  ReadCloudEndpoint(program, settings);
  EXPECT_EQ(CloudEndpointCaption(), " (https://own.example/q.php)");

  ReadCloudEndpoint(Dir("empty"), Dir("empty"));
  EXPECT_EQ(CloudURL, DefaultCloudURL);
  EXPECT_EQ(UpdateURL, DefaultUpdateURL);
  EXPECT_EQ(CloudAuthU, QUILDefaultAuthU);
}

// RegisterCloudForm is ignored until InitializeQuillonCloud has made the list. CheckCloudResult
// passes only code 0. Every other code, positive 5 included, goes to OnCloudError with its sender
// and its text, and makes the call return false.
TEST(CloudReceivers, RegisteredWindowsAndErrors) {
  QObject window;
  RegisterCloudForm(&window);
  EXPECT_FALSE(IsCloudFormRegistered(&window)) << "no list before start-up";
  InitializeQuillonCloud();
  RegisterCloudForm(&window);
  EXPECT_TRUE(IsCloudFormRegistered(&window));
  UnregisterCloudForm(&window);
  EXPECT_FALSE(IsCloudFormRegistered(&window));

  FinalizeQuillonUnit();
  std::vector<std::pair<int32_t, QString>> reported;
  GetQuillon()->OnCloudError = [&](QObject* sender, int32_t code, const QString& text) {
    EXPECT_EQ(sender, &window);
    reported.emplace_back(code, text);
  };
  EXPECT_TRUE(CheckCloudResult(&window, 0));
  EXPECT_FALSE(CheckCloudResult(&window, 5));
  EXPECT_FALSE(CheckCloudResult(&window, -103));
  ASSERT_EQ(reported.size(), 2u);
  EXPECT_EQ(reported[1], std::make_pair(-103, QStringLiteral("User not found")));
  // The handler captures this test's locals by reference, so it is cleared before they go out of
  // scope.
  GetQuillon()->OnCloudError = {};
  FinalizeQuillonCloud();
  FinalizeQuillonUnit();
}

// Blanks, slashes, backslashes and colons become underscores, while letters (accented ones too),
// digits, '-', '_' and '.' stay. No separator can therefore reach the path, and ".." is left as
// part of a single file name.
TEST(CloudIcons, CachedFileNamesStayInTheFolder) {
  EXPECT_EQ(TQuillonCloudFacade::CachedIconFileName("My Project"), "Cache_My_Project.png");
  EXPECT_EQ(TQuillonCloudFacade::CachedIconFileName("../../etc/x"), "Cache_.._.._etc_x.png");
  EXPECT_EQ(TQuillonCloudFacade::CachedIconFileName(QStringLiteral("Caf\u00e9-2_v1.0\\a:b")),
            QStringLiteral("Cache_Caf\u00e9-2_v1.0_a_b.png"));
}

// StoreProjectImage throws when CloudDataFolder is empty and returns -1 for empty data. On success
// it writes the decoded bytes under the cached name in that folder, records that path as the
// project's image name and returns 0. EncodeProjectImage turns the file back into MIME Base64
// lines of at most 76 characters, separated by CRLF.
TEST(CloudIcons, StoredAndEncoded) {
  FinalizeQuillonUnit();
  TQuillonProject& project = *GetQuillon()->Projects().Add();
  project.SetName("A b");
  // CloudDataFolder is a global shared with other tests, so it is saved here and restored before
  // the end.
  const QString saved = CloudDataFolder;
  CloudDataFolder.clear();
  EXPECT_THROW(TQuillonCloudFacade::StoreProjectImage(project, "x"), Exception);

  QTemporaryDir dir;
  CloudDataFolder = dir.path();
  EXPECT_EQ(TQuillonCloudFacade::StoreProjectImage(project, ""), -1);
  QImage image(40, 40, QImage::Format_ARGB32);
  image.fill(Qt::red);
  const QByteArray png = [&] {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
  }();
  EXPECT_EQ(TQuillonCloudFacade::StoreProjectImage(project, MimeBase64Encode(png)), 0);
  EXPECT_EQ(project.ImageName(), QDir(dir.path()).filePath("Cache_A_b.png"));
  ASSERT_NE(project.Image(), nullptr) << "the model loads the stored picture";

  const QString text = TQuillonCloudFacade::EncodeProjectImage(project);
  for (const QString& line : text.split("\r\n", Qt::SkipEmptyParts))
    EXPECT_LE(line.size(), 76);
  EXPECT_TRUE(text.endsWith("\r\n") || text.split("\r\n").last().size() < 76);
  QImage back;
  ASSERT_TRUE(back.loadFromData(MimeBase64Decode(text), "PNG"));
  EXPECT_TRUE(back.hasAlphaChannel()) << "a .png keeps its alpha";
  CloudDataFolder = saved;
  FinalizeQuillonUnit();
}
