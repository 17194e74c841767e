#pragma once

#include "base/StringList.h"

#include <QString>
#include <QStringList>

class QWidget;

// A sorted name -> integer list; names are compared without regard to case, duplicates ignored.
class TStringIntList {
public:
  static TStringIntList CreateSorted() { return TStringIntList(); }

  int Count() const { return static_cast<int>(fList.Count()); }
  QString Names(int index) const { return fList.Strings(index); }
  int TryGetValue(const QString& name, int def) const;
  int GetByName(const QString& name) const { return TryGetValue(name, -1); }
  void SetByName(const QString& name, int value);
  int GetByIndex(int index) const;
  void SetByIndex(int index, int value);
  void Clear() { fList.Clear(); }

private:
  TStringIntList();
  static void* Pack(int v) { return reinterpret_cast<void*>(static_cast<intptr_t>(v)); }
  static int Unpack(void* p) { return static_cast<int>(reinterpret_cast<intptr_t>(p)); }
  TStringList fList;
};

enum class TFindAttributes { faFiles = 1, faFolders = 2, faAny = 3 };

// Adds the names (or full paths) of the entries of folder matching mask ("*" and "?"; case-insensitive as
// the file dialogs are); true when at least one was found.
bool FindFiles(const QString& folder, const QString& mask, TFindAttributes attributes, QStringList& list, bool clear,
               bool fullPath);

// Restores a minimised window, raises it and asks the window manager for the focus; true when it is active.
bool BringToFront(QWidget* window);

// The message table: texts 0 to 100000 that language files fill; callers use their own English text when it
// is empty.
QString GetLanguageText(int index);
bool LoadLanguage(QString code, const QString& def, bool notify);
// The language list: lines "display name=code" of the files "lang_%s.ini" among the program's files
// (ProgramFilesFolder) and (code with "*") in the user's language folder (GetUserDataFolder).
const QStringList& ListLanguageFiles();
QString LanguageFileName(const QString& code);
void ApplyLanguageList(const QStringList& list);
void SetLanguageOverrides(const QStringList& list);
// The user's language folder: the settings folder (SettingsFolder), "$XDG_CONFIG_HOME/Quillon" or a portable
// program's "Data".
QString GetUserDataFolder();
QString GetSystemLanguageCode();
void SaveLanguageChoice();
QString CurrentLanguageCode();
// The key that signs the maker's language files (a setting, "LanguageSignatureKey" of "settings.xml").
void SetLanguageSignatureKey(const QString& key);
QString LanguageSignature(const QStringList& lines);
// Clears the table and every list (the module's finalisation, and tests).
void FinalizeMirelUtils();
