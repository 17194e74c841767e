// Under ThreadSanitizer only: every child process a test starts is started as a fork, in memory of its own.
//
// QProcess starts its child with clone(CLONE_VM | CLONE_VFORK): the child runs in the parent's memory until it
// executes its program. The sanitizer's clone interceptor raises two counters of the calling thread before the clone
// and lowers them after it, in the child and in the parent; with the memory shared, both lower the parent's, which
// end at -1. From then on the sanitizer lets every call of that thread through unseen (its locks, waits and joins)
// and tells no race found on it: what it hands to another thread reads as a race there, and its own races go
// untold. Without CLONE_VM and CLONE_VFORK the child is a fork, which the sanitizer follows; QProcess learns of a
// failed start through its pipe either way. This clone is in every test program, which the dynamic linker searches
// before the sanitizer's library, and calls the sanitizer's clone in turn.

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QUILLON_THREAD_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define QUILLON_THREAD_SANITIZER 1
#endif

#ifdef QUILLON_THREAD_SANITIZER

#include <cstdarg>
#include <dlfcn.h>
#include <sched.h>
#include <sys/types.h>

extern "C" int clone(int (*fn)(void*), void* stack, int flags, void* arg, ...) noexcept {
  // The arguments after arg go on as they came: clone reads each only where a flag asks for it.
  va_list more;
  va_start(more, arg);
  pid_t* parentTid = va_arg(more, pid_t*);
  void* tls = va_arg(more, void*);
  pid_t* childTid = va_arg(more, pid_t*);
  va_end(more);
  using TClone = int (*)(int (*)(void*), void*, int, void*, ...);
  static const auto sanitizers = reinterpret_cast<TClone>(dlsym(RTLD_NEXT, "clone"));
  constexpr int Shared = CLONE_VM | CLONE_VFORK;
  if ((flags & Shared) == Shared && !(flags & CLONE_THREAD))
    flags &= ~Shared;
  return sanitizers(fn, stack, flags, arg, parentTid, tls, childTid);
}

#endif
