#include "ModelFixture.h"
#include "treefile/TreeFiler.h"
#include "platform/Folders.h"
#include "platform/IdleTime.h"
#include "base/SysUtils.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {
class FixedIdleTime : public TIdleTimeSource {
public:
  explicit FixedIdleTime(std::optional<uint64_t> value) : fValue(value) {}
  std::optional<uint64_t> IdleMilliseconds() override { return fValue; }

private:
  std::optional<uint64_t> fValue;
};
}  // namespace

// Every folder points into a temporary tree: the application-data and documents folders through the XDG
// variables, the program through SetExecutablePath.
class FoldersTest : public ModelTest {
protected:
  void SetUp() override {
    ModelTest::SetUp();
    InitializeQuillonUnit();
    qputenv("XDG_CONFIG_HOME", Path("config").toUtf8());
    qputenv("XDG_DOCUMENTS_DIR", Path("docs").toUtf8());
    Portable();
  }

  void TearDown() override {
    ResetFolderCache();
    SetExecutablePath({});
    qunsetenv("XDG_CONFIG_HOME");
    qunsetenv("XDG_DOCUMENTS_DIR");
    SetCloudHashKey(DefaultCloudHashKey);
    SetCloudHashIV(DefaultCloudHashIV);
    ModelTest::TearDown();
  }

  QString Path(const QString& relative) const { return dir.path() + u'/' + relative; }
  // A portable program in its folder.
  void Portable() {
    QDir().mkpath(Path("app"));
    SetExecutablePath(Path("app/quillon"));
    ResetFolderCache();
  }
  void Installed(const QString& program = QStringLiteral("/usr/bin/quillon")) {
    SetExecutablePath(program);
    ResetFolderCache();
  }
  QString SettingsFile() const { return IncludeTrailingPathDelimiter(GetSettingsFolder()) + "settings.xml"; }
  void WriteSettings(const std::function<void(TTreeFilerNode&)>& fill) {
    TTreeFilerNode settings;
    fill(settings);
    ASSERT_TRUE(MakeFolderOf(SettingsFile()));
    ASSERT_TRUE(settings.SaveToXML(SettingsFile(), false));
  }
  std::unique_ptr<TTreeFilerNode> ReadSettings() {
    auto settings = std::make_unique<TTreeFilerNode>();
    EXPECT_TRUE(settings->LoadFromXML(SettingsFile(), false));
    return settings;
  }

  QTemporaryDir dir;
};

// First of all: the BinFile value is not read yet in this process.
TEST_F(FoldersTest, BinFileIsLookedForUntilTheSettingsFileExists) {
  EXPECT_FALSE(GetBinFile(false));
  EXPECT_FALSE(QFile::exists(SettingsFile()));
  WriteSettings([](TTreeFilerNode& s) { s.WriteInteger("BinFile", 1); });
  EXPECT_TRUE(GetBinFile(false));  // not cached while the file was missing
  WriteSettings([](TTreeFilerNode& s) { s.WriteInteger("BinFile", 0); });
  EXPECT_TRUE(GetBinFile(false));  // cached now
  EXPECT_FALSE(GetBinFile(true));
  EXPECT_EQ(TQuillon::GetProjectFileName(), Path("app/Data/QuillonData.xml"));
}

TEST_F(FoldersTest, PortableAndInstalledPlaces) {
  EXPECT_TRUE(IsPortableMode());
  EXPECT_EQ(GetDefaultDataFolder(), Path("app/Data"));
  EXPECT_FALSE(QDir(Path("app/Data")).exists());  // the default is only named
  EXPECT_EQ(GetSettingsFolder(), Path("app/Data"));
  EXPECT_FALSE(QDir(Path("app/Data")).exists()) << "made by the first file written there";
  EXPECT_EQ(GetDataFolder(), Path("app/Data"));
  EXPECT_TRUE(Q().PortableMode());

  FinalizeQuillonUnit();
  QDir().mkpath(Path("docs"));
  for (const QString program : {"/usr/bin/quillon", "/opt/quillon/bin/quillon"}) {
    Installed(program);
    EXPECT_FALSE(IsPortableMode());
    EXPECT_EQ(GetSpecialFolder(CSIDL_PERSONAL), Path("docs"));
    EXPECT_EQ(GetSpecialFolder(CSIDL_APPDATA), Path("config"));
    EXPECT_EQ(GetSpecialFolder(38), "");
    EXPECT_EQ(GetDefaultDataFolder(), Path("docs/Quillon"));
    EXPECT_EQ(GetSettingsFolder(), Path("config/Quillon"));
    EXPECT_FALSE(QDir(Path("config/Quillon")).exists()) << "made by the first file written there";
    EXPECT_EQ(GetDataFolder(), Path("docs/Quillon"));
    EXPECT_TRUE(QDir(Path("docs/Quillon")).exists());
    EXPECT_EQ(TQuillon::GetProjectFileName(), Path("docs/Quillon/QuillonData.xml"));
  }
  EXPECT_FALSE(Q().PortableMode());
}

