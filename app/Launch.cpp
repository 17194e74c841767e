// The program's first step, before any library of its own is loaded: SIGTERM, SIGINT and SIGHUP are blocked, so that
// one that comes while the program's libraries load (Qt's among them: a tenth of a second and more on a busy machine)
// waits for the program's handlers instead of ending it by the signal's default action. The program itself is a
// shared library, loaded and entered here (its QuillonMain installs the handlers and unblocks the signals): beside
// this file in a build tree or a portable copy, else in the program's folder under lib of the install (the path from
// bin to it is QUILLON_LIBRARY_FROM_BIN), both found from this file's real path. The library is checked before it is
// loaded, and what keeps the program from starting is told on standard error and in the journal (StartFailure.h) and,
// in a start from the desktop, where the user sees it. This file and StartFailure.cpp link nothing but the C library,
// which is all that loads before it runs.

#include "StartFailure.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <initializer_list>
#include <link.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// The ELF header of this executable (the linker's symbol): the kind of computer the library must be built for.
extern "C" const ElfW(Ehdr) __ehdr_start;

namespace {

constexpr char ProgramLibrary[] = QUILLON_PROGRAM_LIBRARY;
constexpr char LibraryFromBin[] = QUILLON_LIBRARY_FROM_BIN;

using TPath = char[PATH_MAX];
using TText = char[2 * PATH_MAX + 512];  // a message with paths in it
using TReason = char[256];  // what completes "its library <path> ..."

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

// Reads size bytes at offset; false when the file ends before them or cannot be read (errno 0 for an end).
bool ReadAt(int file, void* into, size_t size, off_t offset) {
  auto* bytes = static_cast<char*>(into);
  while (size > 0) {
    const ssize_t got = ::pread(file, bytes, size, offset);
    if (got < 0 && errno == EINTR)
      continue;
    if (got <= 0) {
      if (got == 0)
        errno = 0;
      return false;
    }
    bytes += got;
    size -= size_t(got);
    offset += got;
  }
  return true;
}

// The end of a part of the file that begins at offset and is length bytes long; the largest value where the sum
// does not fit (a part that no file holds).
unsigned long long PartEnd(unsigned long long offset, unsigned long long length) {
  return offset > ~0ULL - length ? ~0ULL : offset + length;
}

// Whether the file at path is a whole shared library for this computer: its ELF header, its program headers, every
// loadable segment and its section headers (the end of the file) within the file. Read, never mapped: a cut file
// is found here, where loading it would end the program by SIGBUS at the first touch of a page it lacks. Otherwise
// why holds the reason, completing "its library <path> ...".
bool LibraryIsWhole(int file, TReason& why) {
  struct stat status {};
  if (::fstat(file, &status) != 0) {
    std::snprintf(why, sizeof why, "cannot be read: %s", std::strerror(errno));
    return false;
  }
  if (!S_ISREG(status.st_mode)) {
    std::snprintf(why, sizeof why, "is no file");
    return false;
  }
  ElfW(Ehdr) header{};
  if (!ReadAt(file, &header, sizeof header, 0) && errno != 0) {
    std::snprintf(why, sizeof why, "cannot be read: %s", std::strerror(errno));
    return false;
  }
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0) {
    std::snprintf(why, sizeof why, "is no shared library (no ELF file)");
    return false;
  }
  if (header.e_ident[EI_CLASS] != __ehdr_start.e_ident[EI_CLASS] ||
      header.e_ident[EI_DATA] != __ehdr_start.e_ident[EI_DATA] || header.e_machine != __ehdr_start.e_machine) {
    std::snprintf(why, sizeof why, "is built for another kind of computer");
    return false;
  }
  if (header.e_type != ET_DYN || header.e_phentsize != sizeof(ElfW(Phdr)) || header.e_phnum == 0) {
    std::snprintf(why, sizeof why, "is no shared library, or its headers are damaged");
    return false;
  }
  const auto size = static_cast<unsigned long long>(status.st_size);
  unsigned long long needed = PartEnd(header.e_phoff, header.e_phnum * sizeof(ElfW(Phdr)));
  const unsigned long long sections = PartEnd(header.e_shoff, 1ULL * header.e_shnum * header.e_shentsize);
  if (header.e_shoff != 0 && sections > needed)
    needed = sections;
  for (ElfW(Half) i = 0; i < header.e_phnum && needed <= size; ++i) {
    ElfW(Phdr) segment{};
    if (!ReadAt(file, &segment, sizeof segment, off_t(header.e_phoff + i * sizeof segment))) {
      std::snprintf(why, sizeof why, "cannot be read: %s", std::strerror(errno));
      return false;
    }
    if (segment.p_type == PT_LOAD && PartEnd(segment.p_offset, segment.p_filesz) > needed)
      needed = PartEnd(segment.p_offset, segment.p_filesz);
  }
  if (needed <= size)
    return true;
  std::snprintf(why, sizeof why, "is incomplete (%llu of at least %llu bytes)", size, needed);
  return false;
}

