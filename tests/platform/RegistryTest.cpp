#include "platform/Folders.h"
#include "platform/Registry.h"
#include "base/SysUtils.h"
#include "support/SmallDisk.h"
#include "support/TableRows.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <gtest/gtest.h>
#include <optional>

namespace {

// An installed program whose user's folders lie in a temporary folder: $XDG_CONFIG_HOME is its "config".
class Registry : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(QDir(dir.path()).mkdir("config"));
    qputenv("XDG_CONFIG_HOME", Path("config").toUtf8());
    SetExecutablePath("/usr/bin/quillon");
  }
  void TearDown() override {
    SetExecutablePath({});
    qunsetenv("XDG_CONFIG_HOME");
  }

  QString Path(const QString& relative) const { return dir.filePath(relative); }
  static void WriteFile(const QString& file, const QByteArray& bytes) {
    ASSERT_TRUE(MakeFolderOf(file));
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly)) << file.toStdString();
    ASSERT_EQ(out.write(bytes), bytes.size());
  }
  static QByteArray ReadFile(const QString& file) {
    QFile in(file);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray("(missing)");
  }
  // The files and folders below $XDG_CONFIG_HOME, folders with a trailing "/".
  QStringList ConfigState() const {
    QStringList entries;
    QDirIterator it(Path("config"), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QFileInfo entry(it.next());
      entries << QDir(Path("config")).relativeFilePath(entry.filePath()) + (entry.isDir() ? "/" : "");
    }
    entries.sort();
    return entries;
  }

  // A registry file of an earlier version, with a value of the program's and one of its maker's.
  const QByteArray earlierBytes = "[Software]\nMirel\\Language=NL\nMirel\\Quillon\\AddProject=2\n";
  QTemporaryDir dir;
};

}  // namespace

TEST_F(Registry, ValuesLiveInTheSettingsFolderByKeyPathAndNothingIsMadeUntilOneIsWritten) {
  {
    TRegistry reg("\\Software\\Mirel\\Quillon");
    EXPECT_FALSE(reg.ValueExists("PrintOrientation"));
    EXPECT_EQ(reg.ReadInteger("PrintOrientation", 7), 7);
    EXPECT_EQ(ConfigState(), QStringList()) << "a registry only read makes no folder";
    reg.WriteInteger("PrintOrientation", 1);
    reg.WriteString("LastFolder", "/home/u/Docs");
    reg.WriteBool("Alternative", true);
    ASSERT_TRUE(reg.Sync());
  }
  EXPECT_EQ(TRegistry::FileName(), Path("config/Quillon/registry.ini"));
  EXPECT_EQ(ConfigState(), QStringList({"Quillon/", "Quillon/registry.ini"}));
  TRegistry again("\\Software\\Mirel\\Quillon");
  EXPECT_EQ(again.ReadInteger("PrintOrientation", 7), 1);
  EXPECT_EQ(again.ReadString("LastFolder"), "/home/u/Docs");
  EXPECT_TRUE(again.ReadBool("Alternative"));
  TRegistry other("\\Software\\Mirel");
  EXPECT_FALSE(other.ValueExists("PrintOrientation"));
}

TEST_F(Registry, APortableProgramKeepsItBesideItselfAndTakesNothingOver) {
  WriteFile(Path("config/Mirel/registry.ini"), earlierBytes);
  SetExecutablePath(Path("app/quillon"));
  EXPECT_EQ(TakeOverEarlierRegistry(), QString());
  {
    TRegistry reg("\\Software\\MirelWorks");
    EXPECT_FALSE(reg.ValueExists("Language"));
    reg.WriteString("Language", "EN");
    ASSERT_TRUE(reg.Sync());
  }
  EXPECT_TRUE(QFile::exists(Path("app/Data/registry.ini")));
  EXPECT_EQ(ConfigState(), QStringList({"Mirel/", "Mirel/registry.ini"})) << "nothing outside the program's folder";
  EXPECT_EQ(ReadFile(Path("config/Mirel/registry.ini")), earlierBytes);
}

