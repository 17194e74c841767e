#pragma once

// A folder that refuses the files written into it, in each of the ways the system refuses them: a read-only folder
// (a read-only mount), a missing folder (its parent missing too), a full disk (a disk of a few bytes) or a file
// where a folder should be (the folder's parent is a file). Disks are mounted in the calling thread's own mount
// namespace (TSmallDisk): seen by that thread and the threads it starts meanwhile; where this process may not mount
// them, the test runs again in a child process that may.

#include "SmallDisk.h"

#include <QString>
#include <memory>

enum class TFolderFault { ffReadOnly, ffMissing, ffFull, ffUnderAFile };

class TFailingFolder {
public:
  // Made under Base, a folder that exists. A read-only folder takes files until Fail(), so that it may hold some
  // first; a full disk holds Bytes.
  TFailingFolder(const QString& Base, TFolderFault Fault, qint64 Bytes = 64 << 10);

  // Where writes fail; it exists for a read-only folder and a full disk only.
  const QString& Path() const { return fPath; }
  // False when a disk could not be mounted here (not root: the test runs again where it can); Why() says why.
  bool Made() const { return !fDisk || fDisk->Mounted(); }
  QString Why() const { return fDisk ? fDisk->Why() : QString(); }
  // From now on every write fails: a read-only folder is mounted read-only (false when that fails), the others
  // fail from the start.
  bool Fail();
  // A read-only folder mended: writes succeed again (false when that fails, and for the other faults).
  bool Mend();
  // The errno that a write there meets: EROFS, ENOENT, ENOSPC or ENOTDIR.
  int Error() const;

private:
  TFolderFault fFault;
  QString fPath;
  std::unique_ptr<TSmallDisk> fDisk;
};

// The faults with their names, for tables of cases.
struct TFolderFaultCase {
  TFolderFault fault;
  const char* name;
};
inline constexpr TFolderFaultCase FolderFaults[] = {{TFolderFault::ffReadOnly, "read-only folder"},
                                                    {TFolderFault::ffMissing, "missing folder"},
                                                    {TFolderFault::ffFull, "full disk"},
                                                    {TFolderFault::ffUnderAFile, "a file where a folder should be"}};
