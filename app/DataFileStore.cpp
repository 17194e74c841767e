#include "DataFileStore.h"

#include "QuillonSettingsRules.h"
#include "base/Format.h"
#include "base/ShownText.h"
#include "base/SysUtils.h"
#include "model/QuillonUnit.h"
#include "platform/SingleInstance.h"
#include "treefile/TreeFiler.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QRegularExpression>
#include <QUuid>
#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace {

const QString RecoveryQuestion = QStringLiteral(
    "The application has been closed incorrectly. Would you like to load the recovery file?\r\r"
    "- Press \"Close\" to close Quillon directly\r- Press \"Ignore\" to keep the recovery file aside as a backup");
const QString EmergencyQuestion = QStringLiteral(
    "Quillon could not save its data when the session ended and kept it in \"%s\" (%s). Would you like to load "
    "it?\r\r- Press \"Close\" to close Quillon directly\r- Press \"Ignore\" to keep the copy aside as a backup");
const QString NotRead = QStringLiteral("Cannot read the configuration \"%s\".");
const QString CannotRead = QStringLiteral("Cannot read the configuration \"%s\".\r\nQuillon will be closed.");
const QString CannotReadCopies = QStringLiteral(
    "Cannot read the configuration \"%s\".\r\nLoad one of its complete copies (the damaged file is kept aside as "
    "\"%s\"), or close Quillon.");
const QString DamagedCopies = QStringLiteral(
    "Cannot read the configuration \"%s\".\r\n%s\r\nLoad one of its complete copies (the damaged file is kept aside "
    "as \"%s\"), or close Quillon.");
const QString NotAFileCopies = QStringLiteral(
    "Cannot read the configuration \"%s\".\r\n%s\r\nLoad one of its complete copies (what stands at its name is "
    "kept aside as it is, as \"%s\"), or close Quillon.");
const QString LinkLeadsNowhere = QStringLiteral(
    "It is a symbolic link to \"%s\", where there is no file (a drive or share that is not mounted?): nothing is "
    "written there unless you continue.");
const QString CannotFind = QStringLiteral(
    "Cannot find the configuration \"%s\", please try to locate and restore the file.\r\n"
    "Press \"Close\" to close Quillon.\r\nPress \"Ignore\" to continue with empty configuration");
const QString CannotReach = QStringLiteral(
    "The configuration \"%s\" cannot be reached: %s.\r\nNothing there is changed, and saves fail until it is mended: "
    "mend it, then press \"Retry\".\r\nPress \"Close\" to close Quillon.\r\nPress \"Ignore\" to continue with "
    "empty configuration");
const QString CannotWrite = QStringLiteral(
    "The configuration \"%s\" may not be written: %s (%s).\r\nNothing there is changed unless you choose so.\r\n"
    "Press \"Retry\" once it is mended (its rights given back, or its owner changed).\r\n"
    "Press \"Ignore\" to go on with it as it stands: saves fail until it is mended.\r\n"
    "Press \"Take over\" to make it a file of your own: it is kept aside as \"%s\", and your file takes its place.\r\n"
    "Press \"Close\" to close Quillon.");
const QString CannotWriteImmutable = QStringLiteral(
    "The configuration \"%s\" may not be written: %s (%s).\r\nNothing there is changed unless you choose so.\r\n"
    "Press \"Retry\" once it is mended (its immutable mark taken off, as \"chattr -i\" does; only its owner or an "
    "administrator may).\r\n"
    "Press \"Ignore\" to go on with it as it stands: saves fail until it is mended.\r\n"
    "Press \"Close\" to close Quillon.");
const QString NotTakenOver = QStringLiteral(
    "The configuration \"%s\" could not be kept aside: %s.\r\nSaves fail until it is mended.");
const QString CopyOfAnotherSession = QStringLiteral(
    "Quillon was not closed correctly. The data it held then is in \"%s\" (%s), and %s.\r\r"
    "The configuration \"%s\" %s.\r\r"
    "- Press \"Ignore\" to go on with the configuration: this %s\r"
    "- Press \"OK\" to load the copy instead: %s; this %s\r"
    "- Press \"Close\" to close Quillon directly");
const QString CopyNotKeptAside = QStringLiteral(
    "The copy \"%s\" could not be kept aside as \"%s\": %s.\r\nIt stays where it is, and the next start offers it "
    "again.");
const QString SameCopyNotRemoved = QStringLiteral(
    "The copy \"%s\" holds the same data as \"%s\", but could not be removed: %s.\r\nIt stays where it is.");
const QString NotYourCopy = QStringLiteral(
    "The copy \"%s\" is not yours (%s): it is loaded only if you choose so.");
const QString CopyKept = QStringLiteral("\"%s\" aside as \"%s\"");
const QString DataKept = QStringLiteral("the configuration \"%s\" aside as \"%s\"");
const QString DataRemoved = QStringLiteral("the configuration \"%s\", which holds the same data as \"%s\"");
const QString CopyRemoved = QStringLiteral("\"%s\", which holds the same data as \"%s\"");
// What loading a copy does with it: it goes once the save that places its data has written the configuration; the
// file of a cut save waits for that save under its kept name.
const QString LoadedRemoved = QStringLiteral("\"%s\" once its data is saved as the configuration");
const QString CutLoadedKept =
    QStringLiteral("\"%s\" aside as \"%s\", which goes once its data is saved as the configuration");
const QString CutSaveQuestion = QStringLiteral(
    "A save of Quillon was cut short before it completed, and left the complete file \"%s\" (%s). Would you like "
    "to load it?\r\r- Press \"Close\" to close Quillon directly\r- Press \"Ignore\" to keep the file aside as a "
    "backup");
const QString LoadDoes = QStringLiteral("Loading it %s.");
const QString IgnoreDoes = QStringLiteral("\"Ignore\" %s.");
const QString NewerSince = QStringLiteral(
    "; the configuration has been saved since that session last read or wrote it, and their dates cannot tell "
    "which holds the newer work");
const QString BackupsKeptAside = QStringLiteral(
    "%s keeps the backups that the next saves would write over, and that hold other data, aside: %s.");
const QString BackupsOfCopyStay = QStringLiteral(" A backup that holds the same data as the copy loaded stays.");
const QString CopyDamaged = QStringLiteral("The copy \"%s\" cannot be read either: %s");
const QString CopiesFound = QStringLiteral("\r\n\r\nComplete copies in its folder, newest first:");
const QString RecoveryNameNeeded =
    QStringLiteral(" Saves need its name for their recovery file: the next save puts its own there.");
const QString RecoveryNameBlocked =
    QStringLiteral(" Saves need its name for their recovery file, and fail until it is removed.");
const QString RecoveryDamaged =
    QStringLiteral("The recovery file \"%s\" cannot be read.\r\n%s\r\nThe data file is loaded instead.");
const QString UnreadNode = QStringLiteral(
    "The list \"%s\" holds %s%s, which Quillon does not read (it reads the nodes named \"%s[0]\", \"%s[1]\" and "
    "so on, the last of each number): a save would leave it out.");
const QString UnreadNamedTwice = QStringLiteral(
    "%s holds %s%s and a later node of that name, of which Quillon reads only the last: a save would leave it "
    "out%s.");
const QString UnreadNamedCase = QStringLiteral(
    "%s holds %s%s, which Quillon does not read (it reads the node named \"%s\", in that case): a save would leave "
    "it out%s.");
const QString WithAllItHolds = QStringLiteral(" with all it holds");
const QString MoreUnreadNode = QStringLiteral("1 more node is not read either.");
const QString MoreUnreadNodes = QStringLiteral("%d more nodes are not read either.");
const QString NamedRoot = QStringLiteral(
    "It is a tree file whose first node is named \"%s\", where the first node of a data file of Quillon has no "
    "name: it is no data file of Quillon.");
const QString NoProjects = QStringLiteral(
    "It is a tree file without the node \"Projects\" that every data file of Quillon holds: it is no data file of "
    "Quillon.");
const QString BinaryFailed = QStringLiteral("Write binary data to stream failed...");
const QString XmlFailed = QStringLiteral("Write xml data to stream failed, switch to binary mode...");
const QString RecoveryNotRemoved = QStringLiteral("Cannot remove the recovery file \"%s\"...");
const QString CannotRemove = QStringLiteral("Cannot remove existing file...");
const QString NotSaved = QStringLiteral("File did not save (medium not writable?)...");
const QString ExitSaveFailed = QStringLiteral(
    "Quillon could not save your data.\r\n%s\r\n\r\nRetry, save the data into another folder, or quit without "
    "saving: the changes since the last save will then be lost.");
const QString NotSerialized = QStringLiteral(
    "Quillon could not save your data: the changes since the last save are lost.\r\n%s");
const QString SessionEndNotSaved = QStringLiteral("Quillon could not save your data when the session ended.\r\n%s");
const QString EmergencyCopyKept = QStringLiteral("Your data was kept in \"%s\": the next start offers to load it.");
const QString NoEmergencyCopy = QStringLiteral("No emergency copy could be written: %s");
const QString NoCopyBeyondLimit = QStringLiteral(
    "No emergency copy can be written: the data is larger than the largest file this process may write (its file "
    "size limit, ulimit -f).");
const QString ChangesLost = QStringLiteral("The changes since the last save, %s, are lost.");
const QString ChangesMayBeLost = QStringLiteral(
    "The changes since the last save, %s, may be lost: this start did not write the data file, and what it lacks "
    "cannot be told.");
const QString NothingLost = QStringLiteral("Nothing has changed since the last save, %s: nothing is lost.");
const QString DataLost = QStringLiteral("The data is lost: it was never saved.");
const QString SavedElsewhere = QStringLiteral(
    "Your data was saved to \"%s\".\r\nAt its next start Quillon reads \"%s\": to go on with the saved data, "
    "put the saved file in its place first.");

constexpr int MaxCopiesOffered = 5;

// The model's counter of identifiers in the data tree (TDataFileStore::TFileCounters).
const QString LastIDKey = QStringLiteral("Last");
// The mark of a session that did not begin from the data file at its name (TDataFileStore::TBegun).
const QString BegunWithoutKey = QStringLiteral("BegunWithoutDataFile");
const QString BegunFromKey = QStringLiteral("BegunFromCopy");
const QString BegunFromDataKey = QStringLiteral("BegunFromDataFile");
// The mark of the save that wrote a file, written first after the version, so that it stands at the file's head.
const QString SaveMarkKey = QStringLiteral("SaveMark");

// Whether what stands at a data file's name holds, or may hide, the user's data: a file (readable or not), a name
// the system refuses, a link to where nothing is (yet). Nothing, and a folder, socket or FIFO, hold none.
bool HoldsData(const TStanding& standing) {
  return standing.kind != TStanding::skNothing && standing.kind != TStanding::skNotRegular;
}

// A version text from the file becomes part of a file name: keep it a plain name.
QString SafeNamePart(const QString& text) {
  QString s = text;
  for (QChar& c : s)
    if (c.unicode() < 0x20 || c == u'/' || c == u'\\')
      c = u'_';
  return s;
}

// A file and what the system said about it.
QString Reason(const QString& file, const QString& error) {
  return Format(QStringLiteral("\"%s\": %s"), {ShownPath(file), error.isEmpty() ? QStringLiteral("unknown error") : error});
}

QString WithReason(const QString& text, const QString& reason) {
  return reason.isEmpty() ? text : text + QStringLiteral("\r\n") + reason;
}

