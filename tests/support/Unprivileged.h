#pragma once

// A user without root's rights, for tests of what the rights of files deny: where the process runs as root, its
// effective user and group become nobody's (65534) while the object stands (for every thread of the process), and
// root's come back at its end. Elsewhere the process has no such rights to begin with.

#include <string>
#include <sys/types.h>

class TUnprivileged {
public:
  TUnprivileged();
  ~TUnprivileged();
  TUnprivileged(const TUnprivileged&) = delete;
  TUnprivileged& operator=(const TUnprivileged&) = delete;

  // False where root's rights could not be put down; Why() says why, for the line of a test that skips.
  bool Acting() const { return fWhy.empty(); }
  const std::string& Why() const { return fWhy; }

private:
  bool fSwitched = false;
  std::string fWhy;
};

// Why user nobody may not reach folder (search every folder on its way to it, as under a TMPDIR that is root's alone),
// for the line of a test that skips; empty where nobody reaches it. A child process takes nobody's ids and asks; where
// the process may not take them (not root), it answers why.
std::string WhyNobodyCannotReach(const std::string& folder);

// Makes the regular file at path another user's as this process sees it, for tests of what a program does with
// others' files: root gives it to user nobody; a process that may mount over the file's disk in a user namespace of
// its own (the child of a test that runs again where it may mount, TSmallDisk) mounts the file over itself through
// an ID mapping that leaves its owner unmapped, so that it shows as nobody's (the kernel's overflow user, which the
// user of that child never is, not even user nobody: TSmallDisk), with its bytes and rights as they were; there it
// is a mount point, which no rename or removal moves, and the system refuses every write to it (EACCES), whatever its
// rights: it cannot map its owner back. Its group goes with it (to nobody's group, or the overflow
// group) unless keepsGroup: a file of the user's own group keeps it. False where neither can be done, with why for the
// line of a test that skips.
bool GiveAway(const std::string& path, std::string& why, bool keepsGroup = false);
