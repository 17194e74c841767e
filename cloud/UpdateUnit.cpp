/*
 * Checks the update server in a background thread and shows the result in a modal update window.
 * Execute starts a TCheckUpdateThread, which fetches the software list, then the version files of
 * the channels the user type allows. It keeps the newest of these and any unseen support message,
 * and compares versions. Its finished signal is queued to CheckDone on the GUI thread, which takes
 * over the results, frees the thread and opens the window when the thread asked for it.
 * DownloadSetup saves the setup into the per-user update folder that UpdateTempFolder makes or
 * checks.
 */
#include "UpdateUnit.h"

#include "MirelBrowseURL.h"
#include "MirelDownload.h"
#include "QuillonCloud.h"
#include "base/Format.h"
#include "base/SysUtils.h"
#include "controls/AeroPanel.h"
#include "controls/Dialogs.h"
#include "graphics/MirelFrmUtils.h"
#include "platform/Folders.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QStandardPaths>
#include <QUrl>
#include <QVBoxLayout>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Indexed by text number minus 12000 (see UpdateText), so the order must stay: e.g. 12011 is the
// update line with two %s, 12017 the window title.
const QString UpdateTexts[] = {
    QStringLiteral("Download of update is aborted..."),
    QStringLiteral("Update cannot be downloaded..."),
    QStringLiteral("Download setup"),
    QStringLiteral("Info"),
    QStringLiteral("Close"),
    QStringLiteral("Current application version:"),
    QStringLiteral("Latest version:"),
    QStringLiteral("No update information"),
    QStringLiteral("%d%% completed."),
    QStringLiteral("Important message from support"),
    QStringLiteral("Support"),
    QStringLiteral("An update to %s version %s is available."),
    QStringLiteral("Current version is %s"),
    QStringLiteral("It is recommended to install the new update"),
    QStringLiteral("Your version is already up to date..."),
    QStringLiteral("Current version is %s, latest version on server is %s"),
    QStringLiteral("It is recommended to leave the current installation intact"),
    QStringLiteral("%s updater"),
    QStringLiteral("Download link:"),
};

bool IsHttps(const QString& URL) {
  return URL.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

// The address with ".php" in place of its extension when UsePHP is set.
QString ChannelAddress(const QString& URL, bool UsePHP) {
  // An empty address is returned unchanged, so a missing channel still fails the https check in
  // Fetch.
  if (!UsePHP || URL.isEmpty())
    return URL;
  return ChangeFileExt(URL, QStringLiteral(".php"));
}

// The message's texts: the entry's value (trimmed) with its children "ID", "Caption", "URLCaption" and "URL".
struct TPADMessage {
  QString Text;
  int32_t ID = 0;
};

// A missing entry gives empty text and ID 0, which KeepMessage treats as no message.
TPADMessage ReadMessage(TTreeFilerNode& PAD, const QString& Name) {
  if (!PAD.GetNodeExists(Name))
    return {};
  TTreeFilerNode* node = PAD.GetNodeByName(Name);
  return {Trim(node->AsString()), node->ReadInteger(QStringLiteral("ID"), 0)};
}

// Why the update folder is not used, as the user is told.
QString FolderRefusalText(const QString& Why) {
  return QStringLiteral("Quillon cannot keep updates in its update folder: %1.").arg(Why);
}

}  // namespace

// Walks one child per '/'-separated name: "Program_Info/Program_Version" reads child Program_Info,
// then its child Program_Version, and returns that node's string.
QString PADValue(TTreeFilerNode& PAD, const QString& Path) {
  TTreeFilerNode* node = &PAD;
  for (const QString& name : Path.split(u'/')) {
    if (!node->GetNodeExists(name))
      return {};
    node = node->GetNodeByName(name);
  }
  return node->AsString();
}

QString UpdateText(int Id) {
  // E.g. Id 12011 gives index 11, the update-available line; ids below 12000 or above 12018 give
  // an empty text.
  const int index = Id - 12000;
  if (index < 0 || index >= static_cast<int>(std::size(UpdateTexts)))
    return {};
  return UpdateTexts[index];
}

int64_t VersionToNumber(const QString& Version) {
  uint64_t number = 0;
  for (const QString& part : Version.split(u'.')) {
    bool ok = false;
    const int32_t value = part.toInt(&ok, 10);
    // Each part shifts the sum three decimal places: "1.2.3" gives (1*1000+2)*1000+3 = 1002003,
    // and "1.2.x" counts x as 0, giving 1002000.
    number = number * 1000u + static_cast<uint64_t>(static_cast<int64_t>(ok ? value : 0));
  }
  return static_cast<int64_t>(number);
}

