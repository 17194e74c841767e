#include "platform/Standing.h"
#include "base/SysUtils.h"

#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct stat Stat(const QByteArray& path) {
  struct stat info {};
  ::stat(path.constData(), &info);
  return info;
}

}  // namespace

// The words of why a file may not be written, from the check's error and the file's flags: an immutable file is
// told as such where the system says only "Operation not permitted"; the other flags, and the other errors (the
// rights, a read-only disk, which say enough themselves), add nothing.
TEST(Standing, AFileThatMayNotBeWrittenIsToldWithTheFlagThatForbidsIt) {
  const QString immutable = QStringLiteral(": it is marked immutable");
  struct Case {
    const char* what;
    int error;
    int flags;
    QString told;
  };
  const Case cases[] = {
      {"immutable", EPERM, FS_IMMUTABLE_FL, SystemErrorText(EPERM) + immutable},
      {"immutable among other flags", EPERM, FS_IMMUTABLE_FL | FS_NOATIME_FL | FS_EXTENT_FL,
       SystemErrorText(EPERM) + immutable},
      {"append-only", EPERM, FS_APPEND_FL, SystemErrorText(EPERM)},
      {"refused without a flag (flags unread)", EPERM, 0, SystemErrorText(EPERM)},
      {"refused by its rights", EACCES, 0, SystemErrorText(EACCES)},
      {"refused by its rights, immutable too", EACCES, FS_IMMUTABLE_FL, SystemErrorText(EACCES)},
      {"on a read-only disk, immutable too", EROFS, FS_IMMUTABLE_FL, SystemErrorText(EROFS)},
  };
  for (const Case& c : cases)
    EXPECT_EQ(NotWritableReason(c.error, c.flags), c.told) << c.what;
}

// The rights of a file or folder are told as "ls -l" shows them, with the set-ID and sticky bits in the places of
// the rights to run: a folder anyone may write but only owners remove from is told so.
TEST(Standing, TheRightsToldShowTheSetIDAndStickyBits) {
  QTemporaryDir dir;
  struct Case {
    mode_t mode;
    bool folder;
    const char* shown;
  };
  const Case cases[] = {
      {01777, true, "rwxrwxrwt"}, {01770, true, "rwxrwx--T"}, {0777, true, "rwxrwxrwx"},
      {04755, false, "rwsr-xr-x"}, {02640, false, "rw-r-S---"}, {06711, false, "rws--s--x"},
      {04600, false, "rwS------"}, {0640, false, "rw-r-----"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    const QByteArray path = QFile::encodeName(dir.filePath(QString::number(n++)));
    if (c.folder)
      ASSERT_EQ(::mkdir(path.constData(), 0700), 0);
    else
      ASSERT_EQ(::close(::open(path.constData(), O_CREAT | O_WRONLY, 0600)), 0);
    ASSERT_EQ(::chmod(path.constData(), c.mode), 0);
    ASSERT_EQ(Stat(path).st_mode & 07777, c.mode) << "the system took these rights";
    EXPECT_EQ(OwnerText(QFile::decodeName(path)), QStringLiteral("it is yours, with the rights %1").arg(c.shown));
  }
}
