#include "StartFailure.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Whether standard error goes to the journal already: the service manager names that stream in JOURNAL_STREAM.
bool ErrorsGoToJournal() {
  const char* stream = std::getenv("JOURNAL_STREAM");
  unsigned long long device = 0, inode = 0;
  struct stat status {};
  return stream && std::sscanf(stream, "%llu:%llu", &device, &inode) == 2 && ::fstat(STDERR_FILENO, &status) == 0 &&
         status.st_dev == device && status.st_ino == inode;
}

// One entry of the journal at error priority, through the journal's own socket (a fixed path of the system; nothing
// where it is missing).
void WriteToJournal(const char* reason) {
  const int journal = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (journal < 0)
    return;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, "/run/systemd/journal/socket");
  char* entry = nullptr;
  const int length =
      ::asprintf(&entry, "PRIORITY=3\nSYSLOG_IDENTIFIER=quillon\nMESSAGE=%s: %s\n", CannotStart, reason);
  if (length > 0)
    (void)::sendto(journal, entry, size_t(length), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&address),
                   sizeof address);
  std::free(entry);
  ::close(journal);
}

}  // namespace

bool ErrorsGoToTerminal() {
  return ::isatty(STDERR_FILENO) != 0;
}

void TellStartFailure(const char* reason) {
  std::fprintf(stderr, "%s: %s\n", CannotStart, reason);
  std::fflush(stderr);
  if (!ErrorsGoToTerminal() && !ErrorsGoToJournal())
    WriteToJournal(reason);
}