bool FreeFileName(QString& FileName) {
  auto free = [](const QString& name) {
    const QFileInfo info(name);
    // A name is free when nothing, not even a dangling link, stands there, or when what stands
    // there can be removed.
    return (!info.exists() && !info.isSymLink()) || QFile::remove(name);
  };
  if (free(FileName))
    return true;
  // E.g. a setup.exe that cannot be removed is tried as "setup (1).exe", "setup (2).exe" and so on
  // up to 1000, and FileName takes the first free one.
  const QString stem = ChangeFileExt(FileName, QString());
  const QString extension = ExtractFileExt(FileName);
  for (int i = 1; i <= 1000; ++i) {
    const QString candidate = QStringLiteral("%1 (%2)%3").arg(stem).arg(i).arg(extension);
    if (free(candidate)) {
      FileName = candidate;
      return true;
    }
  }
  return false;
}

QString UpdateTempFolder(QString& Why) {
  // In portable mode the program's data folder; otherwise the generic cache location, e.g.
  // $XDG_CACHE_HOME on Linux.
  const QString base = IsPortableMode() ? PortableDataFolder()
                                        : QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
  const QString folder = base + u'/' + QFileInfo(ExecutablePath()).completeBaseName();
  const QByteArray path = QFile::encodeName(folder);
  // The folders above it as they are, or made with the umask's rights; only the update folder itself is made private.
  if (!QDir().mkpath(base) || (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)) {
    Why = QStringLiteral("%1 cannot be made: %2").arg(folder, SystemErrorText(errno));
    return {};
  }
  // lstat, not stat, so a symbolic link at the name is seen as a link and not as what it leads to;
  // a name that already existed passed mkdir with EEXIST, so every kind of entry is examined here.
  struct stat seen;
  if (::lstat(path.constData(), &seen) != 0) {
    Why = QStringLiteral("%1: %2").arg(folder, SystemErrorText(errno));
    return {};
  }
  if (S_ISLNK(seen.st_mode)) {
    Why = QStringLiteral("%1 is a symbolic link, which Quillon leaves as it is, with what it leads to; remove the "
                         "link, and Quillon makes a folder of its own there for the next update")
              .arg(folder);
    return {};
  }
  if (!S_ISDIR(seen.st_mode)) {
    Why = QStringLiteral("%1 is not a folder").arg(folder);
    return {};
  }
  // Only the effective user's own folder is accepted, since its rights are changed below.
  if (seen.st_uid != ::geteuid()) {
    Why = QStringLiteral("the folder %1 belongs to another user").arg(folder);
    return {};
  }
  // The rights must be exactly 0700, with no setuid, setgid or sticky bit; e.g. 0755 or 01700 go
  // on to fchmod.
  if ((seen.st_mode & 07777) == 0700)
    return folder;
  // Opened without following a link, and the same folder as seen, so that the rights change on it alone.
  const int opened = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  struct stat held;
  // Device and inode matching the lstat result show that the opened folder is the one examined
  // above, not one put in its place meanwhile.
  const bool same = opened >= 0 && ::fstat(opened, &held) == 0 && held.st_dev == seen.st_dev &&
                    held.st_ino == seen.st_ino;
  const bool privateNow = same && ::fchmod(opened, 0700) == 0;
  // Taken before close, which may change errno; it holds the reason from open, fstat or fchmod.
  const int error = errno;
  if (opened >= 0)
    ::close(opened);
  if (privateNow)
    return folder;
  Why = QStringLiteral("the folder %1 cannot be made private: %2")
            .arg(folder, same || opened < 0 ? SystemErrorText(error) : QStringLiteral("it changed meanwhile"));
  return {};
}

bool OpenWithDefaultBrowser(const QString& Parameters) {
  return BrowseURL(Parameters, false);
}

QString ProgramFileVersion() {
  return QStringLiteral(QUILLON_VERSION);
}

void InstallUpdateChecker() {
  // Each CreateUpdateChecker call then makes a fresh TUpdate, owned by the caller.
  SetUpdateCheckerFactory([] { return std::make_unique<TUpdate>(); });
}

// ---------------------------------------------------------------------------------------------------------------

TUpdate::TUpdate()
    : fBuildNumber(ProgramFileVersion()),
      fPAD(std::make_unique<TTreeFilerNode>()),
      fSoftwareURL(UpdateURL),
      fSoftwareKey(QFileInfo(ExecutablePath()).completeBaseName()),
      fSuffix64(QStringLiteral("_x64")) {
  // Opens the folder as a local file URL with the desktop's default handler.
  OpenFolder = [](const QString& Folder) { return QDesktopServices::openUrl(QUrl::fromLocalFile(Folder)); };
}

