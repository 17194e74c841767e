#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>
#include <sys/types.h>

class QIODevice;

// Files written whole through a temporary of this program's own, which replaces the target only when complete.

// Where a temporary file stands while it is written: nameless where the file system makes such files (so that a
// write cut short leaves nothing), else under a name that IsTemporaryOf tells.
enum class TTemporaryForm { tfAsTheFileSystemAllows, tfNameless, tfNamed };

// An entry of a file's access ACL as the system keeps it (the extended attribute system.posix_acl_access): whom it
// names (the tag, and the user's or group's id for a named one) and the rights it gives (read 4, write 2, run 1).
struct TAclEntry {
  enum : quint16 {
    aeOwner = 0x01,
    aeUser = 0x02,
    aeOwningGroup = 0x04,
    aeGroup = 0x08,
    aeMask = 0x10,
    aeOther = 0x20,
  };
  quint16 tag = 0;
  quint16 rights = 0;
  quint32 id = ~quint32(0);  // none for the owner, the owning group, the mask and others
  bool operator==(const TAclEntry&) const = default;
};

// The rights of a file: its permission bits, its group and its access ACL.
struct TFileRights {
  bool known = false;  // false: no regular file
  mode_t mode = 0;
  gid_t group = 0;
  // The entries of the access ACL in the system's order (by tag, then id), with the owner's, the mask's and others'
  // as the mode gives them; empty where the file has none (its mode says all).
  std::vector<TAclEntry> acl;
  bool operator==(const TFileRights&) const = default;
  // The rights that the program's files take from the regular file at file (through symbolic links): its bits,
  // group and ACL, never without its owner's own read and write, which the program needs for its files. Unknown
  // for anything else at the name (nothing, a folder, a socket, a FIFO, a device), whose bits say nothing of a
  // file's. Where the ACL cannot be read, without group and other rights.
  static TFileRights Of(const QByteArray& file);
  // These rights at most as open as bound, for every user: without the permission bits that bound lacks, and with
  // bound's group (else, where the user may not give it, without group rights). Where either has an ACL, the
  // result names every user and group that either names, each with no more than the least that either side gives
  // whoever that entry stands for; its own group is named too where it gives that group less than the others get.
  // With an ACL but no group bits (the system then reads no entry), no rights for others. Unchanged when bound is
  // unknown.
  TFileRights Within(const TFileRights& bound) const;
};

// While it stands, the files that this thread writes whole (TTemporaryFile) take the rights of model, the file
// they copy, whether or not the name they replace exists: a copy is never more open than what it copies. Without
// one, a file keeps the rights of the file it replaces, and a new name gets the umask's.
class TRightsOf {
public:
  explicit TRightsOf(const QString& model);
  // The rights themselves, as a model file of them would give them (none when unknown).
  explicit TRightsOf(const TFileRights& rights);
  // The rights of model within those of bound (TFileRights::Within): a copy of an older file of the data is no
  // more open than the data file is now.
  TRightsOf(const QString& model, const QString& bound);
  ~TRightsOf();
  TRightsOf(const TRightsOf&) = delete;
  TRightsOf& operator=(const TRightsOf&) = delete;

private:
  TFileRights fOuter;
};

// Makes the regular file name at most as open as a file of bound's rights (TFileRights::Within), in place. A
// symbolic link at name is left as it is, and so is a file that has another name too (a hard link, which may be
// someone else's), one already within bound, and one that cannot be changed (a read-only disk, another user's).
void NarrowRights(const QByteArray& name, const TFileRights& bound);

// Where a write to name lands: the file that a symbolic link at name leads to (through every link, whether or not
// that file exists yet), else name itself. Empty, with errno set, where the system refuses the name as a whole:
// ELOOP where links loop or lead on beyond those the system follows, counting the links of the folders on the way
// (no write replaces a link), else the system's reason (ENOTDIR, EACCES).
QByteArray WriteTarget(const QByteArray& name);