QString WithParagraph(const QString& text, const QString& paragraph) {
  return paragraph.isEmpty() ? text : text + QStringLiteral("\r\n\r\n") + paragraph;
}

QString FileDate(const QString& file) {
  return QFileInfo(file).lastModified().toString(QStringLiteral("yyyy-MM-dd hh:mm"));
}

// "a", "a and b", "a, b and c".
QString Enumeration(const QStringList& items) {
  return items.size() < 2 ? items.join(QString())
                          : items.mid(0, items.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") +
                                items.last();
}

// What an answer does with the files a start found (CopyKept, DataKept, CopyRemoved): "keeps A aside as B and C aside
// as D, and removes E, which holds the same data as F". Empty where it does nothing with them.
QString FatesText(const QStringList& kept, const QStringList& removed) {
  QStringList parts;
  if (!kept.isEmpty())
    parts << QStringLiteral("keeps ") + Enumeration(kept);
  if (!removed.isEmpty())
    parts << QStringLiteral("removes ") + Enumeration(removed);
  return parts.join(QStringLiteral(", and "));
}

// Whether a write failed as its file would grow beyond the process's file size limit (ulimit -f): a file of the same
// bytes is refused so wherever it is written.
bool BeyondFileSizeLimit(const QString& reason) {
  return reason == SystemErrorText(EFBIG);
}

// Makes folder and the folders above it that are missing; false with the system's reason.
bool MakeFolder(const QString& folder, QString& error) {
  const QFileInfo info(QDir::cleanPath(folder));
  if (info.isDir())
    return true;
  const QString parent = info.absolutePath();
  if (!QFileInfo::exists(parent) && parent != info.absoluteFilePath() && !MakeFolder(parent, error))
    return false;
  // The user's own, as copies of the data need (IsPrivateFolder).
  if (::mkdir(QFile::encodeName(info.absoluteFilePath()).constData(), 0700) == 0)
    return true;
  const int reason = errno;
  if (QFileInfo(info.absoluteFilePath()).isDir())  // made meanwhile
    return true;
  error = SystemErrorText(reason);
  return false;
}

// A folder of the user's own in a shared folder (InSharedFolder) for the emergency copy of dataFile: the first of
// folder's names (OwnFolderNames) that is one, or where nothing stands, made there and judged again without following
// what stands there then (another user may have put something there just before), and where the copy's name holds a
// copy or nothing. What stands in the way at a name, or at the copy's name in a folder of the user's own (a link, a
// FIFO, a folder: NotACopyText), is told, and the next name is taken. Empty where none serves.
QString OwnFolderIn(const QString& folder, const QString& dataFile, QStringList& told) {
  for (const QString& name : OwnFolderNames(folder)) {
    QString why;
    bool own = IsOwnPrivateFolder(name, why);
    if (!own && why.isEmpty()) {
      if (::mkdir(QFile::encodeName(name).constData(), 0700) != 0 && errno != EEXIST) {
        told << Format(NoEmergencyCopy, {Reason(name, SystemErrorText(errno))});
        return {};
      }
      own = IsOwnPrivateFolder(name, why);
    }
    if (own && (why = NotACopyText(EmergencyCopyName(dataFile, name))).isEmpty())
      return name;
    if (!why.isEmpty())
      TellOnce(told, why);
  }
  return {};
}

// The folder the emergency copy of dataFile goes into for one of the folders given, made where it is missing: only a
// folder of the user's own that no other user may write, as a start judges it (PrivateFolders), since another user
// could take the copy away or plant one for the next start; in a shared folder, one the user makes there
// (OwnFolderIn). A folder yet to be made is judged before it is made, by the folder above it; where nothing on its way
// can be reached, making it tells the system's reason. Empty where none serves, with why in told.
QString EmergencyFolder(const QString& folder, const QString& dataFile, QStringList& told) {
  if (InSharedFolder(folder))
    return OwnFolderIn(folder, dataFile, told);
  QString why, error;
  bool reached = true;
  const bool mine = IsPrivateFolder(folder, why, &reached);
  if (!mine && reached) {
    TellOnce(told, why);
    return {};
  }
  if (!MakeFolder(folder, error)) {
    told << Format(NoEmergencyCopy, {Reason(folder, error)});
    return {};
  }
  if (!mine && !IsPrivateFolder(folder, why)) {
    TellOnce(told, why);
    return {};
  }
  return folder;
}

// Whether the file (through symbolic links) is marked immutable: nobody may write, rename or remove it.
bool IsImmutable(const QString& file) {
  const int handle = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (handle < 0)
    return false;
  int flags = 0;
  const bool immutable = ::ioctl(handle, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_IMMUTABLE_FL) != 0;
  ::close(handle);
  return immutable;
}

// Whether `file` is a symbolic link to a regular file.
bool IsLinkToFile(const QString& file) {
  const QFileInfo info(file);
  return info.isSymLink() && info.isFile();
}

std::function<QString()>& SaveMarkSource() {
  static std::function<QString()> source;
  return source;
}

// A new save's mark: 32 hexadecimal digits, told from every other save's.
QString NewSaveMark() {
  return SaveMarkSource() ? SaveMarkSource()() : QUuid::createUuid().toString(QUuid::Id128);
}

// Takes what is written to it as long as it is the bytes of a file, in order, and keeps none of them: a write that
// differs fails, which ends the writing of a tree at the first difference.
class TSameAsFile : public QIODevice {
public:
  explicit TSameAsFile(const QString& fileName) {
    fDiffers = !OpenRegular(fileName, fFile);
    open(QIODevice::WriteOnly | QIODevice::Unbuffered);
  }
  // Whether everything written was the file's bytes, and all of them.
  bool Same() const { return !fDiffers && fFile.atEnd(); }

protected:
  qint64 readData(char*, qint64) override { return -1; }
  qint64 writeData(const char* data, qint64 size) override {
    fRead.resize(static_cast<qsizetype>(size));
    fDiffers = fDiffers || fFile.read(fRead.data(), size) != size ||
               std::memcmp(fRead.constData(), data, static_cast<size_t>(size)) != 0;
    return fDiffers ? -1 : size;
  }

private:
  QFile fFile;
  QByteArray fRead;
  bool fDiffers = false;
};

}  // namespace

void SetSaveMarkSource(std::function<QString()> source) {
  SaveMarkSource() = std::move(source);
}

TDataFileStore::TDataFileStore(TDataFileHost& host, TFileWriter writer, TFileCloner cloner, TFileMover mover)
    : fHost(host), fWriter(std::move(writer)), fCloner(std::move(cloner)), fMover(std::move(mover)),
      fNotifier(std::make_unique<QObject>()), fCopies(fWriter) {
  using TPlainWriter = bool (*)(const QString&, const QByteArray&, QString&);
  const TPlainWriter* plain = fWriter.target<TPlainWriter>();
  fStreams = plain && *plain == &WriteFileAtomic;
}

TDataFileStore::~TDataFileStore() {
  if (!fBackground.joinable())
    return;
  {
    const std::lock_guard<std::mutex> lock(fStepLock);
    fAbandon = true;  // a save that has not taken the model yet ends without one
  }
  fStepChanged.notify_all();
  fBackground.join();
}

// A data file's tree: the unnamed root of the tree form (in XML the element NODE without a name) holding the
// projects. A well-formed file of another kind is none, however it parses.
bool IsDataTree(const TTreeFilerNode& tree) {
  if (!tree.Name().isEmpty())
    return false;
  for (int i = 0; i < tree.NodeCount(); ++i)
    if (tree.GetNodeByIndex(i)->HasName(u"Projects"))
      return true;
  return false;
}

bool ReadDataTree(const QString& fileName, TTreeFilerNode& tree) {
  return ReadTreeFile(fileName, tree) && IsDataTree(tree);
}

bool ReadDataTree(const QByteArray& bytes, TTreeFilerNode& tree) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  const bool read = IsXMLData(bytes) ? tree.LoadFromXML(buffer, false) : tree.LoadFromBinary(buffer);
  return read && IsDataTree(tree);
}

bool ReadTreeFile(const QString& fileName, TTreeFilerNode& tree, TDataState* read, QString* reason) {
  // Only a regular file is read: a FIFO or a device at the name would block the read, or never end it.
  // Summed on the way: what the file held, told from its later states without reading it again.
  TSummingReader file;
  if (!file.OpenRegular(fileName)) {
    const int error = errno;
    if (reason)
      *reason = QFileInfo(fileName).isFile() ? SystemErrorText(error) : QStringLiteral("It is no regular file.");
    return false;
  }
  file.SetSumming(read != nullptr);
  const QString before = FileStateText(fileName);
  const bool xml = IsXMLData(file.peek(128));
  if (!(xml ? tree.LoadFromXML(file, false, reason) : tree.LoadFromBinary(file, reason)))
    return false;
  if (read) {
    const QString sum = file.Finish();
    *read = {before, {}, FileStateText(fileName) == before ? sum : QString()};
  }
  return true;
}

namespace {

bool SameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// What tells a file that another program replaced or wrote meanwhile from the same file.
struct TFileState {
  TFileVersion version;
  timespec changed{};

  static TFileState Of(const QString& file) {
    TFileState state;
    struct stat info {};
    if (::stat(QFile::encodeName(file).constData(), &info) == 0) {
      state.version = TFileVersion::Of(info);
      state.changed = info.st_ctim;
    }
    return state;
  }
  bool operator==(const TFileState& other) const {
    return version == other.version && SameTime(changed, other.changed);
  }
};

}  // namespace

TFileVersion TFileVersion::Of(const struct stat& info) {
  return {info.st_dev, info.st_ino, info.st_size, info.st_mtim};
}

TFileVersion TFileVersion::Of(const QString& file) {
  struct stat info {};
  return ::stat(QFile::encodeName(file).constData(), &info) == 0 ? Of(info) : TFileVersion();
}

TFileVersion TFileVersion::Of(int handle) {
  struct stat info {};
  return ::fstat(handle, &info) == 0 ? Of(info) : TFileVersion();
}

bool TFileVersion::operator==(const TFileVersion& other) const {
  return device == other.device && inode == other.inode && size == other.size && SameTime(modified, other.modified);
}

// A file that another program writes or replaces while it is read is read again once it is done (four attempts,
// a little longer apart each time); a file that reads the same each time is refused at the first.
bool TDataFileStore::LoadWithRetries(const QString& fileName, TTreeFilerNode& tree, QString& reason) {
  for (int attempt = 1; attempt <= 4; ++attempt) {
    const TFileState before = TFileState::Of(fileName);
    reason.clear();
    if (ReadLooking(fileName, tree, &fRead, &reason))
      return true;
    if (TFileState::Of(fileName) == before)
      return false;
    fHost.ProcessMessages(1 << attempt);
  }
  return false;
}

TStartLook TDataFileStore::StartLook(TStartStep step) {
  return TStartLook([this, step] { return !fHost.EndRequested(step); });
}

bool TDataFileStore::ReadLooking(const QString& fileName, TTreeFilerNode& tree, TDataState* read, QString* reason) {
  const TStartLook look = StartLook(TStartStep::ssRead);
  return ReadTreeFile(fileName, tree, read, reason);
}

bool TDataFileStore::ReadDataLooking(const QString& fileName, std::unique_ptr<TTreeFilerNode>& tree, QString* why) {
  QString reason;
  if (ReadLooking(fileName, *tree, nullptr, &reason))
    reason = DataDamage(fileName, tree);
  else if (reason.isEmpty())
    reason = QStringLiteral("unknown error");
  if (why)
    *why = reason;
  return reason.isEmpty();
}

