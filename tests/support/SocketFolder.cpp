/*
 * Keeps the wanted folder when its encoded path, a separator and room bytes fit sun_path;
 * otherwise owns a private /tmp folder.
 */
#include "SocketFolder.h"

#include <QFile>
#include <sys/un.h>

TSocketFolder::TSocketFolder(const QString& wanted, int room) {
  if (QFile::encodeName(wanted).size() + 1 + room < qsizetype(sizeof(sockaddr_un::sun_path))) {
    fPath = wanted;
    return;
  }
  fOwn = std::make_unique<QTemporaryDir>(QStringLiteral("/tmp/quillon-XXXXXX"));
  if (fOwn->isValid())
    fPath = fOwn->path();
}
