#include "platform/Folders.h"
#include "platform/Registry.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(Registry, ValuesLiveInTheUsersIniFileByKeyPath) {
  QTemporaryDir dir;
  qputenv("XDG_CONFIG_HOME", dir.path().toUtf8());
  SetExecutablePath("/usr/bin/quillon");
  {
    TRegistry reg("\\Software\\Mirel\\Quillon");
    EXPECT_FALSE(reg.ValueExists("PrintOrientation"));
    EXPECT_EQ(reg.ReadInteger("PrintOrientation", 7), 7);
    reg.WriteInteger("PrintOrientation", 1);
    reg.WriteString("LastFolder", "/home/u/Docs");
    reg.WriteBool("Alternative", true);
    ASSERT_TRUE(reg.Sync());
  }
  EXPECT_TRUE(QFile::exists(dir.path() + "/Mirel/registry.ini"));
  TRegistry again("\\Software\\Mirel\\Quillon");
  EXPECT_EQ(again.ReadInteger("PrintOrientation", 7), 1);
  EXPECT_EQ(again.ReadString("LastFolder"), "/home/u/Docs");
  EXPECT_TRUE(again.ReadBool("Alternative"));
  TRegistry other("\\Software\\Mirel");
  EXPECT_FALSE(other.ValueExists("PrintOrientation"));
  SetExecutablePath({});
  qunsetenv("XDG_CONFIG_HOME");
}

TEST(Registry, APortableProgramKeepsItBesideItself) {
  QTemporaryDir dir, home;
  qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
  SetExecutablePath(dir.path() + "/quillon");
  {
    TRegistry reg("\\Software\\MirelWorks");
    reg.WriteString("Language", "EN");
    ASSERT_TRUE(reg.Sync());
  }
  EXPECT_TRUE(QFile::exists(dir.path() + "/Data/registry.ini"));
  EXPECT_FALSE(QFile::exists(home.path() + "/Mirel/registry.ini")) << "nothing outside the program's folder";
  SetExecutablePath({});
  qunsetenv("XDG_CONFIG_HOME");
}
