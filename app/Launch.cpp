// The program's first step, before any library of its own is loaded: SIGTERM, SIGINT and SIGHUP are blocked, so that
// one that comes while the program's libraries load (Qt's among them: a tenth of a second and more on a busy machine)
// waits for the program's handlers instead of ending it by the signal's default action. The program itself is a
// shared library, loaded and entered here (its QuillonMain installs the handlers and unblocks the signals): beside
// this file in a build tree or a portable copy, else in the program's folder under lib of the install (the path from
// bin to it is QUILLON_LIBRARY_FROM_BIN), both found from this file's real path. This file links nothing but the C
// library, which is all that loads before it runs.

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <initializer_list>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char ProgramLibrary[] = QUILLON_PROGRAM_LIBRARY;
constexpr char LibraryFromBin[] = QUILLON_LIBRARY_FROM_BIN;

using TPath = char[PATH_MAX];
using TText = char[2 * PATH_MAX + 512];  // a message with paths in it

// The folder of this executable's real file, with its final "/"; false where the system does not tell it.
bool OwnFolder(TPath& folder) {
  const ssize_t length = ::readlink("/proc/self/exe", folder, sizeof folder - 1);
  if (length <= 0)
    return false;
  folder[length] = '\0';
  char* slash = std::strrchr(folder, '/');
  if (!slash)
    return false;
  slash[1] = '\0';
  return true;
}

// folder (with its final "/") joined with a relative path whose ".." steps take a folder off its end, and a name.
bool JoinPath(TPath& path, const char* folder, const char* relative, const char* name) {
  if (std::snprintf(path, sizeof path, "%s", folder) >= int(sizeof path))
    return false;
  size_t length = std::strlen(path);
  for (const char* step = relative; *step;) {
    const size_t stepLength = std::strcspn(step, "/");
    if (stepLength == 2 && step[0] == '.' && step[1] == '.') {
      if (length > 1)
        path[--length] = '\0';
      char* slash = std::strrchr(path, '/');
      length = slash ? size_t(slash + 1 - path) : 0;
      path[length] = '\0';
    } else if (stepLength > 0 && !(stepLength == 1 && step[0] == '.')) {
      if (length + stepLength + 1 >= sizeof path)
        return false;
      std::memcpy(path + length, step, stepLength);
      length += stepLength;
      path[length++] = '/';
      path[length] = '\0';
    }
    step += stepLength;
    step += *step == '/';
  }
  return std::snprintf(path + length, sizeof path - length, "%s", name) < int(sizeof path - length);
}

// The program's library: beside this file where anything lies at that name, else in the install's folder for it.
// False when neither holds one; then why tells it.
bool ProgramLibraryPath(TPath& path, TText& why) {
  TPath folder, installed;
  if (!OwnFolder(folder)) {
    std::snprintf(why, sizeof why, "Quillon: the folder of the program cannot be found: %s", std::strerror(errno));
    return false;
  }
  struct stat status {};
  if (JoinPath(path, folder, "", ProgramLibrary) && ::lstat(path, &status) == 0)
    return true;
  if (JoinPath(path, folder, LibraryFromBin, ProgramLibrary) && ::lstat(path, &status) == 0)
    return true;
  if (!JoinPath(installed, folder, LibraryFromBin, ""))
    installed[0] = '\0';
  std::snprintf(why, sizeof why, "Quillon: the program's library %s is neither in %s nor in %s.", ProgramLibrary,
                folder, installed);
  return false;
}

// The program's entry, from its library once it is loaded; nullptr when it cannot be (told on standard error).
using TProgramMain = int (*)(int, char**);
TProgramMain LoadProgram() {
  TPath path;
  TText text;
  if (!ProgramLibraryPath(path, text)) {
    std::fprintf(stderr, "%s\n", text);
    return nullptr;
  }
  void* program = ::dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (!program) {
    std::fprintf(stderr, "Quillon: the program cannot be loaded: %s\n", ::dlerror());
    return nullptr;
  }
  const auto programMain = reinterpret_cast<TProgramMain>(::dlsym(program, "QuillonMain"));
  if (!programMain)
    std::fprintf(stderr, "Quillon: %s holds no program: %s\n", path, ::dlerror());
  return programMain;
}

}  // namespace

int main(int argc, char** argv) {
  sigset_t ends;
  sigemptyset(&ends);
  for (const int signal : {SIGTERM, SIGINT, SIGHUP})
    sigaddset(&ends, signal);
  sigprocmask(SIG_BLOCK, &ends, nullptr);

  const TProgramMain programMain = LoadProgram();
  if (!programMain)
    return 1;
  return programMain(argc, argv);
}