QString TDataFileStore::DataDamage(const QString& fileName, std::unique_ptr<TTreeFilerNode>& tree) {
  if (!tree->Name().isEmpty())
    return Format(NamedRoot, {OneLineReferences(tree->Name())});
  if (const QString unread = UnreadText(fileName, tree); !unread.isEmpty())
    return unread;
  return IsDataTree(*tree) ? QString() : NoProjects;
}

QString TDataFileStore::UnreadText(const QString& fileName, std::unique_ptr<TTreeFilerNode>& tree) {
  constexpr size_t kTold = 3;
  // In the order of the file, the first few told with where they stand.
  struct TTold {
    std::vector<int> path;
    TQuillonUnreadNode node;
    QString what;
  };
  std::vector<TTold> told;
  for (const TQuillonUnreadNode& node : TQuillon::UnreadNodes(*tree)) {
    const QString name = node.node->Name();
    told.push_back({node.node->Path(), node,
                    name.isEmpty() ? QStringLiteral("a node without a name")
                                   : Format(QStringLiteral("the node \"%s\""), {OneLineReferences(name)})});
  }
  if (told.empty())
    return {};
  std::sort(told.begin(), told.end(), [](const TTold& a, const TTold& b) { return a.path < b.path; });
  tree = std::make_unique<TTreeFilerNode>();
  const size_t shown = std::min(told.size(), kTold);
  std::vector<std::vector<int>> paths;
  for (size_t i = 0; i < shown; ++i)
    paths.push_back(told[i].path);
  const bool xml = IsXMLFile(fileName);
  std::vector<int> lines(shown, 0);
  if (QFile file(fileName); xml && file.open(QIODevice::ReadOnly)) {
    const TStartLook look = StartLook(TStartStep::ssRead);
    lines = XMLNodeLines(file, paths);
  }
  QStringList text;
  for (size_t i = 0; i < shown; ++i) {
    const TTold& node = told[i];
    const QString place = !xml           ? Format(QStringLiteral(" as its node %d"), {node.path.back() + 1})
                          : lines[i] > 0 ? Format(QStringLiteral(" on line %d"), {lines[i]})
                                         : QString();
    const TQuillonUnreadNode& unread = node.node;
    if (!unread.named) {
      text << Format(UnreadNode, {unread.list, node.what, place, unread.entry, unread.entry});
      continue;
    }
    const QString holder = unread.list.isEmpty()
                               ? QStringLiteral("The data file")
                               : Format(QStringLiteral("The node \"%s\""), {OneLineReferences(unread.list)});
    const QString all = unread.holds ? WithAllItHolds : QString();
    text << (unread.twice ? Format(UnreadNamedTwice, {holder, node.what, place, all})
                          : Format(UnreadNamedCase, {holder, node.what, place, unread.entry, all}));
  }
  if (told.size() == shown + 1)
    text << MoreUnreadNode;
  else if (told.size() > shown)
    text << Format(MoreUnreadNodes, {static_cast<int64_t>(told.size() - shown)});
  return text.join(u' ');
}

void TDataFileStore::TerminateOnLoadFailure() {
  fLoadFailTerminated = true;
  fHost.Terminate();
}

bool TDataFileStore::EndsLoad() {
  if (!fHost.EndRequested(TStartStep::ssBetween))
    return false;
  TerminateOnLoadFailure();
  return true;
}

void TDataFileStore::KeepAside(const QString& file, const QString& suffix) {
  fCopies.Move(file, AsideName(file, suffix + AsideStamp(), QStringLiteral(".bak")));
}

TDataFileStore::TBegun TDataFileStore::TBegun::Of(TTreeFilerNode& tree) {
  if (!tree.ReadBool(BegunWithoutKey, false))
    return {};
  return {true, tree.ReadString(BegunFromKey, {}), tree.ReadString(BegunFromDataKey, {})};
}

void TDataFileStore::TBegun::WriteTo(TTreeFilerNode& tree) const {
  if (!without)
    return;
  tree.WriteBool(BegunWithoutKey, true);
  if (!copy.isEmpty())
    tree.WriteString(BegunFromKey, copy);
  if (!data.isEmpty())
    tree.WriteString(BegunFromDataKey, data);
}

bool TDataFileStore::KeepCopyAside(const QString& copy, const QString& kept) {
  QString error;
  const QString dataFile = fHost.ProjectFileName();
  if (fCopies.KeepBeside(copy, kept, dataFile, &error, StandingDataFile(dataFile)))
    return true;
  fHost.ShowError(Format(CopyNotKeptAside, {ShownPath(copy), ShownPath(kept), error}));
  return false;
}

QString TDataFileStore::CopyQuestion(const QString& copy, const TBegun& begun, bool descends, bool earlier,
                                     const QString& dataFile, const TStanding& standing, const QString& instead,
                                     const QString& ignoreDoes, const QString& loadDoes) {
  QString began =
      !begun.without ? QStringLiteral("that session began from the configuration")
      : descends
          ? Format(QStringLiteral("that session began from the copy \"%s\" of the configuration as it stands"),
                   {ShownPath(begun.copy)})
      : begun.copy.isEmpty()
          ? QStringLiteral("that session did not begin from the configuration: it went on with an empty one")
          : Format(QStringLiteral("that session did not begin from the configuration but from the copy \"%s\""),
                   {ShownPath(begun.copy)});
  if (earlier)
    began += NewerSince;
  QString stands;
  switch (standing.kind) {
  case TStanding::skDanglingLink:
    stands = Format(QStringLiteral("is a symbolic link to \"%s\", where there is no file (a drive or share that is "
                                   "not mounted?)"),
                    {ShownPath(standing.where)});
    break;
  case TStanding::skUnwritable:
    stands = Format(QStringLiteral("stands at its name, saved %s, but may not be written: %s (%s)"),
                    {FileDate(dataFile), standing.reason, OwnerText(dataFile)});
    break;
  case TStanding::skFile:
    stands = Format(QStringLiteral("stands at its name, saved %s"), {FileDate(dataFile)});
    break;
  default:
    stands = Format(QStringLiteral("stands at its name but cannot be reached: %s"), {standing.reason});
    break;
  }
  return Format(CopyOfAnotherSession,
                {ShownPath(copy), FileDate(copy), began, ShownPath(dataFile), stands, ignoreDoes, instead, loadDoes});
}

