#include "platform/AttributeWatch.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

// The watch tells the files of its folder whose rights or owner changed since it was last asked, each once, and
// nothing of what was written or renamed; where the folder goes, or nothing is watched, it says it cannot tell.
TEST(AttributeWatch, TellsEachFileWhoseRightsChangedSinceItWasLastAsked) {
  QTemporaryDir dir;
  const auto make = [&](const QString& name) {
    QFile file(dir.filePath(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write("x") == 1);
  };
  make("one");
  make("two");
  TAttributeWatch watch;
  QStringList changed;
  EXPECT_FALSE(watch.Changed(changed)) << "nothing watched yet";
  ASSERT_TRUE(watch.Watch(dir.path()));
  EXPECT_TRUE(watch.Changed(changed));
  EXPECT_EQ(changed, QStringList());
  for (const mode_t mode : {0644, 0666, 0600})
    ASSERT_EQ(::chmod(QFile::encodeName(dir.filePath("one")).constData(), mode), 0);
  ASSERT_EQ(::chown(QFile::encodeName(dir.filePath("two")).constData(), ::geteuid(), ::getegid()), 0);
  ASSERT_TRUE(QFile::rename(dir.filePath("two"), dir.filePath("three")));
  make("four");
  ASSERT_TRUE(watch.Changed(changed));
  changed.sort();
  EXPECT_EQ(changed, (QStringList{"one", "two"}));
  ASSERT_TRUE(watch.Changed(changed));
  EXPECT_EQ(changed, QStringList()) << "told once";
  ASSERT_TRUE(watch.Watch(dir.path())) << "the same folder: as it was";
  ASSERT_TRUE(dir.remove());
  EXPECT_FALSE(watch.Changed(changed)) << "the folder went";
  EXPECT_FALSE(watch.Changed(changed));
}
