#pragma once

#include <QSettings>
#include <QString>
#include <memory>

// The per-user registry of the program: an INI file "registry.ini" in the settings folder (SettingsFolder:
// "$XDG_CONFIG_HOME/Quillon", or "Data" beside a portable program, which so writes nothing outside its own folder)
// whose groups are the key paths ("\Software\Mirel\Quillon" is the group "Software/Mirel/Quillon").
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

  // The registry file: the settings folder's, except where only the file of an earlier version is there (one that
  // TakeOverEarlierRegistry could not move), which is read and written where it lies.
  static QString FileName();

private:
  QString Key(const QString& name) const { return fGroup + u'/' + name; }
  std::unique_ptr<QSettings> fSettings;
  QString fGroup;
};

// Where the settings cannot be written (the registry file, or its folder, or the first folder on the way to it that
// stands, refuses it: a read-only one, a file in place of a folder), the sentence that tells the user so, with the
// path and the system's reason; the settings are then kept for the rest of the session: what a registry writes is
// read back by every later one until the program ends. Empty where they can be written. At the start, after
// TakeOverEarlierRegistry.
QString HoldUnwritableSettings();

// Takes over the registry file that earlier versions of an installed program kept in
// "$XDG_CONFIG_HOME/Mirel/registry.ini", once, at the start, before any setting is read: moved into the settings
// folder where none is there yet (copied and then removed where the two lie on different file systems; its folder
// removed where it is left empty); where the settings folder holds one already, that one is kept and the earlier
// one is put aside beside itself as "registry.old.ini" (or "registry.old-<n>.ini", never over another file), so
// that it is not met again. Where the move fails, the earlier file stays where it is and is used there, and a
// later start tries again. What it did, for the journal; empty where there is nothing to take over (none there, or
// a portable program).
QString TakeOverEarlierRegistry();