bool TDataFileStore::OfferUnsavedCopy(QString& fileName, std::unique_ptr<TTreeFilerNode>& tree, bool& treeLoaded) {
  const QString dataFile = fHost.ProjectFileName();
  const QString recovery = RecoveryName(dataFile);
  const QStringList folders = fHost.EmergencyFolders();
  // Each copy found with the name it is kept aside under, named once: the question tells the names its answers use.
  // All go beside the data file, where the copies are listed and offered: the recovery file, the emergency copies,
  // older emergency copies kept where the data folder took none, and the complete files of saves cut at their rename.
  const QString stamp = AsideStamp();
  QList<TFoundCopy> aside;
  QStringList names;
  const auto add = [&](const QString& file, const QString& like, const QString& suffix) {
    for (const TFoundCopy& found : std::as_const(aside))
      if (found.file == file)
        return;
    names << AsideName(like, suffix + stamp, QStringLiteral(".bak"), names);
    aside.append({file, names.last(), {}});
  };
  // What is no copy at a copy's name (a FIFO, a folder, a link, a file whose head is no data file's), and a folder
  // that others may write, are told once, each in a paragraph of its own, and neither offered, moved nor removed.
  QStringList told;
  if (const QString notACopy = NotACopyText(recovery); !notACopy.isEmpty())
    told << notACopy + (QFileInfo(recovery).isDir() && !QFileInfo(recovery).isSymLink() ? RecoveryNameBlocked
                                                                                         : RecoveryNameNeeded);
  else if (QFileInfo::exists(recovery))
    add(recovery, recovery, QStringLiteral("_recovery_"));
  for (const QString& copy : TDataFileCopies::CopiesElsewhere(dataFile, folders, &told))
    add(copy, dataFile, QStringLiteral("_emergency_"));
  for (const QString& backup : SavedOverNames(dataFile))
    if (const QString notACopy = NotACopyText(backup); !notACopy.isEmpty())
      told << notACopy;
  // The temporaries of writes cut short, by their bytes: offered where one is the only whole copy of them, removed
  // where they stand whole elsewhere, else told. A cut save where no data file stands and nothing else was found is
  // offered by the missing file's question.
  QStringList cut;
  QString standingData = fileName;
  if (fHost.HoldsDataFolder() && (!aside.isEmpty() || DataFileStanding(standingData).kind != TStanding::skNothing))
    for (const auto& [file, target] : fCopies.Temporaries(dataFile, folders)) {
      QString what;
      switch (fCopies.FateOfTemporary(file, target, dataFile, folders, &what)) {
      case TDataFileCopies::TTemporaryFate::tfOffer:
        cut << file;
        add(file, CutSaveBase(target, dataFile), QStringLiteral("_cut_save_"));
        break;
      case TDataFileCopies::TTemporaryFate::tfRemove:
        QFile::remove(file);
        break;
      case TDataFileCopies::TTemporaryFate::tfLeave:
        told << what;
        break;
      }
    }
  if (!told.isEmpty())
    fHost.ShowInformation(told.join(QStringLiteral("\r\n\r\n")));
  if (aside.isEmpty())
    return true;
  // The newest is offered; an emergency copy is written after the recovery file of the same failed save.
  const auto modified = [](const QString& file) { return QFileInfo(file).lastModified(); };
  std::stable_sort(aside.begin(), aside.end(),
                   [&](const TFoundCopy& a, const TFoundCopy& b) { return modified(a.file) > modified(b.file); });
  if (aside.size() > 1 && aside[0].file == recovery && modified(aside[0].file) == modified(aside[1].file))
    aside.swapItemsAt(0, 1);
  // No copy is kept twice: one of the same bytes as a copy found before it (the recovery file and the emergency copy
  // of one failed save), or as a copy kept already, goes.
  for (qsizetype i = 0; i < aside.size(); ++i) {
    for (qsizetype j = 0; j < i && aside[i].same.isEmpty(); ++j)
      if (fCopies.SameBytes(aside[i].file, aside[j].file))
        aside[i].same = aside[j].file;
    if (aside[i].same.isEmpty())
      aside[i].same = fCopies.CopyHolding(aside[i].file, dataFile, TDataFileCopies::TKept::kDated);
  }
  QString offered = aside.first().file;
  // The backups that keeping file aside as kept removes: those that hold its bytes, which kept then holds (each file
  // of data is kept once: KeepBeside).
  const auto backupsGoing = [&](const QString& file, const QString& kept, QStringList& removes) {
    for (const QString& backup : fCopies.CopiesHolding(file, dataFile, TDataFileCopies::TKept::kBackups))
      TellOnce(removes, Format(CopyRemoved, {ShownPath(backup), ShownPath(kept)}));
  };
  // What becomes of the other copies found, which Ignore and OK do alike, and Close does not.
  QStringList othersKept, othersRemoved;
  for (const TFoundCopy& other : aside.mid(1)) {
    if (other.same.isEmpty()) {
      othersKept << Format(CopyKept, {ShownPath(other.file), ShownPath(other.kept)});
      backupsGoing(other.file, other.kept, othersRemoved);
    } else {
      othersRemoved << Format(CopyRemoved, {ShownPath(other.file), ShownPath(other.same)});
    }
  }
  // A copy of the same bytes as another is removed, never copied again where it cannot be.
  const auto keepAside = [this](const TFoundCopy& copy) {
    if (copy.same.isEmpty())
      return KeepCopyAside(copy.file, copy.kept);
    if (::unlink(QFile::encodeName(copy.file).constData()) != 0)
      fHost.ShowError(Format(SameCopyNotRemoved, {ShownPath(copy.file), ShownPath(copy.same), SystemErrorText(errno)}));
    return false;
  };

  // What stands at the data file's name, and which state of it the copy's session last had, decide the question.
  QString standingName = fileName;
  const TStanding standing = DataFileStanding(standingName);
  auto copyTree = std::make_unique<TTreeFilerNode>();
  QString copyWhy;
  const bool copyReads = ReadDataLooking(offered, copyTree, &copyWhy);
  if (!copyReads && fHost.EndRequested(TStartStep::ssBetween))
    return false;
  const TBegun begun = copyReads ? TBegun::Of(*copyTree) : TBegun();
  const TDataState recorded = copyReads ? TDataState::Of(*copyTree) : TDataState();
  const bool holds = HoldsData(standing);
  // The copy holds newer work of the data file as it stands: its session last read or wrote it so (a copy of an
  // older program: its session began from a copy of it).
  const bool current = holds && recorded.Is(standingName);
  const bool descends = holds && !recorded.Known() && begun.without && !begun.data.isEmpty() &&
                        Fingerprint(standingName) == begun.data;
  // The data file was written since the copy's session last had it.
  const bool earlier = holds && recorded.Known() && !current;
  const bool blocked = standing.Blocks() && standing.kind != TStanding::skNotRegular;
  const bool asks = holds && (blocked || earlier || (!recorded.Known() && begun.without && !descends));
  // A copy that is not the user's own is never loaded by a default.
  const bool foreign = !IsOwnFile(offered);
  // One of the same bytes as a copy kept already goes where it is: the answers name that copy.
  if (!aside.first().same.isEmpty())
    aside.first().kept = aside.first().same;
  // What stands at the name goes aside for a copy loaded in its place: a file under the copy's dated name, a
  // folder, socket or FIFO under its own. A link to nowhere stays, and the copy is saved where it leads.
  QString keptData;
  if (standing.kind == TStanding::skNotRegular)
    keptData = AsideName(standingName, QStringLiteral("_kept_") + stamp, ExtractFileExt(standingName), names);
  else if (standing.kind == TStanding::skFile || standing.kind == TStanding::skUnopenable ||
           standing.kind == TStanding::skUnwritable)
    keptData = AsideName(standingName, QStringLiteral("_recovery_backup_") + stamp, QStringLiteral(".bak"), names);

  using A = TDataFileHost::TRecoveryAnswer;
  // What goes aside with the copy loaded: the data file, the other copies found.
  QStringList keptToo;
  if (!keptData.isEmpty())
    keptToo << standingName;
  for (const TFoundCopy& other : aside.mid(1))
    if (other.same.isEmpty())
      keptToo << other.file;
  const QString backups = BackupsAsideText(QStringLiteral("Loading the copy"), offered, keptToo);
  // What each answer does with the copy offered, before the others: Ignore keeps it aside, or removes it where a copy
  // kept holds its bytes already. Loading it removes it once its data is saved as the configuration; the file of a
  // cut save waits for that save under its kept name, or goes at once where a copy kept holds its bytes; a copy that
  // cannot be read is kept aside as Ignore keeps it.
  const TFoundCopy& first = aside.first();
  const bool twin = !first.same.isEmpty();
  QStringList loadKeeps = othersKept, loadRemoves = othersRemoved, ignoreKeeps = othersKept,
              ignoreRemoves = othersRemoved;
  const QString ignored = twin ? Format(CopyRemoved, {ShownPath(offered), ShownPath(first.same)})
                               : Format(CopyKept, {ShownPath(offered), ShownPath(first.kept)});
  (twin ? ignoreRemoves : ignoreKeeps).prepend(ignored);
  if (!twin)
    backupsGoing(offered, first.kept, ignoreRemoves);
  if (!copyReads) {
    (twin ? loadRemoves : loadKeeps).prepend(ignored);
    if (!twin)
      backupsGoing(offered, first.kept, loadRemoves);
  } else if (cut.contains(offered) && !twin) {
    loadKeeps.prepend(Format(CutLoadedKept, {ShownPath(offered), ShownPath(first.kept)}));
    backupsGoing(offered, first.kept, loadRemoves);
  } else {
    loadRemoves.prepend(twin && cut.contains(offered) ? ignored : Format(LoadedRemoved, {ShownPath(offered)}));
  }
  // The data file put aside for the copy loaded (PutReplacedAside): a file of the same bytes as a copy kept already
  // goes, else it is kept under its dated name with the backups of its bytes gone; a link stays, and a copy of what it
  // leads to is kept.
  const QString dataTwin = keptData.isEmpty() || IsLinkToFile(standingName)
                               ? QString()
                               : fCopies.CopyHolding(standingName, dataFile, TDataFileCopies::TKept::kDated);
  if (!keptData.isEmpty() && dataTwin.isEmpty() && !IsLinkToFile(standingName))
    backupsGoing(standingName, keptData, loadRemoves);
  QString question;
  if (asks) {
    const QString instead =
        keptData.isEmpty() ? QStringLiteral("the copy is saved as the configuration")
        : dataTwin.isEmpty()
            ? Format(QStringLiteral("the configuration is kept aside as \"%s\", and the copy takes its place"),
                     {ShownPath(keptData)})
            : Format(QStringLiteral("the configuration goes, as \"%s\" holds the same data, and the copy takes its "
                                    "place"),
                     {ShownPath(dataTwin)});
    question = CopyQuestion(offered, begun, current || descends, earlier, standingName, standing, instead,
                            FatesText(ignoreKeeps, ignoreRemoves), FatesText(loadKeeps, loadRemoves));
  } else {
    question = offered == recovery ? RecoveryQuestion
               : cut.contains(offered) ? Format(CutSaveQuestion, {ShownPath(offered), FileDate(offered)})
                                       : Format(EmergencyQuestion, {ShownPath(offered), FileDate(offered)});
    // Each answer's moves in a sentence of its own: loading the copy, and Ignore; Close moves nothing.
    if (!dataTwin.isEmpty())
      loadRemoves.prepend(Format(DataRemoved, {ShownPath(standingName), ShownPath(dataTwin)}));
    else if (!keptData.isEmpty())
      loadKeeps.prepend(Format(DataKept, {ShownPath(standingName), ShownPath(keptData)}));
    question = WithParagraph(question, Format(LoadDoes, {FatesText(loadKeeps, loadRemoves)}) + u' ' +
                                           Format(IgnoreDoes, {FatesText(ignoreKeeps, ignoreRemoves)}));
  }
  if (foreign)
    question = WithParagraph(Format(NotYourCopy, {ShownPath(offered), OwnerText(offered)}), question);
  switch (fHost.AskLoadRecovery(WithParagraph(question, backups), asks || foreign ? A::raIgnore : A::raLoad)) {
  case A::raClose:
    return false;
  case A::raIgnore:
    for (const auto& copy : aside)
      keepAside(copy);
    return true;
  case A::raLoad:
    break;
  }
  if (!copyReads) {
    fHost.ShowError(Format(RecoveryDamaged, {ShownPath(offered), Reason(offered, copyWhy)}));
    // Kept for whatever can be read from it by hand; the next save would otherwise remove it.
    keepAside(aside.first());
    return true;
  }
  tree = std::move(copyTree);
  treeLoaded = true;
  for (const TFoundCopy& copy : aside.mid(1))
    keepAside(copy);
  // The file of a cut save is loaded under its kept name, where no save's clearing of temporaries takes it; where a
  // copy kept holds its bytes already, it goes at once, and the data is that copy's, which stays.
  const bool cutLoaded = cut.contains(offered);
  if (cutLoaded && (keepAside(first) || twin))
    offered = first.kept;
  // The data file is moved aside only once the copy has been read.
  if (!keptData.isEmpty())
    PutReplacedAside(standingName, keptData);
  // A copy the user chose in the data file's place is the session's data; where the data file could not be put
  // aside, or a copy of a session without it was loaded where nothing stands, the mark stays with the session.
  // Where the copy came of the data file as it stands, that state is the session's own.
  if (HoldsData(StandingAt(standingName)) && standing.kind != TStanding::skDanglingLink) {
    fBegun = {true, offered, begun.without ? begun.data : QString()};
    if (current)
      fDataState = TDataState::OfFile(standingName, recorded.mark,
                                      recorded.sum.isEmpty() ? FileSum(standingName) : recorded.sum);
    else if (!asks || descends)
      fDataState = TDataState::OfFile(standingName, HeadMark(standingName), FileSum(standingName));
  } else {
    fBegun = asks ? TBegun() : begun;
  }
  if (offered != recovery && !(cutLoaded && twin))
    fLoadedCopy = offered;
  fileName = offered;
  return true;
}

QList<std::pair<QString, QString>> TDataFileStore::CompleteCopies(const QString& dataFile) {
  QList<std::pair<QString, QString>> copies;
  const QFileInfo data(dataFile);
  const QFileInfoList entries = QDir(data.absolutePath())
                                    .entryInfoList({data.completeBaseName() + u'*'}, QDir::Files, QDir::Time);
  for (const QFileInfo& entry : entries) {
    if (copies.size() == MaxCopiesOffered)
      break;
    if (entry.absoluteFilePath() == data.absoluteFilePath() || entry.suffix() == QStringLiteral("lock") ||
        !LooksComplete(entry.absoluteFilePath()))
      continue;
    copies.append({Format(QStringLiteral("%s, saved %s"), {entry.fileName(), FileDate(entry.absoluteFilePath())}),
                   entry.absoluteFilePath()});
  }
  return copies;
}

bool TDataFileStore::OfferCompleteCopy(QString& fileName, std::unique_ptr<TTreeFilerNode>& tree,
                                       const QString& notAFile, const QString& damage) {
  QList<std::pair<QString, QString>> copies = CompleteCopies(fileName);
  const QString why = !notAFile.isEmpty() ? Reason(fileName, notAFile)
                      : !damage.isEmpty() ? Reason(fileName, damage)
                                          : QString();
  // A damaged file is kept as a copy, listed with them; what is no file keeps its own extension. The question names
  // where it goes.
  const QString kept =
      notAFile.isEmpty()
          ? AsideName(fileName, QStringLiteral("_damaged_") + AsideStamp(), QStringLiteral(".bak"))
          : AsideName(fileName, QStringLiteral("_kept_") + AsideStamp(), ExtractFileExt(fileName));
  const QString told = !notAFile.isEmpty() ? Format(NotAFileCopies, {ShownPath(fileName), why, ShownPath(kept)})
                       : why.isEmpty()     ? Format(CannotReadCopies, {ShownPath(fileName), ShownPath(kept)})
                                           : Format(DamagedCopies, {ShownPath(fileName), why, ShownPath(kept)});
  fHost.WriteToJournal(WithReason(Format(NotRead, {ShownPath(fileName)}), why));
  const QString question = WithParagraph(told, BackupsAsideText(QStringLiteral("Loading a copy")));
  QString text = question;
  while (!copies.isEmpty()) {
    QStringList labels;
    for (const auto& copy : copies)
      labels << copy.first;
    const int chosen = fHost.ChooseCopy(text, labels);
    if (chosen < 0 || chosen >= copies.size())
      return false;
    const QString copy = copies.takeAt(chosen).second;
    QString copyWhy;
    if (ReadDataLooking(copy, tree, &copyWhy)) {
      // The damaged file stays for whatever can be read from it, under a name no save touches; so does whatever
      // else stood at the name.
      PutReplacedAside(fileName, QFileInfo::exists(kept) ? AsideName(kept, {}, ExtractFileExt(kept)) : kept);
      fileName = copy;
      return true;
    }
    if (fHost.EndRequested(TStartStep::ssBetween))
      return false;
    text = question + QStringLiteral("\r\n\r\n") + Format(CopyDamaged, {ShownPath(copy), copyWhy});
  }
  fHost.ShowError(WithReason(Format(CannotRead, {ShownPath(fileName)}), why));
  return false;
}

