#pragma once

#include "base/DateTime.h"

#include <QByteArray>
#include <QString>
#include <functional>

class TTreeFilerNode;

enum class TQUILSaveMode { qsmSilent, qmsMessageOnError };

// What the data file's loader and saver need from the program: the file names and forms, the parts of the tree
// that the model and the main window own, and the user's answers. The main window implements it; tests fake it.
class TDataFileHost {
public:
  enum class TRecoveryAnswer { raLoad, raIgnore, raClose };
  enum class TMissingAnswer { maRetry, maIgnore, maClose };

  virtual ~TDataFileHost() = default;

  virtual QString ProjectFileName() = 0;  // the data file of the current form
  virtual bool GetBinFile(bool reload) = 0;
  virtual void SetBinFile(bool value) = 0;
  virtual int BackupInterval() = 0;  // qbiHour, qbiDay, qbiWeek, qbiMonth, qbiNone as 0..4
  virtual QString VersionText() = 0;

  // Writes the model (after purging deleted local activities); afterwards the tree has "Projects".
  virtual void WriteModel(TTreeFilerNode& root) = 0;
  // The main window's own keys, from "Debug" to "IntroHints"; archiveNr is the number of this save.
  virtual void WriteWindowKeys(TTreeFilerNode& root, int archiveNr) = 0;
  // Reads the window keys (bounds, "Debug", "ColumnWidths" ... "Layout") and returns the stored "ArchiveNr".
  virtual int ReadWindowKeys(TTreeFilerNode& root) = 0;
  // Reads the model, the help tour's hints and the keys read after the model.
  virtual void ReadModel(TTreeFilerNode& root) = 0;
  // An empty configuration: the first-run content.
  virtual void CreateInitialContent() = 0;

  virtual TRecoveryAnswer AskLoadRecovery(const QString& text) = 0;
  virtual TMissingAnswer AskMissingFile(const QString& text) = 0;
  virtual QString LocateFile() = 0;  // empty when the user chose nothing
  virtual void ShowError(const QString& text) = 0;
  // A save that runs without messages failed: tell the user once (tray balloon or message box).
  virtual void ReportSilentSaveFailure(const QString& text) = 0;
  virtual void Terminate() = 0;  // end the application
  virtual void ProcessMessages(int milliseconds) = 0;
};

// Writes a whole file through a temporary file that replaces the target only when complete and flushed; tests
// replace it with one that fails after a number of bytes.
using TFileWriter = std::function<bool(const QString& fileName, const QByteArray& data)>;
bool WriteFileAtomic(const QString& fileName, const QByteArray& data);

// The stamp of the periodic backup of a save at `now`: "yyyymmdd-hh", "yyyymmdd", the ISO week "%.4d-%.2d",
// "yyyy-mm", or empty for no interval.
QString PeriodicBackupStamp(int backupInterval, TDateTime now);
QString PeriodicBackupName(const QString& dataFile, int backupInterval, TDateTime now);
QString RotatingBackupName(const QString& dataFile, int archiveNr);
QString RecoveryName(const QString& dataFile);

// Loading, saving and backing up the data file with its recovery file and rotating and periodic backups.
// At every moment of a save a complete copy of the new or of the previous state exists on disk, and no step
// replaces a file except through a complete temporary file.
class TDataFileStore {
public:
  explicit TDataFileStore(TDataFileHost& host, TFileWriter writer = WriteFileAtomic);

  // firstRun: no sign that data existed (no backups in the data folder, no chosen data folder).
  void Load(QString fileName, bool firstRun, bool locate);
  bool Save(TQUILSaveMode mode);
  // Moves the current data file to its periodic backup name; true when the data file is gone afterwards.
  bool Backup();
  // The save before exit (the cloud synchronisation before it is the caller's).
  bool SaveForClose() { return Save(TQUILSaveMode::qsmSilent); }

  bool LoadFailTerminated() const { return fLoadFailTerminated; }
  bool SavedForClose() const { return fSavedForClose; }
  void SetSavedForClose(bool value) { fSavedForClose = value; }
  TDateTime LastSaveTime() const { return fLastSaveTime; }
  int ArchiveNr() const { return fArchiveNr; }
  void SetArchiveNr(int value) { fArchiveNr = value; }

private:
  bool LoadTree(const QString& fileName, TTreeFilerNode& tree);
  bool LoadWithRetries(const QString& fileName, TTreeFilerNode& tree);
  void TerminateOnLoadFailure();
  void SaveFailed(TQUILSaveMode mode, const QString& text);
  bool MoveAside(const QString& from, const QString& to);

  TDataFileHost& fHost;
  TFileWriter fWriter;
  bool fLoadFailTerminated = false;
  bool fSavedForClose = false;
  bool fSilentFailureReported = false;
  TDateTime fLastSaveTime = 0;
  int fArchiveNr = 0;
  QString fMovedFrom, fMovedTo;  // where the last Backup put the previous data file
};
