#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

class QIODevice;

// Files written whole through a temporary of this program's own, which replaces the target only when complete.

// Where a temporary file stands while it is written: nameless where the file system makes such files (so that a
// write cut short leaves nothing), else under a name that IsTemporaryOf tells.
enum class TTemporaryForm { tfAsTheFileSystemAllows, tfNameless, tfNamed };

// A file being written in the place of another: nameless until it is complete where the file system makes
// nameless files, else under a name with the mark. It keeps the rights of the file it replaces; destroyed before
// Place, it leaves nothing.
class TTemporaryFile {
public:
  TTemporaryFile(const QByteArray& target, TTemporaryForm form);
  ~TTemporaryFile();
  TTemporaryFile(const TTemporaryFile&) = delete;
  TTemporaryFile& operator=(const TTemporaryFile&) = delete;

  int Handle() const { return fFile; }  // below 0 when the file could not be made (errno says why)

  // Flushes the file to the disk, names it and renames it over the target: false with errno set when a step
  // fails, and nothing then replaces the target.
  bool Place();

private:
  QByteArray fTarget;
  QByteArray fName;  // empty while the file has no name
  int fFile = -1;
};

// Writes all of data to the open file; false with errno set when it fails (a write that takes nothing is a full
// disk).
bool WriteAll(int file, const QByteArray& data);
// Writes a whole file through a temporary file that replaces the target only when complete and flushed (a file
// it replaces keeps its rights); on failure error holds the system's reason.
bool WriteFileAtomic(const QString& fileName, const QByteArray& data, QString& error);
// WriteFileAtomic of bytes that make writes into the device it is given, piece by piece as they are made; false
// also when make returns false (nothing is written then).
bool WriteFileAtomicMade(const QString& fileName, const std::function<bool(QIODevice& out)>& make, QString& error);
// WriteFileAtomic of a copy of the file `from`, read and written a piece at a time.
bool CopyFileAtomic(const QString& from, const QString& to, QString& error);
// WriteFileAtomic with the temporary in the given form.
bool WriteFileAtomicAs(TTemporaryForm form, const QString& fileName, const QByteArray& data, QString& error);
// Makes `to` a copy of the complete file `from` that shares its blocks until either is written (a reflink made
// under a temporary name and renamed over `to`, so an existing `to` is replaced in one step); false, with the
// system's reason, where the file system makes no such copies.
bool CloneFileAtomic(const QString& from, const QString& to, QString& error);
// Whether name is that of a temporary that TTemporaryFile names for the file target (both names of files, without
// folder), which a write cut short leaves behind: the target, a mark of this program's own and six letters or
// digits. A name that a user may give is never one.
bool IsTemporaryOf(const QString& name, const QString& target);
// Writes a folder's entries (names made, renamed or removed) to disk.
void SyncFolder(const QString& folder);
