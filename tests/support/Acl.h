#pragma once

// Access ACLs set and read from outside the program, by setfacl and getfacl (the package acl), so that a test of
// the ACLs the program gives its files does not take the program's own word for them.

#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <unistd.h>

// Runs setfacl with the arguments (the file last); false where it fails, with what it said in why.
inline bool SetFacl(const QStringList& arguments, QString* why = nullptr) {
  QProcess setfacl;
  setfacl.start(QStringLiteral("setfacl"), arguments);
  const bool ran = setfacl.waitForFinished(60000) && setfacl.exitStatus() == QProcess::NormalExit;
  if (why)
    *why = ran ? QString::fromLocal8Bit(setfacl.readAllStandardError()).trimmed()
               : QStringLiteral("setfacl: ") + setfacl.errorString();
  return ran && setfacl.exitCode() == 0;
}

// The access ACL of file as getfacl tells it, an entry a line, ids as numbers ("user::rw-", "user:65534:---",
// "mask::r--"); the mode's three lines alone where the file has none. Empty where getfacl fails.
inline QStringList AclOf(const QString& file) {
  QProcess getfacl;
  getfacl.start(QStringLiteral("getfacl"), {"--omit-header", "--numeric", "--no-effective", "--", file});
  if (!getfacl.waitForFinished(60000) || getfacl.exitStatus() != QProcess::NormalExit || getfacl.exitCode() != 0)
    return {};
  return QString::fromLocal8Bit(getfacl.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

// Why the file system of folder takes no ACL that a test may set there (an entry for the process's own user, whom
// every user namespace of it knows, on a file made there and removed again), or empty where it takes them.
inline QString NoAclsIn(const QString& folder) {
  const QString probe = folder + QStringLiteral("/acl-probe");
  QFile file(probe);
  if (!file.open(QIODevice::WriteOnly))
    return file.errorString();
  file.close();
  QString why;
  const bool taken = SetFacl({"-m", QStringLiteral("u:%1:---").arg(::geteuid()), probe}, &why);
  QFile::remove(probe);
  return taken ? QString() : QStringLiteral("the file system here takes no ACL: ") + why;
}
