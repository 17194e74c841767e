#include "Unprivileged.h"

#include <cerrno>
#include <cstring>
#include <grp.h>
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
