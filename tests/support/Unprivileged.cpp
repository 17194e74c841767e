#include "Unprivileged.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <linux/mount.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
constexpr uid_t Nobody = 65534;
constexpr gid_t NoGroup = 65534;
}  // namespace

TUnprivileged::TUnprivileged() {
  if (::geteuid() != 0)
    return;
  // The group first: without root's rights the user could not give it up.
  if (::setegid(NoGroup) != 0 || ::seteuid(Nobody) != 0) {
    fWhy = std::string("root's rights cannot be put down here: ") + std::strerror(errno);
    ::setegid(0);
    return;
  }
  fSwitched = true;
}

TUnprivileged::~TUnprivileged() {
  if (!fSwitched)
    return;
  // The saved user is root's: it takes root's rights back.
  if (::seteuid(0) != 0 || ::setegid(0) != 0)
    std::abort();
}

std::string WhyNobodyCannotReach(const std::string& folder) {
  if (::geteuid() != 0)
    return "only root takes the ids of user nobody";
  const pid_t child = ::fork();
  if (child == 0) {
    const bool nobody = ::setgroups(0, nullptr) == 0 && ::setgid(NoGroup) == 0 && ::setuid(Nobody) == 0;
    ::_exit(!nobody ? 2 : ::access(folder.c_str(), X_OK) == 0 ? 0 : 1);
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status))
    return "no process could ask as user nobody";
  if (WEXITSTATUS(status) == 2)
    return "the ids of user nobody could not be taken";
  return WEXITSTATUS(status) == 0 ? std::string() : "user nobody may not reach " + folder;
}

namespace {

// Writes text to a file of /proc; false where it is refused.
bool WriteProc(const std::string& file, const std::string& text) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0)
    return false;
  const bool written = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
  ::close(fd);
  return written;
}

// A user namespace in which this process's user is not mapped (its id 1 stands for it), nor its group unless
// keepsGroup (mapped as itself), open in a file descriptor; below 0, with why, where none can be made. A child process
// makes it and waits until it is opened.
int NamespaceWithoutThisUser(std::string& why, bool keepsGroup) {
  int ready[2];
  if (::pipe2(ready, O_CLOEXEC) != 0) {
    why = std::string("no pipe: ") + std::strerror(errno);
    return -1;
  }
  const pid_t child = ::fork();
  if (child == 0) {
    const char made = ::unshare(CLONE_NEWUSER) == 0 ? 'y' : 'n';
    (void)::write(ready[1], &made, 1);
    ::pause();
    ::_exit(0);
  }
  ::close(ready[1]);
  char made = 'n';
  const bool read = child > 0 && ::read(ready[0], &made, 1) == 1;
  ::close(ready[0]);
  int fd = -1;
  const std::string proc = "/proc/" + std::to_string(child);
  if (!read || made != 'y')
    why = "no user namespace can be made here";
  else if (!WriteProc(proc + "/uid_map", "1 " + std::to_string(::geteuid()) + " 1\n") ||
           !WriteProc(proc + "/setgroups", "deny") ||
           !WriteProc(proc + "/gid_map", std::to_string(keepsGroup ? ::getegid() : 1) + " " +
                                              std::to_string(::getegid()) + " 1\n"))
    why = std::string("the ids of a user namespace cannot be mapped here: ") + std::strerror(errno);
  else if ((fd = ::open((proc + "/ns/user").c_str(), O_RDONLY | O_CLOEXEC)) < 0)
    why = std::string("a user namespace cannot be opened: ") + std::strerror(errno);
  if (child > 0) {
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
  }
  return fd;
}

}  // namespace

bool GiveAway(const std::string& path, std::string& why, bool keepsGroup) {
  if (::geteuid() == 0 && ::chown(path.c_str(), Nobody, keepsGroup ? gid_t(-1) : NoGroup) == 0)
    return true;
  // Elsewhere (in a user namespace, where nobody may be no user): the file mounted over itself through an ID
  // mapping, which needs the right to mount over the disk it is on.
  const int users = NamespaceWithoutThisUser(why, keepsGroup);
  if (users < 0)
    return false;
  const int tree = int(::syscall(SYS_open_tree, AT_FDCWD, path.c_str(), OPEN_TREE_CLONE | OPEN_TREE_CLOEXEC));
  mount_attr attributes{};
  attributes.attr_set = MOUNT_ATTR_IDMAP;
  attributes.userns_fd = unsigned(users);
  const bool mounted =
      tree >= 0 && ::syscall(SYS_mount_setattr, tree, "", AT_EMPTY_PATH, &attributes, sizeof attributes) == 0 &&
      ::syscall(SYS_move_mount, tree, "", AT_FDCWD, path.c_str(), MOVE_MOUNT_F_EMPTY_PATH) == 0;
  if (!mounted)
    why = std::string("the file cannot be mounted through an ID mapping here (only root, or a process that may mount "
                      "in a user namespace of its own, gives a file away): ") +
          std::strerror(errno);
  if (tree >= 0)
    ::close(tree);
  ::close(users);
  struct stat info {};
  if (mounted && (::stat(path.c_str(), &info) != 0 || info.st_uid == ::geteuid())) {
    why = "the ID mapping shows the file as this process's own: its user has the overflow id";
    return false;
  }
  return mounted;
}
