// The program's first step, before any library of its own is loaded: SIGTERM, SIGINT and SIGHUP are blocked, so that
// one that comes while the program's libraries load (Qt's among them: a tenth of a second and more on a busy machine)
// waits for the program's handlers instead of ending it by the signal's default action. The program itself is the
// shared library beside this file, loaded and entered here (its QuillonMain installs the handlers and unblocks the
// signals). This file links nothing but the C library, which is all that loads before it runs.

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <initializer_list>
#include <unistd.h>

namespace {

constexpr char ProgramLibrary[] = "libquillon_program.so";

// The folder of this executable, with its final "/"; empty where the system does not tell it.
bool OwnFolder(char (&folder)[PATH_MAX]) {
  const ssize_t length = ::readlink("/proc/self/exe", folder, sizeof folder - 1);
  if (length <= 0)
    return false;
  folder[length] = '\0';
  char* slash = std::strrchr(folder, '/');
  if (!slash || std::strlen(ProgramLibrary) >= sizeof folder - size_t(slash + 1 - folder))
    return false;
  slash[1] = '\0';
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  sigset_t ends;
  sigemptyset(&ends);
  for (const int signal : {SIGTERM, SIGINT, SIGHUP})
    sigaddset(&ends, signal);
  sigprocmask(SIG_BLOCK, &ends, nullptr);

  char path[PATH_MAX];
  if (!OwnFolder(path)) {
    std::fprintf(stderr, "Quillon: the folder of the program cannot be found: %s\n", std::strerror(errno));
    return 1;
  }
  std::strcat(path, ProgramLibrary);
  void* program = ::dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (!program) {
    std::fprintf(stderr, "Quillon: the program cannot be loaded: %s\n", ::dlerror());
    return 1;
  }
  using TProgramMain = int (*)(int, char**);
  const auto programMain = reinterpret_cast<TProgramMain>(::dlsym(program, "QuillonMain"));
  if (!programMain) {
    std::fprintf(stderr, "Quillon: %s holds no program: %s\n", path, ::dlerror());
    return 1;
  }
  return programMain(argc, argv);
}