// The program's library: beside this file where anything lies at that name, else in the install's folder for it.
// False when neither holds one; then why tells it.
bool ProgramLibraryPath(TPath& path, TText& why) {
  TPath folder, installed;
  if (!OwnFolder(folder)) {
    std::snprintf(why, sizeof why, "the folder of the program cannot be found: %s", std::strerror(errno));
    return false;
  }
  struct stat status {};
  if (JoinPath(path, folder, "", ProgramLibrary) && ::lstat(path, &status) == 0)
    return true;
  if (JoinPath(path, folder, LibraryFromBin, ProgramLibrary) && ::lstat(path, &status) == 0)
    return true;
  if (!JoinPath(installed, folder, LibraryFromBin, ""))
    installed[0] = '\0';
  std::snprintf(why, sizeof why, "its library %s is neither in %s nor in %s.", ProgramLibrary, folder, installed);
  return false;
}

bool DisplayThere() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"})
    if (const char* value = std::getenv(name); value && *value)
      return true;
  return false;
}

// The program of that name in an absolute folder of PATH. An empty or relative entry of PATH is passed over: it
// names the working folder or one below it, where a file of anybody's could lie.
bool FoundOnPath(const char* name, TPath& found) {
  const char* folders = std::getenv("PATH");
  for (const char* folder = folders ? folders : ""; *folder;) {
    const size_t length = std::strcspn(folder, ":");
    struct stat status {};
    const int foundLength = std::snprintf(found, sizeof found, "%.*s/%s", int(length), folder, name);
    if (folder[0] == '/' && foundLength < int(sizeof found) && ::stat(found, &status) == 0 &&
        S_ISREG(status.st_mode) && ::access(found, X_OK) == 0)
      return true;
    folder += length;
    folder += *folder == ':';
  }
  return false;
}

// Runs the program at path with its arguments and waits for its end: its exit status, 127 when it did not run.
int RunAndWait(const char* path, const char* const* arguments) {
  const pid_t child = ::fork();
  if (child < 0)
    return 127;
  if (child == 0) {
    const int nothing = ::open("/dev/null", O_RDWR);
    if (nothing >= 0) {
      ::dup2(nothing, STDIN_FILENO);
      ::dup2(nothing, STDOUT_FILENO);
    }
    ::execv(path, const_cast<char* const*>(arguments));
    ::_exit(127);
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0)
    if (errno != EINTR)
      return 127;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 127;
}

// The lines of a message window that shows its text as it is (xmessage), so that it stays within the screen: a line
// ends at its first space from column LineColumns on, and is never longer than MostColumns characters: a word that
// runs past (a long path) is broken after its last "/" in the second half of the line, else where the line is full.
constexpr size_t LineColumns = 72;
constexpr size_t MostColumns = 100;
using TLines = char[2 * sizeof(TText)];  // a text and the line breaks put into it
void BreakLines(const char* text, TLines& lines) {
  size_t length = 0, lineStart = 0;
  for (const char* c = text; *c && length + 2 < sizeof lines; ++c) {
    const size_t column = length - lineStart;
    if (*c == ' ' && column >= LineColumns) {
      lines[length++] = '\n';
      lineStart = length;
      continue;
    }
    if (*c != '\n' && column == MostColumns) {
      size_t end = length;
      for (size_t slash = length; slash > lineStart + MostColumns / 2; --slash)
        if (lines[slash - 1] == '/') {
          end = slash;
          break;
        }
      std::memmove(lines + end + 1, lines + end, length - end);
      lines[end] = '\n';
      ++length;
      lineStart = end + 1;
    }
    lines[length++] = *c;
    if (*c == '\n')
      lineStart = length;
  }
  lines[length] = '\0';
}

