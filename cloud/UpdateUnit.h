#pragma once

// The update check: a background check of the maker's update server for a newer version (a software list that
// names the version files of three release channels), the update window that shows versions, change notes and a
// support message, and the download of the new setup. The setup is only saved in the update folder and shown in
// the file manager; nothing downloaded is ever run. Every address the check fetches must be https.

#include "UpdateServices.h"
#include "treefile/TreeFiler.h"

#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThread>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class QLabel;
class QPlainTextEdit;
class TAeroButton;
class TAeroPanel;

// The text number Id (12000 to 12018) of the update window and its messages.
QString UpdateText(int Id);
// The dotted parts, each a 32-bit decimal integer (0 when it is not one), as number * 1000 + part from the left.
int64_t VersionToNumber(const QString& Version);
// Keeps FileName when no such file exists or it can be deleted; else the first of the names with " (1)" to
// " (1000)" before the extension that does not exist or can be deleted. False when none can be had.
bool FreeFileName(QString& FileName);
// The update folder, private to the user: named like the program in $XDG_CACHE_HOME, or in the "Data" folder of a
// portable program; made (0700) when missing, by the first check or download that fetches a file into it. A folder
// of the user's own found there is made private (0700) without following a link. Empty, with why in Why, where
// a symbolic link or anything but a folder stands at its name, or another user's folder: the program changes
// nothing that a link it did not make leads to. In the folder the program writes only the files of its own names
// (FreeFileName) and leaves everything else as it finds it.
QString UpdateTempFolder(QString& Why);
// Opens an http, https or mailto address in the user's browser (BrowseURL); false for anything else.
bool OpenWithDefaultBrowser(const QString& Parameters);
// The value of the version file's node at Path ("Program_Info/Program_Version"), empty when a part is missing.
QString PADValue(TTreeFilerNode& PAD, const QString& Path);
// The program's own four-part version.
QString ProgramFileVersion();

// The installed update checker of the main window.
void InstallUpdateChecker();

class TCheckUpdateThread;

class TUpdate : public TUpdateChecker {
public:
  TUpdate();
  ~TUpdate() override;

  const QString& EXEVersion() const { return fBuildNumber; }
  void SetEXEVersion(const QString& Value) { fBuildNumber = Value; }
  // Program_Info/Program_Version of PAD.
  QString PADVersion() const;
  // The channel addresses of the software list, ".php" in place of their extension with UsePHPDownload.
  // The address with ".php" in place of its extension when UsePHPDownload is set.
  QString ChannelURL(const QString& URL) const;
  QString MainPADURL() const { return ChannelURL(fMainPADURL); }
  QString BetaPADURL() const { return ChannelURL(fBetaPADURL); }
  QString AlphaPADURL() const { return ChannelURL(fAlphaPADURL); }
  const QString& SoftwareURL() const { return fSoftwareURL; }
  void SetSoftwareURL(const QString& Value) { fSoftwareURL = Value; }
  const QString& SoftwareKey() const { return fSoftwareKey; }
  void SetSoftwareKey(const QString& Value) override { fSoftwareKey = Value; }
  const QString& ConfigFile() const { return fConfigFile; }
  void SetConfigFile(const QString& Value) override { fConfigFile = Value; }
  TUpdateUserType UserType() const { return fUserType; }
  void SetUserType(TUpdateUserType Value) override { fUserType = Value; }
  const QString& Suffix64() const { return fSuffix64; }
  void SetSuffix64(const QString& Value) { fSuffix64 = Value; }
  bool UsePHPDownload() const { return fUsePHPDownload; }
  void SetUsePHPDownload(bool Value) override { fUsePHPDownload = Value; }
  TUpdateResult UpdateResult() const override { return fUpdateResult; }
  const QString& UpdateFileName() const { return fUpdateFileName; }
  TTreeFilerNode& PAD() { return *fPAD; }

  // Starts a check with these options; a check still running is stopped first and reports nothing. Nothing
  // starts while the update window is open.
  void Execute(TUpdateOptions Options) override;
  bool Checking() const { return fThread != nullptr; }
  // Stops a running check (it reports nothing) and waits for its thread.
  void StopCheck();

  // Shows the folder that holds the saved setup (the file manager); tests record it instead.
  std::function<bool(const QString& Folder)> OpenFolder;

