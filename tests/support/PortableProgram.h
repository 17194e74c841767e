#pragma once

// The built program as a portable copy in a folder of a test's own: it takes its data folder (Data), its settings and
// all else it writes from where it lies, and so keeps them in that folder.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <initializer_list>
#include <unistd.h>

// Links of the built program's file (builtProgram), the library it loads and its icon library in folder, or copies
// where folder lies on another file system: the program there, or nothing where one cannot be made (why names it).
inline QString PortableProgram(const QString& builtProgram, const QString& folder, QString& why) {
  const QDir built = QFileInfo(builtProgram).dir();
  for (const QString& name :
       {QStringLiteral("quillon"), QStringLiteral("libquillon_program.so"), QStringLiteral("quillon.icl")}) {
    const QString from = built.filePath(name), to = QDir(folder).filePath(name);
    if (::link(qPrintable(from), qPrintable(to)) != 0 && !QFile::copy(from, to)) {
      why = QStringLiteral("%1 cannot be linked or copied into %2").arg(from, folder);
      return {};
    }
  }
  return QDir(folder).filePath(QStringLiteral("quillon"));
}