TUpdate::~TUpdate() {
  // fThread is a raw owning pointer, so a running check is stopped, waited for and freed here.
  StopCheck();
}

QString TUpdate::PADVersion() const {
  return PADValue(*fPAD, QStringLiteral("Program_Info/Program_Version"));
}

QString TUpdate::ChannelURL(const QString& URL) const {
  return ChannelAddress(URL, fUsePHPDownload);
}

// The first of these nodes that exists wins, even when its text is empty.
QString TUpdate::ChangeNotes() {
  if (fPAD->GetNodeExists(QStringLiteral("MirelChanges")))
    return PADValue(*fPAD, QStringLiteral("MirelChanges"));
  if (fPAD->GetNodeExists(QStringLiteral("TarvexChanges")))
    return PADValue(*fPAD, QStringLiteral("TarvexChanges"));
  return PADValue(*fPAD, QStringLiteral("Program_Descriptions/English/Char_Desc_2000"));
}

QString TUpdate::DownloadLink() {
  const QString link = PADValue(*fPAD, QStringLiteral("Web_Info/Download_URLs/Primary_Download_URL"));
  // E.g. with suffix "_x64", ".../setup.exe" becomes ".../setup_x64.exe".
  return ChangeFileExt(link, fSuffix64 + ExtractFileExt(link));
}

bool TUpdate::DownloadSetup(const std::function<void(int, const QString&, bool&)>& Progress) {
  // Cleared first so that a refusal from an earlier download is not reported for this one.
  fFolderRefusal.clear();
  const QString link = DownloadLink();
  // Checked before the folder is made, so a non-https link creates nothing on disk.
  if (!IsHttps(link))
    return false;
  QString why;
  const QString folder = UpdateTempFolder(why);
  if (folder.isEmpty()) {
    fFolderRefusal = FolderRefusalText(why);
    return false;
  }
  QString fileName = folder + QStringLiteral("/setup.exe");
  // When setup.exe cannot be removed the download goes to "setup (1).exe" and so on, and
  // UpdateFileName holds the name actually used.
  if (!FreeFileName(fileName))
    return false;
  if (!TMirelDownload::DownloadToFile(link, fileName, Progress))
    return false;
  fUpdateFileName = fileName;
  return true;
}

void TUpdate::StopCheck() {
  if (!fThread)
    return;
  TCheckUpdateThread* thread = fThread;
  // Cleared before the stop so that this check's queued CheckDone finds no thread and returns; the
  // number check there covers a later check started meanwhile.
  fThread = nullptr;
  thread->Stop();
  // Blocks the GUI thread until run returns; the stop flag is read at each fetch and in the
  // download's progress callback, which aborts a running download.
  thread->wait();
  delete thread;
}

void TUpdate::Execute(TUpdateOptions Options) {
  // form.Execute in CheckDone runs a nested event loop, so a check started during it, e.g. by a
  // timer, is ignored.
  if (fFormOpen)
    return;
  StopCheck();
  auto* thread = new TCheckUpdateThread(this, Options);
  fThread = thread;
  const uint64_t number = ++fCheckNumber;
  // Queued to fReceiver, so CheckDone runs in the thread that owns the checker, not in the worker;
  // the connection ends with fReceiver when the checker is destroyed.
  QObject::connect(thread, &QThread::finished, &fReceiver, [this, number] { CheckDone(number); },
                   Qt::QueuedConnection);
  thread->start(QThread::LowestPriority);
}

