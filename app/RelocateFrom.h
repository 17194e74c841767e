#pragma once

#include "DataFileStore.h"

#include <QDialog>
#include <QString>
#include <QStringList>

class QLineEdit;
class QPushButton;
class QRadioButton;

// How the data folder changes.
enum class TRelocateMode { rmNoChange, rmCopy, rmUse };

// Moves the program to another data folder. rmCopy copies every file of the current folder except
// "settings.xml" (and the folder's lock file) into NewFolder, made when missing: each file is written under a
// temporary name, read back and compared byte for byte with its source, and only when all are right are
// they renamed to their names. Then "settings.xml" of the settings folder gets DataFolder := NewFolder, written
// in one step, and the folder cache is reset. A failure at any step, a file of the same name in NewFolder or a
// settings file that exists but does not read removes what the run made and changes nothing else; Error then
// says why. The old folder is never touched.
bool RelocateDataFolder(TRelocateMode Mode, const QString& CurrentFolder, const QString& NewFolder,
                        const QString& SettingsFile, const TFileWriter& Writer, QString& Error);

// The files of a data folder that a copy takes along: every file but "settings.xml" and the lock file.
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
  // Carries out the chosen option; False (after telling the user) when nothing changed.
  bool PerformRelocation();
  TRelocateMode Mode() const;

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