bool TDataFileStore::AskMissingFile(const QString& expected, const TStanding& standing, QString& fileName,
                                   std::unique_ptr<TTreeFilerNode>& tree, bool& treeLoaded) {
  QList<std::pair<QString, QString>> copies = CompleteCopies(expected);
  QString unreadable, unreadableWhy;
  const bool blocked = standing.Blocks();
  for (;;) {
    QString text = blocked ? Format(CannotReach, {ShownPath(fileName), standing.reason})
                           : Format(CannotFind, {ShownPath(fileName)});
    if (standing.kind == TStanding::skDanglingLink)
      text.insert(text.indexOf(QStringLiteral("\r\n")),
                  QStringLiteral("\r\n") + Format(LinkLeadsNowhere, {ShownPath(standing.where)}));
    QStringList labels;
    if (!copies.isEmpty()) {
      text += CopiesFound;
      for (const auto& copy : copies) {
        text += QStringLiteral("\r\n- ") + copy.first;
        labels << copy.first;
      }
    }
    text = WithParagraph(text, BackupsAsideText(QStringLiteral("Going on with anything but the configuration itself")));
    if (!unreadable.isEmpty())
      text += QStringLiteral("\r\n\r\n") + Format(CopyDamaged, {ShownPath(unreadable), unreadableWhy});
    int chosen = -1;
    switch (fHost.AskMissingFile(text, labels, chosen)) {
    case TDataFileHost::TMissingAnswer::maRetry: {
      // Mended meanwhile (the name freed, the drive mounted), the data file is loaded again; a missing file is
      // looked for.
      if (blocked || (standing.kind == TStanding::skDanglingLink &&
                      StandingAt(fileName).kind != TStanding::skDanglingLink)) {
        Load(expected, false, false);
        return false;
      }
      const QString located = fHost.LocateFile();
      if (located.isEmpty())
        TerminateOnLoadFailure();
      else
        Load(located, true, false);
      return false;
    }
    case TDataFileHost::TMissingAnswer::maClose:
      TerminateOnLoadFailure();
      return false;
    case TDataFileHost::TMissingAnswer::maIgnore:
      return true;
    case TDataFileHost::TMissingAnswer::maLoad:
      break;
    }
    if (chosen < 0 || chosen >= copies.size())
      continue;
    const QString copy = copies.takeAt(chosen).second;
    if (ReadDataLooking(copy, tree, &unreadableWhy)) {
      treeLoaded = true;
      fileName = CompleteCutWrite(copy, expected);
      return true;
    }
    if (EndsLoad())
      return false;
    unreadable = copy;
  }
}

QString TDataFileStore::CompleteCutWrite(const QString& copy, const QString& dataFile) {
  const QFileInfo data(dataFile);
  if (!IsTemporaryOf(QFileInfo(copy).fileName(), data.fileName()) || data.exists() || data.isSymLink())
    return copy;
  QString error;
  return fMover(copy, dataFile, error) ? dataFile : copy;
}

bool TDataFileStore::AskUnwritableFile(const QString& expected, const TStanding& standing, const QString& fileName,
                                       QString& takeOverAs) {
  using A = TDataFileHost::TUnwritableAnswer;
  const QString kept =
      AsideName(standing.where, QStringLiteral("_kept_") + AsideStamp(), QStringLiteral(".bak"));
  // An immutable file can be neither written nor renamed: only its mark taken off mends it.
  const bool immutable = IsImmutable(standing.where);
  const QString text =
      immutable ? Format(CannotWriteImmutable, {ShownPath(fileName), standing.reason, OwnerText(fileName)})
                : Format(CannotWrite, {ShownPath(fileName), standing.reason, OwnerText(fileName), ShownPath(kept)});
  switch (fHost.AskUnwritableFile(text, !immutable)) {
  case A::uaRetry:
    Load(expected, false, false);
    return false;
  case A::uaClose:
    TerminateOnLoadFailure();
    return false;
  case A::uaTakeOver:
    takeOverAs = kept;
    return true;
  case A::uaIgnore:
    return true;
  }
  return true;
}

void TDataFileStore::TakeOver(const QString& fileName, const QString& where, const QString& kept) {
  // The file itself goes aside (at the end of a link: beside it, and the link stays for the save to write through),
  // under the name the question told, never over a file that took that name meanwhile; the system's own reason
  // where it cannot go (an immutable file, a folder that keeps others' files).
  fReplacedRights = TFileRights::Of(QFile::encodeName(where));
  QString error;
  if (!fCopies.Move(where, kept, &error)) {
    fHost.ShowError(Format(NotTakenOver, {ShownPath(fileName), error}));
    return;
  }
  fSaveNow = true;
}

// Only a name with nothing at it is a first run's. A link with nothing at its end, a name that the system refuses or
// a file that cannot be opened may hide the user's data (a drive not mounted, links to be mended, rights to be given
// back): the user is asked, whatever the start, and nothing there is moved or written unless the user goes on. So is
// a file the user may not write, which no save replaces unless the user takes it over. A folder, socket or FIFO is
// no data file: the user may load a copy in its place.
bool TDataFileStore::ReadStanding(QString& fileName, bool firstRun, std::unique_ptr<TTreeFilerNode>& tree,
                                  bool& treeLoaded) {
  const QString expected = fileName;
  const TStanding standing = DataFileStanding(fileName);
  QString takeOverAs;  // where the user takes the data file over: the name it is kept aside under
  QString damage;      // why the file at the name does not read
  switch (standing.kind) {
  case TStanding::skNothing:
    if (firstRun)
      return true;
    [[fallthrough]];
  case TStanding::skDanglingLink:
  case TStanding::skRefused:
  case TStanding::skUnopenable:
    return AskMissingFile(expected, standing, fileName, tree, treeLoaded);
  case TStanding::skNotRegular:
    break;
  case TStanding::skUnwritable:
    if (!AskUnwritableFile(expected, standing, fileName, takeOverAs))
      return false;
    [[fallthrough]];
  case TStanding::skFile:
    treeLoaded = LoadWithRetries(fileName, *tree, damage);
    // What the model would leave out damages the file as what its reader refuses does: a save would lose it.
    if (treeLoaded) {
      damage = DataDamage(fileName, tree);
      treeLoaded = damage.isEmpty();
    }
    if (treeLoaded) {
      if (!takeOverAs.isEmpty())
        TakeOver(fileName, standing.where, takeOverAs);
      return true;
    }
    // A read that an end stopped is no damage: nothing is offered or moved.
    if (EndsLoad())
      return false;
    tree = std::make_unique<TTreeFilerNode>();
    break;
  }
  const QString notAFile = standing.kind == TStanding::skNotRegular ? standing.reason : QString();
  treeLoaded = OfferCompleteCopy(fileName, tree, notAFile, damage);
  if (!treeLoaded)
    TerminateOnLoadFailure();
  return treeLoaded;
}

void TDataFileStore::Load(QString fileName, bool firstRun, bool locate) {
  WaitForSave();
  // A load that an answer starts again (Retry, a located file) keeps the names the first one's questions told.
  const TLoadDepth depth(fLoadDepth);
  if (fLoadDepth == 1)
    fAtRisk = BackupsAtRisk(fHost.ProjectFileName());
  auto tree = std::make_unique<TTreeFilerNode>();
  bool treeLoaded = false;
  fLoadedCopy.clear();
  fReplacedRights = {};
  fBackupsAside.clear();
  fBegun = {};
  fDataState = {};
  fSaveNow = false;
  // Asked to end (EndsLoad) before the load, or while it reads the data file as it stands (between pieces of the
  // read, which stops there), the load ends before the model takes anything; while the model takes the data file as
  // it stands, between pieces of that, the model is left half made for the caller to drop. Once it has moved a file
  // for an answer, or is to write what it read at once, it goes on to that save and ends after it. A question open
  // meanwhile is closed by the caller, which ends the load as well.
  if (EndsLoad())
    return;

  if (!OfferUnsavedCopy(fileName, tree, treeLoaded)) {
    TerminateOnLoadFailure();
    return;
  }

  if (locate && !treeLoaded) {
    const QString chosen = fHost.LocateFile();
    if (!chosen.isEmpty())
      fileName = chosen;
  }

  const bool unsavedCopy = treeLoaded;
  if (!treeLoaded && !ReadStanding(fileName, firstRun, tree, treeLoaded))
    return;

  const bool hasProjects = treeLoaded;
  const QString dataFile = fHost.ProjectFileName();
  // Content that did not come from the data file (a copy, the other form, a first run) is written at once, and so
  // is a data file the user took over.
  const bool saveNow = !hasProjects || fileName != dataFile || fSaveNow;
  if (!saveNow && EndsLoad())
    return;
  if (hasProjects) {
    const QString stored = tree->ReadString(QStringLiteral("QUILVersion"), QStringLiteral("Unknown"));
    if (stored != fHost.VersionText()) {
      const QString installBackup = ChangeFileExt(
          fileName, Format(QStringLiteral("_install_backup_%s_%s.bak"),
                           {SafeNamePart(stored), FormatDateTime(QStringLiteral("yyyymmdd"), Now())}));
      QString error;
      CopyWith(fWriter, fileName, installBackup, error);
    }
    fArchiveNr = fHost.ReadWindowKeys(*tree);
    fFileCounters = {fArchiveNr, tree->ReadString(LastIDKey, {}), TBegun::Of(*tree),
                     tree->ReadString(SaveMarkKey, {}), TDataState::Of(*tree)};
    // The data file itself read: the state its copies record from now on.
    if (!unsavedCopy && (fileName == dataFile || fileName == OtherDataFileForm(dataFile)))
      fDataState = {fRead.state, fFileCounters.mark, fRead.sum};
    {
      // A load that is to write what it read at once reads the model whole, for the save that follows.
      const TStartLook look = saveNow ? TStartLook({}) : StartLook(TStartStep::ssModel);
      fHost.ReadModel(*tree);
    }
    tree.reset();
    if (!saveNow && EndsLoad())
      return;
  }

  if (!hasProjects) {
    fHost.CreateInitialContent();
    fBegun = {true, {}, {}};
  }
  // Data that did not come from the data file (a copy, or none) goes on with its own archive number, and the
  // backups the saves would write over in turn may hold newer data or another's: those that hold other data than
  // what was loaded, or than a copy kept already, go aside before the first save that places the data file.
  if (!hasProjects || (fileName != dataFile && fileName != OtherDataFileForm(dataFile)))
    fBackupsAside = BackupsToKeep(hasProjects ? fileName : QString(), {});
  // A copy loaded in the start's questions about the data file (the session of an unsaved copy is told above).
  if (hasProjects && !unsavedCopy && fileName != dataFile && fileName != OtherDataFileForm(dataFile))
    fBegun = {true, fileName, {}};
  // The data file made from a copy, where no regular file stands at its name, is no more open than the copy.
  if (hasProjects && fileName != dataFile) {
    const TFileRights copyRights = TFileRights::Of(QFile::encodeName(fileName));
    fReplacedRights = fReplacedRights.known ? fReplacedRights.Within(copyRights) : copyRights;
  }
  NoteSaveMoment();
  // The family of the data file looked over once at start, so that the saves that follow need not.
  fLookedOver.clear();
  if (hasProjects && fileName == dataFile)
    LookOverFamily(dataFile, DataRights(Target()), fHost.HoldsDataFolder(), fHost.EmergencyFolders());
  if (saveNow) {
    const QString loadedCopy = fLoadedCopy;
    // In place: the window that loads may be half made, and no event of the program runs meanwhile.
    if (Save(TQUILSaveMode::qsmSilent, [](const std::function<void()>& work) { work(); }) && !loadedCopy.isEmpty())
      QFile::remove(loadedCopy);
  }
  EndsLoad();
}

