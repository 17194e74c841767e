#pragma once

#include "base/DateTime.h"
#include "base/ShownText.h"
#include "platform/AtomicFile.h"
#include "platform/Standing.h"
#include "treefile/TreeFiler.h"

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QIODevice>
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <sys/stat.h>


// Writes a whole file (WriteFileAtomic); tests replace it with one that fails after a number of bytes.
using TFileWriter = std::function<bool(const QString& fileName, const QByteArray& data, QString& error)>;

// The copies of the data file that the program keeps: the names each stands under, whose they are and where they may
// stand, the state of the data file each records, the one move of a copy, the one comparison of two copies and the
// one list of the copies kept.

// ---- Names

// The stamp of the periodic backup of a save at `now`: "yyyymmdd-hh", "yyyymmdd", the ISO week "%.4d-%.2d",
// "yyyy-mm", or empty for no interval.
QString PeriodicBackupStamp(int backupInterval, TDateTime now);
QString PeriodicBackupName(const QString& dataFile, int backupInterval, TDateTime now);
QString RotatingBackupName(const QString& dataFile, int archiveNr);
QString RecoveryName(const QString& dataFile);
// The copy written at a session end when the data file could not be saved: one per data file, in folder.
QString EmergencyCopyName(const QString& dataFile, const QString& folder);
// The data file's name in the other tree form (".xml" and ".bin"); any other name stays as it is.
QString OtherDataFileForm(const QString& fileName);
// The names under which the program keeps copies of the data file `<base>.xml` beside it: its other form, the
// recovery file, the rotating and periodic backups (with the periodic backup's earlier versions, ".$$$"), and the
// copies kept aside under dated names, in any sequence ("_kept_", "_recovery_", "_emergency_", "_cut_save_",
// "_damaged_", "_before_restore_", a relocation's "_replaced_", "_install_backup_<version>_<date>"). No other name.
QRegularExpression CopyNames(const QString& base);
// Whether name (without folder) is one of a copy kept aside under a dated name.
bool IsDatedCopyName(const QString& name);
// The stamp of the names that files kept aside at this minute get.
QString AsideStamp();
// A name for a file kept aside: path with its extension replaced by suffix + ext, made unique with "-1", "-2"...
// when taken by a file or by one of the names given to others.
QString AsideName(const QString& path, const QString& suffix, const QString& ext, const QStringList& taken = {});

// What stands at the data file's name, or at its other form where nothing stands at it (a switch of the form leaves
// the data file in the other form until the next save): name becomes the name it stands at.
TStanding DataFileStanding(QString& name);
// The data file as it stands (DataFileStanding): under its name, else in its other form, else the name.
QString StandingDataFile(QString dataFile);

// ---- Reading a copy

// Whether anything stands at path: a file, a folder, a link (to nothing too).
bool NameTaken(const QString& path);
// Opens a regular file to read, without waiting should a FIFO stand at the name; false for anything else.
bool OpenRegular(const QString& file, QFile& in);
// What stands at a copy's name where it is no copy, in one line that names it and says what it is: no regular file
// of its own (a folder, FIFO, socket, device, a symbolic link), an empty file or one whose head does not read as a
// data file's (IsDataHead). Told as it is once opened, without following a link or waiting for a FIFO's writer.
// Empty for a regular file whose head reads as a data file's, for one that cannot be opened, and for nothing.
QString NotACopyText(const QString& file);
// How many of a file's first bytes tell whether it is a data file (IsDataHead), and hold a save's mark.
constexpr qint64 DataHeadBytes = 4096;
// Whether the first bytes of a file begin a data file of either form: the tree's first node, as the tree file reads
// it from them alone, is the unnamed root that a data file begins with.
bool IsDataHead(const QByteArray& head);
// Whether a file looks like a whole data file without reading it: its head reads as a data file's (IsDataHead) and,
// in XML, it ends with the root's closing tag.
bool LooksComplete(const QString& fileName);
// The save's mark at the head of a data file of either form, without reading the file: a save writes it a few
// hundred bytes in. Empty where there is none.
QString HeadMark(const QString& file);
// The SHA-256 of a regular file's bytes, as older versions recorded the data file a session began from; empty where
// it cannot be read.
QString Fingerprint(const QString& file);
// What the file system tells of a file that no write leaves as it was: "device:inode:size:modified:changed" (the
// times to the nanosecond), through symbolic links; empty where there is no file.
QString FileStateText(const QString& file);

// A copy of the regular file `from` written whole by writer, with the rights of what it copies, within those of the
// file bound where one is given; false with the reason in error.
bool CopyWith(const TFileWriter& writer, const QString& from, const QString& to, QString& error,
              const QString& bound = {});

// ---- Checksums

