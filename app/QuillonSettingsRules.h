#pragma once

// The settings page's rules without widgets: its drop-down lists as data (the items, the value each stores and
// the item a stored value shows as), the texts it reads and writes, the names it accepts, its backup list, and the
// restore and removal of a backup.

#include "DataFileStore.h"
#include "base/DateTime.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

// A drop-down list of a setting. Items stored by index (Values empty) show the item at the value's index;
// items with values show the item of the range that holds the stored value, else OtherItem.
struct TSettingRange {
  int32_t Low;
  int32_t High;
  int Item;
};

struct TSettingChoice {
  QStringList Items;
  std::vector<int32_t> Values;
  std::vector<TSettingRange> Ranges;
  int OtherItem = 0;
  // What a list without a selection stores.
  int32_t NoSelectionValue = 0;
};

// The item shown for a stored value (-1 for an index outside the items).
int ChoiceIndex(const TSettingChoice& Choice, int32_t Value);
// The value the item at Index stores.
int32_t ChoiceValue(const TSettingChoice& Choice, int Index);

const TSettingChoice& ReminderIntervalChoice();
const TSettingChoice& PopupPositionChoice();
const TSettingChoice& ReportPeriodChoice();
const TSettingChoice& DefaultDurationChoice();
const TSettingChoice& MinimumDurationChoice();
const TSettingChoice& UpdateUserChoice();
const TSettingChoice& DecimalResolutionChoice();
const TSettingChoice& GroupingChoice();
const TSettingChoice& SortModeChoice();
const TSettingChoice& ClientDisplayModeChoice();
const TSettingChoice& IdleReminderTimeOutChoice();
const TSettingChoice& MinimumSyncIntervalChoice();
const TSettingChoice& BackupIntervalChoice();

extern const QStringList CurrencyItems;
extern const QStringList GridFontSizeItems;
extern const QStringList GridFontNameItems;
extern const QStringList DuePeriodItems;

// "(auto)" stores 0; a whole number stores itself; anything else 0.
int32_t GridFontSizeFromText(const QString& Text);
// 0 shows as "(Auto)", another size as its number.
QString GridFontSizeText(int32_t Size);
// "(Standaard)" stores the empty name; any other text itself.
QString GridFontNameFromText(const QString& Text);
// The digits at the start of the text after leading blanks; 0 when it does not start with a digit.
int32_t DuePeriodFromText(const QString& Text);
// "Last saved on d-m-yy h:nn" ("Last saved on " alone for a time of 30000 days or less), or "Not yet saved..."
// for 0.
QString LastSavedText(TDateTime LastSaveTime);

// A new or changed task or status name: not empty, and held by none of Others ignoring case.
bool NameAccepted(const QString& Name, const QStringList& Others);

// The backups beside the data file: the "*.bak" files of its folder (any case of the extension) and the earlier
// versions of its periodic backups ("<name>*.$$$"), sorted by name.
QStringList BackupFiles(const QString& DataFile);
// A backup as the list shows it: its file name and the version of the file under that name then, and its folder
// where that is not the data file's.
struct TListedBackup {
  QString Name;
  TFileVersion Version;
  QString Folder;  // empty: the data file's folder
};
// The backups beside the data file, then the copies of the data kept in the folders where it goes when the data
// folder takes none (Elsewhere: the emergency copies and those kept aside there), each with the version its name
// holds now.
std::vector<TListedBackup> ListBackups(const QString& DataFile, const QStringList& Elsewhere = {});
// The name a backup file is listed with: without ".bak" (an earlier version of a periodic backup keeps its ".$$$").
QString BackupDisplayName(const QString& FileName);
// The name the list shows: BackupDisplayName, with the folder of a copy kept elsewhere.
QString ListedDisplayName(const TListedBackup& Listed);
// The folder a listed backup stands in.
QString ListedFolder(const TListedBackup& Listed, const QString& DataFile);

// The name the data on screen is kept under before a backup is restored: beside the data file, dated, and listed
// among the backups.
QString RestoreKeptName(const QString& DataFile, TDateTime Now);
// Whether Name (a file name without folder) is one that RestoreKeptName gives for DataFile at some time.
bool IsRestoreKeptName(const QString& Name, const QString& DataFile);
// The listed backup of Folder opened for its restore: the file its name holds now, when that is still the version
// the list showed (a save may have put another file under the name since, or removed it) and a regular file whose
// head reads as a data file's (IsDataHead); else false and Error says what became of it, or what it is.
bool OpenListedBackup(const QString& Folder, const TListedBackup& Listed, QFile& File, QString& Error);
// Whether the file under the listed backup's name in Folder is still the version the list showed (its rights may
// have changed); else false and Error says what became of it, as OpenListedBackup says it.
bool IsListedBackup(const QString& Folder, const TListedBackup& Listed, QString& Error);
// Removes the listed backup of Folder when its name still holds the version the list showed; else, or when the
// system refuses the removal, false and Error says why.
bool RemoveListedBackup(const QString& Folder, const TListedBackup& Listed, QString& Error);
// The bytes of the opened backup, when the file is still the version listed once they are read and they read as a
// data file; else false and Error says why.
bool ReadBackup(QFile& File, const TFileVersion& Listed, QByteArray& Bytes, QString& Error);
