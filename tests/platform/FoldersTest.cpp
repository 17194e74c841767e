/*
 * Tests how the program decides whether it runs installed or portable, and where its library, its
 * own files and the user's folders lie. IsInstalledProgram judges a path given to it, while
 * SetExecutablePath sets a process-wide program path. IsPortableMode, ExecutableFolder,
 * ProgramLibraryFolder and ProgramFilesFolder then answer from that path. The first two tests set
 * it back with an empty path before they end, and the user's folders follow the XDG variables set
 * at the time of the call.
 */
#include "platform/Folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// The last path shows that a path is cleaned before it is judged: /tmp/../usr/bin/quillon counts
// as under /usr/bin. /usr2/quillon begins with the same letters as /usr/bin but is not installed.
TEST(Folders, OnePortableRuleForTheWholeProgram) {
  struct Case {
    const char* path;
    bool installed;
  } cases[] = {{"/usr/bin/quillon", true},          {"/opt/quillon/quillon", true},
               {"/home/u/quillon/build/quillon", false}, {"/usr2/quillon", false},
               {"/tmp/../usr/bin/quillon", true}};
  for (const Case& c : cases)
    EXPECT_EQ(IsInstalledProgram(c.path), c.installed) << c.path;
  // ExecutableFolder keeps the slash after the program's folder, so "/opt/q/quillon" gives
  // "/opt/q/".
  SetExecutablePath("/opt/q/quillon");
  EXPECT_FALSE(IsPortableMode());
  EXPECT_EQ(ExecutableFolder(), "/opt/q/");
  SetExecutablePath({});
  EXPECT_TRUE(IsPortableMode());  // the test binary lives in the build tree
}

// Trees of files as a build, a copy and an install leave them: where the program's library lies tells the program
// where its own files are and whether it is installed; a folder "Data" beside an install makes a portable copy of it.
TEST(Folders, TheLibrarysPlaceTellsAnInstallFromABuildOrACopy) {
  QTemporaryDir dir;
  const QString library = QStringLiteral(QUILLON_PROGRAM_LIBRARY);
  auto make = [&dir](const QString& file) {
    const QString path = dir.filePath(file);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    QFile made(path);
    ASSERT_TRUE(made.open(QIODevice::WriteOnly));
  };
  // Where an install puts the library, from the tree's root: bin, then the library's path from
  // bin, then the library's file name.
  const QString installed = QStringLiteral("/bin/" QUILLON_LIBRARY_FROM_BIN "/") + library;
  for (const QString& file :
       {QStringLiteral("build/app/quillon"), QStringLiteral("build/app/") + library,
        QStringLiteral("prefix/bin/quillon"), QStringLiteral("prefix") + installed,
        QStringLiteral("copy/bin/quillon"), QStringLiteral("copy") + installed,
        QStringLiteral("both/bin/quillon"), QStringLiteral("both/bin/") + library, QStringLiteral("both") + installed,
        QStringLiteral("alone/quillon")})
    make(file);
  // The Data folder makes copy portable although its library lies where an install puts it, so its
  // library and files folders are still those of the install's layout.
  ASSERT_TRUE(QDir().mkpath(dir.filePath("copy/bin/Data")));
  const QString prefix = QDir::cleanPath(dir.filePath("prefix/bin/"));
  struct Case {
    QString program;
    bool installed;
    QString library, files;  // the program's library and files folders
  } cases[] = {
      {"build/app/quillon", false, "build/app/", "build/app/"},
      {"prefix/bin/quillon", true, QDir::cleanPath(prefix + "/" QUILLON_LIBRARY_FROM_BIN) + "/",
       QDir::cleanPath(prefix + "/" QUILLON_FILES_FROM_BIN) + "/"},
      {"copy/bin/quillon", false, QDir::cleanPath(dir.filePath("copy/bin/" QUILLON_LIBRARY_FROM_BIN)) + "/",
       QDir::cleanPath(dir.filePath("copy/bin/" QUILLON_FILES_FROM_BIN)) + "/"},
      {"both/bin/quillon", false, "both/bin/", "both/bin/"},  // the first step loads the library beside it
      {"alone/quillon", false, "alone/", "alone/"},
  };
  for (const Case& c : cases) {
    const QString program = dir.filePath(c.program);
    // Only the install's expected folders are already absolute; the others are relative to the
    // temporary folder and are resolved here.
    const auto absolute = [&dir](const QString& folder) {
      return QDir::isAbsolutePath(folder) ? folder : dir.filePath(folder);
    };
    EXPECT_EQ(IsInstalledProgram(program), c.installed) << qPrintable(c.program);
    SetExecutablePath(program);
    EXPECT_EQ(IsPortableMode(), !c.installed) << qPrintable(c.program);
    EXPECT_EQ(ProgramLibraryFolder(), absolute(c.library)) << qPrintable(c.program);
    EXPECT_EQ(ProgramFilesFolder(), absolute(c.files)) << qPrintable(c.program);
  }
  SetExecutablePath({});
}

TEST(Folders, XdgVariablesPointTheFoldersElsewhere) {
  QTemporaryDir dir;
  qputenv("XDG_CONFIG_HOME", (dir.path() + "/config").toUtf8());
  qputenv("XDG_DOCUMENTS_DIR", (dir.path() + "/docs").toUtf8());
  EXPECT_EQ(AppDataFolder(), dir.path() + "/config");
  EXPECT_EQ(DocumentsFolder(), dir.path() + "/docs");
  // Unset so that the user's folders come from the system again for the checks and tests that
  // follow.
  qunsetenv("XDG_CONFIG_HOME");
  qunsetenv("XDG_DOCUMENTS_DIR");
  EXPECT_FALSE(CurrentUserName().isEmpty());
  EXPECT_FALSE(CurrentComputerName().isEmpty());
}
