#pragma once

// What a test reads of a folder without opening its files, and the socket it makes at a name.

#include "platform/SocketPath.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

// Every name of a folder as the system tells it without reading a file (its inode, type and rights, size and time of
// the last write): what a start that changes nothing leaves as it was, for files their user may not read too.
inline QStringList FolderState(const QString& folder) {
  QStringList state;
  for (const QString& name :
       QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name)) {
    struct stat info {};
    ::lstat(QFile::encodeName(folder + "/" + name).constData(), &info);
    state << QStringLiteral("%1 %2 %3 %4 %5.%6")
                 .arg(name)
                 .arg(info.st_ino)
                 .arg(info.st_mode, 0, 8)
                 .arg(info.st_size)
                 .arg(info.st_mtim.tv_sec)
                 .arg(info.st_mtim.tv_nsec);
  }
  return state;
}

// A socket at name (made through its folder where its path is too long for a socket's address).
inline bool MakeSocket(const QString& name) {
  const TSocketPath at(name);
  const QByteArray path = QFile::encodeName(at.Address());
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= qsizetype(sizeof address.sun_path))
    return false;
  std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
  const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
  const bool bound = socket >= 0 && ::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  if (socket >= 0)
    ::close(socket);  // the name stays, a socket nobody listens at
  return bound;
}