// A running checksum of a file's bytes (a CRC-64), taken as they pass on their way to or from the disk.
class TBytesSum {
public:
  void Add(const char* data, qint64 size);
  QString Text() const;  // 16 hexadecimal digits
private:
  quint64 fSum = 0;
};
// The checksum of a regular file's bytes, read once; empty where it cannot be read.
QString FileSum(const QString& file);

// A regular file whose bytes are summed as they are read; a reader that seeks back reads again without summing twice.
class TSummingReader : public QFile {
public:
  // Opens file to read, without waiting should a FIFO stand at the name (OpenRegular); false for anything else.
  bool OpenRegular(const QString& file);
  // Whether the bytes are summed as they are read (they are unless told otherwise).
  void SetSumming(bool value) { fSumming = value; }
  // The sum of all the file's bytes (those its reader left unread are read here); empty where the file could not be
  // read whole.
  QString Finish();

protected:
  qint64 readData(char* data, qint64 maxSize) override;

private:
  TBytesSum fSum;
  qint64 fSummed = 0;  // the bytes summed from the file's start
  bool fFailed = false;
  bool fSumming = true;
};

// Passes what is written to it on to out, summing it.
class TSummingWriter : public QIODevice {
public:
  explicit TSummingWriter(QIODevice& out);
  QString Sum() const { return fSum.Text(); }

protected:
  qint64 readData(char*, qint64) override { return -1; }
  qint64 writeData(const char* data, qint64 size) override;

private:
  QIODevice& fOut;
  TBytesSum fSum;
};

// ---- Whose

// Whether folder (the folder a link at its name leads to) is the user's own and no other user may write it, as
// copies of the data need: a folder others may write lets them plant a copy or take one away. Where it is not,
// why gets the folder, its owner and rights in the user's words: one others may write, another user's, or what is
// no folder. A folder that does not exist yet is judged by the nearest folder above it that does, which its making
// inherits; where that is another user's, why names the folder missing on the way. Where no folder on its way can be
// reached (a file in its way, a folder that may not be searched), reached, where given, is set false.
bool IsPrivateFolder(const QString& folder, QString& why, bool* reached = nullptr);
// Whether the regular file at file (not followed through a link) is the user's own.
bool IsOwnFile(const QString& file);
// Whether the folder above folder is one that other users may write, but where only the owner of a name may rename or
// remove what stands at it (the sticky bit, as /var/tmp), and that is root's or the user's: nobody else may take away
// or replace a folder the user makes there. Copies go there only into a folder the user made under one of folder's
// names (OwnFolderNames), never into what another user put at one.
bool InSharedFolder(const QString& folder);
// The names a folder of the user's own in a shared folder (InSharedFolder) goes under, in this order: folder, then
// folder with "-1" to "-9" appended, for where what stands at the names before is not one (IsOwnPrivateFolder).
QStringList OwnFolderNames(const QString& folder);
// Whether what stands at path, not followed through a link, is a folder of the user's own that no other user may
// read, write or search. Where something else stands there (a link, a file, another user's folder, one open to
// others), why names it and says what it is; where nothing does, why stays empty.
bool IsOwnPrivateFolder(const QString& path, QString& why);
// Adds line to told unless told holds it already: a folder judged for two of the folders given (one yet to be made,
// by the folder above it) is told once.
void TellOnce(QStringList& told, const QString& line);

// ---- The data file as a session had it

// The data file as a session last read or wrote it, recorded in every copy the session writes: what the file system
// told of it (device, inode, size, times of its last write and change), the mark of the save that wrote it and the
// checksum of its bytes. A copy is newer work of the data file at its name only while that file holds those bytes.
struct TDataState {
  QString state;  // FileStateText; empty: unknown (no data file read or written, or a copy of an older program)
  QString mark;   // the save's mark the file holds; empty where it holds none
  QString sum;    // TBytesSum of its bytes; empty in a copy of an older program
  static TDataState Of(TTreeFilerNode& tree);
  static TDataState OfFile(const QString& file, const QString& mark, const QString& sum);
  void WriteTo(TTreeFilerNode& tree) const;
  bool Known() const { return !state.isEmpty(); }
  // Whether the file holds the bytes of this state: the file system's answer where nothing of the file has changed
  // since, else the checksum of its bytes (another time, inode or rights at the same size). A state of an older
  // program, without a checksum, is told by the save's mark at the file's head.
  bool Is(const QString& file) const;
  bool operator==(const TDataState& other) const = default;
};

// ---- Moving and comparing copies

// Moves and compares the copies of one data file: what the file system makes of a move (another disk, a name taken
// meanwhile) and which copies hold the same bytes, told once for each version of a file.
class TDataFileCopies {
public:
  explicit TDataFileCopies(TFileWriter writer = WriteFileAtomic);

