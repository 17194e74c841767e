#pragma once

// A folder on a disk of a few bytes, for writes that fill the disk (ENOSPC, as a real full disk says it): a tmpfs
// mounted over the folder in a mount namespace of the calling thread's own, seen by that thread and the threads
// it starts meanwhile, and by no other process. Mounting takes root (CAP_SYS_ADMIN); without it Mounted() is
// false and Why() says so.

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
  const QString& Why() const { return fWhy; }

private:
  QByteArray fFolder;
  int fOwnNamespace = -1;
  bool fMounted = false;
  QString fWhy;
};
