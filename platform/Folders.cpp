/*
 * Finds the desktop's folders and the program's own folders from XDG variables, Qt's standard
 * locations and the running program's path. Every folder that depends on where the program lies
 * goes through ExecutablePath, so one path set with SetExecutablePath moves the library, files,
 * portable and settings folders together. The install-layout test chooses between files beside the
 * executable and the relative lib and share folders, and the portable rule builds on that test.
 * FolderRefusal only inspects the file system, and MakeFolderOf is the only function here that
 * creates anything.
 */
#include "Folders.h"

#include "base/SysUtils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QSysInfo>
#include <cerrno>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// This is a function-local static, so the override exists before any caller reads it; an empty
// value means no override is set.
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

bool IsInstallLayout(const QString& executablePath) {
  const QString folder = ExtractFilePath(QDir::cleanPath(executablePath));
  // The install layout is taken only when the library is missing beside the executable and present
  // at the relative path. A build tree that has both therefore counts as not installed.
  const QString library = QStringLiteral(QUILLON_PROGRAM_LIBRARY);
  return !QFileInfo::exists(folder + library) &&
         QFileInfo::exists(folder + QStringLiteral(QUILLON_LIBRARY_FROM_BIN "/") + library);
}

QString ProgramLibraryFolder() {
  if (!IsInstallLayout(ExecutablePath()))
    return ExecutableFolder();
  return QDir::cleanPath(ExecutableFolder() + QStringLiteral(QUILLON_LIBRARY_FROM_BIN)) + u'/';
}

QString ProgramFilesFolder() {
  if (!IsInstallLayout(ExecutablePath()))
    return ExecutableFolder();
  return QDir::cleanPath(ExecutableFolder() + QStringLiteral(QUILLON_FILES_FROM_BIN)) + u'/';
}

bool IsInstalledProgram(const QString& executablePath) {
  const QString path = QDir::cleanPath(executablePath);
  if (path.startsWith(QStringLiteral("/usr/")) || path.startsWith(QStringLiteral("/opt/")))
    return true;
  // A "Data" folder beside the executable makes the program portable even under /usr/local. The
  // /usr/ and /opt/ prefixes are tested first, so they win over such a folder.
  if (QFileInfo(ExtractFilePath(path) + QStringLiteral("Data")).isDir())
    return false;
  return IsInstallLayout(path);
}

bool IsPortableMode() {
  return !IsInstalledProgram(ExecutablePath());
}

QString PortableDataFolder() {
  return ExecutableFolder() + QStringLiteral("Data");
}

QString SettingsFolder() {
  return IsPortableMode() ? PortableDataFolder() : AppDataFolder() + QStringLiteral("/Quillon");
}

bool MakeFolderOf(const QString& file) {
  return QDir().mkpath(QFileInfo(file).absolutePath());
}

int FolderRefusal(const QString& folder, QString* Where) {
  QString path = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
  struct stat info;
  // The first that stands, from the folder itself upwards (a link that leads nowhere stands in the way too).
  while (::stat(QFile::encodeName(path).constData(), &info) != 0) {
    // Any error other than a missing name, and a missing root, is returned as it is, together with
    // the path it concerns.
    if (errno != ENOENT || path == QStringLiteral("/")) {
      if (Where)
        *Where = path;
      return errno;
    }
    // Here stat failed with ENOENT but lstat succeeds, which means a symbolic link leads nowhere.
    // Nothing can be made at that name, so EEXIST is returned.
    if (::lstat(QFile::encodeName(path).constData(), &info) == 0) {
      if (Where)
        *Where = path;
      return EEXIST;
    }
    path = QFileInfo(path).absolutePath();
  }
  if (Where)
    *Where = path;
  if (!S_ISDIR(info.st_mode))
    return ENOTDIR;
  // AT_EACCESS checks with the effective ids, as a real file creation would. Creating a new name
  // needs both write and search rights on the folder.
  return ::faccessat(AT_FDCWD, QFile::encodeName(path).constData(), W_OK | X_OK, AT_EACCESS) == 0 ? 0 : errno;
}

QString CurrentUserName() {
  if (const passwd* pw = ::getpwuid(::geteuid()))
    return QString::fromLocal8Bit(pw->pw_name);
  return qEnvironmentVariable("USER");
}

QString CurrentComputerName() {
  return QSysInfo::machineHostName();
}
