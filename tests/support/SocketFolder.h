#pragma once

// A folder for the sockets that programs a test starts make by their paths (a message bus, a browser's): a socket's
// address holds a path of at most 107 bytes, which a long temporary folder leaves no room for.

#include <QString>
#include <QTemporaryDir>
#include <memory>

class TSocketFolder {
public:
  // wanted: the folder the test would use; it is used where a name of up to room bytes fits below it.
  explicit TSocketFolder(const QString& wanted, int room = 40);
  TSocketFolder(const TSocketFolder&) = delete;
  TSocketFolder& operator=(const TSocketFolder&) = delete;

  // wanted, else a folder of its own below /tmp (private to the user, removed with this object); empty where none
  // can be made.
  const QString& Path() const { return fPath; }

private:
  std::unique_ptr<QTemporaryDir> fOwn;
  QString fPath;
};