namespace {

// What the settings folder holds as the start takes over an earlier version's registry file, and what is left.
struct TTakeOverRow {
  const char* what;
  QByteArray current;             // the settings folder's registry file, if any
  QStringList asideAlready;       // files put aside in the earlier folder before
  bool othersInEarlierFolder;     // the earlier folder holds a file of another program too
  const char* told;               // a part of the journal's line
  QStringList after;              // what $XDG_CONFIG_HOME holds after
  const char* earlierNowAt;       // where the earlier file's bytes are then
};

class RegistryTakeOver : public Registry, public ::testing::WithParamInterface<TTakeOverRow> {};

}  // namespace

// Nothing of either file is ever lost: the settings folder's file wins, the earlier one is moved there where it is
// alone, and put aside, never over another file, where both are there; the journal says which and where. A second
// start finds nothing to take over.
TEST_P(RegistryTakeOver, TheEarlierFileIsMovedOnceOrKeptAsideNeverLost) {
  const TTakeOverRow& row = GetParam();
  WriteFile(Path("config/Mirel/registry.ini"), earlierBytes);
  if (!row.current.isEmpty())
    WriteFile(Path("config/Quillon/registry.ini"), row.current);
  for (const QString& aside : row.asideAlready)
    WriteFile(Path("config/Mirel/") + aside, aside.toUtf8());
  if (row.othersInEarlierFolder)
    WriteFile(Path("config/Mirel/other.ini"), "another program's");

  const QString told = TakeOverEarlierRegistry();
  EXPECT_TRUE(told.contains(QLatin1String(row.told))) << told.toStdString();
  EXPECT_TRUE(told.contains(Path("config/Mirel/registry.ini"))) << told.toStdString();
  EXPECT_EQ(ConfigState(), row.after);
  EXPECT_EQ(ReadFile(Path(row.earlierNowAt)), earlierBytes);
  if (!row.current.isEmpty()) {
    EXPECT_EQ(ReadFile(Path("config/Quillon/registry.ini")), row.current);
  }
  for (const QString& aside : row.asideAlready)
    EXPECT_EQ(ReadFile(Path("config/Mirel/") + aside), aside.toUtf8());
  EXPECT_EQ(TRegistry::FileName(), Path("config/Quillon/registry.ini"));
  EXPECT_EQ(TakeOverEarlierRegistry(), QString()) << "taken over once";
}

INSTANTIATE_TEST_SUITE_P(
    EachState, RegistryTakeOver,
    ::testing::Values(
        TTakeOverRow{"the earlier file alone", {}, {}, false, "was moved to", {"Quillon/", "Quillon/registry.ini"},
                     "config/Quillon/registry.ini"},
        TTakeOverRow{"the earlier file beside another program's",
                     {},
                     {},
                     true,
                     "was moved to",
                     {"Mirel/", "Mirel/other.ini", "Quillon/", "Quillon/registry.ini"},
                     "config/Quillon/registry.ini"},
        TTakeOverRow{"a current file too",
                     "[Software]\nMirel\\Language=EN\n",
                     {},
                     false,
                     "is kept as",
                     {"Mirel/", "Mirel/registry.old.ini", "Quillon/", "Quillon/registry.ini"},
                     "config/Mirel/registry.old.ini"},
        TTakeOverRow{"a current file and files put aside before",
                     "[Software]\nMirel\\Language=EN\n",
                     {"registry.old.ini", "registry.old-2.ini"},
                     false,
                     "is kept as",
                     {"Mirel/", "Mirel/registry.old-2.ini", "Mirel/registry.old-3.ini", "Mirel/registry.old.ini",
                      "Quillon/", "Quillon/registry.ini"},
                     "config/Mirel/registry.old-3.ini"}),
    TRowNames());

TEST_F(Registry, TheMovedFileHoldsTheValuesTheEarlierVersionWrote) {
  WriteFile(Path("config/Mirel/registry.ini"), earlierBytes);
  EXPECT_EQ(TRegistry("\\Software\\Mirel").ReadString("Language"), "NL") << "read where it lies until taken over";
  ASSERT_FALSE(TakeOverEarlierRegistry().isEmpty());
  EXPECT_EQ(TRegistry("\\Software\\Mirel").ReadString("Language"), "NL");
  EXPECT_EQ(TRegistry("\\Software\\Mirel\\Quillon").ReadInteger("AddProject"), 2);
}