  // Renames from to `to`, never over a file at that name; to another file system, as a complete copy through a
  // temporary, no more open than the file bound (the data file) where one is given, the original removed once the
  // copy stands whole (where it cannot be removed, the copy goes again and the move fails with the system's
  // reason). False, with the system's reason, when from stays where it is.
  bool Move(const QString& from, const QString& to, QString* error = nullptr, const QString& bound = {});
  // Whether two regular files hold the same bytes; false where either cannot be read. Each version of a file is
  // read at most once for its head and once whole, however often it is compared.
  bool SameBytes(const QString& a, const QString& b);
  // Which copies beside the data file CopiesHolding looks at: every one of CopyNames but the data file (each form),
  // those kept aside under dated names, or the backups (neither dated nor the recovery file).
  enum class TKept { kAny, kDated, kBackups };
  // The copies beside dataFile that hold the same bytes as file (never file itself).
  QStringList CopiesHolding(const QString& file, const QString& dataFile, TKept which = TKept::kAny);
  // The first of them; empty where there is none.
  QString CopyHolding(const QString& file, const QString& dataFile, TKept which = TKept::kAny);
  // The copies of dataFile kept in folders (emergency copies, older ones kept beside them), only from folders that
  // are the user's own and no other user may write (PrivateFolders), and only regular files; the others are told
  // in told, one line each, each once.
  static QStringList CopiesElsewhere(const QString& dataFile, const QStringList& folders, QStringList* told = nullptr);
  // The folders that copies may go to: those of folders that are the user's own and no other user may write
  // (IsPrivateFolder), and for a folder in a shared folder (InSharedFolder) those of its names that are the user's
  // own private folders (IsOwnPrivateFolder). The others are told in told, one line each, each once; a name in a
  // shared folder where nothing stands is not told, nor a folder not made yet after one that serves.
  static QStringList PrivateFolders(const QStringList& folders, QStringList* told = nullptr);

  // The temporaries that writes cut short left beside the data file, beside the file a linked data file leads to
  // (where the file system has no nameless files) and beside the emergency copies in the folders of the user's own,
  // each with the file it was written for.
  QList<std::pair<QString, QString>> Temporaries(const QString& dataFile, const QStringList& folders);
  // Whether the bytes of file, a temporary written for target, stand whole elsewhere: at target, at the data file's
  // name, in a copy beside it or in a copy kept in folders, as all of that file's bytes or as the first of them (a
  // write of that file cut short).
  bool HeldElsewhere(const QString& file, const QString& target, const QString& dataFile, const QStringList& folders);
  // What becomes of a temporary that a write cut short left: its bytes alone decide, never its time.
  enum class TTemporaryFate {
    tfRemove,  // its bytes stand whole elsewhere (HeldElsewhere)
    tfOffer,   // a whole copy that no other file holds: offered, or kept aside beside the data file
    tfLeave,   // no copy (NotACopyText), or the part of one whose bytes no other file holds: it stays where it is
  };
  // The fate of a temporary written for target; where it stays, told gets the line that names it and says what it is.
  TTemporaryFate FateOfTemporary(const QString& file, const QString& target, const QString& dataFile,
                                 const QStringList& folders, QString* told = nullptr);
  // Puts from under the dated name `to` beside dataFile (Move, within the rights of bound), unless a copy kept there
  // under a dated name holds its bytes already: then from is removed. A backup that holds them goes once from stands
  // at `to`: each file of data is kept once. False, with the system's reason, when from stays where it is.
  bool KeepBeside(const QString& from, const QString& to, const QString& dataFile, QString* error = nullptr,
                  const QString& bound = {});

private:
  struct TKnown {
    QByteArray head;  // the first bytes, hashed
    QString sum;      // FileSum, where taken
  };
  // A regular file of the copies' names beside the data file, as lstat told of it.
  struct TEntry {
    QString path, name;
    struct stat info;
  };
  // Those beside dataFile, listed again where the folder changed since.
  const QList<TEntry>& Listing(const QString& dataFile);
  // What is known of the version of file that stands now; null where it is no regular file.
  TKnown* Known(const QString& file, const struct stat& info);
  // Whether the regular file other holds all of file's bytes (of info) from its start: the same bytes, or a longer
  // file that begins with them.
  bool Begins(const QString& other, const QString& file, const struct stat& info);
  bool MoveAcross(const QString& from, const QString& to, QString& error, const QString& bound);

  TFileWriter fWriter;
  bool fStreams = false;
  QHash<QByteArray, TKnown> fKnown;  // by device, inode, size and times
  QList<TEntry> fListing;
  QString fListed;  // the folder's state and the data file's base name as fListing was made
};

// The name a temporary kept aside is named after: the file it was written for where that stands beside the data
// file, else the data file, beside which every copy is listed.
QString CutSaveBase(const QString& target, const QString& dataFile);

// The copies of the data file kept in the folders where the data goes when the data folder takes none (an older
// emergency copy that could not go beside the data file), in those folders' order.
QStringList CopiesKeptElsewhere(const QString& dataFile, const QStringList& folders);
