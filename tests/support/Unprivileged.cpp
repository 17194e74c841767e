#include "Unprivileged.h"

#include <cerrno>
#include <cstring>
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
