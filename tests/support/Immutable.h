#pragma once

// The immutable flag of a file (chattr +i) held by a test.

#include <QFile>
#include <QString>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

// Holds the immutable flag on a file for its scope: not even root changes, renames or replaces it then. Held() is
// false where the file system or the process may not set it.
class Immutable {
public:
  explicit Immutable(const QString& file) : fFile(::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC)) {
    fHeld = fFile >= 0 && SetFlag(true);
  }
  ~Immutable() {
    if (fHeld)
      SetFlag(false);
    if (fFile >= 0)
      ::close(fFile);
  }
  Immutable(const Immutable&) = delete;
  Immutable& operator=(const Immutable&) = delete;
  bool Held() const { return fHeld; }

private:
  bool SetFlag(bool on) {
    int flags = 0;
    if (::ioctl(fFile, FS_IOC_GETFLAGS, &flags) != 0)
      return false;
    flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    return ::ioctl(fFile, FS_IOC_SETFLAGS, &flags) == 0;
  }
  int fFile;
  bool fHeld = false;
};
