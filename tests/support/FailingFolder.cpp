/*
 * Builds a folder path that fails in one of four ways: on a small disk that is full or made
 * read-only, under a missing folder, or under a plain file. Error gives the errno that belongs to
 * each.
 */
#include "FailingFolder.h"

#include <QDir>
#include <QFile>
#include <cerrno>

TFailingFolder::TFailingFolder(const QString& Base, TFolderFault Fault, qint64 Bytes) : fFault(Fault) {
  switch (Fault) {
  case TFolderFault::ffReadOnly:
  case TFolderFault::ffFull:
    fPath = Base + QStringLiteral("/disk");
    QDir().mkpath(fPath);
    // Only the full disk is sized by Bytes; the read-only one gets 1 MiB.
    fDisk = std::make_unique<TSmallDisk>(fPath, Fault == TFolderFault::ffFull ? Bytes : qint64(1) << 20);
    break;
  case TFolderFault::ffMissing:
    fPath = Base + QStringLiteral("/missing/Data");
    break;
  case TFolderFault::ffUnderAFile: {
    QFile file(Base + QStringLiteral("/file"));
    if (file.open(QIODevice::WriteOnly))
      file.write("a file, no folder");
    fPath = file.fileName() + QStringLiteral("/Data");
    break;
  }
  }
}

bool TFailingFolder::Fail() {
  // Only a read-only folder needs a step to fail. The others fail as built, so Mend returns false
  // for them.
  return fFault != TFolderFault::ffReadOnly || fDisk->MakeReadOnly();
}

bool TFailingFolder::Mend() {
  return fFault == TFolderFault::ffReadOnly && fDisk->MakeWritable();
}

int TFailingFolder::Error() const {
  switch (fFault) {
  case TFolderFault::ffReadOnly: return EROFS;
  case TFolderFault::ffMissing: return ENOENT;
  case TFolderFault::ffFull: return ENOSPC;
  case TFolderFault::ffUnderAFile: return ENOTDIR;
  }
  return 0;
}