void TUpdate::CheckDone(uint64_t Number) {
  // A check stopped meanwhile was freed by StopCheck and reports nothing.
  if (!fThread || Number != fCheckNumber)
    return;
  // The unique_ptr takes ownership, so the thread is freed on every return below.
  std::unique_ptr<TCheckUpdateThread> thread(fThread);
  fThread = nullptr;
  // finished is emitted just before run fully ends, so wait lets it end before the thread is
  // freed.
  thread->wait();
  fUpdateResult = thread->fResult;
  fMainPADURL = thread->fMainPADURL;
  fBetaPADURL = thread->fBetaPADURL;
  fAlphaPADURL = thread->fAlphaPADURL;
  // A check that failed before loading a version file has no PAD, and the earlier one is kept for
  // the window's texts.
  if (thread->fPAD)
    fPAD = std::move(thread->fPAD);
  const TUpdateOptions options = thread->fOptions;
  // A check that the user asked for says why it found no update folder; one in the background only tells the journal.
  if (!thread->fFolderRefusal.isEmpty() &&
      (options.Contains(TUpdateOption::uoShowAlways) || options.Contains(TUpdateOption::uoDownload)))
    ShowMessage(thread->fFolderRefusal, nullptr);
  // Check decides whether there is anything to show: a wish to see it always, a newer version or a
  // new message.
  if (!thread->fRunForm)
    return;
  // Only a background check finding a new version asks the callback first; a check with
  // uoShowAlways or uoDownload goes straight to the window.
  if (fUpdateResult == TUpdateResult::urNewVersionAvailable && OnUpdateAvailable &&
      !options.Contains(TUpdateOption::uoShowAlways) && !options.Contains(TUpdateOption::uoDownload)) {
    const QString info = Format(UpdateText(12011), {thread->ProgramName, PADVersion()});
    bool openDialog = true;
    OnUpdateAvailable(info, ChangeNotes(), openDialog);
    if (!openDialog)
      return;
  }
  // Set for the whole modal run so that Execute ignores new checks until the window closes.
  fFormOpen = true;
  TUpdateForm form(this);
  form.setWindowTitle(Format(UpdateText(12017), {QApplication::applicationName()}));
  // No update, a newer program, or a window opened only for a message all get the up-to-date
  // heading.
  if (fUpdateResult == TUpdateResult::urNewVersionAvailable)
    form.SetHeading(Format(UpdateText(12011), {thread->ProgramName, PADVersion()}),
                    Format(UpdateText(12012), {fBuildNumber}), UpdateText(12013));
  else
    form.SetHeading(UpdateText(12014), Format(UpdateText(12015), {fBuildNumber, PADVersion()}), UpdateText(12016));
  if (!thread->MessageStr.isEmpty())
    form.SetMessage(thread->MessageCaption, thread->MessageURL, thread->SupportURL, thread->MessageStr);
  form.Execute(options);
  fFormOpen = false;
}

// ---------------------------------------------------------------------------------------------------------------

TCheckUpdateThread::TCheckUpdateThread(TUpdate* aUpdate, TUpdateOptions Options)
    : fOptions(Options),
      fSoftwareURL(aUpdate->fSoftwareURL),
      fSoftwareKey(aUpdate->fSoftwareKey),
      fConfigFile(aUpdate->fConfigFile),
      fBuildNumber(aUpdate->fBuildNumber),
      fUserType(aUpdate->fUserType),
      fUsePHPDownload(aUpdate->fUsePHPDownload) {
  setObjectName(QStringLiteral("CheckUpdateThread"));
}

void TCheckUpdateThread::run() {
  try {
    Check();
  } catch (...) {
    // The check ends silently with the result reached so far.
    fRunForm = false;
  }
  if (fStopped)
    fRunForm = false;
}

bool TCheckUpdateThread::Fetch(const QString& URL, const QString& Name, QString& FileName) {
  // FileName is set even on failure; nothing is fetched when the check is stopped, when the
  // address is not https or when no free name is left.
  FileName = fFolder + u'/' + Name;
  if (fStopped || !IsHttps(URL) || !FreeFileName(FileName))
    return false;
  // Each progress call sets Aborted from the stop flag, so StopCheck cuts a running download
  // short.
  return TMirelDownload::DownloadToFile(URL, FileName,
                                        [this](int, const QString&, bool& Aborted) { Aborted = fStopped; });
}

bool TCheckUpdateThread::KeepMessage(TTreeFilerNode& Config, const QString& Name, const QString& IdName) {
  const TPADMessage message = ReadMessage(*fPAD, Name);
  if (message.Text.isEmpty())
    return false;
  // Each ID is shown once: with 5 stored under IdName, a message with ID 5 is passed by, while one
  // with ID 6 is kept and 6 is stored.
  if (message.ID <= Config.ReadInteger(IdName, 0))
    return false;
  Config.WriteInteger(IdName, message.ID);
  // The ID is saved at once, so the message stays marked as seen even when this check is stopped
  // before its window opens.
  MakeFolderOf(fConfigFile);
  Config.SaveToXML(fConfigFile, false);
  MessageStr = message.Text;
  MessageID = message.ID;
  TTreeFilerNode* node = fPAD->GetNodeByName(Name);
  MessageCaption = node->ReadString(QStringLiteral("Caption"), QString());
  // Entries without a caption or URL caption get the default texts 12009 and 12010.
  if (MessageCaption.isEmpty())
    MessageCaption = UpdateText(12009);
  MessageURL = node->ReadString(QStringLiteral("URLCaption"), QString());
  if (MessageURL.isEmpty())
    MessageURL = UpdateText(12010);
  SupportURL = node->ReadString(QStringLiteral("URL"), QString());
  return true;
}

