#include "platform/Folders.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(Folders, OnePortableRuleForTheWholeProgram) {
  struct Case {
    const char* path;
    bool installed;
  } cases[] = {{"/usr/bin/quillon", true},          {"/opt/quillon/quillon", true},
               {"/home/u/quillon/build/quillon", false}, {"/usr2/quillon", false},
               {"/tmp/../usr/bin/quillon", true}};
  for (const Case& c : cases)
    EXPECT_EQ(IsInstalledProgram(c.path), c.installed) << c.path;
  SetExecutablePath("/opt/q/quillon");
  EXPECT_FALSE(IsPortableMode());
  EXPECT_EQ(ExecutableFolder(), "/opt/q/");
  SetExecutablePath({});
  EXPECT_TRUE(IsPortableMode());  // the test binary lives in the build tree
}

TEST(Folders, XdgVariablesPointTheFoldersElsewhere) {
  QTemporaryDir dir;
  qputenv("XDG_CONFIG_HOME", (dir.path() + "/config").toUtf8());
  qputenv("XDG_DOCUMENTS_DIR", (dir.path() + "/docs").toUtf8());
  EXPECT_EQ(AppDataFolder(), dir.path() + "/config");
  EXPECT_EQ(DocumentsFolder(), dir.path() + "/docs");
  qunsetenv("XDG_CONFIG_HOME");
  qunsetenv("XDG_DOCUMENTS_DIR");
  EXPECT_FALSE(CurrentUserName().isEmpty());
  EXPECT_FALSE(CurrentComputerName().isEmpty());
}
