#include "Registry.h"

#include "Folders.h"

#include <QStandardPaths>

TRegistry::TRegistry(const QString& keyPath) {
  QString group = keyPath;
  group.replace(u'\\', u'/');
  while (group.startsWith(u'/'))
    group.remove(0, 1);
  fGroup = group;
  fSettings = std::make_unique<QSettings>(FileName(), QSettings::IniFormat);
}

QString TRegistry::FileName() {
  if (IsPortableMode())
    return PortableDataFolder() + QStringLiteral("/registry.ini");
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         QStringLiteral("/Mirel/registry.ini");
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