// The settings folder on another disk than the earlier file: the file is copied whole, with its rights, then
// removed.
TEST_F(Registry, TheEarlierFileMovesToAnotherDisk) {
  ASSERT_TRUE(QDir(Path("config")).mkdir("Quillon"));
  TSmallDisk disk(Path("config/Quillon"), 1 << 20);
  SKIP_WITHOUT_DISK(disk.Mounted()) << "not run: " << disk.Why().toStdString();
  WriteFile(Path("config/Mirel/registry.ini"), earlierBytes);
  ASSERT_TRUE(QFile::setPermissions(Path("config/Mirel/registry.ini"), QFile::ReadOwner | QFile::WriteOwner));
  const QFile::Permissions rights = QFile::permissions(Path("config/Mirel/registry.ini"));
  const QString told = TakeOverEarlierRegistry();
  EXPECT_TRUE(told.contains("was moved to")) << told.toStdString();
  EXPECT_EQ(ConfigState(), QStringList({"Quillon/", "Quillon/registry.ini"}));
  EXPECT_EQ(ReadFile(Path("config/Quillon/registry.ini")), earlierBytes);
  EXPECT_EQ(QFile::permissions(Path("config/Quillon/registry.ini")), rights);
}

namespace {

// A settings folder that takes no file, and the system's reason.
enum class TNoMove { readOnlyDisk, fullDisk, fileInTheWay };
struct TNoMoveRow {
  const char* what;
  TNoMove way;
  int error;
};

class RegistryNotMoved : public Registry, public ::testing::WithParamInterface<TNoMoveRow> {};

}  // namespace

// Where the file cannot be moved, it stays where it is, byte for byte, and the settings are read and written there;
// the journal says why. Once the settings folder takes files, a later start moves it.
TEST_P(RegistryNotMoved, TheEarlierFileStaysInUse) {
  const TNoMoveRow& row = GetParam();
  std::optional<TSmallDisk> disk;
  if (row.way == TNoMove::fileInTheWay) {
    WriteFile(Path("config/Quillon"), "a file, no folder");
  } else {
    ASSERT_TRUE(QDir(Path("config")).mkdir("Quillon"));
    disk.emplace(Path("config/Quillon"), row.way == TNoMove::fullDisk ? 4096 : 1 << 20);
  }
  SKIP_WITHOUT_DISK(!disk || disk->Mounted()) << "not run: " << row.what << " (" << disk->Why().toStdString() << ")";
  if (row.way == TNoMove::readOnlyDisk) {
    ASSERT_TRUE(disk->MakeReadOnly());
  }
  // Larger than the full disk's one page.
  const QByteArray earlier = earlierBytes + "[Large]\nvalue=" + QByteArray(8192, 'x') + "\n";
  WriteFile(Path("config/Mirel/registry.ini"), earlier);
  const QStringList before = ConfigState();

  const QString told = TakeOverEarlierRegistry();
  EXPECT_TRUE(told.contains("cannot be moved to " + Path("config/Quillon/registry.ini") + ": " +
                            SystemErrorText(row.error)))
      << told.toStdString();
  EXPECT_EQ(ConfigState(), before);
  EXPECT_EQ(ReadFile(Path("config/Mirel/registry.ini")), earlier);
  EXPECT_EQ(TRegistry::FileName(), Path("config/Mirel/registry.ini"));
  {
    TRegistry reg("\\Software\\Mirel");
    EXPECT_EQ(reg.ReadString("Language"), "NL");
    reg.WriteString("Language", "EN");
    EXPECT_TRUE(reg.Sync());
  }
  EXPECT_EQ(TRegistry("\\Software\\Mirel").ReadString("Language"), "EN");

  if (row.way == TNoMove::fileInTheWay) {
    ASSERT_TRUE(QFile::remove(Path("config/Quillon")));
    EXPECT_TRUE(TakeOverEarlierRegistry().contains("was moved to"));
    EXPECT_EQ(TRegistry("\\Software\\Mirel").ReadString("Language"), "EN");
    EXPECT_EQ(ConfigState(), QStringList({"Quillon/", "Quillon/registry.ini"}));
  }
}

INSTANTIATE_TEST_SUITE_P(EachFault, RegistryNotMoved,
                         ::testing::Values(TNoMoveRow{"a read-only disk", TNoMove::readOnlyDisk, EROFS},
                                           TNoMoveRow{"a full disk", TNoMove::fullDisk, ENOSPC},
                                           TNoMoveRow{"a file where the folder should be", TNoMove::fileInTheWay,
                                                      ENOTDIR}),
                         TRowNames());
