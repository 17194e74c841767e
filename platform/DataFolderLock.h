#pragma once

#include <QLockFile>
#include <QString>
#include <memory>

enum class TDataFolderLockState {
  dlLocked,       // this process holds the data folder
  dlHeld,         // another process holds it, on this computer or on another one: leave every file alone
  dlUnavailable,  // no lock file can be made there (no right to write, a read-only or full disk), and none that a
                  // process which has ended left there can be taken over
  dlBlocked,      // what stands at the lock file's name can be no lock file (a folder, FIFO, socket or device, any
                  // symbolic link, or a name the system refuses: a link loop), or is a lock file that cannot be
                  // read, or the lock file of a process that has ended that cannot be removed where the folder takes
                  // files (another user's, an immutable one): never opened, left for the user to mend or remove
};

// One writer per data folder, whatever session or runtime folder a start runs in: the lock file
// "QuillonData.lock" beside the data file, held while the program runs. A lock whose process has died on this
// computer is taken over, and so is a lock file that names no process and that nobody holds open; a lock of a
// live process, or of a process on another computer (a data folder on a network share), is never taken over,
// however old it is. The lock of a process that has ended stays only where it cannot be removed: in a folder that
// takes no change (a read-only disk), the folder is told as one that takes no lock file, and that the lock was left
// by a session that has ended; where the folder takes files (the lock file another user's, or immutable), it is left
// for the user to remove. Whatever the umask, the lock file is writable by no group and no other user. What
// stands at the lock file's name is asked of the system before anything opens it: a FIFO there would hold the start
// forever.
class TDataFolderLock {
public:
  // The lock is released when the object ends.
  explicit TDataFolderLock(const QString& folder);

  TDataFolderLockState Lock();
  bool Locked() const { return fLock.isLocked(); }
  // After a Lock that did not succeed: the data folder and the process that holds it, or why no lock file
  // could be made, or what stands at its name.
  const QString& ErrorText() const { return fError; }
  // After dlUnavailable: the system's reason why the folder takes no lock file (a read-only or full disk, ...);
  // after dlBlocked: the system's reason why what stands at its name is no lock file, or that the lock file of a
  // session that has ended cannot be removed.
  const QString& Reason() const { return fReason; }
  // After dlUnavailable: what the user is told, on one line whatever the folder's name holds, with the lock file
  // that a session which has ended left there, where one did.
  QString UnwritableText() const;
  const QString& FileName() const { return fFileName; }
  const QString& Folder() const { return fFolder; }

private:
  // QLockFile::tryLock without waiting; the lock file made writable by this user only.
  bool TryLock();
  bool TakeOverNamelessLock();
  QString HolderText();
  // Whether the lock file names a process of this computer that runs the lock's program (LockProcess).
  bool HeldByARunningProcess();
  // Where the lock file names a process of this computer that has ended (no process has its id, or the one that has
  // it now runs another program: LockProcess) and no process holds it open with its lock: who left it ("process N,
  // program"). Empty otherwise.
  QString EndedHolder();

  QString fFolder, fFileName, fError, fReason;
  QString fLeftBy;  // EndedHolder, after a Lock that met the lock of a process that has ended
  QLockFile fLock;
};

// The lock of the data folder this process works in: the start takes it, a move of the data folder hands it to
// the new folder's lock (taken before the move), the end releases it. Null before a start took one.
TDataFolderLock* HeldDataFolderLock();
// Holds lock from now on; the lock held before is released.
void HoldDataFolderLock(std::unique_ptr<TDataFolderLock> lock);
void ReleaseDataFolderLock();
