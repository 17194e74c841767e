#pragma once

#include "DataFileStore.h"

#include <QDialog>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

class QLineEdit;
class QPushButton;
class QRadioButton;

// How the data folder changes.
enum class TRelocateMode { rmNoChange, rmCopy, rmUse };

// What the user does with data files already in a copy's new folder.
enum class TExistingDataAnswer { edReplace, edUse, edCancel };

// The user's part in a relocation: each function is asked when its question arises; a missing one answers Cancel
// (or No).
struct TRelocateQuestions {
  // The copy's new folder already holds data files (Text says which, with their dates and activity counts, and
  // what the current data is): replace them, use them (work from that folder, nothing copied) or cancel. CanUse:
  // the folder holds a data file to work with.
  std::function<TExistingDataAnswer(const QString& Text, bool CanUse)> ExistingData;
  // The new working folder's data file is older than the current one (Text says so): true to go on.
  std::function<bool(const QString& Text)> OlderData;
  // Progress in bytes of the data files read for a question, then of the copy, with a line saying which file;
  // false when the user cancelled.
  std::function<bool(int64_t Done, int64_t Total, const QString& Text)> Progress;
};

// Moves the program to another data folder. First the new folder's lock is taken (a copy makes the folder first):
// a folder that another process holds is refused with the holder's name; once the move is done this process holds
// the new folder's lock and the old one is released.
// rmCopy copies every file of the current folder except the settings and the folder's lock file into
// NewFolder: each file is written under a temporary name, with its rights within the data file's (no copy more
// open than the file it copies or the data file), read back and compared byte for byte with its source, and only
// when all are right are they renamed to their names. When NewFolder already holds data files the user
// is asked: replacing keeps the files the copy replaces (and a data or recovery file it does not) aside there
// under dated names ".._replaced_<yyyymmdd_hhnn>", listed among the backups; using them works from NewFolder
// without copying. rmUse asks first when NewFolder's data file is older than the current one.
// Then "settings.xml" of the settings folder gets DataFolder := NewFolder, written in one step, and the folder
// cache is reset. A failure or a cancel at any step undoes what the run did (files written and moved, the folder
// made, the new lock) and changes nothing else: false, with Error saying why (empty when the user cancelled). The
// old folder is never touched.
bool RelocateDataFolder(TRelocateMode Mode, const QString& CurrentFolder, const QString& NewFolder,
                        const QString& SettingsFile, const TFileWriter& Writer, QString& Error,
                        const TRelocateQuestions& Questions = {});

// The files of a data folder that a copy takes along: every file but the settings ("settings.xml" and the
// portable program's "registry.ini") and the lock file.
QStringList RelocatedFiles(const QString& Folder);

// The dialog "Relocate Quillon data files...": keep the folder, copy the data to another one and work there, or
// work from another folder. OK is enabled only for a folder other than the current one that exists (for the
// copy: whose parent exists).
class TRelocateFrom : public QDialog {
  Q_OBJECT
public:
  explicit TRelocateFrom(QWidget* Owner = nullptr, TFileWriter Writer = WriteFileAtomic);

  const QString& CurrentLocation() const { return fCurrentLocation; }
  void SetCurrentLocation(const QString& Value);
  // Modal; True when closed with OK.
  bool Execute();
  // Carries out the chosen option; False (after telling the user why, unless the user cancelled) when nothing
  // changed.
  bool PerformRelocation();
  TRelocateMode Mode() const;

  // Asks what to do with the data files already in the copy's new folder (a message box; tests answer here).
  std::function<TExistingDataAnswer(const QString& Text, bool CanUse)> AskExistingData;

  QRadioButton* rbNoChange;
  QRadioButton* rbCopyLocation;
  QRadioButton* rbUseLocation;
  QLineEdit* deCopyNewLocation;
  QLineEdit* deUseNewLocation;
  QPushButton* BitBtn1;
  QPushButton* BitBtn2;
  QPushButton* Button1;
  QPushButton* Button2;

private:
  void CheckOK();
  void deCopyNewLocationChange();
  void deUseNewLocationChange();
  void Browse(QLineEdit* Edit);

  QString fCurrentLocation;
  bool fUpdating = false;
  TFileWriter fWriter;
};
