// Loaded into the program by LD_PRELOAD, for a test that signals the program while it reads a file: the program's
// first read of the file that QUILLON_HOLD_READ names makes the file that QUILLON_HOLD_HELD names, then waits until
// the file that QUILLON_HOLD_RELEASE names exists, and reads. The test holds the program there, with the file open,
// for as long as it needs.

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::atomic<bool> Held{false};

bool IsHeldFile(int handle) {
  const char* name = std::getenv("QUILLON_HOLD_READ");
  struct stat read {}, held {};
  return name && ::fstat(handle, &read) == 0 && ::stat(name, &held) == 0 && read.st_dev == held.st_dev &&
         read.st_ino == held.st_ino;
}

void Hold() {
  const char* held = std::getenv("QUILLON_HOLD_HELD");
  const char* release = std::getenv("QUILLON_HOLD_RELEASE");
  if (!held || !release)
    return;
  const int mark = ::open(held, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (mark >= 0)
    ::close(mark);
  const timespec pause{0, 1000000};
  while (::access(release, F_OK) != 0)
    ::nanosleep(&pause, nullptr);
}

}  // namespace

extern "C" ssize_t read(int handle, void* buffer, size_t size) {
  using TRead = ssize_t (*)(int, void*, size_t);
  static const auto next = reinterpret_cast<TRead>(::dlsym(RTLD_NEXT, "read"));
  if (!Held.load() && IsHeldFile(handle) && !Held.exchange(true))
    Hold();
  return next(handle, buffer, size);
}