bool TDataFileStore::MakeTree(TTreeFilerNode& tree, TQuillonActivitySnapshot* activities,
                              const TFileCounters& counters) {
  tree.WriteString(QStringLiteral("QUILVersion"), fHost.VersionText());
  if (!counters.mark.isEmpty())
    tree.WriteString(SaveMarkKey, counters.mark);
  counters.begun.WriteTo(tree);
  counters.data.WriteTo(tree);
  fHost.WriteModel(tree, activities);
  if (!tree.GetNodeExists(QStringLiteral("Projects")))
    return false;
  fHost.WriteWindowKeys(tree, counters.archiveNr);
  return true;
}

bool TDataFileStore::Prepare(TSaveJob& job) {
  job.binary = fHost.GetBinFile(true);
  TFileCounters counters{(fArchiveNr + 1) % 3, {}, fBegun, NewSaveMark(), fDataState};
  if (!MakeTree(*job.tree, &job.activities, counters)) {
    fLastError = NotSaved;
    return false;
  }
  fArchiveNr = counters.archiveNr;
  job.target = Target();
  counters.lastID = job.tree->ReadString(LastIDKey, {});
  job.counters = counters;
  return true;
}

bool TDataFileStore::Prepare(TSaveJob& job, const TRun& run) {
  const qsizetype count = fHost.ActivityCount();
  run([&] { job.activities.Reserve(count); });
  return Prepare(job);
}

bool TDataFileStore::TreeBytes(const TTreeFilerNode& tree, const TTreeFilerChildSource& activities, bool binary,
                               QByteArray& data, bool& switched) {
  QBuffer stream(&data);
  stream.open(QIODevice::WriteOnly);
  switched = !binary && !tree.SaveToXML(stream, &activities);
  if (switched) {
    binary = true;
    data.clear();
    stream.seek(0);
  }
  QString reason;
  if (binary && !tree.SaveToBinary(stream, &reason, &activities)) {
    fLastError = WithReason(BinaryFailed, reason);
    return false;
  }
  return true;
}

void TDataFileStore::MakeBytes(TSaveJob& job) {
  job.serialized = TreeBytes(*job.tree, job.activities, job.binary, job.data, job.switched);
  TBytesSum sum;
  sum.Add(job.data.constData(), job.data.size());
  job.sum = sum.Text();
  job.tree.reset();
  job.activities = {};
  // What could not be written as XML is written in the binary form, under the binary form's name.
  if (job.switched)
    job.target.fileName = OtherDataFileForm(job.target.fileName);
}

bool TDataFileStore::WriteMade(TSaveJob& job, const QString& fileName, QString& error) {
  return WriteFileAtomicMade(
      fileName,
      [&job](QIODevice& out) {
        TSummingWriter summing(out);
        const bool made = job.binary ? job.tree->SaveToBinary(summing, nullptr, &job.activities)
                                     : job.tree->SaveToXML(summing, &job.activities);
        job.sum = summing.Sum();
        return made;
      },
      error);
}

bool TDataFileStore::WriteAsMade(TSaveJob& job) {
  bool made = false;
  if (fStreams) {
    job.written = WriteData({}, job.target, [&](const QString& recovery) {
      QString error;
      made = WriteMade(job, recovery, error);
      if (!made) {
        fLastError = WithReason(NotSaved, Reason(recovery, error));
        job.tooLarge = BeyondFileSizeLimit(error);
      }
      return made;
    });
    job.serialized = made;
  }
  return made;
}

void TDataFileStore::MakeAndWrite(TSaveJob& job) {
  if (WriteAsMade(job))
    return;
  MakeBytes(job);
  job.written = job.serialized && WriteData(job.data, job.target);
}

void TDataFileStore::SwitchToBinary(TQUILSaveMode mode) {
  if (mode == TQUILSaveMode::qmsMessageOnError)
    fHost.ShowError(XmlFailed);
  fHost.SetBinFile(true);
}

TDataFileStore::TSaveTarget TDataFileStore::Target() {
  return {fHost.ProjectFileName(), fHost.BackupInterval(), fHost.HoldsDataFolder(), fArchiveNr, fReplacedRights,
          fHost.EmergencyFolders()};
}

TFileRights TDataFileStore::DataRights(const TSaveTarget& target) {
  const TFileRights rights = TFileRights::Of(QFile::encodeName(StandingDataFile(target.fileName)));
  return rights.known ? rights : target.replaced;
}

QStringList TDataFileStore::SavedOverNames(const QString& dataFile) {
  QStringList backups;
  for (int n = 0; n < 3; ++n)
    backups << RotatingBackupName(dataFile, n);
  backups << PeriodicBackupName(dataFile, fHost.BackupInterval(), SteadyNow());
  return backups;
}

QList<std::pair<QString, QString>> TDataFileStore::BackupsAtRisk(const QString& dataFile) {
  const QString suffix = QStringLiteral("_kept_") + AsideStamp();
  QList<std::pair<QString, QString>> atRisk;
  for (const QString& file : SavedOverNames(dataFile))
    if (QFileInfo::exists(file) && NotACopyText(file).isEmpty())
      atRisk.append({file, AsideName(file, suffix, QStringLiteral(".bak"))});
  return atRisk;
}

QList<std::pair<QString, QString>> TDataFileStore::BackupsToKeep(const QString& loaded, const QStringList& keptToo) {
  const QString dataFile = fHost.ProjectFileName();
  QList<std::pair<QString, QString>> keep;
  const auto same = [this](const QString& file, const QString& other) {
    return !other.isEmpty() && fCopies.SameBytes(file, other);
  };
  // A copy beside the data file that no save writes over (a dated copy, an earlier periodic backup) holds its bytes.
  const auto heldApart = [&](const QString& backup) {
    const QStringList holding = fCopies.CopiesHolding(backup, dataFile);
    return std::any_of(holding.cbegin(), holding.cend(), [&](const QString& copy) {
      return copy != RecoveryName(dataFile) &&
             std::none_of(fAtRisk.cbegin(), fAtRisk.cend(), [&](const auto& risk) { return risk.first == copy; });
    });
  };
  for (const auto& backup : fAtRisk)
    if (QFileInfo::exists(backup.first) && !same(backup.first, loaded) && !heldApart(backup.first) &&
        std::none_of(keptToo.cbegin(), keptToo.cend(), [&](const QString& kept) { return same(backup.first, kept); }) &&
        std::none_of(keep.cbegin(), keep.cend(), [&](const auto& kept) { return same(backup.first, kept.first); }))
      keep.append(backup);
  return keep;
}

QString TDataFileStore::BackupsAsideText(const QString& when, const QString& loaded, const QStringList& keptToo) {
  QStringList names;
  for (const auto& [file, kept] : BackupsToKeep(loaded, keptToo))
    names << Format(QStringLiteral("\"%s\" as \"%s\""), {ExtractFileName(file), ExtractFileName(kept)});
  if (names.isEmpty())
    return {};
  const QString text = Format(BackupsKeptAside, {when, names.join(QStringLiteral(", "))});
  return loaded.isEmpty() ? text + BackupsOfCopyStay : text;
}

void TDataFileStore::KeepBackupsAside() {
  for (const auto& [file, kept] : std::exchange(fBackupsAside, {}))
    if (QFileInfo::exists(file))
      fCopies.Move(file, AsideName(kept, {}, QStringLiteral(".bak")));  // never over a file that took the name since
}

bool TDataFileStore::WriteData(const QByteArray& data, const TSaveTarget& target,
                               const std::function<bool(const QString&)>& writeRecovery) {
  const QString fileName = target.fileName;
  // Every file of a save holds the data: none is more open than the data file, nor any copy kept before.
  const TFileRights dataRights = DataRights(target);
  const TRightsOf rights(dataRights);
  const bool lookedOver = LookOverFamily(fileName, dataRights, target.holdsFolder, target.emergencyFolders);
  const QString recovery = RecoveryName(fileName);
  // A recovery file left by an earlier save may be the only copy of what that save held (the data file could not be
  // replaced then): only a complete new one replaces it. Whatever else stands at its name is none of the program's
  // copies, and a write would go through a link there: it goes first.
  struct stat left {};
  if (::lstat(QFile::encodeName(recovery).constData(), &left) == 0 && !S_ISREG(left.st_mode) &&
      ::unlink(QFile::encodeName(recovery).constData()) != 0) {
    fLastError =
        WithReason(Format(RecoveryNotRemoved, {ShownPath(recovery)}), Reason(recovery, SystemErrorText(errno)));
    return false;
  }
  // Each step replaces a name only with a complete file (a temporary renamed into place), so the previous data
  // file or the recovery file holds a complete state throughout: recovery file (new state), rotating backup
  // (new), periodic backup (the previous data file, moved), data file (the recovery file, moved).
  QString error;
  const bool recoveryWritten = writeRecovery ? writeRecovery(recovery) : fWriter(recovery, data, error);
  if (writeRecovery && !recoveryWritten)
    return false;
  // Where the data folder takes no recovery file, the new state goes to an emergency copy, which the next start
  // offers, until the data file holds it; not bytes beyond the file size limit, which every copy would meet too.
  fKeptAt.clear();
  QStringList kept;  // what became of each emergency folder, the last line where the copy went
  if (!recoveryWritten && !BeyondFileSizeLimit(error) && SaveEmergencyCopy(data, target, kept))
    fKeptAt = fOwnEmergency;
  const auto failed = [&](const QString& text) {
    fLastError = fKeptAt.isEmpty() ? text : WithReason(text, kept.join(QStringLiteral("\r\n")));
    return false;
  };
  // The recovery file's bytes again: written from data, or copied from the recovery file that holds them.
  const auto writeAgain = [&](const QString& file, QString& reason) {
    return writeRecovery ? CopyFileAtomic(recovery, file, reason) : fWriter(file, data, reason);
  };
  // A data file that is a symbolic link stays: the file it leads to is replaced (written beside that file when
  // the recovery file cannot be moved there). A name the system refuses, a file that cannot be opened or may not be
  // written, and what is no file stay as they are, for the user to mend, and so does every other file, the backups
  // too: the new state is in the recovery file.
  const TStanding standing = StandingAt(fileName);
  if (standing.Blocks())
    return failed(WithReason(NotSaved, Reason(fileName, standing.reason)));
  KeepBackupsAside();
  // What is no copy at the rotating backup's name stays where it is, and this save writes no rotating backup.
  const QString rotating = RotatingBackupName(fileName, target.archiveNr);
  error.clear();
  if (NotACopyText(rotating).isEmpty() && !(recoveryWritten && fCloner(recovery, rotating, error))) {
    error.clear();
    writeAgain(rotating, error);
  }

  const QString placeAt = standing.where;
  if (!Backup(target))
    return failed(WithReason(CannotRemove, fBackupError));
  error.clear();
  bool placed = (recoveryWritten && fMover(recovery, placeAt, error)) || writeAgain(fileName, error);
  struct stat info {};
  if (placed && ::stat(QFile::encodeName(fileName).constData(), &info) != 0) {
    // Placed, but the name leads to no file now (changed meanwhile): the system's reason is told.
    error = SystemErrorText(errno);
    placed = false;
  }
  if (!placed) {
    // Put the previous data file back, so the last good state stays where the program looks for it; the new
    // state is in the recovery file when that could be written.
    if (!fMovedFrom.isEmpty() && !QFile::exists(fMovedFrom))
      fCopies.Move(fMovedTo, fMovedFrom);
    return failed(WithReason(NotSaved, Reason(fileName, error)));
  }
  QFile::remove(recovery);  // left when the data file had to be written rather than moved
  DropOwnEmergencyCopy();
  fPlaced = TFileVersion::Of(fileName);
  fPlacedState = FileStateText(fileName);
  SyncFolder(ExtractFilePath(fileName));
  if (placeAt != fileName)
    SyncFolder(ExtractFilePath(placeAt));
  // What this save changed in the folder is its own: the family stays looked over.
  if (lookedOver)
    fLookedOver = FamilyKey(fileName, dataRights);
  return true;
}

