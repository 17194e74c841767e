#include "SmallDisk.h"

#include <QFile>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

TSmallDisk::TSmallDisk(const QString& Folder, qint64 Bytes, bool KeepsAcls) : fFolder(QFile::encodeName(Folder)) {
  fOwnNamespace = ::open("/proc/thread-self/ns/mnt", O_RDONLY | O_CLOEXEC);
  if (fOwnNamespace < 0 || ::unshare(CLONE_NEWNS) != 0) {
    fWhy = QStringLiteral("no mount namespace of its own (not root?)");
    return;
  }
  // Nothing mounted here reaches the namespace the thread came from.
  const QByteArray size = "size=" + QByteArray::number(Bytes);
  const char* type = KeepsAcls ? "tmpfs" : "ramfs";
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      ::mount(type, fFolder.constData(), type, MS_NOSUID | MS_NODEV, KeepsAcls ? size.constData() : nullptr) != 0) {
    fWhy = QStringLiteral("no %1 can be mounted").arg(QLatin1String(type));
    return;
  }
  fMounted = true;
}

bool TSmallDisk::MakeReadOnly() {
  return fMounted && ::mount(nullptr, fFolder.constData(), nullptr, MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV,
                             nullptr) == 0;
}

TSmallDisk::~TSmallDisk() {
  if (fMounted)
    ::umount2(fFolder.constData(), MNT_DETACH);
  if (fOwnNamespace >= 0) {
    ::setns(fOwnNamespace, CLONE_NEWNS);
    ::close(fOwnNamespace);
  }
}
