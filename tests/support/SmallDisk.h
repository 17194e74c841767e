#pragma once

// A folder on a disk of a few bytes, for writes that fill the disk (ENOSPC, as a real full disk says it): a tmpfs
// mounted over the folder in a mount namespace of the calling thread's own, seen by that thread and the threads
// it starts meanwhile, and by no other process. Mounting takes CAP_SYS_ADMIN: root has it; without it Mounted() is
// false and Why() says so.
//
// Where this process may not mount but a process of its user may in a user namespace of its own, the test runs
// again, whole, in a child process of this program in a user and mount namespace of its own, where its disks are
// mounted: as the same user, with the rights to mount added and no other, so that the rights of files deny it
// there what they deny the user here. That namespace knows the user's own user and group alone: other users' files
// are nobody's there (the overflow id, which user nobody itself does not have there: it has the id below), and no
// file or ACL may name another user or group. The child's failures are the test's.

#include <QByteArray>
#include <QString>

class TSmallDisk {
public:
  // Without KeepsAcls, a disk that keeps no extended attributes and so no ACL (as a FAT stick), of any size: a
  // ramfs.
  TSmallDisk(const QString& Folder, qint64 Bytes, bool KeepsAcls = true);
  // Unmounts the disk, and the thread goes back to the namespace it came from.
  ~TSmallDisk();
  TSmallDisk(const TSmallDisk&) = delete;
  TSmallDisk& operator=(const TSmallDisk&) = delete;

  bool Mounted() const { return fMounted; }
  // Mounts the disk again read-only (writes then fail with EROFS); false when that fails.
  bool MakeReadOnly();
  // Mounts the disk again writable, as a disk mended; false when that fails.
  bool MakeWritable();
  // Why it is not mounted; once the test ran again in the child process and skipped there, why it skipped there.
  QString Why() const;

private:
  QByteArray fFolder;
  int fOwnNamespace = -1;
  bool fMounted = false;
  bool fElsewhere = false;  // the test runs again in the child process
  QString fWhy;
};

// Runs the current test again in the child process where a disk of it was not mounted here because this process
// may not mount: once a test, and not where it failed already. The test mains call it as each test ends; a test that
// skips where its disk is not mounted calls it first. True where the child ran the test to its end without a failure
// (also on a later call for the same test); its failures are the test's.
bool RanWithItsDisksElsewhere();

// Ends the test where a disk of it was not mounted here (mounted false): with the child's result where the child ran
// it (RanWithItsDisksElsewhere), else skipped with the message streamed after it. Where a test skipped here and its
// child ran it to its end, the test fails: the child's result is the test's.
#define SKIP_WITHOUT_DISK(mounted)                                                                                    \
  switch (0)                                                                                                         \
  case 0:                                                                                                            \
  default:                                                                                                           \
    if (mounted) {                                                                                                   \
    } else if (RanWithItsDisksElsewhere())                                                                           \
      return;                                                                                                        \
    else                                                                                                             \
      GTEST_SKIP()

// For the test mains, first, while the process has one thread (a process of several may enter no user namespace):
// in the child, enters its user and mount namespace; elsewhere does nothing.
void EnterTheDiskChildsNamespaces();

// For the test mains: RanWithItsDisksElsewhere as each test ends.
void RunTestsWithDisksElsewhereAtTheirEnd();