  // The version file's change notes: "MirelChanges", else "TarvexChanges", else the 2000-character description.
  QString ChangeNotes();
  // The download link of PAD with Suffix64 before its extension.
  QString DownloadLink();
  // Downloads the setup into the update folder with progress; true with UpdateFileName set. False where it failed,
  // with FolderRefusal set where the update folder was refused.
  bool DownloadSetup(const std::function<void(int Progress, const QString& Status, bool& Aborted)>& Progress);
  // Why the last download of the setup found no update folder, as the user is told; empty where it found one.
  const QString& FolderRefusal() const { return fFolderRefusal; }

private:
  friend class TCheckUpdateThread;
  friend class TUpdateForm;
  // The end of the check with that number; a check stopped or replaced meanwhile is passed by.
  void CheckDone(uint64_t Number);

  QString fBuildNumber;
  QString fMainPADURL, fBetaPADURL, fAlphaPADURL;
  std::unique_ptr<TTreeFilerNode> fPAD;
  QString fSoftwareURL;
  QString fSoftwareKey;
  QString fConfigFile;
  std::atomic<TUpdateResult> fUpdateResult{TUpdateResult::urNone};
  TUpdateUserType fUserType = TUpdateUserType::utFull;
  QString fUpdateFileName;
  QString fFolderRefusal;
  QString fSuffix64;
  bool fUsePHPDownload = false;
  bool fFormOpen = false;
  TCheckUpdateThread* fThread = nullptr;
  // Counts the checks started. A check's end is known by its number, not by its thread's address: a stopped
  // check's thread is freed at once, and the next one may be given the same address.
  uint64_t fCheckNumber = 0;
  // Receives the end of a check on the GUI thread.
  QObject fReceiver;
};

// One check in the background. It works on copies of the checker's settings and its own results, which the end
// handler hands to the checker on the GUI thread; a stopped check hands over nothing.
class TCheckUpdateThread : public QThread {
  Q_OBJECT
public:
  TCheckUpdateThread(TUpdate* aUpdate, TUpdateOptions Options);
  void Stop() { fStopped = true; }
  bool Stopped() const { return fStopped; }

protected:
  void run() override;

private:
  friend class TUpdate;
  bool Fetch(const QString& URL, const QString& Name, QString& FileName);
  void Check();
  // The message of entry Name when its ID is above the one stored under IdName (the ID is then stored).
  bool KeepMessage(TTreeFilerNode& Config, const QString& Name, const QString& IdName);

  TUpdateOptions fOptions;
  bool fRunForm = false;
  QString ProgramName, MessageStr, MessageCaption, MessageURL, SupportURL;
  int32_t MessageID = 0;
  std::atomic<bool> fStopped{false};
  // Copies of the checker's settings, and the results.
  QString fSoftwareURL, fSoftwareKey, fConfigFile, fBuildNumber, fFolder;
  // Why the update folder was refused, as the user is told; empty where it was not.
  QString fFolderRefusal;
  TUpdateUserType fUserType;
  bool fUsePHPDownload;
  TUpdateResult fResult = TUpdateResult::urError;
  QString fMainPADURL, fBetaPADURL, fAlphaPADURL;
  std::unique_ptr<TTreeFilerNode> fPAD;
};

class TUpdateForm : public QDialog {
  Q_OBJECT
public:
  TUpdateForm(TUpdate* Update, QWidget* Parent = nullptr);
  // Fills the window; with uoDownload downloads the setup without showing it (1 saved, 2 failed), otherwise shows
  // it modally and returns its result (1 the setup saved, 2 closed or failed).
  int Execute(TUpdateOptions Options);

  // The support message panel; empty Message hides it.
  void SetMessage(const QString& Caption, const QString& URLCaption, const QString& URL, const QString& Message);
  void SetHeading(const QString& Line1, const QString& Line2, const QString& Line3);
  bool DetailsOpen() const;
  void SetDetailsOpen(bool Value);
  // Downloads the setup, then closes with 1 on success, 2 on failure (after telling why).
  void InstallUpdate();

  QLabel* Label1;
  QLabel* Label2;
  QLabel* ChangesLabel;
  QLabel* Label3;
  QLabel* Label5;
  QLabel* Label6;
  QLabel* lbMessageCaption;
  QLabel* lbSupport;
  QPlainTextEdit* Memo1;
  QPlainTextEdit* mmMessage;
  QWidget* TarvexRollUp1;
  TAeroButton* AeroButton1;
  TAeroButton* AeroButton2;
  TAeroButton* AeroButton3;
  TAeroButton* AeroButton4;
  TAeroPanel* ProgressBar;
  TAeroPanel* AeroPanel1;
  TAeroPanel* pnlMessage;
  bool Aborted = false;
  QString SupportURL;

private:
  void FitHeight();
  TUpdate* fUpdate;
  TUpdateOptions fOptions;
};
