/*
 * Overrides malloc_trim, fsync and rmdir: while gNoting is set, each records a TCallNote under
 * gMutex, then passes the call to the next definition. TCallNotes clears the notes, records its
 * thread as the GUI thread and turns noting on; its end turns noting off.
 */
#include "CallNotes.h"

#include <QDir>
#include <QFile>
#include <atomic>
#include <chrono>
#include <cstring>
#include <dlfcn.h>
#include <malloc.h>
#include <mutex>
#include <pthread.h>
#include <thread>

namespace {

std::mutex gMutex;
std::vector<TCallNote> gNotes;
std::atomic<bool> gNoting{false};
std::thread::id gGuiThread;

void Note(const QString& Function, const QString& File = {}) {
  // DrawingThreads is counted from /proc at the moment of the call.
  TCallNote note{Function, std::this_thread::get_id() == gGuiThread, ThreadsNamed("quillon-pdf"), File};
  const std::lock_guard lock(gMutex);
  gNotes.push_back(std::move(note));
}

template <class Function>
Function* Real(const char* Name) {
  // RTLD_NEXT finds the definition after this program's, so each override reaches the C library's.
  return reinterpret_cast<Function*>(dlsym(RTLD_NEXT, Name));
}

}  // namespace

TCallNotes::TCallNotes() {
  const std::lock_guard lock(gMutex);
  gNotes.clear();
  gGuiThread = std::this_thread::get_id();
  gNoting = true;
}

TCallNotes::~TCallNotes() { gNoting = false; }

std::vector<TCallNote> TCallNotes::Notes() const {
  const std::lock_guard lock(gMutex);
  return gNotes;
}

int ThreadsNamed(const QByteArray& Name) {
  int count = 0;
  const QString tasks = QStringLiteral("/proc/self/task");
  for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile comm(tasks + u'/' + task + QStringLiteral("/comm"));
    count += comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == Name;
  }
  return count;
}

extern "C" int pthread_setname_np(pthread_t Thread, const char* Name) noexcept {
  static auto* const real = Real<int(pthread_t, const char*)>("pthread_setname_np");
  struct TSlowEnd {
    ~TSlowEnd() { std::this_thread::sleep_for(std::chrono::milliseconds(300)); }
  };
  if (gNoting && Thread == pthread_self() && std::strcmp(Name, "quillon-pdf") == 0) {
    // Only a thread that names itself gets this thread_local object; its destructor runs as that
    // thread ends, delaying the end by 300 ms.
    static thread_local TSlowEnd slow;
  }
  return real(Thread, Name);
}

extern "C" int malloc_trim(size_t Pad) noexcept {
  static auto* const real = Real<int(size_t)>("malloc_trim");
  if (gNoting)
    Note(QStringLiteral("malloc_trim"));
  return real(Pad);
}

extern "C" int fsync(int Fd) {
  static auto* const real = Real<int(int)>("fsync");
  if (gNoting)
    Note(QStringLiteral("fsync"), QFile::symLinkTarget(QStringLiteral("/proc/self/fd/%1").arg(Fd)));
  return real(Fd);
}

extern "C" int rmdir(const char* Path) noexcept {
  static auto* const real = Real<int(const char*)>("rmdir");
  if (gNoting)
    Note(QStringLiteral("rmdir"), QFile::decodeName(Path));
  return real(Path);
}