void TDataFileStore::NarrowCopies(const QString& dataFile, const TFileRights& bound) {
  if (!bound.known)
    return;
  const QFileInfo data(dataFile);
  // Watched first: a change while they are narrowed is told to the next save.
  fAttributes.Watch(data.absolutePath());
  const QRegularExpression copies = CopyNames(data.completeBaseName());
  const QDir folder(data.absolutePath());
  for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System))
    if (name != data.fileName() && copies.match(name).hasMatch())
      NarrowRights(QFile::encodeName(folder.filePath(name)), bound);
}

void TDataFileStore::NarrowChangedCopies(const QString& dataFile, const TFileRights& bound) {
  QStringList changed;
  if (!fAttributes.Changed(changed)) {
    NarrowCopies(dataFile, bound);
    return;
  }
  if (!bound.known)
    return;
  const QFileInfo data(dataFile);
  const QRegularExpression copies = CopyNames(data.completeBaseName());
  const QDir folder(data.absolutePath());
  for (const QString& name : std::as_const(changed))
    if (name != data.fileName() && copies.match(name).hasMatch())
      NarrowRights(QFile::encodeName(folder.filePath(name)), bound);
}

QString TDataFileStore::FamilyKey(const QString& dataFile, const TFileRights& dataRights) {
  QString rights = QString::number(dataRights.mode) + u':' + QString::number(dataRights.group);
  for (const TAclEntry& entry : dataRights.acl)
    rights += QStringLiteral(":%1.%2.%3").arg(entry.tag).arg(entry.rights).arg(entry.id);
  return FileStateText(QFileInfo(dataFile).absolutePath()) + u'/' + (dataRights.known ? rights : QString());
}

bool TDataFileStore::LookOverFamily(const QString& dataFile, const TFileRights& dataRights, bool holdsFolder,
                                    const QStringList& folders) {
  if (!holdsFolder) {
    fLookedOver.clear();
    SeparateLinkedFiles(dataFile);
    NarrowCopies(dataFile, dataRights);
    return false;
  }
  if (!fLookedOver.isEmpty() && fLookedOver == FamilyKey(dataFile, dataRights)) {
    NarrowChangedCopies(dataFile, dataRights);
    return true;
  }
  RemoveLeftTemporaries(dataFile, folders);
  SeparateLinkedFiles(dataFile);
  NarrowCopies(dataFile, dataRights);
  fLookedOver = FamilyKey(dataFile, dataRights);
  return true;
}