// A file being written in the place of another: nameless until it is complete where the file system makes
// nameless files, else under a name with the mark. It has the rights TRightsOf gives, else those of the file it
// replaces (its permission bits; its group where the user may give it, else no group rights; its ACL, or none
// whatever the folder's default ACL, and where the file system keeps none or the group cannot be given, no group
// or other rights beside an ACL); destroyed before Place, it leaves nothing. A target that is a symbolic link
// stays: the file it leads to is replaced, from a temporary beside that file; where the links lead to no file
// (WriteTarget), no file is made.
class TTemporaryFile {
public:
  TTemporaryFile(const QByteArray& target, TTemporaryForm form);
  ~TTemporaryFile();
  TTemporaryFile(const TTemporaryFile&) = delete;
  TTemporaryFile& operator=(const TTemporaryFile&) = delete;

  int Handle() const { return fFile; }  // below 0 when the file could not be made (errno says why)

  // Flushes the file to the disk, checks that it holds size bytes (any size when size is below 0: the bytes were
  // written by another writer), names it and renames it over the target: false with errno set when a step fails,
  // and nothing then replaces the target.
  bool Place(qint64 size);
  // Place failed as the file on disk holds another size than it was given.
  bool WrongSize() const { return fWrongSize; }

private:
  QByteArray fTarget;
  QByteArray fName;  // empty while the file has no name
  int fFile = -1;
  bool fWrongSize = false;
};

// Writes all of data to the open file; false with errno set when it fails (a write that takes nothing is a full
// disk; a write beyond the process's file size limit fails with EFBIG once IgnoreFileSizeSignal ran).
bool WriteAll(int file, const QByteArray& data);
// Writes a whole file through a temporary file (TTemporaryFile) that replaces the target only when complete,
// flushed and of the data's size; on failure error holds the system's reason.
bool WriteFileAtomic(const QString& fileName, const QByteArray& data, QString& error);
// WriteFileAtomic of bytes that make writes into the device it is given, piece by piece as they are made; false
// also when make returns false (nothing is written then).
bool WriteFileAtomicMade(const QString& fileName, const std::function<bool(QIODevice& out)>& make, QString& error);
// WriteFileAtomic of a copy of the file `from`, read and written a piece at a time, with the rights of `from` within
// those of the file bound, where one is given (TRightsOf).
bool CopyFileAtomic(const QString& from, const QString& to, QString& error, const QString& bound = {});
// WriteFileAtomic with the temporary in the given form.
bool WriteFileAtomicAs(TTemporaryForm form, const QString& fileName, const QByteArray& data, QString& error);
// Makes `to` a copy of the complete file `from` that shares its blocks until either is written (a reflink made
// under a temporary name and renamed over `to`, so an existing `to` is replaced in one step), with the rights of
// `from`; false, with the system's reason, where the file system makes no such copies.
bool CloneFileAtomic(const QString& from, const QString& to, QString& error);
// Whether name is that of a temporary that TTemporaryFile names for the file target (both names of files, without
// folder), which a write cut short leaves behind: the target, a mark of this program's own and six letters or
// digits. A name that a user may give is never one.
bool IsTemporaryOf(const QString& name, const QString& target);
// Removes from folder the temporaries that writes cut short left for the files named targets (names without
// folder, as IsTemporaryOf tells them), and no other file.
void RemoveTemporariesOf(const QString& folder, const QStringList& targets);
// The name of the file whose temporary name is (IsTemporaryOf), or empty when name is none.
QString TargetOfTemporary(const QString& name);
// At program start: a write beyond the process's file size limit (ulimit -f) fails with EFBIG, whose reason a
// save tells as a full disk's, rather than ending the process by SIGXFSZ.
void IgnoreFileSizeSignal();
// Writes a folder's entries (names made, renamed or removed) to disk.
void SyncFolder(const QString& folder);
