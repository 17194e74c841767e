#pragma once

#include <QString>

// A local socket's file as a socket's address names it. An address holds a path of at most 106 bytes (108 with the
// socket's own marks), which a long runtime or temporary folder passes. Such a file is reached through its folder,
// held open by this object, as "/proc/self/fd/<n>/<name>": an address that fits whatever the folder's length, that
// listens and connects at the same file, and that only this process can use. Keep the object as long as the address
// is listened on (the listener removes the file through it when it closes).
class TSocketPath {
public:
  explicit TSocketPath(const QString& path);
  ~TSocketPath();
  TSocketPath(const TSocketPath&) = delete;
  TSocketPath& operator=(const TSocketPath&) = delete;

  // The path as it was given.
  const QString& Path() const { return fPath; }
  // The address to listen on or connect to: the path where it fits, else the path through the folder held open.
  // The path itself where neither fits (the reason says why).
  const QString& Address() const { return fAddress; }
  // Why no address fits, in words; empty where one does.
  const QString& Unfit() const { return fUnfit; }

private:
  QString fPath, fAddress, fUnfit;
  int fFolder = -1;
};