// Shows the reason on the screen: as a desktop notification (notify-send), else, where that is missing or no
// notification service takes it, in the first message window of zenity, kdialog and xmessage that the system has.
// Only these programs, found through PATH's absolute folders, are run; nothing of the working folder.
void ShowOnScreen(const char* reason) {
  TPath program;
  if (FoundOnPath("notify-send", program)) {
    const char* arguments[] = {program,     "--app-name=Quillon", "--urgency=critical", "--icon=dialog-error",
                               CannotStart, reason,               nullptr};
    if (RunAndWait(program, arguments) == 0)
      return;
  }
  TText text;
  std::snprintf(text, sizeof text, "%s:\n%s", CannotStart, reason);
  TLines lines;
  BreakLines(text, lines);
  struct TWindow {
    const char* name;
    const char* arguments[6];  // the text follows them
  };
  const TWindow windows[] = {{"zenity", {"--error", "--no-markup", "--title=Quillon", "--text", nullptr}},
                             {"kdialog", {"--title", "Quillon", "--error", nullptr}},
                             {"xmessage", {"-center", "-buttons", "OK", nullptr}}};
  for (const TWindow& window : windows) {
    if (!FoundOnPath(window.name, program))
      continue;
    const char* arguments[9] = {program};
    size_t count = 1;
    for (const char* const* argument = window.arguments; *argument; ++argument)
      arguments[count++] = *argument;
    arguments[count] = lines;
    if (RunAndWait(program, arguments) != 127)
      return;
  }
}

// Tells why the program cannot start (TellStartFailure); where a display is there and standard error is no terminal (a
// start from the desktop, whose standard error nobody reads), also on the screen. The signals to end are unblocked
// first: nothing waits for the program's handlers any more, and a signal ends the start (and a message program shown
// meanwhile) at once.
void TellLaunchFailure(const char* reason) {
  sigset_t ends;
  sigemptyset(&ends);
  for (const int signal : {SIGTERM, SIGINT, SIGHUP})
    sigaddset(&ends, signal);
  sigprocmask(SIG_UNBLOCK, &ends, nullptr);
  TellStartFailure(reason);
  if (DisplayThere() && !ErrorsGoToTerminal())
    ShowOnScreen(reason);
}

// The program's entry, from its library once it is checked and loaded; nullptr when it cannot be (told).
using TProgramMain = int (*)(int, char**);
TProgramMain LoadProgram() {
  TPath path;
  TText text;
  if (!ProgramLibraryPath(path, text)) {
    TellLaunchFailure(text);
    return nullptr;
  }
  TReason why;
  const int file = ::open(path, O_RDONLY | O_CLOEXEC);
  const bool whole = file >= 0 && LibraryIsWhole(file, why);
  if (file < 0)
    std::snprintf(why, sizeof why, "cannot be read: %s", std::strerror(errno));
  else
    ::close(file);
  if (!whole) {
    std::snprintf(text, sizeof text, "its library %s %s. Installing Quillon again mends it.", path, why);
    TellLaunchFailure(text);
    return nullptr;
  }
  void* program = ::dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (!program) {
    std::snprintf(text, sizeof text, "its library cannot be loaded: %s", ::dlerror());
    TellLaunchFailure(text);
    return nullptr;
  }
  const auto programMain = reinterpret_cast<TProgramMain>(::dlsym(program, "QuillonMain"));
  if (!programMain) {
    std::snprintf(text, sizeof text, "its library %s holds no program: %s", path, ::dlerror());
    TellLaunchFailure(text);
  }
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
