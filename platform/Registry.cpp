#include "Registry.h"

#include "AtomicFile.h"
#include "Folders.h"
#include "base/SysUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

QString SettingsRegistryFile() {
  return SettingsFolder() + QStringLiteral("/registry.ini");
}

// Where earlier versions of an installed program kept the registry.
QString EarlierRegistryFile() {
  return AppDataFolder() + QStringLiteral("/Mirel/registry.ini");
}

// The first name of "registry.old.ini", "registry.old-2.ini", ... beside file at which nothing stands.
QString FreeAsideName(const QString& file) {
  const QString folder = ExtractFilePath(file);
  QString aside = folder + QStringLiteral("registry.old.ini");
  for (int n = 2; QFileInfo(aside).exists() || QFileInfo(aside).isSymLink(); ++n)
    aside = folder + QStringLiteral("registry.old-%1.ini").arg(n);
  return aside;
}

// Renames the file from to the name to, at which nothing stands: 0, else the system's error.
int Rename(const QString& from, const QString& to) {
  return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0 ? 0 : errno;
}

// Moves the file from to the name to, at which nothing stands: renamed, or where the two lie on different file
// systems copied whole (flushed, with from's rights) and then removed. False with the system's reason where from
// stays the file; where only its removal after the copy failed, true with the system's reason.
bool MoveFile(const QString& from, const QString& to, QString& reason) {
  const QString folder = QFileInfo(to).absolutePath();
  const bool madeFolder = !QFileInfo(folder).exists() && MakeFolderOf(to);
  if (const int refused = FolderRefusal(folder); refused != 0) {
    reason = SystemErrorText(refused);
    return false;
  }
  const int error = Rename(from, to);
  if (error == 0)
    return true;
  bool moved = false;
  if (error != EXDEV) {
    reason = SystemErrorText(error);
  } else if (CopyFileAtomic(from, to, reason)) {
    SyncFolder(folder);
    moved = true;
    if (std::remove(QFile::encodeName(from).constData()) != 0)
      reason = SystemErrorText(errno);
  }
  if (!moved && madeFolder)
    QDir().rmdir(folder);
  return moved;
}

}  // namespace

TRegistry::TRegistry(const QString& keyPath) {
  QString group = keyPath;
  group.replace(u'\\', u'/');
  while (group.startsWith(u'/'))
    group.remove(0, 1);
  fGroup = group;
  fSettings = std::make_unique<QSettings>(FileName(), QSettings::IniFormat);
}

QString TRegistry::FileName() {
  const QString file = SettingsRegistryFile();
  if (IsPortableMode() || QFileInfo::exists(file) || !QFileInfo::exists(EarlierRegistryFile()))
    return file;
  return EarlierRegistryFile();
}

bool TRegistry::ValueExists(const QString& name) const {
  return fSettings->contains(Key(name));
}

QString TRegistry::ReadString(const QString& name, const QString& def) const {
  return fSettings->value(Key(name), def).toString();
}

int TRegistry::ReadInteger(const QString& name, int def) const {
  bool ok = false;
  const int v = fSettings->value(Key(name)).toInt(&ok);
  return ok ? v : def;
}

bool TRegistry::ReadBool(const QString& name, bool def) const {
  const QVariant v = fSettings->value(Key(name));
  return v.isValid() ? v.toBool() : def;
}

void TRegistry::WriteString(const QString& name, const QString& value) {
  fSettings->setValue(Key(name), value);
}

void TRegistry::WriteInteger(const QString& name, int value) {
  fSettings->setValue(Key(name), value);
}

void TRegistry::WriteBool(const QString& name, bool value) {
  fSettings->setValue(Key(name), value);
}

void TRegistry::DeleteValue(const QString& name) {
  fSettings->remove(Key(name));
}

bool TRegistry::Sync() {
  fSettings->sync();
  return fSettings->status() == QSettings::NoError;
}

QString HoldUnwritableSettings() {
  // Qt keeps what a registry wrote and could not save for as long as a registry of that file stands (its values
  // were lost with the last one). One stands for the rest of the session.
  static std::unique_ptr<QSettings> held;
  held.reset();
  const QString file = TRegistry::FileName();
  const QString folder = QFileInfo(file).absolutePath();
  QString refusing;  // the file, its folder or the folder above it that refuses
  int refused = FolderRefusal(folder, &refusing);
  if (refused == 0 && QFileInfo::exists(file)) {
    refusing = file;
    if (QFileInfo(file).isDir())
      refused = EISDIR;
    else if (::faccessat(AT_FDCWD, QFile::encodeName(file).constData(), W_OK, AT_EACCESS) != 0)
      refused = errno;
  }
  if (refused == 0)
    return {};
  held = std::make_unique<QSettings>(file, QSettings::IniFormat);
  const QString above = refusing == file || refusing == folder ? QString() : QStringLiteral(" (%1)").arg(refusing);
  return QStringLiteral("Quillon cannot write its settings to %1: %2%3. It runs on with them as they are, and what "
                        "changes in them holds until it ends.")
      .arg(refusing == file ? file : folder, SystemErrorText(refused), above);
}

QString TakeOverEarlierRegistry() {
  const QString earlier = EarlierRegistryFile();
  if (IsPortableMode() || !QFileInfo::exists(earlier))
    return {};
  const QString file = SettingsRegistryFile();
  if (QFileInfo::exists(file)) {
    const QString aside = FreeAsideName(earlier);
    const int error = Rename(earlier, aside);
    const QString kept =
        error == 0 ? QStringLiteral("it is kept as %1.").arg(aside)
                   : QStringLiteral("it stays where it is, as it cannot be renamed to %1: %2.")
                         .arg(aside, SystemErrorText(error));
    return QStringLiteral("The settings file %1 of an earlier version is not taken over, as the settings file %2 "
                          "is there already; ")
               .arg(earlier, file) +
           kept;
  }
  QString reason;
  if (!MoveFile(earlier, file, reason))
    return QStringLiteral("The settings file %1 of an earlier version cannot be moved to %2: %3. Quillon reads "
                          "and writes its settings where they are until a later start moves them.")
        .arg(earlier, file, reason);
  if (!reason.isEmpty())
    return QStringLiteral("The settings file %1 of an earlier version was copied to %2, which Quillon uses from now "
                          "on; it stays where it is as well, as it cannot be removed: %3.")
        .arg(earlier, file, reason);
  QDir().rmdir(QFileInfo(earlier).absolutePath());
  return QStringLiteral("The settings file %1 of an earlier version was moved to %2.").arg(earlier, file);
}