void TCheckUpdateThread::Check() {
  fRunForm = false;
  // Starts as an error, so a list or version file that fails to load leaves urError, while a
  // failed fetch sets urErrorNoInternet.
  fResult = TUpdateResult::urError;
  // The update folder is made only for a check that fetches the software list.
  if (!IsHttps(fSoftwareURL)) {
    fResult = TUpdateResult::urErrorNoInternet;
    return;
  }
  QString why;
  fFolder = UpdateTempFolder(why);
  if (fFolder.isEmpty()) {
    fFolderRefusal = FolderRefusalText(why);
    // Once a session: a check runs every hour.
    static std::atomic<bool> told{false};
    // exchange returns the old value, so only the first refusal in the process reaches the
    // journal.
    if (!told.exchange(true))
      PrintToJournal(fFolderRefusal);
    return;
  }
  TTreeFilerNode config;
  // Without a config file the stored message IDs count as 0, so any message with a positive ID is
  // new.
  if (!fConfigFile.isEmpty() && QFileInfo::exists(fConfigFile))
    config.LoadFromXML(fConfigFile, false);
  const int64_t exeNumber = VersionToNumber(fBuildNumber);

  QString fileName;
  if (!Fetch(fSoftwareURL, QStringLiteral("$$$0.xml"), fileName)) {
    fResult = TUpdateResult::urErrorNoInternet;
    return;
  }
  TTreeFilerNode software;
  if (!software.LoadFromXML(fileName, false))
    return;
  // Without an entry for the software key the channel addresses stay empty, and the main fetch
  // below fails as no internet.
  if (software.GetNodeExists(fSoftwareKey)) {
    TTreeFilerNode* entry = software.GetNodeByName(fSoftwareKey);
    fMainPADURL = entry->ReadString(QStringLiteral("MAIN"), QString());
    fBetaPADURL = entry->ReadString(QStringLiteral("BETA"), QString());
    fAlphaPADURL = entry->ReadString(QStringLiteral("ALPHA"), QString());
  }
  auto channel = [this](const QString& url) { return ChannelAddress(url, fUsePHPDownload); };

  if (!Fetch(channel(fMainPADURL), QStringLiteral("$$$1.xml"), fileName)) {
    fResult = TUpdateResult::urErrorNoInternet;
    return;
  }
  // A fresh node, reset on a failed load, so CheckDone keeps the checker's earlier PAD.
  fPAD = std::make_unique<TTreeFilerNode>();
  if (!fPAD->LoadFromXML(fileName, false)) {
    fPAD.reset();
    return;
  }
  int64_t padNumber = VersionToNumber(PADValue(*fPAD, QStringLiteral("Program_Info/Program_Version")));
  ProgramName = PADValue(*fPAD, QStringLiteral("Program_Info/Program_Name"));

  // A beta or alpha file replaces the current one only when its version is strictly higher; a
  // missing, unreachable or unreadable one is passed by.
  auto consider = [&](const QString& url, const QString& name) {
    if (url.isEmpty() || !Fetch(channel(url), name, fileName))
      return;
    auto other = std::make_unique<TTreeFilerNode>();
    if (!other->LoadFromXML(fileName, false))
      return;
    const int64_t number = VersionToNumber(PADValue(*other, QStringLiteral("Program_Info/Program_Version")));
    if (number > padNumber) {
      fPAD = std::move(other);
      padNumber = number;
    }
  };
  // utMinor adds the beta channel, utAlpha both beta and alpha; utFull uses the main one alone.
  if (fUserType == TUpdateUserType::utMinor || fUserType == TUpdateUserType::utAlpha)
    consider(fBetaPADURL, QStringLiteral("$$$2.xml"));
  if (fUserType == TUpdateUserType::utAlpha)
    consider(fAlphaPADURL, QStringLiteral("$$$3.xml"));
  if (fStopped)
    return;

  if (!KeepMessage(config, QStringLiteral("Message"), QStringLiteral("LastMessageID")))
    KeepMessage(config, QStringLiteral("Message") + fBuildNumber, QStringLiteral("LastExeMessageID"));

  // E.g. program "1.2.3" (1002003) against version file "1.2.10" (1002010) gives
  // urNewVersionAvailable.
  if (padNumber == exeNumber)
    fResult = TUpdateResult::urNone;
  else if (padNumber < exeNumber)
    fResult = TUpdateResult::urExeIsNewer;
  else
    fResult = TUpdateResult::urNewVersionAvailable;
  if (!fOptions.Contains(TUpdateOption::uoShowAlways) && fResult != TUpdateResult::urNewVersionAvailable &&
      MessageStr.isEmpty())
    return;
  fRunForm = true;
}