void TDataFileStore::SeparateLinkedFiles(const QString& dataFile) {
  const QFileInfo data(dataFile);
  const QString folder = data.absolutePath();
  for (const QString& name : QDir(folder).entryList({data.completeBaseName() + u'*'}, QDir::Files)) {
    const QString file = folder + u'/' + name;
    struct stat info {};
    // Read again for each name: a copy made for one name of an inode may leave the other alone on it.
    if (::lstat(QFile::encodeName(file).constData(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_nlink < 2 ||
        name.endsWith(QStringLiteral(".lock")))
      continue;
    QString error;
    if (!fCloner(file, file, error))
      CopyWith(fWriter, file, file, error);
  }
}

void TDataFileStore::RemoveLeftTemporaries(const QString& dataFile, const QStringList& folders) {
  for (const auto& [file, target] : fCopies.Temporaries(dataFile, folders))
    DropTemporary(file, target, dataFile, folders);
}

void TDataFileStore::DropTemporary(const QString& file, const QString& target, const QString& dataFile,
                                   const QStringList& folders) {
  switch (fCopies.FateOfTemporary(file, target, dataFile, folders)) {
  case TDataFileCopies::TTemporaryFate::tfOffer:
    fCopies.KeepBeside(file, AsideName(CutSaveBase(target, dataFile), QStringLiteral("_cut_save_") + AsideStamp(),
                               QStringLiteral(".bak")),
               dataFile);
    break;
  case TDataFileCopies::TTemporaryFate::tfRemove:
    QFile::remove(file);
    break;
  case TDataFileCopies::TTemporaryFate::tfLeave:
    break;  // the next start tells it
  }
}

void TDataFileStore::PutReplacedAside(const QString& dataFile, const QString& to) {
  fReplacedRights = TFileRights::Of(QFile::encodeName(dataFile));
  QString error;
  if (IsLinkToFile(dataFile))
    PutDataAside(dataFile, to, error);
  else
    fCopies.KeepBeside(dataFile, to, fHost.ProjectFileName(), &error);
}

bool TDataFileStore::PutDataAside(const QString& dataFile, const QString& to, QString& error) {
  // A link to a folder, socket or FIFO has no bytes to copy: the link itself goes aside, and what it leads to stays.
  if (!IsLinkToFile(dataFile))
    return fCopies.Move(dataFile, to, &error);
  return fCloner(dataFile, to, error) || CopyWith(fWriter, dataFile, to, error);
}

void TDataFileStore::SaveFailed(TQUILSaveMode mode) {
  if (mode == TQUILSaveMode::qmsMessageOnError) {
    fHost.ShowError(fLastError);
  } else if (!fSilentFailureReported) {
    fSilentFailureReported = true;
    fHost.ReportSilentSaveFailure(fLastError);
  }
}

bool TDataFileStore::Finish(const TSaveJob& job, TQUILSaveMode mode) {
  if (job.switched)
    SwitchToBinary(mode);
  fHost.SaveEnded();
  if (!job.written) {
    SaveFailed(mode);
    return false;
  }
  fReplacedRights = {};  // the data file stands again
  fBegun = {};           // and holds this session's data
  fFileCounters = job.counters;
  fDataState = {fPlacedState, job.counters.mark, job.sum};
  fSilentFailureReported = false;
  return true;
}

bool TDataFileStore::CanSave() const {
  return !fLoadFailTerminated && !fSavedForClose && !fSaving;
}

bool TDataFileStore::Save(TQUILSaveMode mode) {
  return Save(mode, [this](const std::function<void()>& work) { fHost.RunSaving(work); });
}

bool TDataFileStore::Save(TQUILSaveMode mode, const TRun& run) {
  WaitForSave();
  if (!CanSave())
    return false;
  const TSavingNote note;
  NoteSaveMoment();
  TSaveJob job;
  if (!Prepare(job, run)) {
    SaveFailed(mode);
    return false;
  }
  const TSaving saving(fSaving);
  run([&] { MakeAndWrite(job); });
  return Finish(job, mode);
}

void TDataFileStore::TSaveRequest::Add(TSaveRequest other) {
  if (other.mode == TQUILSaveMode::qmsMessageOnError)
    mode = other.mode;
  for (TSaveDone& then : other.done)
    done.push_back(std::move(then));
}

void TDataFileStore::TSaveRequest::Tell(bool saved) const {
  for (const TSaveDone& then : done)
    then(saved);
}

bool TDataFileStore::SaveInBackground(TQUILSaveMode mode, TSaveDone done) {
  TSaveRequest request{mode, {}};
  if (done)
    request.done.push_back(std::move(done));
  return SaveInBackground(std::move(request));
}

// A save on its thread: the thread makes room for the activities' copy, the GUI thread then takes the model
// (posted to it, or at once when it waits for the save), and the thread makes the bytes and files.
bool TDataFileStore::SaveInBackground(TSaveRequest request) {
  if (fBackgroundJob) {
    fSaveAgain = true;
    fAgain.Add(std::move(request));
    return false;
  }
  if (!CanSave() || fHolds > 0) {
    request.Tell(false);
    return false;
  }
  // This save takes the model now: it answers a save asked for earlier that has not started.
  request.Add(std::exchange(fAgain, {}));
  NoteSaveMoment();
  fSaveAgain = false;
  fSaving = true;
  fBackgroundJob = std::make_unique<TSaveJob>();
  fBackgroundJob->request = std::move(request);
  fAbandon = false;
  fStep = TBackgroundStep::bsReserving;
  fBackground = std::thread([this, job = fBackgroundJob.get(), count = fHost.ActivityCount()] {
    try {
      job->activities.Reserve(count);
    } catch (const std::bad_alloc&) {
      // The copy then makes its own room as it goes.
    }
    SetStep(TBackgroundStep::bsAwaitingModel);
    QMetaObject::invokeMethod(fNotifier.get(), [this] { TakeModel(); }, Qt::QueuedConnection);
    {
      std::unique_lock<std::mutex> lock(fStepLock);
      fStepChanged.wait(lock, [this] { return fStep != TBackgroundStep::bsAwaitingModel || fAbandon; });
      if (fAbandon)
        return;
    }
    try {
      if (job->prepared)
        MakeAndWrite(*job);
    } catch (const std::exception& e) {
      fLastError = WithReason(NotSaved, QString::fromLocal8Bit(e.what()));
      job->written = false;
    }
    SetStep(TBackgroundStep::bsDone);
    QMetaObject::invokeMethod(fNotifier.get(), [this] { TakeBackgroundSave(); }, Qt::QueuedConnection);
  });
  return true;
}

void TDataFileStore::SetStep(TBackgroundStep step) {
  {
    const std::lock_guard<std::mutex> lock(fStepLock);
    fStep = step;
  }
  fStepChanged.notify_all();
}

void TDataFileStore::TakeModel() {
  if (!fBackgroundJob || fStep != TBackgroundStep::bsAwaitingModel)
    return;
  const TSavingNote note;
  try {
    fBackgroundJob->prepared = Prepare(*fBackgroundJob);
  } catch (const std::exception& e) {
    fLastError = WithReason(NotSaved, QString::fromLocal8Bit(e.what()));
    fBackgroundJob->prepared = false;
  }
  SetStep(TBackgroundStep::bsWriting);
}

void TDataFileStore::TakeBackgroundSave() {
  if (!fBackgroundJob || fStep != TBackgroundStep::bsDone)
    return;
  fBackground.join();
  const std::unique_ptr<TSaveJob> job = std::move(fBackgroundJob);
  fSaving = false;
  job->request.Tell(Finish(*job, job->request.mode));
  // What changed during that save goes into the next one, which was asked for meanwhile.
  if (fSaveAgain && !fBackgroundJob)
    SaveInBackground(std::exchange(fAgain, {}));
}

void TDataFileStore::WaitForSave() {
  while (fBackgroundJob) {
    const auto ours = [this] {
      return fStep == TBackgroundStep::bsAwaitingModel || fStep == TBackgroundStep::bsDone;
    };
    if (!ours())
      fHost.RunSaving([this, &ours] {
        std::unique_lock<std::mutex> lock(fStepLock);
        fStepChanged.wait(lock, ours);
      });
    if (fStep == TBackgroundStep::bsAwaitingModel) {
      TakeModel();
    } else if (fBackgroundJob) {
      // The caller saves, or has its reason not to; a save that someone waits for follows all the same.
      fSaveAgain = fSaveAgain && fAgain.Awaited();
      TakeBackgroundSave();
    }
  }
}

void TDataFileStore::HoldSaves(bool hold) {
  if (hold) {
    WaitForSave();
    ++fHolds;
  } else if (fHolds > 0) {
    --fHolds;
  }
}

bool TDataFileStore::SaveForClose(bool endSession) {
  if (endSession)
    fSessionEnds = true;
  WaitForSave();
  if (!CanSave())
    return false;
  NoteSaveMoment();
  TSaveJob job;
  const bool prepared = Prepare(job, [this](const std::function<void()>& work) { fHost.RunSaving(work); });
  const TSaving saving(fSaving);
  // The tree is made from the model here; its bytes and the files are made while the program shows that it
  // saves. What does not save so is made whole, and written again as follows; at a session end, not bytes that
  // went beyond the file size limit, which every copy of them would meet as well.
  if (prepared)
    fHost.RunSaving([&] {
      if ((!WriteAsMade(job) || !job.written) && !(fSessionEnds && job.tooLarge))
        MakeBytes(job);
    });
  if (job.written)
    return true;
  if (job.switched)
    SwitchToBinary(TQUILSaveMode::qsmSilent);
  // The user is asked only until the session ends (EndSession): from then on nobody may be there to answer.
  if (!job.serialized) {
    if (!fSessionEnds) {
      // Nothing can be written anywhere: the user learns why.
      const TAsking asking(*this, job);
      fHost.ShowError(Format(NotSerialized, {fLastError}));
    }
    return fSessionEnds ? EndAsSession(job) : false;
  }
  for (;;) {
    if (fSessionEnds)
      return EndAsSession(job);
    const TSaveTarget target = Target();
    bool written = false;
    fHost.RunSaving([&] { written = WriteData(job.data, target); });
    if (written)
      return true;
    if (fSessionEnds)
      return EndAsSession(job);
    const TAsking asking(*this, job);
    const TDataFileHost::TExitSaveAnswer answer = fHost.AskExitSaveFailed(Format(ExitSaveFailed, {fLastError}));
    // A question that the session's end closed has no answer.
    if (fSessionEnds)
      return EndAsSession(job);
    switch (answer) {
    case TDataFileHost::TExitSaveAnswer::esRetry:
      break;
    case TDataFileHost::TExitSaveAnswer::esSaveElsewhere:
      if (SaveElsewhere(job.data))
        return true;
      break;
    case TDataFileHost::TExitSaveAnswer::esQuit:
      return false;
    }
  }
}

void TDataFileStore::EndSession() {
  fSessionEnds = true;
  if (fAsking)
    EndAsSession(*fAsking);
}

bool TDataFileStore::EndAsSession(TSaveJob& job) {
  if (!job.endedAsSession) {
    job.endedAsSession = true;
    job.keptAtSessionEnd = SaveAtSessionEnd(job);
  }
  return job.keptAtSessionEnd;
}

// The bytes made whole are written once more into the data folder, then into an emergency copy. The journal learns
// why the save failed, where each emergency copy went or why it could not, and, when no copy was kept, what is lost:
// the changes since the data file was last written, when there are any.
bool TDataFileStore::SaveAtSessionEnd(const TSaveJob& job) {
  bool kept = false;
  const TSaveTarget target = Target();
  if (job.serialized) {
    fHost.RunSaving([&] { kept = WriteData(job.data, target); });
    if (kept)
      return true;
  }
  QStringList told{Format(SessionEndNotSaved, {fLastError})};
  // That save kept the data in an emergency copy already, as its reason says.
  if (job.serialized && !fKeptAt.isEmpty())
    kept = true;
  else if (job.tooLarge)
    told << NoCopyBeyondLimit;
  else if (job.serialized)
    kept = SaveEmergencyCopy(job.data, target, told);
  if (!kept) {
    const QString data = StandingDataFile(target.fileName);
    bool uncertain = false;
    if (!QFileInfo::exists(data))
      told << DataLost;
    else if (!ChangedSinceSave(data, uncertain))
      told << Format(NothingLost, {FileDate(data)});
    else
      told << Format(uncertain ? ChangesMayBeLost : ChangesLost, {FileDate(data)});
  }
  fHost.WriteToJournal(told.join(QStringLiteral("\r\n")));
  return kept;
}

// The tree is made again as the save that wrote the data file made it, with that save's counters; the bytes it
// comes to are compared with the file's as they are made, up to the first that differs, and kept nowhere. The program
// keeps no mark of a change to ask instead: its saves run by the clock, and changes come from the model, the window,
// the tour and the settings alike. Made only when a session end kept no copy.
bool TDataFileStore::ChangedSinceSave(const QString& dataFile, bool& uncertain) {
  uncertain = !(TFileVersion::Of(dataFile) == fPlaced);
  TTreeFilerNode tree;
  TQuillonActivitySnapshot activities;
  if (!MakeTree(tree, &activities, fFileCounters))
    return true;
  if (!fFileCounters.lastID.isEmpty())
    tree.WriteString(LastIDKey, fFileCounters.lastID);
  bool same = false;
  fHost.RunSaving([&] {
    QFile head;
    const bool xml = OpenRegular(dataFile, head) && IsXMLData(head.read(128));
    TSameAsFile file(dataFile);
    const bool made = xml ? tree.SaveToXML(file, &activities) : tree.SaveToBinary(file, nullptr, &activities);
    same = made && file.Same();
  });
  return !same;
}

bool TDataFileStore::WriteCopy(const QString& fileName, QString& error) {
  WaitForSave();
  const int archiveNr = fArchiveNr;
  TSaveJob job;
  const bool prepared = Prepare(job, [this](const std::function<void()>& work) { fHost.RunSaving(work); });
  fArchiveNr = archiveNr;  // the copy is no save of the data file
  const TSaving saving(fSaving);
  if (prepared)
    fHost.RunSaving([&] { MakeBytes(job); });
  if (!job.serialized) {
    error = fLastError;
    return false;
  }
  const TRightsOf rights(DataRights(Target()));
  return fWriter(fileName, job.data, error);
}

bool TDataFileStore::SaveElsewhere(const QByteArray& data) {
  const QString folder = fHost.ChooseFolder();
  if (folder.isEmpty())
    return false;
  const QString dataFile = fHost.ProjectFileName();
  QString target = IncludeTrailingPathDelimiter(folder) + ExtractFileName(dataFile);
  if (QFileInfo::exists(target))
    target = AsideName(target, u'_' + AsideStamp(), ExtractFileExt(target));
  QString error;
  const TRightsOf rights(DataRights(Target()));
  if (!fWriter(target, data, error)) {
    fLastError = WithReason(NotSaved, Reason(target, error));
    return false;
  }
  fHost.ShowInformation(Format(SavedElsewhere, {ShownPath(target), ShownPath(dataFile)}));
  return true;
}

bool TDataFileStore::SaveEmergencyCopy(const QByteArray& data, const TSaveTarget& target, QStringList& told) {
  const TRightsOf rights(DataRights(target));
  for (const QString& given : target.emergencyFolders) {
    const QString folder = EmergencyFolder(given, target.fileName, told);
    if (folder.isEmpty())
      continue;
    const QString copy = EmergencyCopyName(target.fileName, folder);
    QString error;
    // What is no copy at its name (a FIFO, a folder, a link, a file whose head is no data file's) stays as it is,
    // and the next folder takes the copy.
    if (const QString notACopy = NotACopyText(copy); !notACopy.isEmpty()) {
      told << notACopy;
      continue;
    }
    // An earlier session's copy goes where the start lists and offers copies, else beside itself under a name that
    // is listed there too; the copy of an earlier save of this session is only replaced.
    if (QFileInfo::exists(copy) && !(copy == fOwnEmergency && TFileVersion::Of(copy) == fOwnEmergencyVersion) &&
        !fCopies.KeepBeside(copy,
                    AsideName(target.fileName, QStringLiteral("_emergency_") + AsideStamp(), QStringLiteral(".bak")),
                    target.fileName, nullptr, StandingDataFile(target.fileName)))
      KeepAside(copy, QStringLiteral("_emergency_"));
    if (fWriter(copy, data, error)) {
      fOwnEmergency = copy;
      fOwnEmergencyVersion = TFileVersion::Of(copy);
      told << Format(EmergencyCopyKept, {ShownPath(copy)});
      return true;
    }
    told << Format(NoEmergencyCopy, {Reason(copy, error)});
  }
  return false;
}

void TDataFileStore::DropOwnEmergencyCopy() {
  if (!fOwnEmergency.isEmpty() && TFileVersion::Of(fOwnEmergency) == fOwnEmergencyVersion)
    QFile::remove(fOwnEmergency);
  fOwnEmergency.clear();
}

void TDataFileStore::NoteSaveMoment() {
  fLastSaveTime = Now();
  fLastSaveSteady = SteadyNow();
}

bool TDataFileStore::Backup() {
  WaitForSave();
  return Backup(Target());
}

bool TDataFileStore::Backup(const TSaveTarget& save) {
  fMovedFrom.clear();
  fMovedTo.clear();
  fBackupError.clear();
  QString data = save.fileName;
  bool twin = false;
  if (!QFile::exists(data)) {
    data = OtherDataFileForm(data);
    twin = QFile::exists(data);
  }
  if (!QFile::exists(data))
    return true;

  const QString name = PeriodicBackupName(data, save.backupInterval, SteadyNow());
  // An earlier backup of the period goes; what is no copy at its name stays, as a backup that cannot be removed does.
  if (QFile::exists(name) && NotACopyText(name).isEmpty()) {
    QFile::rename(name, ChangeFileExt(name, QStringLiteral(".$$$")));
    if (QFile::exists(name))
      QFile::remove(name);
  }
  QString target = name;
  if (NameTaken(name)) {
    target.clear();
    for (int n = 1; n <= 1000 && target.isEmpty(); ++n) {
      const QString numbered = ChangeFileExt(name, QString::number(n) + QStringLiteral(".$$$"));
      if (!NameTaken(numbered))
        target = numbered;
    }
  }
  QString error = QStringLiteral("no free backup name");
  if (IsLinkToFile(data)) {
    // The link stays, and the file it leads to until the save replaces it: the backup is a copy of that file.
    if (!target.isEmpty() && PutDataAside(data, target, error))
      return true;
    fBackupError = Reason(data, error);
    return false;
  }
  // The previous data file is removed only once a copy of it stands under the backup name.
  if (!target.isEmpty() && fCopies.Move(data, target, &error)) {
    QFile moved(data);
    if (moved.exists() && !twin && !moved.remove())
      error = moved.errorString();
    fMovedFrom = data;
    fMovedTo = target;
  }
  if (!QFile::exists(data))
    return true;
  fBackupError = Reason(data, error);
  return false;
}
