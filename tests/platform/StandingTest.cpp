#include "platform/Standing.h"
#include "base/SysUtils.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <linux/fs.h>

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
