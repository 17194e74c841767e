#pragma once

#include <QSettings>
#include <QString>
#include <memory>

// The per-user registry of the program: an INI file "$XDG_CONFIG_HOME/Mirel/registry.ini" whose groups are the
// key paths ("\Software\Mirel\Quillon" is the group "Software/Mirel/Quillon"). A portable program keeps it in its
// "Data" folder instead, so that it writes nothing outside its own folder.
class TRegistry {
public:
  explicit TRegistry(const QString& keyPath);

  bool ValueExists(const QString& name) const;
  QString ReadString(const QString& name, const QString& def = {}) const;
  int ReadInteger(const QString& name, int def = 0) const;
  bool ReadBool(const QString& name, bool def = false) const;
  void WriteString(const QString& name, const QString& value);
  void WriteInteger(const QString& name, int value);
  void WriteBool(const QString& name, bool value);
  void DeleteValue(const QString& name);
  bool Sync();  // writes the file now; false when it cannot be written

  static QString FileName();

private:
  QString Key(const QString& name) const { return fGroup + u'/' + name; }
  std::unique_ptr<QSettings> fSettings;
  QString fGroup;
};
