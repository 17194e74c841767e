#include "Folders.h"

#include "base/SysUtils.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <QSysInfo>
#include <pwd.h>
#include <unistd.h>

namespace {

QString& ExecutableOverride() {
  static QString path;
  return path;
}

}  // namespace

QString DocumentsFolder() {
  const QByteArray xdg = qgetenv("XDG_DOCUMENTS_DIR");
  if (!xdg.isEmpty())
    return QString::fromLocal8Bit(xdg);
  return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

QString AppDataFolder() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

QString ExecutablePath() {
  if (!ExecutableOverride().isEmpty())
    return ExecutableOverride();
  return QCoreApplication::applicationFilePath();
}

QString ExecutableFolder() {
  return ExtractFilePath(ExecutablePath());
}

void SetExecutablePath(const QString& path) {
  ExecutableOverride() = path;
}

bool IsInstalledProgram(const QString& executablePath) {
  const QString path = QDir::cleanPath(executablePath);
  return path.startsWith(QStringLiteral("/usr/")) || path.startsWith(QStringLiteral("/opt/"));
}

bool IsPortableMode() {
  return !IsInstalledProgram(ExecutablePath());
}

QString PortableDataFolder() {
  return ExecutableFolder() + QStringLiteral("Data");
}

QString CurrentUserName() {
  if (const passwd* pw = ::getpwuid(::geteuid()))
    return QString::fromLocal8Bit(pw->pw_name);
  return qEnvironmentVariable("USER");
}

QString CurrentComputerName() {
  return QSysInfo::machineHostName();
}