TEST_F(FoldersTest, AChosenDataFolderIsUsedAndCreatedWhenMissing) {
  QDir().mkpath(Path("chosen"));
  WriteSettings([this](TTreeFilerNode& s) { s.WriteString("DataFolder", Path("chosen/data")); });
  EXPECT_EQ(GetDataFolder(), Path("chosen/data"));
  EXPECT_TRUE(QDir(Path("chosen/data")).exists());

  // Cached until the cache is reset.
  WriteSettings([this](TTreeFilerNode& s) { s.WriteString("DataFolder", Path("elsewhere")); });
  EXPECT_EQ(GetDataFolder(), Path("chosen/data"));
  ResetFolderCache();
  EXPECT_EQ(GetDataFolder(), Path("elsewhere"));
}

TEST_F(FoldersTest, AFolderThatCannotBeMadeReachesTheCaller) {
  // Only a chosen folder itself is made, not its parents (an unmounted drive stays unused), in the home folder too.
  struct THome {
    QByteArray kept = qgetenv("HOME");
    ~THome() { qputenv("HOME", kept); }
  } home;
  qputenv("HOME", dir.path().toUtf8());
  WriteSettings([this](TTreeFilerNode& s) { s.WriteString("DataFolder", Path("gone/drive/data")); });
  EXPECT_THROW(GetDataFolder(), EInOutError);
  EXPECT_FALSE(QDir(Path("gone")).exists());
  QDir().mkpath(Path("gone/drive"));
  EXPECT_EQ(GetDataFolder(), Path("gone/drive/data"));  // nothing was cached after the failure

  ResetFolderCache();
  QFile file(Path("plain"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  WriteSettings([this](TTreeFilerNode& s) { s.WriteString("DataFolder", Path("plain")); });
  EXPECT_THROW(GetDataFolder(), EInOutError);

  // The default folder of an installed program whose documents folder does not exist: made with it where it lies
  // in the home folder (a new account's), else not.
  Installed();
  qputenv("HOME", Path("home").toUtf8());
  EXPECT_THROW(GetDataFolder(), EInOutError);
  EXPECT_FALSE(QDir(Path("docs")).exists());
  qputenv("HOME", dir.path().toUtf8());
  EXPECT_EQ(GetDataFolder(), Path("docs/Quillon"));
  EXPECT_TRUE(QDir(Path("docs/Quillon")).exists());
}

TEST_F(FoldersTest, SetBinFileKeepsTheOtherValues) {
  EXPECT_TRUE(SetBinFile(true));  // no file yet: a new one
  EXPECT_EQ(ReadSettings()->ReadInteger("BinFile", -1), 1);

  WriteSettings([](TTreeFilerNode& s) {
    s.WriteString("DataFolder", "/somewhere");
    s.WriteString("CloudURL", "https://example.com");
    s.WriteInteger("BinFile", 1);
  });
  EXPECT_TRUE(SetBinFile(false));
  const auto settings = ReadSettings();
  EXPECT_EQ(settings->ReadInteger("BinFile", -1), 0);
  EXPECT_EQ(settings->ReadString("DataFolder", ""), "/somewhere");
  EXPECT_EQ(settings->ReadString("CloudURL", ""), "https://example.com");

  // The value is cached at once: no read of the file follows.
  EXPECT_TRUE(SetBinFile(true));
  ASSERT_TRUE(QFile::remove(SettingsFile()));
  EXPECT_TRUE(GetBinFile(false));
  EXPECT_EQ(TQuillon::GetProjectFileName(), Path("app/Data/QuillonData.bin"));

  // A settings file that does not read is not replaced.
  QFile damaged(SettingsFile());
  ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
  damaged.write("<?xml version=\"1.0\"?>\r\n<NODE><DataFolder>/mine</DataFol");
  damaged.close();
  EXPECT_FALSE(SetBinFile(false));
  ASSERT_TRUE(damaged.open(QIODevice::ReadOnly));
  EXPECT_TRUE(damaged.readAll().endsWith("</DataFol"));
  EXPECT_FALSE(GetBinFile(false));
}

// A settings file that does not read is told once and never replaced; its BinFile lost, the data file keeps the
// form it has on disk, and its DataFolder lost, the default folder is used.
TEST_F(FoldersTest, ADamagedSettingsFileIsToldOnceKeptAndTheDataFileKeepsItsForm) {
  const QByteArray damaged =
      "<?xml version=\"1.0\"?>\r\n<NODE><BinFile>1</BinFile><DataFolder>/media/usb/Quillon</DataFol";
  auto writeFile = [](const QString& path, const QByteArray& bytes) {
    ASSERT_TRUE(MakeFolderOf(path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  };
  auto settingsBytes = [this] {
    QFile file(SettingsFile());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  };
  writeFile(SettingsFile(), damaged);
  writeFile(Path("app/Data/QuillonData.bin"), "binary data");

  EXPECT_EQ(GetDataFolder(), Path("app/Data"));
  EXPECT_TRUE(GetBinFile(true));
  EXPECT_EQ(TQuillon::GetProjectFileName(), Path("app/Data/QuillonData.bin"));
  const QString told = Q().LoadProblems();
  EXPECT_EQ(told.count(u'\n'), 0) << told.toStdString();
  EXPECT_TRUE(told.contains(SettingsFile())) << told.toStdString();
  EXPECT_TRUE(told.contains("data folder")) << told.toStdString();
  EXPECT_TRUE(told.contains("The data itself is safe.")) << told.toStdString();

  // Told once: the main window clears the list after showing it, and later reads and saves add nothing.
  Q().ClearLoadProblems();
  for (const bool value : {true, false, true}) {
    EXPECT_FALSE(SetBinFile(value));
    EXPECT_EQ(settingsBytes(), damaged);
  }
  EXPECT_TRUE(GetBinFile(true));
  EXPECT_TRUE(Q().LoadProblems().isEmpty()) << Q().LoadProblems().toStdString();

  // The form as found on disk, whatever this process knew before.
  struct Case {
    bool bin, xml, binary;
  } cases[] = {{true, false, true}, {false, true, false}, {true, true, false}, {false, false, false}};
  for (const Case& c : cases) {
    QFile::remove(Path("app/Data/QuillonData.bin"));
    QFile::remove(Path("app/Data/QuillonData.xml"));
    if (c.bin)
      writeFile(Path("app/Data/QuillonData.bin"), "binary data");
    if (c.xml)
      writeFile(Path("app/Data/QuillonData.xml"), "<NODE/>");
    SetBinFile(!c.binary);
    EXPECT_EQ(GetBinFile(true), c.binary) << "bin " << c.bin << ", xml " << c.xml;
  }
  EXPECT_EQ(settingsBytes(), damaged);
  EXPECT_TRUE(Q().LoadProblems().isEmpty());

  // A file that cannot be opened at all counts the same, and is told again after the folders are looked up anew.
  ASSERT_TRUE(QFile::setPermissions(SettingsFile(), QFileDevice::Permissions()));
  ResetFolderCache();
  if (!QFile(SettingsFile()).open(QIODevice::ReadOnly)) {  // not when the tests run with every right
    EXPECT_FALSE(GetBinFile(true));
    EXPECT_FALSE(Q().LoadProblems().isEmpty());
  }
  QFile::setPermissions(SettingsFile(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

TEST_F(FoldersTest, CloudPasswordKeyAndIVComeFromTheSettingsFile) {
  const QString key = "00112233445566778899aabbccddeeff";
  const QString iv = "0123456789ABCDEF";
  WriteSettings([&](TTreeFilerNode& s) {
    s.WriteString("CloudHashKey", key);
    s.WriteString("CloudHashIV", iv);
  });
  GetDataFolder();
  EXPECT_EQ(CloudHashKey(), key);
  EXPECT_EQ(CloudHashIV(), iv);
  EXPECT_TRUE(Q().LoadProblems().isEmpty());

  // Values of another form are refused and told about; missing values are the built-in ones.
  WriteSettings([](TTreeFilerNode& s) {
    s.WriteString("CloudHashKey", "not hexadecimal at all, 32 chars");
    s.WriteString("CloudHashIV", "ABC");
  });
  ResetFolderCache();
  GetDataFolder();
  EXPECT_EQ(CloudHashKey(), DefaultCloudHashKey);
  EXPECT_EQ(CloudHashIV(), DefaultCloudHashIV);
  EXPECT_EQ(Q().LoadProblems().split(u'\n').size(), 2);

  SetCloudHashKey(key);
  WriteSettings([](TTreeFilerNode& s) { s.WriteString("DataFolder", ""); });
  ResetFolderCache();
  GetDataFolder();
  EXPECT_EQ(CloudHashKey(), DefaultCloudHashKey);
}

TEST_F(FoldersTest, UserHashOfTheUserAndComputer) {
  const QRegularExpression form(QRegularExpression::escape(GetWindowsUserName() + u'@' + GetWindowsComputerName()) +
                                ":[0-9A-F]{10}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{10}");
  const QString text = GenerateUserIDText();
  EXPECT_TRUE(form.match(text).hasMatch()) << text.toStdString();
  EXPECT_TRUE(form.match(text).capturedLength() == text.size());
  EXPECT_NE(GenerateUserIDText(), text);

  struct Case {
    QString text;
    uint32_t hash;
  } cases[] = {
      {"", 0},
      {"a", 0x61u << 5},
      {"A", 0x61u << 5},
      {"ab", ((0x61u << 5) ^ 0x62u) << 5},
      {"AB", ((0x61u << 5) ^ 0x62u) << 5},
      // Long enough for the rotation to carry bits round (worked out apart from this code).
      {"Ann@Desk-7:0123456789-ABCD-EF01-2345-6789ABCDEF", 0x623C4A88},
  };
  for (const Case& c : cases)
    EXPECT_EQ(UserIDHash(c.text), c.hash) << c.text.toStdString();
  EXPECT_EQ(UserIDHash(QString::fromUtf8("\u00e9")), 0xE9u << 5);   // Latin-1 as its byte
  EXPECT_EQ(UserIDHash(QString::fromUtf8("\u03a9")), UserIDHash("?"));  // anything else as "?"

  Q().SetLastID(77);
  Q().GenerateUserID();
  const uint32_t first = Q().UserHash();
  Q().GenerateUserID();
  EXPECT_NE(Q().UserHash(), first);
  EXPECT_EQ(Q().LastID(), 77u);  // the counter is not touched
  for (int i = 0; i < 20000; ++i) {  // about five hashes in this many fall below $100000 before the retry
    Q().GenerateUserID();
    ASSERT_GE(Q().UserHash(), 0x100000u) << "such a hash would be replaced at every read";
  }
  EXPECT_EQ(GetWindowsUserName(), CurrentUserName().left(260));
  EXPECT_FALSE(GetWindowsComputerName().isEmpty());
}

TEST_F(FoldersTest, IdleTimeFromThePlatform) {
  struct Case {
    std::optional<uint64_t> source;
    uint32_t idle;
  } cases[] = {{1234, 1234}, {0, 0}, {std::nullopt, 0}, {uint64_t(1) << 40, UINT32_MAX}};
  for (const Case& c : cases) {
    SetIdleTimeSource(std::make_unique<FixedIdleTime>(c.source));
    EXPECT_EQ(GetIdleTime(), c.idle);
  }
  SetIdleTimeSource(nullptr);
}
